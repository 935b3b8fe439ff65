// Automation: what playout plays between shows. Each clock is a sequence of
// library categories, started again at every whole hour; the week's hours
// (the week area's) say which clock plays when. The generator fills a span
// slot by slot with the track of the slot's category that has rested
// longest and breaks no rule; failing that, one that breaks only the
// station's separations (marked); failing that, the slot stays a gap with
// its reason. On a US statutory webcaster (the retention setting) the
// licence's complement rules are never relaxed. The seed and every move of
// the clock fill the next 26 hours.
import type { GenerateGap, LibraryTrack, LogItem } from '../../../studio/interface/src/lib/records.ts';
import { wallTime, hhmm } from '../../../studio/interface/src/lib/zone.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { CLOCK } from '../core/clock.ts';
import { Refusal, sendEmpty, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import type { RetentionState } from './retention.ts';
import type { SetupState } from './setup.ts';
import { canRun, type Who } from './sign-in.ts';
import type { WeekState } from './week.ts';

const MINUTE = 60_000;
const HOUR = 3_600_000;
/** How far ahead playout keeps the log generated. */
export const AHEAD_MS = 26 * HOUR;
/** What is kept of the log behind the present. */
const KEPT_MS = 8 * 24 * HOUR;
/** The category whose slots play the station's idents (carts, not library tracks). */
export const IDENT = 'Station ID';

/** The station's separations (Playout settings), in minutes. */
export const SEPARATIONS = { song: 120, artist: 20, album: 40 } as const;

/** A log entry as kept: the item and, for a track, which one and its album. */
export interface LogEntry extends Omit<LogItem, 'breaches' | 'status'> {
  track: string | null;
  album: string | null;
  status: 'planned';
}

export interface TrackEntry extends LibraryTrack {
  album: string;
  duration_ms: number;
}

export interface AutomationState {
  automation: {
    /** Clock id → the categories of its slots, in order. */
    clocks: Record<string, string[]>;
    tracks: TrackEntry[];
    idents: { id: string; title: string; duration_ms: number }[];
    log: LogEntry[];
    next_id: number;
  };
}

type State = AutomationState & WeekState & RetentionState & SetupState & CoreState;

// ---- The seed: three clocks and a library ------------------------------------------

const DAYTIME = [IDENT, 'Current', 'Recurrent', 'Current', 'Gold', 'Current', 'Recurrent', 'New music', IDENT, 'Current', 'Gold', 'Recurrent', 'Current', 'Gold'];
const LATE = [IDENT, 'Recurrent', 'Gold', 'Current', 'Recurrent', 'Gold', 'New music', 'Recurrent', IDENT, 'Gold', 'Current', 'Recurrent', 'Gold', 'Recurrent'];
const OVERNIGHT = [IDENT, 'Gold', 'Recurrent', 'Gold', 'Current', 'Gold', 'Recurrent', 'Gold', IDENT, 'Recurrent', 'Gold', 'Current', 'Gold', 'Recurrent'];

/** Artists, their albums and how many tracks each album brings, with the category it is filed under. */
const SHELF: [artist: string, album: string, tracks: string[], category: string][] = [
  ['The Marsh Lights', 'Low Tide', ['Low Tide', 'Saltings', 'Heron Hour', 'Wading Out'], 'Current'],
  ['The Marsh Lights', 'Reed Songs', ['Reedbed', 'Brackish'], 'Recurrent'],
  ['Ada Quill', 'Paper Boats', ['Paper Boats', 'Folded', 'Ink on Water'], 'Current'],
  ['Ada Quill', 'Margins', ['Marginalia', 'Footnote'], 'Gold'],
  ['Fernwood', 'Understorey', ['Understorey', 'Canopy', 'Leaf Litter', 'Mycelium'], 'Recurrent'],
  ['Northbound', 'Night Train', ['Night Train', 'Sleeper', 'Points Change'], 'Current'],
  ['Northbound', 'Platform', ['Platform 4', 'Timetable'], 'Gold'],
  ['Juno Vale', 'Glasshouse', ['Glasshouse', 'Orangery', 'Cold Frame'], 'Current'],
  ['Kestrel', 'Hover', ['Hover', 'Stoop', 'Windhover'], 'Recurrent'],
  ['Kestrel', 'Fields', ['Set-aside', 'Headland'], 'Gold'],
  ['The Shipping Forecast', 'Dogger', ['Dogger', 'Fisher', 'German Bight'], 'Gold'],
  ['Lio Brand', 'Neon Psalms', ['Neon Psalm', 'Late Bus', 'Kebab Light'], 'Current'],
  ['Wren & Rook', 'Hedgerow', ['Hedgerow', 'Blackthorn', 'Sloe'], 'Recurrent'],
  ['Mara Sol', 'Heatwave', ['Heatwave', 'Hosepipe Ban'], 'Current'],
  ['Mara Sol', 'Monsoon', ['Monsoon', 'Petrichor'], 'Recurrent'],
  ['Old Harbour', 'Breakwater', ['Breakwater', 'Lighthouse', 'Slipway'], 'Gold'],
  ['Tamsin Roe', 'Quiet Rooms', ['Quiet Room', 'Landing', 'Attic'], 'Gold'],
  ['Bellwether', 'Flock', ['Flock', 'Shearing'], 'Current'],
  ['Bellwether', 'Fold', ['Drystone', 'Fell'], 'Recurrent'],
];

function seedTracks(): TrackEntry[] {
  const out: TrackEntry[] = [];
  let n = 0;
  for (const [artist, album, titles, category] of SHELF) {
    for (const title of titles) {
      n++;
      out.push({
        id: `trk-${String(n).padStart(3, '0')}`, title, artist, album, category, enabled: true,
        duration_ms: (170 + ((n * 37) % 100)) * 1000,
      });
    }
  }
  // One track kept out of rotation.
  out[5].enabled = false;
  return out;
}

function seedAutomation(now: number, earlier: WeekState & RetentionState & SetupState): AutomationState['automation'] {
  const a: AutomationState['automation'] = {
    clocks: { daytime: DAYTIME, late: LATE, overnight: OVERNIGHT },
    tracks: seedTracks(),
    idents: [1, 2, 3].map((i) => ({ id: `ident-${i}`, title: `Demo FM ident ${i}`, duration_ms: (8 + i * 3) * 1000 })),
    log: [],
    next_id: 1,
  };
  fillAhead({ ...earlier, automation: a } as State, now);
  return a;
}

// ---- The rules -----------------------------------------------------------------------

export interface Rules {
  separations: { song: number; artist: number; album: number };
  /** Whether the US statutory licence's complement rules apply. */
  us: boolean;
}

/** What a rule check needs of an entry. */
export type Played = Pick<LogEntry, 'planned_at_ms' | 'kind' | 'track' | 'artist' | 'album'>;

const words = (minutes: number) => (minutes % 60 === 0 ? `${minutes / 60} h` : `${minutes} min`);

/**
 * The rules a track at `at` breaks, given the tracks before it (`prior`, in
 * order, the latest last; anything but tracks is ignored). Separations are
 * the station's; the US rules count in the three hours up to `at`.
 */
export function breachesOf(next: Played, prior: readonly Played[], rules: Rules): string[] {
  if (next.kind !== 'track') return [];
  const tracks = prior.filter((p) => p.kind === 'track' && p.planned_at_ms < next.planned_at_ms);
  const within = (minutes: number) => tracks.filter((p) => p.planned_at_ms > next.planned_at_ms - minutes * MINUTE);
  const out: string[] = [];
  const { song, artist, album } = rules.separations;
  if (within(song).some((p) => p.track === next.track)) out.push(`Song separation (${words(song)})`);
  if (within(artist).some((p) => p.artist === next.artist)) out.push(`Artist separation (${words(artist)})`);
  if (next.album && within(album).some((p) => p.album === next.album)) out.push(`Album separation (${words(album)})`);
  if (rules.us) {
    const window = within(180);
    const last = (n: number) => tracks.slice(-n);
    if (next.album) {
      if (window.filter((p) => p.album === next.album).length >= 3) out.push('More than 3 from one album in three hours (US)');
      if (tracks.length >= 2 && last(2).every((p) => p.album === next.album)) out.push('More than 2 in a row from one album (US)');
    }
    if (window.filter((p) => p.artist === next.artist).length >= 4) out.push('More than 4 by one artist in three hours (US)');
    if (tracks.length >= 3 && last(3).every((p) => p.artist === next.artist)) out.push('More than 3 in a row by one artist (US)');
  }
  return out;
}

export const isUs = (breach: string) => breach.endsWith('(US)');

const rulesOf = (state: State): Rules => ({ separations: SEPARATIONS, us: state.retention.setting.us_statutory_licence });

/** The log's tracks in the three hours before `at`, in order. */
function before(log: readonly LogEntry[], at: number, except?: string): LogEntry[] {
  return log.filter((e) => e.id !== except && e.planned_at_ms < at && e.planned_at_ms >= at - 3 * HOUR);
}

// ---- Generating ------------------------------------------------------------------------

/** The clock in force at an instant: the week hour's, in the station's zone. */
function clockAt(state: State, at: number): string | null {
  const w = wallTime(at, state.zone.zone);
  const hour = state.week.hours.find((h) => h.weekday === w.weekday - 1 && h.hour === Math.floor(w.minutes / 60));
  return hour?.clock ?? null;
}

const byTime = (a: LogEntry, b: LogEntry) => a.planned_at_ms - b.planned_at_ms || a.id.localeCompare(b.id);

/**
 * Fills [from, to) and answers the gaps. Planned entries starting in the
 * span are replaced; the log keeps its order.
 */
export function generate(state: State, from: number, to: number): GenerateGap[] {
  const a = state.automation;
  const rules = rulesOf(state);
  const zone = state.zone.zone;
  const kept = a.log.filter((e) => e.planned_at_ms < from || e.planned_at_ms >= to);
  const made: LogEntry[] = [];
  const gaps: GenerateGap[] = [];
  const lastPlayed = new Map<string, number>();
  for (const e of kept) if (e.track && e.planned_at_ms < from) lastPlayed.set(e.track, Math.max(lastPlayed.get(e.track) ?? 0, e.planned_at_ms));
  // What the rules look back on: the three hours before the span, then what is made.
  const history = kept.filter((e) => e.planned_at_ms < from && e.planned_at_ms >= from - 3 * HOUR);
  let identTurn = kept.filter((e) => e.kind === 'cart').length;
  let t = from;
  while (t < to) {
    const hourEnd = Math.min(Math.floor(t / HOUR) * HOUR + HOUR, to);
    const clock = clockAt(state, t);
    const slots = clock ? a.clocks[clock] : undefined;
    if (!slots?.length) {
      gaps.push({ at_ms: t, slot: 0, reason: clock ? `The clock ${clock} has no slots.` : `No clock plays at ${hhmm(wallTime(t, zone).minutes)}.` });
      t = hourEnd;
      continue;
    }
    let slot = 0;
    let failed = 0;
    while (t < hourEnd && failed < slots.length) {
      const category = slots[slot % slots.length];
      const entry = fillSlot(state, category, t, history, lastPlayed, rules, identTurn);
      if (typeof entry === 'string') {
        gaps.push({ at_ms: t, slot, reason: entry });
        failed++;
      } else {
        if (entry.kind === 'cart') identTurn++;
        if (entry.track) lastPlayed.set(entry.track, t);
        made.push(entry);
        history.push(entry);
        t += entry.duration_ms;
        failed = 0;
      }
      slot++;
    }
    if (t < hourEnd) t = hourEnd;
  }
  a.log = [...kept, ...made].sort(byTime);
  return gaps;
}

/** The entry for one slot, or the reason it stays empty; `prior` is what came before, in order. */
function fillSlot(
  state: State, category: string, at: number, prior: LogEntry[], lastPlayed: Map<string, number>, rules: Rules, identTurn: number,
): LogEntry | string {
  const a = state.automation;
  const id = () => `log-${a.next_id++}`;
  if (category === IDENT) {
    if (a.idents.length === 0) return 'The station has no idents.';
    const c = a.idents[identTurn % a.idents.length];
    return { id: id(), planned_at_ms: at, title: c.title, artist: null, kind: 'cart', category, duration_ms: c.duration_ms, status: 'planned', note: null, track: null, album: null };
  }
  const candidates = a.tracks
    .filter((x) => x.enabled && x.category === category)
    .sort((x, y) => (lastPlayed.get(x.id) ?? 0) - (lastPlayed.get(y.id) ?? 0) || x.id.localeCompare(y.id));
  if (candidates.length === 0) return `The library has no ${category} tracks.`;
  let first = prior.length;
  while (first > 0 && prior[first - 1].planned_at_ms >= at - 3 * HOUR) first--;
  const recent = prior.slice(first);
  const asEntry = (x: TrackEntry): LogEntry => ({
    id: '', planned_at_ms: at, title: x.title, artist: x.artist, kind: 'track', category, duration_ms: x.duration_ms,
    status: 'planned', note: null, track: x.id, album: x.album,
  });
  let fallback: { x: TrackEntry; broken: number } | null = null;
  for (const x of candidates) {
    const broken = breachesOf(asEntry(x), recent, rules);
    if (broken.length === 0) return { ...asEntry(x), id: id() };
    if (!broken.some(isUs) && (!fallback || broken.length < fallback.broken)) fallback = { x, broken: broken.length };
  }
  if (fallback) return { ...asEntry(fallback.x), id: id() };
  return `Every ${category} track would break the US statutory licence.`;
}

/** Generates from the end of what is planned (or now) to 26 hours ahead, and lets go of what is long past. */
export function fillAhead(state: State, now: number): void {
  const a = state.automation;
  a.log = a.log.filter((e) => e.planned_at_ms + e.duration_ms > now - KEPT_MS);
  // What is planned in the next 26 hours ends where generating starts; a
  // clock moved back lands before anything planned and fills from now.
  const ahead = a.log.filter((e) => e.planned_at_ms >= now - HOUR && e.planned_at_ms < now + AHEAD_MS);
  const from = Math.max(now, ...ahead.map((e) => e.planned_at_ms + e.duration_ms));
  if (from < now + AHEAD_MS) generate(state, from, now + AHEAD_MS);
}

// ---- What the log says -----------------------------------------------------------------

/** An entry as the program reads it: what happened to it by now, and the rules it breaks. */
function itemOf(state: State, e: LogEntry, now: number): LogItem {
  const { track, album, ...item } = e;
  const status = e.planned_at_ms + e.duration_ms <= now ? 'played' : e.planned_at_ms <= now ? 'playing' : 'planned';
  return { ...item, status, breaches: breachesOf(e, before(state.automation.log, e.planned_at_ms, e.id), rulesOf(state)) };
}

/** A query's epoch milliseconds; anything else is left for `span` to refuse. */
function msParam(ctx: Ctx<State>, name: string): number {
  const text = ctx.url.searchParams.get(name);
  return text !== null && /^-?\d+$/.test(text) ? Number(text) : Number.NaN;
}

function span(from: unknown, to: unknown): [number, number] {
  if (!Number.isSafeInteger(from)) throw new Refusal(400, 'from_ms is epoch milliseconds.', 'from_ms');
  if (!Number.isSafeInteger(to)) throw new Refusal(400, 'to_ms is epoch milliseconds.', 'to_ms');
  if ((to as number) <= (from as number) || (to as number) - (from as number) > 8 * 24 * HOUR) {
    throw new Refusal(400, 'to_ms is after from_ms, at most 8 days on.', 'to_ms');
  }
  return [from as number, to as number];
}

function mayWrite(who: Who): void {
  if (!canRun(who)) throw new Refusal(403, 'Only a producer or an admin changes the automation log.');
}

function plannedEntry(state: State, id: string, now: number): LogEntry {
  const e = state.automation.log.find((x) => x.id === id);
  if (!e) throw new Refusal(404, 'That item is no longer in the log.');
  if (e.planned_at_ms <= now) throw new Refusal(409, `${e.title ?? 'That item'} has already played; the log keeps it as it went out.`);
  return e;
}

const listed = (t: TrackEntry): LibraryTrack => ({
  id: t.id, title: t.title, artist: t.artist, category: t.category, enabled: t.enabled, album: t.album, duration_ms: t.duration_ms,
});

export const automationArea: Area<AutomationState, WeekState & RetentionState & SetupState & CoreState, Who> = {
  name: 'automation',
  seed: ({ now }, earlier) => ({ automation: seedAutomation(now, earlier) }),
  api: [
    {
      method: 'GET', path: `${api}/schedule/log`,
      run(ctx) {
        const { state } = ctx.store;
        const [from, to] = span(msParam(ctx, 'from_ms'), msParam(ctx, 'to_ms'));
        const now = ctx.clock.now();
        const items = state.automation.log.filter((e) => e.planned_at_ms >= from && e.planned_at_ms < to).map((e) => itemOf(state, e, now));
        sendJson(ctx.res, 200, { items });
      },
    },
    {
      method: 'GET', path: `${api}/library/tracks`,
      run: (ctx) => sendJson(ctx.res, 200, { tracks: ctx.store.state.automation.tracks.map(listed) }),
    },
    {
      method: 'POST', path: `${api}/schedule/generate`,
      async run(ctx, who) {
        mayWrite(who);
        const { state } = ctx.store;
        const body = await ctx.body();
        const [asked, to] = span(body.from_ms, body.to_ms);
        const now = ctx.clock.now();
        if (to <= now) throw new Refusal(409, 'These hours have passed; only hours to come can be generated.', 'to_ms');
        const from = Math.max(asked, now);
        const gaps = generate(state, from, to);
        ctx.store.changed();
        const items = state.automation.log.filter((e) => e.planned_at_ms >= from && e.planned_at_ms < to).map((e) => itemOf(state, e, now));
        sendJson(ctx.res, 200, { gaps, items });
      },
    },
    {
      method: 'PUT', path: `${api}/schedule/log/{id}`,
      async run(ctx, who) {
        mayWrite(who);
        const { state } = ctx.store;
        const now = ctx.clock.now();
        const e = plannedEntry(state, ctx.params.id, now);
        const body = await ctx.body();
        if (body.force !== undefined && typeof body.force !== 'boolean') throw new Refusal(400, 'force is true or false.', 'force');
        const t = state.automation.tracks.find((x) => x.id === body.track);
        if (!t) throw new Refusal(422, 'The library has no such track.', 'track');
        if (!t.enabled) throw new Refusal(422, `${t.title} is kept out of rotation.`, 'track');
        if (e.kind !== 'track') throw new Refusal(409, 'Only a track is swapped for another track.');
        const swapped: LogEntry = { ...e, title: t.title, artist: t.artist, album: t.album, category: t.category, track: t.id, duration_ms: t.duration_ms };
        const broken = breachesOf(swapped, before(state.automation.log, e.planned_at_ms, e.id), rulesOf(state));
        const us = broken.filter(isUs);
        if (us.length) {
          throw new Refusal(409, `${t.title} by ${t.artist} would break the US statutory licence here: ${us.join('; ').replace(/ \(US\)/g, '')}. That rule is never relaxed; choose another track.`, 'track');
        }
        if (broken.length && body.force !== true) {
          throw new Refusal(409, `${t.title} by ${t.artist} breaks the ${broken.join(' and ').toLowerCase()} here. Send force to accept the break.`, 'track');
        }
        Object.assign(e, swapped);
        ctx.store.changed();
        sendJson(ctx.res, 200, itemOf(state, e, now));
      },
    },
    {
      method: 'DELETE', path: `${api}/schedule/log/{id}`,
      run(ctx, who) {
        mayWrite(who);
        const { state } = ctx.store;
        const e = plannedEntry(state, ctx.params.id, ctx.clock.now());
        state.automation.log = state.automation.log.filter((x) => x !== e);
        ctx.store.changed();
        sendEmpty(ctx.res);
      },
    },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/automation',
      async run(ctx) {
        const body = await ctx.body();
        const a = ctx.store.state.automation;
        if (body.tracks !== undefined) {
          if (!Array.isArray(body.tracks)) throw new Refusal(400, 'tracks is a list.', 'tracks');
          a.tracks = body.tracks.map((t: Record<string, unknown>, i: number) => ({
            id: String(t.id ?? `trk-x${i + 1}`), title: String(t.title ?? `Track ${i + 1}`), artist: String(t.artist ?? 'Nobody'),
            album: String(t.album ?? t.title ?? `Album ${i + 1}`), category: String(t.category ?? 'Current'),
            enabled: t.enabled !== false, duration_ms: Number.isSafeInteger(t.duration_ms) ? (t.duration_ms as number) : 200_000,
          }));
        }
        if (body.clocks !== undefined) {
          if (!body.clocks || typeof body.clocks !== 'object') throw new Refusal(400, 'clocks maps a clock id to its categories.', 'clocks');
          a.clocks = { ...a.clocks, ...(body.clocks as Record<string, string[]>) };
        }
        if (body.clear === true) a.log = [];
        ctx.store.changed();
        sendJson(ctx.res, 200, { tracks: a.tracks.length, items: a.log.length });
      },
    },
  ],
  start({ store, clock }) {
    store.listen((news) => {
      if (!news.has(CLOCK)) return;
      fillAhead(store.state, clock.now());
      store.changed();
    });
  },
};
