// The rule engine: a show's rule checked, expanded into its dates (every
// kind, end, skip and move), told in words, and the dates a week shows.
// Hand-built, since calendars (RFC 5545) count an excluded date towards
// COUNT and here a skipped date does not; moves and day -1 are ours too.
import type {
  NextOn, Repeat, Rule, RuleMove, RuleWords, Show, StepRecord,
} from '../../../studio/interface/src/lib/records.ts';
import {
  addDays, dateOfDay, dayOf, hhmm, instantOf, offsetAt, wallTime, weekdayOf,
} from '../../../studio/interface/src/lib/zone.ts';
import { Refusal } from '../core/http.ts';

/** A show as kept; its next date is worked out when asked. */
export type ShowEntry = Omit<Show, 'next_on'>;

const DAY_NAMES = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
const NTH = ['first', 'second', 'third', 'fourth'];
const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
/** No rule runs on past this many years from its first date. */
const YEARS = 100;

export function weeklyRule(startsOn: string, weekdays: number[], start: number, minutes: number): Rule {
  return {
    starts_on: startsOn, start, minutes,
    repeat: { kind: 'weekly', every: 1, weekdays },
    end: { kind: 'never' }, skip: [], moves: [],
  };
}

// ---- Dates ---------------------------------------------------------------------

const isLeap = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const daysIn = (y: number, m: number) => [31, isLeap(y) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1];

function ymd(date: string): [number, number, number] {
  const [y, m, d] = date.split('-').map(Number);
  return [y, m, d];
}

/** A date that exists, written YYYY-MM-DD. */
export function isDate(v: unknown): v is string {
  if (typeof v !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(v)) return false;
  const [y, m, d] = ymd(v);
  return m >= 1 && m <= 12 && d >= 1 && d <= daysIn(y, m);
}

const utcDay = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d) / 86_400_000;
/** 1 Monday … 7 Sunday of a day number. */
const weekdayOfDay = (day: number) => ((((day + 3) % 7) + 7) % 7) + 1;

/** The nth weekday of a month (nth -1: the last), as a day number. */
function nthWeekday(y: number, m: number, nth: number, weekday: number): number {
  if (nth === -1) {
    const last = utcDay(y, m, daysIn(y, m));
    return last - ((weekdayOfDay(last) - weekday + 7) % 7);
  }
  const first = utcDay(y, m, 1);
  return first + ((weekday - weekdayOfDay(first) + 7) % 7) + (nth - 1) * 7;
}

/** The rule's own dates as day numbers, in order, from `low` on; the caller stops it. */
function* candidateDays(r: Repeat, first: number, low: number): Generator<number> {
  const [fy, fm] = ymd(dateOfDay(first));
  switch (r.kind) {
    case 'once':
      yield first;
      return;
    case 'dates':
      for (const d of [...r.dates].sort()) yield dayOf(d);
      return;
    case 'weekly': {
      const monday = first - (weekdayOfDay(first) - 1);
      const weeks = Math.max(0, Math.floor((low - monday) / 7 / r.every) - 1) * r.every;
      for (let w = weeks; ; w += r.every) {
        for (const wd of r.weekdays) yield monday + w * 7 + wd - 1;
      }
    }
    case 'monthly_nth':
    case 'monthly_day': {
      const [ly, lm] = ymd(dateOfDay(low));
      const skip = Math.max(0, Math.floor(((ly - fy) * 12 + (lm - fm)) / r.every) - 1) * r.every;
      for (let k = skip; ; k += r.every) {
        const index = fy * 12 + (fm - 1) + k;
        const [y, m] = [Math.floor(index / 12), (index % 12) + 1];
        if (r.kind === 'monthly_nth') yield nthWeekday(y, m, r.nth, r.weekday);
        else if (r.day === -1) yield utcDay(y, m, daysIn(y, m));
        else if (r.day <= daysIn(y, m)) yield utcDay(y, m, r.day);
        else if (y > fy + YEARS) return;
      }
    }
    case 'yearly':
      for (let y = Math.max(fy, ymd(dateOfDay(low))[0] - 1); y <= fy + YEARS; y++) {
        if (r.day <= daysIn(y, r.month)) yield utcDay(y, r.month, r.day);
      }
  }
}

/**
 * The rule's own dates in order, from its first date, until its end date
 * (a count is the caller's to apply, since skipped dates do not count).
 * `from` lets a rule without a count start near a later date.
 */
