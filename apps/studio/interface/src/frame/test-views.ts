// Studio views for the frame's unit tests: a live show with a presenter, a
// guest and a caller waiting, which each test bends to its case.
import type { Caller, Source, Step, StudioView } from '../lib/records';

export function strip(identity: string, name: string, role: Source['role'], slot: number, extra: Partial<Source> = {}): Source {
  return {
    identity, name, role, slot, on_air: true, mute: false, cue: false, present: true, away_ms: 0, linked: true,
    lufs: -18, lufs_peak: -10, source: null, caller: null, ...extra,
  };
}

export function caller(identity: string, name: string, extra: Partial<Caller> = {}): Caller {
  return {
    identity, name, name_on_air: '', ordinal: 1, topic: '', line: '', note: '', arrived_ms: 0, since_ms: 0,
    dropped_ms: null, consent: null, state: 'waiting', slot: null, on_air: false, cue: false, declined: null,
    present: true, linked: true, banned_before: null, lufs: null, ...extra,
  };
}

export function makeView(step: Step = 'callers', extra: Partial<StudioView> = {}): StudioView {
  return {
    now_ms: Date.now(),
    station: 'Demo FM',
    mode: 'live',
    step: {
      step, show: { name: 'Live from the Fern', slug: 'live-from-the-fern' }, on_air: true, may_change: true,
      next: { name: 'Night Shift', slug: 'night-shift', start_ms: Date.UTC(2026, 0, 15, 22, 0), step: 'solo' },
    },
    sources: [strip('pat-quill', 'Pat Quill', 'presenter', 1), strip('guest-ria', 'Ria Moss', 'guest', 2)],
    callers: [caller('caller-sam', 'Sam from Leeds')],
    desk: { reachable: true, error: null, playout: { connected: true, for_ms: 1000 }, delay: null, picture: null },
    post: null,
    seats: { presenter: 'pat-quill', presenter_name: 'Pat Quill', screener: null, screener_name: null },
    show: { title: 'Live from the Fern', rundown: [] },
    chat: null,
    notices: [],
    audience: null,
    listener_delay: { ms: 0, basis: 'measured', desk_ms: 0, process_ms: 0, rest_ms: 0 },
    default_fallback: false,
    desk_taking_callers: true,
    ...extra,
  };
}
