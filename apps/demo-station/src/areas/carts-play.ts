// Carts sounding through the desk: fire, cue, stop last, fade all and clear
// the cue, every sound timed on the station's clock. A one-shot or a sweeper
// ends after its length; a bed loops (no end) until it is stopped; a fade
// ends everything a few seconds on. The carts status in each view is worked
// out as it goes out: what still sounds, the open mics that duck the beds,
// the files gone, the desk's answer. Controls change the catalogue (and its
// version), take the desk or the whole status away, and count an import.
import type { Cart, CartBank, CartCommand, CartMode, CartsStatus, SoundingEntry, StudioView } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CartsState } from './carts.ts';
import type { SignInState, Who } from './sign-in.ts';
import { addViewPart, STUDIO, viewFor, type State as ViewState } from './studio-view.ts';

export interface CartSim {
  /** The desk's own refusal for carts (null: carts sound when the desk answers). */
  desk_error: string | null;
  /** Carts loaded so far and in all, while an import runs. */
  importing: [number, number] | null;
  /** The next player's number. */
  players: number;
}

export interface CartsPlayState {
  cart_sim: CartSim;
}

type State = CartsPlayState & CartsState & ViewState & SignInState;
type PlayCtx = Ctx<State>;

/** How long a fade takes. */
export const FADE_MS = 3000;
const OPS = ['toggle', 'cue', 'stop_last', 'fade_all', 'clear_cue'] as const;
const MODES: CartMode[] = ['one_shot', 'bed', 'sweeper'];
const POOLS: Record<CartMode, string> = { one_shot: 'one-shots', bed: 'beds', sweeper: 'sweepers' };

export const REFUSALS = {
  preparing: 'This window is preparing: it cannot fire carts. Switch it to Live first.',
  noCarts: 'This station has no carts.',
  deskDown: 'The desk is not answering, so no cart can sound.',
  unknown: (id: string) => `No cart here has the id ${id}.`,
  noFile: (label: string) => `“${label}” has no file. Re-link it in the library.`,
};

const fileOf = (id: string) => `carts/${id}.flac`;
const hasFile = (c: Cart) => !c.missing && !!c.file;

/** What still sounds at `now`: a sound past its end is over. */
const stillSounding = (sounding: SoundingEntry[], now: number) => sounding.filter((e) => e.ends_ms === null || e.ends_ms > now);

/** Why carts cannot sound now, or null. */
function deskRefusal(state: State): string | null {
  const desk = state.view.desk;
  if (!desk.reachable) return desk.error || REFUSALS.deskDown;
  return state.cart_sim.desk_error;
}

/** The carts status as the view goes out at `now`. */
function statusAt(state: State, view: StudioView, now: number): StudioView {
  const stored = view.carts;
  if (!stored) return view;
  const modeOf = (id: string) => state.carts.carts.find((c) => c.id === id)?.mode;
  const sounding = stillSounding(stored.sounding, now);
  const onAir = sounding.filter((e) => !e.cue && !e.stopping);
  const mic_open = view.sources.some((s) => s.on_air && !s.mute && s.present);
  const sweeper = onAir.some((e) => modeOf(e.cart) === 'sweeper');
  const bed = onAir.some((e) => modeOf(e.cart) === 'bed');
  const refusal = deskRefusal(state);
  const carts: CartsStatus = {
    version: state.carts.version,
    sounding,
    missing: state.carts.carts.filter((c) => !hasFile(c)).map((c) => c.id),
    mic_open,
    ducked: bed && (mic_open || sweeper),
    desk: refusal === null,
    desk_error: refusal,
  };
  if (state.cart_sim.importing) carts.importing = state.cart_sim.importing;
  return { ...view, carts };
}

// ---- Commands -----------------------------------------------------------------------------

function entry(state: State, cart: Cart, cue: boolean, now: number): SoundingEntry {
  const player = `p${++state.cart_sim.players}`;
  return {
    cart: cart.id, label: cart.label, cue, stopping: false, started_ms: now,
    ends_ms: cart.mode === 'bed' ? null : now + cart.duration_ms, player, pool: POOLS[cart.mode],
  };
}

/** The last entry that matches, or -1. */
function lastIndex(sounding: SoundingEntry[], match: (e: SoundingEntry) => boolean): number {
  for (let i = sounding.length - 1; i >= 0; i--) if (match(sounding[i])) return i;
  return -1;
}

