// The moderation queue's pure rules: the queues' records as the chat sends
// them, the Needs you entries and their order, the reasons and their words,
// and what each key does to each kind of entry. Nothing here touches the
// page or the network, so each rule is a table of cases.
import type { ChatAttachment, ChatAvatar, ChatInfo, ChatLine, ChatModeration, HeldMessage, ModItem, WaitingPicture } from '../lib/records';

export type { HeldMessage, ModAccount, ModItem, WaitingPicture } from '../lib/records';

export type Entry =
  | { key: string; kind: string; time: number; deadline: number | null; of: 'item'; item: ModItem }
  | { key: string; kind: 'held'; time: number; deadline: null; of: 'held'; held: HeldMessage }
  | { key: string; kind: 'avatar'; time: number; deadline: null; of: 'avatar'; avatar: WaitingPicture };

export const itemKey = (id: string | number) => `item:${id}`;
export const heldKey = (id: number) => `held:${id}`;
export const avatarKey = (id: string) => `avatar:${id}`;

/** Posted in the chat (a picture or a document), rather than an uploaded avatar. */
export const isPosted = (a: Pick<WaitingPicture, 'kind'>) => a.kind === 'picture' || a.kind === 'document';
export const kindOfItem = (k: string) => (k === 'report' || k === 'notice' ? k : 'review');

/**
 * The Needs you entries: open items, held messages and waiting pictures.
 * Those with a deadline first, earliest first; then the rest; the oldest
 * first within equal deadlines and among those without one.
 */
export function needsEntries(mod: Pick<ChatModeration, 'items' | 'held' | 'avatars'>): Entry[] {
  const out: Entry[] = [];
  for (const item of mod.items as ModItem[]) {
    if (item?.status !== 'open') continue;
    out.push(made(item, () => ({ key: itemKey(item.id), kind: item.kind, time: item.created_ms, deadline: item.due_ms ?? null, of: 'item', item })));
  }
  for (const held of mod.held as HeldMessage[]) {
    if (!held?.m) continue;
    out.push(made(held, () => ({ key: heldKey(held.m.id), kind: 'held', time: held.m.server_ms, deadline: null, of: 'held', held })));
  }
  for (const avatar of mod.avatars as WaitingPicture[]) {
    if (!avatar?.id) continue;
    out.push(made(avatar, () => ({ key: avatarKey(avatar.id), kind: 'avatar', time: avatar.uploaded_ms, deadline: null, of: 'avatar', avatar })));
  }
  return out.sort((a, b) => {
    if (a.deadline !== null || b.deadline !== null) {
      if (a.deadline === null) return 1;
      if (b.deadline === null) return -1;
      if (a.deadline !== b.deadline) return a.deadline - b.deadline;
    }
    return a.time - b.time;
  });
}

// An entry is made once per record: a queue message replaces one record, so
// the other entries stay the same objects and their panels are not redrawn.
const entryOf = new WeakMap<object, Entry>();
function made(record: object, make: () => Entry): Entry {
  let e = entryOf.get(record);
  if (!e) entryOf.set(record, (e = make()));
  return e;
}

/** The selected entry: the one whose key is selected, else the first. */
export function selectedEntry(entries: readonly Entry[], key: string | null): Entry | null {
  return entries.find((e) => e.key === key) ?? entries[0] ?? null;
}

/** The held messages' count and the oldest one's time. */
export function heldSummary(held: readonly HeldMessage[]): { n: number; since: number | null } {
  const times = held.filter((h) => h?.m).map((h) => h.m.server_ms);
  return { n: times.length, since: times.length ? Math.min(...times) : null };
}

// ---- Reasons --------------------------------------------------------------------------------

export interface Reason {
  code: string;
  key: string;
  label: string;
  words: string;
}

export const REASONS: readonly Reason[] = [
  { code: 'abuse', key: 'A', label: 'Abuse or harassment', words: 'abuse or harassment' },
  { code: 'spam', key: 'S', label: 'Spam or scam', words: 'spam or a scam' },
  { code: 'off_topic', key: 'T', label: 'Off topic, repeated', words: 'off topic, repeated' },
  { code: 'illegal', key: 'I', label: 'Illegal content: notify police', words: 'illegal content' },
  { code: 'intimate_image', key: 'M', label: 'Intimate image: 48 h path', words: 'an intimate image shared without consent' },
  { code: 'other', key: 'E', label: 'Something else', words: 'another breach of our terms' },
  { code: 'suspected_csam', key: 'C', label: 'Suspected child sexual abuse: keep as evidence', words: 'suspected child sexual abuse material' },
];

