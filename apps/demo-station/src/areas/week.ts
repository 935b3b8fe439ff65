// The week: the scheduled episodes and the rule's undrafted dates of a span,
// the automation clocks and which one plays at each hour of the week, and
// the producer's edits from the week (an episode moved or stretched, the
// next rule dates drafted, no further than the series plans). Times are read and sent as station
// time, checked against the station's own zone.
import type {
  ClockRecord, EpisodeRecord, RuleDateRecord, ScheduledEpisode, WeekHour,
} from '../../../studio/interface/src/lib/records.ts';
import { offsetAt, offsetText, wallTime, dayOf } from '../../../studio/interface/src/lib/zone.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import type { ChatSlice } from './chat.ts';
import type { OutputsState } from './outputs.ts';
import {
  keepsRules, mayChangeRule, published, SCHEDULE, showOf, type ScheduleState,
} from './schedule.ts';
import { instantOfTime, numberBase, stationTime, targetEpisodes, type Programme } from './schedule-preview.ts';
import { expand, type ShowEntry } from './schedule-rules.ts';
import type { SetupState } from './setup.ts';
import type { Who } from './sign-in.ts';
import { episodeAnswer, hasText, readText } from './episode-text.ts';

export interface WeekState {
  week: { clocks: ClockRecord[]; hours: WeekHour[] };
}

type State = WeekState & ScheduleState & SetupState & OutputsState & ChatSlice & CoreState;

const DAY = 86_400_000;

/** Daytime from 06:00, the late clock from 22:00, overnight after midnight: a night changes clock at midnight. */
function seedWeek(): WeekState['week'] {
  const clocks = [
    { id: 'daytime', name: 'Daytime rotation' },
    { id: 'late', name: 'Late mix' },
    { id: 'overnight', name: 'Overnight' },
  ];
  const hours: WeekHour[] = [];
  for (let weekday = 0; weekday < 7; weekday++) {
    for (let hour = 0; hour < 24; hour++) {
      hours.push({ weekday, hour, clock: hour < 6 ? 'overnight' : hour >= 22 ? 'late' : 'daytime' });
    }
  }
  return { clocks, hours };
}

export const episodeId = (slug: string, e: Pick<EpisodeRecord, 'series' | 'number'>) => `${slug}-s${e.series}-e${e.number}`;

/** The rule an episode's series follows: the series' own, else the show's. */
function seriesRule(state: State, s: ShowEntry, series: number) {
  return (state.series[s.slug] ?? []).find((x) => x.number === series)?.rule ?? s.rule;
}

export function scheduled(state: State, s: ShowEntry, e: EpisodeRecord, now: number): ScheduledEpisode {
  const zone = state.zone.zone;
  const rule = seriesRule(state, s, e.series);
  const start = instantOfTime(e.air_at, zone);
  return {
    episode: {
      id: episodeId(s.slug, e), air_at: Math.round(start / 1000), minutes: e.minutes, number: e.number,
      title: e.title ?? null, aired_at: e.aired_at, kind: e.kind ?? 'live', occurrence: e.occurrence,
    },
    series: { number: e.series },
    show: published(state, s, now),
    resolved: {
      show: s.name, slug: s.slug, colour_slot: s.colour_slot, hosts: s.presenter ? [s.presenter] : [],
      episode: { minutes: e.minutes, title: e.title ?? null },
      rule: rule ? { start: rule.start, minutes: rule.minutes } : null,
      slot: null,
    },
  };
}

/** Each rule's dates in [from, to) that no episode fills, numbered as the episodes they would be. */
function undrafted(state: State, from: number, to: number): RuleDateRecord[] {
  const zone = state.zone.zone;
  const out: RuleDateRecord[] = [];
  for (const s of state.shows) {
    const own = (state.series[s.slug] ?? []).filter((x) => x.rule);
    const targets = [{ series: null as number | null, rule: s.rule }, ...own.map((x) => ({ series: x.number, rule: x.rule }))];
    for (const t of targets) {
      if (!t.rule || !t.rule.starts_on) continue;
      const episodes = targetEpisodes(state as Programme, { show: s, series: t.series });
      const filled = new Set(episodes.map((e) => e.occurrence).filter(Boolean));
      const base = numberBase(episodes, t.rule.starts_on);
      const { dates } = expand(t.rule, zone, (ds) => ds.length > 0 && ds[ds.length - 1].start_ms >= to);
      for (const d of dates) {
        if (d.skipped || filled.has(d.date) || d.start_ms >= to || d.end_ms <= from) continue;
        out.push({
          show: s.slug, series: t.series ?? lastSeries(state, s.slug), on: d.date,
          number: d.place === null ? null : base + d.place, start: Math.round(d.start_ms / 1000),
          minutes: d.minutes, moved_from: d.moved_from, clock: d.clock,
        });
      }
    }
  }
  return out;
}

const lastSeries = (state: State, slug: string) => (state.series[slug] ?? []).at(-1)?.number ?? null;