export function* ruleDates(rule: Rule, from?: string): Generator<string> {
  const first = dayOf(rule.starts_on);
  const last = rule.end.kind === 'until' ? dayOf(rule.end.until) : first + YEARS * 366;
  const low = from && rule.end.kind !== 'count' && from > rule.starts_on ? dayOf(from) - 1 : first;
  for (const day of candidateDays(rule.repeat, first, low)) {
    if (day > last) return;
    if (day >= low && day >= first) yield dateOfDay(day);
  }
}

// ---- Checking a rule as sent ------------------------------------------------------

const whole = (v: unknown, low: number, high: number) => Number.isInteger(v) && (v as number) >= low && (v as number) <= high;
const ascending = (xs: unknown[], valid: (x: unknown) => boolean) =>
  xs.every(valid) && xs.every((x, i) => i === 0 || (xs[i - 1] as string | number) < (x as string | number));

function refuse(message: string, field: string): never {
  throw new Refusal(422, message, field);
}

/** The rule, checked member by member; a bad one is refused with 422 at its field. */
export function checkRule(v: unknown): Rule {
  if (!v || typeof v !== 'object' || Array.isArray(v)) refuse('Give the rule as an object.', 'repeat');
  const rule = v as Record<string, unknown>;
  if (!isDate(rule.starts_on)) refuse('The first date is a date that exists, such as 2026-03-06.', 'starts_on');
  if (!whole(rule.start, 0, 1439)) refuse('The start is minutes from midnight, 0 to 1439.', 'start');
  if (!whole(rule.minutes, 1, 1440)) refuse('The length is 1 to 1440 minutes.', 'minutes');
  const r = rule.repeat as Record<string, unknown> | null;
  if (!r || typeof r !== 'object') refuse('Say how it repeats.', 'repeat');
  const every = () => {
    if (!whole(r.every, 1, 12)) refuse('Every 1 to 12.', 'repeat');
  };
  switch (r.kind) {
    case 'once':
      break;
    case 'weekly':
      every();
      if (!Array.isArray(r.weekdays) || !r.weekdays.length || !ascending(r.weekdays, (d) => whole(d, 1, 7))) {
        refuse('Weekdays are 1 (Monday) to 7 (Sunday), in order, at least one.', 'repeat');
      }
      break;
    case 'monthly_nth':
      every();
      if (!(whole(r.nth, 1, 4) || r.nth === -1) || !whole(r.weekday, 1, 7)) refuse('The week is 1 to 4, or -1 for the last, on a weekday 1 to 7.', 'repeat');
      break;
    case 'monthly_day':
      every();
      if (!(whole(r.day, 1, 31) || r.day === -1)) refuse('The day is 1 to 31, or -1 for the last day.', 'repeat');
      break;
    case 'yearly':
      if (!whole(r.month, 1, 12) || !whole(r.day, 1, daysIn(2000, r.month as number))) refuse('That day is not in that month.', 'repeat');
      break;
    case 'dates':
      if (!Array.isArray(r.dates) || !r.dates.length || !ascending(r.dates, isDate)) refuse('Chosen dates are dates that exist, in order, at least one.', 'repeat');
      break;
    default:
      refuse('It repeats once, weekly, monthly_nth, monthly_day, yearly or on chosen dates.', 'repeat');
  }
  const e = rule.end as Record<string, unknown> | null;
  if (!e || typeof e !== 'object') refuse('Say when it ends.', 'end');
  if (e.kind === 'until') {
    if (!isDate(e.until)) refuse('Give the date it ends on.', 'end');
    if ((e.until as string) < (rule.starts_on as string)) refuse('It ends before its first date.', 'end');
  } else if (e.kind === 'count') {
    if (!whole(e.count, 1, 520)) refuse('Between 1 and 520 episodes.', 'end');
  } else if (e.kind !== 'never') refuse('It ends never, on a date (until) or after a count.', 'end');
  if (!Array.isArray(rule.skip) || !ascending(rule.skip, isDate)) refuse('Skipped dates are dates, in order.', 'skip');
  if (!Array.isArray(rule.moves)) refuse('Moves are a list.', 'moves');
  const moves = rule.moves as Record<string, unknown>[];
  for (const m of moves) {
    if (!m || !isDate(m.from) || typeof m.to !== 'string' || !/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:00)?$/.test(m.to)
      || !isDate(m.to.slice(0, 10)) || !whole(Number(m.to.slice(11, 13)), 0, 23) || !whole(Number(m.to.slice(14, 16)), 0, 59)
      || !(m.minutes === null || m.minutes === undefined || whole(m.minutes, 1, 1440))) {
      refuse('A move is from a date to a date and time (YYYY-MM-DDTHH:MM:00), with minutes or null.', 'moves');
    }
  }
  if (!ascending(moves.map((m) => m.from), isDate)) refuse('Moves are in order of their dates.', 'moves');
  return {
    starts_on: rule.starts_on as string, start: rule.start as number, minutes: rule.minutes as number,
    repeat: r as unknown as Repeat, end: e as unknown as Rule['end'],
    skip: [...rule.skip as string[]],
    moves: moves.map((m) => ({ from: m.from as string, to: m.to as string, minutes: (m.minutes as number | null | undefined) ?? null })),
  };
}

