// The station's preview answer, read once into one typed shape: older
// spellings of its members, times in seconds or milliseconds, and problems
// placed at the editor's fields.
import type { Clash, ChangePlan, FieldMessage, PlanEpisode, PreviewAnswer, PreviewDate } from '../../lib/records';
import { wallTime } from '../../lib/zone';
import type { Field, RuleForm } from './form';

export interface ClashInfo {
  show: string;
  slug: string | null;
  startMs: number | null;
  minutes: number | null;
  overlap: number | null;
  /** The station's own words for its times. */
  when: string | null;
  names: string[];
  refused: boolean;
}

export interface PreviewRow {
  on: string;
  number: number | null;
  startMs: number;
  minutes: number;
  state: PreviewDate['state'];
  now: boolean;
  movedFrom: string | null;
  clock: 'forward' | 'back' | null;
  episode: { series: number; number: number; aired: boolean } | null;
  clashes: ClashInfo[];
}

/** A time of the change plan: a station date and minutes from midnight. */
export interface PlanTime { date: string; minutes: number }

export interface PlanRow {
  series: number;
  number: number;
  from: PlanTime | null;
  /** Null: the new rule gives it no date. */
  to: PlanTime | null;
  clash: ClashInfo | null;
}

export interface Plan {
  aired: number;
  since: string | null;
  /** Drafted, moved and dateless episodes, in order of series and number. */
  drafted: PlanRow[];
  byHand: { series: number; number: number; at: PlanTime | null }[];
}

/** Where the station's problem shows: a field of the editor, or the editor as a whole. */
export type StationField = Field | null;

export interface Placed { field: StationField; message: string }

export interface Preview {
  sentence: string;
  short: string;
  last: string | null;
  rows: PreviewRow[];
  more: boolean | null;
  total: number | null;
  clear: { start: number; minutes: number } | null;
  problems: Placed[];
  hints: Placed[];
  dropped: { skip: string[]; moves: string[] };
  plan: Plan | null;
}

const FIELDS: Record<string, Field> = {
  first: 'first', starts_on: 'first', start: 'from', minutes: 'until', from: 'from', until: 'until',
  repeat: 'repeat', end: 'end', moves: 'moves', skip: 'repeat',
};

export const placeField = (field: unknown): StationField => (typeof field === 'string' ? FIELDS[field] ?? null : null);

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

function readClash(c: Clash): ClashInfo {
  const names = list<string>(c.with).length ? list<string>(c.with)
    : list<string>(c.hosts).length ? list<string>(c.hosts)
      : text(c.presenter) ? [c.presenter as string] : [];
  const start = num(c.start);
  return {
    show: text(c.show) ?? text(c.name) ?? 'Another show',
    slug: text(c.slug),
    startMs: start === null ? null : start * 1000,
    minutes: num(c.minutes),
    overlap: num(c.overlap_minutes) ?? num(c.overlap),
    when: text(c.when) ?? text(c.short),
    names,
    refused: c.refused === true,
  };
}

export function readRow(d: PreviewDate): PreviewRow {
  const startMs = num(d.start_ms) ?? (num(d.start) ?? 0) * 1000;
  const end = num(d.end);
  const minutes = num(d.minutes) ?? (end !== null ? Math.round((end * 1000 - startMs) / 60_000) : 60);
  return {
    on: d.on,
    number: num(d.number),
    startMs,
    minutes,
    state: d.state === 'skipped' || d.state === 'filled' ? d.state : 'airs',
    now: d.now === true || d.under_way === true,
    movedFrom: text(d.moved_from),
    clock: d.clock === 'forward' || d.clock === 'back' ? d.clock : null,
    episode: d.episode ?? null,
    clashes: list<Clash>(d.clashes).map(readClash),
  };
}

/** A plan time as sent: station time YYYY-MM-DDTHH:MM[:SS], or epoch seconds. */
function planTime(v: unknown, zone: string): PlanTime | null {
  if (typeof v === 'number' && Number.isFinite(v)) {
    const w = wallTime(v * 1000, zone);
    return { date: w.date, minutes: w.minutes };
  }
  const m = typeof v === 'string' ? /^(\d{4}-\d{2}-\d{2})(?:T(\d{2}):(\d{2}))?/.exec(v) : null;
  return m ? { date: m[1], minutes: m[2] ? Number(m[2]) * 60 + Number(m[3]) : 0 } : null;
}

