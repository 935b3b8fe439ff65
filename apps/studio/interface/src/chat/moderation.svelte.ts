// The moderation queue's state and effects: the selected Needs you entry,
// the open statement of reasons, every moderation key and button, and the
// chat modes. The queues themselves are the chat state's; they change only
// when the chat's socket says so.
import { studio } from '../frame/studio.svelte';
import { postCommand } from '../lib/request';
import type { ChatLine } from '../lib/records';
import { runCommand } from '../studio/desk/commands';
import type { Action } from '../studio/keys/actions';
import { chat, chatToast, isHidden, onChatClear } from './chat.svelte';
import { modOp, selectedLine } from './ops';
import {
  leaveFor, needsEntries, newStatement, noticeFor, openingFor, releaseFor, selectedEntry,
  shortWords, statementOp, type Entry, type ModItem, type Outcome, type Statement, type StatementPicture, type Target, type Then,
} from './queue';
import { moveSelection } from './rules';

export const mod = $state({
  /** The selected Needs you entry's key. */
  selected: null as string | null,
  statement: null as Statement | null,
});

/** Where the focus was when the statement opened. */
let returnTo: HTMLElement | null = null;

onChatClear(() => {
  mod.selected = null;
  mod.statement = null;
  returnTo = null;
});

// The entries are worked out once for each version of the queues, however many panels ask.
let memo: { queues: unknown; list: Entry[] } | null = null;
export function entries(): Entry[] {
  const queues = chat.moderation;
  if (memo?.queues !== queues) memo = { queues, list: needsEntries(queues) };
  return memo.list;
}
export const currentEntry = (): Entry | null => selectedEntry(entries(), mod.selected);
export const statementIsOpen = () => mod.statement !== null;

const NEEDS = '[data-panel="screener.needs"]';

function focusIn(): 'room' | 'needs' | null {
  if (typeof document === 'undefined') return null;
  const el = document.activeElement;
  if (el?.closest('[data-panel="screener.room"]')) return 'room';
  if (el?.closest(NEEDS)) return 'needs';
  return null;
}

/** H, O and ⇧B act on the room's line when the focus is there, else on Needs you, else on the room. */
export function target(where = focusIn()): Target {
  const line = selectedLine();
  if (where === 'room') return line ? { line } : null;
  const entry = currentEntry();
  if (where === 'needs') return entry ? { entry } : null;
  if (entry) return { entry };
  return line ? { line } : null;
}

// ---- Outcomes ----------------------------------------------------------------------------

async function carryOut(outcome: Outcome): Promise<void> {
  if ('toast' in outcome) chatToast('plain', outcome.toast.title, outcome.toast.message);
  else if ('statement' in outcome) openStatement(outcome.statement);
  else if ('send' in outcome) await modOp(outcome.send);
}

const opening = (then: Then, where?: 'room' | 'needs' | null) => carryOut(openingFor(target(where ?? focusIn()), then));

// ---- Needs you's selection ---------------------------------------------------------------------

export function selectEntry(key: string): void {
  mod.selected = key;
}

function focusEntry(key: string): void {
  if (typeof document === 'undefined') return;
  queueMicrotask(() => requestAnimationFrame(() => {
    const el = document.querySelector<HTMLElement>(`${NEEDS} [data-chat-key="${CSS.escape(key)}"] button`);
    el?.focus();
    el?.scrollIntoView({ block: 'nearest' });
  }));
}

/** ↑ ↓ inside Needs you: answers false when the focus is elsewhere. */
export function moveInNeeds(by: number): boolean {
  if (focusIn() !== 'needs') return false;
  const keys = entries().map((e) => e.key);
  const at = keys.includes(mod.selected ?? '') ? mod.selected : null;
  const next = moveSelection(keys, at, by, false);
  if (next !== null) {
    mod.selected = next;
    focusEntry(next);
  }
  return true;
}

// ---- The statement ------------------------------------------------------------------------------

export function openStatement(s: Statement): void {
  returnTo = typeof document !== 'undefined' && document.activeElement instanceof HTMLElement ? document.activeElement : null;
  studio.armed = null;
  mod.statement = s;
}

/** Closes the statement; the focus goes back where it was, else to the selected entry, else to Needs you's heading. */
export function closeStatement(): void {
  mod.statement = null;
  const back = returnTo;
  returnTo = null;
  if (typeof document === 'undefined') return;
  queueMicrotask(() => requestAnimationFrame(() => {
    if (back?.isConnected && back.getClientRects().length) {
      back.focus();
      return;
    }
    const key = currentEntry()?.key;
    const button = key ? document.querySelector<HTMLElement>(`${NEEDS} [data-chat-key="${CSS.escape(key)}"] button`) : null;
    (button ?? document.querySelector<HTMLElement>(`${NEEDS} [data-panel-title]`))?.focus();
  }));
}

export function chooseThen(then: string | undefined): void {
  const s = mod.statement;
  if (!s || s.bulk !== null || s.picture || !then) return;
  if (then === 'none' || then === 'timeout' || then === 'ban') s.then = then;
}

export function chooseReason(code: string | undefined): void {
  const s = mod.statement;
  if (!s || !code) return;
  if (code === 'suspected_csam' && !s.picture) return;
  s.reason = code;
  s.problem = '';
}