// ---- Expanding ------------------------------------------------------------------

export interface RuleDate {
  /** The rule's own date. */
  date: string;
  /** Where it airs: the rule's date, or the date a move took it to. */
  on: string;
  start_ms: number;
  end_ms: number;
  minutes: number;
  skipped: boolean;
  moved_from: string | null;
  /** Its place among the dates that air, from 1; null when skipped. */
  place: number | null;
  clock: 'forward' | 'back' | null;
}

export interface Expansion {
  dates: RuleDate[];
  /** The rule makes dates past the last one expanded. */
  more: boolean;
  /** Skipped and moved dates that are none of the rule's dates. */
  dropped: { skip: string[]; moves: string[] };
  /** Moves that would put the episodes out of order: kept out, with the reason. */
  refusedMove: { from: string; message: string } | null;
}

/**
 * Whether the clocks change over a date's span, or skip or double its start:
 * forward when the change falls inside it or its start was skipped, back
 * when it falls inside it or its start shows twice.
 */
function clockOf(startMs: number, endMs: number, zone: string): RuleDate['clock'] {
  let lo = startMs - 4 * HOUR;
  let hi = Math.max(endMs, startMs + 4 * HOUR);
  const before = offsetAt(lo, zone);
  if (offsetAt(hi, zone) === before) return null;
  while (hi - lo > 1) {
    const mid = lo + Math.floor((hi - lo) / 2);
    if (offsetAt(mid, zone) === before) lo = mid;
    else hi = mid;
  }
  const shift = (offsetAt(hi, zone) - before) * MINUTE;
  if (shift > 0) return hi > startMs - shift && hi <= endMs ? 'forward' : null;
  return hi > startMs && hi <= Math.max(endMs, startMs - shift) ? 'back' : null;
}

function timed(date: string, on: string, minutes: number, wallStart: number, zone: string, clocks: boolean) {
  const start = instantOf(on, wallStart, zone);
  const end = start + minutes * MINUTE;
  return { date, on, start_ms: start, end_ms: end, minutes, clock: clocks ? clockOf(start, end, zone) : null };
}

const dayMonth = (date: string) => `${Number(date.slice(8))} ${MONTHS[Number(date.slice(5, 7)) - 1]}`;

/**
 * The rule's dates in order, numbered among those that air. It stops once
 * `enough` says so (it is given the dates so far), and always at the end of
 * the rule; the skipped and moved dates that name none of its dates are
 * dropped. `from` starts a rule without a count near that date (its places
 * then count from there).
 */
