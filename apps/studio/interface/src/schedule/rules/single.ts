// Single dates of a rule: skipped, put back, moved, back to the rule, and
// for chosen dates taken out. Each gives a new form.
import type { Rule, WeeklySlot } from '../../lib/records';
import { hhmm } from '../../lib/zone';
import { dayMonth, isDate } from './calendar';
import { readTime, type RuleForm } from './form';

const byFrom = (a: { from: string }, b: { from: string }) => a.from.localeCompare(b.from);

/** Skipping a date drops any move from it. */
export function skipDate(form: RuleForm, date: string): RuleForm {
  return {
    ...form,
    skip: [...new Set([...form.skip, date])].sort(),
    moves: form.moves.filter((m) => m.from !== date),
  };
}

/** Putting a date back brings the rule's own date, not a move it once had. */
export const putBack = (form: RuleForm, date: string): RuleForm => ({ ...form, skip: form.skip.filter((d) => d !== date) });

/** Moves the rule's date to another date and time, keeping the length. */
export function moveDate(form: RuleForm, from: string, toDate: string, toMinutes: number): RuleForm {
  const to = `${toDate}T${hhmm(toMinutes)}:00`;
  return {
    ...form,
    moves: [...form.moves.filter((m) => m.from !== from), { from, to, minutes: null }].sort(byFrom),
  };
}

export const backToRule = (form: RuleForm, from: string): RuleForm => ({ ...form, moves: form.moves.filter((m) => m.from !== from) });

/** Chosen dates: takes the date out. */
export const removeDate = (form: RuleForm, date: string): RuleForm => ({ ...form, dates: form.dates.filter((d) => d !== date) });

/** Chosen dates: adds the date, or takes it out when chosen. */
export function toggleDate(form: RuleForm, date: string): RuleForm {
  return form.dates.includes(date) ? removeDate(form, date) : { ...form, dates: [...form.dates, date].sort() };
}

export const MOVE_MISSING = 'Give a date and a time, such as 20:00.';

/**
 * Where a date may go: after the previous date to come (on or after the
 * first date when none comes before) and before the next one, so the
 * episodes keep their order. Null when the answer may go there.
 */
export function moveProblem(
  toDate: string,
  toTime: string,
  bounds: { previous: string | null; first: string; next: string | null },
): string | null {
  if (!isDate(toDate) || readTime(toTime) === null) return MOVE_MISSING;
  const date = toDate.trim();
  const low = bounds.previous ?? bounds.first;
  const fits = (bounds.previous ? date > low : date >= low) && (bounds.next === null || date < bounds.next);
  if (fits) return null;
  return bounds.next === null
    ? `Keep it after ${dayMonth(low)}, so the episodes stay in order.`
    : `Keep it between ${dayMonth(low)} and ${dayMonth(bounds.next)}, so the episodes stay in order.`;
}

// ---- Weekly slots, on stations that keep no rules -----------------------------

/** Whether the rule can be told as a weekly slot. */
export function fitsSlot(rule: Rule): boolean {
  const r = rule.repeat;
  return r.kind === 'weekly' && r.every === 1 && r.weekdays.length === 1
    && rule.end.kind === 'never' && rule.skip.length === 0 && rule.moves.length === 0;
}

export function ruleToSlot(rule: Rule): WeeklySlot | null {
  if (!fitsSlot(rule) || rule.repeat.kind !== 'weekly') return null;
  return { weekday: rule.repeat.weekdays[0], start: rule.start, minutes: rule.minutes };
}

/** A slot as a rule: no first date, weekly on its day, never ending. */
export function slotToRule(slot: WeeklySlot): Rule {
  return {
    starts_on: '',
    start: slot.start,
    minutes: slot.minutes ?? 60,
    repeat: { kind: 'weekly', every: 1, weekdays: [slot.weekday] },
    end: { kind: 'never' },
    skip: [],
    moves: [],
  };
}
