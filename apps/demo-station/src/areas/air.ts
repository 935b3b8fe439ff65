// Who holds the air: automation or the desk, the show's end, the post (the
// next change of hands by the schedule) with its grace and late counts and
// its hold, and a host's own studio losing its link and its place kept. Every
// count runs on the station's clock and is settled as each view goes out, so
// /__demo/clock moves all of it.
import type { Post, Source, StudioView } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import { delayAt, type DeskState } from './desk.ts';
import { canRun, type SignInState, type Who } from './sign-in.ts';
import { addViewPart, STUDIO, viewFor, type State as ViewState } from './studio-view.ts';

export interface AirSim {
  /** After End show: when automation takes the air (the delay played out). */
  automation_at_ms: number | null;
  /** The grace a held post counts again from its standing by. */
  grace_ms: number;
}

export interface AirState {
  air_sim: AirSim;
}

type State = AirState & DeskState & ViewState & SignInState;
type AirCtx = Ctx<State>;

const GRACE_MS = 60_000;
const PREPARING = 'This window is preparing: it shows the live desk but cannot change what is on air. Switch it to Live first.';
const NO_PLAYOUT = 'This station has no playout layer, so there is no automation to hand the air to.';

const keeping = (s: Source) => (s.role === 'presenter' || s.role === 'dj') && s.on_air;
const hostOf = (state: State, key: string | null | undefined) =>
  key ? state.view.sources.find((s) => s.role === 'source' && s.source?.key === key) : undefined;

function refusePreparing(who: Who): void {
  if (who.kind === 'staff' && who.key.preparing) throw new Refusal(409, PREPARING);
}

/** Puts a host on air by the schedule or a press: automation gives the air back. */
function putOn(state: State, host: Source, post: Post): void {
  host.on_air = true;
  post.state = 'on_air';
  delete post.grace_ends_ms;
  delete post.late_ends_ms;
  delete post.on_air_at_ms;
  if (state.view.mode) state.view.mode = 'live';
}

/** Runs the post and the lost link on to `now`: what the clock brought is kept as the state it made. */
export function settleAir(state: State, now: number): boolean {
  const { view } = state;
  const sim = state.air_sim;
  let changed = false;
  if (sim.automation_at_ms !== null && now >= sim.automation_at_ms) {
    if (view.mode) view.mode = 'auto';
    sim.automation_at_ms = null;
    changed = true;
  }
  const post = view.post;
  if (!post) return changed;
  const holders = view.sources.filter((s) => keeping(s) && !(s.role === 'source')).map((s) => s.name);
  if (JSON.stringify(holders) !== JSON.stringify(post.holders ?? [])) {
    post.holders = holders;
    changed = true;
  }
  const lost = post.link_lost;
  if (lost) {
    if (now >= lost.place_kept_until_ms) {
      // The station lets the place go when its time runs out.
      post.link_lost = null;
      if (post.state === 'link_lost') post.state = 'not_connected';
      changed = true;
    } else if (!lost.covered && view.mode && now >= lost.covers_ms && post.holders.length === 0) {
      lost.covered = true;
      view.mode = 'auto';
      changed = true;
    }
  }
  const host = hostOf(state, post.source);
  if (host && !host.on_air && post.state === 'standing_by' && !post.held_by && post.holders.length === 0) {
    const due = [post.grace_ends_ms, post.late_ends_ms, post.on_air_at_ms].filter((t): t is number => typeof t === 'number');
    if (due.some((t) => now >= t)) {
      putOn(state, host, post);
      changed = true;
    }
  }
  return changed;
}

function answerView(ctx: AirCtx, who: Who, extra: Record<string, unknown> | null = null): void {
  ctx.store.changed(STUDIO);
  const view = viewFor(ctx.store, ctx.clock.now(), who);
  sendJson(ctx.res, 200, extra ? { ...extra, view } : view);
}

// ---- The air's requests ---------------------------------------------------------------------

function playoutMode(ctx: AirCtx, who: Who, mode: unknown): void {
  const { view } = ctx.store.state;
  if (mode !== 'auto' && mode !== 'live') throw new Refusal(400, 'The mode is auto or live.', 'mode');
  refusePreparing(who);
  if (!view.mode) throw new Refusal(409, NO_PLAYOUT);
  view.mode = mode;
  ctx.store.state.air_sim.automation_at_ms = null;
  answerView(ctx, who);
}

function endShow(ctx: AirCtx, who: Who): void {
  const { state } = ctx.store;
  const { view } = state;
  const now = ctx.clock.now();
  refusePreparing(who);
  if (!view.desk.reachable) throw new Refusal(503, view.desk.error || 'The desk is not answering.');
  settleAir(state, now);
  const post = view.post;
  const host = hostOf(state, post?.source);
  const passTo = post && host && post.state === 'standing_by' && !host.on_air ? host : null;
  const onAir = view.sources.filter((s) => s.on_air && s !== passTo);
  for (const s of onAir) s.on_air = false;
  for (const c of view.carts?.sounding ?? []) if (!c.cue) c.stopping = true;
  let automationIn: number | null = null;
  if (passTo && post) {
    putOn(state, passTo, post);
    post.holders = [];
  } else if (view.mode === 'auto') {
    automationIn = 0;
  } else if (view.mode) {
    const stored = view.desk.delay;
    const held = stored ? delayAt(stored, state.desk_sim.delay_from_ms, now).delay_ms : 0;
    automationIn = held;
    if (held <= 0) view.mode = 'auto';
    else state.air_sim.automation_at_ms = now + held;
  }
  answerView(ctx, who, { off_air: onAir.length, passed_to: passTo?.name ?? null, automation_in_ms: automationIn });
}

