// The desk: its seven commands, passes, own studios turned away, playout and
// its restart, the cameras' thumbnails and the slate picture. The audio
// state moves with the station's clock and is worked out as each view goes
// out: levels wander about each source's own, the profanity delay refills a
// second a second after a dump, playout counts how long it has held. With
// the clock standing still (`tickMs` 0), /__demo/clock moves all of it.
import type { Caller, DeskDelay, DeskPicture, Source, StillFacts, StudioView } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { MAX_BODY, readBytes, Refusal, sendJson, tooLarge, sendPicture } from '../core/http.ts';
import { imageSize, THUMBS, type KeptPicture, type StillType } from './desk-pictures.ts';
import type { SignInState, Who } from './sign-in.ts';
import { addViewPart, STUDIO, viewFor, type State as ViewState } from './studio-view.ts';

interface Talk {
  from: string;
  to: string;
  since_ms: number;
}

type Still = KeptPicture;

export interface DeskSim {
  /** Levels stand at their stored figures instead of wandering (tests, screenshots). */
  levels_frozen: boolean;
  /** When the delay began to fill (after a dump, or a new target); null when it is full. */
  delay_from_ms: number | null;
  /** When playout's link came up, or was lost; null when it never connected. */
  playout_since_ms: number | null;
  /** A restart under way: when playout is back. */
  playout_back_ms: number | null;
  /** Open talkback paths: who talks to whom. The view carries none. */
  talk: Talk[];
  /** Own-studio keys turned away for the rest of today's show. */
  turned_away: string[];
  /** Thumbnails set by the control API in place of the cameras' own (null: none). */
  thumbs: Record<string, string | null>;
  still: Still | null;
  still_limit_bytes: number;
}

export interface DeskState {
  desk_sim: DeskSim;
}

type State = DeskState & ViewState & SignInState;
type DeskCtx = Ctx<State>;

const OPS = ['on_air', 'cue', 'mute', 'talk_to', 'talk', 'dump', 'picture'] as const;
const FLAGS = { on_air: 'on_air', cue: 'cue', mute: 'mute' } as const;
const ROLES: Source['role'][] = ['presenter', 'dj', 'guest', 'caller', 'source'];
const PASS_ROLES: Source['role'][] = ['presenter', 'dj', 'guest'];
const RESTART_MS = 3000;
const STILL_TYPES: StillType[] = ['image/png', 'image/jpeg'];
const PREPARING = 'This window is preparing: it shows the live desk but cannot change what is on air. Switch it to Live first.';
export const RESTART_WORDS = 'Playout restarts now: listeners hear the fallback for a few seconds, then the desk again.';

// ---- What moves with the clock -------------------------------------------------------

/** A steady phase of its own for each identity, so levels do not move in step. */
function phase(identity: string): number {
  let h = 7;
  for (const c of identity) h = (h * 31 + c.charCodeAt(0)) >>> 0;
  return ((h % 1000) / 1000) * 2 * Math.PI;
}

const round1 = (n: number) => Math.round(n * 10) / 10;

/** Loudness and peak of something in the room at `now`: null when no audio arrives. */
export function levelAt(identity: string, base: number | null, peak: number | null, audible: boolean, frozen: boolean, now: number) {
  if (!audible) return { lufs: null, peak: null };
  const own = base ?? -24;
  if (frozen) return { lufs: own, peak: peak ?? own + 6 };
  const p = phase(identity);
  const lufs = round1(own + 2.4 * Math.sin((2 * Math.PI * now) / 2900 + p) + 1.1 * Math.sin((2 * Math.PI * now) / 770 + 2 * p));
  return { lufs, peak: round1(lufs + 4 + 2 * (1 + Math.sin((2 * Math.PI * now) / 1300 + p))) };
}

export function delayAt(stored: DeskDelay, from: number | null, now: number): DeskDelay {
  const target = Math.max(0, stored.target_ms);
  const held = from === null ? target : Math.min(target, Math.max(0, now - from));
  return { ...stored, delay_ms: held, rebuilding: held < target };
}

function playoutAt(sim: DeskSim, connected: boolean, now: number) {
  if (!connected && sim.playout_back_ms !== null && now >= sim.playout_back_ms) {
    return { connected: true, for_ms: now - sim.playout_back_ms };
  }
  return { connected, for_ms: sim.playout_since_ms === null ? null : Math.max(0, now - sim.playout_since_ms) };
}

