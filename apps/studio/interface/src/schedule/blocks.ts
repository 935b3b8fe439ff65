// The blocks of a week: drafted episodes, the rule's dates not drafted yet,
// and automation in every gap, with the clock that plays there.
import type { ClockRecord, RuleDateRecord, ScheduledEpisode, Show, WeekHour } from '../lib/records';
import { hhmm, wallTime } from '../lib/zone';
import { HOUR, joinNames, MINUTE, shortDate, type Week } from './week';

export type BlockKind = 'episode' | 'rule' | 'automation';

export interface Block {
  id: string;
  kind: BlockKind;
  start: number;
  end: number;
  show: string;
  slug: string;
  colour: number | null;
  series: number | null;
  number: number | null;
  title: string;
  hosts: string[];
  weekly: boolean;
  aired: boolean;
  frozen: boolean;
  conflict: boolean;
  moved: string | null;
  clock: string | null;
  prerecorded: boolean;
  /** A rule date's own date (YYYY-MM-DD). */
  on: string | null;
  /** For automation: the day index. */
  day: number;
}

export interface WeekInput {
  episodes: ScheduledEpisode[];
  dates: RuleDateRecord[] | null;
  shows: Show[];
  clocks: ClockRecord[];
  hours: WeekHour[];
  defaultClock: string | null;
  zone: string;
  week: Week;
  /** The station's now, rounded down to the minute. */
  now: number;
}

const AUTOMATION = 'Automation';

/** An episode's length: the resolved episode's, its own, the resolved rule's, the slot's, else an hour. */
export function episodeMinutes(e: ScheduledEpisode): number {
  const r = e.resolved ?? {};
  const pick = [r.episode?.minutes, e.episode.minutes, r.rule?.minutes, r.slot?.minutes]
    .find((m) => typeof m === 'number' && m > 0);
  return pick ?? 60;
}

/** "was …" when an episode is not where its rule or slot puts it, else null. */
export function movedText(e: ScheduledEpisode, start: number, zone: string): string | null {
  const w = wallTime(start, zone);
  const r = e.resolved ?? {};
  const occurrence = e.episode.occurrence;
  if (occurrence) {
    if (w.date !== occurrence) return `was ${shortDate(occurrence)}`;
    const ruleStart = r.rule?.start ?? r.slot?.start;
    if (typeof ruleStart === 'number' && ruleStart !== w.minutes) return `was ${hhmm(ruleStart)}`;
    return null;
  }
  const slot = r.slot;
  if (!slot) return null;
  if (w.weekday === slot.weekday) return slot.start !== w.minutes ? `was ${hhmm(slot.start)}` : null;
  const day = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'][slot.weekday - 1];
  return `was ${day} ${hhmm(slot.start)}`;
}

function episodeBlock(e: ScheduledEpisode, shows: Map<string, Show>, zone: string, now: number): Block | null {
  if (e.episode.air_at === null || e.episode.air_at === undefined) return null;
  const start = e.episode.air_at * 1000;
  const end = start + episodeMinutes(e) * MINUTE;
  const slug = e.resolved?.slug ?? e.show.slug;
  const show = shows.get(slug) ?? (e.show as Show);
  const title = e.resolved?.episode?.title ?? e.episode.title ?? '';
  return {
    id: `ep:${e.episode.id}`, kind: 'episode', start, end,
    show: e.resolved?.show ?? show?.name ?? slug, slug, colour: e.resolved?.colour_slot ?? show?.colour_slot ?? null,
    series: e.series?.number ?? null, number: e.episode.number, title: title ?? '', hosts: e.resolved?.hosts ?? [],
    weekly: !!(show?.rule || show?.slot || e.show.rule || e.show.slot), aired: e.episode.aired_at != null || end <= now,
    frozen: e.episode.aired_at != null, conflict: false, moved: movedText(e, start, zone), clock: null,
    prerecorded: e.episode.kind === 'prerecorded', on: e.episode.occurrence ?? null, day: -1,
  };
}

