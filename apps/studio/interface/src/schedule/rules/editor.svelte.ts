// One rule editor: the form a person answers, the preview asker that goes
// with it, and every change the questions and the preview make. The rule
// dialog, New show and the show setup each hold one while they are open.
import type { PreviewRequest, Role } from '../../lib/records';
import { readKey, writeKey } from '../../lib/storage';
import { addDays, hhmm } from '../../lib/zone';
import { airing, type Preview, type PreviewRow } from './answer';
import { PreviewAsker, type Send } from './asker.svelte';
import { isDate } from './calendar';
import { chooseQuick, fewerChoices, moreChoices, setFirst, type QuickChoice } from './choices';
import {
  formMinutes, formToRule, readTime, repeats, validate, type Field, type FormMode, type RuleForm,
} from './form';
import {
  backToRule, fitsSlot, moveDate, moveProblem, putBack, removeDate, skipDate, toggleDate,
} from './single';
import { askPreview } from './station';
import { droppedWords, FIRST_LIMIT, heldReason, heldReasonWeekly, MAX_LIMIT, notMoved } from './words';

/** Where the last mode used is kept, per account ("station" when signed in by key). */
export const modeKey = (account: string) => `quillfern.rule.mode.${account}`;

export function storedMode(account: string | null): FormMode | null {
  const v = account ? readKey(modeKey(account)) : null;
  return v === 'full' || v === 'list' ? v : null;
}

export interface EditorOptions {
  /** The show (and series) whose rule this is: the preview then carries a change plan. */
  show?: string | null;
  series?: number | null;
  /** The station keeps rules (1.0.4 and later); else only a weekly slot. */
  keepsRules: boolean;
  role: Role | null;
  zone: string;
  /** Whose last mode is kept: an account id, or "station". */
  account: string | null;
  /** How many episodes have aired: the first date then reads "Changes from". */
  aired?: number;
  /** Words of the block selected in the week, when the form came from one. */
  block?: string | null;
  onClearBlock?: () => void;
  send?: Send;
}

/** The repetitions of the full mode's "Repeats" group. */
export type RepeatGroup = 'once' | 'weekly' | 'monthly' | 'yearly' | 'dates';

export const groupOf = (kind: RuleForm['kind']): RepeatGroup =>
  kind === 'monthly_nth' || kind === 'monthly_day' ? 'monthly' : kind;

export class RuleEditor {
  form: RuleForm = $state() as RuleForm;
  limit = $state(FIRST_LIMIT);
  /** What the last answer took out of the form, in words. */
  dropped: string | null = $state(null);
  notMoved: string | null = $state(null);
  block: string | null = $state(null);
  readonly asker: PreviewAsker;
  readonly problems = $derived(validate(this.form));

  private lastMove: string | null = null;
  private noteForm: string | null = null;

  constructor(form: RuleForm, readonly options: EditorOptions) {
    const kept = storedMode(options.account);
    this.form = kept === 'full' ? { ...form, mode: 'full' } : form;
    this.block = options.block ?? null;
    this.asker = new PreviewAsker(options.send ?? askPreview, () => this.options.zone, (p, f) => this.answered(p, f));
  }

  get preview(): Preview | null {
    return this.asker.state.preview;
  }

  /** The problems at a field: the form's, then the station's. */
  problemsAt(field: Field): string[] {
    const station = this.options.keepsRules && !this.asker.state.stale ? this.preview?.problems ?? [] : [];
    return [...this.problems, ...station].filter((p) => p.field === field).map((p) => p.message);
  }

  hintsAt(field: Field): string[] {
    return (this.preview?.hints ?? []).filter((h) => h.field === field).map((h) => h.message);
  }

  /** Why saving is held, or null. */
  get held(): string | null {
    if (!this.options.keepsRules) return heldReasonWeekly(this.problems.length, this.problems.length === 0 && fitsSlot(formToRule(this.form)));
    const s = this.asker.state;
    return heldReason({ formProblems: this.problems.length, unreachable: s.unreachable, preview: s.preview, stale: s.stale });
  }

  request(): PreviewRequest | null {
    if (this.problems.length) return null;
    const request: PreviewRequest = { rule: formToRule(this.form), limit: this.limit };
    if (this.options.show) request.show = this.options.show;
    if (this.options.show && this.options.series != null) request.series = this.options.series;
    return request;
  }

  /** Every change of the form (or of the limit) comes here. */
  changed(): void {
    if (!this.options.keepsRules) return;
    if (this.noteForm !== null && this.noteForm !== JSON.stringify(this.form)) {
      this.dropped = null;
      this.notMoved = null;
      this.noteForm = null;
    }
    this.asker.ask(this.request(), $state.snapshot(this.form) as RuleForm);
  }

  stop(): void {
    this.asker.stop();
  }

  retry(): void {
    this.asker.retry();
  }