/** The view with everything that moves worked out for `now`. */
function liveView(state: State, view: StudioView, now: number): StudioView {
  const sim = state.desk_sim;
  const desk = view.desk;
  const level = (x: Source | Caller, peak: number | null) =>
    levelAt(x.identity, x.lufs, peak, x.present && x.linked, sim.levels_frozen, now);
  return {
    ...view,
    desk: {
      ...desk,
      playout: playoutAt(sim, desk.playout.connected, now),
      delay: desk.reachable && desk.delay ? delayAt(desk.delay, sim.delay_from_ms, now) : null,
    },
    sources: view.sources.map((s) => {
      const l = level(s, s.lufs_peak);
      return { ...s, lufs: l.lufs, lufs_peak: l.peak };
    }),
    callers: view.callers.map((c) => ({ ...c, lufs: level(c, null).lufs })),
  };
}

/** A restart whose time has come is kept as the state it brought. */
function settle(state: State, now: number): void {
  const sim = state.desk_sim;
  const playout = state.view.desk.playout;
  if (sim.playout_back_ms !== null && now >= sim.playout_back_ms) {
    playout.connected = true;
    sim.playout_since_ms = sim.playout_back_ms;
    sim.playout_back_ms = null;
  }
  const delay = state.view.desk.delay;
  if (delay && sim.delay_from_ms !== null && now - sim.delay_from_ms >= delay.target_ms) sim.delay_from_ms = null;
}

// ---- Refusals shared by the requests -------------------------------------------------------

export function refusePreparing(who: Who): void {
  if (who.kind === 'staff' && who.key.preparing) throw new Refusal(409, PREPARING);
}

function refuseSilentDesk(state: State): void {
  const desk = state.view.desk;
  if (!desk.reachable) throw new Refusal(503, desk.error || 'The desk is not answering.');
}

function identityOf(body: Record<string, unknown>, field = 'identity'): string {
  const v = body[field];
  if (typeof v !== 'string' || !v) throw new Refusal(400, `Give the ${field === 'to' ? 'identity to talk to' : 'identity'} as text.`, field);
  return v;
}

function sourceOf(state: State, identity: string, field = 'identity'): Source {
  const s = state.view.sources.find((x) => x.identity === identity);
  if (!s) throw new Refusal(400, `Nobody on the desk is ${identity}.`, field);
  return s;
}

/** Anyone who can talk or be talked to: a source, a caller in the queue, or whoever holds a seat. */
function known(state: State, identity: string): boolean {
  const seats = state.view.seats;
  return state.view.sources.some((s) => s.identity === identity) || seats.presenter === identity || seats.screener === identity
    || state.view.callers.some((c) => c.identity === identity);
}

function onOf(body: Record<string, unknown>): boolean {
  if (typeof body.on !== 'boolean') throw new Refusal(400, 'on is true or false.', 'on');
  return body.on;
}

function answerView(ctx: DeskCtx, who: Who, status = 200): void {
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, status, viewFor(ctx.store, ctx.clock.now(), who));
}

function dropTalk(state: State, identity: string): void {
  state.desk_sim.talk = state.desk_sim.talk.filter((t) => t.from !== identity && t.to !== identity);
}

// ---- The desk's commands ------------------------------------------------------------------

function setTalk(state: State, from: string, to: string, on: boolean, now: number): void {
  const sim = state.desk_sim;
  sim.talk = sim.talk.filter((t) => !(t.from === from && t.to === to));
  if (on) sim.talk.push({ from, to, since_ms: now });
}

