// Where the chat's requests go: the page's `chat` parameter, else the
// station's base address; each through the request layer's one gate, with
// the chat's own error (the status and the station's sentence).
import { StationError } from '../lib/errors';
import { authHeaders, stationBase, stationFetch } from '../lib/request';

/** The page's `chat` parameter, without a trailing slash, or null. */
export function chatParameter(): string | null {
  if (typeof location === 'undefined') return null;
  const given = new URLSearchParams(location.search).get('chat');
  return given === null ? null : given.replace(/\/+$/, '');
}

export const chatAddress = () => chatParameter() ?? stationBase();

/** A failed chat answer: its status, and the station's `error` (else the status and its text). */
async function refusal(response: Response): Promise<StationError> {
  let answer: unknown = null;
  try {
    answer = await response.json();
  } catch {
    // An unreadable body says no more than the status.
  }
  const error = (answer as { error?: unknown } | null)?.error;
  const message = typeof error === 'string' && error ? error : `${response.status} ${response.statusText}`.trim();
  return new StationError(response.status, message, null, answer);
}

/** A JSON request of the chat; throws `StationError` on a refusal. */
export async function chatRequest<T = any>(method: string, path: string, body?: unknown, headers: Record<string, string> = {}): Promise<T> {
  const response = await stationFetch(chatAddress() + path, {
    method,
    headers: { ...authHeaders(body !== undefined), ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (response.status < 200 || response.status > 299) throw await refusal(response);
  if (response.status === 204) return {} as T;
  try {
    return (await response.json()) as T;
  } catch {
    return {} as T;
  }
}

/** A picture or file of the chat, as bytes; throws `StationError` on a refusal. */
export async function chatBlob(path: string): Promise<Blob> {
  return (await chatFile(path)).blob;
}

/** The file name a Content-Disposition header gives, or null. */
export function dispositionName(header: string | null): string | null {
  if (!header) return null;
  const star = /filename\*\s*=\s*UTF-8''([^;]+)/i.exec(header);
  if (star) {
    try {
      return decodeURIComponent(star[1].trim());
    } catch {
      // A broken encoding: the plain form, if any.
    }
  }
  const plain = /filename\s*=\s*(?:"([^"]*)"|([^;]+))/i.exec(header);
  return plain ? (plain[1] ?? plain[2]).trim() || null : null;
}

/** A file of the chat with the name its answer gives (none inside the program: the relay passes no such header). */
export async function chatFile(path: string): Promise<{ blob: Blob; name: string | null }> {
  const response = await stationFetch(chatAddress() + path, { headers: authHeaders(false) });
  if (response.status < 200 || response.status > 299) throw await refusal(response);
  const name = dispositionName(response.headers.get('content-disposition'));
  return { blob: await response.blob(), name };
}
