// The Chat pictures section's pure rules: a switch's state and words, the
// evidence viewer's choices, a kept item's kind and record, and the delete
// dialog's checks. Nothing here touches the page or the network.
import type { ChatSettings, KeptPicture, StaffAccount } from '../../lib/records';
import { CP } from './texts';

export type { ChatSettings, KeptPicture, KeptPictures as KeptAnswer } from '../../lib/records';

export interface SwitchState {
  on: boolean;
  /** The station chose, rather than following the install setting. */
  chosen: boolean;
}

/** A settings field that is a boolean gives both; otherwise the install default, not chosen. */
export function switchState(field: unknown, installDefault: boolean): SwitchState {
  return typeof field === 'boolean' ? { on: field, chosen: true } : { on: installDefault, chosen: false };
}

const WORDS = {
  uploads: {
    onChosen: 'Chatters can upload a picture of their own. Each one waits for a moderator before anyone else sees it.',
    onInstall: 'Chatters can upload a picture of their own, as the station was installed. Each one waits for a moderator before anyone else sees it.',
    offChosen: 'Uploads are off. Chatters choose from the avatars that come with the station; pictures already waiting or showing stay as they are.',
    offInstall: 'Uploads are off, as the station was installed. Chatters choose from the avatars that come with the station.',
  },
  attachments: {
    onChosen: 'Trusted chatters can post a picture or a document. Each one waits for staff or a moderator before anyone else sees it.',
    onInstall: 'Trusted chatters can post a picture or a document, as the station was installed. Each one waits for staff or a moderator before anyone else sees it.',
    offChosen: 'Off. The chat takes words only; pictures and documents already posted stay as they are.',
    offInstall: 'Off, as the station was installed. The chat takes words only.',
  },
};

export function switchWords(which: 'uploads' | 'attachments', s: SwitchState): string {
  const w = WORDS[which];
  return s.on ? (s.chosen ? w.onChosen : w.onInstall) : s.chosen ? w.offChosen : w.offInstall;
}

/** The settings just read, sent back with one field changed. */
export const withField = (read: ChatSettings, field: string, value: unknown): ChatSettings => ({ ...read, [field]: value });

/** The viewer's choices: staff not turned off who are admins or the present viewer. */
export function viewerOptions(staff: readonly StaffAccount[], viewerId: string | null): { id: string; label: string }[] {
  return staff
    .filter((a) => a.disabled_ms === null && (a.role === 'admin' || a.id === viewerId))
    .map((a) => ({ id: a.id, label: `${a.name} (${a.username}, ${a.role})` }));
}

/** "Document “x”", "Picture posted in the chat (“x”)" or "Avatar picture". */
export function keptKind(k: Pick<KeptPicture, 'kind' | 'file_name'>): string {
  if (k.kind === 'document') return `Document “${k.file_name}”`;
  if (k.kind === 'picture') return `Picture posted in the chat (“${k.file_name}”)`;
  return 'Avatar picture';
}

/** The kept item's record: why, by whom and when, and how long it stays. */
export function keptRecord(k: KeptPicture, date: (ms: number) => string): string {
  let s = k.reason_words || 'Kept under an evidence hold';
  if (k.decided_by) s += `, by ${k.decided_by}`;
  if (k.decided_ms !== null) s += ` on ${date(k.decided_ms)}`;
  s += '.';
  if (k.evidence) return k.keep_until_ms !== null ? `${s} Kept until at least ${date(k.keep_until_ms)}.` : s;
  return `${s} Kept until its evidence hold is released.`;
}

/** What stops a delete: a blank reason, or evidence without the box ticked. */
export function deleteProblem(why: string, evidence: boolean, ticked: boolean): string | null {
  if (!why.trim()) return CP.sayWhy;
  if (evidence && !ticked) return CP.tick;
  return null;
}