/** Report reasons that are not choices of the statement. */
const REPORT_WORDS: Record<string, string> = { threat_to_life: 'a threat to life', child_safety: 'child safety' };

/** The reasons a statement offers: C only for a picture or document. */
export const reasonsFor = (picture: boolean) => REASONS.filter((r) => picture || r.code !== 'suspected_csam');

/** The reason's words in the statement: the station's own (lower-cased) first. */
export function reasonWords(code: string, info: Pick<ChatInfo, 'reasons'> | null): string {
  const own = info?.reasons?.find((r) => r.reason === code)?.words;
  if (typeof own === 'string' && own.trim()) return own.trim().toLowerCase();
  return REASONS.find((r) => r.code === code)?.words ?? REPORT_WORDS[code] ?? code;
}

/** A reason's short words: its label up to any colon, lower-cased; for another code, its words. */
export function shortWords(code: string): string {
  const r = REASONS.find((x) => x.code === code);
  if (r) return r.label.split(':')[0].toLowerCase();
  return REPORT_WORDS[code] ?? code;
}

/** The statement's first reason for a report: threats to life and child safety open on `illegal`. */
export function reasonOfReport(code: string | null | undefined): string | null {
  if (!code) return null;
  if (code in REPORT_WORDS) return 'illegal';
  return REASONS.some((r) => r.code === code) ? code : null;
}

/** "Choose why first: A S T I M E." (and C for a picture). */
export const chooseWhyFirst = (picture: boolean) => `Choose why first: ${reasonsFor(picture).map((r) => r.key).join(' ')}.`;

// ---- The statement ----------------------------------------------------------------------------

export type Then = 'none' | 'timeout' | 'ban';
export const THENS: readonly { code: Then; key: string; label: string }[] = [
  { code: 'none', key: '1', label: 'Hide only' },
  { code: 'timeout', key: '2', label: 'Hide and time out' },
  { code: 'ban', key: '3', label: 'Hide and ban' },
];

export interface StatementPicture {
  id: string;
  waiting: boolean;
  account: { id: string; name: string };
  report: string | number | null;
  /** `picture` or `document` when posted; `avatar` for an avatar. */
  kind: 'picture' | 'document' | 'avatar';
  attachment: ChatAttachment | null;
  avatar: ChatAvatar | null;
}

export interface StatementTarget {
  id: number;
  name: string;
  time: number;
  body: string;
  report: string | number | null;
  reports: number;
}

export interface Statement {
  subject: 'message' | 'avatar-refuse' | 'avatar-remove';
  picture: StatementPicture | null;
  bulk: number | null;
  target: StatementTarget | null;
  then: Then;
  reason: string | null;
  note: string;
  filter: string | null;
  disclose: boolean;
  problem: string;
  sending: boolean;
}

export function newStatement(over: Partial<Statement>): Statement {
  const s: Statement = {
    subject: 'message', picture: null, bulk: null, target: null, then: 'none', reason: null, note: '',
    filter: null, disclose: false, problem: '', sending: false, ...over,
  };
  if (s.filter) s.disclose = true;
  return s;
}

export interface WordsContext {
  station: string;
  show: string;
  info: Pick<ChatInfo, 'reasons' | 'retention'> | null;
  /** The local clock's hh:mm of an instant. */
  hhmm: (ms: number) => string;
}

