// The room's operations (POST /api/v1/chat/mod) and what the keys and
// buttons of the room and of To the studio do. An operation is sent once;
// a refusal shows "Not done" with the station's words and reports failure.
import { failureText } from '../lib/errors';
import type { ChatLine, ChatRoomOp, StudioMessage } from '../lib/records';
import { chatRequest } from './address';
import { chat, chatToast, isHidden } from './chat.svelte';
import { actorName } from './link';
import { actorHeader, moveSelection } from './rules';
import { TOAST } from './texts';

/** Sends one operation; answers whether the station took it. */
export async function modOp(op: ChatRoomOp | Record<string, unknown>): Promise<boolean> {
  try {
    const answer = await chatRequest<{ done?: unknown }>('POST', '/api/v1/chat/mod', op, {
      'X-Quillfern-Actor': actorHeader(actorName()),
    });
    // Without the socket nothing else would show the change.
    if (chat.link !== 'live' && typeof answer?.done === 'string' && answer.done) chatToast('good', TOAST.done, answer.done);
    return true;
  } catch (e) {
    chatToast('warning', TOAST.notDone, failureText(e));
    return false;
  }
}

// ---- Lists and selection ------------------------------------------------------------

/** The room's lines that are not hidden, by id, in order. */
export const visibleIds = () => chat.room.filter((l) => !isHidden(l.id)).map((l) => l.id);

/** The newest line not hidden, found from the end: the room reads it on every message. */
export function newestVisibleId(): number | null {
  for (let i = chat.room.length - 1; i >= 0; i--) if (!isHidden(chat.room[i].id)) return chat.room[i].id;
  return null;
}

export function selectedLine(): ChatLine | null {
  const id = chat.selectedLine;
  return id === null || isHidden(id) ? null : chat.room.find((l) => l.id === id) ?? null;
}

/** The selected studio message, else the first. */
export function currentStudio(): StudioMessage | null {
  const list = chat.moderation.studio;
  return list.find((s) => s.m.id === chat.selectedStudio) ?? list[0] ?? null;
}

export type ChatList = 'room' | 'studio';

/** Which chat list the focus is in, if any. */
export function focusedList(): ChatList | null {
  if (typeof document === 'undefined') return null;
  const el = document.activeElement;
  if (!el) return null;
  if (el.closest('[data-panel="screener.room"]')) return 'room';
  if (el.closest('[data-panel="screener.studio"]')) return 'studio';
  return null;
}

/** Moves the focus to a room line, or to a studio message's first button, and into view. */
export function focusItem(list: ChatList, id: number): void {
  if (typeof document === 'undefined') return;
  queueMicrotask(() => requestAnimationFrame(() => {
    const sel = list === 'room'
      ? `[data-panel="screener.room"] [data-line="${id}"]`
      : `[data-panel="screener.studio"] [data-studio="${id}"] button`;
    const el = document.querySelector<HTMLElement>(sel);
    el?.focus();
    el?.scrollIntoView({ block: 'nearest' });
  }));
}

/** ↑ ↓ in a chat list: answers false when the focus is in none, so the caller queue moves instead. */
export function moveInChat(by: number, list: ChatList | null = focusedList()): boolean {
  if (list === 'room') {
    const next = moveSelection(visibleIds(), selectedLine()?.id ?? null, by, true);
    if (next !== null) {
      chat.selectedLine = next;
      focusItem('room', next);
    }
    return true;
  }
  if (list === 'studio') {
    const ids = chat.moderation.studio.map((s) => s.m.id);
    const next = moveSelection(ids, chat.selectedStudio, by, false);
    if (next !== null) {
      chat.selectedStudio = next;
      focusItem('studio', next);
    }
    return true;
  }
  return false;
}

// ---- The room's actions ---------------------------------------------------------------------

function needLine() {
  const line = selectedLine();
  if (!line) chatToast('plain', TOAST.selectFirst, TOAST.selectInRoom);
  return line;
}

export async function feature(): Promise<void> {
  const line = needLine();
  if (line) await modOp({ op: 'feature', id: line.id });
}

export async function pinOrUnpin(): Promise<void> {
  const line = needLine();
  if (!line) return;
  await modOp(chat.pinned?.id === line.id ? { op: 'unpin' } : { op: 'pin', id: line.id });
}

