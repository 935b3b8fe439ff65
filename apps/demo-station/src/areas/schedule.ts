// The schedule: the station's shows with their rules, each show's series
// and episodes, laid out around the moment of seeding so that one show is
// on air now; the rule preview and rule saves, and their notices.
import type {
  EpisodeRecord, Notice, Rule, SeriesRecord, ShowAnswer, WeeklySlot,
} from '../../../studio/interface/src/lib/records.ts';
import { addDays, wallTime } from '../../../studio/interface/src/lib/zone.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { ON_AIR_SLUG } from '../seed.ts';
import { previewAnswer, stationTime, type Programme, type Target } from './schedule-preview.ts';
import {
  checkRule, expand, isDate, publishShow, ruleWords, weeklyRule, type ShowEntry,
} from './schedule-rules.ts';
import { busyWeek } from './schedule-busy.ts';
import { keepNotice, saveRule } from './schedule-saves.ts';
import type { SetupState } from './setup.ts';
import { canRun, type Who } from './sign-in.ts';

export interface ScheduleState {
  shows: ShowEntry[];
  /** Each show's series, by the show's slug. */
  series: Record<string, SeriesRecord[]>;
  /** Each show's episodes, by the show's slug. */
  episodes: Record<string, EpisodeRecord[]>;
  /** "rule.changed" notices, which the studio view carries. */
  rule_notices: Notice[];
  /** The next rule save answers this much later, its notice sent at once (a control). */
  save_answer_delay_ms: number;
}

type State = ScheduleState & SetupState & CoreState;

/** The news sent when the schedule's notices change: the studio streams send the view. */
export const SCHEDULE = 'schedule';

/** The station keeps show rules from this version on, and takes change ids from the next. */
const RULES_FROM = [1, 0, 4];
const CHANGE_IDS_FROM = [1, 0, 5];

export function atLeast(version: string, least: number[]): boolean {
  const m = /^(\d+)\.(\d+)\.(\d+)/.exec(version.trim());
  if (!m) return false;
  for (let i = 0; i < 3; i++) {
    if (Number(m[i + 1]) !== least[i]) return Number(m[i + 1]) > least[i];
  }
  return true;
}

export const keepsRules = (state: SetupState) => atLeast(state.version, RULES_FROM);

type ShowSeed = [slug: string, name: string, presenter: string, account: string | null,
  weekdays: number[], start: number, minutes: number, colour: number, step: ShowEntry['step'], description: string];

function show([slug, name, presenter, acc, weekdays, start, minutes, colour, step, description]: ShowSeed,
  startsOn: string, station: string): ShowEntry {
  const rule = weeklyRule(startsOn, weekdays, start, minutes);
  return {
    slug, name, description, tags: [], explicit: false, colour_slot: colour, layout: 'poster', step,
    presenter, contact: '', links: [], commercial_music: false, presenter_account: acc,
    rule, rule_words: ruleWords(rule), cards: { alt: `${name} with ${presenter} on ${station}` },
  };
}

/** Series 1 of each show: the dates gone by aired, the next three drafted. */
function demoEpisodes(s: ShowEntry, zone: string, now: number): EpisodeRecord[] {
  const rule = s.rule as Rule;
  const { dates } = expand(rule, zone, (ds) => ds.filter((d) => d.end_ms > now).length >= 3);
  return dates.filter((d) => !d.skipped).map((d, i) => ({
    series: 1, number: i + 1, title: `Episode ${i + 1}`, occurrence: d.date,
    air_at: stationTime(d.start_ms, zone), minutes: d.minutes, aired_at: d.end_ms <= now ? d.start_ms : null,
  }));
}

/** The show on air starts at the top of this hour and runs every day; every show began three weeks ago. */
function demoSchedule(now: number, zone: string, station: string): ScheduleState {
  const here = wallTime(now, zone);
  const hourStart = here.minutes - (here.minutes % 60);
  const began = addDays(here.date, 1 - here.weekday - 21);
  const seeds: ShowSeed[] = [
    [ON_AIR_SLUG, 'Live from the Fern', 'Pat Quill', 'acc-pat', [1, 2, 3, 4, 5, 6, 7], hourStart, 120, 1, 'callers',
      'Talk, tunes and your calls.'],
    ['morning-brew', 'Morning Brew', 'Jo Bright', null, [1, 2, 3, 4, 5], 7 * 60, 120, 3, 'guests',
      'Wake up with the news and the weather.'],
    ['night-shift', 'Night Shift', 'Kit Vale', null, [4, 5, 6], 22 * 60, 120, 7, 'solo',
      'Late records for late people.'],
    ['sunday-archive', 'The Sunday Archive', 'Dee Marsh', null, [7], 10 * 60, 120, 11, 'full',
      'Old sessions from the station’s shelves.'],
  ];
  const shows = seeds.map((s) => show(s, began, station));
  return {
    shows,
    series: Object.fromEntries(shows.map((s) => [s.slug, [{ number: 1, rule: null, starts_on: began, planned_episodes: null }]])),
    episodes: Object.fromEntries(shows.map((s) => [s.slug, demoEpisodes(s, zone, now)])),
    rule_notices: [],
    save_answer_delay_ms: 0,
  };
}

