// The chat's pictures: each fetched once through the request layer and shown
// from a `blob:` address (the page loads no other images). A failure is kept,
// so a broken picture is never fetched again in a loop. Pictures of lines
// that left the room, and every one at a station change, are released.
import type { ChatLine } from '../lib/records';
import { chatBlob } from './address';
import { onChatClear } from './chat.svelte';

export type Picture = { state: 'loading' } | { state: 'ready'; url: string } | { state: 'failed' };

const pictures = $state<Record<string, Picture>>({});

export const avatarPath = (id: string) => `/api/v1/chat/mod/avatars/${encodeURIComponent(id)}`;
export const thumbPath = (id: string) => `/api/v1/chat/pictures/${encodeURIComponent(id)}/thumb`;
export const fullPath = (id: string) => `/api/v1/chat/pictures/${encodeURIComponent(id)}`;
export const filePath = (id: string) => `/api/v1/chat/files/${encodeURIComponent(id)}`;

let generation = 0;
/** Paths asked for, so a picture is fetched once even before its state is kept. */
const asked = new Set<string>();
const LOADING: Picture = { state: 'loading' };

/** The picture at a chat path: asked for the first time it is wanted (drawing never changes state itself). */
export function picture(path: string): Picture {
  const known = pictures[path];
  if (known) return known;
  if (!asked.has(path)) {
    asked.add(path);
    queueMicrotask(() => load(path));
  }
  return LOADING;
}

function load(path: string): void {
  if (!asked.has(path)) return;
  pictures[path] = { state: 'loading' };
  const gen = generation;
  chatBlob(path).then(
    (blob) => {
      if (gen !== generation || !pictures[path]) return;
      pictures[path] = { state: 'ready', url: URL.createObjectURL(blob) };
    },
    () => {
      if (gen !== generation || !pictures[path]) return;
      pictures[path] = { state: 'failed' };
    },
  );
}

/** A picture that the page could not draw counts as failed. */
export function pictureFailed(path: string): void {
  const p = pictures[path];
  if (p?.state === 'ready') URL.revokeObjectURL(p.url);
  pictures[path] = { state: 'failed' };
}

function release(path: string): void {
  const p = pictures[path];
  if (p?.state === 'ready') URL.revokeObjectURL(p.url);
  delete pictures[path];
  asked.delete(path);
}

function pathsOf(line: ChatLine): string[] {
  const out: string[] = [];
  if (line.attachment?.kind === 'picture') out.push(thumbPath(line.attachment.id), fullPath(line.attachment.id));
  if (line.author.avatar?.kind === 'upload') out.push(avatarPath(line.author.avatar.id));
  return out;
}

/** Releases the pictures of lines that left the room, unless a line still shown uses them. */
export function releaseLinePictures(gone: readonly ChatLine[], shown: readonly ChatLine[], pinned: ChatLine | null, more: readonly ChatLine[] = []): void {
  // A busy room drops a line with every message, most of them without a picture.
  const paths = gone.flatMap(pathsOf);
  if (!paths.length) return;
  const still = new Set([...shown, ...(pinned ? [pinned] : []), ...more].flatMap(pathsOf));
  for (const path of paths) if (!still.has(path)) release(path);
}

/** How many pictures are held now. */
export const heldPictures = () => Object.keys(pictures).length;

/** Every picture goes (a station change). */
export function releaseAllPictures(): void {
  generation++;
  for (const path of Object.keys(pictures)) release(path);
  asked.clear();
}

onChatClear(releaseAllPictures);
