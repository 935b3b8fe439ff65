// The Icecast relay output as the section sees it: read every 4 seconds while
// it shows, with its own small request function, and the one write that
// chooses when it sends.
import { CommandError, failureText } from '../../lib/errors';
import { onStationReset } from '../../lib/lifecycle';
import type { IcecastMode, IcecastOut } from '../../lib/records';
import { authHeaders, stationBase, stationFetch } from '../../lib/request';
import { Era, readInto } from '../shared/rows.svelte';
import { Poll } from './poll';

const PATH = '/api/v1/icecast-out';
export const ICECAST_POLL_MS = 4000;

/** A JSON request whose unreadable answer counts as `{}`; a refusal is a `CommandError`. */
export async function icecastRequest(method: string, body?: { mode: IcecastMode }): Promise<Record<string, unknown>> {
  const response = await stationFetch(stationBase() + PATH, {
    method,
    headers: authHeaders(body !== undefined),
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  let answer: unknown;
  try {
    answer = await response.json();
  } catch {
    answer = {};
  }
  const object = answer && typeof answer === 'object' && !Array.isArray(answer) ? (answer as Record<string, unknown>) : {};
  if (response.status < 200 || response.status > 299) {
    const error = object.error;
    throw new CommandError(response.status, typeof error === 'string' && error ? error : `${response.status} ${response.statusText}`);
  }
  return object;
}

const MODES: IcecastMode[] = ['auto', 'on', 'off'];

/** The output as read, with a safe value for every member the station left out. */
export function asIcecast(a: Record<string, unknown>): IcecastOut {
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const str = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    configured: a.configured === true,
    mode: MODES.includes(a.mode as IcecastMode) ? (a.mode as IcecastMode) : 'off',
    bitrate: num(a.bitrate),
    host: str(a.host),
    port: num(a.port),
    mount: str(a.mount),
    tls: a.tls === true,
    connected: a.connected === true,
    wanted: a.wanted === true,
    failures: num(a.failures),
    reason: str(a.reason),
    last_error: typeof a.last_error === 'string' && a.last_error ? a.last_error : null,
    bytes_sent: num(a.bytes_sent),
  };
}

function initial() {
  return {
    out: null as IcecastOut | null,
    loadError: null as string | null,
    writing: false,
    writeError: null as string | null,
  };
}

export const icecast = $state(initial());
const era = new Era();

const poll = new Poll('icecast-out', ICECAST_POLL_MS, (current) => {
  const still = era.asked();
  return readInto(icecast, () => still() && current(), () => icecastRequest('GET'), (answer) => {
    icecast.out = asIcecast(answer);
  });
});

/** The section shows: it reads now and every 4 s; the answer stops it. */
export function icecastShown(): () => void {
  Object.assign(icecast, initial());
  return poll.start();
}

export const readIcecast = () => poll.readNow();

/** Chooses when to send: only a mode that differs is sent, and one at a time. */
export async function chooseMode(mode: IcecastMode): Promise<void> {
  if (icecast.writing || !icecast.out || mode === icecast.out.mode) return;
  const still = era.asked();
  icecast.writing = true;
  icecast.writeError = null;
  try {
    const out = asIcecast(await poll.write(() => icecastRequest('PUT', { mode })));
    if (still()) icecast.out = out;
  } catch (failure) {
    if (still()) icecast.writeError = failureText(failure);
  } finally {
    if (still()) icecast.writing = false;
  }
}

onStationReset('icecast-out', () => {
  era.next();
  poll.stop();
  Object.assign(icecast, initial());
});
