// The schedule state, one per window: the week shown, what was read for it,
// the selection and the editor column, and the loads. Every edit reloads by
// raising `version`; one load runs at a time and a second waits for it.
import { errorText } from './texts';
import { stationKeepsRules, stationVersion } from '../lib/versions';
import { onStationReset } from '../lib/lifecycle';
import type {
  ClockRecord, RuleDateRecord, ScheduledEpisode, Show, ShowsAnswer, WeekEpisodesAnswer, WeekHour, ZoneAnswer,
} from '../lib/records';
import { stationJson } from '../lib/request';
import { stationNow } from '../frame/studio.svelte';
import { buildBlocks, type Block } from './blocks';
import { foldLayout, type Layout } from './fold';
import { HOUR, MINUTE, weekOf, type Week } from './week';

export type Pane = 'episode' | 'log' | 'card' | 'show';
export type View = 'week' | 'day';

function initial() {
  return {
    zone: 'UTC',
    zoneSet: null as boolean | null,
    anchor: 0,
    episodes: [] as ScheduledEpisode[],
    dates: null as RuleDateRecord[] | null,
    publicUrl: undefined as string | null | undefined,
    rules: false,
    shows: [] as Show[],
    clocks: [] as ClockRecord[],
    hours: [] as WeekHour[],
    defaultClock: null as string | null,
    us: null as boolean | null,
    loading: false,
    error: null as string | null,
    /** Whether a load has finished once. */
    loaded: false,
    selected: null as string | null,
    pane: null as Pane | null,
    editShow: null as string | null,
    /** The show whose card the show editor has open. */
    cardFor: null as string | null,
    showTab: 'dates',
    view: 'week' as View,
    /** The Day view's day (0 Monday … 6 Sunday). */
    day: 0,
    reveal: null as { id: string; n: number } | null,
    notClosed: null as string | null,
    version: 0,
    /** The day column's width in rem, measured from the grid. */
    columnRem: 20,
    /** A series opened in the editor column on its own. */
    editSeries: null as { slug: string; number: number } | null,
  };
}

export const schedule = $state(initial());

let version: string | null | undefined;
let running: Promise<void> | null = null;
let again = false;

/** The week the anchor falls in. */
export const weekShown = (): Week => weekOf(schedule.anchor || stationNow(), schedule.zone);

async function quietly<T>(read: Promise<T | undefined>): Promise<T | undefined> {
  try {
    return await read;
  } catch {
    return undefined;
  }
}

async function loadOnce(): Promise<void> {
  schedule.loading = true;
  try {
    const [settings, zone] = await Promise.all([
      quietly(stationJson<{ time_zone?: string; default_clock?: string | null }>('GET', '/api/v1/playout/settings')),
      quietly(stationJson<ZoneAnswer>('GET', '/api/v1/playout/zone')),
    ]);
    const guess = zone?.zone || settings?.time_zone || schedule.zone;
    const week = weekOf(schedule.anchor || stationNow(), guess);
    const from = week.midnights[0] - 24 * HOUR;
    const to = week.midnights[7] + 24 * HOUR;
    const [answer, shows, clocks, hours, v] = await Promise.all([
      stationJson<WeekEpisodesAnswer>('GET', `/api/v1/schedule/episodes?from_ms=${from}&to_ms=${to}`),
      stationJson<ShowsAnswer>('GET', '/api/v1/shows'),
      quietly(stationJson<{ clocks: ClockRecord[] }>('GET', '/api/v1/schedule/clocks')),
      quietly(stationJson<{ hours: WeekHour[] }>('GET', '/api/v1/schedule/week')),
      version === undefined ? stationVersion() : Promise.resolve(version),
    ]);
    version = v;
    schedule.rules = v ? stationKeepsRules(v) : Array.isArray(answer?.dates);
    schedule.dates = Array.isArray(answer?.dates) ? answer.dates : null;
    schedule.publicUrl = typeof answer?.public_url === 'string' && answer.public_url ? answer.public_url : null;
    schedule.zone = answer?.zone || settings?.time_zone || schedule.zone;
    schedule.zoneSet = zone ? zone.set : schedule.zoneSet;
    schedule.episodes = answer?.episodes ?? [];
    schedule.shows = shows?.shows ?? [];
    schedule.clocks = clocks?.clocks ?? [];
    schedule.hours = hours?.hours ?? [];
    schedule.defaultClock = settings?.default_clock ?? null;
    schedule.error = null;
    schedule.loaded = true;
  } catch (failure) {
    schedule.error = errorText(failure);
  } finally {
    schedule.loading = false;
  }
}

/** Loads the week; a request made while one runs waits and loads once after it. */
export function load(): Promise<void> {
  if (running) {
    again = true;
    return running;
  }
  running = (async () => {
    do {
      again = false;
      await loadOnce();
    } while (again);
    running = null;
  })();
  return running;
}

/** Settles when the load under way (if any) has finished. */
export const whenLoaded = (): Promise<void> => running ?? Promise.resolve();

/** Asks for a reload: the tab loads whenever version changes. */
export function reload(): void {
  schedule.version++;
}

/** When the tab opens: the retention setting says whether the station is a US webcaster. */
export async function readRetention(): Promise<void> {
  const answer = await quietly(stationJson<{ setting?: { us_statutory_licence?: boolean } }>('GET', '/api/v1/retention'));
  schedule.us = typeof answer?.setting?.us_statutory_licence === 'boolean' ? answer.setting.us_statutory_licence : null;
}

// ---- What the week shows -------------------------------------------------------------

/** The station's now, rounded down to the minute. */
export const minuteNow = () => Math.floor(stationNow() / MINUTE) * MINUTE;

export function blocksOf(week: Week, now: number): Block[] {
  return buildBlocks({
    episodes: schedule.episodes, dates: schedule.dates, shows: schedule.shows, clocks: schedule.clocks,
    hours: schedule.hours, defaultClock: schedule.defaultClock, zone: schedule.zone, week, now,
  });
}

export function layoutOf(blocks: Block[], week: Week, now: number): Layout {
  return foldLayout(blocks, { midnights: week.midnights, view: schedule.view, columnRem: schedule.columnRem, selected: schedule.selected, now });
}

onStationReset('schedule', () => {
  Object.assign(schedule, initial());
  version = undefined;
  again = false;
  running = null;
});
