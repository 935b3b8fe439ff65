// Keys shared by the editor's groups and grids.

/** The index a key moves to in a group of `count` (← → ↑ ↓ Home End), or null. */
export function groupMove(key: string, index: number, count: number, arrows: 'both' | 'row' = 'both'): number | null {
  const next = arrows === 'both' ? ['ArrowRight', 'ArrowDown'] : ['ArrowRight'];
  const back = arrows === 'both' ? ['ArrowLeft', 'ArrowUp'] : ['ArrowLeft'];
  if (next.includes(key)) return (index + 1) % count;
  if (back.includes(key)) return (index - 1 + count) % count;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  return null;
}

/** Whether a key press came from a field that takes text. */
export function inTextField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  if (el.tagName === 'TEXTAREA' || el.isContentEditable) return true;
  if (el.tagName !== 'INPUT') return false;
  return !['checkbox', 'radio', 'button', 'submit'].includes((el as HTMLInputElement).type);
}

/**
 * A dialog's first Esc leaves the text field it is in (the focus stays in
 * the dialog, where the next Esc cancels); answers whether it did.
 */
export function leaveTextField(): boolean {
  const active = document.activeElement;
  if (!inTextField(active)) return false;
  const field = active as HTMLElement;
  field.blur();
  field.closest('dialog')?.focus();
  return true;
}

let next = 0;
/** An id prefix of one editor, so two on a page never clash. */
export const uid = (what: string) => `${what}-${++next}`;

/** Esc in a dialog: a text field is left (the focus stays in the dialog, where the next Esc acts); else `otherwise`. */
export function leaveFieldOr(otherwise: () => void): void {
  if (!leaveTextField()) otherwise();
}

/** ⏎ outside buttons, links, fields, day cells and radio buttons: taken (true) for the dialog's own step. */
export function enterOutsideControls(event: KeyboardEvent): boolean {
  if (event.key !== 'Enter' || event.defaultPrevented || event.isComposing) return false;
  if ((event.target as HTMLElement).closest('button, a, input, select, textarea, [role="radio"], [data-day]')) return false;
  event.preventDefault();
  return true;
}