function ruleBlock(d: RuleDateRecord, shows: Map<string, Show>, now: number): Block | null {
  if (!d.show || typeof d.start !== 'number') return null;
  const show = shows.get(d.show);
  if (!show) return null;
  const start = d.start * 1000;
  const minutes = typeof d.minutes === 'number' && d.minutes > 0 ? d.minutes
    : typeof d.end === 'number' && d.end > d.start ? (d.end - d.start) / 60 : 60;
  const end = start + minutes * MINUTE;
  return {
    id: `rule:${d.show}:${d.on ?? ''}`, kind: 'rule', start, end, show: show.name, slug: d.show,
    colour: show.colour_slot, series: d.series ?? null, number: d.number ?? null, title: '',
    hosts: show.presenter ? [show.presenter] : [], weekly: true, aired: end <= now, frozen: false, conflict: false,
    moved: d.moved_from ? `was ${shortDate(d.moved_from)}` : null, clock: null, prerecorded: false, on: d.on ?? null, day: -1,
  };
}

const overlaps = (a: { start: number; end: number }, b: { start: number; end: number }) => a.start < b.end && b.start < a.end;

/** Every two episode or rule-date blocks that overlap are both in conflict. */
function markConflicts(blocks: Block[]): void {
  const sorted = [...blocks].sort((a, b) => a.start - b.start);
  for (let i = 0; i < sorted.length; i++) {
    for (let j = i + 1; j < sorted.length && sorted[j].start < sorted[i].end; j++) {
      if (overlaps(sorted[i], sorted[j])) sorted[i].conflict = sorted[j].conflict = true;
    }
  }
}

/** The clock in force at an instant: the week's hour in the zone, else the default clock. */
export function clockAt(ms: number, input: Pick<WeekInput, 'hours' | 'defaultClock' | 'zone'>): string | null {
  const w = wallTime(ms, input.zone);
  const hour = Math.floor(w.minutes / 60);
  const entry = input.hours.find((h) => h.weekday === w.weekday - 1 && h.hour === hour);
  return entry?.clock ?? input.defaultClock ?? null;
}

/**
 * The next instant after `ms` at which the zone's wall clock shows a whole
 * hour. In a zone half an hour off UTC (Kolkata, Adelaide, St John's) that
 * is not a whole hour of the epoch clock, so the clocks of the week's hours
 * change there and not on the epoch's hours.
 */
export function nextWallHour(ms: number, zone: string): number {
  const w = wallTime(ms, zone);
  const intoHour = (w.minutes % 60) * MINUTE + w.seconds * 1000 + (((ms % 1000) + 1000) % 1000);
  let next = ms - intoHour + HOUR;
  // Across a change of offset the hour lands elsewhere: read it again there.
  const there = wallTime(next, zone);
  if (there.minutes % 60 !== 0) next -= (there.minutes % 60) * MINUTE;
  return next > ms ? next : ms + HOUR;
}

function automationBlocks(input: WeekInput, shows: Block[]): Block[] {
  const names = new Map(input.clocks.map((c) => [c.id, c.name]));
  const out: Block[] = [];
  const sorted = [...shows].sort((a, b) => a.start - b.start);
  for (let day = 0; day < 7; day++) {
    const from = input.week.midnights[day];
    const to = input.week.midnights[day + 1];
    const gaps: [number, number][] = [];
    let at = from;
    for (const b of sorted) {
      if (b.end <= from || b.start >= to) continue;
      if (b.start > at) gaps.push([at, b.start]);
      at = Math.max(at, b.end);
    }
    if (at < to) gaps.push([at, to]);
    for (const [gapStart, gapEnd] of gaps) {
      let pieceStart = gapStart;
      let clock = clockAt(gapStart, input);
      for (let cut = nextWallHour(gapStart, input.zone); cut < gapEnd; cut = nextWallHour(cut, input.zone)) {
        const next = clockAt(cut, input);
        if (next === clock) continue;
        out.push(autoBlock(day, pieceStart, cut, clock, names));
        pieceStart = cut;
        clock = next;
      }
      out.push(autoBlock(day, pieceStart, gapEnd, clock, names));
    }
  }
  return out;
}

