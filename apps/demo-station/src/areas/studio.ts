// The studio: its view and events stream, a show's step, and the control
// requests that set the view, put a show on air and drop the streams.
import type { Step, StepChangeAnswer } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import { nextShow } from './schedule-rules.ts';
import { showOf, type ScheduleState } from './schedule.ts';
import type { CoreState } from '../core/store.ts';
import type { SetupState } from './setup.ts';
import { bearer, type SignInState, type Who } from './sign-in.ts';
import { Hub, hubOf } from './studio-events.ts';
import { demoView, mayChangeStep, STUDIO, viewFor, type State, type StoredView, type StudioState } from './studio-view.ts';

const STEPS: Step[] = ['solo', 'guests', 'callers', 'full'];

type Kind = 'string' | 'object' | 'array' | 'boolean';
const KIND_WORDS: Record<Kind, string> = { string: 'text', object: 'an object', array: 'a list', boolean: 'true or false' };

/** What each field of the view holds, and whether it may be null; set whole by the control API. */
const VIEW_FIELDS: Record<keyof StoredView, [Kind, nullable: boolean]> = {
  mode: ['string', true], step: ['object', true], sources: ['array', false], callers: ['array', false],
  desk: ['object', false], post: ['object', true], seats: ['object', false], show: ['object', false],
  carts: ['object', true], chat: ['object', true], notices: ['array', false], audience: ['object', true],
  listener_delay: ['object', false], default_fallback: ['boolean', false], desk_taking_callers: ['boolean', false],
};

function kindOf(v: unknown): Kind | 'null' | 'other' {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'array';
  const t = typeof v;
  return t === 'string' || t === 'object' || t === 'boolean' ? t : 'other';
}

function setView(ctx: Ctx<State>, body: Record<string, unknown>): void {
  const { state } = ctx.store;
  for (const [key, value] of Object.entries(body)) {
    if (key === 'now_ms') throw new Refusal(400, 'now_ms follows the station clock: move it with /__demo/clock.', key);
    if (key === 'station') {
      if (typeof value !== 'string' || !value.trim()) throw new Refusal(400, 'station is the station’s name, as text.', key);
      continue;
    }
    const field = VIEW_FIELDS[key as keyof StoredView];
    if (!Object.hasOwn(VIEW_FIELDS, key)) throw new Refusal(400, `The studio view has no field ${key}.`, key);
    const [kind, nullable] = field;
    const got = kindOf(value);
    if (got !== kind && !(nullable && got === 'null')) {
      throw new Refusal(400, `${key} is ${KIND_WORDS[kind]}${nullable ? ' or null' : ''}.`, key);
    }
  }
  const { station, ...fields } = body;
  if (typeof station === 'string') state.station_name = station;
  Object.assign(state.view, fields);
  ctx.store.changed(STUDIO);
}

/** Puts the show with `slug` on air at its own step; null takes the show on air off. */
function putOnAir(ctx: Ctx<State>, slug: unknown): void {
  const { state } = ctx.store;
  const { view } = state;
  const now = ctx.clock.now();
  if (slug === null) {
    // The station keeps the step of the show last on air.
    if (view.step) view.step = { ...view.step, on_air: false, next: nextShow(state.shows, state.zone.zone, now) };
    view.show = { ...view.show, title: '' };
  } else {
    const show = state.shows.find((s) => s.slug === slug);
    if (typeof slug !== 'string' || !show) throw new Refusal(400, 'Give the slug of one of the station’s shows, or null.', 'slug');
    view.step = {
      step: show.step, show: { name: show.name, slug: show.slug }, on_air: true, may_change: false,
      next: nextShow(state.shows, state.zone.zone, now, show.slug),
    };
    view.show = { ...view.show, title: show.name };
  }
  ctx.store.changed(STUDIO);
}

function changeStep(ctx: Ctx<State>, who: Who, slug: string, step: unknown): StepChangeAnswer {
  const { state } = ctx.store;
  const show = showOf(state, slug);
  if (!mayChangeStep(state, who, slug)) {
    throw new Refusal(403, `Only ${show.presenter || 'the show’s presenter'}, a producer or an admin can change ${show.name}’s step.`);
  }
  if (!STEPS.includes(step as Step)) throw new Refusal(400, 'The step is solo, guests, callers or full.', 'step');
  show.step = step as Step;
  const { view } = state;
  if (view.step?.show?.slug === slug) view.step.step = show.step;
  else view.step = { step: show.step, show: { name: show.name, slug }, on_air: false, may_change: true, next: view.step?.next ?? null };
  ctx.store.changed(STUDIO);
  return { station: { ...view.step, may_change: true } };
}

export const studioArea: Area<StudioState, ScheduleState & SetupState & SignInState & CoreState, Who> = {
  name: 'studio',
  seed: (at, earlier) => ({ view: demoView(at.now, earlier) }),
  start(core) {
    const hub = new Hub(core);
    return { report: () => ({ streams: hub.size }), close: () => hub.close() };
  },
  api: [
    {
      method: 'GET', path: `${api}/studio`,
      run: (ctx, who) => sendJson(ctx.res, 200, viewFor(ctx.store, ctx.clock.now(), who)),
    },
    { method: 'GET', path: `${api}/studio/events`, run: (ctx, who) => hubOf(ctx.store).open(ctx.res, who, bearer(ctx.req)) },
    {
      method: 'PUT', path: `${api}/shows/{slug}/step`,
      async run(ctx, who) {
        const { step } = await ctx.body();
        sendJson(ctx.res, 200, changeStep(ctx, who, ctx.params.slug, step));
      },
    },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/view',
      async run(ctx) {
        setView(ctx, await ctx.body());
        const { state } = ctx.store;
        sendJson(ctx.res, 200, { station: state.station_name, ...state.view });
      },
    },
    {
      method: 'POST', path: '/__demo/on-air',
      async run(ctx) {
        putOnAir(ctx, (await ctx.body()).slug);
        sendJson(ctx.res, 200, ctx.store.state.view.step);
      },
    },
    {
      method: 'POST', path: '/__demo/streams/drop',
      async run(ctx) {
        const { cut } = await ctx.body();
        sendJson(ctx.res, 200, { dropped: hubOf(ctx.store).dropAll(cut === true) });
      },
    },
  ],
};