/** What the chatter receives; empty while no reason is chosen. */
export function statementWords(s: Statement, c: WordsContext): string {
  if (!s.reason) return '';
  const station = c.station || 'The station';
  const words = reasonWords(s.reason, c.info);
  const inShow = c.show ? ` in ${c.show}` : '';
  const out: string[] = [];
  if (s.picture) {
    const p = s.picture;
    const refused = s.subject === 'avatar-refuse';
    if (s.reason === 'suspected_csam') {
      const what = p.kind !== 'avatar' ? `the ${p.kind} you posted` : refused ? 'the picture you uploaded' : 'your picture';
      out.push(`${station} removed ${what} for breaking the station's rules on illegal content.`, 'A moderator decided.',
        'You can ask for a review within 14 days.');
    } else if (p.kind !== 'avatar') {
      const did = refused ? `did not show the ${p.kind} you posted${inShow}` : `removed the ${p.kind} you posted${inShow}, and the message with it`;
      out.push(`${station} ${did} because it broke our terms (${words}).`, 'A moderator decided.',
        'You can ask for a review within 14 days.', `Nobody else can see the ${p.kind} now.`);
    } else {
      const did = refused ? 'did not approve the picture you uploaded' : 'removed your picture from its chat';
      out.push(`${station} ${did} because it broke our terms (${words}).`, 'A moderator decided.',
        'You can ask for a review within 14 days.',
        'Nobody else can see the picture now; your messages show the avatar you chose from our set.');
    }
    return out.join(' ');
  }
  const which = s.bulk === null && s.target ? `your message of ${c.hhmm(s.target.time)}${inShow}` : `your message${inShow}`;
  out.push(`${station} hid ${which} because it broke our terms (${words}).`);
  out.push(s.disclose ? 'An automatic filter flagged it and a moderator decided.' : 'A moderator decided.');
  if (s.bulk === null && s.then === 'timeout') out.push('You cannot post for 10 minutes.');
  if (s.bulk === null && s.then === 'ban') out.push('You can no longer post here.');
  out.push('You can ask for a review within 14 days.');
  const kept = c.info?.retention?.moderation?.trim();
  if (kept) out.push(kept);
  return out.join(' ');
}

/**
 * The operation a statement sends, or a problem and nothing. A single
 * statement that lost its target message sends nothing: hiding every held
 * message in its place would hide far more than was meant.
 */
export function statementOp(s: Statement): { op: Record<string, unknown> } | { problem: string } {
  if (!s.reason) return { problem: chooseWhyFirst(!!s.picture) };
  const note = s.note.trim();
  if (s.picture) {
    const p = s.picture;
    const report = p.report === null ? {} : { report: p.report };
    if (s.subject === 'avatar-refuse') return { op: { op: 'avatar_refuse', avatar: p.id, reason: s.reason, note } };
    if (p.kind !== 'avatar') return { op: { op: 'attachment_remove', attachment: p.id, reason: s.reason, note, ...report } };
    return { op: { op: 'avatar_remove', account: p.account.id, reason: s.reason, note, ...report } };
  }
  if (s.bulk !== null) return { op: { op: 'hide_all_held', reason: s.reason } };
  if (!s.target) return { problem: STATEMENT_GONE };
  return {
    op: {
      op: 'hide', id: s.target.id, reason: s.reason, then: s.then, ...(note ? { note } : {}),
      automated_disclosed: s.disclose, ...(s.target.report === null ? {} : { report: s.target.report }),
    },
  };
}

export const STATEMENT_GONE = 'The message has gone: it is no longer in the room, so nothing was sent.';

// ---- What the keys do ------------------------------------------------------------------------------

export type Toast = { title: string; message: string };
export const TOASTS = {
  nothing: { title: 'Nothing selected', message: 'Select a message in the room, or an item in Needs you, first.' },
  notPicture: { title: 'Not for a picture', message: 'Approve it (⏎), or refuse it and tell them why (H).' },
  notNotice: { title: 'Not for a notice', message: 'Acknowledge it (A), or preserve the evidence and escalate it (⇧E).' },
  notReview: { title: 'Not for a review', message: 'Keep the decision and close it (D).' },
  gone: { title: 'The message has gone', message: 'It is no longer in the room. Time out or ban the account instead.' },
  noAccount: { title: 'No account to act on', message: 'This report names no account.' },
  releasesItself: { title: 'It releases by itself', message: 'Release it now (⏎), or hide it (H).' },
  waits: { title: 'It waits for you', message: 'Approve the picture (⏎), or refuse it and tell them why (H).' },
  heldFirst: { title: 'Select the held message first', message: 'Click it, or use ↑ ↓ in Needs you.' },
  noticeFirstA: { title: 'Select a notice first', message: 'Acknowledge is for a notice from someone without an account.' },
  noticeFirstE: { title: 'Select a notice first', message: 'Escalate is for a notice or a report.' },
} as const satisfies Record<string, Toast>;

export type Target = { line: ChatLine } | { entry: Entry } | null;

export type Outcome =
  | { toast: Toast }
  | { statement: Statement }
  | { send: Record<string, unknown> }
  | { nothing: true };