export async function sendStatement(): Promise<void> {
  const s = mod.statement;
  if (!s || s.sending) return;
  const next = statementOp(s);
  if ('problem' in next) {
    s.problem = next.problem;
    return;
  }
  // The socket's hide can come before the answer: the room needs the words first.
  if (next.op.op === 'hide' && s.reason) chat.hidesSent.set(next.op.id as number, shortWords(s.reason));
  s.sending = true;
  const ok = await modOp(next.op);
  if (mod.statement !== s) return;
  s.sending = false;
  if (ok) closeStatement();
}

// ---- The keys ----------------------------------------------------------------------------------------

const anyHeld = () => chat.moderation.held.length > 0;

export const leave = () => carryOut(leaveFor(currentEntry()));
export const release = () => carryOut(releaseFor(currentEntry(), anyHeld()));

export async function releaseAll(): Promise<void> {
  if (anyHeld()) await modOp({ op: 'release_all' });
}

export function hideAll(): void {
  const n = chat.moderation.held.length;
  if (n) openStatement(newStatement({ bulk: n, reason: 'spam' }));
}

export const acknowledge = () => carryOut(noticeFor(currentEntry(), 'acknowledge'));
export const escalate = () => carryOut(noticeFor(currentEntry(), 'escalate'));

/** "Lift it and close": the restriction lifted, then the review dismissed. */
export async function liftAndClose(item: ModItem): Promise<void> {
  if (!item.account) return;
  if (await modOp({ op: 'lift', account: item.account.id })) {
    await modOp({ op: 'dismiss', report: item.id, note: 'Restriction lifted' });
  }
}

/** The remove buttons: the reported (or the room line's) avatar or posted attachment. */
export function removePicture(kind: 'avatar' | 'attachment', from: 'room' | 'needs'): void {
  const picture = from === 'room' ? pictureOfLine(selectedLine(), kind) : pictureOfReport(currentEntry(), kind);
  if (picture) openStatement(newStatement({ subject: 'avatar-remove', picture }));
}

function pictureOfLine(line: ChatLine | null, kind: 'avatar' | 'attachment', report: ModItem | null = null): StatementPicture | null {
  if (!line) return null;
  const account = { id: line.author.id, name: line.author.name };
  if (kind === 'avatar') {
    if (line.author.avatar?.kind !== 'upload') return null;
    return { id: line.author.avatar.id, waiting: false, account, report: report?.id ?? null, kind: 'avatar', attachment: null, avatar: line.author.avatar };
  }
  const a = line.attachment;
  if (!a) return null;
  return { id: a.id, waiting: false, account, report: report?.id ?? null, kind: a.kind, attachment: a, avatar: null };
}

function pictureOfReport(e: Entry | null, kind: 'avatar' | 'attachment'): StatementPicture | null {
  if (e?.of !== 'item') return null;
  const item = e.item;
  if (kind === 'avatar') {
    const acc = item.account;
    if (acc?.avatar?.kind !== 'upload') return null;
    return {
      id: acc.avatar.id, waiting: false, account: { id: acc.id, name: acc.name }, report: item.id, kind: 'avatar',
      attachment: null, avatar: acc.avatar,
    };
  }
  // The attachment shows in the room, or in the report's message.
  const lines = [...chat.room, ...(item.message ? [item.message] : [])];
  const line = lines.find((l) => l.attachment?.id === item.attachment && !isHidden(l.id)) ?? null;
  return pictureOfLine(line, 'attachment', item);
}

// ---- The chat modes ---------------------------------------------------------------------------------

export const MODES_PATH = '/api/v1/chat/modes';

/** S, K, L: a mode turned to the opposite of the studio view's. */
export async function toggleMode(mode: string | undefined): Promise<void> {
  const status = studio.view?.chat;
  if (!status || (mode !== 'slow' && mode !== 'hold_new' && mode !== 'links_trusted')) return;
  await runCommand(postCommand(MODES_PATH, { op: 'mode', mode, on: !status[mode] }));
}

/** G twice: influx on or off. */
export async function toggleInflux(): Promise<void> {
  const status = studio.view?.chat;
  if (!status) return;
  await runCommand(postCommand(MODES_PATH, { op: 'influx', on: !status.influx }));
}

// ---- Into the studio's actions -------------------------------------------------------------------------

const from = (a: Action): 'room' | 'needs' | null => (a.value === 'room' || a.value === 'needs' ? a.value : null);

export const MOD_ACTIONS: Partial<Record<Action['type'], (a: Action) => unknown>> = {
  'mod-hide': (a) => opening('none', from(a)),
  'mod-timeout': (a) => opening('timeout', from(a)),
  ban: (a) => opening('ban', from(a)),
  'mod-leave': leave,
  'mod-release': release,
  'release-all': releaseAll,
  'hide-all': hideAll,
  acknowledge,
  escalate,
  mode: (a) => toggleMode(a.value),
  influx: toggleInflux,
  'avatar-remove': (a) => removePicture('avatar', from(a) ?? 'needs'),
  'attachment-remove': (a) => removePicture('attachment', from(a) ?? 'needs'),
  'sor-then': (a) => chooseThen(a.value),
  'sor-reason': (a) => chooseReason(a.value),
  'sor-send': sendStatement,
  'sor-cancel': closeStatement,
};
