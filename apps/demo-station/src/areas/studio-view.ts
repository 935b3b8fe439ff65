// The studio view: kept whole in the studio's slice, and sent as one sign-in
// sees it, on the station's clock.
import type { Source, StudioView } from '../../../studio/interface/src/lib/records.ts';
import type { CoreState } from '../core/store.ts';
import { hhmm, wallTime } from '../../../studio/interface/src/lib/zone.ts';
import { ON_AIR_SLUG } from '../seed.ts';
import { nextShow } from './schedule-rules.ts';
import type { ScheduleState } from './schedule.ts';
import type { SetupState } from './setup.ts';
import { canRun, type Who } from './sign-in.ts';

/** The view as kept: the clock, the station's name and the per-sign-in parts are added on the way out. */
export type StoredView = Omit<StudioView, 'now_ms' | 'station'>;

export interface StudioState {
  view: StoredView;
}

export type State = StudioState & ScheduleState & SetupState & CoreState;

/** The news sent when the studio view changed: every events stream hears of it. */
export const STUDIO = 'studio';

/** Station key, admins and producers may change any show's step; a presenter their own. */
export function mayChangeStep(state: ScheduleState, who: Who, slug: string | undefined): boolean {
  if (canRun(who)) return true;
  if (who.kind !== 'staff' || who.account.role !== 'presenter' || !slug) return false;
  return state.shows.some((s) => s.slug === slug && s.presenter_account === who.account.id);
}

/**
 * What a later area works out of the clock as the view goes out (the desk's
 * levels and its delay refilling): kept per station, by its store, so the
 * studio sends it without knowing that area. A part answers a new view and
 * leaves the stored one alone.
 */
export type ViewPart = (view: StudioView, now: number) => StudioView;
const viewParts = new WeakMap<object, ViewPart[]>();

export function addViewPart(store: object, part: ViewPart): void {
  viewParts.set(store, [...(viewParts.get(store) ?? []), part]);
}

/** The view as `who` sees it at `now`, with every later area's part worked out. */
export function viewFor(store: { state: State }, now: number, who: Who): StudioView {
  const { state } = store;
  const { view } = state;
  const step = view.step && { ...view.step, may_change: mayChangeStep(state, who, view.step.show?.slug) };
  // The schedule's rule notices ride along with the studio's own.
  const notices = [...view.notices, ...state.rule_notices];
  const whole: StudioView = { now_ms: now, station: state.station_name, ...view, step, notices };
  return (viewParts.get(store) ?? []).reduce((v, part) => part(v, now), whole);
}

function strip(identity: string, name: string, role: Source['role'], slot: number, lufs: number): Source {
  return {
    identity, name, role, slot, on_air: true, mute: false, cue: false, present: true,
    away_ms: 0, linked: true, lufs, lufs_peak: lufs + 8, source: null, caller: null,
  };
}

/** A live studio: the show on air with its presenter and a guest, a caller waiting, a bed playing. */
export function demoView(now: number, earlier: ScheduleState & SetupState): StoredView {
  const zone = earlier.zone.zone;
  const here = wallTime(now, zone);
  const hourStart = here.minutes - (here.minutes % 60);
  const at = (m: number) => hhmm(hourStart + m);
  const onAir = earlier.shows.find((s) => s.slug === ON_AIR_SLUG)!;
  return {
    mode: 'live',
    step: {
      step: onAir.step, show: { name: onAir.name, slug: onAir.slug }, on_air: true, may_change: false,
      next: nextShow(earlier.shows, zone, now, ON_AIR_SLUG),
    },
    sources: [
      strip('pat-quill', 'Pat Quill', 'presenter', 1, -18),
      strip('guest-ria', 'Ria Moss', 'guest', 2, -20),
    ],
    callers: [{
      identity: 'caller-sam', name: 'Sam from Leeds', name_on_air: '', ordinal: 1,
      topic: 'The new bin collection days', line: '', note: '',
      arrived_ms: now - 180_000, since_ms: now - 180_000, dropped_ms: null,
      consent: { by: 'caller', at_ms: now - 179_000 }, state: 'waiting', slot: null,
      on_air: false, cue: false, declined: null, present: true, linked: true,
      banned_before: null, lufs: -24,
    }],
    desk: {
      reachable: true, error: null,
      playout: { connected: true, for_ms: 3 * 3_600_000 },
      delay: { delay_ms: 20_000, target_ms: 20_000, rebuilding: false, dumps: 0, dumped_at_ms: null },
      picture: null,
    },
    post: null,
    seats: { presenter: 'pat-quill', presenter_name: 'Pat Quill', screener: null, screener_name: null },
    show: {
      title: onAir.name,
      rundown: [
        { at: at(0), title: 'Hello and the headlines', detail: 'Pat opens', key: '', hard_post: false },
        { at: at(20), title: 'In the studio: Ria Moss', detail: 'Her new book', key: '', hard_post: false },
        { at: at(40), title: 'Your calls', detail: 'Lines open', key: '', hard_post: false },
        { at: at(60), title: 'News on the hour', detail: 'Network news', key: 'F1', hard_post: true },
        { at: at(90), title: 'Last calls and the weather', detail: '', key: '', hard_post: false },
      ],
    },
    carts: {
      version: 1, missing: [`${ON_AIR_SLUG}-4-3`], mic_open: true, ducked: true,
      desk: true, desk_error: null,
      sounding: [{
        cart: 'station-2-1', label: 'Talk bed', cue: false, stopping: false,
        started_ms: now - 45_000, ends_ms: null, player: 'p1', pool: 'beds',
      }],
    },
    chat: {
      slow: false, hold_new: false, links_trusted: false, influx: false, influx_since_ms: null,
      open_reports: 0, held_messages: 1,
    },
    notices: [],
    audience: {
      listeners: 42, edges: false, error: null,
      by_mount: [{ mount: '/live', listeners: 30 }, { mount: '/live.aac', listeners: 12 }],
    },
    listener_delay: { ms: 23_500, basis: 'measured', desk_ms: 20_000, process_ms: 1_500, rest_ms: 2_000 },
    default_fallback: false,
    desk_taking_callers: true,
  };
}