export function expand(
  rule: Rule,
  zone: string,
  enough: (dates: RuleDate[]) => boolean = () => false,
  from?: string,
  /** Whether to tell each date's clock change (the week's dates need no such words). */
  clocks = true,
): Expansion {
  const skip = new Set(rule.skip);
  const moves = new Map<string, RuleMove>(rule.moves.map((m) => [m.from, m]));
  const latestNamed = [...rule.skip, ...rule.moves.map((m) => m.from)].sort().at(-1) ?? '';
  const dates: RuleDate[] = [];
  const seen = new Set<string>();
  let airing = 0;
  let more = false;
  const count = rule.end.kind === 'count' ? rule.end.count : Infinity;
  for (const date of ruleDates(rule, latestNamed ? undefined : from)) {
    if (airing >= count || (enough(dates) && date > latestNamed)) {
      more = airing < count;
      break;
    }
    seen.add(date);
    if (skip.has(date)) {
      dates.push({ ...timed(date, date, rule.minutes, rule.start, zone, clocks), skipped: true, moved_from: null, place: null });
      continue;
    }
    const move = moves.get(date);
    let item: RuleDate;
    if (move) {
      const on = move.to.slice(0, 10);
      const at = Number(move.to.slice(11, 13)) * 60 + Number(move.to.slice(14, 16));
      item = { ...timed(date, on, move.minutes ?? rule.minutes, at, zone, clocks), skipped: false, moved_from: date, place: ++airing };
    } else {
      item = { ...timed(date, date, rule.minutes, rule.start, zone, clocks), skipped: false, moved_from: null, place: ++airing };
    }
    dates.push(item);
  }
  // A move must keep the episodes in order: between the dates either side of it.
  let refusedMove: Expansion['refusedMove'] = null;
  const airs = dates.filter((d) => !d.skipped);
  airs.forEach((d, i) => {
    if (!d.moved_from || refusedMove) return;
    const low = i > 0 ? airs[i - 1].on : rule.starts_on;
    const high = i + 1 < airs.length ? airs[i + 1].on : null;
    const fits = (i > 0 ? d.on > low : d.on >= low) && (high === null || d.on < high);
    if (!fits) {
      refusedMove = {
        from: d.moved_from,
        message: high === null
          ? `Keep it after ${dayMonth(low)}, so the episodes stay in order.`
          : `Keep it between ${dayMonth(low)} and ${dayMonth(high)}, so the episodes stay in order.`,
      };
    }
  });
  if (refusedMove) {
    const refused: { from: string; message: string } = refusedMove;
    const without = { ...rule, moves: rule.moves.filter((m) => m.from !== refused.from) };
    return { ...expand(without, zone, enough, from, clocks), refusedMove: refused };
  }
  return {
    dates,
    more,
    dropped: {
      skip: rule.skip.filter((d) => !seen.has(d)),
      moves: rule.moves.filter((m) => !seen.has(m.from)).map((m) => m.from),
    },
    refusedMove: null,
  };
}

// ---- Words --------------------------------------------------------------------

function listed(words: string[]): string {
  return words.length < 2 ? words.join('') : `${words.slice(0, -1).join(', ')} and ${words.at(-1)}`;
}

const ordinal = (n: number) => `${n}${[11, 12, 13].includes(n % 100) ? 'th' : ['th', 'st', 'nd', 'rd'][n % 10] ?? 'th'}`;
const longDate = (date: string) => `${DAY_NAMES[weekdayOf(date) - 1]} ${dayMonth(date)} ${date.slice(0, 4)}`;
const shortDate = (date: string) => `${DAY_NAMES[weekdayOf(date) - 1].slice(0, 3)} ${Number(date.slice(8))} ${MONTHS[Number(date.slice(5, 7)) - 1].slice(0, 3)}`;

/** The rule in words, long and short, for every kind; `last` is the last date's, when it ends. */
export function ruleWords(rule: Rule, lastOn: string | null = null): RuleWords {
  const times = `${hhmm(rule.start)}–${hhmm(rule.start + rule.minutes)}`;
  const at = hhmm(rule.start);
  const r = rule.repeat;
  const notes: string[] = [];
  let days: string;
  let short: string;
  const everyMonths = (n: number) => (n === 1 ? 'Every month' : `Every ${n} months`);
  switch (r.kind) {
    case 'once':
      [days, short] = [`Once, on ${longDate(rule.starts_on)}`, shortDate(rule.starts_on)];
      break;
    case 'weekly': {
      const names = r.weekdays.map((d) => DAY_NAMES[d - 1]);
      const lead = r.every === 1 ? 'Every week on' : `Every ${r.every} weeks on`;
      if (r.every === 1 && r.weekdays.length === 7) [days, short] = ['Every day', 'Daily'];
      else if (r.every === 1 && r.weekdays.join() === '1,2,3,4,5') [days, short] = ['Every weekday', 'Mon–Fri'];
      else [days, short] = [`${lead} ${listed(names)}`, `${r.every > 1 ? `Every ${r.every} wks ` : ''}${names.map((n) => n.slice(0, 3)).join(', ')}`];
      break;
    }
    case 'monthly_nth': {
      const which = r.nth === -1 ? 'last' : NTH[r.nth - 1];
      days = `${everyMonths(r.every)} on the ${which} ${DAY_NAMES[r.weekday - 1]}`;
      short = `${r.nth === -1 ? 'Last' : ordinal(r.nth)} ${DAY_NAMES[r.weekday - 1].slice(0, 3)}`;
      break;
    }
    case 'monthly_day':
      days = `${everyMonths(r.every)} on ${r.day === -1 ? 'the last day' : `day ${r.day}`}`;
      short = r.day === -1 ? 'Last day' : `Day ${r.day}`;
      if (r.day > 28) notes.push(`Months without a ${ordinal(r.day)} are skipped.`);
      break;
    case 'yearly':
      days = `Every year on ${r.day} ${MONTHS[r.month - 1]}`;
      short = `${r.day} ${MONTHS[r.month - 1].slice(0, 3)}`;
      if (r.month === 2 && r.day === 29) notes.push('Only in leap years.');
      break;
    case 'dates':
      days = r.dates.length === 1 ? `On ${longDate(r.dates[0])}` : `On ${r.dates.length} chosen dates`;
      short = r.dates.length === 1 ? shortDate(r.dates[0]) : `${r.dates.length} dates`;
      break;
  }
  const ends = rule.end.kind === 'until' ? `, until ${longDate(rule.end.until)}`
    : rule.end.kind === 'count' ? `, for ${rule.end.count} episode${rule.end.count === 1 ? '' : 's'}` : '';
  return {
    sentence: `${days}, ${times}${r.kind === 'once' || r.kind === 'dates' ? '' : ends}`,
    short: `${short} ${at}`,
    last: lastOn ? `Last on ${longDate(lastOn)}` : null,
    last_on: lastOn,
    notes,
  };
}