function readCommand(state: State, body: Record<string, unknown>): { command: CartCommand; cart: Cart | null } {
  const op = body.op;
  if (!OPS.includes(op as (typeof OPS)[number])) {
    throw new Refusal(400, typeof op === 'string' ? `The carts have no command ${op}.` : 'Say which command: op.', 'op');
  }
  if (op !== 'toggle' && op !== 'cue') return { command: { op } as CartCommand, cart: null };
  const id = body.cart;
  if (typeof id !== 'string' || !id) throw new Refusal(400, 'Give the cart’s id as text.', 'cart');
  const cart = state.carts.carts.find((c) => c.id === id);
  if (!cart) throw new Refusal(404, REFUSALS.unknown(id), 'cart');
  return { command: { op, cart: id }, cart };
}

function command(ctx: PlayCtx, who: Who, body: Record<string, unknown>): void {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  const { command: c, cart } = readCommand(state, body);
  if (who.kind === 'staff' && who.key.preparing) throw new Refusal(409, REFUSALS.preparing);
  const status = state.view.carts;
  if (!status) throw new Refusal(409, REFUSALS.noCarts);
  const refusal = deskRefusal(state);
  if (refusal !== null) throw new Refusal(503, refusal);
  if (cart && !hasFile(cart)) throw new Refusal(409, REFUSALS.noFile(cart.label), 'cart');

  let sounding = stillSounding(status.sounding, now);
  switch (c.op) {
    case 'toggle': {
      // A cart on air stops; otherwise it starts (a cued one goes on air beside its cue).
      const at = lastIndex(sounding, (e) => e.cart === cart!.id && !e.cue && !e.stopping);
      sounding = at >= 0 ? sounding.filter((_, i) => i !== at) : [...sounding, entry(state, cart!, false, now)];
      break;
    }
    case 'cue': {
      // One cart in the headphones at a time; cueing the cued cart again ends its cue.
      const again = sounding.some((e) => e.cue && e.cart === cart!.id);
      sounding = sounding.filter((e) => !e.cue);
      if (!again) sounding.push(entry(state, cart!, true, now));
      break;
    }
    case 'stop_last': {
      const at = lastIndex(sounding, (e) => !e.cue && !e.stopping);
      if (at >= 0) sounding = sounding.filter((_, i) => i !== at);
      break;
    }
    case 'fade_all':
      sounding = sounding.map((e) => ({
        ...e, stopping: true, ends_ms: Math.min(e.ends_ms ?? Number.MAX_SAFE_INTEGER, now + FADE_MS),
      }));
      break;
    case 'clear_cue':
      sounding = sounding.filter((e) => !e.cue);
      break;
  }
  status.sounding = sounding;
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 200, viewFor(ctx.store, now, who));
}

// ---- Controls --------------------------------------------------------------------------------

const CONTROL_FIELDS = ['bank', 'lost', 'relinked', 'importing', 'desk_error', 'status'];

function cartOf(state: State, id: unknown, field: string): Cart {
  const cart = typeof id === 'string' ? state.carts.carts.find((c) => c.id === id) : undefined;
  if (!cart) throw new Refusal(400, `${field} is the id of a cart.`, field);
  return cart;
}

/** A bank made anew, with its carts in slots 1, 2, 3 … */
function readBank(body: unknown): { bank: CartBank; carts: Cart[] } {
  const b = body as Record<string, unknown> | null;
  if (!b || typeof b !== 'object' || Array.isArray(b)) throw new Refusal(400, 'bank is an object.', 'bank');
  const number = b.number;
  if (!Number.isInteger(number) || (number as number) < 1 || (number as number) > 5) throw new Refusal(400, 'A bank’s number is 1 to 5.', 'bank');
  const show = b.show ?? null;
  if (show !== null && (typeof show !== 'string' || !show)) throw new Refusal(400, 'A bank’s show is a slug, or null for the station.', 'bank');
  if (typeof b.name !== 'string') throw new Refusal(400, 'A bank’s name is text.', 'bank');
  const colour = b.colour_slot;
  if (colour !== undefined && (!Number.isInteger(colour) || (colour as number) < 1 || (colour as number) > 12)) {
    throw new Refusal(400, 'A bank’s colour slot is 1 to 12.', 'bank');
  }
  const list = b.carts ?? [];
  if (!Array.isArray(list) || list.length > 24) throw new Refusal(400, 'A bank’s carts are a list of at most 24.', 'bank');
  const bank: CartBank = { number: number as number, show: show as string | null, name: b.name, ...(colour === undefined ? {} : { colour_slot: colour as number }) };
  const carts = list.map((raw, i): Cart => {
    const c = raw as Record<string, unknown>;
    const mode = (c?.mode ?? 'one_shot') as CartMode;
    if (!c || typeof c.label !== 'string' || !MODES.includes(mode) || !Number.isSafeInteger(c.duration_ms) || (c.duration_ms as number) <= 0) {
      throw new Refusal(400, 'Each cart has a label, a mode and a duration_ms.', 'bank');
    }
    const id = `${show ?? 'station'}-${number}-${i + 1}`;
    const missing = c.missing === true;
    return {
      id, bank: number as number, slot: i + 1, show: show as string | null, label: c.label, mode, duration_ms: c.duration_ms as number,
      ...(typeof c.detail === 'string' ? { detail: c.detail } : {}),
      ...(Number.isSafeInteger(c.ramp_ms) ? { ramp_ms: c.ramp_ms as number } : {}),
      file: missing ? '' : fileOf(id), missing,
    };
  });
  return { bank, carts };
}

