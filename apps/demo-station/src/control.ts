// The control API under /__demo/: what tests and demos use to steer the station.
// It needs no key; the station listens on loopback only, and so does this.
import type { Caller } from '../../studio/interface/src/lib/records.ts';
import type { Ctx } from './context.ts';
import { checkFault, type Faults } from './faults.ts';
import { readJson, Refusal, sendEmpty, sendJson } from './http.ts';
import { putOnAir } from './onair.ts';
import { signInControls } from './sign-ins.ts';
import type { StoredView } from './state.ts';

export type Control = (ctx: Ctx, body: Record<string, unknown>, faults: Faults) => void;

function setView(ctx: Ctx, body: Record<string, unknown>): void {
  const view = ctx.model.state.view as unknown as Record<string, unknown>;
  for (const key of Object.keys(body)) {
    if (key === 'now_ms') throw new Refusal(400, 'now_ms follows the station clock: move it with /__demo/clock.', key);
    if (!(key in view)) throw new Refusal(400, `The studio view has no field ${key}.`, key);
  }
  Object.assign(view, body);
  ctx.model.changed();
}

function bringCaller(ctx: Ctx, body: Record<string, unknown>): Caller {
  const { model } = ctx;
  const view: StoredView = model.state.view;
  const now = model.now();
  const n = model.state.counter;
  const caller: Caller = {
    identity: model.nextId('caller'),
    name: typeof body.name === 'string' ? body.name : `Caller ${n}`,
    name_on_air: '', ordinal: Math.max(0, ...view.callers.map((c) => c.ordinal)) + 1,
    topic: typeof body.topic === 'string' ? body.topic : '', line: '', note: '',
    arrived_ms: now, since_ms: now, dropped_ms: null, consent: { by: 'caller', at_ms: now },
    state: 'waiting', slot: null, on_air: false, cue: false, declined: null,
    present: true, linked: true, banned_before: null, lufs: -23,
  };
  view.callers.push(caller);
  model.changed();
  return caller;
}

function setStation(ctx: Ctx, body: Record<string, unknown>): void {
  const { state } = ctx.model;
  if (body.version !== undefined) {
    if (typeof body.version !== 'string') throw new Refusal(400, 'version is text.', 'version');
    state.version = body.version;
  }
  if (body.setup !== undefined) state.setup = body.setup as typeof state.setup;
  if (body.zone !== undefined) state.zone = body.zone as typeof state.zone;
  ctx.model.changed();
}

const controls: Record<string, Control> = {
  'POST /reset': (ctx, _b, faults) => {
    faults.clear();
    ctx.model.reset();
    sendEmpty(ctx.res);
  },
  'GET /state': (ctx, _b, faults) => sendJson(ctx.res, 200, { ...ctx.model.state, faults: faults.pending, streams: ctx.hub.size }),
  'POST /view': (ctx, body) => {
    setView(ctx, body);
    sendJson(ctx.res, 200, ctx.model.state.view);
  },
  'POST /station': (ctx, body) => {
    setStation(ctx, body);
    sendEmpty(ctx.res);
  },
  'POST /on-air': (ctx, body) => {
    putOnAir(ctx.model, body.slug);
    sendJson(ctx.res, 200, ctx.model.state.view.step);
  },
  'POST /callers': (ctx, body) => sendJson(ctx.res, 201, { caller: bringCaller(ctx, body) }),
  'POST /streams/drop': (ctx, body) => sendJson(ctx.res, 200, { dropped: ctx.hub.dropAll(body.cut === true) }),
  'POST /next': (ctx, body, faults) => {
    faults.add(checkFault(body));
    sendJson(ctx.res, 201, { pending: faults.pending });
  },
  'DELETE /next': (ctx, _b, faults) => {
    faults.clear();
    sendEmpty(ctx.res);
  },
  'GET /outbox': (ctx) => sendJson(ctx.res, 200, { mails: ctx.model.state.outbox }),
  'POST /clock': (ctx, body) => {
    if (!Number.isInteger(body.advance_ms)) throw new Refusal(400, 'advance_ms is a whole number of milliseconds.', 'advance_ms');
    ctx.model.state.clock_offset_ms += body.advance_ms as number;
    ctx.model.changed();
    sendJson(ctx.res, 200, { now_ms: ctx.model.now() });
  },
  ...signInControls,
};

export async function control(ctx: Ctx, faults: Faults): Promise<void> {
  const sub = ctx.url.pathname.slice('/__demo'.length);
  const run = controls[`${ctx.req.method} ${sub}`];
  if (!run) {
    const known = Object.keys(controls).some((k) => k.endsWith(` ${sub}`));
    throw new Refusal(known ? 405 : 404, `The control API has no ${ctx.req.method} ${ctx.url.pathname}.`);
  }
  const body = ctx.req.method === 'GET' ? {} : await readJson(ctx.req);
  run(ctx, body, faults);
}