/** The show at `slug`, or a 404. */
export function showOf(state: ScheduleState, slug: string): ShowEntry {
  const found = state.shows.find((s) => s.slug === slug);
  if (!found) throw new Refusal(404, 'There is no show at that address.');
  return found;
}

/** A show as this station's version sends it: older stations keep a weekly slot instead of a rule. */
export function published(state: State, s: ShowEntry, now: number) {
  const shown = publishShow(s, state.zone.zone, now);
  if (keepsRules(state)) return shown;
  const r = s.rule;
  const slot: WeeklySlot | null = r && r.repeat.kind === 'weekly' && r.repeat.every === 1 && r.repeat.weekdays.length === 1
    ? { weekday: r.repeat.weekdays[0], start: r.start, minutes: r.minutes } : null;
  return { ...shown, rule: null, rule_words: null, slot };
}

/** Rule requests do not exist below 1.0.4. */
function rulesOnly(state: State, path: string): void {
  if (!keepsRules(state)) throw new Refusal(404, `This station has no ${path}.`);
}

const whoName = (who: Who) => (who.kind === 'station' ? 'The station' : who.kind === 'token' ? who.name : who.account.name);

/** Who may change when a show airs: the station key, admins, producers, and its own presenter. */
export function mayChangeRule(who: Who, s: ShowEntry): boolean {
  return canRun(who) || (who.kind === 'staff' && who.account.role === 'presenter' && s.presenter_account === who.account.id);
}

function targetOf(state: State, params: Record<string, string>): Target {
  const s = showOf(state, params.slug);
  if (params.n === undefined) return { show: s, series: null };
  const n = Number(params.n);
  if (!/^\d+$/.test(params.n) || !(state.series[s.slug] ?? []).some((x) => x.number === n)) {
    throw new Refusal(404, `${s.name} has no series ${params.n}.`);
  }
  return { show: s, series: n };
}

async function putRule(ctx: Ctx<State>, who: Who): Promise<void> {
  const { state } = ctx.store;
  rulesOnly(state, ctx.url.pathname);
  const target = targetOf(state, ctx.params);
  if (!mayChangeRule(who, target.show)) {
    throw new Refusal(403, `Only ${target.show.presenter || 'the show’s presenter'}, a producer or an admin can change when ${target.show.name} airs.`);
  }
  const body = await ctx.body();
  if (!('rule' in body)) throw new Refusal(400, 'Give the rule, or null.', 'rule');
  const rule = body.rule === null ? null : checkRule(body.rule);
  const drafted = body.drafted ?? 'move';
  if (drafted !== 'move' && drafted !== 'leave') throw new Refusal(400, 'drafted is move or leave.', 'drafted');
  if (body.change !== undefined && typeof body.change !== 'string') throw new Refusal(400, 'change is text.', 'change');
  const takesIds = atLeast(state.version, CHANGE_IDS_FROM);
  const saved = saveRule(state as Programme, target, {
    rule, drafted, change: takesIds ? (body.change as string | undefined) ?? null : null,
    who: whoName(who), mayRun: canRun(who), zone: state.zone.zone, now: ctx.clock.now(),
  });
  state.rule_notices = keepNotice(state.rule_notices, { id: ctx.store.nextId('notice'), ...saved.notice });
  const delay = state.save_answer_delay_ms;
  state.save_answer_delay_ms = 0;
  ctx.store.changed(SCHEDULE);
  if (delay) await new Promise((r) => setTimeout(r, delay));
  sendJson(ctx.res, 200, saved.answer);
}

// ---- The control request that loads a schedule -------------------------------------

function checkedSeries(v: unknown, slug: string): SeriesRecord[] {
  if (!Array.isArray(v)) throw new Refusal(400, `${slug}: series is a list.`, 'shows');
  return v.map((s) => {
    if (!s || !Number.isInteger(s.number) || s.number < 1) throw new Refusal(400, `${slug}: each series has a number from 1.`, 'shows');
    return {
      number: s.number, rule: s.rule == null ? null : checkRule(s.rule),
      starts_on: isDate(s.starts_on) ? s.starts_on : null,
      planned_episodes: Number.isInteger(s.planned_episodes) ? s.planned_episodes : null,
    };
  });
}