function command(ctx: DeskCtx, who: Who, body: Record<string, unknown>): void {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  const op = body.op;
  if (!OPS.includes(op as (typeof OPS)[number])) {
    throw new Refusal(400, typeof op === 'string' ? `The desk has no command ${op}.` : 'Say which command: op.', 'op');
  }
  // Check the request whole before anything else refuses it.
  let act: () => void;
  switch (op as (typeof OPS)[number]) {
    case 'on_air':
    case 'cue':
    case 'mute': {
      const s = sourceOf(state, identityOf(body));
      const on = onOf(body);
      const flag = FLAGS[op as keyof typeof FLAGS];
      act = () => {
        s[flag] = on;
      };
      break;
    }
    case 'talk_to': {
      const from = identityOf(body);
      const to = identityOf(body, 'to');
      const on = onOf(body);
      if (!known(state, from)) throw new Refusal(400, `Nobody on the desk is ${from}.`, 'identity');
      if (!known(state, to)) throw new Refusal(400, `Nobody on the desk is ${to}.`, 'to');
      act = () => setTalk(state, from, to, on, now);
      break;
    }
    case 'talk': {
      const from = identityOf(body);
      const on = onOf(body);
      if (!known(state, from)) throw new Refusal(400, `Nobody on the desk is ${from}.`, 'identity');
      act = () => {
        const presenter = state.view.seats.presenter;
        if (!presenter) throw new Refusal(409, 'Nobody holds the presenter’s seat.');
        setTalk(state, from, presenter, on, now);
      };
      break;
    }
    case 'dump':
      act = () => {
        const stored = state.view.desk.delay;
        const delay = stored && delayAt(stored, state.desk_sim.delay_from_ms, now);
        if (!stored || !delay || delay.target_ms <= 0) throw new Refusal(409, 'The profanity delay is off: there is nothing to dump.');
        if (delay.delay_ms <= 0) throw new Refusal(409, 'The delay holds nothing yet.');
        stored.dumps += 1;
        stored.dumped_at_ms = now;
        state.desk_sim.delay_from_ms = now;
      };
      break;
    case 'picture': {
      const mode = body.mode;
      if (mode !== 'auto' && mode !== 'slate') throw new Refusal(400, 'The picture is auto or slate.', 'mode');
      act = () => {
        const picture = state.view.desk.picture;
        if (!picture) throw new Refusal(409, 'This station runs without video.');
        setPicture(state, picture, mode);
      };
      break;
    }
  }
  refusePreparing(who);
  refuseSilentDesk(state);
  settle(state, now);
  act!();
  answerView(ctx, who);
}

/** The live picture follows whoever is on air with a camera; the slate holds it. */
function setPicture(state: State, picture: DeskPicture, mode: 'auto' | 'slate'): void {
  picture.mode = { mode };
  const person = mode === 'auto'
    ? state.view.sources.find((s) => s.on_air && !s.mute && picture.cameras.includes(s.identity)) ?? null
    : null;
  picture.shot = person ? 'person' : 'slate';
  picture.identity = person?.identity ?? null;
}

// ---- Passes, own studios, playout ---------------------------------------------------------------

function endPass(ctx: DeskCtx, who: Who, body: Record<string, unknown>): void {
  const { state } = ctx.store;
  const identity = identityOf(body);
  const s = state.view.sources.find((x) => x.identity === identity);
  if (!s) throw new Refusal(404, `Nobody in the room is ${identity}.`, 'identity');
  if (!PASS_ROLES.includes(s.role)) throw new Refusal(409, `${s.name} has no pass to end: drop a caller, or disconnect an own studio.`);
  refusePreparing(who);
  state.view.sources = state.view.sources.filter((x) => x !== s);
  const seats = state.view.seats;
  if (seats.presenter === identity) Object.assign(seats, { presenter: null, presenter_name: null });
  dropTalk(state, identity);
  answerView(ctx, who);
}

// A later area that keeps the keys hears who turned one away (per station, keyed by its store).
const turnedAwayHooks = new WeakMap<object, (key: string, by: string) => void>();

/** Tells a later area (the own studios) when someone on the desk turns a key away. */
export function onTurnedAway(store: object, hear: (key: string, by: string) => void): void {
  turnedAwayHooks.set(store, hear);
}

function disconnect(ctx: DeskCtx, who: Who, key: string): void {
  const { state } = ctx.store;
  const s = state.view.sources.find((x) => x.role === 'source' && x.source?.key === key);
  if (!s) throw new Refusal(404, 'No own studio is connected with that key.');
  refusePreparing(who);
  state.view.sources = state.view.sources.filter((x) => x !== s);
  if (!state.desk_sim.turned_away.includes(key)) state.desk_sim.turned_away.push(key);
  turnedAwayHooks.get(ctx.store)?.(key, who.kind === 'staff' ? who.account.name : who.kind === 'token' ? who.name : 'the station key');
  dropTalk(state, s.identity);
  answerView(ctx, who);
}

function restartPlayout(ctx: DeskCtx, who: Who): void {
  const { state } = ctx.store;
  refusePreparing(who);
  refuseSilentDesk(state);
  const now = ctx.clock.now();
  state.view.desk.playout.connected = false;
  state.desk_sim.playout_since_ms = now;
  state.desk_sim.playout_back_ms = now + RESTART_MS;
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 200, { words: RESTART_WORDS });
}

