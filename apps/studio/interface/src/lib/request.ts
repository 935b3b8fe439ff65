// The request layer: every request to the station server passes
// `stationFetch`, inside the program through the host's relay, in a plain
// browser straight to the station with the tab's bearer token.
import { CommandError, StationError } from './errors';
import { insideHost } from './host';
import { relayFetch } from './relay';
import { markSignInEnded, signInEndedHandler } from './request-state';
import { station } from './station.svelte';
import { KEYS, readKey, writeKey } from './storage';

export const CHANGING_STATION = 'This window is changing station.';
export const SIGN_IN_ENDED = 'Your sign-in has ended. Sign in again.';
// The chat keeps its own sessions: its 401s never end the window's sign-in.
const CHAT_PATHS = '/api/v1/chat/';
const EXCERPT_LENGTH = 200;

function urlParameter(name: string): string | null {
  if (typeof location === 'undefined') return null;
  return new URLSearchParams(location.search).get(name);
}

/** Where requests go: the `control` parameter, else the current station, else this origin. */
export function stationBase(): string {
  const control = urlParameter('control');
  if (control !== null) return control.endsWith('/') ? control.slice(0, -1) : control;
  if (insideHost()) return station.record?.url ?? '';
  return '';
}

/** The plain browser's bearer token: from the URL once, then from this tab's session. */
function browserToken(): string | null {
  if (insideHost()) return null;
  const given = urlParameter('token');
  if (given) {
    // Kept once: every request passes here, and a write of the same value costs as much as a new one.
    if (readKey(KEYS.token, 'session') !== given) writeKey(KEYS.token, given, 'session');
    return given;
  }
  return readKey(KEYS.token, 'session') || null;
}

export function authHeaders(json: boolean): Record<string, string> {
  const headers: Record<string, string> = {};
  const token = browserToken();
  if (token) headers.Authorization = `Bearer ${token}`;
  if (json) headers['Content-Type'] = 'application/json';
  return headers;
}

async function tellSignInEnded(url: string, response: Response): Promise<void> {
  const handler = signInEndedHandler();
  if (response.status !== 401 || !handler || url.includes(CHAT_PATHS)) return;
  let answer: unknown = {};
  try {
    answer = await response.clone().json();
  } catch {
    // An unreadable body says nothing more than the status.
  }
  const error = (answer as { error?: unknown } | null)?.error;
  if (handler(typeof error === 'string' ? error : SIGN_IN_ENDED)) markSignInEnded();
}

/** The single gate of every request to the station server. */
export async function stationFetch(url: string | URL, init: RequestInit = {}): Promise<Response> {
  if (station.changing) throw CHANGING_STATION;
  const address = String(url);
  const response = insideHost() ? await relayFetch(address, init) : await fetch(address, init);
  await tellSignInEnded(address, response);
  return response;
}

const ok = (status: number) => status >= 200 && status <= 299;

function member(answer: unknown, name: string): unknown {
  return answer !== null && typeof answer === 'object' ? (answer as Record<string, unknown>)[name] : undefined;
}

function errorText(answer: unknown): string | null {
  const error = member(answer, 'error');
  return typeof error === 'string' && error !== '' ? error : null;
}

function request(method: string, path: string, body: unknown): Promise<Response> {
  const hasBody = body !== undefined;
  return stationFetch(stationBase() + path, {
    method,
    headers: authHeaders(hasBody),
    body: hasBody ? JSON.stringify(body) : undefined,
  });
}

/** JSON request; throws `StationError` with the station's own words on a refusal. */
export async function stationRequest<T = any>(method: string, path: string, body?: unknown): Promise<T | undefined> {
  const response = await request(method, path, body);
  if (response.status === 204) return undefined;
  let text = '';
  try {
    text = await response.text();
  } catch {
    // A body that breaks off counts as none.
  }
  let answer: unknown = {};
  if (text !== '') {
    try {
      answer = JSON.parse(text);
    } catch {
      answer = {};
    }
  }
  if (!ok(response.status)) {
    // A proxy's error page says more than the status: show its first words.
    const excerpt = errorText(answer) === null && !text.trimStart().startsWith('{')
      ? [...text.trim()].slice(0, EXCERPT_LENGTH).join('')
      : '';
    const message = errorText(answer) ?? (excerpt || `${response.status} ${response.statusText}`);
    const field = member(answer, 'field');
    throw new StationError(response.status, message, typeof field === 'string' ? field : null, answer);
  }
  return answer as T;
}

async function command<T>(method: string, path: string, body: unknown, noContent: boolean): Promise<T | undefined> {
  const response = await request(method, path, body);
  if (noContent && response.status === 204) return undefined;
  let answer: unknown = {};
  try {
    answer = await response.json();
  } catch {
    answer = {};
  }
  if (!ok(response.status)) {
    throw new CommandError(response.status, errorText(answer) ?? `${response.status} ${response.statusText}`);
  }
  return answer as T;
}

/** POST of a command with a JSON body; throws `CommandError`. */
export async function postCommand<T = any>(path: string, body: unknown): Promise<T> {
  return (await command<T>('POST', path, body, false)) as T;
}

/** Any method, a body only when given; nothing for 204; throws `CommandError`. */
export function stationJson<T = any>(method: string, path: string, body?: unknown): Promise<T | undefined> {
  return command<T>(method, path, body, true);
}