  private answered(preview: Preview, asked: RuleForm): void {
    const moveProblemText = preview.problems.find((p) => p.field === 'moves')?.message;
    if (moveProblemText && this.lastMove && asked.moves.some((m) => m.from === this.lastMove)) {
      const from = this.lastMove;
      this.form = backToRule(this.form, from);
      this.notMoved = notMoved(moveProblemText);
      this.lastMove = null;
      this.noteForm = JSON.stringify(this.form);
      return;
    }
    const { skip, moves } = preview.dropped;
    if (skip.length || moves.length) {
      this.form = {
        ...this.form,
        skip: this.form.skip.filter((d) => !skip.includes(d)),
        moves: this.form.moves.filter((m) => !moves.includes(m.from)),
      };
      this.dropped = droppedWords(skip.length, moves.length);
      this.noteForm = JSON.stringify(this.form);
    }
  }

  private keepMode(mode: FormMode): void {
    if (this.options.account) writeKey(modeKey(this.options.account), mode);
  }

  // ---- The questions ----

  setFirst(text: string): void {
    this.form = setFirst(this.form, text);
  }

  choose(id: QuickChoice): void {
    this.form = chooseQuick(this.form, id);
    if (this.form.mode === 'full') this.keepMode('full');
  }

  more(): void {
    this.form = moreChoices(this.form);
    this.keepMode('full');
  }

  fewer(): void {
    this.form = fewerChoices(this.form);
    this.keepMode('list');
  }

  setGroup(group: RepeatGroup): void {
    const f = this.form;
    if (group === 'monthly') this.form = { ...f, kind: f.kind === 'monthly_day' ? 'monthly_day' : 'monthly_nth', every: f.every ?? 1 };
    else if (group === 'dates') this.form = chooseQuick(f, 'dates');
    else this.form = { ...f, kind: group };
  }

  toggleWeekday(day: number): void {
    const on = this.form.weekdays.includes(day);
    const weekdays = on ? this.form.weekdays.filter((d) => d !== day) : [...this.form.weekdays, day].sort((a, b) => a - b);
    this.form = { ...this.form, weekdays };
  }

  useLastDay(): void {
    this.form = { ...this.form, day: -1 };
  }

  /** A step button: the previous or next quarter hour, carrying into the day before or after. */
  step(field: 'from' | 'until', direction: 1 | -1): void {
    const current = readTime(this.form[field]) ?? (field === 'from' ? 20 * 60 : 21 * 60);
    let next = direction > 0 ? Math.floor(current / 15) * 15 + 15 : Math.ceil(current / 15) * 15 - 15;
    let carry = 0;
    if (next >= 1440) [next, carry] = [next - 1440, 1];
    if (next < 0) [next, carry] = [next + 1440, -1];
    let form = { ...this.form, [field]: hhmm(next) };
    if (carry && field === 'from' && isDate(form.first)) form = setFirst(form, addDays(form.first.trim(), carry));
    if (carry && field === 'until') form.overnight = carry > 0;
    this.form = form;
  }

  /** The offered clear time: the start moves there and the length stays. */
  tryClear(): void {
    const clear = this.preview?.clear;
    if (!clear) return;
    const length = formMinutes(this.form) ?? clear.minutes;
    const end = clear.start + length;
    this.form = { ...this.form, from: hhmm(clear.start), until: hhmm(end), overnight: end >= 1440 };
  }

  clearBlock(): void {
    this.block = null;
    this.options.onClearBlock?.();
  }

  showMore(): void {
    this.limit = Math.min(MAX_LIMIT, this.limit + 10);
  }

  // ---- Single dates, from the preview ----

  skip(date: string): void {
    this.form = skipDate(this.form, date);
  }

  putBack(date: string): void {
    this.form = putBack(this.form, date);
  }

  backToRule(from: string): void {
    this.form = backToRule(this.form, from);
  }

  remove(date: string): void {
    this.form = removeDate(this.form, date);
  }

  toggleDate(date: string): void {
    this.form = toggleDate(this.form, date);
  }

  /** The bounds a row's date may move within. */
  bounds(row: PreviewRow): { previous: string | null; first: string; next: string | null } {
    const dates = this.preview ? airing(this.preview) : [];
    const i = dates.findIndex((r) => r.on === row.on);
    return {
      previous: i > 0 ? dates[i - 1].on : null,
      first: this.form.first.trim(),
      next: i >= 0 && i + 1 < dates.length ? dates[i + 1].on : null,
    };
  }

  /** Moves a row's date; answers the problem instead when it may not go there. */
  move(row: PreviewRow, toDate: string, toTime: string): string | null {
    const problem = moveProblem(toDate, toTime, this.bounds(row));
    if (problem) return problem;
    this.form = moveDate(this.form, row.on, toDate.trim(), readTime(toTime) as number);
    this.lastMove = row.on;
    return null;
  }

  // ---- What the questions show ----

  get length(): number | null {
    return formMinutes(this.form);
  }

  get passesMidnight(): boolean {
    const from = readTime(this.form.from);
    const until = readTime(this.form.until);
    return from !== null && until !== null && until <= from;
  }

  get repeats(): boolean {
    return repeats(this.form.kind);
  }
}
