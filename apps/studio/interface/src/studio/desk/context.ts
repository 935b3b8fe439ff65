// The facts every desk panel reads beside the view: the steps, this
// window's mode and account, and how far the view's durations have run on.
// Read inside a panel's derived values, they follow the stores.
import { account } from '../../frame/account.svelte';
import { isPreparing } from '../../frame/prepare.svelte';
import { setup } from '../../frame/setup.svelte';
import { effectiveStep, stationNow, stepInForce, studio } from '../../frame/studio.svelte';
import type { StudioView } from '../../lib/records';
import { accountId } from '../../lib/roles';
import { stepAtLeast, STEP_LABELS } from '../../lib/steps';
import { handoverButton, handoverChoice } from '../air/facts';
import { alike } from './same';
import { ownTileIdentity, type HandoverShown, type TileContext } from './tile';

/** Whole seconds since the view came, on the station's clock: durations tick once a second. */
export function sinceView(view: StudioView): number {
  return Math.max(0, Math.floor((stationNow() - view.now_ms) / 1000) * 1000);
}

export function showName(slug: string): string {
  return setup.shows.find((s) => s.slug === slug)?.name ?? slug;
}

export function tileContext(view: StudioView): TileContext {
  return {
    view,
    since: sinceView(view),
    stepInForce: stepInForce(),
    shown: effectiveStep(),
    preparing: isPreparing(),
    // A plain copy: every tile asks it, and the store's own array answers through its proxy.
    talking: [...studio.talking],
    ownIdentity: ownTileIdentity(accountId(account.me)),
    showName,
    handover: handoverShown(view),
  };
}

/** The handover's button as the tiles and the rundown show it. */
export function handoverShown(view: StudioView): HandoverShown | null {
  const button = handoverButton(handoverChoice(view, studio.handoverTo));
  if (!button) return null;
  const inForce = stepInForce();
  return {
    ...button,
    off: stepAtLeast(inForce, 'full') ? null : `The handover is off at ${STEP_LABELS[inForce]}. It comes on at Full.`,
    disabled: isPreparing(),
  };
}

/**
 * A panel's facts as drawn before, while they say the same: every view is a
 * new object, but most of it says what the last one said, and what says the
 * same is not drawn again.
 */
export function keepSame<T>(): (next: T) => T {
  let kept: T | undefined;
  let any = false;
  return (next) => {
    if (!any || !alike(kept, next)) {
      any = true;
      kept = next;
    }
    return kept as T;
  };
}