// ---- The picture's calls --------------------------------------------------------------------

function thumbs(state: State): Record<string, string> {
  const picture = state.view.desk.picture;
  if (!picture) throw new Refusal(404, 'This station runs without video.');
  const set = state.desk_sim.thumbs;
  const out: Record<string, string> = {};
  picture.cameras.forEach((camera, i) => {
    const given = Object.hasOwn(set, camera) ? set[camera] : THUMBS[i % THUMBS.length];
    if (given !== null) out[camera] = given;
  });
  return out;
}

function stillFacts(still: Still | null): StillFacts {
  return still
    ? { present: true, width: still.width, height: still.height, bytes: still.bytes, set_at_ms: still.set_at_ms }
    : { present: false, width: null, height: null, bytes: null, set_at_ms: null };
}

async function putStill(ctx: DeskCtx, who: Who): Promise<void> {
  const { state } = ctx.store;
  refusePreparing(who);
  const type = String(ctx.req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase() as StillType;
  if (!STILL_TYPES.includes(type)) throw new Refusal(415, 'The slate picture is a PNG or a JPEG.');
  const limit = state.desk_sim.still_limit_bytes;
  if (Number(ctx.req.headers['content-length'] ?? 0) > limit) throw tooLarge();
  const bytes = await readBytes(ctx.req, limit);
  const size = imageSize(bytes, type);
  if (!size) throw new Refusal(400, 'That is not a picture this station can read.');
  state.desk_sim.still = { type, data: bytes.toString('base64'), ...size, bytes: bytes.length, set_at_ms: ctx.clock.now() };
  if (state.view.desk.picture) state.view.desk.picture.still = true;
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 200, stillFacts(state.desk_sim.still));
}

function deleteStill(ctx: DeskCtx, who: Who): void {
  const { state } = ctx.store;
  refusePreparing(who);
  state.desk_sim.still = null;
  if (state.view.desk.picture) state.view.desk.picture.still = false;
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 200, stillFacts(null));
}

// ---- Control requests -----------------------------------------------------------------------

const NO_VIDEO_PICTURE: DeskPicture = { mode: { mode: 'auto' }, shot: 'slate', identity: null, cameras: [], hls: true, still: false };

function wholeMs(body: Record<string, unknown>, field: string, most = Number.MAX_SAFE_INTEGER): number {
  const v = body[field];
  if (!Number.isSafeInteger(v) || (v as number) < 0 || (v as number) > most) throw new Refusal(400, `${field} is a whole number from 0.`, field);
  return v as number;
}

function flag(body: Record<string, unknown>, field: string): boolean {
  if (typeof body[field] !== 'boolean') throw new Refusal(400, `${field} is true or false.`, field);
  return body[field] as boolean;
}

