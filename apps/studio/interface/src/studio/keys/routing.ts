// The road from a key (or a button) to the dispatcher. Two gates stand on
// it: the show's step, and this window's mode, which keeps a preparing
// window off the air. A held key's release passes both, and waits for its
// press's request to settle, so the station never sees a release before
// its press.
import { switcher } from '../../frame/connect/switcher.svelte';
import { releaseHeldKeys, setHeldKeyRelease } from '../../frame/held';
import { isPreparing, nudgePrepare } from '../../frame/prepare.svelte';
import { refusedByStep, studio } from '../../frame/studio.svelte';
import { modalOpen } from '../../ui/focus';
import { statementIsOpen } from '../../chat/moderation.svelte';
import { isAirAction, type Action } from './actions';
import { ARM_MS, DeskKeys, MODIFIER_CODES, type KeyContext, type KeyFacts, type KeyResult } from './deskkeys';
import { runAction, TWO_PRESS } from './run';

let keys = new DeskKeys();
/** Each held key's press, until its request has settled. */
const pressing = new Map<string, Promise<void>>();

function run(action: Action): Promise<void> {
  return runAction(action).catch((e) => console.warn(`studio action ${action.type} failed`, e));
}

/** Runs an action that passed the gates, keeping a hold's release behind its press. */
export function dispatch(action: Action): Promise<void> {
  if (TWO_PRESS.has(action.type)) keys.disarm();
  const key = action.key;
  if (key === undefined || action.held === undefined) return run(action);
  if (action.held) {
    const done = run(action);
    pressing.set(key, done);
    return done;
  }
  const press = pressing.get(key) ?? Promise.resolve();
  pressing.delete(key);
  return press.then(() => run(action));
}

/**
 * The two gates. A refusal disarms, and says why: the step note, or the
 * prepare banner's nudge. A release is never refused.
 */
export function refusedByGates(action: Action): boolean {
  if (action.held === false) return false;
  if (refusedByStep(action)) {
    keys.disarm();
    return true;
  }
  if (isPreparing() && isAirAction(action)) {
    keys.disarm();
    studio.armed = null;
    nudgePrepare();
    return true;
  }
  return false;
}

/** A button's press: the same gates as a key, then the dispatcher. */
export function pressAction(action: Action): Promise<void> {
  return refusedByGates(action) ? Promise.resolve() : dispatch(action);
}

/**
 * Whether the store's arming is this two-press button's first press, still
 * waiting; `byKey` also counts the first press of the button's key, which
 * arms for nobody in particular.
 */
export function armedFor(what: string, identity: string | null = null, byKey = false, now = Date.now()): boolean {
  const armed = studio.armed;
  return !!armed && armed.what === what && (armed.identity === identity || (byKey && armed.identity === null)) && now - armed.at <= ARM_MS;
}

/** A two-press button: the first press arms (for this identity), the second acts. */
export function pressTwice(what: string, action: Action, identity: string | null = null, byKey = false): Promise<void> {
  return pressAction(armedFor(what, identity, byKey) ? action : { type: 'arm', what, identity });
}

/** A pointer holding a button (Talk): it joins the keys' release list. */
export function holdPointer(name: string, press: Action): Promise<void> {
  const result = keys.hold(name, { ...press, held: true }, { ...press, held: false });
  if (!result.handled || !result.action) return Promise.resolve();
  if (refusedByGates(result.action)) return Promise.resolve();
  return dispatch(result.action);
}

export function letGoPointer(name: string): Promise<void> {
  const result = keys.up(name);
  return result.handled && result.action ? dispatch(result.action) : Promise.resolve();
}

/**
 * A button held as a key is (talkback): a pointer, Space or Enter presses
 * it, and letting go (or the focus leaving) releases it; `refused` keeps it
 * from starting.
 */
export function holdButton(name: string, press: Action, refused: () => boolean = () => false) {
  let holding = false;
  return {
    down(e: PointerEvent | KeyboardEvent): void {
      if (e instanceof KeyboardEvent && (e.repeat || (e.key !== ' ' && e.key !== 'Enter'))) return;
      e.preventDefault();
      if (refused() || holding) return;
      holding = true;
      void holdPointer(name, press);
    },
    up(): void {
      if (!holding) return;
      holding = false;
      void letGoPointer(name);
    },
  };
}

/** Sends the release of every held key, each after its press. */
export async function releaseAllKeys(): Promise<void> {
  await Promise.all(keys.releaseAll().map(dispatch));
}

// ---- Document key events -----------------------------------------------------

/** The facts of a key event that the routing reads. */
export interface KeyEventLike {
  code: string;
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  repeat: boolean;
  defaultPrevented: boolean;
  target: EventTarget | null;
  preventDefault(): void;
}

// Panels that keep their own keys unless Ctrl is down.
const OWN_KEYS = ['studio.account', 'studio.session-ended', 'studio.show-setup', 'desk.invite', 'desk.end-show']
  .map((name) => `[data-panel="${name}"]`).join(',');
const NOT_TEXT = new Set(['button', 'checkbox', 'radio', 'submit', 'reset', 'range']);
const CONTROLS = 'button, a, input, select, textarea, summary, option, [role="button"]';