// ---- The week's dates ------------------------------------------------------------

/** Every date of the rule that airs and overlaps [fromMs, toMs). */
export function occurrences(rule: Rule | null, zone: string, fromMs: number, toMs: number) {
  if (!rule || !rule.starts_on) return [];
  // A show that began yesterday evening may still run.
  const from = addDays(wallTime(fromMs, zone).date, -1);
  const { dates } = expand(rule, zone, (ds) => ds.length > 0 && ds[ds.length - 1].start_ms >= toMs, from, false);
  return dates
    .filter((d) => !d.skipped && d.start_ms < toMs && d.end_ms > fromMs)
    .map((d) => ({ on: d.on, start_ms: d.start_ms, end_ms: d.end_ms }));
}

/**
 * The date under way, else the next to come. A rule with none left says
 * why: its one date has passed, its count is all made, or its dates ended;
 * with the last date it had.
 */
export function nextOn(show: ShowEntry, zone: string, now: number): NextOn {
  const rule = show.rule;
  const none: NextOn = { on: null, start: null, minutes: null, reason: 'none' };
  if (!rule || !rule.starts_on) return none;
  const at = (d: { on: string; start_ms: number; end_ms: number }): NextOn =>
    ({ on: d.on, start: Math.floor(d.start_ms / 1000), minutes: Math.round((d.end_ms - d.start_ms) / MINUTE) });
  const [first] = occurrences(rule, zone, now, now + 28 * 86_400_000);
  if (first) return at(first);
  // Nothing in four weeks: a later date, or none at all.
  const ahead = (d: RuleDate) => !d.skipped && d.end_ms > now;
  const later = expand(rule, zone, (ds) => ds.some(ahead), addDays(wallTime(now, zone).date, -1), false).dates.find(ahead);
  if (later) return at(later);
  const last = expand(rule, zone, () => false, undefined, false).dates.filter((d) => !d.skipped).at(-1)?.on ?? null;
  if (!last) return none;
  const reason = rule.repeat.kind === 'once' ? 'once_passed' : rule.end.kind === 'count' ? 'complete' : 'ended';
  return { on: null, start: null, minutes: null, reason, last_on: last };
}

export function publishShow(show: ShowEntry, zone: string, now: number): Show {
  return { ...show, next_on: nextOn(show, zone, now) };
}

/** The show after the one on air: the earliest start still to come. */
export function nextShow(shows: ShowEntry[], zone: string, now: number, except?: string): StepRecord['next'] {
  let best: StepRecord['next'] = null;
  for (const show of shows) {
    if (show.slug === except) continue;
    const next = occurrences(show.rule, zone, now, now + 14 * 86_400_000).find((o) => o.start_ms > now);
    if (next && (!best || next.start_ms < best.start_ms)) {
      best = { name: show.name, slug: show.slug, start_ms: next.start_ms, step: show.step };
    }
  }
  return best;
}
