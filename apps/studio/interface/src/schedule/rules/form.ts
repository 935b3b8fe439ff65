// The rule form: what the editor holds while a person answers its
// questions, and the way between it and the rule the station keeps.
import type { Repeat, RepeatKind, Rule, RuleEnd, RuleMove } from '../../lib/records';
import { hhmm, weekdayOf } from '../../lib/zone';
import { isDate, parts, weekOfMonth } from './calendar';

export type FormMode = 'list' | 'full';
export type EndKind = RuleEnd['kind'];

export interface RuleForm {
  /** The first date, as typed (YYYY-MM-DD). */
  first: string;
  /** Times as typed, h:mm or hh:mm. */
  from: string;
  until: string;
  /** "Yes, it runs past midnight" */
  overnight: boolean;
  mode: FormMode;
  kind: RepeatKind;
  /** Every n weeks or months; null while the field is empty. */
  every: number | null;
  weekdays: number[];
  /** 1 to 4, or -1 for the last. */
  nth: number;
  weekday: number;
  /** 1 to 31, or -1 for the last day. */
  day: number;
  yearDay: number;
  yearMonth: number;
  dates: string[];
  end: { kind: EndKind; until: string; count: number | null };
  skip: string[];
  moves: RuleMove[];
}

export type Field = 'first' | 'from' | 'until' | 'overnight' | 'repeat' | 'end' | 'moves';

export interface Problem {
  field: Field;
  message: string;
}

export const DEFAULT_COUNT = 10;
export const MAX_COUNT = 520;
export const MAX_EVERY = 12;
const DAY = 1440;

/** The kinds that repeat: only these end, and only these skip dates. */
export const repeats = (kind: RepeatKind) => kind !== 'once' && kind !== 'dates';

/** Minutes from midnight of a time as typed: h:mm or hh:mm, a dot also separating; null when it is none. */
export function readTime(text: string): number | null {
  const m = /^(\d{1,2})[:.](\d{2})$/.exec(text.trim());
  if (!m) return null;
  const [h, min] = [Number(m[1]), Number(m[2])];
  return h <= 23 && min <= 59 ? h * 60 + min : null;
}

/** The span's length: an end not after the start runs past midnight. */
export function spanMinutes(from: number, until: number): number {
  return until > from ? until - from : until + DAY - from;
}

/** The form's length in minutes, or null while a time does not read. */
export function formMinutes(form: RuleForm): number | null {
  const from = readTime(form.from);
  const until = readTime(form.until);
  return from === null || until === null ? null : spanMinutes(from, until);
}

/** Whether the span passes midnight. */
export function passesMidnight(form: RuleForm): boolean {
  const from = readTime(form.from);
  const until = readTime(form.until);
  return from !== null && until !== null && until <= from;
}

/** The week of the month a monthly rule takes from a date: the fifth week is the last. */
export function nthOf(date: string): number {
  const week = weekOfMonth(date);
  return week > 4 ? -1 : week;
}

/** A fresh form for a date: once, 20:00 to 21:00 unless given, the rest taken from the date. */
export function newForm(date: string, from = '20:00', until = '21:00'): RuleForm {
  const { month, day } = parts(date);
  const weekday = weekdayOf(date);
  const [start, end] = [readTime(from), readTime(until)];
  return {
    first: date,
    from,
    until,
    overnight: start !== null && end !== null && end <= start,
    mode: 'list',
    kind: 'once',
    every: 1,
    weekdays: [weekday],
    nth: nthOf(date),
    weekday,
    day,
    yearDay: day,
    yearMonth: month,
    dates: [],
    end: { kind: 'never', until: '', count: DEFAULT_COUNT },
    skip: [],
    moves: [],
  };
}

function repeatOf(form: RuleForm): Repeat {
  const every = form.every ?? 1;
  switch (form.kind) {
    case 'once':
      return { kind: 'once' };
    case 'weekly':
      return { kind: 'weekly', every, weekdays: [...form.weekdays].sort((a, b) => a - b) };
    case 'monthly_nth':
      return { kind: 'monthly_nth', every, nth: form.nth, weekday: form.weekday };
    case 'monthly_day':
      return { kind: 'monthly_day', every, day: form.day };
    case 'yearly':
      return { kind: 'yearly', month: form.yearMonth, day: form.yearDay };
    case 'dates':
      return { kind: 'dates', dates: [...form.dates].sort() };
  }
}

function endOf(form: RuleForm): RuleEnd {
  if (!repeats(form.kind)) return { kind: 'never' };
  if (form.end.kind === 'until') return { kind: 'until', until: form.end.until.trim() };
  if (form.end.kind === 'count') return { kind: 'count', count: form.end.count ?? 0 };
  return { kind: 'never' };
}

