// The monitor links this window holds: only for a key made here for the
// signed-in person's own account, only in memory, and only until the key is
// renewed or ended or the window's station changes.
import { onStationReset } from '../../lib/lifecycle';

export const heldLinks = $state<{ byKey: Record<string, string> }>({ byKey: {} });

export function holdLink(keyId: string, link: string): void {
  heldLinks.byKey = { ...heldLinks.byKey, [keyId]: link };
}

export function dropLink(keyId: string): void {
  if (!(keyId in heldLinks.byKey)) return;
  const { [keyId]: _dropped, ...rest } = heldLinks.byKey;
  heldLinks.byKey = rest;
}

export const heldLink = (keyId: string): string | null => heldLinks.byKey[keyId] ?? null;

onStationReset('monitor', () => {
  heldLinks.byKey = {};
});