function checkedEpisodes(v: unknown, slug: string): EpisodeRecord[] {
  if (!Array.isArray(v)) throw new Refusal(400, `${slug}: episodes is a list.`, 'shows');
  return v.map((e) => {
    const ok = e && Number.isInteger(e.series) && Number.isInteger(e.number) && typeof e.air_at === 'string'
      && /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:00$/.test(e.air_at) && isDate(e.air_at.slice(0, 10))
      && Number.isInteger(e.minutes) && (e.occurrence === null || isDate(e.occurrence))
      && (e.aired_at === null || Number.isInteger(e.aired_at));
    if (!ok) {
      throw new Refusal(400, `${slug}: each episode has series, number, occurrence (a date or null), air_at (YYYY-MM-DDTHH:MM:00), minutes and aired_at (ms or null).`, 'shows');
    }
    return {
      series: e.series, number: e.number, title: typeof e.title === 'string' ? e.title : `Episode ${e.number}`,
      occurrence: e.occurrence, air_at: e.air_at, minutes: e.minutes, aired_at: e.aired_at,
      ...(e.kind === 'prerecorded' ? { kind: 'prerecorded' as const } : {}),
    };
  });
}

/** POST /__demo/schedule: each show named gets its rule (when given), series and episodes, in one call; or the busy week. */
function loadSchedule(state: State, body: Record<string, unknown>, now: number): void {
  const delay = body.save_answer_delay_ms;
  if (delay !== undefined && !(Number.isInteger(delay) && (delay as number) >= 0 && (delay as number) <= 60_000)) {
    throw new Refusal(400, 'save_answer_delay_ms is 0 to 60000.', 'save_answer_delay_ms');
  }
  if (body.busy_week === true) {
    Object.assign(state, busyWeek(state, now));
    return;
  }
  if (body.shows === undefined && delay !== undefined) {
    state.save_answer_delay_ms = delay as number;
    return;
  }
  if (!Array.isArray(body.shows)) throw new Refusal(400, 'shows is a list of { slug, rule, series, episodes }.', 'shows');
  const next = { shows: state.shows.map((s) => ({ ...s })), series: { ...state.series }, episodes: { ...state.episodes } };
  for (const entry of body.shows as Record<string, unknown>[]) {
    const s = next.shows.find((x) => x.slug === entry?.slug);
    if (!s) throw new Refusal(400, `There is no show ${JSON.stringify(entry?.slug)}.`, 'shows');
    if (entry.rule !== undefined) {
      s.rule = entry.rule === null ? null : checkRule(entry.rule);
      s.rule_words = s.rule ? ruleWords(s.rule) : null;
    }
    if (entry.series !== undefined) next.series[s.slug] = checkedSeries(entry.series, s.slug);
    if (entry.episodes !== undefined) next.episodes[s.slug] = checkedEpisodes(entry.episodes, s.slug);
  }
  Object.assign(state, next, delay === undefined ? {} : { save_answer_delay_ms: delay });
}

export const scheduleArea: Area<ScheduleState, SetupState & CoreState, Who> = {
  name: 'schedule',
  seed: (at, earlier) => demoSchedule(at.now, earlier.zone.zone, at.name),
  api: [
    {
      method: 'GET', path: `${api}/shows`,
      run(ctx) {
        const { state } = ctx.store;
        const now = ctx.clock.now();
        sendJson(ctx.res, 200, { shows: state.shows.map((s) => published(state, s, now)) });
      },
    },
    {
      method: 'GET', path: `${api}/shows/{slug}`,
      run(ctx) {
        const { state } = ctx.store;
        const found = showOf(state, ctx.params.slug);
        const answer: ShowAnswer = {
          show: published(state, found, ctx.clock.now()),
          resolved: { show: found.name, hosts: (found as { hosts?: string[] }).hosts ?? (found.presenter ? [found.presenter] : []), colour_slot: found.colour_slot },
          series: (state.series[found.slug] ?? []).map((s) => ({ number: s.number })),
        };
        sendJson(ctx.res, 200, answer);
      },
    },
    {
      method: 'POST', path: `${api}/schedule/rule/preview`,
      async run(ctx, who) {
        const { state } = ctx.store;
        rulesOnly(state, ctx.url.pathname);
        const body = await ctx.body();
        const rule = checkRule(body.rule);
        const limit = body.limit ?? 10;
        if (!Number.isInteger(limit) || (limit as number) < 1 || (limit as number) > 60) throw new Refusal(400, 'limit is 1 to 60.', 'limit');
        let target: Target | null = null;
        if (body.show !== undefined) {
          if (typeof body.show !== 'string') throw new Refusal(400, 'show is a show’s slug.', 'show');
          target = targetOf(state, { slug: body.show, ...(body.series !== undefined ? { n: String(body.series) } : {}) });
        }
        sendJson(ctx.res, 200, previewAnswer(state as Programme, {
          rule, target, limit: limit as number, mayRun: canRun(who), zone: state.zone.zone, now: ctx.clock.now(),
        }));
      },
    },
    { method: 'PUT', path: `${api}/shows/{slug}/rule`, run: putRule },
    { method: 'PUT', path: `${api}/shows/{slug}/series/{n}/rule`, run: putRule },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/schedule',
      async run(ctx) {
        loadSchedule(ctx.store.state, await ctx.body(), ctx.clock.now());
        ctx.store.changed(SCHEDULE);
        const { shows, series, episodes } = ctx.store.state;
        sendJson(ctx.res, 200, { shows, series, episodes });
      },
    },
  ],
};
