// The station's time zone as the section sees it: read when it shows, and
// chosen by reading the playout settings and putting them back whole with
// the new zone. The studio's own zone follows the answer.
import { studio } from '../../frame/studio.svelte';
import { failureText } from '../../lib/errors';
import { onStationReset } from '../../lib/lifecycle';
import type { PlayoutSettings, ZoneAnswer } from '../../lib/records';
import { stationJson } from '../../lib/request';
import { knownZone } from '../../lib/zone';
import { Era, loadInto } from '../shared/rows.svelte';
import { ZONE } from './texts';

/** The zone names this page knows; none where it cannot list them. */
export function knownZones(): string[] {
  try {
    return Intl.supportedValuesOf('timeZone');
  } catch {
    return [];
  }
}

/** Whether the page's time-zone support takes the name: its own zone rules, or the browser's. */
export function pageTakesZone(name: string): boolean {
  if (knownZone(name)) return true;
  try {
    new Intl.DateTimeFormat('en-GB', { timeZone: name });
    return true;
  } catch {
    return false;
  }
}

/**
 * The zone to send, or what is wrong with the typed name. The list can lack
 * names the station and the page both take ("UTC", "Europe/Kyiv" in some
 * engines), so the zone in force and any name the page's time-zone support
 * takes pass too; a name written in another case takes the list's spelling.
 */
export function checkZone(typed: string, inForce: string, known: readonly string[], takes = pageTakesZone):
  { zone: string } | { problem: string } {
  const name = typed.trim();
  if (name === '') return { problem: ZONE.empty };
  if (name === inForce || known.length === 0) return { zone: name };
  const listed = known.find((z) => z === name) ?? known.find((z) => z.toLowerCase() === name.toLowerCase());
  if (listed) return { zone: listed };
  return takes(name) ? { zone: name } : { problem: ZONE.unknown(name) };
}

/** The button's words: confirming the configured zone, choosing another, or changing a chosen one. */
export function zoneButton(set: boolean, zone: string, typed: string): string {
  if (set) return ZONE.change;
  return typed.trim() === zone ? ZONE.use(zone) : ZONE.useTyped;
}

/** A chosen zone unchanged has nothing to save. */
export const zoneButtonDisabled = (set: boolean, zone: string, typed: string, busy: boolean) =>
  busy || (set && typed.trim() === zone);

/** The change note shows while a chosen zone is being changed to another. */
export const zoneChanging = (set: boolean, zone: string, typed: string) => set && typed.trim() !== '' && typed.trim() !== zone;

function initial() {
  return {
    zone: null as ZoneAnswer | null,
    loading: false,
    loadError: null as string | null,
    typed: '',
    busy: false,
    problem: null as string | null,
    status: '',
  };
}

export const zonePanel = $state(initial());
const era = new Era();

export function zoneShown(): Promise<void> {
  Object.assign(zonePanel, initial());
  return loadZone();
}

export function loadZone(): Promise<void> {
  return loadInto(zonePanel, era.asked(), () => stationJson<ZoneAnswer>('GET', '/api/v1/playout/zone'), (answer) => {
    const zone = typeof answer?.zone === 'string' ? answer.zone : '';
    zonePanel.zone = { zone, set: answer?.set === true };
    zonePanel.typed = zone;
  });
}

/** Saves the typed zone; answers whether it was saved. */
export async function saveZone(known: readonly string[] = knownZones()): Promise<boolean> {
  const now = zonePanel.zone;
  if (!now || zoneButtonDisabled(now.set, now.zone, zonePanel.typed, zonePanel.busy)) return false;
  zonePanel.problem = null;
  const checked = checkZone(zonePanel.typed, now.zone, known);
  if ('problem' in checked) {
    zonePanel.problem = checked.problem;
    return false;
  }
  const still = era.asked();
  zonePanel.busy = true;
  try {
    const settings = await stationJson<PlayoutSettings>('GET', '/api/v1/playout/settings');
    const answer = await stationJson<PlayoutSettings>('PUT', '/api/v1/playout/settings', { ...settings, time_zone: checked.zone });
    if (!still()) return false;
    const zone = typeof answer?.time_zone === 'string' && answer.time_zone ? answer.time_zone : checked.zone;
    zonePanel.zone = { zone, set: true };
    zonePanel.typed = zone;
    zonePanel.status = ZONE.saved(zone);
    studio.zone = zone;
    return true;
  } catch (failure) {
    if (still()) zonePanel.problem = failureText(failure);
    return false;
  } finally {
    if (still()) zonePanel.busy = false;
  }
}

onStationReset('zone', () => {
  era.next();
  Object.assign(zonePanel, initial());
});
