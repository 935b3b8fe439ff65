// The live preview of a rule: its next dates with their numbers, episodes,
// clocks and clashes with the other shows, a clear time when they clash,
// the skipped and moved dates it no longer has, and, for a show, the plan
// of what a save would do to its episodes.
import type {
  ChangePlan, Clash, EpisodeRecord, PlanEpisode, PreviewAnswer, PreviewDate, Rule, SeriesRecord,
} from '../../../studio/interface/src/lib/records.ts';
import { hhmm, instantOf, wallTime } from '../../../studio/interface/src/lib/zone.ts';
import { expand, occurrences, ruleWords, type RuleDate, type ShowEntry } from './schedule-rules.ts';

const MINUTE = 60_000;
const DAY = 86_400_000;
/** A rule that ends is worked out whole, up to this many dates. */
const WHOLE_UP_TO = 2000;

export interface Programme {
  shows: ShowEntry[];
  series: Record<string, SeriesRecord[]>;
  episodes: Record<string, EpisodeRecord[]>;
}

/** Whose rule a preview or a save is about. */
export interface Target {
  show: ShowEntry;
  /** A series with its own rule, or null for the show's. */
  series: number | null;
}

/** Station time as the schedule keeps it: YYYY-MM-DDTHH:MM:00. */
export const stationTime = (ms: number, zone: string) => {
  const w = wallTime(ms, zone);
  return `${w.date}T${hhmm(w.minutes)}:00`;
};

export function instantOfTime(text: string, zone: string): number {
  return instantOf(text.slice(0, 10), Number(text.slice(11, 13)) * 60 + Number(text.slice(14, 16)), zone);
}

/** The episodes a rule places: a series', or those of every series that follows the show. */
export function targetEpisodes(p: Programme, t: Target): EpisodeRecord[] {
  const own = new Set((p.series[t.show.slug] ?? []).filter((s) => s.rule !== null).map((s) => s.number));
  return (p.episodes[t.show.slug] ?? [])
    .filter((e) => (t.series === null ? !own.has(e.series) : e.series === t.series))
    .sort((a, b) => a.series - b.series || a.number - b.number);
}

/** Another show's date, and whether an episode is drafted on it. */
interface Taken {
  show: ShowEntry;
  start_ms: number;
  end_ms: number;
  drafted: boolean;
}

const WEEK = 7 * DAY;
const MONTH = 30 * DAY;
/** Each rule's dates by zone and span: a rule is replaced whole when it changes, never altered. */
const expanded = new WeakMap<Rule, Map<string, { start_ms: number; end_ms: number }[]>>();

/**
 * A rule's dates over [fromMs, toMs), worked out for the weeks around that
 * span once: the editor asks for a preview at every pause, and the other
 * shows' dates are the same each time.
 */
function knownDates(rule: Rule | null, zone: string, fromMs: number, toMs: number) {
  if (!rule) return [];
  const from = Math.floor(fromMs / WEEK) * WEEK;
  const to = Math.ceil(toMs / MONTH) * MONTH;
  let byKey = expanded.get(rule);
  if (!byKey) expanded.set(rule, (byKey = new Map()));
  const key = `${zone} ${from} ${to}`;
  let dates = byKey.get(key);
  if (!dates) byKey.set(key, (dates = occurrences(rule, zone, from, to)));
  return dates.filter((d) => d.start_ms < toMs && d.end_ms > fromMs);
}

/** The other shows' dates and hand-placed episodes over [fromMs, toMs). */
export function takenTimes(p: Programme, except: string | null, zone: string, fromMs: number, toMs: number): Taken[] {
  const taken: Taken[] = [];
  for (const show of p.shows) {
    if (show.slug === except) continue;
    // Only the drafted episodes near the span: reading a station time costs.
    const [first, last] = [stationTime(fromMs - DAY, zone).slice(0, 10), stationTime(toMs + DAY, zone).slice(0, 10)];
    const episodes = (p.episodes[show.slug] ?? [])
      .filter((e) => e.aired_at === null && e.air_at.slice(0, 10) >= first && e.air_at.slice(0, 10) <= last);
    const draftedAt = new Set(episodes.map((e) => instantOfTime(e.air_at, zone)));
    for (const o of knownDates(show.rule, zone, fromMs, toMs)) {
      taken.push({ show, start_ms: o.start_ms, end_ms: o.end_ms, drafted: draftedAt.has(o.start_ms) });
    }
    for (const e of episodes.filter((x) => x.occurrence === null)) {
      const start = instantOfTime(e.air_at, zone);
      const end = start + e.minutes * MINUTE;
      if (start < toMs && end > fromMs) taken.push({ show, start_ms: start, end_ms: end, drafted: true });
    }
  }
  return taken.sort((a, b) => a.start_ms - b.start_ms);
}

