// Callers: the call-in queue and the screener's commands. A call moves
// waiting → screening → ready (on strip 4, a source of role caller) → cued or
// on air by the desk's own commands; the presenter may decline it (the desk
// stops taking callers until the next send), the screener may put it back,
// drop it, or let a dropped link's held place go. A dropped link keeps its
// place for five minutes of the station's clock and comes back at its number.
// With the queue filling by itself, a new caller calls every so often up to a
// cap; it is off until the control API turns it on.
import type { Caller, Source, StudioView } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Core, Ctx } from '../core/area.ts';
import { optionalText, Refusal, sendJson } from '../core/http.ts';
import type { DeskState } from './desk.ts';
import { refusePreparing } from './desk.ts';
import type { SignInState, Who } from './sign-in.ts';
import { addViewPart, STUDIO, viewFor, type State as ViewState } from './studio-view.ts';

/** How long a dropped link's place is held. */
export const HOLD_MS = 5 * 60_000;
/** The caller's strip. */
export const CALLER_STRIP = 4;
const LINE_MOST = 200;
const NOTE_MOST = 1000;
const NAME_MOST = 120;

export interface CallersSim {
  /** The queue fills by itself. */
  auto: boolean;
  every_ms: number;
  cap: number;
  /** When the next caller calls, while filling. */
  next_ms: number | null;
  /** How many callers the queue has made by itself. */
  made: number;
}

export interface CallersState {
  callers_sim: CallersSim;
}

type State = CallersState & DeskState & ViewState & SignInState;
type CallersCtx = Ctx<State>;

const OPS = ['screen', 'send', 'back', 'drop', 'decline', 'release', 'notes'] as const;
type Op = (typeof OPS)[number];

/** Who calls when the queue fills by itself: every fourth without consent, every fifth banned before. */
const ROSTER: { name: string; topic: string }[] = [
  { name: 'Jo from Hebden Bridge', topic: 'Parking on the high street' },
  { name: 'Amir in Otley', topic: 'The cycle lane plans' },
  { name: 'Beth', topic: '' },
  { name: 'Colin from Ilkley', topic: 'Why the buses are late again' },
  { name: 'Dee in Keighley', topic: 'My allotment flooded' },
  { name: 'Femi from Bradford', topic: 'A song request for my mum' },
  { name: 'Gwen', topic: 'The library opening hours' },
  { name: 'Hal in Skipton', topic: 'Potholes on the A65' },
];

// ---- The queue ------------------------------------------------------------------------

function newCaller(state: State, identity: string, now: number, given: Partial<Caller>): Caller {
  const ordinal = Math.max(0, ...state.view.callers.map((c) => c.ordinal)) + 1;
  return {
    identity, name: `Caller ${ordinal}`, name_on_air: '', ordinal, topic: '', line: '', note: '',
    arrived_ms: now, since_ms: now, dropped_ms: null, consent: { by: 'caller', at_ms: now },
    state: 'waiting', slot: null, on_air: false, cue: false, declined: null,
    present: true, linked: true, banned_before: null, lufs: -23, ...given,
  };
}

function callerOf(state: State, body: Record<string, unknown>): Caller {
  const identity = body.identity;
  if (typeof identity !== 'string' || !identity) throw new Refusal(400, 'Say which caller: identity.', 'identity');
  const c = state.view.callers.find((x) => x.identity === identity);
  if (!c) throw new Refusal(404, `Nobody in the queue is ${identity}.`, 'identity');
  return c;
}

const stripSource = (state: State, c: Caller) =>
  state.view.sources.find((s) => s.identity === c.identity && s.role === 'caller') ?? null;

function leaveStrip(state: State, c: Caller): void {
  state.view.sources = state.view.sources.filter((s) => !(s.identity === c.identity && s.role === 'caller'));
  c.slot = null;
  c.on_air = false;
  c.cue = false;
}

function endCall(state: State, c: Caller): void {
  leaveStrip(state, c);
  state.view.callers = state.view.callers.filter((x) => x !== c);
  state.desk_sim.talk = state.desk_sim.talk.filter((t) => t.from !== c.identity && t.to !== c.identity);
}

function firstName(name: string): string {
  return name.trim().split(/\s+/)[0] || name;
}

/**
 * What the clock has moved on its own: a caller on the strip follows the
 * desk's On and Cue (and is taken once either opens); a held place runs out.
 * Answers whether anything changed.
 */
