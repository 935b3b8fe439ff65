// What the grid is given: one event per block (or per placed segment of a
// folded one, hidden where the fold draws it nowhere), one per count
// marker, and the now line; each with its wall-time texts, HTML content,
// accessible name, tooltip, classes and the fold layout's geometry as its
// style.
import { clashesOf, clashNamesOf, clashWordsOf, isRunning, type Block } from './blocks';
import type { Layout, Segment } from './fold';
import { clockText, dayHours, gridText, HOUR, joinNames, lengthWords, MINUTE, type Week } from './week';

/** 48 px an hour: 30-minute rows of 24 px. */
export const PX_PER_HOUR = 48;

export interface GridEvent {
  id: string;
  start: string;
  end: string;
  display?: 'auto' | 'background';
  classNames: string[];
  styles: string[];
  editable: boolean;
  startEditable: boolean;
  durationEditable: boolean;
  extendedProps: {
    key: string;
    /** The block's id, or none for a count marker and the now line. */
    block: string | null;
    /** A folded part drawn nowhere: the grid holds it, hidden, so that a new fold shows it without adding an event. */
    away?: boolean;
    day: number;
    html: string;
    label: string;
    tooltip: string;
  };
}

export interface EventsAsk {
  blocks: Block[];
  layout: Layout;
  week: Week;
  zone: string;
  view: 'week' | 'day';
  selected: string | null;
  now: number;
  /** The Day view's open day (0 … 6), or -1 in the Week view. */
  openDay: number;
}

