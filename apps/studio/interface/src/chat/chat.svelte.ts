// The chat state: one per window, forgotten when the window changes
// station. The room's lines, arrival times, marks, featured times and the
// moderation queues are kept whole and replaced on each change rather than
// made deeply reactive (`lib/whole.ts`), since a busy room changes them many
// times a second: read through a proxy, every line looking up its mark, every
// arrival the rate counts and every queue record would each make a signal.
import { onStationReset } from '../lib/lifecycle';
import type { ChatInfo, ChatLine, ChatModeration, ChatResume, ChatRules, StudioMessage } from '../lib/records';
import type { Tone } from '../frame/studio.svelte';
import type { HiddenMark } from './rules';
import { whole } from '../lib/whole';

/** The room's lines, kept whole (`lib/whole.ts`): replace the list to change it. */
export const keptLines = (lines: ChatLine[]): ChatLine[] => whole(lines);

export type ChatLink = 'off' | 'connecting' | 'live' | 'lost' | 'none';

export interface ChatToast {
  tone: Tone;
  title: string;
  message: string;
  until: number;
}

export const TOAST_MS = 6000;

function initial() {
  return {
    link: 'off' as ChatLink,
    why: '',
    /** When the next attempt starts (local clock), or null. */
    retryAt: null as number | null,
    me: null as { name: string } | null,
    station: '',
    show: '',
    rules: { slow: false, slow_s: 0, max_chars: 500 } as ChatRules,
    count: 0,
    /** The chat server's clock minus ours. */
    skew: 0,
    room: keptLines([]),
    marks: whole({} as Record<number, HiddenMark>),
    /** Featured times (local clock) by line id. */
    featured: whole({} as Record<number, number>),
    pinned: null as ChatLine | null,
    /** Local times of the room's lines that arrived in the last minute, oldest first. */
    arrivals: whole([] as number[]),
    moderation: whole({ items: [], held: [], avatars: [], studio: [] } as ChatModeration),
    canModerate: false,
    info: null as ChatInfo | null,
    selectedLine: null as number | null,
    selectedStudio: null as number | null,
    compose: '',
    pin: false,
    replyFor: null as number | null,
    replyText: '',
    /** Replies sent from this window, by studio message id. */
    replied: {} as Record<number, string>,
    toast: null as ChatToast | null,
    viewing: null as ChatLine | null,
    /** The resume point, kept across reconnections. */
    resume: null as ChatResume | null,
    /** The reason words of hides this window sent, by line id (the moderation queue fills it). */
    hidesSent: new Map<number, string>(),
    /** The feed: the last id seen at the bottom, and how many arrived below since. */
    feed: { seen: 0, newBelow: 0 },
    /** Raised for each change of the room, so the feed knows to follow. */
    roomVersion: 0,
  };
}

export const chat = $state(initial());

/** Whether the room's line is hidden. */
export const isHidden = (id: number) => chat.marks[id] !== undefined;

export const studioMessages = (): StudioMessage[] => chat.moderation.studio;

/** The chat toast; a new one replaces the one shown. */
export function chatToast(tone: Tone, title: string, message: string, now = Date.now()): void {
  chat.toast = { tone, title, message, until: now + TOAST_MS };
}

/** Every 100 ms with the studio's clock: the toast runs out, old arrivals go. */
export function chatTick(now: number): void {
  if (chat.toast && now >= chat.toast.until) chat.toast = null;
  if (chat.arrivals.length && now - chat.arrivals[0] > 60_000) chat.arrivals = whole(chat.arrivals.filter((t) => now - t <= 60_000));
}

/** The Escape chain's step: a shown toast is cleared. */
export function escapeChatToast(now = Date.now()): boolean {
  if (!chat.toast || now >= chat.toast.until) return false;
  chat.toast = null;
  return true;
}

const resets: (() => void)[] = [];
/** What else a station change must forget with the chat (its pictures). */
export function onChatClear(fn: () => void): void {
  resets.push(fn);
}

export function clearChat(): void {
  Object.assign(chat, initial());
  for (const fn of resets) fn();
}

onStationReset('chat', clearChat);
