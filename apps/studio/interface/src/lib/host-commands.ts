// The host's station commands, one wrapper each. Failures reject with the
// host's plain text. Results that change which station this window works
// with update the current station record here, so no screen forgets to.
import { insideHost, invoke } from './host';
import { setCurrentStation } from './station.svelte';
import { KEYS, removeKey } from './storage';

/** The current or just-saved station. */
export interface StationInfo {
  id: string;
  url: string;
  kept: 'keychain' | 'file';
  current: boolean;
}

/** One station of the shelf. */
export interface Station {
  id: string;
  url: string;
  label: string;
  name: string;
  who: string;
  version: string;
  /** "file", "keychain", or null when signed out. */
  kept: string | null;
}

export interface Listed {
  app_version: string;
  current: string | null;
  stations: Station[];
}

/** The result of a sign-in. */
export interface SignedIn {
  station: StationInfo;
  account: unknown;
  expires_ms: number;
}

/** What the page learned about the current station; each null when not known. */
export interface StationNote {
  name?: string | null;
  who?: string | null;
  version?: string | null;
}

function clearSettled(): void {
  removeKey(KEYS.prepareSettled, 'session');
}

function adoptSignIn(result: SignedIn): SignedIn {
  if (result.station.current !== false) {
    setCurrentStation(result.station);
    clearSettled();
  }
  return result;
}

export function stationInfo(): Promise<StationInfo | null> {
  return invoke<StationInfo | null>('station_info');
}

/** The HTTP status the station gave for the key. */
export function stationCheck(url: string, key: string): Promise<number> {
  return invoke<number>('station_check', { url, key });
}

export async function stationSave(url: string, key: string): Promise<StationInfo> {
  const saved = await invoke<StationInfo>('station_save', { url, key });
  if (saved.current !== false) setCurrentStation(saved);
  return saved;
}

export function stationsList(): Promise<Listed> {
  return invoke<Listed>('stations_list');
}

/** The document reloads afterwards, so the answer is not used. */
export async function stationsSwitch(id: string): Promise<void> {
  await invoke('stations_switch', { id });
}

export function stationsRename(id: string, label: string): Promise<Listed> {
  return invoke<Listed>('stations_rename', { id, label });
}

export function stationsSignOut(id: string): Promise<Listed> {
  return invoke<Listed>('stations_sign_out', { id });
}

export function stationsRemove(id: string): Promise<Listed> {
  return invoke<Listed>('stations_remove', { id });
}

export function stationsNote(id: string, note: StationNote): Promise<Listed> {
  return invoke<Listed>('stations_note', {
    id,
    name: note.name ?? null,
    who: note.who ?? null,
    version: note.version ?? null,
  });
}

export async function stationSignIn(url: string, username: string, password: string): Promise<SignedIn> {
  return adoptSignIn(await invoke<SignedIn>('station_sign_in', { url, username, password }));
}

export async function stationCodeAsk(url: string, username: string, email: string): Promise<void> {
  await invoke('station_code_ask', { url, username, email });
}

export async function stationCodeFinish(url: string, username: string, email: string, code: string): Promise<SignedIn> {
  return adoptSignIn(await invoke<SignedIn>('station_code_finish', { url, username, email, code }));
}

/** Signs out of the current station and forgets it here. */
export async function stationSignOut(): Promise<void> {
  await invoke('station_sign_out');
  setCurrentStation(null);
  clearSettled();
}

/** The signed-out current station's address, to offer again; inside the host only. */
export async function stationLast(): Promise<string | null> {
  if (!insideHost()) return null;
  try {
    const url = await invoke<string | null>('station_last');
    return typeof url === 'string' ? url : null;
  } catch {
    return null;
  }
}