function controlCarts(ctx: PlayCtx, body: Record<string, unknown>): void {
  const { state } = ctx.store;
  const unknown = Object.keys(body).find((k) => !CONTROL_FIELDS.includes(k));
  if (unknown) throw new Refusal(400, `The carts control has no member ${unknown}.`, unknown);
  const has = (field: string) => Object.hasOwn(body, field);
  // Check every member before changing anything.
  const changes: (() => void)[] = [];
  if (has('bank')) {
    const { bank, carts } = readBank(body.bank);
    const same = (x: { number?: number; bank?: number; show: string | null }) => (x.number ?? x.bank) === bank.number && x.show === bank.show;
    changes.push(() => {
      state.carts.banks = [...state.carts.banks.filter((b) => !same(b)), bank];
      state.carts.carts = [...state.carts.carts.filter((c) => !same(c)), ...carts];
    });
  }
  if (has('lost')) {
    const cart = cartOf(state, body.lost, 'lost');
    changes.push(() => Object.assign(cart, { missing: true, file: '' }));
  }
  if (has('relinked')) {
    const cart = cartOf(state, body.relinked, 'relinked');
    changes.push(() => Object.assign(cart, { missing: false, file: fileOf(cart.id) }));
  }
  if (has('importing')) {
    const v = body.importing;
    const pair = Array.isArray(v) && v.length === 2 && v.every((n) => Number.isSafeInteger(n) && n >= 0) && v[0] <= v[1];
    if (v !== null && !pair) throw new Refusal(400, 'importing is [loaded, all], or null.', 'importing');
    changes.push(() => {
      state.cart_sim.importing = v as [number, number] | null;
    });
  }
  if (has('desk_error')) {
    const v = body.desk_error;
    if (v !== null && (typeof v !== 'string' || !v)) throw new Refusal(400, 'desk_error is the desk’s sentence, or null.', 'desk_error');
    changes.push(() => {
      state.cart_sim.desk_error = v as string | null;
    });
  }
  if (has('status')) {
    if (typeof body.status !== 'boolean') throw new Refusal(400, 'status is true or false.', 'status');
    const on = body.status;
    changes.push(() => {
      if (!on) state.view.carts = undefined;
      else if (!state.view.carts) {
        state.view.carts = { version: state.carts.version, sounding: [], missing: [], mic_open: false, ducked: false, desk: true, desk_error: null };
      }
    });
  }
  for (const change of changes) change();
  if (has('bank') || has('lost') || has('relinked') || has('importing')) state.carts.version += 1;
  ctx.store.changed(STUDIO);
}

const STATION: Who = { kind: 'station' };

export const cartsPlayArea: Area<CartsPlayState, CartsState & ViewState & SignInState, Who> = {
  name: 'carts-play',
  seed: () => ({ cart_sim: { desk_error: null, importing: null, players: 1 } }),
  start(core) {
    addViewPart(core.store, (view, now) => statusAt(core.store.state, view, now));
  },
  api: [
    { method: 'POST', path: `${api}/carts/commands`, run: async (ctx, who) => command(ctx, who, await ctx.body()) },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/carts',
      async run(ctx) {
        controlCarts(ctx, await ctx.body());
        const { state } = ctx.store;
        const view = viewFor(ctx.store, ctx.clock.now(), STATION);
        sendJson(ctx.res, 200, { catalogue: state.carts, status: view.carts ?? null });
      },
    },
  ],
};
