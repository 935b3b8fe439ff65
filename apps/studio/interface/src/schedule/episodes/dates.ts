// The show's dates as the Dates tab lists them: rows built from the rule's
// next dates (the station's preview) and the episodes of the last series,
// their labels and words, the summary's count line and the line after the
// rows. Pure: everything comes in as arguments.
import type { Rule } from '../../lib/records';
import { hhmm, wallTime } from '../../lib/zone';
import type { ClashInfo, Preview, PreviewRow } from '../rules/answer';
import { longDate, shortDate } from '../rules/calendar';
import { overlapWords } from '../rules/words';
import { weekdayName } from '../week';

const MINUTE = 60_000;

/** An episode as the Dates tab reads it from its series. */
export interface EpisodeInfo {
  /** The week's id, when known. */
  id: string | null;
  series: number;
  number: number;
  title: string | null;
  /** Epoch ms, or null when it has no air time. */
  startMs: number | null;
  minutes: number | null;
  airedAt: number | null;
  /** The rule's date it fills, or null for one made by hand. */
  occurrence: string | null;
}

export type RowKind = 'open' | 'drafted' | 'hand' | 'skipped';

export interface DateRow {
  /** Stable across reloads: the rule's date, or the episode. */
  key: string;
  kind: RowKind;
  /** The rule's own date (what a skip or a move names); null for one made by hand. */
  ruleDate: string | null;
  /** The date it airs on. */
  on: string;
  startMs: number;
  minutes: number;
  /** Where the rule puts it (for "Back to the rule" of a drafted episode). */
  ruleStartMs: number | null;
  number: number | null;
  title: string | null;
  /** "was Mon 3 Mar" or "was 20:00", when not where the rule puts it. */
  moved: string | null;
  /** The rule itself moves this date (a move to take away). */
  ruleMoved: boolean;
  clash: string | null;
  refused: string | null;
  clock: 'forward' | 'back' | null;
  onAir: boolean;
  /** The first open row: the one "Draft" is offered on. */
  first: boolean;
  episode: EpisodeInfo | null;
}

const clashText = (c: ClashInfo, zone: string) => {
  const times = c.when ?? (c.startMs !== null ? `${hhmm(wallTime(c.startMs, zone).minutes)} to ${hhmm(wallTime(c.startMs + (c.minutes ?? 60) * MINUTE, zone).minutes)}` : '');
  return `${c.show}${times ? `, ${times}` : ''}${c.overlap !== null ? ` · overlaps ${overlapWords(c.overlap)}` : ''}`;
};

/** Where the episode stands against the rule's place for it: "was Mon 3 Mar", "was 20:00", or null. */
function movedFromPlace(startMs: number, place: PreviewRow, zone: string): string | null {
  const at = wallTime(startMs, zone);
  const rule = wallTime(place.startMs, zone);
  if (at.date !== rule.date) return `was ${shortDate(rule.date)}`;
  if (at.minutes !== rule.minutes) return `was ${hhmm(rule.minutes)}`;
  return place.movedFrom ? `was ${shortDate(place.movedFrom)}` : null;
}

/**
 * The rows: each preview date becomes the episode that fills it (found by
 * its date, else by its number; left out once aired), a skipped row or an
 * open row; then each unaired episode of the last series still to come that
 * filled none is put before the first row that starts after it (made by
 * hand, or simply drafted on a station that keeps no rules).
 */