function controlDesk(ctx: DeskCtx, body: Record<string, unknown>): void {
  const { state } = ctx.store;
  const sim = state.desk_sim;
  const desk = state.view.desk;
  const now = ctx.clock.now();
  settle(state, now);
  const has = (field: string) => Object.hasOwn(body, field);
  // Check every member before changing anything.
  const changes: (() => void)[] = [];
  if (has('reachable')) {
    const reachable = flag(body, 'reachable');
    changes.push(() => {
      desk.reachable = reachable;
    });
  }
  if (has('error')) {
    const error = body.error;
    if (error !== null && typeof error !== 'string') throw new Refusal(400, 'error is text or null.', 'error');
    changes.push(() => {
      desk.error = error as string | null;
    });
  }
  if (has('playout_connected')) {
    const connected = flag(body, 'playout_connected');
    changes.push(() => {
      desk.playout.connected = connected;
      sim.playout_since_ms = now;
      sim.playout_back_ms = null;
    });
  }
  if (has('default_fallback')) {
    const loop = flag(body, 'default_fallback');
    changes.push(() => {
      state.view.default_fallback = loop;
    });
  }
  if (has('delay_target_ms')) {
    const target = wholeMs(body, 'delay_target_ms', 600_000);
    changes.push(() => {
      desk.delay = { ...(desk.delay ?? { delay_ms: 0, rebuilding: false, dumps: 0, dumped_at_ms: null }), target_ms: target };
      // A new target fills from empty, as a desk's delay does.
      sim.delay_from_ms = target > 0 ? now : null;
    });
  }
  if (has('levels_frozen')) {
    const frozen = flag(body, 'levels_frozen');
    changes.push(() => {
      sim.levels_frozen = frozen;
    });
  }
  if (has('lufs')) {
    const set = body.lufs;
    if (!set || typeof set !== 'object' || Array.isArray(set)) throw new Refusal(400, 'lufs maps identities to a level or null.', 'lufs');
    for (const [identity, level] of Object.entries(set)) {
      const x = state.view.sources.find((s) => s.identity === identity) ?? state.view.callers.find((c) => c.identity === identity);
      if (!x) throw new Refusal(400, `Nobody on the desk or in the queue is ${identity}.`, 'lufs');
      if (level !== null && (typeof level !== 'number' || !Number.isFinite(level))) throw new Refusal(400, `The level of ${identity} is a number or null.`, 'lufs');
      changes.push(() => {
        x.lufs = level as number | null;
        if ('lufs_peak' in x) x.lufs_peak = level === null ? null : (level as number) + 6;
      });
    }
  }
  if (has('picture')) {
    const p = body.picture;
    if (p !== null && (typeof p !== 'object' || Array.isArray(p))) throw new Refusal(400, 'picture is an object, or null for no video.', 'picture');
    const cameras = (p as Partial<DeskPicture> | null)?.cameras;
    if (cameras !== undefined && (!Array.isArray(cameras) || cameras.some((c) => typeof c !== 'string'))) {
      throw new Refusal(400, 'cameras is a list of identities.', 'picture');
    }
    changes.push(() => {
      desk.picture = p === null ? null : { ...(desk.picture ?? NO_VIDEO_PICTURE), ...(p as Partial<DeskPicture>), still: sim.still !== null };
    });
  }
  if (has('thumbs')) {
    const t = body.thumbs;
    if (!t || typeof t !== 'object' || Array.isArray(t) || Object.values(t).some((v) => v !== null && typeof v !== 'string')) {
      throw new Refusal(400, 'thumbs maps camera identities to text or null.', 'thumbs');
    }
    changes.push(() => {
      sim.thumbs = { ...sim.thumbs, ...(t as Record<string, string | null>) };
    });
  }
  if (has('still_limit_bytes')) {
    const limit = wholeMs(body, 'still_limit_bytes', MAX_BODY);
    changes.push(() => {
      sim.still_limit_bytes = limit;
    });
  }
  const unknown = Object.keys(body).find((k) => !CONTROL_FIELDS.includes(k));
  if (unknown) throw new Refusal(400, `The desk control has no member ${unknown}.`, unknown);
  for (const change of changes) change();
  ctx.store.changed(STUDIO);
}

const CONTROL_FIELDS = [
  'reachable', 'error', 'playout_connected', 'default_fallback', 'delay_target_ms', 'levels_frozen', 'lufs', 'picture', 'thumbs',
  'still_limit_bytes',
];

const STATION: Who = { kind: 'station' };

/** What the control may set on a source beside its identity, name, role, strip and facts. */
const SOURCE_FIELDS: Record<string, 'boolean' | 'number' | 'level'> = {
  on_air: 'boolean', mute: 'boolean', cue: 'boolean', present: 'boolean', linked: 'boolean', away_ms: 'number', lufs: 'level', lufs_peak: 'level',
};

