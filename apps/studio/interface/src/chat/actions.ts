// The chat's part of the studio's actions: what F, ⇧P, I, R, ⇧M, End, ⌃⏎
// and ↑ ↓ do on the Screener tab, and the moderation queue's keys.
import type { Action, ActionType } from '../studio/keys/actions';
import { MOD_ACTIONS, moveInNeeds } from './moderation.svelte';
import { feature, invite, moveInChat, newest, openReply, pass, pinOrUnpin, post } from './ops';

/** ↑ ↓ in whichever chat list has the focus (Needs you, the room, To the studio); false when none has it. */
export const moveInChatLists = (by: number): boolean => moveInNeeds(by) || moveInChat(by);

export const CHAT_ACTIONS: Partial<Record<ActionType, (action: Action) => unknown>> = {
  feature,
  pin: pinOrUnpin,
  invite: () => invite(),
  reply: openReply,
  pass,
  newest,
  post: () => post(),
  // The callers area's move replaces this one on the Screener tab, and lets the chat lists take it first.
  'queue-move': (a) => moveInChatLists(a.by ?? 1),
  ...MOD_ACTIONS,
};
