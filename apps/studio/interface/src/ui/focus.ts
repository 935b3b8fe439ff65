// Where focus goes in a modal dialog when the control that held it goes
// away (a row redrawn, a form swapped for the view it came from), and the
// stack of open modals that answers Escape wherever focus is.

const FOCUSABLE = [
  'a[href]', 'button', 'input:not([type="hidden"])', 'select', 'textarea', 'summary',
  '[tabindex]:not([tabindex="-1"])', '[contenteditable="true"]',
].join(', ');

/** The controls of `root` that Tab reaches, in document order. */
export function focusables(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !(el as HTMLButtonElement).disabled && !el.closest('[inert]') && el.getClientRects().length > 0,
  );
}

/**
 * The control to focus when `lost`, once the focused one, has gone. `before`
 * lists the dialog's controls as they were while it held focus, `after` as
 * they are now. The nearest control before it that is still there is the
 * anchor, and the control that now follows the anchor takes its place: the
 * button that replaced it in the same row, else the next row. With no anchor,
 * the first control; with none at all, nothing.
 */
export function replacementFor<T>(lost: T, before: readonly T[], after: readonly T[]): T | null {
  if (after.length === 0) return null;
  if (after.includes(lost)) return lost;
  const at = before.indexOf(lost);
  for (let i = (at < 0 ? before.length : at) - 1; i >= 0; i--) {
    const anchor = after.indexOf(before[i]);
    if (anchor >= 0) return after[Math.min(anchor + 1, after.length - 1)];
  }
  return after[0];
}

/** The open modals, innermost last; only the innermost answers keys. */
export interface OpenModal {
  escape(): void;
}
const open: OpenModal[] = [];

export function pushModal(modal: OpenModal): () => void {
  open.push(modal);
  if (open.length === 1) window.addEventListener('keydown', onKey, { capture: true });
  return () => {
    const at = open.indexOf(modal);
    if (at >= 0) open.splice(at, 1);
    if (open.length === 0) window.removeEventListener('keydown', onKey, { capture: true });
  };
}

export const innermost = (modal: OpenModal) => open.at(-1) === modal;

/** Whether a modal dialog is open: the studio's keys then leave the page alone, talkback aside. */
export const modalOpen = () => open.length > 0;

// Escape belongs to the innermost modal wherever focus is, even on the page
// body after a control vanished; the browser never closes a dialog itself,
// so one that must stay open stays open.
function onKey(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || open.length === 0) return;
  event.preventDefault();
  event.stopPropagation();
  open.at(-1)!.escape();
}