function messageTarget(m: ChatLine, report: ModItem | null = null): StatementTarget {
  return {
    id: m.id, name: m.author.name, time: m.server_ms, body: m.body,
    report: report?.id ?? null, reports: report ? Math.max(1, report.count || 1) : 0,
  };
}

export function pictureOfWaiting(a: WaitingPicture): StatementPicture {
  return {
    id: a.id, waiting: true, account: { id: a.account.id, name: a.account.name }, report: null,
    kind: isPosted(a) ? (a.kind as 'picture' | 'document') : 'avatar', attachment: a.attachment, avatar: null,
  };
}

/** H (none), O (timeout) or ⇧B (ban) on the target. */
export function openingFor(target: Target, then: Then): Outcome {
  if (!target) return { toast: TOASTS.nothing };
  if ('line' in target) {
    return { statement: newStatement({ target: messageTarget(target.line), then }) };
  }
  const e = target.entry;
  if (e.of === 'avatar') {
    if (then !== 'none') return { toast: TOASTS.notPicture };
    return { statement: newStatement({ subject: 'avatar-refuse', picture: pictureOfWaiting(e.avatar) }) };
  }
  if (e.of === 'held') {
    return { statement: newStatement({ target: messageTarget(e.held.m), then, filter: e.held.flagged }) };
  }
  const item = e.item;
  const kind = kindOfItem(item.kind);
  if (kind === 'notice') return { toast: TOASTS.notNotice };
  if (kind === 'review') return { toast: TOASTS.notReview };
  if (then === 'none') {
    if (!item.message) return { toast: TOASTS.gone };
    return {
      statement: newStatement({
        target: messageTarget(item.message, item), reason: reasonOfReport(item.reason), filter: item.automated,
      }),
    };
  }
  if (!item.account) return { toast: TOASTS.noAccount };
  const op = then === 'timeout'
    ? { op: 'timeout', account: item.account.id, minutes: 10, reason: item.reason, report: item.id }
    : { op: 'ban', account: item.account.id, reason: item.reason, report: item.id };
  return { send: op };
}

/** D: leave it. */
export function leaveFor(e: Entry | null): Outcome {
  if (!e) return { toast: TOASTS.nothing };
  if (e.of === 'held') return { toast: TOASTS.releasesItself };
  if (e.of === 'avatar') return { toast: TOASTS.waits };
  const kind = kindOfItem(e.item.kind);
  if (kind === 'notice') return { toast: TOASTS.notNotice };
  if (kind === 'review') return { send: { op: 'dismiss', report: e.item.id, note: 'Decision kept' } };
  return { send: { op: 'dismiss', report: e.item.id } };
}

/** ⏎: release the held message, approve the picture. */
export function releaseFor(e: Entry | null, anyHeld: boolean): Outcome {
  if (e?.of === 'held') return { send: { op: 'release', id: e.held.m.id } };
  if (e?.of === 'avatar') return { send: { op: 'avatar_approve', avatar: e.avatar.id } };
  return anyHeld ? { toast: TOASTS.heldFirst } : { nothing: true };
}

/** A (acknowledge) and ⇧E (escalate). */
export function noticeFor(e: Entry | null, op: 'acknowledge' | 'escalate'): Outcome {
  const toast = op === 'acknowledge' ? TOASTS.noticeFirstA : TOASTS.noticeFirstE;
  if (!e || e.of !== 'item') return { toast };
  const kind = kindOfItem(e.item.kind);
  if (kind === 'review' || (op === 'acknowledge' && kind !== 'notice')) return { toast };
  return { send: { op, report: e.item.id } };
}

// ---- The held countdown --------------------------------------------------------------------------

/** Seconds left (rounded up) and the share of the time left, or null while it waits for a moderator. */
export function countdown(h: HeldMessage, now: number): { s: number; share: number } | null {
  if (h.release_at_ms === null || h.release_at_ms === undefined) return null;
  const left = Math.max(0, h.release_at_ms - now);
  const whole = Math.max(1, h.release_at_ms - h.m.server_ms);
  return { s: Math.ceil(left / 1000), share: Math.min(1, left / whole) };
}

/** The held reason as the entry shows it: without "Held:", its spaces and a final full stop. */
export const heldReason = (why: string) => why.replace(/^Held:\s*/, '').replace(/\.$/, '');