export function settleCallers(state: State, now: number): boolean {
  let changed = false;
  for (const c of [...state.view.callers]) {
    if (c.dropped_ms !== null && now - c.dropped_ms >= HOLD_MS) {
      endCall(state, c);
      changed = true;
      continue;
    }
    const s = stripSource(state, c);
    if (c.slot !== null && !s) {
      // The desk ended the pass: the call is over.
      endCall(state, c);
      changed = true;
      continue;
    }
    if (!s) continue;
    if (s.on_air !== c.on_air || s.cue !== c.cue) {
      c.on_air = s.on_air;
      c.cue = s.cue;
      changed = true;
    }
    if ((s.on_air || s.cue) && s.caller && !s.caller.taken) {
      s.caller.taken = true;
      c.declined = null;
      changed = true;
    }
  }
  return changed;
}

function fill(state: State, identity: () => string, now: number): boolean {
  const sim = state.callers_sim;
  if (!sim.auto) return false;
  if (sim.next_ms === null) sim.next_ms = now + sim.every_ms;
  let added = false;
  while (sim.next_ms !== null && now >= sim.next_ms && state.view.callers.length < sim.cap) {
    const n = sim.made++;
    const who = ROSTER[n % ROSTER.length];
    const at = sim.next_ms;
    state.view.callers.push(newCaller(state, identity(), at, {
      name: who.name, topic: who.topic, lufs: -26 + (n % 5),
      consent: n % 4 === 3 ? null : { by: 'caller', at_ms: at },
      banned_before: n % 5 === 4 ? { date: '2026-03-14', reason: 'Abuse of another caller' } : null,
    }));
    sim.next_ms += sim.every_ms;
    added = true;
  }
  // A full queue waits: the next caller calls a while after a place frees.
  if (state.view.callers.length >= sim.cap && sim.next_ms !== null && now >= sim.next_ms) sim.next_ms = now + sim.every_ms;
  return added;
}

// ---- The screener's commands -------------------------------------------------------------

function words(body: Record<string, unknown>, field: string, most: number, label: string): string {
  const v = body[field];
  if (typeof v !== 'string') throw new Refusal(400, `Give ${label} as text.`, field);
  if ([...v].length > most) throw new Refusal(422, `Keep ${label} to ${most} characters.`, field);
  return v;
}

/** The station's notices of the studio are few: the oldest go. */
const NOTICES_KEPT = 20;

function send(state: State, c: Caller, now: number, id: string): void {
  if (c.dropped_ms !== null) throw new Refusal(409, `${c.name}’s link has dropped: they cannot go to the desk until they call again.`);
  if (!c.consent) throw new Refusal(409, `${c.name} has no consent to record on file, so they cannot go to the desk.`);
  const holder = state.view.sources.find((s) => s.slot === CALLER_STRIP && s.identity !== c.identity);
  if (holder) {
    throw new Refusal(409, holder.role === 'caller'
      ? `Strip ${CALLER_STRIP} already holds a caller, ${holder.caller?.name_on_air || holder.name}: put them on air or drop the call first.`
      : `Strip ${CALLER_STRIP} is taken by ${holder.name}.`);
  }
  const taken = state.view.step?.step === 'callers';
  const facts = { name_on_air: c.name_on_air || firstName(c.name), sent: true, taken, line: c.line, note: c.note };
  const was = stripSource(state, c);
  if (was) {
    // Sent again after a decline: the same strip, ready once more.
    was.caller = { ...facts, taken: was.caller?.taken ?? taken };
  } else {
    const source: Source = {
      identity: c.identity, name: c.name, role: 'caller', slot: CALLER_STRIP, on_air: false, mute: false, cue: false,
      present: c.present, away_ms: 0, linked: c.linked, lufs: c.lufs, lufs_peak: c.lufs === null ? null : c.lufs + 6,
      source: null, caller: facts,
    };
    state.view.sources = [...state.view.sources, source];
  }
  Object.assign(c, { state: 'ready', slot: CALLER_STRIP, since_ms: now, declined: null });
  state.view.desk_taking_callers = true;
  // The desk tells of it by its own toast; the notice is for whatever else listens.
  state.view.notices = [...state.view.notices, {
    id, surface: 'desk' as const, kind: 'caller.ready', at_ms: now, tone: 'good',
    title: `${facts.name_on_air} is ready for you · strip ${CALLER_STRIP}`, message: [c.line, c.note].filter(Boolean).join(' · '),
  }].slice(-NOTICES_KEPT);
}

