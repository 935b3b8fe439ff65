// The studio store: the last studio view from the station and the state of
// the link that brings it. Every studio panel reads it.
import { watchStudioEvents, type LinkState } from '../lib/events';
import { onStationReset, onStationStop } from '../lib/lifecycle';
import type { StudioView } from '../lib/records';
import { setSignInEndedHandler } from '../lib/request-state';
import { startTextSize } from '../lib/textsize.svelte';
import { stationVersion } from '../lib/versions';
import { signInEnded } from './account.svelte';

function initial() {
  return {
    view: null as StudioView | null,
    link: 'connecting' as LinkState,
    /** Why the link was last lost. */
    linkWhy: '',
    /** The station's clock minus ours when the last view arrived. */
    skew: 0,
    /** The station's version text, once read. */
    stationVersion: null as string | null,
  };
}

export const studio = $state(initial());

export function applyView(view: StudioView): void {
  studio.view = view;
  studio.skew = view.now_ms - Date.now();
}

function setLink(state: LinkState, reason?: string): void {
  studio.link = state;
  if (state === 'lost') studio.linkWhy = reason ?? '';
}

/** The studio's background work; answers the function that ends it. */
export function startStudio(): () => void {
  setSignInEndedHandler(signInEnded);
  const stopEvents = watchStudioEvents(applyView, setLink);
  const unregister = onStationStop('studio events', stopEvents);
  const stopTextSize = startTextSize();
  void stationVersion().then((version) => {
    if (version !== null) studio.stationVersion = version;
  });
  return () => {
    stopEvents();
    unregister();
    stopTextSize();
    setSignInEndedHandler(null);
  };
}

onStationReset('studio', () => {
  Object.assign(studio, initial());
});