const focused = (): Element | null => (typeof document === 'undefined' ? null : document.activeElement);
const isElement = (x: unknown): x is Element => typeof Element !== 'undefined' && x instanceof Element;

function isTextEntry(el: Element | null): boolean {
  if (!el) return false;
  if (el.tagName === 'TEXTAREA') return true;
  if (el.tagName === 'INPUT') return !NOT_TEXT.has((el as HTMLInputElement).type);
  return (el as HTMLElement).isContentEditable === true;
}

function onBodyOrNowhere(el: Element | null): boolean {
  return !el || (typeof document !== 'undefined' && el === document.body);
}

/** The three actions that let the key through to the focused control instead. */
function letThrough(action: Action): boolean {
  const el = focused();
  switch (action.type) {
    case 'cart-enter':
      return !(onBodyOrNowhere(el) || !!el?.closest('[data-cart-slot]'));
    case 'mod-release': {
      const inNeeds = !!el?.closest('[data-panel="screener.needs"]') && !el.closest(CONTROLS);
      return !(onBodyOrNowhere(el) || inNeeds);
    }
    case 'sor-send':
      return el?.tagName === 'BUTTON';
    default:
      return false;
  }
}

export interface KeyRouting {
  /** Something lays over the studio (adding a station): it takes no key. */
  adding(): boolean;
  /** A dialog is open: only Ctrl+T (talk to the screener) reaches the studio. */
  dialogOpen(): boolean;
  /** The screener's statement of reasons is open. */
  statementOpen(): boolean;
}

const facts = (e: KeyEventLike): KeyFacts => ({
  code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey, repeat: e.repeat,
});

export function keyDown(e: KeyEventLike, routing: KeyRouting, now = Date.now()): void {
  const ctrl = e.ctrlKey || e.metaKey;
  if (routing.adding()) return;
  if ((e.key === 'Escape' || e.code === 'Escape') && e.defaultPrevented) return;
  // Ctrl+1 to 5 leave Settings even under one of its dialogs: what the dialog held goes with it.
  const leavesSettings = studio.settings && ctrl && !e.shiftKey && !e.altKey && /^Digit[1-5]$/.test(e.code);
  if (routing.dialogOpen() && !leavesSettings && !(ctrl && e.code === 'KeyT' && !e.shiftKey && !e.altKey)) return;
  if (studio.settings && !ctrl) return;
  if (!ctrl && isElement(e.target) && e.target.closest(OWN_KEYS)) return;

  const context: KeyContext = {
    tab: studio.tab,
    inTextField: studio.settings || isTextEntry(focused()),
    dialog: routing.statementOpen() ? 'statement' : null,
  };
  const wasArmed = keys.armedNow(now) !== null;
  const result: KeyResult = keys.down(facts(e), context, now);
  const action = result.handled ? result.action : null;
  if (action) {
    if (refusedByGates(action)) {
      e.preventDefault();
      return;
    }
    if (letThrough(action)) return;
  }
  if (result.handled) e.preventDefault();
  if (action) void dispatch(action);
  // A key that cancelled the model's first press cancels the button's "Press again" too.
  const counts = !e.repeat && !MODIFIER_CODES.has(e.code) && (result.handled || wasArmed);
  if (counts && studio.armed && keys.armedNow(now) === null && action?.type !== 'arm') studio.armed = null;
}

export function keyUp(e: Pick<KeyEventLike, 'code' | 'preventDefault'>): void {
  const result = keys.up(e.code);
  if (!result.handled) return;
  e.preventDefault();
  if (result.action) void dispatch(result.action);
}

/** Installs the studio's keys on the document; answers the function that removes them. */
export function installStudioKeys(routing: KeyRouting): () => void {
  keys = new DeskKeys();
  pressing.clear();
  const down = (e: KeyboardEvent) => keyDown(e, routing);
  const up = (e: KeyboardEvent) => keyUp(e);
  const blur = () => void releaseHeldKeys();
  document.addEventListener('keydown', down);
  document.addEventListener('keyup', up);
  window.addEventListener('blur', blur);
  setHeldKeyRelease(releaseAllKeys);
  return () => {
    document.removeEventListener('keydown', down);
    document.removeEventListener('keyup', up);
    window.removeEventListener('blur', blur);
    setHeldKeyRelease(() => {});
  };
}

/** The routing a studio frame uses, for tests that drive keys without a document. */
export function resetKeys(): void {
  keys = new DeskKeys();
  pressing.clear();
}

/** Any dialog element the page shows open, made by whatever part of it. */
const anyOpenDialog = () => typeof document !== 'undefined' && document.querySelector('dialog[open]') !== null;

/** The frame's routing: its menus and the connection screens hold keys, and so does any modal dialog. */
export function frameRouting(dialogOpen: () => boolean): KeyRouting {
  // The statement of reasons is a modal too, but it takes its own keys.
  return {
    adding: () => switcher.adding,
    dialogOpen: () => dialogOpen() || ((modalOpen() || anyOpenDialog()) && !statementIsOpen()),
    statementOpen: statementIsOpen,
  };
}
