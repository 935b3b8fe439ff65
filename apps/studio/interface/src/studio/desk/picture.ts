// The programme picture's calls: camera thumbnails and the station's slate
// picture (the still the slate shows).
import { CommandError } from '../../lib/errors';
import type { StillFacts, ThumbsAnswer } from '../../lib/records';
import { authHeaders, stationBase, stationFetch, stationJson } from '../../lib/request';

export const THUMBS_EVERY_MS = 2000;
export const TOO_LARGE = 'The picture is too large; the station takes up to 24 MB unless set otherwise.';

/** A thumbnail is shown only when its text is plain base64. */
export function isPlainBase64(text: unknown): text is string {
  return typeof text === 'string' && text.length > 0 && text.length % 4 === 0 && /^[A-Za-z0-9+/]+={0,2}$/.test(text);
}

/** The thumbnails that may be shown, by camera identity; a failed read throws. */
export async function readThumbs(): Promise<Record<string, string>> {
  const answer = await stationJson<ThumbsAnswer>('GET', '/api/v1/video/thumbs');
  const thumbs = answer?.thumbs && typeof answer.thumbs === 'object' ? answer.thumbs : {};
  return Object.fromEntries(Object.entries(thumbs).filter(([, text]) => isPlainBase64(text)));
}

export const isStillFacts = (x: unknown): x is StillFacts =>
  !!x && typeof x === 'object' && typeof (x as StillFacts).present === 'boolean';

export async function readStill(): Promise<StillFacts | null> {
  const answer = await stationJson<StillFacts>('GET', '/api/v1/video/still');
  return isStillFacts(answer) ? answer : null;
}

/** Sends a PNG or JPEG as the slate picture, in its own content type. */
export async function sendStill(file: Blob): Promise<StillFacts | null> {
  const headers = authHeaders(false);
  headers['Content-Type'] = file.type || 'application/octet-stream';
  const response = await stationFetch(`${stationBase()}/api/v1/video/still`, { method: 'PUT', headers, body: file });
  if (response.status === 413) throw new CommandError(413, TOO_LARGE);
  let answer: unknown = null;
  try {
    answer = await response.json();
  } catch {
    answer = null;
  }
  if (!response.ok) {
    const error = (answer as { error?: unknown } | null)?.error;
    throw new CommandError(response.status, typeof error === 'string' && error ? error : `${response.status} ${response.statusText}`);
  }
  return isStillFacts(answer) ? answer : null;
}

export async function removeStill(): Promise<StillFacts | null> {
  const answer = await stationJson<StillFacts>('DELETE', '/api/v1/video/still');
  return isStillFacts(answer) ? answer : null;
}

/** The slate picture itself, as an address this page can show; null when there is none. */
export async function stillImage(): Promise<string | null> {
  const response = await stationFetch(`${stationBase()}/api/v1/video/still/image`, { headers: authHeaders(false) });
  if (!response.ok) return null;
  return URL.createObjectURL(await response.blob());
}

/** "{width} × {height}", "set" or "none". */
export function stillWords(facts: StillFacts | null, set: boolean): string {
  if (facts?.present && facts.width && facts.height) return `${facts.width} × ${facts.height}`;
  return facts?.present || (!facts && set) ? 'set' : 'none';
}
