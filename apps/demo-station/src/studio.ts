// The studio's endpoints: its view and events, carts, shows, setup and zone.
import type { CartCatalogue, ShowAnswer, Step, StepChangeAnswer } from '../../studio/interface/src/lib/records.ts';
import { bearer, isAdmin, type Who } from './auth.ts';
import type { Ctx, Route } from './context.ts';
import { readJson, Refusal, sendJson } from './http.ts';
import { publishShow } from './shows.ts';
import { mayChangeStep, viewFor } from './view.ts';

const STEPS: Step[] = ['solo', 'guests', 'callers', 'full'];

function showOf(ctx: Ctx, slug: string) {
  const show = ctx.model.state.shows.find((s) => s.slug === slug);
  if (!show) throw new Refusal(404, 'There is no show at that address.');
  return show;
}

function catalogue(ctx: Ctx): CartCatalogue {
  const { carts } = ctx.model.state;
  const show = ctx.url.searchParams.get('show') || null;
  const mine = (owner: string | null) => owner === null || owner === show;
  return {
    version: carts.version, show, loudness_lufs: carts.loudness_lufs,
    banks: carts.banks.filter((b) => mine(b.show)),
    carts: carts.carts.filter((c) => mine(c.show)),
  };
}

function changeStep(ctx: Ctx, who: Who, slug: string, step: unknown): StepChangeAnswer {
  const show = showOf(ctx, slug);
  if (!mayChangeStep(ctx.model, who, slug)) {
    throw new Refusal(403, `Only ${show.presenter || 'the show’s presenter'}, a producer or an admin can change ${show.name}’s step.`);
  }
  if (!STEPS.includes(step as Step)) throw new Refusal(400, 'The step is solo, guests, callers or full.', 'step');
  show.step = step as Step;
  const view = ctx.model.state.view;
  if (view.step?.show?.slug === slug) view.step.step = show.step;
  else view.step = { step: show.step, show: { name: show.name, slug }, on_air: false, may_change: true, next: view.step?.next ?? null };
  ctx.model.changed();
  return { station: { ...view.step, may_change: true } };
}

export const studioRoutes: Route[] = [
  { method: 'GET', path: /^\/studio$/, run: (ctx, who) => sendJson(ctx.res, 200, viewFor(ctx.model, who)) },
  { method: 'GET', path: /^\/studio\/events$/, run: (ctx, who) => ctx.hub.open(ctx.res, who, bearer(ctx.req)) },
  { method: 'GET', path: /^\/carts$/, run: (ctx) => sendJson(ctx.res, 200, catalogue(ctx)) },
  {
    method: 'GET', path: /^\/setup$/,
    run(ctx, who) {
      if (!isAdmin(who)) throw new Refusal(403, 'Only an admin can see the station’s setup.');
      sendJson(ctx.res, 200, ctx.model.state.setup);
    },
  },
  { method: 'GET', path: /^\/playout\/zone$/, run: (ctx) => sendJson(ctx.res, 200, ctx.model.state.zone) },
  {
    method: 'GET', path: /^\/shows$/,
    run(ctx) {
      const { shows, zone } = ctx.model.state;
      const now = ctx.model.now();
      sendJson(ctx.res, 200, { shows: shows.map((s) => publishShow(s, zone.zone, now)) });
    },
  },
  {
    method: 'GET', path: /^\/shows\/([^/]+)$/,
    run(ctx, _who, m) {
      const show = showOf(ctx, decodeURIComponent(m[1]));
      const answer: ShowAnswer = {
        show: publishShow(show, ctx.model.state.zone.zone, ctx.model.now()),
        resolved: { show: show.name, hosts: show.presenter ? [show.presenter] : [], colour_slot: show.colour_slot },
        series: [{ number: 1 }],
      };
      sendJson(ctx.res, 200, answer);
    },
  },
  {
    method: 'PUT', path: /^\/shows\/([^/]+)\/step$/,
    async run(ctx, who, m) {
      const body = await readJson(ctx.req);
      sendJson(ctx.res, 200, changeStep(ctx, who, decodeURIComponent(m[1]), body.step));
    },
  },
];
