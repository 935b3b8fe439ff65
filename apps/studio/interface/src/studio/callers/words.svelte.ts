// The screener's words for the selected caller: the one line, the note and
// the name on air. The fields follow the caller's record as views arrive,
// except while one has the focus for the same caller, and words not yet
// saved stay with the caller they were typed for until a save of them
// succeeds: a later view never writes over them, and a change of selection
// or tab sends them rather than dropping them.
import { applyView, notify } from '../../frame/studio.svelte';
import { failureText } from '../../lib/errors';
import { onStationReset } from '../../lib/lifecycle';
import type { Caller } from '../../lib/records';
import { postCommand } from '../../lib/request';
import { isStudioView } from '../desk/commands';
import { SCREENER } from './texts';

export const SCREENER_COMMANDS = '/api/v1/screener/commands';
export const SAVE_AFTER_MS = 600;

export interface Words {
  line: string;
  note: string;
  name_on_air: string;
}

export type WordField = keyof Words;

function initial() {
  return { for: null as string | null, line: '', note: '', name_on_air: '', focused: false };
}

/** What the fields show, and for whom. */
export const words = $state(initial());

/** Typed and not yet saved, by caller. Each typing makes a new record, so a save knows whether it is still the latest. */
const unsaved = new Map<string, Words>();
let timer: { identity: string; handle: ReturnType<typeof setTimeout> } | null = null;

const show = (w: Words) => Object.assign(words, { line: w.line, note: w.note, name_on_air: w.name_on_air });

/** The fields for this caller (or none), as its record and the unsaved words have them. */
export function fillFrom(c: Caller | null): void {
  if (!c) {
    Object.assign(words, { ...initial(), focused: words.focused });
    return;
  }
  const same = words.for === c.identity;
  if (same && words.focused) return;
  words.for = c.identity;
  show(unsaved.get(c.identity) ?? c);
}

/** A keystroke in a field: kept for its caller, and saved after a pause. */
export function typed(field: WordField, value: string): void {
  const identity = words.for;
  if (!identity) return;
  words[field] = value;
  unsaved.set(identity, { line: words.line, note: words.note, name_on_air: words.name_on_air });
  if (timer && timer.identity !== identity) void saveWords(timer.identity);
  if (timer) clearTimeout(timer.handle);
  timer = { identity, handle: setTimeout(() => void saveWords(identity), SAVE_AFTER_MS) };
}

export function focusField(): void {
  words.focused = true;
}

/** Leaving a field saves at once. */
export function leaveField(): void {
  words.focused = false;
  if (words.for) void saveWords(words.for);
}

/** Sends this caller's unsaved words; a failure says "Not saved" and keeps them. */
export async function saveWords(identity: string): Promise<void> {
  if (timer?.identity === identity) {
    clearTimeout(timer.handle);
    timer = null;
  }
  const w = unsaved.get(identity);
  if (!w) return;
  try {
    const answer = await postCommand(SCREENER_COMMANDS, { op: 'notes', identity, ...w });
    if (unsaved.get(identity) === w) unsaved.delete(identity);
    if (isStudioView(answer)) applyView(answer);
  } catch (failure) {
    notify('warning', SCREENER.notSaved, failureText(failure));
  }
}

/** Sends every caller's unsaved words now (the selection or the tab changes). */
export function saveAllWords(): Promise<void> {
  return Promise.all([...unsaved.keys()].map(saveWords)).then(() => {});
}

/** Whether words typed for this caller are still unsaved. */
export const hasUnsaved = (identity: string) => unsaved.has(identity);

onStationReset('callers words', () => {
  if (timer) clearTimeout(timer.handle);
  timer = null;
  unsaved.clear();
  Object.assign(words, initial());
});
