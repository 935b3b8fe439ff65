// The studio's background work, started when the frame is first drawn and
// undone when it goes: the session and the station's facts, the events
// stream, the clock, the keys, and the automatic choice of window mode.
// The text size is the document's own, started at boot for every screen.
import { untrack } from 'svelte';
import { watchStudioEvents, type LinkState } from '../lib/events';
import { insideHost } from '../lib/host';
import { onStationStop } from '../lib/lifecycle';
import type { SetupAnswer, ZoneAnswer } from '../lib/records';
import { stationJson } from '../lib/request';
import { setSignInEndedHandler } from '../lib/request-state';
import { hasAdminRights } from '../lib/roles';
import { station } from '../lib/station.svelte';
import { stationVersion } from '../lib/versions';
import { account, readSession, signInEnded } from './account.svelte';
import { releaseHeldKeys } from './held';
import { startPanelTags } from './paneltags';
import { settleWindowMode } from './prepare.svelte';
import { setup, setupOpeningCheck } from './setup.svelte';
import { applyView, setLink, storedBank, studio, tick } from './studio.svelte';
import { frameRouting, installStudioKeys } from '../studio/keys/routing';

const TICK_MS = 100;
const VERSION_AGAIN_MS = 30_000;
const FIRST_UPDATE_CHECK_MS = 20_000;

let versionReadAt = 0;

export async function readStationVersion(): Promise<void> {
  versionReadAt = Date.now();
  const version = await stationVersion();
  if (version !== null) studio.stationVersion = version;
}

// What follows the first read of the station's version inside the program
// (the station's notes on the shelf, the arrival note), registered by name.
const afterVersion = new Map<string, () => unknown>();
export function onStationVersionRead(name: string, then: () => unknown): void {
  afterVersion.set(name, then);
}

// The updater's first check, registered by the updates area.
let firstUpdateCheck: (() => unknown) | null = null;
export function setFirstUpdateCheck(check: (() => unknown) | null): void {
  firstUpdateCheck = check;
}

/** The session, then the show setup's check, then (for admins) the station's own setup. */
async function readAccountAndSetup(): Promise<void> {
  await readSession();
  try {
    await setupOpeningCheck(account.me);
  } catch {
    // The dialog just does not open by itself.
  }
  if (!hasAdminRights(account.me)) return;
  try {
    const answer = await stationJson<SetupAnswer>('GET', '/api/v1/setup');
    studio.setupPending = answer?.status === 'pending' ? (Array.isArray(answer.missing) ? answer.missing : []) : null;
  } catch {
    // Without an answer there is nothing to finish.
  }
}

async function readZone(): Promise<void> {
  try {
    const answer = await stationJson<ZoneAnswer>('GET', '/api/v1/playout/zone');
    if (typeof answer?.zone === 'string') studio.zone = answer.zone;
  } catch {
    // Times show in this computer's zone until the station says.
  }
}

function linkChanged(state: LinkState, reason?: string): void {
  setLink(state, reason);
  // A link that comes back may come back to an updated station.
  if (state === 'live' && versionReadAt > 0 && Date.now() - versionReadAt >= VERSION_AGAIN_MS) void readStationVersion();
  // A browser tab told it was not signed in looks again once the station takes its token.
  if (state === 'live' && account.ended !== null && !insideHost()) void readSession();
}

/** Starts the studio; answers the function that undoes it all. */
export function startStudio(dialogOpen: () => boolean): () => void {
  const undo: (() => unknown)[] = [];
  document.documentElement.setAttribute('data-surface', studio.tab);
  studio.bank = storedBank();

  setSignInEndedHandler(signInEnded);
  undo.push(() => setSignInEndedHandler(null));
  void readAccountAndSetup();
  if (!insideHost()) void readStationVersion();
  void readZone();

  const stopEvents = watchStudioEvents(applyView, linkChanged);
  undo.push(stopEvents, onStationStop('studio events', stopEvents));

  undo.push(startPanelTags());
  const updateTimer = setTimeout(() => firstUpdateCheck?.(), FIRST_UPDATE_CHECK_MS);
  undo.push(() => clearTimeout(updateTimer));

  const ticker = setInterval(() => tick(), TICK_MS);
  undo.push(() => clearInterval(ticker));
  const onVisibility = () => {
    if (document.hidden) void releaseHeldKeys().catch(() => {});
  };
  document.addEventListener('visibilitychange', onVisibility);
  undo.push(() => document.removeEventListener('visibilitychange', onVisibility));
  undo.push(installStudioKeys(frameRouting(dialogOpen)));

  let versionAsked = false;
  undo.push($effect.root(() => {
    $effect(() => {
      const facts = {
        loaded: account.loaded,
        me: account.me,
        showsLoaded: setup.loaded,
        showsFailed: setup.error !== null,
        shows: setup.shows,
        view: studio.view,
      };
      // Only these facts re-run the choice; what it changes itself does not.
      untrack(() => void settleWindowMode(facts));
    });
    $effect(() => {
      if (versionAsked || !insideHost() || !account.loaded || !station.record) return;
      versionAsked = true;
      void readStationVersion().then(() => {
        for (const then of afterVersion.values()) {
          try {
            void then();
          } catch {
            // One area's note must not keep another's from running.
          }
        }
      });
    });
  }));

  return () => {
    for (const step of undo.reverse()) step();
  };
}
