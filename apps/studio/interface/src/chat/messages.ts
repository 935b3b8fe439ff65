// What each message of the chat's socket does to the chat state. A message
// that misses what it needs is skipped; an unknown type is ignored.
import type { ChatLine, ChatModeration, ChatRules, StudioMessage } from '../lib/records';
import { chat, chatToast, keptLines } from './chat.svelte';
import { whole } from '../lib/whole';
import { attributeMarks, markHidden, putLine, raisedOffset, readLine, roomFrom } from './rules';
import { clockTime } from '../studio/desk/format';
import { TOAST } from './texts';
import { releaseLinePictures } from './pictures.svelte';

type Msg = Record<string, unknown>;

const isObject = (x: unknown): x is Msg => !!x && typeof x === 'object' && !Array.isArray(x);

function raise(offset: unknown): void {
  if (!chat.resume) return;
  const next = raisedOffset(chat.resume.offset, offset);
  if (next !== null && next !== chat.resume.offset) chat.resume = { ...chat.resume, offset: next };
}

function readRules(raw: unknown): ChatRules | null {
  if (!isObject(raw)) return null;
  return {
    slow: raw.slow === true,
    slow_s: typeof raw.slow_s === 'number' ? raw.slow_s : 0,
    max_chars: typeof raw.max_chars === 'number' && raw.max_chars > 0 ? raw.max_chars : 500,
  };
}

function readStudio(raw: unknown): StudioMessage | null {
  if (!isObject(raw)) return null;
  const m = readLine(raw.m);
  if (!m) return null;
  const n = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : null);
  return {
    m, passed_ms: n(raw.passed_ms), invited_ms: n(raw.invited_ms),
    reply: typeof raw.reply === 'string' ? raw.reply : null, account_since_ms: n(raw.account_since_ms) ?? 0,
  };
}

function readModeration(raw: unknown): ChatModeration {
  const list = (x: unknown) => (Array.isArray(x) ? x : []);
  if (!isObject(raw)) return { items: [], held: [], avatars: [], studio: [] };
  return {
    items: list(raw.items), held: list(raw.held), avatars: list(raw.avatars),
    studio: list(raw.studio).map(readStudio).filter((s): s is StudioMessage => s !== null),
  };
}

/** Adds or replaces a line; answers whether its id was new. */
function put(line: ChatLine): boolean {
  const next = keptLines([...chat.room]);
  const { dropped, added } = putLine(next, line);
  chat.room = next;
  if (dropped.length) forget(dropped);
  if (chat.pinned?.id === line.id) chat.pinned = line;
  chat.roomVersion++;
  return added;
}

/** Lines gone from the room take their marks, featured times and pictures with them. */
function forget(lines: ChatLine[]): void {
  // A busy room drops a line with every message, and most lines leave with
  // no mark and no featured time: the records are replaced only when they change.
  if (lines.some((l) => chat.marks[l.id] !== undefined)) {
    const marks = { ...chat.marks };
    for (const l of lines) delete marks[l.id];
    chat.marks = whole(marks);
  }
  if (lines.some((l) => chat.featured[l.id] !== undefined)) {
    const featured = { ...chat.featured };
    for (const l of lines) delete featured[l.id];
    chat.featured = whole(featured);
  }
  for (const l of lines) if (chat.selectedLine === l.id) chat.selectedLine = null;
  releaseLinePictures(lines, chat.room, chat.pinned, chat.moderation.studio.map((x) => x.m));
}

function welcome(m: Msg, now: number): void {
  chat.link = 'live';
  chat.why = '';
  chat.retryAt = null;
  if (typeof m.server_now_ms === 'number') chat.skew = m.server_now_ms - now;
  if (typeof m.station === 'string') chat.station = m.station;
  if (typeof m.show === 'string' || m.show === null) chat.show = (m.show as string | null) ?? '';
  chat.rules = readRules(m.rules) ?? chat.rules;
  if (typeof m.count === 'number') chat.count = m.count;
  if (isObject(m.me) && typeof m.me.name === 'string') chat.me = { ...m.me, name: m.me.name };
  chat.resume = { epoch: String(m.epoch ?? ''), offset: typeof m.offset === 'number' ? m.offset : 0 };
  if (m.recovered === true && Array.isArray(m.missed)) {
    for (const missed of m.missed) apply(missed, now, true);
  } else {
    const old = chat.room;
    chat.room = keptLines(roomFrom(m.history));
    const ids = new Set(chat.room.map((l) => l.id));
    forget(old.filter((l) => !ids.has(l.id)));
    chat.marks = whole({});
    chat.featured = whole({});
    chat.arrivals = whole([]);
    chat.roomVersion++;
  }
  chat.pinned = readLine(m.pinned);
  // A recovered welcome's missed messages already brought the queues up to date.
  const queues = readModeration(m.moderation);
  chat.moderation = whole(m.recovered === true && m.moderation
    ? { ...chat.moderation, studio: queues.studio } : queues);
  chat.canModerate = m.moderation !== null && m.moderation !== undefined;
}

function studio(raw: unknown): void {
  const s = readStudio(raw);
  if (!s) return;
  const list = [...chat.moderation.studio];
  const at = list.findIndex((x) => x.m.id === s.m.id);
  if (at >= 0) list[at] = s;
  else list.push(s);
  chat.moderation = whole({ ...chat.moderation, studio: list });
  if (s.reply !== null && chat.replied[s.m.id] !== undefined) {
    const replied = { ...chat.replied };
    delete replied[s.m.id];
    chat.replied = replied;
  }
}

