// The interface's own storage keys. Storage can be missing or refuse (a
// private window, a full disk, a locked profile): a refused read yields
// nothing and a refused write is skipped, so no screen ever fails on it.
import { station } from './station.svelte';

export const KEYS = {
  /** Older single-station form, read once at boot and then removed. */
  station: 'quillfern.station',
  /** Session: the bearer token given as URL parameter `token`. */
  token: 'quillfern.token',
  theme: 'quillfern.theme',
  zoom: 'quillfern.zoom',
  /** Session: the account whose window mode was settled in this window. */
  prepareSettled: 'quillfern.prepare.settled',
  /** Session: carried over a station switch. */
  arrived: 'quillfern.arrived',
  tailscaleNoteSeen: 'quillfern.tailscaleNoteSeen',
  /** Per station. */
  cartBank: 'quillfern.cart-bank',
  /** Per station. */
  settingsName: 'quillfern.settings.name',
} as const;

export const setupSkippedKey = (accountId: string) => `quillfern.setup.skipped.${accountId}`;

export type Area = 'local' | 'session';

function area(where: Area): Storage | null {
  try {
    return (where === 'local' ? globalThis.localStorage : globalThis.sessionStorage) ?? null;
  } catch {
    return null;
  }
}

export function readKey(key: string, where: Area = 'local'): string | null {
  try {
    return area(where)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string, where: Area = 'local'): void {
  try {
    area(where)?.setItem(key, value);
  } catch {
    // Skipped: the setting lasts until the window closes.
  }
}

export function removeKey(key: string, where: Area = 'local'): void {
  try {
    area(where)?.removeItem(key);
  } catch {
    // Nothing to do: the key stays where it was.
  }
}

// A station migrated from the older single-station form is "s1"; its values
// were stored under the bare key before keys became per station.
const MIGRATED_ID = 's1';

/** The key's name for the current station; the bare key without one. */
export function stationKeyName(key: string): string {
  const id = station.record?.id;
  return id ? `${key}@${id}` : key;
}

export function readStationKey(key: string): string | null {
  const value = readKey(stationKeyName(key));
  if (value !== null) return value;
  return station.record?.id === MIGRATED_ID ? readKey(key) : null;
}

export function writeStationKey(key: string, value: string): void {
  writeKey(stationKeyName(key), value);
}
