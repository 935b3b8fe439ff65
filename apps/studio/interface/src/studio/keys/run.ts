// The dispatcher: one place where every action runs, whether a key or a
// button made it. Each area brings the effects of its own types; a type
// whose area is not built yet does nothing.
import { openStations } from '../../frame/connect/switcher.svelte';
import { isPreparing, nudgePrepare } from '../../frame/prepare.svelte';
import { chooseTab, notify, studio } from '../../frame/studio.svelte';
import { CART_ACTIONS, escapeOnCarts } from '../carts/carts.svelte';
import { CHAT_ACTIONS } from '../../chat/actions';
import { escapeChatToast } from '../../chat/chat.svelte';
import { focusRoom } from '../../chat/ops';
import { AIR_ACTIONS } from '../air/actions';
import { CALLER_ACTIONS, escapeReadyCaller } from '../callers/actions';
import { DESK_ACTIONS } from '../desk/actions';
import { escapeOnDesk } from '../desk/toast';
import { isAirAction, isRelease, type Action, type ActionType } from './actions';
import { escapeOnSchedule, SCHEDULE_ACTIONS } from '../../schedule/actions.svelte';

export type ActionHandler = (action: Action) => unknown;

/** The two-press actions: running one ends its arming. */
export const TWO_PRESS = new Set<string>(['dump', 'drop', 'fade-all', 'end-pass', 'disconnect', 'restart-playout', 'influx', 'ban']);

export const RESTART_ASK = {
  title: 'Restart playout?',
  message: 'Press ⌃R again within 3 seconds to restart it. Listeners hear the fallback for a few seconds. Esc cancels.',
};

function arm(action: Action): void {
  studio.armed = { what: action.what ?? '', at: Date.now(), identity: action.identity ?? null };
  if (action.what === 'restart-playout') notify('warning', RESTART_ASK.title, RESTART_ASK.message, 3000);
}

/** Out of a text field, to the title of the panel it sits in. */
function leaveField(): void {
  if (typeof document === 'undefined') return;
  const field = document.activeElement;
  if (!(field instanceof HTMLElement)) return;
  const panel = field.closest('[data-panel]');
  field.blur();
  const title = panel?.querySelector<HTMLElement>('[data-panel-title]') ?? panel?.querySelector<HTMLElement>('h2') ?? null;
  if (!title) return;
  if (!title.hasAttribute('tabindex')) title.setAttribute('tabindex', '-1');
  title.focus();
}

/**
 * Escape, when no arming took it: the first of the notes and toasts that
 * applies is cleared. The chat's toast, the caller ready for the presenter
 * and the schedule's editor join this chain with their areas.
 */
export function escapeChain(): void {
  if (studio.offNote) {
    studio.offNote = null;
    return;
  }
  if (studio.note) {
    studio.note = null;
    return;
  }
  if (escapeChatToast()) return;
  if (!studio.settings && studio.tab === 'desk' && escapeOnDesk()) return;
  if (!studio.settings && studio.tab === 'desk' && escapeReadyCaller()) return;
  if (!studio.settings && studio.tab === 'carts' && escapeOnCarts()) return;
  if (!studio.settings && studio.tab === 'schedule' && escapeOnSchedule()) return;
  const view = studio.view;
  if (!view || studio.settings || (studio.tab !== 'desk' && studio.tab !== 'screener')) return;
  const newest = view.notices
    .filter((n) => n.surface === studio.tab && !studio.dismissed.includes(n.id))
    .sort((a, b) => b.at_ms - a.at_ms)[0];
  if (newest) studio.dismissed.push(newest.id);
}

const HANDLERS: Partial<Record<ActionType, ActionHandler>> = {
  // The chat (⌃4) opens the Screener tab with the focus on the room's selected line.
  tab: (a) => {
    chooseTab(a.tab ?? 'desk');
    if (a.tab === 'chat') focusRoom();
  },
  arm,
  disarm: () => {
    studio.armed = null;
  },
  'leave-field': leaveField,
  escape: escapeChain,
  stations: openStations,
  ...DESK_ACTIONS,
  ...CART_ACTIONS,
  ...CHAT_ACTIONS,
  ...AIR_ACTIONS,
  ...CALLER_ACTIONS,
  ...SCHEDULE_ACTIONS,
};

/** Runs one action, after the gates; completes when its request has settled. */
export async function runAction(action: Action): Promise<void> {
  // A release passes: it only closes what this window opened.
  if (isAirAction(action) && !isRelease(action) && isPreparing()) {
    studio.armed = null;
    nudgePrepare();
    return;
  }
  if (TWO_PRESS.has(action.type)) studio.armed = null;
  await HANDLERS[action.type]?.(action);
}
