// The studio view as one sign-in sees it, on the station's clock.
import type { StudioView } from '../../studio/interface/src/lib/records.ts';
import { canRun, type Who } from './auth.ts';
import type { Model } from './model.ts';

/** Station key, admins and producers may change any show's step; a presenter their own. */
export function mayChangeStep(model: Model, who: Who, slug: string | undefined): boolean {
  if (canRun(who)) return true;
  if (who.kind !== 'staff' || who.account.role !== 'presenter' || !slug) return false;
  return model.state.shows.some((s) => s.slug === slug && s.presenter_account === who.account.id);
}

export function viewFor(model: Model, who: Who): StudioView {
  const v = model.state.view;
  const step = v.step && { ...v.step, may_change: mayChangeStep(model, who, v.step.show?.slug) };
  return { now_ms: model.now(), ...v, step };
}
