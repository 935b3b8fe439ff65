// Which show is on air: the control API puts a show on air, or takes the
// one on air off, so tests can see the studio from another presenter's side.
import { nextShow } from './shows.ts';
import { Refusal } from './http.ts';
import type { Model } from './model.ts';

/** Puts the show with `slug` on air at its own step; null takes the show on air off. */
export function putOnAir(model: Model, slug: unknown): void {
  const { state } = model;
  const view = state.view;
  const now = model.now();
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
  model.changed();
}
