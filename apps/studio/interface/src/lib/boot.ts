// Before anything is drawn: the theme and the text size, and inside the
// program the station this window works with.
import { stationInfo, stationSave } from './host-commands';
import { insideHost } from './host';
import { setCurrentStation } from './station.svelte';
import { KEYS, readKey, removeKey } from './storage';
import { startTextSize } from './textsize.svelte';
import { applyStoredTheme } from './theme.svelte';

/** Moves a station kept in the page's older single-station form onto the host's shelf. */
async function migrateOlderStation(): Promise<void> {
  try {
    const raw = readKey(KEYS.station);
    if (raw === null) return;
    const older = JSON.parse(raw);
    if (older && typeof older === 'object' && typeof older.url === 'string'
        && typeof older.token === 'string' && older.token !== '') {
      await stationSave(older.url, older.token);
    }
  } catch {
    // A broken or refused old entry is not worth a word: it is dropped below.
  } finally {
    // Tried once only, whatever happened.
    removeKey(KEYS.station);
  }
}

export async function bootstrapStation(): Promise<void> {
  if (!insideHost()) return;
  await migrateOlderStation();
  try {
    setCurrentStation(await stationInfo());
  } catch {
    setCurrentStation(null);
  }
}

/**
 * Boots the page and then draws it. Svelte's mount registers its own
 * delegated click handling, so nothing needs registering before it.
 */
/** Names the operating system on the document element, for the style sheet's choice of font. */
export function markOs(): void {
  if (typeof document !== 'undefined' && typeof navigator !== 'undefined' && /\bLinux\b/.test(navigator.userAgent) && !/Android/.test(navigator.userAgent)) {
    document.documentElement.setAttribute('data-os', 'linux');
  }
}

export async function boot(mountRoot: () => void): Promise<void> {
  markOs();
  applyStoredTheme();
  startTextSize();
  try {
    await bootstrapStation();
  } finally {
    mountRoot();
  }
}