const SPECIAL = /[&<>"]/;
const esc = (t: string) => (SPECIAL.test(t) ? t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;') : t);

export const ICONS = {
  fault: '<svg class="ic" aria-hidden="true" viewBox="0 0 16 16"><path d="M8 1.5 15 14H1z M8 6v4 M8 11.6v.8" fill="none" stroke="currentColor" stroke-width="1.5"/></svg>',
  repeat: '<svg class="ic" aria-hidden="true" viewBox="0 0 16 16"><path d="M3 6a4 4 0 0 1 7-2.5L12 5 M12 2v3H9 M13 10a4 4 0 0 1-7 2.5L4 11 M4 14v-3h3" fill="none" stroke="currentColor" stroke-width="1.4"/></svg>',
  automation: '<svg class="ic" aria-hidden="true" viewBox="0 0 16 16"><circle cx="8" cy="8" r="5.5" fill="none" stroke="currentColor" stroke-width="1.4"/><path d="M8 5v3l2 1.5" fill="none" stroke="currentColor" stroke-width="1.4"/></svg>',
  chevron: '<svg class="ic" aria-hidden="true" viewBox="0 0 16 16"><path d="M6 3l5 5-5 5" fill="none" stroke="currentColor" stroke-width="1.6"/></svg>',
};

/** "Ep 4", "S2 Ep 4 · The title". */
export function episodeWords(b: Pick<Block, 'series' | 'number' | 'title'>): string {
  const ep = b.number === null ? '' : (b.series ?? 1) >= 2 ? `S${b.series} Ep ${b.number}` : `Ep ${b.number}`;
  if (!b.title) return ep;
  return ep ? `${ep} · ${b.title}` : b.title;
}

export const times = (b: Pick<Block, 'start' | 'end'>, zone: string) => `${clockText(b.start, zone)}–${clockText(b.end, zone)}`;
const timesTo = (b: Pick<Block, 'start' | 'end'>, zone: string) => `${clockText(b.start, zone)} to ${clockText(b.end, zone)}`;

const FOLD_HINT = { tab: 'folded: press Enter to bring it forward', under: 'partly folded: press Enter to bring it forward' };


/** The event's accessible name. */
export function accessibleName(b: Block, blocks: Block[], zone: string, now: number, mode: Segment['mode'] | null = null): string {
  const hint = mode === 'tab' || mode === 'under' ? FOLD_HINT[mode] : null;
  if (b.kind === 'automation') return `Automation, ${b.clock ?? 'Automation'}, ${timesTo(b, zone)}`;
  if (b.kind === 'rule') {
    const ending = hint ?? 'select it to draft the episode or skip the date';
    const head = `${b.show}, a date from its rule, ${timesTo(b, zone)}, not drafted yet`;
    if (b.conflict) return `${head}, conflict, clashes with ${clashWordsOf(b, blocks)}, ${ending}`;
    return `${head}: ${ending}`;
  }
  const parts = [b.show, b.prerecorded ? 'pre-recorded' : 'live', timesTo(b, zone)];
  const words = episodeWords(b);
  if (words) parts.push(words);
  if (b.aired) parts.push('aired');
  if (b.conflict) parts.push(`conflict, clashes with ${clashWordsOf(b, blocks)}`);
  if (b.moved) parts.push('moved this week');
  if (isRunning(b, now)) parts.push('on air');
  if (hint) parts.push(hint);
  return parts.join(', ');
}

/** The tooltip of a block in conflict (else its accessible name). */
export function tooltipOf(b: Block, blocks: Block[], zone: string, now: number, mode: Segment['mode'] | null): string {
  if (!b.conflict) return accessibleName(b, blocks, zone, now, mode);
  const what = b.kind === 'rule' ? 'not drafted' : b.prerecorded ? 'pre-recorded' : 'live';
  const text = `${b.show}, ${what}, ${timesTo(b, zone)}, clashes with ${clashWordsOf(b, blocks)}.`;
  return mode === 'tab' ? `${text} Folded: press to bring it forward.` : text;
}

/** The block's content. */
export function contentOf(b: Block, ask: Pick<EventsAsk, 'blocks' | 'zone' | 'view' | 'now' | 'week'>): string {
  const { zone, view, now, week } = ask;
  const out: string[] = [];
  const fault = b.conflict && view === 'week' ? ICONS.fault : '';
  out.push(`<span class="ev-times">${fault}${times(b, zone)}</span>`);
  if (b.weekly) out.push(`<span class="ev-repeat" title="a date from the show’s rule">${ICONS.repeat}</span>`);
  else if (b.kind === 'automation' && b.start === week.midnights[6] && dayHours(week, 6) !== 24) {
    out.push(`<span class="ev-length">${lengthWords((b.end - b.start) / MINUTE)}</span>`);
  }
  out.push(`<b class="ev-name">${esc(b.show)}</b>`);
  if (b.kind === 'automation') {
    out.push(`<span class="ev-line">${ICONS.automation}Automation</span>`);
    if (isRunning(b, now)) out.push('<span class="ev-line ev-onair">On air</span>');
    return out.join('');
  }
  if (b.conflict) {
    const clashes = clashesOf(b, ask.blocks);
    const names = clashNamesOf(b, ask.blocks);
    if (names.length > 1) out.push(`<span class="ev-line ev-conflict">Conflict over ${names.length} shows</span>`);
    else if (clashes.length) {
      const other = clashes[0];
      const dot = `<span class="dot" style="--show-colour: var(--cart-${other.block.colour ?? 0})"></span>`;
      const length = view === 'day' ? ` · ${lengthWords(other.minutes)}` : '';
      out.push(`<span class="ev-line ev-conflict">Conflict over ${dot}${esc(other.block.show)}${length}</span>`);
    }
  }
  if (b.kind === 'rule') {
    if (b.moved) out.push(`<span class="ev-line">Moved · ${esc(b.moved)}</span>`);
    out.push(`<span class="ev-line">Not drafted ${ICONS.repeat}</span>`);
    out.push(`<span class="ev-line">${b.number !== null ? `Ep ${b.number} · ` : ''}Select it to draft or skip</span>`);
    return out.join('');
  }
  if (b.moved) out.push(`<span class="ev-line">Moved · ${esc(b.moved)}</span>`);
  out.push(`<span class="ev-line">${b.prerecorded ? 'Pre-recorded' : 'Live'}${b.aired ? ' · aired' : ''}</span>`);
  const words = episodeWords(b);
  if (words) out.push(`<span class="ev-line">${esc(words)}</span>`);
  if (b.hosts.length) out.push(`<span class="ev-line">${esc(b.hosts.join(', '))}</span>`);
  if (isRunning(b, now)) out.push('<span class="ev-line ev-onair">On air</span>');
  return out.join('');
}

const px = (ms: number) => (ms / HOUR) * PX_PER_HOUR;

function classesOf(b: Block, ask: EventsAsk, s: Segment | null, heightPx: number): string[] {
  const c = ['ev'];
  if (b.kind === 'automation') c.push('auto');
  if (b.kind === 'rule') c.push('rule');
  if (b.end <= ask.now) c.push('past');
  if (b.id === ask.selected) c.push('sel');
  if (b.conflict) c.push('conflict');
  if (heightPx < 54) c.push('short');
  if (heightPx < 44) c.push('tiny');
  if (s) {
    if (s.mode === 'lane') c.push('lane');
    if (s.mode === 'under') c.push('under');
    if (s.mode === 'tab') c.push('tab');
    if (s.narrow) c.push('narrow');
    if (s.narrow && s.covered.length) c.push('spill');
  }
  return c;
}

/** The layer the selected block is lifted to, above the folds of up to 14. */
const SELECTED_LAYER = 30;

function stylesOf(b: Block, s: Segment | null, selected: string | null): string[] {
  const st = [`--show-colour: var(--cart-${b.colour ?? 0})`];
  if (!s || s.mode === 'plain') return st;
  if (s.mode === 'lane') {
    st.push(`inset-inline-start: calc((100% - var(--ec-event-col-gap)) / ${s.columns} * ${s.column})`);
    st.push(`inline-size: calc((100% - var(--ec-event-col-gap)) / ${s.columns} - 2px)`, 'z-index: 1');
    return st;
  }
  st.push('inset-inline-start: 0');
  st.push(s.narrow ? 'inline-size: calc(100% - var(--ec-event-col-gap) - 1.5rem - 2px)' : 'inline-size: calc(100% - var(--ec-event-col-gap))');
  st.push(`z-index: ${2 * (s.size - s.place)}`);
  // The selected one stands above every part of its fold: at its own layer,
  // or just above the fold's front part where a fold of more than 14 reaches
  // higher. Count markers stay above both.
  if (b.id === selected) st.push(`--z: ${Math.max(SELECTED_LAYER, 2 * s.size + 1)}`);
  return st;
}

/** The fold tabs and name labels of a folded segment. */
function foldExtras(b: Block, s: Segment, markers: Layout['markers']): string {
  const out: string[] = [];
  for (const at of s.labels) out.push(`<span class="fold-label" style="top: ${px(at - s.from)}px">${esc(b.show)}</span>`);
  if (s.mode === 'open' || s.mode === 'plain' || s.mode === 'lane') return out.join('');
  for (const [a, z] of s.covered) {
    if (markers.some((m) => m.day === s.day && m.from <= a && z <= m.to)) continue;
    const top = Math.max(0, px(a - s.from) - 1);
    const h = px(z - a);
    const cls = ['fold-tab', h < 70 ? 'bare' : '', s.narrow ? 'out' : ''].filter(Boolean).join(' ');
    out.push(`<span class="${cls}" style="top: ${top}px; height: ${h}px">${ICONS.chevron}<span>${esc(b.show)}</span></span>`);
  }
  return out.join('');
}

// Each event made, kept by the segment (or the block) it was made for, with
// what else it was made from: a new selection makes again only the events of
// the selected and the formerly selected blocks and of the clusters they
// refold, and hands the others back as the same objects; a cluster given
// back a layout it had before gets back the events made for it. The events
// are kept for the list of blocks they were made from, each as long as
// what it was made for is kept.
interface Made { context: string; selected: boolean; event: GridEvent }
let memory: { blocks: Block[]; made: WeakMap<object, Made> } | null = null;

/** Every event of the week, for the grid. */
export function gridEvents(ask: EventsAsk): GridEvent[] {
  const { blocks, layout, week, now } = ask;
  const context = `${ask.view}|${ask.zone}|${now}|${week.midnights.join(',')}|${week.dates.join(',')}`;
  if (memory?.blocks !== blocks) memory = { blocks, made: new WeakMap() };
  const made = memory.made;
  /** The event made before for this owner and context, else a new one. */
  const remembered = (owner: object, b: Block, s: Segment | null, day: number, id: string, from: number, to: number, away = false): GridEvent => {
    const selected = b.id === ask.selected;
    let m = made.get(owner);
    if (!m || m.context !== context || m.selected !== selected || m.event.id !== id) {
      m = { context, selected, event: away ? awayOf(b, s as Segment, id, ask) : eventOf(b, s, day, id, from, to, ask) };
      made.set(owner, m);
    }
    return m.event;
  };
  const events: GridEvent[] = [];
  const bySegments = new Map<string, Segment[]>();
  for (const s of layout.segments) {
    const list = bySegments.get(s.block.id) ?? [];
    list.push(s);
    bySegments.set(s.block.id, list);
  }
  const dayOf = (ms: number) => {
    for (let d = 0; d < 7; d++) if (ms < week.midnights[d + 1]) return Math.max(0, d);
    return 6;
  };
  for (const b of blocks) {
    const segs = bySegments.get(b.id) ?? [];
    const whole = b.kind === 'automation' || segs.length <= 1 && (segs[0]?.mode ?? 'plain') === 'plain';
    if (whole) {
      const s = segs[0] ?? null;
      const day = b.kind === 'automation' ? b.day : dayOf(b.start);
      events.push(remembered(s ?? b, b, s, day, b.id, b.start, b.end));
      continue;
    }
    // A block that touches one day is one event under its own id, folded or
    // in a lane, and can be dragged as a whole; one that crosses midnight is
    // one event for each day's part.
    for (const s of segs) {
      const id = segs.length === 1 ? b.id : `${b.id}@${s.day}`;
      const away = s.mode !== 'lane' && s.mode !== 'plain' && !s.drawn;
      events.push(remembered(s, b, s, s.day, id, s.from, s.to, away));
    }
  }
  // Count markers stand above every fold: a cluster of more than 20 would
  // otherwise reach their layer.
  const top = Math.max(40, 2 * Math.max(0, ...layout.segments.map((x) => x.size)) + 2);
  for (const m of layout.markers) {
    const names = [...new Set(m.hidden.map((h) => h.show))];
    const stripes = m.hidden.map((h, i) => `var(--cart-${h.colour ?? 0}) ${i * 6}px ${(i + 1) * 6}px`).join(', ');
    events.push({
      id: m.key, start: gridText(week, m.day, m.from), end: gridText(week, m.day, m.to),
      classNames: ['ev', 'tab', 'count'],
      styles: ['inset-inline-start: auto', 'inset-inline-end: var(--ec-event-col-gap)', 'inline-size: 1.5rem', `z-index: ${top}`, `--stripes: ${stripes}`],
      editable: false, startEditable: false, durationEditable: false,
      extendedProps: {
        key: m.key, block: null, day: m.day, html: `<span class="count-text">+${m.hidden.length}</span>`,
        label: `${names.length} more shows at this time: ${joinNames(names)}. Press to open the day.`,
        tooltip: `${names.length} more shows at this time: ${joinNames(names)}. Press to open the day.`,
      },
    });
  }
  const today = [0, 1, 2, 3, 4, 5, 6].find((d) => now >= week.midnights[d] && now < week.midnights[d + 1]);
  if (today !== undefined) {
    const nowText = clockText(now, ask.zone);
    events.push({
      id: 'now-line', start: gridText(week, today, now), end: gridText(week, today, now + MINUTE), display: 'background',
      classNames: ['now-line'], styles: [], editable: false, startEditable: false, durationEditable: false,
      extendedProps: { key: 'now-line', block: null, day: today, html: `<span class="now-label">${nowText}</span>`, label: nowText, tooltip: '' },
    });
  }
  return events;
}

/**
 * Whether the component may move the event: a whole episode block, not
 * frozen, that has not started. A fold does not change it, so that a new
 * selection changes nothing of the component's own: the grid keeps a press
 * on a tab from it instead, and a part folded away is out of reach.
 */
const movable = (b: Block, id: string, now: number) => b.kind === 'episode' && !b.frozen && b.start > now && id === b.id;

/** A folded part drawn nowhere: in its place, hidden, with nothing to read or press, and no style of its own. */
function awayOf(b: Block, s: Segment, id: string, ask: EventsAsk): GridEvent {
  const move = movable(b, id, ask.now);
  return {
    id, start: gridText(ask.week, s.day, s.from), end: gridText(ask.week, s.day, s.to), classNames: ['away'], styles: [],
    editable: move, startEditable: move, durationEditable: move,
    extendedProps: { key: id, block: b.id, day: s.day, html: '', label: '', tooltip: '', away: true },
  };
}

function eventOf(b: Block, s: Segment | null, day: number, id: string, from: number, to: number, ask: EventsAsk): GridEvent {
  const height = px(to - from);
  const classes = classesOf(b, ask, s, height);
  const mode = s?.mode ?? null;
  const draggable = movable(b, id, ask.now);
  const label = accessibleName(b, ask.blocks, ask.zone, ask.now, mode);
  const html = mode === 'tab' ? foldExtras(b, s as Segment, ask.layout.markers)
    : contentOf(b, ask) + (s ? foldExtras(b, s, ask.layout.markers) : '');
  return {
    id, start: gridText(ask.week, day, from), end: gridText(ask.week, day, to), classNames: classes, styles: stylesOf(b, s, ask.selected),
    editable: draggable, startEditable: draggable, durationEditable: draggable,
    extendedProps: {
      key: id, block: b.id, day, html,
      label,
      // Without a conflict the tooltip is the name itself.
      tooltip: b.conflict ? tooltipOf(b, ask.blocks, ask.zone, ask.now, mode) : label,
    },
  };
}
