// The studio's keyboard model: key presses and releases become actions.
// Keys are read by their physical place (`code`), so the desk's rows sit
// under the same fingers on any layout. Two rules beside the key map: a held
// key (talkback) sends a second action when it is let go, and a key that
// does harm on air needs the same chord twice within 3 seconds.
import type { Tab } from '../../frame/studio.svelte';
import type { Action, ActionType } from './actions';

export interface KeyFacts {
  code: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  meta: boolean;
  repeat: boolean;
}

export interface KeyContext {
  tab: Tab;
  /** Settings is shown, or the focus is in a text entry. */
  inTextField: boolean;
  /** "statement" while the screener's statement of reasons is open. */
  dialog: 'statement' | null;
}

/** Not handled: the key goes on to the page. Handled: swallowed, or with an action. */
export type KeyResult = { handled: false } | { handled: true; action: Action | null };

export const NOT_HANDLED: KeyResult = { handled: false };
export const SWALLOWED: KeyResult = { handled: true, action: null };
const give = (action: Action): KeyResult => ({ handled: true, action: { ...action } });

export const ARM_MS = 3000;

/** Shift, Control, Alt and Meta on their own. */
export const MODIFIER_CODES = new Set([
  'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight',
]);

/** "C-" for Ctrl or Meta, "A-" for Alt, "S-" for Shift, then the code. */
export function chordText(f: Pick<KeyFacts, 'code' | 'ctrl' | 'meta' | 'alt' | 'shift'>): string {
  return `${f.ctrl || f.meta ? 'C-' : ''}${f.alt ? 'A-' : ''}${f.shift ? 'S-' : ''}${f.code}`;
}

const letters = (row: string) => [...row].map((l) => `Key${l}`);
/** The desk's rows, strip 1 to 6 left to right. */
export const ROWS = {
  on: ['Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6'],
  cue: letters('QWERTY'),
  talk: letters('ASDFGH'),
  mute: letters('ZXCVBN'),
};
const CART_KEYS = [...ROWS.on, ...ROWS.cue, ...ROWS.talk, ...ROWS.mute];

const TAB_KEYS: Record<string, Tab | 'chat'> = {
  Digit1: 'desk', Digit2: 'screener', Digit3: 'carts', Digit4: 'chat', Digit5: 'schedule',
};
const isEnter = (code: string) => code === 'Enter' || code === 'NumpadEnter';
const ARROWS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);
const fKey = (code: string) => (/^F([1-9])$/.exec(code) ? Number(code.slice(1)) : 0);
const digit = (code: string) => (/^Digit[1-9]$/.test(code) ? Number(code.slice(5)) : 0);

const SCREENER_PLAIN: Record<string, Action> = {
  KeyP: { type: 'send' }, KeyW: { type: 'back' }, KeyN: { type: 'focus-name' },
  KeyS: { type: 'mode', value: 'slow' }, KeyK: { type: 'mode', value: 'hold_new' }, KeyL: { type: 'mode', value: 'links_trusted' },
  KeyH: { type: 'mod-hide' }, KeyO: { type: 'mod-timeout' }, KeyD: { type: 'mod-leave' }, Enter: { type: 'mod-release' },
  KeyA: { type: 'acknowledge' }, KeyF: { type: 'feature' }, KeyI: { type: 'invite' }, KeyR: { type: 'reply' }, End: { type: 'newest' },
};
const SCREENER_SHIFT: Record<string, Action> = {
  KeyC: { type: 'release-place' }, KeyU: { type: 'release-all' }, KeyX: { type: 'hide-all' },
  KeyE: { type: 'escalate' }, KeyP: { type: 'pin' }, KeyM: { type: 'pass' },
};
const STATEMENT: Record<string, Action> = {
  Digit1: { type: 'sor-then', value: 'none' }, Digit2: { type: 'sor-then', value: 'timeout' }, Digit3: { type: 'sor-then', value: 'ban' },
  KeyA: { type: 'sor-reason', value: 'abuse' }, KeyS: { type: 'sor-reason', value: 'spam' },
  KeyT: { type: 'sor-reason', value: 'off_topic' }, KeyI: { type: 'sor-reason', value: 'illegal' },
  KeyM: { type: 'sor-reason', value: 'intimate_image' }, KeyE: { type: 'sor-reason', value: 'other' },
  KeyC: { type: 'sor-reason', value: 'suspected_csam' },
  Enter: { type: 'sor-send' }, NumpadEnter: { type: 'sor-send' },
};
const SCHEDULE: Record<string, Action> = {
  ArrowLeft: { type: 'week', by: -1 }, ArrowRight: { type: 'week', by: 1 },
  KeyT: { type: 'today' }, KeyD: { type: 'view', value: 'day' }, KeyW: { type: 'view', value: 'week' },
};
const CART_MOVES: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
};