export function buildRows(
  preview: readonly PreviewRow[], episodes: readonly EpisodeInfo[], zone: string, now: number, keepsRules = true,
): DateRow[] {
  const used = new Set<EpisodeInfo>();
  const rows: DateRow[] = [];
  for (const p of preview) {
    const ruleDate = p.movedFrom ?? p.on;
    const c = p.clashes[0] ?? null;
    const refused = p.clashes.find((x) => x.refused) ?? null;
    const base = {
      ruleDate, on: p.on, startMs: p.startMs, minutes: p.minutes, ruleStartMs: p.startMs,
      clash: p.state === 'skipped' || !c ? null : clashText(c, zone),
      refused: p.state === 'skipped' || !refused ? null : `${refused.show} has that time.`,
      clock: p.clock, onAir: p.now, first: false, ruleMoved: !!p.movedFrom,
    };
    if (p.state === 'skipped') {
      rows.push({ ...base, key: `date:${ruleDate}`, kind: 'skipped', number: null, title: null, moved: null, ruleMoved: false, episode: null });
      continue;
    }
    // An episode that fills the date by its occurrence fills it even where the
    // station's preview, matching by number too, says the date is free.
    const byDate = episodes.find((x) => !used.has(x) && x.occurrence === ruleDate);
    if (p.state === 'filled' || byDate) {
      const wanted = p.episode?.number ?? p.number;
      const e = byDate ?? episodes.find((x) => !used.has(x) && x.number === wanted && (p.episode ? x.series === p.episode.series : true));
      if (e) used.add(e);
      if (e ? e.airedAt !== null : p.episode?.aired) continue;
      const startMs = e?.startMs ?? p.startMs;
      const minutes = e?.minutes ?? p.minutes;
      const info: EpisodeInfo = e ?? {
        id: null, series: p.episode?.series ?? 0, number: wanted ?? 0, title: null, startMs, minutes, airedAt: null, occurrence: ruleDate,
      };
      rows.push({
        ...base, key: `ep:${info.series}:${info.number}`, kind: 'drafted', on: wallTime(startMs, zone).date, startMs, minutes,
        number: info.number, title: info.title, moved: movedFromPlace(startMs, p, zone), episode: info,
        onAir: p.now || (startMs <= now && now < startMs + minutes * MINUTE),
        // A drafted episode moved by hand goes back to where the rule puts it.
        ruleMoved: startMs !== p.startMs,
      });
      continue;
    }
    rows.push({
      ...base, key: `date:${ruleDate}`, kind: 'open', number: p.number, title: null,
      moved: p.movedFrom ? `was ${shortDate(p.movedFrom)}` : null, episode: null,
    });
  }
  for (const e of episodes) {
    if (used.has(e) || e.airedAt !== null || e.startMs === null) continue;
    const minutes = e.minutes ?? 60;
    if (e.startMs + minutes * MINUTE <= now) continue;
    // An episode on a rule date the preview did not list is not one made by hand.
    if (e.occurrence !== null && preview.some((p) => (p.movedFrom ?? p.on) === e.occurrence)) continue;
    // A station that keeps only a weekly time lists its drafted episodes alone.
    const row: DateRow = {
      key: `ep:${e.series}:${e.number}`, kind: keepsRules ? 'hand' : 'drafted', ruleDate: null, on: wallTime(e.startMs, zone).date, startMs: e.startMs,
      minutes, ruleStartMs: null, number: e.number, title: e.title, moved: null, ruleMoved: false, clash: null, refused: null,
      clock: null, onAir: e.startMs <= now, first: false, episode: e,
    };
    const at = rows.findIndex((r) => r.startMs > row.startMs);
    if (at < 0) rows.push(row);
    else rows.splice(at, 0, row);
  }
  const first = rows.find((r) => r.kind === 'open');
  if (first) first.first = true;
  return rows;
}

/** A row's date: "Mon 3 Mar", with the year when it changes from the row before (or from this year). */
export function rowDate(rows: readonly DateRow[], i: number, thisYear: string): string {
  const year = rows[i].on.slice(0, 4);
  const before = i > 0 ? rows[i - 1].on.slice(0, 4) : thisYear;
  return shortDate(rows[i].on, year !== before);
}

/** "20:00–21:00" */
export function rowTimes(row: Pick<DateRow, 'startMs' | 'minutes'>, zone: string, dash = '–'): string {
  return `${hhmm(wallTime(row.startMs, zone).minutes)}${dash}${hhmm(wallTime(row.startMs + row.minutes * MINUTE, zone).minutes)}`;
}

const STATE_WORDS: Record<RowKind, string> = {
  skipped: 'skipped', open: 'not drafted', hand: 'drafted, made by hand', drafted: 'drafted',
};

/** The row's label: its parts joined by commas and ended by a full stop. */
export function rowLabel(row: DateRow, zone: string, inWeek: boolean): string {
  const parts = [
    row.number !== null && row.kind !== 'skipped' ? `Episode ${row.number}` : '',
    weekdayName(row.on),
    rowTimes(row, zone, ' to '),
    STATE_WORDS[row.kind],
    row.moved ? `moved, ${row.moved}` : '',
    row.clash ? `conflict: ${row.clash}` : '',
    row.onAir ? 'on air' : '',
  ].filter(Boolean);
  return `${parts.join(', ')}.${inWeek ? ' Space shows it in the week.' : ''}`;
}

/** The clock change of a row, as the rule's preview says it. */
export function clockWords(row: DateRow, zone: string): string | null {
  const from = hhmm(wallTime(row.startMs, zone).minutes);
  if (row.clock === 'forward') return `CLOCKS FORWARD · ${from} does not happen`;
  if (row.clock === 'back') return `CLOCKS BACK · the first ${from} to the second`;
  return null;
}

// ---- What is offered --------------------------------------------------------------

export type RowAction = 'draft' | 'skip' | 'put-back' | 'move' | 'back';

/** A skipped date offers only "Put back"; the first open date "Draft"; a moved one "Back to the rule". */
export function rowActions(row: DateRow): RowAction[] {
  if (row.kind === 'skipped') return ['put-back'];
  const out: RowAction[] = [];
  if (row.first) out.push('draft');
  if (row.kind !== 'hand' && row.ruleMoved) return [...out, 'back'];
  if (row.kind === 'open') out.push('skip');
  out.push('move');
  return out;
}

// ---- The summary -------------------------------------------------------------------

/** Whether the rule goes on for ever. */
export const neverEnds = (rule: Rule | null) =>
  !!rule && rule.end.kind === 'never' && rule.repeat.kind !== 'once' && rule.repeat.kind !== 'dates';

