// The quick choices of the list mode, worked out from the first date, and
// the moves between the list and the full choices.
import { weekdayOf } from '../../lib/zone';
import { dayMonth, inLastWeek, isDate, NTH, parts, WEEKDAYS, weekOfMonth } from './calendar';
import { nthOf, type RuleForm } from './form';

export type QuickChoice = 'once' | 'weekly' | 'monthly_nth' | 'monthly_last' | 'yearly' | 'dates';

export interface Choice {
  id: QuickChoice;
  label: string;
}

/** The date the choices are worked out from, or null while none is given. */
const firstDate = (form: RuleForm) => (isDate(form.first) ? form.first.trim() : null);

/** The choices offered for the form's first date, in the order shown. */
export function quickChoices(form: RuleForm): Choice[] {
  const date = firstDate(form);
  const weekday = date ? weekdayOf(date) : form.weekday;
  const name = WEEKDAYS[weekday - 1];
  const choices: Choice[] = [
    { id: 'once', label: 'Once only' },
    { id: 'weekly', label: `Every week on ${name}` },
  ];
  if (date && weekOfMonth(date) <= 4) {
    choices.push({ id: 'monthly_nth', label: `Every month on the ${NTH[weekOfMonth(date) - 1]} ${name}` });
  }
  if (date && inLastWeek(date)) choices.push({ id: 'monthly_last', label: `Every month on the last ${name}` });
  const yearly = date ?? `2000-${String(form.yearMonth).padStart(2, '0')}-${String(form.yearDay).padStart(2, '0')}`;
  choices.push({ id: 'yearly', label: `Every year on ${dayMonth(yearly)}` });
  choices.push({ id: 'dates', label: 'On dates I choose…' });
  return choices;
}

/** The quick choice that is exactly the form's repetition, or null. */
export function quickChoiceOf(form: RuleForm): QuickChoice | null {
  if (form.kind === 'once') return 'once';
  const date = firstDate(form);
  if (!date) return null;
  const weekday = weekdayOf(date);
  const every1 = form.every === 1;
  switch (form.kind) {
    case 'weekly':
      return every1 && form.weekdays.length === 1 && form.weekdays[0] === weekday ? 'weekly' : null;
    case 'monthly_nth':
      if (!every1 || form.weekday !== weekday) return null;
      if (form.nth === -1) return inLastWeek(date) ? 'monthly_last' : null;
      return form.nth === weekOfMonth(date) ? 'monthly_nth' : null;
    case 'yearly': {
      const { month, day } = parts(date);
      return form.yearMonth === month && form.yearDay === day ? 'yearly' : null;
    }
    default:
      return null;
  }
}

export const fitsQuickChoice = (form: RuleForm) => quickChoiceOf(form) !== null;

/** The form with the fields that follow the first date set from `date`. */
function followDate(form: RuleForm, date: string): RuleForm {
  const { month, day } = parts(date);
  const weekday = weekdayOf(date);
  const keepLast = form.nth === -1 && inLastWeek(date);
  return { ...form, weekday, weekdays: [weekday], nth: keepLast ? -1 : nthOf(date), day, yearDay: day, yearMonth: month };
}

/** The form after choosing a quick choice. */
export function chooseQuick(form: RuleForm, id: QuickChoice): RuleForm {
  const date = firstDate(form);
  const base = date ? followDate({ ...form, nth: 0 }, date) : form;
  switch (id) {
    case 'once':
      return { ...base, kind: 'once' };
    case 'weekly':
      return { ...base, kind: 'weekly', every: 1 };
    case 'monthly_nth':
      return { ...base, kind: 'monthly_nth', every: 1, nth: date ? weekOfMonth(date) : 1 };
    case 'monthly_last':
      return { ...base, kind: 'monthly_nth', every: 1, nth: -1 };
    case 'yearly':
      return { ...base, kind: 'yearly' };
    case 'dates':
      return {
        ...form,
        kind: 'dates',
        mode: 'full',
        dates: form.dates.length || !date ? form.dates : [date],
      };
  }
}

/** A new first date: in list mode the weekday, week, day and year day move with it. */
export function setFirst(form: RuleForm, text: string): RuleForm {
  const next = { ...form, first: text };
  return form.mode === 'list' && isDate(text) ? followDate(next, text.trim()) : next;
}

export const moreChoices = (form: RuleForm): RuleForm => ({ ...form, mode: 'full' });

/** Back to the list: the nearest quick choice (a fifth week becomes the last). */
export function fewerChoices(form: RuleForm): RuleForm {
  const list = { ...form, mode: 'list' as const };
  const date = firstDate(form);
  switch (form.kind) {
    case 'weekly':
      return chooseQuick(list, 'weekly');
    case 'yearly':
      return chooseQuick(list, 'yearly');
    case 'monthly_nth':
    case 'monthly_day': {
      if (!date) return chooseQuick(list, 'once');
      const last = weekOfMonth(date) > 4 || (form.kind === 'monthly_nth' && form.nth === -1 && inLastWeek(date));
      return chooseQuick(list, last ? 'monthly_last' : 'monthly_nth');
    }
    default:
      return chooseQuick(list, 'once');
  }
}