interface Arming {
  what: string;
  chord: string;
  at: number;
}

export class DeskKeys {
  private armed: Arming | null = null;
  /** Key code to the action its release sends. */
  private held = new Map<string, Action>();

  /** What is armed now, after dropping an arming older than 3 seconds. */
  armedNow(now: number): string | null {
    if (this.armed && now - this.armed.at > ARM_MS) this.armed = null;
    return this.armed?.what ?? null;
  }

  disarm(): void {
    this.armed = null;
  }

  /** The release actions of every held key; nothing stays held or armed. */
  releaseAll(): Action[] {
    const releases = [...this.held.values()];
    this.held.clear();
    this.armed = null;
    return releases;
  }

  /** Whether a key (or a pointer's hold) is held down now. */
  holds(code: string): boolean {
    return this.held.has(code);
  }

  /**
   * A hold: the press action now, the release action when the key is let go.
   * A pointer holding a Talk button holds under a name of its own and joins
   * the same release list.
   */
  hold(code: string, press: Action, release: Action): KeyResult {
    if (this.held.has(code)) return SWALLOWED;
    this.held.set(code, { ...release, key: code });
    return give({ ...press, key: code });
  }

  up(code: string): KeyResult {
    const release = this.held.get(code);
    if (!release) return NOT_HANDLED;
    this.held.delete(code);
    return give(release);
  }

  private twoPress(what: ActionType, f: KeyFacts, now: number, action: Action = { type: what }): KeyResult {
    const chord = chordText(f);
    if (this.armed && this.armed.chord === chord && now - this.armed.at <= ARM_MS) {
      this.armed = null;
      return give(action);
    }
    this.armed = { what, chord, at: now };
    return give({ type: 'arm', what });
  }

  private holdKey(f: KeyFacts, type: ActionType, extra: Partial<Action> = {}): KeyResult {
    return this.hold(f.code, { type, held: true, ...extra }, { type, held: false, ...extra });
  }

  down(f: KeyFacts, ctx: KeyContext, now: number): KeyResult {
    const ctrl = f.ctrl || f.meta;
    if (f.repeat) {
      return this.held.has(f.code) || ctrl || this.armedNow(now) !== null ? SWALLOWED : NOT_HANDLED;
    }
    if (MODIFIER_CODES.has(f.code)) return NOT_HANDLED;
    this.armedNow(now);
    const before = this.armed;
    const result = this.resolve(f, ctx, now);
    // Any other key cancels a pending second press.
    if (before && this.armed === before && !(result.handled && result.action?.type === 'arm')) this.armed = null;
    return result;
  }

  private resolve(f: KeyFacts, ctx: KeyContext, now: number): KeyResult {
    const ctrl = f.ctrl || f.meta;
    if (f.code === 'Escape') {
      if (this.armed) {
        this.armed = null;
        return give({ type: 'disarm' });
      }
      if (ctx.inTextField) return give({ type: 'leave-field' });
      return give({ type: ctx.dialog === 'statement' ? 'sor-cancel' : 'escape' });
    }
    if (ctx.dialog === 'statement') return this.statement(f, ctx);
    if (ctrl && !f.alt) return this.ctrlRow(f, ctx, now);
    if (ctrl || f.alt || ctx.inTextField) return NOT_HANDLED;
    if (!f.shift) {
      const n = fKey(f.code);
      if (n >= 1 && n <= 6) return give({ type: 'cart', n });
      if (n === 7) return give({ type: 'picture' });
      if (f.code === 'Delete') return this.twoPress('dump', f, now);
    }
    switch (ctx.tab) {
      case 'desk': return this.desk(f);
      case 'carts': return this.carts(f, now);
      case 'schedule': return !f.shift && SCHEDULE[f.code] ? give(SCHEDULE[f.code]) : NOT_HANDLED;
      case 'screener': return this.screener(f, now);
    }
  }