function command(ctx: CallersCtx, who: Who, body: Record<string, unknown>): void {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  const op = body.op;
  if (!OPS.includes(op as Op)) {
    throw new Refusal(400, typeof op === 'string' ? `The screener has no command ${op}.` : 'Say which command: op.', 'op');
  }
  settleCallers(state, now);
  const c = callerOf(state, body);
  // Check the request whole before anything else refuses it.
  let act: () => void;
  switch (op as Op) {
    case 'screen':
      act = () => {
        if (c.state !== 'waiting') throw new Refusal(409, `${c.name} is not waiting: they are ${c.state}.`);
        Object.assign(c, { state: 'screening', since_ms: now });
      };
      break;
    case 'send':
      act = () => send(state, c, now, ctx.store.nextId('notice'));
      break;
    case 'back':
      act = () => {
        if (c.on_air) throw new Refusal(409, `${c.name} is on air: take them off air first.`);
        leaveStrip(state, c);
        Object.assign(c, { state: 'waiting', since_ms: now, declined: null });
      };
      break;
    case 'drop':
      act = () => endCall(state, c);
      break;
    case 'decline': {
      const reason = body.reason === undefined ? '' : words(body, 'reason', LINE_MOST, 'the reason');
      act = () => {
        if (c.state !== 'ready') throw new Refusal(409, `${c.name} is not ready on the desk.`);
        c.declined = { at_ms: now, reason };
        state.view.desk_taking_callers = false;
      };
      break;
    }
    case 'release':
      act = () => {
        if (c.dropped_ms === null) throw new Refusal(409, `${c.name}’s link has not dropped: there is no held place to let go.`);
        endCall(state, c);
      };
      break;
    case 'notes': {
      const line = words(body, 'line', LINE_MOST, 'the line');
      const note = words(body, 'note', NOTE_MOST, 'the note');
      const nameOnAir = words(body, 'name_on_air', NAME_MOST, 'the name on air');
      act = () => {
        Object.assign(c, { line, note, name_on_air: nameOnAir });
        const s = stripSource(state, c);
        if (s?.caller) s.caller = { ...s.caller, line, note, name_on_air: nameOnAir || firstName(c.name) };
      };
      break;
    }
  }
  refusePreparing(who);
  act!();
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 200, viewFor(ctx.store, now, who));
}

// ---- The control API ----------------------------------------------------------------------

const STATION: Who = { kind: 'station' };

function flag(body: Record<string, unknown>, field: string): boolean | undefined {
  const v = body[field];
  if (v !== undefined && typeof v !== 'boolean') throw new Refusal(400, `${field} is true or false.`, field);
  return v;
}

function whole(body: Record<string, unknown>, field: string, least: number): number | undefined {
  const v = body[field];
  if (v === undefined) return undefined;
  if (!Number.isSafeInteger(v) || (v as number) < least) throw new Refusal(400, `${field} is a whole number from ${least}.`, field);
  return v as number;
}

function bringCaller(ctx: CallersCtx, body: Record<string, unknown>): Caller {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  const name = optionalText(body, 'name');
  const topic = optionalText(body, 'topic');
  const consent = flag(body, 'consent');
  const banned = body.banned_before;
  if (banned !== undefined && banned !== null
    && (typeof banned !== 'object' || typeof (banned as { date?: unknown }).date !== 'string' || typeof (banned as { reason?: unknown }).reason !== 'string')) {
    throw new Refusal(400, 'banned_before is null or { date, reason }.', 'banned_before');
  }
  const ago = whole(body, 'waited_ms', 0) ?? 0;
  const given: Partial<Caller> = {
    arrived_ms: now - ago, since_ms: now - ago,
    consent: consent === false ? null : { by: 'caller', at_ms: now - ago },
    banned_before: (banned as Caller['banned_before']) ?? null,
  };
  if (name !== undefined) given.name = name;
  if (topic !== undefined) given.topic = topic;
  const caller = newCaller(state, ctx.store.nextId('caller'), now, given);
  state.view.callers.push(caller);
  ctx.store.changed(STUDIO);
  return caller;
}

