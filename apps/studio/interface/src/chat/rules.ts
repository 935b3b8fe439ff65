// The chat's pure rules: words for rates, ages and sizes, the letter
// avatar's ground, where the socket goes, the back-off, the actor header,
// and how the room takes lines, hidden marks and selection moves. Nothing
// here touches the page or the network, so each rule is a table of cases.
import type { ChatLine } from '../lib/records';

export const ROOM_LINES = 500;
export const ARRIVALS_MS = 60_000;
export const MARK_MATCH_MS = 3000;
export const SOCKET_PATH = '/api/v1/chat/socket';

// ---- Words -------------------------------------------------------------------

/** "{n} a second" from ten arrivals in 10 s, else "{n} a minute", else "quiet". */
export function rateWords(arrivals: readonly number[], now: number): string {
  // One pass: a busy room reads thousands of times on every message.
  let last10 = 0;
  let last60 = 0;
  for (const t of arrivals) {
    if (t > now || now - t > ARRIVALS_MS) continue;
    last60++;
    if (now - t <= 10_000) last10++;
  }
  if (last10 >= 10) return `${Math.round(last10 / 10)} a second`;
  return last60 > 0 ? `${last60} a minute` : 'quiet';
}

/** 45 s, 12 min, 3 h, 1 day, 4 days: each cut down to the whole unit. */
export function ageWords(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} min`;
  if (s < 86_400) return `${Math.floor(s / 3600)} h`;
  const d = Math.floor(s / 86_400);
  return d === 1 ? '1 day' : `${d} days`;
}

/** "{n} bytes", whole KB below a megabyte, else MB with one decimal. */
export function sizeWords(bytes: number): string {
  const n = Math.max(0, Math.floor(bytes));
  if (n < 1024) return `${n} bytes`;
  if (n < 1_048_576) return `${Math.round(n / 1024)} KB`;
  return `${(n / 1_048_576).toFixed(1)} MB`;
}

/** The ground (0 to 7) of a letter avatar, from the trimmed, lower-cased name. */
export function letterGround(name: string): number {
  let h = 0;
  for (const ch of name.trim().toLowerCase()) h = (Math.imul(h, 31) + ch.codePointAt(0)!) >>> 0;
  return h % 8;
}

/** The letter avatar's letter: the first letter or digit, upper-cased, else "?". */
export function avatarLetter(name: string): string {
  const m = /[\p{L}\p{N}]/u.exec(name);
  return m ? m[0].toUpperCase() : '?';
}

/** A picture button's height: width × the thumb's proportion (0.6 unknown), at most 1.5. */
export function pictureHeight(width: number, thumbWidth: number | null, thumbHeight: number | null): number {
  const ratio = thumbWidth && thumbHeight && thumbWidth > 0 && thumbHeight > 0 ? thumbHeight / thumbWidth : 0.6;
  return Math.round(width * Math.min(1.5, ratio));
}

// ---- The link ----------------------------------------------------------------------

const trimSlashes = (s: string) => s.replace(/\/+$/, '');

/** A public address worth trying: http or https, without trailing slashes; else none. */
export function publicAddress(raw: unknown): string | null {
  if (typeof raw !== 'string' || !/^https?:\/\//i.test(raw.trim())) return null;
  return trimSlashes(raw.trim());
}

export interface Places {
  /** The page's `chat` parameter, when given. */
  chat: string | null;
  /** The station's base address ('' when requests go to this origin). */
  base: string;
  /** The page's own origin. */
  origin: string;
  /** The station's public address, once learnt. */
  publicUrl: string | null;
}

/** The addresses a socket may go to, in the order they are tried. */
export function candidates(p: Places): string[] {
  if (p.chat !== null) return [trimSlashes(p.chat)];
  if (!p.base) return [trimSlashes(p.origin)];
  const base = trimSlashes(p.base);
  const pub = p.publicUrl === null ? null : trimSlashes(p.publicUrl);
  return pub && pub !== base ? [pub, base] : [base];
}

/** The socket address of a candidate: "http" becomes "ws", and the socket's path follows. */
export function socketAddress(candidate: string): string {
  return `${trimSlashes(candidate).replace(/^http/i, 'ws')}${SOCKET_PATH}`;
}

/** The candidate for this round: one on for each socket that never opened. */
export function pickCandidate(list: readonly string[], neverOpened: number): string {
  return list[neverOpened % list.length];
}

/** The wait before the n-th round after a lost link: 1, 2, 4 … 30 s. */
export const backOffMs = (n: number) => Math.min(30_000, 1000 * 2 ** Math.min(n, 15));

/** The staff name for the actor header: percent-encoded when it has a character outside printable Latin-1. */
export function actorHeader(name: string): string {
  const plain = [...name].every((ch) => {
    const c = ch.codePointAt(0)!;
    return (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff);
  });
  return plain ? name : encodeURIComponent(name);
}

/** The resume point's offset only ever rises. */
export function raisedOffset(current: number | null, offset: unknown): number | null {
  if (typeof offset !== 'number' || !Number.isFinite(offset)) return current;
  return current === null || offset > current ? offset : current;
}

// ---- Lines ---------------------------------------------------------------------------

const isObject = (x: unknown): x is Record<string, unknown> => !!x && typeof x === 'object' && !Array.isArray(x);

/** A room line as the chat sends it, or null when a field the room needs is missing. */
export function readLine(raw: unknown): ChatLine | null {
  if (!isObject(raw)) return null;
  const a = raw.author;
  if (!Number.isFinite(raw.id) || !Number.isFinite(raw.server_ms) || typeof raw.body !== 'string') return null;
  if (!isObject(a) || typeof a.name !== 'string') return null;
  const av = a.avatar;
  const avatar = isObject(av) && (av.kind === 'stock' || av.kind === 'upload') && typeof av.id === 'string'
    ? { kind: av.kind, id: av.id } as const : null;
  const at = raw.attachment;
  const attachment = isObject(at) && typeof at.id === 'string' && (at.kind === 'picture' || at.kind === 'document')
    ? {
      id: at.id, kind: at.kind, name: typeof at.name === 'string' ? at.name : '',
      label: typeof at.label === 'string' ? at.label : '',
      width: num(at.width), height: num(at.height), thumb_width: num(at.thumb_width), thumb_height: num(at.thumb_height),
      bytes: num(at.bytes) ?? 0,
    } as const
    : null;
  const reply = isObject(raw.reply_to) && typeof raw.reply_to.name === 'string' ? { name: raw.reply_to.name } : null;
  return {
    id: raw.id as number,
    server_ms: raw.server_ms as number,
    body: raw.body,
    author: {
      id: typeof a.id === 'string' ? a.id : String(a.id ?? ''),
      name: a.name, avatar, standing: typeof a.standing === 'string' ? a.standing : '', guest: a.guest === true,
    },
    kind: typeof raw.kind === 'string' ? raw.kind : null,
    featured: raw.featured === true,
    pinned: raw.pinned === true,
    reply_to: reply,
    state: typeof raw.state === 'string' ? raw.state : 'visible',
    attachment,
    reactions: raw.reactions,
  };
}

function num(x: unknown): number | null {
  return typeof x === 'number' && Number.isFinite(x) ? x : null;
}

/**
 * Puts a line into the room (kept in id order): a known id is replaced in
 * place, a new one goes in its place by id; past 500 lines the oldest go.
 * Answers the lines dropped and whether the id was new.
 */
export function putLine(room: ChatLine[], line: ChatLine): { dropped: ChatLine[]; added: boolean } {
  const at = room.findIndex((l) => l.id === line.id);
  if (at >= 0) {
    room[at] = line;
    return { dropped: [], added: false };
  }
  let i = room.length;
  while (i > 0 && room[i - 1].id > line.id) i--;
  room.splice(i, 0, line);
  const dropped = room.length > ROOM_LINES ? room.splice(0, room.length - ROOM_LINES) : [];
  return { dropped, added: true };
}

/** The room rebuilt from a welcome's history: in id order, the last 500, each id once. */
export function roomFrom(history: unknown): ChatLine[] {
  const room: ChatLine[] = [];
  if (!Array.isArray(history)) return room;
  for (const raw of history) {
    const line = readLine(raw);
    if (line) putLine(room, line);
  }
  return room;
}

// ---- Hidden marks ----------------------------------------------------------------------

export interface HiddenMark {
  at_ms: number;
  /** `you`, a moderator's name, or null while nobody has been named. */
  by: string | null;
  why: string | null;
}

/**
 * Marks lines hidden: an id in the room and not yet marked. A hide this
 * window sent is marked `you` with the reason's short words; any other
 * waits for a `mod_done` to name its moderator.
 */
export function markHidden(
  marks: Record<number, HiddenMark>, ids: readonly number[], inRoom: (id: number) => boolean,
  mine: ReadonlyMap<number, string>, now: number,
): void {
  for (const id of ids) {
    if (!inRoom(id) || marks[id]) continue;
    const why = mine.get(id);
    marks[id] = why !== undefined ? { at_ms: now, by: 'you', why } : { at_ms: now, by: null, why: null };
  }
}

/** A `mod_done` names the moderator of every unnamed mark made at most 3 s before it. */
export function attributeMarks(marks: Record<number, HiddenMark>, by: string, what: string, now: number): void {
  // A named mark is a new record: the room keeps its marks whole, so a line
  // redraws when its mark is replaced, never when one is changed in place.
  for (const [id, mark] of Object.entries(marks)) {
    if (mark.by === null && now - mark.at_ms <= MARK_MATCH_MS && now >= mark.at_ms) {
      marks[Number(id)] = { ...mark, by, why: what };
    }
  }
}

// ---- Selection and the feed -------------------------------------------------------------

/**
 * One step of the selection in a list of ids: with nothing selected, ↑ in
 * the room takes the last and any other move the first; otherwise one step,
 * held at the ends.
 */
export function moveSelection<T>(list: readonly T[], selected: T | null, by: number, room: boolean): T | null {
  if (list.length === 0) return null;
  const at = selected === null ? -1 : list.indexOf(selected);
  if (at < 0) return room && by < 0 ? list[list.length - 1] : list[0];
  return list[Math.max(0, Math.min(list.length - 1, at + by))];
}

export const AT_BOTTOM_PX = 24;

export interface FeedState {
  /** The last id the reader has seen at the bottom. */
  seen: number;
  newBelow: number;
}

/**
 * New lines arrived (a higher last id): a feed at the bottom follows them
 * (answer true: scroll to the end); otherwise they add to "{n} new below".
 */
export function feedArrived(feed: FeedState, ids: readonly number[], atBottom: boolean): boolean {
  const last = ids.length ? ids[ids.length - 1] : feed.seen;
  if (last <= feed.seen) return false;
  if (atBottom) {
    feed.seen = last;
    feed.newBelow = 0;
    return true;
  }
  feed.newBelow += ids.filter((id) => id > feed.seen).length;
  feed.seen = last;
  return false;
}

// ---- Saving a document ---------------------------------------------------------------------

/** A chatter's file name as a plain base name (no folders, control characters or leading dots), else the fallback. */
export function plainFileName(name: string | null | undefined, attachmentId: string): string {
  const base = (name ?? '').split(/[\\/]/).pop() ?? '';
  // eslint-disable-next-line no-control-regex
  const clean = base.replace(/[\u0000-\u001f\u007f]/g, '').replace(/^[.\s]+/, '').trim();
  return clean && clean !== '.' && clean !== '..' ? clean : `chat-document-${attachmentId.slice(0, 8)}`;
}