/** The rule a form says. Read it only from a form without problems. */
export function formToRule(form: RuleForm): Rule {
  const from = readTime(form.from) ?? 0;
  const until = readTime(form.until) ?? from + 60;
  const dates = [...form.dates].sort();
  return {
    starts_on: form.kind === 'dates' && dates.length ? dates[0] : form.first.trim(),
    start: from,
    minutes: spanMinutes(from, until),
    repeat: repeatOf(form),
    end: endOf(form),
    skip: repeats(form.kind) ? [...form.skip].sort() : [],
    moves: form.kind === 'once' ? [] : [...form.moves].sort((a, b) => a.from.localeCompare(b.from)),
  };
}

/**
 * The form of a rule. `fits` tells whether a quick choice describes it (the
 * choices live beside the form); full mode when asked, when none does, or
 * for chosen dates. `first` replaces the rule's first date.
 */
export function ruleToForm(
  rule: Rule,
  fits: (form: RuleForm) => boolean,
  options: { full?: boolean; first?: string } = {},
): RuleForm {
  const minutes = rule.minutes ?? 60;
  const first = options.first ?? rule.starts_on;
  // A rule from a weekly slot has no first date: the caller gives one; the
  // fields the rule does not say are then taken from a Monday.
  const form: RuleForm = isDate(first) ? newForm(first) : { ...newForm('2000-01-03'), first };
  form.from = hhmm(rule.start);
  form.until = hhmm(rule.start + minutes);
  form.overnight = rule.start + minutes >= DAY;
  const r = rule.repeat;
  form.kind = r.kind;
  if (r.kind === 'weekly') [form.every, form.weekdays] = [r.every, [...r.weekdays]];
  if (r.kind === 'monthly_nth') [form.every, form.nth, form.weekday] = [r.every, r.nth, r.weekday];
  if (r.kind === 'monthly_day') [form.every, form.day] = [r.every, r.day];
  if (r.kind === 'yearly') [form.yearMonth, form.yearDay] = [r.month, r.day];
  if (r.kind === 'dates') form.dates = [...r.dates];
  const end = rule.end;
  form.end = {
    kind: end.kind,
    until: end.kind === 'until' ? end.until : '',
    count: end.kind === 'count' ? end.count : DEFAULT_COUNT,
  };
  form.skip = [...rule.skip];
  form.moves = rule.moves.map((m) => ({ ...m }));
  form.mode = options.full || r.kind === 'dates' || !fits(form) ? 'full' : 'list';
  return form;
}

export const MESSAGES = {
  first: 'Give the first date.',
  from: 'The start is a time, such as 20:00.',
  until: 'The end is a time, such as 21:00.',
  overnight: 'It ends before it starts, so it runs past midnight. Tick the box if it does, or change the times.',
  noDay: 'Press at least one day.',
  noDate: 'Pick at least one date in the calendar.',
  every: 'Every 1 to 12.',
  endDate: 'Give the date it ends on.',
  count: 'Between 1 and 520 episodes.',
} as const;

const within = (n: number | null, low: number, high: number) => n !== null && Number.isInteger(n) && n >= low && n <= high;

/** The form's problems, each at its field, in the order of the questions. */
export function validate(form: RuleForm): Problem[] {
  const problems: Problem[] = [];
  if (form.kind !== 'dates' && !isDate(form.first)) problems.push({ field: 'first', message: MESSAGES.first });
  const from = readTime(form.from);
  const until = readTime(form.until);
  if (from === null) problems.push({ field: 'from', message: MESSAGES.from });
  if (until === null) problems.push({ field: 'until', message: MESSAGES.until });
  if (from !== null && until !== null && until <= from && !form.overnight) {
    problems.push({ field: 'overnight', message: MESSAGES.overnight });
  }
  if (form.kind === 'weekly' && form.weekdays.length === 0) problems.push({ field: 'repeat', message: MESSAGES.noDay });
  if (form.kind === 'dates' && form.dates.length === 0) problems.push({ field: 'repeat', message: MESSAGES.noDate });
  if (['weekly', 'monthly_nth', 'monthly_day'].includes(form.kind) && !within(form.every, 1, MAX_EVERY)) {
    problems.push({ field: 'repeat', message: MESSAGES.every });
  }
  if (repeats(form.kind)) {
    if (form.end.kind === 'until' && !isDate(form.end.until)) problems.push({ field: 'end', message: MESSAGES.endDate });
    if (form.end.kind === 'count' && !within(form.end.count, 1, MAX_COUNT)) problems.push({ field: 'end', message: MESSAGES.count });
  }
  return problems;
}