function msParam(ctx: Ctx<State>, name: string): number {
  const text = ctx.url.searchParams.get(name);
  const v = Number(text);
  if (text === null || !/^-?\d+$/.test(text) || !Number.isSafeInteger(v)) throw new Refusal(400, `${name} is epoch milliseconds.`, name);
  return v;
}

const TIME_TEXT = /^(\d{4}-\d{2}-\d{2})T(\d{2}):(\d{2}):00([+-]\d{2}:\d{2})\[([^\]]+)\]$/;

/**
 * An instant from station time as the program sends it. The offset must be
 * the zone's at that instant and the zone the station's, so a text made
 * with the computer's own zone, or an offset from the other side of a clock
 * change, is refused rather than read an hour off.
 */
export function readStationTime(text: unknown, zone: string): number {
  const m = typeof text === 'string' ? TIME_TEXT.exec(text) : null;
  if (!m) throw new Refusal(400, 'air_at is station time, such as 2026-03-29T20:00:00+01:00[Europe/London].', 'air_at');
  const [, date, hh, mm, offset, named] = m;
  if (named !== zone) throw new Refusal(422, `air_at is in ${named}, but the station keeps its schedule in ${zone}.`, 'air_at');
  const minutes = Number(hh) * 60 + Number(mm);
  const sign = offset.startsWith('-') ? -1 : 1;
  const ahead = sign * (Number(offset.slice(1, 3)) * 60 + Number(offset.slice(4, 6)));
  if (Number(hh) > 23 || Number(mm) > 59 || !Number.isFinite(dayOf(date))) throw new Refusal(400, 'air_at is not a time that exists.', 'air_at');
  const at = dayOf(date) * DAY + minutes * 60_000 - ahead * 60_000;
  const w = wallTime(at, zone);
  if (w.date !== date || w.minutes !== minutes || offsetText(offsetAt(at, zone)) !== offset) {
    throw new Refusal(422, `${date} ${hh}:${mm} is not at ${offset} in ${zone}.`, 'air_at');
  }
  return at;
}

function episodeOf(state: State, slug: string, n: string, number: string): EpisodeRecord {
  const s = showOf(state, slug);
  const e = (state.episodes[s.slug] ?? []).find((x) => String(x.series) === n && String(x.number) === number);
  if (!e) throw new Refusal(404, `${s.name} has no episode ${number} in series ${n}.`);
  return e;
}

/** The next dates of the series' rule that no episode fills and that are still to come, drafted as episodes. */
export function draftNext(state: State, s: ShowEntry, series: number, count: number, now: number): EpisodeRecord[] {
  const zone = state.zone.zone;
  const rule = seriesRule(state, s, series);
  if (!rule || !rule.starts_on) throw new Refusal(409, `${s.name} has no rule to draft from.`);
  const own = (state.series[s.slug] ?? []).find((x) => x.number === series)?.rule ? series : null;
  const episodes = targetEpisodes(state as Programme, { show: s, series: own });
  const filled = new Set(episodes.map((e) => e.occurrence).filter(Boolean));
  const taken = new Set((state.episodes[s.slug] ?? []).filter((e) => e.series === series).map((e) => e.number));
  const base = numberBase(episodes, rule.starts_on);
  const free = (ds: ReturnType<typeof expand>['dates']) => ds.filter((d) => !d.skipped && !filled.has(d.date) && d.end_ms > now);
  const { dates } = expand(rule, zone, (ds) => free(ds).length >= count);
  const made: EpisodeRecord[] = [];
  for (const d of free(dates).slice(0, count)) {
    let number = base + (d.place as number);
    while (taken.has(number)) number++;
    taken.add(number);
    made.push({
      series, number, title: `Episode ${number}`, occurrence: d.date,
      air_at: stationTime(d.start_ms, zone), minutes: d.minutes, aired_at: null,
    });
  }
  if (made.length === 0) throw new Refusal(409, `${s.name}’s rule has no more dates to draft.`);
  return made;
}

function mayEdit(who: Who, s: ShowEntry): void {
  if (!mayChangeRule(who, s)) {
    throw new Refusal(403, `Only ${s.presenter || 'the show’s presenter'}, a producer or an admin can change ${s.name}’s episodes.`);
  }
}