/** The first of the sorted `taken` that may overlap from `ms` on: none runs longer than a day. */
function firstFrom(taken: Taken[], ms: number): number {
  let lo = 0;
  let hi = taken.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (taken[mid].start_ms < ms - DAY) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function clashesOf(startMs: number, endMs: number, taken: Taken[], mayRun: boolean): Clash[] {
  const found: Clash[] = [];
  for (let i = firstFrom(taken, startMs); i < taken.length && taken[i].start_ms < endMs; i++) {
    const t = taken[i];
    if (t.end_ms <= startMs) continue;
    found.push({
      show: t.show.name,
      slug: t.show.slug,
      start: Math.floor(t.start_ms / 1000),
      minutes: Math.round((t.end_ms - t.start_ms) / MINUTE),
      overlap_minutes: Math.round((Math.min(endMs, t.end_ms) - Math.max(startMs, t.start_ms)) / MINUTE),
      with: t.show.presenter ? [t.show.presenter] : [],
      refused: !mayRun && t.drafted,
    });
  }
  return found;
}

/** The first start from the rule's own on (then before it) in quarter hours at which no date clashes. */
function clearTime(rule: Rule, dates: RuleDate[], taken: Taken[], zone: string): { start: number; minutes: number } | null {
  // Each date against only what is taken around its own day.
  const near = dates.map((d) => {
    const from = firstFrom(taken, d.start_ms - DAY);
    let to = from;
    while (to < taken.length && taken[to].start_ms < d.start_ms + 2 * DAY) to++;
    return taken.slice(from, to);
  });
  const fits = (start: number) => dates.every((d, i) => {
    const s = instantOf(d.on, start, zone);
    const e = s + rule.minutes * MINUTE;
    return !near[i].some((t) => t.start_ms < e && t.end_ms > s);
  });
  const first = Math.ceil(rule.start / 15) * 15;
  for (let s = first; s < 1440; s += 15) if (fits(s)) return { start: s, minutes: rule.minutes };
  for (let s = first - 15; s >= 0; s -= 15) if (fits(s)) return { start: s, minutes: rule.minutes };
  return null;
}

/** How many of the target's episodes aired before the rule's first date: the rule numbers on from there. */
export function numberBase(episodes: EpisodeRecord[], startsOn: string): number {
  return episodes.filter((e) => e.aired_at !== null && e.air_at.slice(0, 10) < startsOn).length;
}

export interface PreviewAsk {
  rule: Rule;
  target: Target | null;
  limit: number;
  /** The one asking may run the studio (the station key, admins, producers). */
  mayRun: boolean;
  zone: string;
  now: number;
}

export function previewAnswer(p: Programme, ask: PreviewAsk): PreviewAnswer {
  const { rule, zone, now, limit } = ask;
  const ends = rule.end.kind !== 'never' || rule.repeat.kind === 'once' || rule.repeat.kind === 'dates';
  const upcoming = (ds: RuleDate[]) => ds.filter((d) => d.end_ms > now).length;
  const x = expand(rule, zone, (ds) => (ends ? ds.length >= WHOLE_UP_TO : upcoming(ds) > limit));
  const toCome = x.dates.filter((d) => d.end_ms > now);
  const rows = toCome.slice(0, limit);
  const episodes = ask.target ? targetEpisodes(p, ask.target) : [];
  const base = numberBase(episodes, rule.starts_on);
  const plan = ask.target ? planDates(p, ask.target, rule, zone) : null;
  // One look at the other shows covers the dates listed and those the plan moves to.
  const lastEnd = Math.max(now, ...rows.map((d) => d.end_ms), ...[...(plan?.dates.values() ?? [])].map((d) => d.end_ms));
  const from = Math.min(now, ...rows.map((d) => d.start_ms)) - DAY;
  const taken = takenTimes(p, ask.target?.show.slug ?? null, zone, from, lastEnd + DAY);
  const dates: PreviewDate[] = rows.map((d) => {
    // A date is filled by the episode drafted for it, whatever its number:
    // one made by hand takes a number, and the drafts after it move on one.
    const episode = d.place === null ? undefined : episodes.find((e) => e.occurrence === d.date);
    const number = episode ? episode.number : d.place === null ? null : base + d.place;
    return {
      on: d.on,
      number,
      start: Math.floor(d.start_ms / 1000),
      minutes: d.minutes,
      state: d.skipped ? 'skipped' : episode ? 'filled' : 'airs',
      now: d.start_ms <= now && now < d.end_ms,
      moved_from: d.moved_from,
      clock: d.clock,
      episode: episode ? { series: episode.series, number: episode.number, aired: episode.aired_at !== null } : null,
      clashes: d.skipped ? [] : clashesOf(d.start_ms, d.end_ms, taken, ask.mayRun),
    };
  });
  const airing = rows.filter((d) => !d.skipped);
  const complete = !x.more && ends;
  const lastOn = complete ? x.dates.filter((d) => !d.skipped).at(-1)?.on ?? null : null;
  const words = ruleWords(rule, lastOn);
  const anyClash = dates.some((d) => d.clashes?.length);
  return {
    sentence: words.sentence,
    short: words.short,
    last: rule.repeat.kind === 'once' ? null : words.last,
    dates,
    more: toCome.length > rows.length || x.more,
    total: complete ? toCome.length : null,
    clear: anyClash ? clearTime(rule, airing, taken, zone) : null,
    problems: x.refusedMove ? [{ field: 'moves', message: x.refusedMove.message }] : [],
    hints: [],
    dropped: x.dropped,
    change: ask.target && plan ? planOf(plan, taken, zone, ask.mayRun) : null,
  };
}

/** The target's episodes and the dates of a rule by the episode number each would be. */
interface PlanDates {
  episodes: EpisodeRecord[];
  dates: Map<number, RuleDate>;
}

function planDates(p: Programme, t: Target, rule: Rule | null, zone: string): PlanDates {
  const episodes = targetEpisodes(p, t);
  return { episodes, dates: numberedDates(rule, episodes, zone) };
}

/**
 * What saving the rule would do to the target's episodes: the aired ones
 * stay, each drafted one goes to the new rule's date of its number (or has
 * none), and those placed by hand stay where they are.
 */
function planOf({ episodes, dates }: PlanDates, taken: Taken[], zone: string, mayRun: boolean): ChangePlan {
  const aired = episodes.filter((e) => e.aired_at !== null);
  const plan: ChangePlan = {
    aired: aired.length,
    since: aired.length ? aired.map((e) => e.air_at.slice(0, 10)).sort()[0] : null,
    drafted: [], moved: [], no_date: [], by_hand: [],
  };
  for (const e of episodes.filter((x) => x.aired_at === null)) {
    if (e.occurrence === null) {
      plan.by_hand.push({ series: e.series, number: e.number, at: e.air_at });
      continue;
    }
    const d = dates.get(e.number);
    if (!d) {
      plan.no_date!.push({ series: e.series, number: e.number, start: e.air_at });
      continue;
    }
    const to = stationTime(d.start_ms, zone);
    const clash = clashesOf(d.start_ms, d.end_ms, taken, mayRun)[0] ?? null;
    const row: PlanEpisode = { series: e.series, number: e.number, from: e.air_at, to, clash };
    (to === e.air_at ? plan.drafted : plan.moved!).push(row);
  }
  return plan;
}

/** The change plan of saving `rule` for the target, as of `now`. */
export function changePlan(p: Programme, t: Target, rule: Rule | null, zone: string, now: number, mayRun: boolean): ChangePlan {
  const dates = planDates(p, t, rule, zone);
  const end = Math.max(now, ...[...dates.dates.values()].map((d) => d.end_ms)) + DAY;
  return planOf(dates, takenTimes(p, t.show.slug, zone, now - DAY, end), zone, mayRun);
}

/** The rule's airing dates by the episode number each would be, up to the highest drafted one. */
export function numberedDates(rule: Rule | null, episodes: EpisodeRecord[], zone: string): Map<number, RuleDate> {
  if (!rule) return new Map();
  const base = numberBase(episodes, rule.starts_on);
  const highest = Math.max(0, ...episodes.filter((e) => e.aired_at === null).map((e) => e.number));
  const x = expand(rule, zone, (ds) => ds.filter((d) => d.place !== null).length + base >= highest);
  return new Map(x.dates.filter((d) => d.place !== null).map((d) => [base + (d.place as number), d]));
}

/** The first date to come of the rule, when it clashes with a show the one asking may not overlap. */
export function refusedFirst(p: Programme, t: Target, rule: Rule, zone: string, now: number, mayRun: boolean): Clash | null {
  const first = expand(rule, zone, (ds) => ds.some((d) => !d.skipped && d.end_ms > now)).dates
    .find((d) => !d.skipped && d.end_ms > now);
  if (!first) return null;
  const taken = takenTimes(p, t.show.slug, zone, first.start_ms - DAY, first.end_ms + DAY);
  return clashesOf(first.start_ms, first.end_ms, taken, mayRun).find((c) => c.refused) ?? null;
}
