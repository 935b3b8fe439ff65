// The show setup's store: whether its dialog is open, and the station's
// shows, which also tell whose show is on air.
import { failureText } from '../lib/errors';
import { onStationReset } from '../lib/lifecycle';
import type { SessionRecord, Show, ShowsAnswer } from '../lib/records';
import { stationJson } from '../lib/request';
import { accountId } from '../lib/roles';
import { readKey, setupSkippedKey } from '../lib/storage';

function initial() {
  return {
    open: false,
    shows: [] as Show[],
    /** The shows were asked for and answered, or failed (then `error` says why). */
    loaded: false,
    error: null as string | null,
  };
}

export const setup = $state(initial());

export async function loadShows(): Promise<void> {
  try {
    const answer = await stationJson<ShowsAnswer>('GET', '/api/v1/shows');
    setup.shows = Array.isArray(answer?.shows) ? answer.shows : [];
    setup.error = null;
  } catch (failure) {
    setup.error = failureText(failure);
  } finally {
    setup.loaded = true;
  }
}

/** The shows this account presents. */
export const ownShows = (shows: readonly Show[], id: string | null) =>
  id === null ? [] : shows.filter((s) => s.presenter_account === id);

/** A presenter with no show of their own, who has not skipped the setup on this computer. */
export function setupWanted(me: SessionRecord | null, shows: readonly Show[], failed: boolean): boolean {
  const id = accountId(me);
  if (me?.role !== 'presenter' || id === null || failed) return false;
  return ownShows(shows, id).length === 0 && readKey(setupSkippedKey(id)) !== '1';
}

/** After the first read of the session: staff read the shows, and a new presenter is asked about theirs. */
export async function setupOpeningCheck(me: SessionRecord | null): Promise<void> {
  if (me?.kind !== 'staff') return;
  await loadShows();
  if (setupWanted(me, setup.shows, setup.error !== null)) openShowSetup();
}

export function openShowSetup(): void {
  setup.open = true;
}

export function closeShowSetup(): void {
  setup.open = false;
}

onStationReset('wizard', () => {
  Object.assign(setup, initial());
});