export interface Counts {
  /** Listed rows that are neither skipped nor made by hand. */
  s: number;
  /** Unaired future episodes of the last series that fill rule dates. */
  d: number;
  h: number;
  /** The rule's skipped dates from today on. */
  k: number;
  c: number;
}

export function countsOf(rows: readonly DateRow[], rule: Rule | null, today: string): Counts {
  return {
    s: rows.filter((r) => r.kind === 'open' || r.kind === 'drafted').length,
    d: rows.filter((r) => r.kind === 'drafted').length,
    h: rows.filter((r) => r.kind === 'hand').length,
    k: (rule?.skip ?? []).filter((d) => d >= today).length,
    c: rows.filter((r) => r.kind !== 'skipped' && r.clash).length,
  };
}

/** The count line: its bold lead, the rest of its sentence, and the sentences after. */
export function countLine(n: Counts, more: boolean, endless: boolean): { bold: string; rest: string; after: string[] } {
  const lead = more
    ? { bold: `${n.d} drafted`, rest: `of the next ${n.s}; ${endless ? 'the dates go on with no end.' : 'more follow.'}` }
    : { bold: `${n.s} to come:`, rest: `${n.d} drafted, ${n.s - n.d} not drafted.` };
  const clash = n.c === 1 ? 'clashes' : 'clash';
  const after = [
    n.h ? `${n.h} made by hand.` : '',
    n.k ? `${n.k} skipped.` : '',
    n.c ? (more ? `${n.c} of the next ${n.s} ${clash} with another show.` : `${n.c} ${clash} with another show.`) : '',
  ].filter(Boolean);
  return { ...lead, after };
}

/**
 * The line after the rows shown: "and more after, with no end", "and 12
 * more, to Friday 3 July" (" or more" while more may follow), "and more
 * after", or "Those are all 8.".
 */
export function andMore(s: {
  shown: readonly DateRow[];
  rows: readonly DateRow[];
  more: boolean | null;
  total: number | null;
  endless: boolean;
  lastOn: string | null;
}): string {
  const hidden = s.rows.slice(s.shown.length).filter((r) => r.kind !== 'hand').length;
  if (s.more === false && hidden === 0) return `Those are all ${s.rows.filter((r) => r.kind !== 'skipped').length}.`;
  if (s.endless) return 'and more after, with no end';
  const end = s.lastOn ? `, to ${longDate(s.lastOn)}` : '';
  if (s.total !== null) {
    const left = s.total - s.shown.filter((r) => r.kind !== 'hand').length;
    if (left > 0) return `and ${left} more${end}`;
  } else if (hidden > 0) return `and ${hidden}${s.more === false ? '' : ' or'} more${end}`;
  if (s.more === null && hidden === 0) return `Those are all ${s.rows.filter((r) => r.kind !== 'skipped').length}.`;
  return `and more after${end}`;
}

/** Rows shown at first, and how many "Show more dates" adds, up to the whole list. */
export const FIRST_SHOWN = 10;
export const MOST_SHOWN = 60;

// ---- The foot and the toasts ---------------------------------------------------------

/** "Draft the next · Ep 5, Mon 3 Mar", or null with no open row. */
export function draftNextLabel(rows: readonly DateRow[]): string | null {
  const first = rows.find((r) => r.first);
  if (!first) return null;
  return `Draft the next · ${first.number !== null ? `Ep ${first.number}, ` : ''}${shortDate(first.on)}`;
}

/** "Draft all {n}": a rule that ends after a count, more than one open row, and no more dates after. */
export function draftAllCount(rows: readonly DateRow[], rule: Rule | null, more: boolean | null): number | null {
  const open = rows.filter((r) => r.kind === 'open').length;
  return rule?.end.kind === 'count' && open > 1 && more !== true ? open : null;
}

/** "Episode 4", or the show's name for a date not numbered. */
export const whoOf = (row: Pick<DateRow, 'number' | 'kind'>, show: string) =>
  row.number !== null && row.kind !== 'skipped' ? `Episode ${row.number}` : show;

export function movedWords(who: string, startMs: number, minutes: number, zone: string): string {
  return `${who} is on ${longDate(wallTime(startMs, zone).date)}, ${rowTimes({ startMs, minutes }, zone, ' to ')}.`;
}

export const backWords = (who: string, date: string) => `${who} is back on ${longDate(date)}, as the rule has it.`;

export function draftedWords(numbers: number[], lastDate: string): string {
  if (numbers.length === 1) return `Episode ${numbers[0]}, ${longDate(lastDate)}.`;
  return `Episodes ${numbers[0]} to ${numbers[numbers.length - 1]}, the last on ${longDate(lastDate)}.`;
}

/** The week's block of a row: an episode's, or the rule date's; none for a skipped date. */
export function blockIdOf(row: DateRow, slug: string): string | null {
  if (row.kind === 'skipped') return null;
  if (row.episode) return row.episode.id ? `ep:${row.episode.id}` : null;
  return row.ruleDate ? `rule:${slug}:${row.ruleDate}` : null;
}

export type { Preview };
