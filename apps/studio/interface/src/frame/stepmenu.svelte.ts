// The step menu: which step is picked, and the change in flight.
import { failureText } from '../lib/errors';
import type { ShowAnswer, Step, StepChangeAnswer } from '../lib/records';
import { stationJson, stationRequest } from '../lib/request';
import { setViewStep, stepInForce, studio } from './studio.svelte';

export const stepMenu = $state({
  pick: 'full' as Step,
  busy: false,
  problem: '',
  /** The on-air name of the show's presenter, read when the menu is locked. */
  presenter: null as string | null,
});

/** No show to change, or this session may not change it. */
export function stepLocked(): boolean {
  const record = studio.view?.step;
  return !record?.show || !record.may_change;
}

export function openStepMenu(): void {
  stepMenu.pick = stepInForce();
  stepMenu.problem = '';
  studio.stepMenu = true;
  const slug = studio.view?.step?.show?.slug;
  if (!stepLocked() || !slug) return;
  stepMenu.presenter = null;
  stationJson<ShowAnswer>('GET', `/api/v1/shows/${encodeURIComponent(slug)}`)
    .then((answer) => {
      // The menu may have moved on to another show meanwhile.
      if (studio.view?.step?.show?.slug === slug) stepMenu.presenter = answer?.show?.presenter || null;
    })
    .catch(() => {});
}

export function closeStepMenu(): void {
  studio.stepMenu = false;
  stepMenu.pick = stepInForce();
}

/** Moves the show to the picked step; the station's refusal stays in the menu. */
export async function confirmStep(): Promise<void> {
  const slug = studio.view?.step?.show?.slug;
  if (stepMenu.busy || stepLocked() || !slug || stepMenu.pick === stepInForce()) return;
  stepMenu.busy = true;
  stepMenu.problem = '';
  try {
    const answer = await stationRequest<StepChangeAnswer>('PUT', `/api/v1/shows/${encodeURIComponent(slug)}/step`, { step: stepMenu.pick });
    if (answer?.station) setViewStep({ ...answer.station, may_change: true });
    closeStepMenu();
  } catch (failure) {
    stepMenu.problem = failureText(failure);
  } finally {
    stepMenu.busy = false;
  }
}