function hold(ctx: AirCtx, who: Who, on: boolean): void {
  const { state } = ctx.store;
  if (!canRun(who)) throw new Refusal(403, 'Only a producer or an admin can hold the handover.');
  settleAir(state, ctx.clock.now());
  const post = state.view.post;
  if (!post?.show) throw new Refusal(409, 'There is no handover to hold.');
  if (on) {
    if (post.held_by) throw new Refusal(409, `The handover is already held by ${post.held_by}.`);
    post.held_by = who.kind === 'staff' ? who.account.username : 'station key';
    delete post.grace_ends_ms;
  } else {
    if (!post.held_by) throw new Refusal(409, 'The handover is not held.');
    post.held_by = null;
    if (post.state === 'standing_by' && post.show.started) {
      const from = Math.max(post.show.start_ms, post.standing_since_ms ?? post.show.start_ms);
      post.grace_ends_ms = Math.max(ctx.clock.now(), from + state.air_sim.grace_ms);
    }
  }
  answerView(ctx, who);
}

function go(ctx: AirCtx, who: Who, key: string): void {
  const { state } = ctx.store;
  refusePreparing(who);
  settleAir(state, ctx.clock.now());
  const post = state.view.post;
  const host = hostOf(state, key);
  if (!host) throw new Refusal(404, 'No own studio is connected with that key.');
  if (host.on_air) throw new Refusal(409, `${host.name} is already on air.`);
  if (!post || post.source !== key || post.state !== 'standing_by') throw new Refusal(409, `${host.name} is not standing by for the next show.`);
  putOn(state, host, post);
  answerView(ctx, who);
}

function notYet(ctx: AirCtx, who: Who, key: string): void {
  const { state } = ctx.store;
  refusePreparing(who);
  settleAir(state, ctx.clock.now());
  const post = state.view.post;
  if (!post || post.source !== key || (post.late_ends_ms == null && post.on_air_at_ms == null)) {
    throw new Refusal(409, 'No count is running for that host.');
  }
  delete post.late_ends_ms;
  delete post.on_air_at_ms;
  answerView(ctx, who);
}

function offAir(ctx: AirCtx, who: Who, key: string): void {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  refusePreparing(who);
  settleAir(state, now);
  const post = state.view.post;
  const lost = post?.link_lost;
  if (!post || !lost || lost.key_id !== key) throw new Refusal(409, 'That host’s link is not lost: there is no place to let go.');
  const covered = lost.covered || (!!state.view.mode && post.holders.length === 0);
  if (covered && state.view.mode) state.view.mode = 'auto';
  post.link_lost = null;
  if (post.state === 'link_lost') post.state = 'not_connected';
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 200, { covered });
}

// ---- Controls ----------------------------------------------------------------------------------

const num = (body: Record<string, unknown>, field: string): number | undefined => {
  const v = body[field];
  if (v === undefined || v === null) return undefined;
  if (typeof v !== 'number' || !Number.isFinite(v)) throw new Refusal(400, `${field} is a number of milliseconds.`, field);
  return v;
};

/** Sets the post at once; times are given from now, on the station's clock. */
function controlPost(ctx: AirCtx, body: Record<string, unknown>): Post | null {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  if (body.post === null) {
    state.view.post = null;
    ctx.store.changed(STUDIO);
    return null;
  }
  const at = (field: string) => {
    const v = num(body, field);
    return v === undefined ? undefined : now + v;
  };
  const start = at('start_in_ms') ?? now;
  const post: Post = {
    show: { name: String(body.show_name ?? 'Night Shift'), slug: String(body.show_slug ?? 'night-shift'), start_ms: start, started: start <= now },
    state: (body.state as Post['state']) ?? 'standing_by',
    source: typeof body.source === 'string' ? body.source : null,
    source_name: typeof body.source_name === 'string' ? body.source_name : null,
    held_by: typeof body.held_by === 'string' ? body.held_by : null,
    holders: [],
    link_lost: null,
  };
  const since = at('standing_since_in_ms');
  if (since !== undefined) post.standing_since_ms = since;
  const grace = at('grace_in_ms');
  if (grace !== undefined) post.grace_ends_ms = grace;
  const late = at('late_in_ms');
  if (late !== undefined) post.late_ends_ms = late;
  const onAirAt = at('on_air_in_ms');
  if (onAirAt !== undefined) post.on_air_at_ms = onAirAt;
  state.view.post = post;
  settleAir(state, now);
  ctx.store.changed(STUDIO);
  return post;
}

