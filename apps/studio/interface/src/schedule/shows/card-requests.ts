// The card's and the slate picture's requests: a card's words and image asked
// together, the show's series read for an episode's card, and a show's slate
// picture read, sent and taken away.
import { StationError } from '../../lib/errors';
import { authHeaders, stationBase, stationFetch, stationJson, stationRequest } from '../../lib/request';
import type { CardBody, Output } from './card';
import { showPath } from './shows.svelte';

export interface CardWords { alt: string; station?: { address?: string }; path: string }
export interface DrawnCard { words: CardWords; image: Blob }

/** A refused request's words and field, from its JSON answer. */
async function refusal(response: Response): Promise<StationError> {
  let answer: { error?: unknown; field?: unknown } = {};
  try {
    answer = await response.json();
  } catch {
    // An answer that is not JSON says only its status.
  }
  const message = typeof answer.error === 'string' && answer.error ? answer.error : `${response.status} ${response.statusText}`;
  return new StationError(response.status, message, typeof answer.field === 'string' ? answer.field : null, answer);
}

async function preview(body: CardBody, output: Output): Promise<Blob> {
  const response = await stationFetch(`${stationBase()}/api/v1/cards/preview?output=${output}`, {
    method: 'POST', headers: authHeaders(true), body: JSON.stringify(body),
  });
  if (!response.ok) throw await refusal(response);
  return response.blob();
}

/** The card's words and its image, asked together; the first refusal stands for both. */
export async function drawCard(body: CardBody, output: Output): Promise<DrawnCard> {
  const [words, image] = await Promise.all([stationRequest<CardWords>('POST', '/api/v1/cards/words', body), preview(body, output)]);
  return { words: words ?? { alt: '', path: '' }, image };
}

export interface SeriesAnswer {
  series: { title?: string | null; planned_episodes?: number | null; hosts?: string[] | null };
  resolved?: { hosts?: string[] };
  episodes: { episode: { number: number } }[];
}

export const readSeries = async (slug: string, n: number) => (await stationJson<SeriesAnswer>('GET', `${showPath(slug)}/series/${n}`))!;

// ---- The slate picture ------------------------------------------------------------------------

export interface StillFacts { present: boolean; width: number | null; height: number | null; bytes: number | null; set_at_ms: number | null }

const stillPath = (slug: string) => `${showPath(slug)}/still`;

export const readStill = async (slug: string) => (await stationJson<StillFacts>('GET', stillPath(slug)))!;

export async function readStillImage(slug: string): Promise<Blob | null> {
  const response = await stationFetch(`${stationBase()}${stillPath(slug)}/image`, { headers: authHeaders(false) });
  if (response.status === 404) return null;
  if (!response.ok) throw await refusal(response);
  return response.blob();
}

/** Sends the picture's bytes with its own content type. */
export async function sendStill(slug: string, file: Blob): Promise<StillFacts> {
  const response = await stationFetch(`${stationBase()}${stillPath(slug)}`, {
    method: 'PUT', headers: { ...authHeaders(false), 'Content-Type': file.type || 'application/octet-stream' }, body: file,
  });
  if (!response.ok) throw await refusal(response);
  return response.json();
}

export const removeStill = (slug: string) => stationRequest<StillFacts>('DELETE', stillPath(slug));
