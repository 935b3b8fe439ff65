// The frame's own keys: Ctrl with 1, 2, 3, 4 or 5 chooses a tab (4 is the
// chat, on the Screener tab), and Escape clears the armed key and the notes.
// Tab keys pass the step gate: a tab the show's step keeps closed is refused
// with its step note.
import { chooseTab, refusedByStep, studio, type Tab } from './studio.svelte';

export interface KeyFacts {
  code: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  meta: boolean;
}

export type FrameAction = { type: 'tab'; tab: Tab | 'chat' } | { type: 'escape' };

const TAB_KEYS: Record<string, Tab | 'chat'> = {
  Digit1: 'desk', Digit2: 'screener', Digit3: 'carts', Digit4: 'chat', Digit5: 'schedule',
};

/** Ctrl and Meta count as one modifier. */
export function frameAction(f: KeyFacts): FrameAction | null {
  const ctrl = f.ctrl || f.meta;
  if (ctrl && !f.alt && !f.shift && TAB_KEYS[f.code]) return { type: 'tab', tab: TAB_KEYS[f.code] };
  if (f.code === 'Escape') return { type: 'escape' };
  return null;
}

// Panels that keep their own keys unless Ctrl is down.
const OWN_KEYS = ['studio.account', 'studio.session-ended', 'studio.show-setup', 'desk.invite', 'desk.end-show']
  .map((name) => `[data-panel="${name}"]`).join(',');

/** Escape clears the first of: the armed key, the step note, the studio note. */
function escape(): boolean {
  if (studio.armed) studio.armed = null;
  else if (studio.offNote) studio.offNote = null;
  else if (studio.note) studio.note = null;
  else return false;
  return true;
}

export function installFrameKeys(dialogOpen: () => boolean): () => void {
  function onKeyDown(e: KeyboardEvent): void {
    const ctrl = e.ctrlKey || e.metaKey;
    if (e.key === 'Escape' && e.defaultPrevented) return;
    // An open dialog keeps every key but talkback to itself.
    if (dialogOpen()) return;
    // Settings is a page of forms: only Ctrl keys reach the studio there.
    if (studio.settings && !ctrl) return;
    if (!ctrl && e.target instanceof Element && e.target.closest(OWN_KEYS)) return;
    const action = frameAction({ code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey });
    if (!action) return;
    if (action.type === 'escape') {
      if (escape()) e.preventDefault();
      return;
    }
    // Ctrl keys held down repeat: one press is one action.
    e.preventDefault();
    if (e.repeat || refusedByStep(action)) return;
    chooseTab(action.tab);
  }
  document.addEventListener('keydown', onKeyDown);
  return () => document.removeEventListener('keydown', onKeyDown);
}