/** The other queues of the moderation list: an entry replaced by its id, else added; a done one removed. */
function queue(name: 'items' | 'held' | 'avatars', entry: unknown, key: (x: any) => unknown, keep = true): void {
  if (!isObject(entry)) return;
  const list = chat.moderation[name].filter((x) => key(x) !== key(entry));
  const at = chat.moderation[name].findIndex((x) => key(x) === key(entry));
  if (keep) {
    if (at >= 0) list.splice(at, 0, entry);
    else list.push(entry);
  }
  chat.moderation = whole({ ...chat.moderation, [name]: list });
}

function drop(name: 'items' | 'held' | 'avatars', gone: (x: any) => boolean): void {
  chat.moderation = whole({ ...chat.moderation, [name]: chat.moderation[name].filter((x) => !gone(x)) });
}

/**
 * Applies one message of the socket (already parsed). `replay` is a
 * recovered welcome's `missed`, whose lines count as arrivals too.
 */
export function apply(raw: unknown, now = Date.now(), replay = false): void {
  if (!isObject(raw) || typeof raw.t !== 'string') return;
  const m = raw;
  switch (m.t) {
    case 'welcome':
      if (!replay) welcome(m, now);
      return;
    case 'msg': {
      const line = readLine(m.m);
      if (!line) return;
      if (put(line)) chat.arrivals = whole([...chat.arrivals, now]);
      raise(m.offset);
      return;
    }
    case 'hide': {
      if (!Array.isArray(m.ids)) return;
      const ids = m.ids.filter((x): x is number => typeof x === 'number');
      const inRoom = new Set(chat.room.map((l) => l.id));
      const marks = { ...chat.marks };
      markHidden(marks, ids, (id) => inRoom.has(id), chat.hidesSent, now);
      chat.marks = whole(marks);
      if (chat.pinned && ids.includes(chat.pinned.id)) chat.pinned = null;
      if (chat.selectedLine !== null && ids.includes(chat.selectedLine)) chat.selectedLine = null;
      raise(m.offset);
      return;
    }
    case 'pin': {
      const line = m.m === null ? null : readLine(m.m);
      if (m.m !== null && !line) return;
      chat.room = keptLines(chat.room.map((l) => (l.pinned === (l.id === line?.id) ? l : { ...l, pinned: l.id === line?.id })));
      chat.pinned = line ? { ...line, pinned: true } : null;
      chat.roomVersion++;
      raise(m.offset);
      return;
    }
    case 'feature': {
      const line = readLine(m.m);
      if (!line) return;
      put(line);
      chat.featured = whole({ ...chat.featured, [line.id]: now });
      raise(m.offset);
      return;
    }
    case 'avatar': {
      if (typeof m.account !== 'string') return;
      const av = isObject(m.avatar) && (m.avatar.kind === 'stock' || m.avatar.kind === 'upload') && typeof m.avatar.id === 'string'
        ? { kind: m.avatar.kind, id: m.avatar.id } as const : null;
      const swap = (l: ChatLine) => (l.author.id === m.account ? { ...l, author: { ...l.author, avatar: av } } : l);
      chat.room = keptLines(chat.room.map(swap));
      if (chat.pinned) chat.pinned = swap(chat.pinned);
      chat.roomVersion++;
      raise(m.offset);
      return;
    }
    case 'react': {
      if (typeof m.id !== 'number') return;
      const at = chat.room.findIndex((l) => l.id === m.id);
      if (at >= 0) {
        const next = keptLines([...chat.room]);
        next[at] = { ...next[at], reactions: m.reactions };
        chat.room = next;
      }
      raise(m.offset);
      return;
    }
    case 'mod_done': {
      if (typeof m.by !== 'string') return;
      const what = typeof m.what === 'string' ? m.what : '';
      const marks = { ...chat.marks };
      attributeMarks(marks, m.by, what, now);
      chat.marks = whole(marks);
      const at = typeof m.at_ms === 'number' ? clockTime(m.at_ms) : clockTime(now + chat.skew);
      chatToast('good', `${m.by}, ${at}`, what, now);
      return;
    }
    case 'count':
      if (typeof m.n === 'number') chat.count = m.n;
      return;
    case 'rules':
      chat.rules = readRules(m.rules) ?? chat.rules;
      if (typeof m.show === 'string' || m.show === null) chat.show = (m.show as string | null) ?? '';
      return;
    case 'mod_studio':
      studio(m.s);
      return;
    case 'mod_item':
      if (isObject(m.item)) queue('items', m.item, (x) => x.id, m.item.status === 'open');
      return;
    case 'mod_item_done':
      drop('items', (x) => x?.id === m.id);
      return;
    case 'mod_held':
      queue('held', m.h, (x) => x?.m?.id);
      return;
    case 'mod_unheld':
      if (Array.isArray(m.ids)) drop('held', (x) => (m.ids as unknown[]).includes(x?.m?.id));
      return;
    case 'mod_avatar':
      queue('avatars', m.a, (x) => x?.id);
      return;
    case 'mod_avatar_done':
      drop('avatars', (x) => x?.id === m.id);
      return;
    case 'error':
      chatToast('warning', TOAST.refused, typeof m.words === 'string' ? m.words : '', now);
      return;
  }
}

/** A text frame of the socket: anything that is not JSON is ignored. */
export function applyText(text: unknown, now = Date.now()): unknown {
  if (typeof text !== 'string') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  apply(parsed, now);
  return parsed;
}
