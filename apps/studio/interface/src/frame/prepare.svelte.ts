// This window's mode. A live window drives the desk; a preparing one shows
// it without changing what is on air, so a presenter can get their own show
// ready while another is on. The mode lives in the station's session.
import { failureText } from '../lib/errors';
import { onStationReset } from '../lib/lifecycle';
import type { SessionRecord, Show, StudioView } from '../lib/records';
import { stationRequest } from '../lib/request';
import { accountId, asSession, hasWindowModes } from '../lib/roles';
import { KEYS, readKey, writeKey } from '../lib/storage';
import { account } from './account.svelte';
import { releaseHeldKeys } from './held';
import { ownShows } from './setup.svelte';
import { notify, studio } from './studio.svelte';

export type Mode = 'live' | 'preparing';

function initial() {
  return {
    menu: false,
    /** The choice picked in the menu. */
    pick: 'live' as Mode,
    busy: false,
    problem: '',
    /** The automatic choice was made for this window. */
    settled: false,
    /** When a key or button was last refused because the window prepares (local clock). */
    nudgedAt: 0,
  };
}

export const windowMode = $state(initial());

export const NUDGE_MS = 1200;

export function isPreparing(me: SessionRecord | null = account.me): boolean {
  return hasWindowModes(me) && me!.preparing === true;
}

export type OnAir = { kind: 'none' } | { kind: 'mine' | 'other'; name: string };

/** Whose show is on air, seen from this account. */
export function showOnAir(view: StudioView | null, shows: readonly Show[], me: SessionRecord | null): OnAir {
  const step = view?.step;
  if (!step?.on_air || !step.show) return { kind: 'none' };
  const slug = step.show.slug;
  const mine = ownShows(shows, accountId(me)).some((s) => s.slug === slug);
  return { kind: mine ? 'mine' : 'other', name: step.show.name };
}

export interface AutoFacts {
  loaded: boolean;
  me: SessionRecord | null;
  /** The account id kept in this window's session storage, if any. */
  settledFor: string | null;
  showsLoaded: boolean;
  showsFailed: boolean;
  shows: readonly Show[];
  view: StudioView | null;
}

/**
 * The automatic choice, made once per window: "wait" for more facts;
 * "settled" with nothing to do; "keep" the mode and remember that this
 * account settled here; or "prepare", for a presenter whose own show is
 * not the one on air, so that their keys cannot touch someone else's show.
 */
export function autoChoice(f: AutoFacts): 'wait' | 'settled' | 'keep' | 'prepare' {
  if (!f.loaded) return 'wait';
  if (!hasWindowModes(f.me)) return 'settled';
  const id = accountId(f.me);
  if (id !== null && f.settledFor === id) return 'settled';
  if (!f.showsLoaded || !f.view) return 'wait';
  // Without the shows nobody can tell whose show is on: the window stays as it is.
  if (f.showsFailed) return 'settled';
  const presents = ownShows(f.shows, id).length > 0;
  if (!f.me!.preparing && presents && showOnAir(f.view, f.shows, f.me).kind !== 'mine') return 'prepare';
  return 'keep';
}

function markSettled(): void {
  windowMode.settled = true;
  const id = accountId(account.me);
  if (id !== null) writeKey(KEYS.prepareSettled, id, 'session');
}

/** Switches this window; answers whether it switched. */
export async function setWindowMode(preparing: boolean): Promise<boolean> {
  if (windowMode.busy || !hasWindowModes(account.me)) return false;
  windowMode.busy = true;
  windowMode.problem = '';
  try {
    if (preparing) {
      // Nothing held down in a live window may stay on once it stops driving.
      await releaseHeldKeys().catch(() => {});
      studio.armed = null;
      studio.handoverTo = null;
      studio.airAsk = null;
    }
    const me = asSession(await stationRequest('PUT', '/api/v1/sessions/me/mode', { preparing }));
    if (me) account.me = me;
    markSettled();
    return true;
  } catch (failure) {
    windowMode.problem = failureText(failure);
    return false;
  } finally {
    windowMode.busy = false;
  }
}

/** Runs the automatic choice when its facts change; once settled it never runs again. */
export async function settleWindowMode(facts: Omit<AutoFacts, 'settledFor'>): Promise<void> {
  if (windowMode.settled) return;
  const choice = autoChoice({ ...facts, settledFor: readKey(KEYS.prepareSettled, 'session') });
  if (choice === 'wait') return;
  windowMode.settled = true;
  if (choice === 'keep') markSettled();
  if (choice !== 'prepare' || (await setWindowMode(true))) return;
  notify('warning', 'This window could not start preparing',
    `${windowMode.problem} It is live: its keys and buttons change what is on air.`, 15_000);
}

export function openPrepareMenu(pick?: Mode): void {
  windowMode.pick = pick ?? (isPreparing() ? 'preparing' : 'live');
  windowMode.menu = true;
}

export function closePrepareMenu(): void {
  windowMode.menu = false;
}

/** A key or button refused because this window prepares: the banner says so. */
export function nudgePrepare(): void {
  windowMode.nudgedAt = Date.now();
}

onStationReset('prepare', () => {
  Object.assign(windowMode, initial());
});