function readPlan(plan: ChangePlan, zone: string): Plan {
  const episode = (e: PlanEpisode, dateless: boolean): PlanRow => ({
    series: e.series,
    number: e.number,
    from: planTime(dateless ? e.start ?? e.from : e.from, zone),
    to: dateless ? null : planTime(e.to, zone),
    clash: e.clash ? readClash(e.clash) : null,
  });
  const drafted = [
    ...list<PlanEpisode>(plan.drafted).map((e) => episode(e, false)),
    ...list<PlanEpisode>(plan.moved).map((e) => episode(e, false)),
    ...list<PlanEpisode>(plan.no_date).map((e) => episode(e, true)),
    ...list<PlanEpisode>(plan.left).map((e) => episode(e, true)),
  ].sort((a, b) => a.series - b.series || a.number - b.number);
  return {
    aired: num(plan.aired) ?? 0,
    since: text(plan.since),
    drafted,
    byHand: list<{ series: number; number: number; at: string | number }>(plan.by_hand)
      .map((e) => ({ series: e.series, number: e.number, at: planTime(e.at, zone) })),
  };
}

const DATE_IN = /\d{4}-\d{2}-\d{2}/g;

/**
 * Reads a preview answer for the form it answers. A problem that says a
 * skipped or moved date "gives no date" counts as that date dropped.
 */
export function readPreview(answer: PreviewAnswer, form: RuleForm, zone: string): Preview {
  const words = answer.words ?? {};
  const dropped = {
    skip: [...list<string>(answer.dropped?.skip)],
    moves: [...list<string>(answer.dropped?.moves)],
  };
  const problems: Placed[] = [];
  for (const p of list<FieldMessage>(answer.problems)) {
    const named = p.message.includes('gives no date') ? p.message.match(DATE_IN) ?? [] : [];
    const skipped = named.filter((d) => form.skip.includes(d));
    const moved = named.filter((d) => form.moves.some((m) => m.from === d));
    if (skipped.length || moved.length) {
      dropped.skip.push(...skipped.filter((d) => !dropped.skip.includes(d)));
      dropped.moves.push(...moved.filter((d) => !dropped.moves.includes(d)));
      continue;
    }
    problems.push({ field: placeField(p.field), message: p.message });
  }
  const hints: Placed[] = [
    ...list<FieldMessage>(answer.hints).map((h) => ({ field: placeField(h.field), message: h.message })),
    ...list<string>(answer.notes).map((message) => ({ field: 'first' as Field, message })),
    ...list<string>(words.notes).map((message) => ({ field: 'repeat' as Field, message })),
  ];
  const last = answer.last;
  const clear = answer.clear ?? answer.offered ?? null;
  return {
    sentence: text(answer.sentence) ?? text(words.sentence) ?? '',
    short: text(answer.short) ?? text(words.short) ?? '',
    last: typeof last === 'string' ? last : last ? text(last.words) ?? text(last.on) : null,
    rows: list<PreviewDate>(answer.dates).map(readRow),
    more: typeof answer.more === 'boolean' ? answer.more : null,
    total: num(answer.total),
    clear: clear && num(clear.start) !== null ? { start: clear.start, minutes: num(clear.minutes) ?? 60 } : null,
    problems,
    hints,
    dropped,
    plan: answer.change ? readPlan(answer.change, zone) : null,
  };
}

/** The single problem a refused preview (400, 409, 422) stands for. */
export function refusalPreview(message: string, field: string | null): Preview {
  return {
    sentence: '', short: '', last: null, rows: [], more: null, total: null, clear: null,
    problems: [{ field: placeField(field), message }], hints: [], dropped: { skip: [], moves: [] }, plan: null,
  };
}

/** The dates that air (every one not skipped). */
export const airing = (p: Preview) => p.rows.filter((r) => r.state !== 'skipped');