/** The host's own studio loses its link: its strip goes, its place is kept. */
function controlLose(ctx: AirCtx, body: Record<string, unknown>): Post {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  const key = body.key;
  if (typeof key !== 'string') throw new Refusal(400, 'Give the own studio’s key.', 'key');
  const host = hostOf(state, key);
  if (!host) throw new Refusal(404, 'No own studio is connected with that key.', 'key');
  const post = state.view.post ?? controlPost(ctx, { source: key, source_name: host.name, state: 'on_air' })!;
  const wasOn = host.on_air;
  state.view.sources = state.view.sources.filter((s) => s !== host);
  const nobodyElse = !state.view.sources.some(keeping);
  const coversIn = num(body, 'covers_in_ms') ?? 0;
  const covered = !!state.view.mode && wasOn && nobodyElse && coversIn <= 0;
  if (covered) state.view.mode = 'auto';
  post.link_lost = {
    key_id: key, name: host.name, lost_ms: now, place_kept_until_ms: now + (num(body, 'keep_ms') ?? 120_000),
    covered, covers_ms: now + coversIn,
  };
  if (post.source === key) post.state = 'link_lost';
  ctx.store.changed(STUDIO);
  return post;
}

/** The host connects again: back on air when nobody else keeps it, else standing by. */
function controlReconnect(ctx: AirCtx, body: Record<string, unknown>): Source {
  const { state } = ctx.store;
  const post = state.view.post;
  const lost = post?.link_lost;
  if (!post || !lost || lost.key_id !== body.key) throw new Refusal(409, 'That host’s link is not lost.', 'key');
  const used = new Set(state.view.sources.map((s) => s.slot));
  const slot = Number.isInteger(body.slot) ? (body.slot as number) : [5, 1, 2, 3, 4].find((n) => !used.has(n)) ?? 5;
  const someone = state.view.sources.some(keeping);
  const host: Source = {
    identity: `source-${lost.key_id}`, name: lost.name, role: 'source', slot, on_air: !someone, mute: false, cue: false,
    present: true, away_ms: 0, linked: true, lufs: -20, lufs_peak: -14,
    source: { key: lost.key_id, show: post.show.slug, way: 'srt', format: 'AAC 128k', connected_ms: 0, leveller_db: 0, monitor: true },
    caller: null,
  };
  state.view.sources = [...state.view.sources, host];
  if (!someone) {
    post.link_lost = null;
    if (post.source === lost.key_id) post.state = 'on_air';
    if (state.view.mode) state.view.mode = 'live';
  } else if (post.source === lost.key_id) {
    post.state = 'standing_by';
  }
  ctx.store.changed(STUDIO);
  return host;
}

export const airArea: Area<AirState, DeskState & ViewState & SignInState, Who> = {
  name: 'air',
  seed: () => ({ air_sim: { automation_at_ms: null, grace_ms: GRACE_MS } }),
  start(core) {
    // The counts settle as each view goes out, so the clock alone moves them.
    addViewPart(core.store, (view: StudioView, now: number) => {
      const state = core.store.state as unknown as State;
      if (!settleAir(state, now)) return view;
      const stored = state.view;
      const onAir = new Map(stored.sources.map((s) => [s.identity, s.on_air]));
      return {
        ...view, mode: stored.mode, post: stored.post && structuredClone(stored.post),
        sources: view.sources.filter((s) => onAir.has(s.identity)).map((s) => ({ ...s, on_air: onAir.get(s.identity)! })),
      };
    });
    return {};
  },
  api: [
    { method: 'POST', path: `${api}/playout/mode`, run: async (ctx, who) => playoutMode(ctx, who, (await ctx.body()).mode) },
    { method: 'POST', path: `${api}/show/end`, run: (ctx, who) => endShow(ctx, who) },
    { method: 'POST', path: `${api}/air/post/hold`, run: (ctx, who) => hold(ctx, who, true) },
    { method: 'DELETE', path: `${api}/air/post/hold`, run: (ctx, who) => hold(ctx, who, false) },
    { method: 'POST', path: `${api}/sources/{key}/go`, run: (ctx, who) => go(ctx, who, ctx.params.key) },
    { method: 'POST', path: `${api}/sources/{key}/not-yet`, run: (ctx, who) => notYet(ctx, who, ctx.params.key) },
    { method: 'POST', path: `${api}/sources/{key}/off-air`, run: (ctx, who) => offAir(ctx, who, ctx.params.key) },
  ],
  controls: [
    { method: 'POST', path: '/__demo/air/post', run: async (ctx) => sendJson(ctx.res, 200, { post: controlPost(ctx, await ctx.body()) }) },
    { method: 'POST', path: '/__demo/air/lose', run: async (ctx) => sendJson(ctx.res, 200, { post: controlLose(ctx, await ctx.body()) }) },
    { method: 'POST', path: '/__demo/air/reconnect', run: async (ctx) => sendJson(ctx.res, 200, { source: controlReconnect(ctx, await ctx.body()) }) },
  ],
};