/** A caller's link drops or comes back, their level moves. */
function steerCaller(ctx: CallersCtx, identity: string, body: Record<string, unknown>): Caller {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  settleCallers(state, now);
  const c = callerOf(state, { identity });
  const dropped = flag(body, 'dropped');
  const linked = flag(body, 'linked');
  const lufs = body.lufs;
  if (lufs !== undefined && lufs !== null && typeof lufs !== 'number') throw new Refusal(400, 'lufs is a number or null.', 'lufs');
  if (dropped !== undefined) {
    c.dropped_ms = dropped ? (c.dropped_ms ?? now) : null;
    c.present = !dropped;
    c.linked = !dropped;
  }
  if (linked !== undefined) c.linked = linked;
  if (lufs !== undefined) c.lufs = lufs as number | null;
  const s = stripSource(state, c);
  if (s) Object.assign(s, { present: c.present, linked: c.linked, lufs: c.lufs });
  ctx.store.changed(STUDIO);
  return c;
}

function seatScreener(ctx: CallersCtx, body: Record<string, unknown>): StudioView['seats'] {
  const seats = ctx.store.state.view.seats;
  const identity = body.identity;
  if (identity !== null && (typeof identity !== 'string' || !identity)) throw new Refusal(400, 'identity is text, or null for an empty seat.', 'identity');
  const name = optionalText(body, 'name');
  seats.screener = identity;
  seats.screener_name = identity === null ? null : name ?? identity;
  ctx.store.changed(STUDIO);
  return seats;
}

function steerAuto(ctx: CallersCtx, body: Record<string, unknown>): CallersSim {
  const sim = ctx.store.state.callers_sim;
  const on = flag(body, 'on');
  const every = whole(body, 'every_ms', 1000);
  const cap = whole(body, 'cap', 1);
  if (every !== undefined) sim.every_ms = every;
  if (cap !== undefined) sim.cap = cap;
  if (on !== undefined) {
    sim.auto = on;
    sim.next_ms = on ? ctx.clock.now() + sim.every_ms : null;
  }
  ctx.store.changed(STUDIO);
  return sim;
}

function started(core: Core<State>) {
  const { store, clock } = core;
  addViewPart(store, (view: StudioView, now: number) => {
    // A test's clock stands still between its moves: the queue fills as each view goes out too.
    const filled = fill(store.state, () => store.nextId('caller'), now);
    if (!settleCallers(store.state, now) && !filled) return view;
    if (filled) return { ...view, callers: structuredClone(store.state.view.callers) };
    // The levels were worked out already: only what the settling moved is taken over.
    const stored = store.state.view;
    const callers = new Map(stored.callers.map((c) => [c.identity, c]));
    const sources = new Map(stored.sources.map((x) => [x.identity, x]));
    return {
      ...view,
      callers: view.callers.filter((c) => callers.has(c.identity))
        .map((c) => ({ ...c, on_air: callers.get(c.identity)!.on_air, cue: callers.get(c.identity)!.cue, declined: callers.get(c.identity)!.declined })),
      sources: view.sources.filter((x) => sources.has(x.identity))
        .map((x) => ({ ...x, caller: sources.get(x.identity)!.caller && { ...sources.get(x.identity)!.caller! } })),
    };
  });
  clock.onTick(() => {
    const now = clock.now();
    const a = fill(store.state, () => store.nextId('caller'), now);
    const b = settleCallers(store.state, now);
    if (a || b) store.changed(STUDIO);
  });
}

export const callersArea: Area<CallersState, DeskState & ViewState & SignInState, Who> = {
  name: 'callers',
  seed: () => ({ callers_sim: { auto: false, every_ms: 45_000, cap: 8, next_ms: null, made: 0 } }),
  start: (core) => started(core as Core<State>),
  api: [
    { method: 'POST', path: `${api}/screener/commands`, run: async (ctx, who) => command(ctx as CallersCtx, who, await ctx.body()) },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/callers',
      async run(ctx) {
        sendJson(ctx.res, 201, { caller: bringCaller(ctx as CallersCtx, await ctx.body()) });
      },
    },
    {
      method: 'POST', path: '/__demo/callers/auto',
      async run(ctx) {
        sendJson(ctx.res, 200, { auto: steerAuto(ctx as CallersCtx, await ctx.body()) });
      },
    },
    {
      method: 'POST', path: '/__demo/callers/{identity}',
      async run(ctx) {
        sendJson(ctx.res, 200, { caller: steerCaller(ctx as CallersCtx, ctx.params.identity, await ctx.body()) });
      },
    },
    {
      method: 'POST', path: '/__demo/screener',
      async run(ctx) {
        const seats = seatScreener(ctx as CallersCtx, await ctx.body());
        sendJson(ctx.res, 200, { seats, view: viewFor(ctx.store, ctx.clock.now(), STATION) });
      },
    },
  ],
};