export const weekArea: Area<WeekState, ScheduleState & SetupState & OutputsState & ChatSlice & CoreState, Who> = {
  name: 'week',
  seed: () => ({ week: seedWeek() }),
  api: [
    {
      method: 'GET', path: `${api}/schedule/episodes`,
      run(ctx) {
        const { state } = ctx.store;
        const now = ctx.clock.now();
        const hasSpan = ctx.url.searchParams.has('from_ms') || ctx.url.searchParams.has('to_ms');
        const from = hasSpan ? msParam(ctx, 'from_ms') : now - 7 * DAY;
        const to = hasSpan ? msParam(ctx, 'to_ms') : now + 7 * DAY;
        if (to <= from || to - from > 62 * DAY) throw new Refusal(400, 'to_ms is after from_ms, at most 62 days on.', 'to_ms');
        const zone = state.zone.zone;
        const episodes: ScheduledEpisode[] = [];
        for (const s of state.shows) {
          for (const e of state.episodes[s.slug] ?? []) {
            const start = instantOfTime(e.air_at, zone);
            if (start < to && start + e.minutes * 60_000 > from) episodes.push(scheduled(state, s, e, now));
          }
        }
        episodes.sort((a, b) => (a.episode.air_at ?? 0) - (b.episode.air_at ?? 0) || a.episode.id.localeCompare(b.episode.id));
        sendJson(ctx.res, 200, {
          zone, episodes,
          ...(keepsRules(state) ? { dates: undrafted(state, from, to) } : {}),
          public_url: state.chat.public_url,
        });
      },
    },
    { method: 'GET', path: `${api}/schedule/clocks`, run: (ctx) => sendJson(ctx.res, 200, { clocks: ctx.store.state.week.clocks }) },
    { method: 'GET', path: `${api}/schedule/week`, run: (ctx) => sendJson(ctx.res, 200, { hours: ctx.store.state.week.hours }) },
    {
      method: 'PATCH', path: `${api}/shows/{slug}/series/{n}/episodes/{number}`,
      async run(ctx, who) {
        const { state } = ctx.store;
        const s = showOf(state, ctx.params.slug);
        mayEdit(who, s);
        const e = episodeOf(state, s.slug, ctx.params.n, ctx.params.number);
        const zone = state.zone.zone;
        const now = ctx.clock.now();
        const body = await ctx.body();
        // The text fields are checked first; nothing changes until the move is checked too.
        const text = hasText(body) ? readText(s, e, body) : null;
        const moving = 'air_at' in body || 'minutes' in body;
        let at = instantOfTime(e.air_at, zone);
        let minutes = e.minutes;
        if (moving) {
          if (e.aired_at !== null) throw new Refusal(409, `Episode ${e.number} of ${s.name} has aired; it stays where it went out.`);
          if (instantOfTime(e.air_at, zone) <= now) throw new Refusal(409, `Episode ${e.number} of ${s.name} has started; it can no longer move.`);
          if (body.air_at !== undefined) at = readStationTime(body.air_at, zone);
          // null: the length of the rule its series follows.
          const length = body.minutes === null ? seriesRule(state, s, e.series)?.minutes ?? e.minutes : body.minutes ?? e.minutes;
          if (!Number.isInteger(length) || (length as number) < 1 || (length as number) > 1440) {
            throw new Refusal(400, 'minutes is a whole number from 1 to 1440.', 'minutes');
          }
          minutes = length as number;
          if (at <= now) throw new Refusal(409, 'An episode cannot move into the past.', 'air_at');
        }
        text?.(e);
        // The rule's date it fills stays, so the week can tell it was moved.
        e.air_at = stationTime(at, zone);
        e.minutes = minutes;
        ctx.store.changed(SCHEDULE);
        sendJson(ctx.res, 200, episodeAnswer(state, s, e, scheduled(state, s, e, now)));
      },
    },
    {
      method: 'POST', path: `${api}/shows/{slug}/series/{n}/episodes`,
      async run(ctx, who) {
        const { state } = ctx.store;
        const s = showOf(state, ctx.params.slug);
        mayEdit(who, s);
        const series = Number(ctx.params.n);
        const kept = (state.series[s.slug] ?? []).find((x) => x.number === series);
        if (!kept) throw new Refusal(404, `${s.name} has no series ${ctx.params.n}.`);
        const { count = 1 } = await ctx.body();
        if (!Number.isInteger(count) || (count as number) < 1 || (count as number) > 52) throw new Refusal(400, 'count is 1 to 52.', 'count');
        // A series with a plan drafts no further than it.
        const planned = kept.planned_episodes;
        const have = (state.episodes[s.slug] ?? []).filter((e) => e.series === series).length;
        if (planned !== null && have + (count as number) > planned) {
          throw new Refusal(409, have >= planned
            ? `Series ${series} of ${s.name} plans ${planned} episode${planned === 1 ? '' : 's'}, and ${have === planned ? (have === 1 ? 'it is' : `all ${have} are`) : `${have} are`} made.`
            : `Series ${series} of ${s.name} plans ${planned} episodes and has ${have}, so ${planned - have} more can be drafted, not ${count}.`, 'count');
        }
        const now = ctx.clock.now();
        const made = draftNext(state, s, series, count as number, now);
        state.episodes[s.slug] = [...(state.episodes[s.slug] ?? []), ...made];
        ctx.store.changed(SCHEDULE);
        sendJson(ctx.res, 201, { episodes: made.map((e) => scheduled(state, s, e, now)) });
      },
    },
  ],
};