function autoBlock(day: number, start: number, end: number, clock: string | null, names: Map<string, string>): Block {
  const name = clock === null ? null : names.get(clock) ?? AUTOMATION;
  return {
    id: `auto:${day}:${start}`, kind: 'automation', start, end, show: name ?? AUTOMATION, slug: '', colour: null,
    series: null, number: null, title: '', hosts: [], weekly: false, aired: false, frozen: false, conflict: false,
    moved: null, clock: name, prerecorded: false, on: null, day,
  };
}

/** Automation, then the rule's dates, then the episodes. */
export function buildBlocks(input: WeekInput): Block[] {
  const shows = new Map(input.shows.map((s) => [s.slug, s]));
  const episodes = input.episodes.map((e) => episodeBlock(e, shows, input.zone, input.now)).filter((b): b is Block => !!b);
  const dates = (input.dates ?? []).map((d) => ruleBlock(d, shows, input.now)).filter((b): b is Block => !!b);
  markConflicts([...episodes, ...dates]);
  const auto = automationBlocks(input, [...episodes, ...dates]);
  for (const b of auto) b.aired = b.end <= input.now;
  return [...auto, ...dates, ...episodes];
}

// ---- Clashes ---------------------------------------------------------------------

export interface ClashRow { block: Block; minutes: number }

// Every block's clashes, worked out once per list of blocks by a sweep
// (and the names in them when first asked).
interface ClashTable { rows: Map<string, ClashRow[]>; names: Map<string, string[]>; words: Map<string, string> }
const clashTables = new WeakMap<Block[], ClashTable>();

function clashTable(blocks: Block[]): ClashTable {
  const known = clashTables.get(blocks);
  if (known) return known;
  const table = new Map<string, ClashRow[]>();
  const shows = blocks.filter((b) => b.kind !== 'automation').sort((a, b) => a.start - b.start || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  for (const b of shows) table.set(b.id, []);
  for (let i = 0; i < shows.length; i++) {
    const a = shows[i];
    for (let j = i + 1; j < shows.length && shows[j].start < a.end; j++) {
      const b = shows[j];
      if (!overlaps(a, b)) continue;
      const minutes = Math.floor((Math.min(a.end, b.end) - Math.max(a.start, b.start)) / MINUTE);
      table.get(a.id)!.push({ block: b, minutes });
      table.get(b.id)!.push({ block: a, minutes });
    }
  }
  // Each list is in order of start, then id, as the sweep met them: first
  // those before the block, then those after it.
  const made = { rows: table, names: new Map<string, string[]>(), words: new Map<string, string>() };
  clashTables.set(blocks, made);
  return made;
}

/** The other shows' blocks that overlap this one, in order of start (then id), each with its overlap in whole minutes. */
export function clashesOf(block: Block, blocks: Block[]): ClashRow[] {
  if (block.kind === 'automation') return [];
  return clashTable(blocks).rows.get(block.id) ?? [];
}

/** The names of the other shows a block clashes with, each once, in order of start. */
export function clashNamesOf(block: Block, blocks: Block[]): string[] {
  if (block.kind === 'automation') return [];
  const table = clashTable(blocks);
  let names = table.names.get(block.id);
  if (!names) {
    names = [];
    for (const c of table.rows.get(block.id) ?? []) if (!names.includes(c.block.show)) names.push(c.block.show);
    table.names.set(block.id, names);
  }
  return names;
}

/** Those names as words ("A, B and C"), worked out once a block. */
export function clashWordsOf(block: Block, blocks: Block[]): string {
  if (block.kind === 'automation') return '';
  const table = clashTable(blocks);
  let words = table.words.get(block.id);
  if (words === undefined) {
    words = joinNames(clashNamesOf(block, blocks));
    table.words.set(block.id, words);
  }
  return words;
}

/** Who is on air in a clash by the schedule: the episode that starts latest; two equal latest starts tie. */
export function onAirOf(blocks: Block[]): { block: Block | null; tie: boolean } {
  const episodes = blocks.filter((b) => b.kind === 'episode');
  if (episodes.length === 0) return { block: null, tie: false };
  const latest = Math.max(...episodes.map((b) => b.start));
  const at = episodes.filter((b) => b.start === latest);
  return { block: at[0], tie: at.length > 1 };
}

export const isRunning = (b: Pick<Block, 'start' | 'end'>, now: number) => b.start <= now && now < b.end;