export const unpin = () => modOp({ op: 'unpin' });

/** Invite to call in: the focus decides between the room's line and the studio's message. */
export async function invite(list: ChatList | null = focusedList()): Promise<void> {
  let id: number | null = null;
  if (list === 'room') id = selectedLine()?.id ?? null;
  else if (list !== 'studio') id = selectedLine()?.id ?? null;
  if (id === null) id = currentStudio()?.m.id ?? null;
  if (id === null) {
    chatToast('plain', TOAST.selectFirst, TOAST.selectEither);
    return;
  }
  await modOp({ op: 'invite', id });
}

/** Whether the focus is in a text field other than the composer. */
function inOtherField(): boolean {
  if (typeof document === 'undefined') return false;
  const el = document.activeElement as HTMLElement | null;
  if (!el || el.hasAttribute('data-composer')) return false;
  if (el.tagName === 'TEXTAREA' || el.isContentEditable) return true;
  return el.tagName === 'INPUT' && !['button', 'checkbox', 'radio', 'submit', 'reset', 'range'].includes((el as HTMLInputElement).type);
}

let posting = false;

/** ⌃⏎ or Post: nothing from another text field; a blank text only focuses the field. */
export async function post(otherField = inOtherField()): Promise<boolean> {
  if (otherField || posting) return false;
  const body = chat.compose.trim();
  if (!body) {
    if (typeof document !== 'undefined') document.querySelector<HTMLElement>('[data-composer]')?.focus();
    return false;
  }
  posting = true;
  try {
    const op: ChatRoomOp = chat.pin ? { op: 'post', body, pin: true } : { op: 'post', body };
    const ok = await modOp(op);
    if (ok) {
      chat.compose = '';
      chat.pin = false;
    }
    return ok;
  } finally {
    posting = false;
  }
}

// ---- To the studio ---------------------------------------------------------------------------

function needStudio(): StudioMessage | null {
  const s = currentStudio();
  if (!s) chatToast('plain', TOAST.noStudio, TOAST.noStudioWords);
  return s;
}

/** R: opens the reply field under the selected message. */
export function openReply(): void {
  const s = needStudio();
  if (!s) return;
  chat.selectedStudio = s.m.id;
  if (chat.replyFor !== s.m.id) chat.replyText = '';
  chat.replyFor = s.m.id;
  if (typeof document !== 'undefined') {
    queueMicrotask(() => requestAnimationFrame(() => document.querySelector<HTMLElement>('[data-reply-field]')?.focus()));
  }
}

/** Closes the reply field; the message's Reply button takes the focus. */
export function closeReply(): void {
  const id = chat.replyFor;
  chat.replyFor = null;
  chat.replyText = '';
  if (id !== null && typeof document !== 'undefined') {
    queueMicrotask(() => requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-studio="${id}"] [data-reply]`)?.focus()));
  }
}

let replying = false;

export async function sendReply(): Promise<void> {
  const id = chat.replyFor;
  const body = chat.replyText.trim();
  if (id === null || !body || replying) return;
  replying = true;
  try {
    if (await modOp({ op: 'reply', id, body })) {
      chat.replied = { ...chat.replied, [id]: body };
      closeReply();
    }
  } finally {
    replying = false;
  }
}

export async function pass(): Promise<void> {
  const s = needStudio();
  if (s) await modOp({ op: 'pass', id: s.m.id });
}

/** End, or "{n} new below": the feed goes to its newest line. */
export function newest(): void {
  chat.feed = { seen: chat.room.at(-1)?.id ?? 0, newBelow: 0 };
  if (typeof document === 'undefined') return;
  const feed = document.querySelector<HTMLElement>('[data-feed]');
  if (feed) feed.scrollTop = feed.scrollHeight;
}

/** ⌃4: the selected room line takes the focus, else the room's heading. */
export function focusRoom(): void {
  if (typeof document === 'undefined') return;
  queueMicrotask(() => requestAnimationFrame(() => requestAnimationFrame(() => {
    const id = selectedLine()?.id;
    const line = id === undefined ? null : document.querySelector<HTMLElement>(`[data-panel="screener.room"] [data-line="${id}"]`);
    const target = line ?? document.querySelector<HTMLElement>('[data-panel="screener.room"] [data-panel-title]');
    target?.focus();
  })));
}