  private ctrlRow(f: KeyFacts, ctx: KeyContext, now: number): KeyResult {
    const text = ctx.inTextField;
    if (f.shift) {
      if (f.code === 'KeyE') return give({ type: 'end-show' });
      if (f.code === 'KeyS') return text ? SWALLOWED : give({ type: 'stations' });
      return NOT_HANDLED;
    }
    if (TAB_KEYS[f.code]) return give({ type: 'tab', tab: TAB_KEYS[f.code] });
    if (f.code === 'KeyR') return text ? SWALLOWED : this.twoPress('restart-playout', f, now);
    if (f.code === 'KeyD') return text ? SWALLOWED : this.twoPress('drop', f, now);
    if (f.code === 'KeyT') return this.holdKey(f, 'talk-seat');
    if (isEnter(f.code) && ctx.tab === 'screener') return give({ type: 'post' });
    const n = fKey(f.code);
    if (n >= 1 && n <= 5) return text ? NOT_HANDLED : give({ type: 'bank', n });
    return NOT_HANDLED;
  }

  private statement(f: KeyFacts, ctx: KeyContext): KeyResult {
    this.armed = null;
    const ctrl = f.ctrl || f.meta;
    if (ctrl && f.code === 'KeyT' && !f.alt && !f.shift) return this.holdKey(f, 'talk-seat');
    if (ctrl || f.alt) return SWALLOWED;
    if (ctx.inTextField || f.code === 'Tab' || f.code === 'Space' || ARROWS.has(f.code)) return NOT_HANDLED;
    if (f.shift) return SWALLOWED;
    return STATEMENT[f.code] ? give(STATEMENT[f.code]) : SWALLOWED;
  }

  private desk(f: KeyFacts): KeyResult {
    if (f.shift) return isEnter(f.code) ? give({ type: 'handover' }) : NOT_HANDLED;
    const at = (row: string[]) => row.indexOf(f.code) + 1;
    if (at(ROWS.on)) return give({ type: 'on', strip: at(ROWS.on) });
    if (at(ROWS.cue)) return give({ type: 'cue', strip: at(ROWS.cue) });
    if (at(ROWS.talk)) return this.holdKey(f, 'talk', { strip: at(ROWS.talk) });
    if (at(ROWS.mute)) return give({ type: 'mute', strip: at(ROWS.mute) });
    if (f.code === 'KeyP') return give({ type: 'take-caller' });
    return NOT_HANDLED;
  }

  private carts(f: KeyFacts, now: number): KeyResult {
    const slot = CART_KEYS.indexOf(f.code) + 1;
    if (slot) return give({ type: f.shift ? 'cart-cue' : 'cart-key', n: slot });
    if (f.code === 'Space') return f.shift ? this.twoPress('fade-all', f, now) : give({ type: 'cart-stop-last' });
    if (f.shift) return NOT_HANDLED;
    const move = CART_MOVES[f.code];
    if (move) return give({ type: 'cart-move', dx: move[0], dy: move[1] });
    if (isEnter(f.code)) return give({ type: 'cart-enter' });
    return NOT_HANDLED;
  }

  private screener(f: KeyFacts, now: number): KeyResult {
    if (f.shift) {
      if (f.code === 'KeyB') return this.twoPress('ban', f, now);
      return SCREENER_SHIFT[f.code] ? give(SCREENER_SHIFT[f.code]) : NOT_HANDLED;
    }
    const n = digit(f.code);
    if (n) return give({ type: 'queue-jump', n });
    if (f.code === 'ArrowUp' || f.code === 'ArrowDown') return give({ type: 'queue-move', by: f.code === 'ArrowUp' ? -1 : 1 });
    if (f.code === 'KeyT') return this.holdKey(f, 'screen-talk');
    if (f.code === 'KeyG') return this.twoPress('influx', f, now);
    return SCREENER_PLAIN[f.code] ? give(SCREENER_PLAIN[f.code]) : NOT_HANDLED;
  }
}
