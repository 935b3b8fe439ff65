// RTMP out as the section sees it: the destinations, the platforms and the
// encoders, read every 3 seconds while it shows; turning one on or off, the
// destination dialog and removing one. Stream keys are typed here and sent,
// never shown back.
import { onStationReset } from '../../lib/lifecycle';
import type { RtmpDestination, RtmpState } from '../../lib/records';
import { stationRequest } from '../../lib/request';
import { refusalMessages, type Messages } from '../shared/form';
import { emptyRows, Era, readInto, writeRow } from '../shared/rows.svelte';
import { destinationBody, destinationProblems, type DestinationForm } from './destination';
import { Poll } from './poll';
import { RTMP } from './texts';

const PATH = '/api/v1/rtmp';
export const RTMP_POLL_MS = 3000;
const destinationPath = (id: string) => `${PATH}/destinations/${encodeURIComponent(id)}`;

function initial() {
  return {
    state: null as RtmpState | null,
    ...emptyRows(),
  };
}

function initialDialog() {
  return {
    open: false,
    /** The destination being changed; none while adding. */
    id: null as string | null,
    /** Its name when the dialog opened, for the heading. */
    was: '',
    platform: '',
    name: '',
    url: '',
    key: '',
    profile: 'compatible',
    enabled: false,
    messages: {} as Messages,
    busy: false,
  };
}

export const rtmp = $state(initial());
export const destinationDialog = $state(initialDialog());
export const removeDialog = $state({ id: null as string | null });

const era = new Era();
let dialogSeq = 0;

/** The state as read, with lists where the station left them out. */
export function asRtmp(a: Partial<RtmpState> | undefined): RtmpState {
  return {
    destinations: Array.isArray(a?.destinations) ? a.destinations : [],
    platforms: Array.isArray(a?.platforms) ? a.platforms : [],
    video: a?.video === true,
    encoders: Array.isArray(a?.encoders) ? a.encoders : [],
  };
}

const poll = new Poll('rtmp', RTMP_POLL_MS, (current) => {
  const still = era.asked();
  return readInto(rtmp, () => still() && current(), () => stationRequest<RtmpState>('GET', PATH), (answer) => {
    rtmp.state = asRtmp(answer);
  });
});

export function rtmpShown(): () => void {
  Object.assign(rtmp, initial());
  return poll.start();
}

export const readRtmp = () => poll.readNow();
export const destinationOf = (id: string | null) => rtmp.state?.destinations.find((d) => d.id === id) ?? null;
export const rowBusy = (id: string) => rtmp.busy.includes(id);
export const liveCount = (state: RtmpState) => state.destinations.filter((d) => d.desk?.state === 'live').length;

/** A row's write: busy meanwhile, its failure under the row, then the state read again. */
async function rowWrite(d: RtmpDestination, run: () => Promise<unknown>, said: string): Promise<boolean> {
  const still = era.asked();
  if (rowBusy(d.id)) return false;
  const done = await writeRow(rtmp, d.id, still, () => poll.write(run));
  if (done) rtmp.status = said;
  if (still()) await readRtmp();
  return done !== null;
}

export function setEnabled(d: RtmpDestination, enabled: boolean): Promise<boolean> {
  return rowWrite(d, () => stationRequest('PUT', `${destinationPath(d.id)}/enabled`, { enabled }),
    enabled ? RTMP.isOn(d.name) : RTMP.isOff(d.name));
}

export function openRemove(d: RtmpDestination): void {
  removeDialog.id = d.id;
}

export function closeRemove(): void {
  removeDialog.id = null;
}

export async function confirmRemove(): Promise<boolean> {
  const d = destinationOf(removeDialog.id);
  closeRemove();
  if (!d) return false;
  return rowWrite(d, () => stationRequest('DELETE', destinationPath(d.id)), RTMP.removed(d.name));
}

/** Opens the dialog to add (no destination) or to change one; the key always starts empty. */
export function openDestination(d: RtmpDestination | null = null): void {
  const platforms = rtmp.state?.platforms ?? [];
  dialogSeq++;
  const start = d
    ? { id: d.id, was: d.name, platform: d.platform, name: d.name, url: d.url, profile: d.profile, enabled: d.enabled }
    : { platform: platforms[0]?.platform ?? '', name: platforms[0]?.name ?? '' };
  Object.assign(destinationDialog, initialDialog(), start, { open: true });
}

/** Closes the dialog; the typed key goes with it. */
export function closeDestination(): void {
  dialogSeq++;
  Object.assign(destinationDialog, initialDialog());
}

/** Another platform: while adding, the name follows when it is empty or still the last platform's. */
export function choosePlatform(platform: string): void {
  const platforms = rtmp.state?.platforms ?? [];
  const before = platforms.find((p) => p.platform === destinationDialog.platform);
  const after = platforms.find((p) => p.platform === platform);
  const adding = destinationDialog.id === null;
  const name = destinationDialog.name.trim();
  if (adding && after && (name === '' || name === before?.name)) destinationDialog.name = after.name;
  destinationDialog.platform = platform;
}

/** Adds or changes; answers the messages shown, none when it went through. */
export async function submitDestination(): Promise<Messages | null> {
  const dlg = destinationDialog;
  if (!dlg.open || dlg.busy) return null;
  const adding = dlg.id === null;
  const form: DestinationForm = { platform: dlg.platform, name: dlg.name, url: dlg.url, key: dlg.key, profile: dlg.profile, enabled: dlg.enabled };
  const checks = destinationProblems(form, adding);
  if (Object.keys(checks).length) return (dlg.messages = checks);
  const body = destinationBody(form, adding);
  const still = era.asked();
  const seq = dialogSeq;
  const id = dlg.id;
  dlg.busy = true;
  dlg.messages = {};
  try {
    await poll.write(() => (adding
      ? stationRequest('POST', `${PATH}/destinations`, body)
      : stationRequest('PUT', destinationPath(id!), body)));
    if (!still()) return null;
    rtmp.status = adding ? (body.enabled ? RTMP.addedOn(body.name) : RTMP.addedOff(body.name)) : RTMP.changed(body.name);
    if (seq === dialogSeq) closeDestination();
    void readRtmp();
    return null;
  } catch (failure) {
    const messages = refusalMessages(failure, ['name', 'url', 'key', 'platform', 'profile'], ['name', 'url', 'key']);
    if (seq === dialogSeq) dlg.messages = messages;
    return messages;
  } finally {
    if (seq === dialogSeq) dlg.busy = false;
  }
}

onStationReset('rtmp', () => {
  era.next();
  poll.stop();
  closeDestination();
  closeRemove();
  Object.assign(rtmp, initial());
});
