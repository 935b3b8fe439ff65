// Arriving at a station: the host is told what this window learned of it
// (its name, who we are there, its version), and after a switch a note says
// where the window now is and what the station left behind carries on with.
import { insideHost } from '../../lib/host';
import { stationsNote } from '../../lib/host-commands';
import type { Role, SessionRecord } from '../../lib/records';
import { station } from '../../lib/station.svelte';
import { KEYS, readKey, removeKey } from '../../lib/storage';
import { APP_VERSION } from '../../lib/version';
import { frame } from './hooks';
import { arrivalVersionWords } from './names';
import { currentName, currentStation, refreshList, switcher } from './switcher.svelte';

const ROLE_WORDS: Record<Role, string> = {
  admin: 'admin', producer: 'producer', presenter: 'presenter', screener: 'screener',
};

/** The role as the screens write it inside a sentence. */
export function roleWord(role: Role | string | undefined): string {
  return ROLE_WORDS[role as Role] ?? String(role ?? '').toLowerCase();
}

/** A staff member's name: the account's name, else its username, else "Signed in". */
export function accountName(me: SessionRecord): string {
  return me.account?.name || me.account?.username || 'Signed in';
}

/** Who this window runs as, in the words the station list keeps. */
export function whoText(me: SessionRecord | null): string | null {
  if (!me) return null;
  if (me.kind === 'station') return 'the station key';
  return `${accountName(me)}, ${roleWord(me.role)}`;
}

interface Arrival {
  from: string | null;
  leftLive: boolean;
}

/** The record a switch left behind; read once, then gone. */
function takeArrival(): Arrival | null {
  const raw = readKey(KEYS.arrived, 'session');
  if (raw === null) return null;
  removeKey(KEYS.arrived, 'session');
  try {
    const parsed = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object') return null;
    return { from: typeof parsed.from === 'string' ? parsed.from : null, leftLive: parsed.leftLive === true };
  } catch {
    return null;
  }
}

const noting = $state({ arrived: false, noted: false, sentName: null as string | null });

/** Forgets that this document arrived (tests). */
export function resetArrival(): void {
  noting.arrived = false;
  noting.noted = false;
  noting.sentName = null;
}

/** The 120 characters the host keeps of a noted text. */
const kept = (text: string) => [...text.trim()].slice(0, 120).join('');

/**
 * Once per document, after the account has loaded and with the station's
 * version just read: note the station, then greet an arrival by switch.
 */
export async function arriveAtStation(version: string | null, me: SessionRecord | null, viewStation: string | null): Promise<void> {
  if (!insideHost() || noting.arrived || !station.record) return;
  noting.arrived = true;
  const who = whoText(me);
  try {
    switcher.list = await stationsNote(station.record.id, { name: viewStation, who, version });
    if (viewStation) noting.sentName = kept(viewStation);
  } catch {
    await refreshList();
  }
  noting.noted = true;

  const arrival = takeArrival();
  if (!arrival) return;
  const message: string[] = [];
  if (me?.kind === 'station') message.push('Signed in with the station key.');
  else if (who) message.push(`Signed in as ${who}.`);
  if (arrival.from && arrival.leftLive) message.push(`${arrival.from} carries on without this window.`);
  const versionWords = arrivalVersionWords(switcher.list?.app_version ?? APP_VERSION, version);
  if (versionWords) message.push(versionWords);
  frame.notify('good', `You are on ${currentName()}`, message.join(' '), 8000);
}

/** Keeps the station's noted name in step with the name its studio view gives. */
export function noteStationName(viewStation: string | null | undefined): void {
  if (!noting.noted || !viewStation || !station.record) return;
  const name = kept(viewStation);
  const here = currentStation();
  if (!name || !here || here.name === name || noting.sentName === name) return;
  noting.sentName = name;
  stationsNote(station.record.id, { name: viewStation }).then(
    (list) => void (switcher.list = list),
    () => void refreshList(),
  );
}
