// The station switcher: the list of stations on this computer, the dialog
// that manages them, adding one, and leaving the current one. A station
// change ends everything this window holds of the old station and reloads
// the document, which boots again on the new one.
import { failureText } from '../../lib/errors';
import { insideHost } from '../../lib/host';
import {
  stationsList, stationsRemove, stationsRename, stationsSignOut, stationsSwitch,
  type Listed, type Station, type StationInfo,
} from '../../lib/host-commands';
import { leaveCurrentStation } from '../../lib/lifecycle';
import { KEYS, removeKey, writeKey } from '../../lib/storage';
import { studio } from '../studio.svelte';
import { documentReload, frame } from './hooks';
import { leaveWords, type LeaveRequest, type LeaveWords } from './leave';
import { frameName } from './names';

export interface PendingLeave {
  request: LeaveRequest;
  words: LeaveWords;
}

function initial() {
  return {
    /** The last station list from the host. */
    list: null as Listed | null,
    /** The stations dialog is shown. */
    open: false,
    /** The sign-in screen is drawn over the studio to add a station. */
    adding: false,
    /** The station whose management is open. */
    manage: null as string | null,
    /** The station whose removal is being confirmed. */
    removing: null as string | null,
    /** A leave that waits for an answer to its question. */
    ask: null as PendingLeave | null,
    /** A station change is under way; it ends with the reload. */
    busy: false,
    problem: null as string | null,
  };
}

export const switcher = $state(initial());

/** Back to the start (tests). */
export function resetSwitcher(): void {
  Object.assign(switcher, initial());
}

export function currentStation(): Station | null {
  const list = switcher.list;
  return list?.stations.find((s) => s.id === list.current) ?? null;
}

/** The current station's name as the frame shows it. */
export function currentName(): string {
  return frameName(currentStation(), studio.view?.station);
}

/** Whether the screens hold the window, so the studio's keys must be ignored. */
export function connectHoldsKeys(): boolean {
  return switcher.adding || switcher.open;
}

/** Reads the list again; a failure keeps the last one and, when asked, says so. */
export async function refreshList(report = false): Promise<Listed | null> {
  try {
    switcher.list = await stationsList();
  } catch (failure) {
    if (report) switcher.problem = failureText(failure);
  }
  return switcher.list;
}

/** Opens the stations dialog (inside the program only). */
export function openStations(): void {
  if (!insideHost()) return;
  switcher.ask = null;
  switcher.manage = null;
  switcher.removing = null;
  switcher.problem = null;
  switcher.open = true;
  void refreshList(true);
}

export function closeStations(): void {
  if (switcher.busy) return;
  switcher.open = false;
  switcher.ask = null;
  switcher.manage = null;
  switcher.removing = null;
}

export function startAdding(): void {
  if (switcher.busy) return;
  switcher.open = false;
  switcher.adding = true;
}

export function stopAdding(): void {
  switcher.adding = false;
}

export function toggleManage(id: string): void {
  switcher.removing = null;
  switcher.manage = switcher.manage === id ? null : id;
}

/** Saves the name on this computer; answers what to say under the field, or null after a failure. */
export async function renameStation(id: string, label: string): Promise<string | null> {
  switcher.problem = null;
  try {
    switcher.list = await stationsRename(id, label);
  } catch (failure) {
    switcher.problem = failureText(failure);
    return null;
  }
  return label.trim() === '' ? 'The station’s own name is used.' : 'Saved.';
}

/**
 * Acts on a leave: at once when it does not leave this window's station,
 * after a question when the station may be live, else straight away.
 */
export async function requestLeave(request: LeaveRequest): Promise<void> {
  if (switcher.busy) return;
  switcher.problem = null;
  const list = switcher.list ?? (await refreshList());
  const current = list?.current ?? null;
  if (request.kind === 'switch' && request.id === current) return;
  if (request.kind !== 'switch' && request.id !== current) {
    try {
      switcher.list = request.kind === 'remove' ? await stationsRemove(request.id) : await stationsSignOut(request.id);
      switcher.removing = null;
      if (request.kind === 'remove') switcher.manage = null;
    } catch (failure) {
      switcher.problem = failureText(failure);
    }
    return;
  }
  if (currentStation()?.kept) {
    const words = leaveWords({
      station: currentName(), view: studio.view, link: studio.link, preparing: frame.preparing(),
    });
    if (words) {
      switcher.ask = { request, words };
      switcher.manage = null;
      switcher.removing = null;
      switcher.open = true;
      return;
    }
  }
  await leaveStation(request, false);
}

/** The leave question was answered: go. */
export function confirmLeave(): Promise<void> {
  const ask = switcher.ask;
  return ask ? leaveStation(ask.request, ask.words.live) : Promise.resolve();
}

/** The leave question was declined: back to the list. */
export function stayHere(): void {
  if (switcher.busy) return;
  switcher.ask = null;
}

/** Changes station: ends this window's hold on the old one, tells the host, reloads. */
export async function leaveStation(request: LeaveRequest, live: boolean): Promise<void> {
  if (switcher.busy) return;
  switcher.busy = true;
  // Named now: the resets below forget the studio view that names it.
  const from = currentStation()?.kept ? currentName() : null;
  try {
    await frame.releaseHeldKeys();
  } catch {
    // A key that cannot be let go is let go by the station when the window goes.
  }
  leaveCurrentStation();
  if (request.kind === 'switch') writeKey(KEYS.arrived, JSON.stringify({ from, leftLive: live }), 'session');
  else removeKey(KEYS.arrived, 'session');
  try {
    if (request.kind === 'switch') await stationsSwitch(request.id);
    else if (request.kind === 'remove') await stationsRemove(request.id);
    else await stationsSignOut(request.id);
  } catch {
    // The reload shows whatever the host holds now.
  }
  documentReload.run();
}

/** After a sign-in or a saved key: go to the station, asking first when the window is on another. */
export async function afterConnect(saved: StationInfo): Promise<void> {
  if (saved.current !== false) {
    documentReload.run();
    return;
  }
  switcher.adding = false;
  await refreshList();
  await requestLeave({ kind: 'switch', id: saved.id });
}
