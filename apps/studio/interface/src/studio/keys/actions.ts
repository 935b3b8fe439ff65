// Everything a person does in the studio, by key or by pointer, becomes an
// action: a type and its fields. Air actions change what is on air, so a
// preparing window refuses them; free actions never do.
import type { Tab } from '../../frame/studio.svelte';

export type ActionType =
  // air
  | 'dump' | 'drop' | 'end-pass' | 'disconnect' | 'end-show' | 'restart-playout' | 'talk-seat' | 'cart'
  | 'picture' | 'on' | 'cue' | 'mute' | 'talk' | 'handover' | 'take-caller' | 'cart-key' | 'cart-cue'
  | 'cart-stop-last' | 'fade-all' | 'cart-enter' | 'screen-talk' | 'send' | 'back' | 'release-place'
  | 'focus-name'
  // air, the air area's buttons
  | 'air' | 'let-go' | 'not-yet'
  // free (and `arm`, which is either)
  | 'arm' | 'tab' | 'disarm' | 'escape' | 'leave-field' | 'bank' | 'cart-move' | 'queue-move' | 'queue-jump'
  | 'influx' | 'mode' | 'mod-hide' | 'mod-timeout' | 'ban' | 'mod-leave' | 'mod-release' | 'release-all'
  | 'hide-all' | 'acknowledge' | 'escalate' | 'feature' | 'pin' | 'invite' | 'reply' | 'pass' | 'newest'
  | 'post' | 'avatar-remove' | 'attachment-remove' | 'sor-then' | 'sor-reason' | 'sor-send' | 'sor-cancel'
  | 'week' | 'today' | 'view' | 'stations';

export interface Action {
  type: ActionType;
  /** `on`, `cue`, `mute`, `talk`: the strip, 1 to 6. */
  strip?: number;
  /** Held keys: true on press, false on release. */
  held?: boolean;
  /** Held keys: the key (or pointer) that holds it; its release pairs with it. */
  key?: string;
  /** `tab`. */
  tab?: Tab | 'chat';
  /** `arm`: what the first press arms. */
  what?: string;
  /** Who a button acts for (a tile's two-press button), or none for a key. */
  identity?: string | null;
  /** `bank`, `cart`, `cart-key`, `cart-cue`, `queue-jump`. */
  n?: number;
  /** `queue-move` and `week`: −1 or +1. */
  by?: number;
  /** `cart-move`: the step across and down. */
  dx?: number;
  dy?: number;
  /** `mode` (the chat's), `view` (the week's), `sor-then`, `sor-reason`. */
  value?: string;
}

const AIR = new Set<ActionType>([
  'dump', 'drop', 'end-pass', 'disconnect', 'end-show', 'restart-playout', 'talk-seat', 'cart', 'picture',
  'on', 'cue', 'mute', 'talk', 'handover', 'take-caller', 'cart-key', 'cart-cue', 'cart-stop-last',
  'fade-all', 'cart-enter', 'screen-talk', 'send', 'back', 'release-place', 'focus-name',
  'air', 'let-go', 'not-yet',
]);

/** What an `arm` arms that is itself an air action; arming `influx` or `ban` is free. */
const AIR_ARMS = new Set(['dump', 'drop', 'fade-all', 'end-pass', 'disconnect', 'restart-playout']);

export function isAirAction(action: Pick<Action, 'type' | 'what'>): boolean {
  if (action.type === 'arm') return AIR_ARMS.has(action.what ?? '');
  return AIR.has(action.type);
}

/** A held key's release: it only closes what this window opened, so no gate stops it. */
export const isRelease = (action: Action) => action.held === false;