/** Adds a source of any role, or changes the one with that identity. */
function controlSource(ctx: DeskCtx, body: Record<string, unknown>): { source: Source; added: boolean } {
  const { state } = ctx.store;
  const identity = body.identity === undefined ? ctx.store.nextId('source') : identityOf(body);
  const was = state.view.sources.find((s) => s.identity === identity);
  const role = body.role ?? was?.role;
  if (!ROLES.includes(role as Source['role'])) throw new Refusal(400, 'role is presenter, dj, guest, caller or source.', 'role');
  const slot = body.slot ?? was?.slot;
  if (!Number.isInteger(slot) || (slot as number) < 1 || (slot as number) > 5) throw new Refusal(400, 'slot is a strip from 1 to 5.', 'slot');
  if (state.view.sources.some((s) => s.slot === slot && s.identity !== identity)) throw new Refusal(409, `Strip ${slot} is taken.`, 'slot');
  const name = body.name ?? was?.name ?? identity;
  if (typeof name !== 'string') throw new Refusal(400, 'name is text.', 'name');
  const isOwn = role === 'source';
  const facts = isOwn
    ? { key: `key-${identity}`, show: 'night-shift', way: 'srt' as const, format: 'AAC 128k', connected_ms: 0, leveller_db: 0, monitor: true, ...(was?.source ?? {}), ...(body.source as object ?? {}) }
    : null;
  if (facts && state.desk_sim.turned_away.includes(facts.key)) throw new Refusal(409, 'That key is turned away for the rest of today’s show.', 'source');
  const caller = role === 'caller'
    ? { name_on_air: name, sent: true, taken: false, line: '', note: '', ...(was?.caller ?? {}), ...(body.caller as object ?? {}) }
    : null;
  const given: Record<string, unknown> = {};
  for (const [field, kind] of Object.entries(SOURCE_FIELDS)) {
    if (!Object.hasOwn(body, field)) continue;
    const v = body[field];
    if (!(kind === 'level' ? v === null || typeof v === 'number' : typeof v === kind)) throw new Refusal(400, `${field} is ${kind === 'level' ? 'a number or null' : kind === 'boolean' ? 'true or false' : 'a number'}.`, field);
    given[field] = v;
  }
  const source: Source = {
    on_air: false, mute: false, cue: false, present: true, away_ms: 0, linked: true, lufs: -20, lufs_peak: -14,
    ...was, ...given, identity, name, role: role as Source['role'], slot: slot as number, source: facts, caller,
  };
  state.view.sources = was ? state.view.sources.map((s) => (s === was ? source : s)) : [...state.view.sources, source];
  ctx.store.changed(STUDIO);
  return { source, added: !was };
}

export const deskArea: Area<DeskState, ViewState & SignInState, Who> = {
  name: 'desk',
  seed: (at, earlier) => {
    const playout = earlier.view.desk.playout;
    return {
      desk_sim: {
        levels_frozen: false,
        delay_from_ms: null,
        playout_since_ms: playout.for_ms === null ? null : at.now - playout.for_ms,
        playout_back_ms: null,
        talk: [],
        turned_away: [],
        thumbs: {},
        still: null,
        still_limit_bytes: MAX_BODY,
      },
    };
  },
  start(core) {
    addViewPart(core.store, (view, now) => liveView(core.store.state, view, now));
  },
  api: [
    { method: 'POST', path: `${api}/desk/commands`, run: async (ctx, who) => command(ctx, who, await ctx.body()) },
    { method: 'POST', path: `${api}/passes/end`, run: async (ctx, who) => endPass(ctx, who, await ctx.body()) },
    { method: 'POST', path: `${api}/sources/{key}/disconnect`, run: (ctx, who) => disconnect(ctx, who, ctx.params.key) },
    {
      method: 'POST', path: `${api}/playout/restart`,
      async run(ctx, who) {
        await ctx.body();
        restartPlayout(ctx, who);
      },
    },
    { method: 'GET', path: `${api}/video/thumbs`, run: (ctx) => sendJson(ctx.res, 200, { thumbs: thumbs(ctx.store.state) }) },
    { method: 'GET', path: `${api}/video/still`, run: (ctx) => sendJson(ctx.res, 200, stillFacts(ctx.store.state.desk_sim.still)) },
    { method: 'PUT', path: `${api}/video/still`, run: (ctx, who) => putStill(ctx, who) },
    { method: 'DELETE', path: `${api}/video/still`, run: (ctx, who) => deleteStill(ctx, who) },
    {
      method: 'GET', path: `${api}/video/still/image`,
      run(ctx) {
        const still = ctx.store.state.desk_sim.still;
        if (!still) throw new Refusal(404, 'No slate picture is set.');
        sendPicture(ctx.res, still);
      },
    },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/desk',
      async run(ctx) {
        controlDesk(ctx, await ctx.body());
        sendJson(ctx.res, 200, viewFor(ctx.store, ctx.clock.now(), STATION));
      },
    },
    {
      method: 'POST', path: '/__demo/sources',
      async run(ctx) {
        const { source, added } = controlSource(ctx, await ctx.body());
        sendJson(ctx.res, added ? 201 : 200, { source });
      },
    },
    {
      method: 'DELETE', path: '/__demo/sources/{identity}',
      run(ctx) {
        const { state } = ctx.store;
        const identity = ctx.params.identity;
        if (!state.view.sources.some((s) => s.identity === identity)) throw new Refusal(404, `Nobody on the desk is ${identity}.`);
        state.view.sources = state.view.sources.filter((s) => s.identity !== identity);
        dropTalk(state, identity);
        ctx.store.changed(STUDIO);
        sendJson(ctx.res, 200, { removed: identity });
      },
    },
  ],
};
