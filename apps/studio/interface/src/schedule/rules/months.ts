// The small months beside the dates: which months show, and their weeks.
import { addDays, weekdayOf } from '../../lib/zone';
import { airing, type Preview } from './answer';
import { daysInMonth, parts } from './calendar';
import type { RuleForm } from './form';

export interface Month {
  year: number;
  month: number;
}

export const MAX_MONTHS = 12;

const monthOf = (date: string): Month => {
  const { year, month } = parts(date);
  return { year, month };
};

/**
 * The months of the dates up to the sixth to come, of the skipped and
 * moved dates, of chosen dates and of the day in focus; at most twelve.
 */
export function monthsShown(preview: Preview | null, form: RuleForm, focus: string | null, fallback: string): Month[] {
  const dates: string[] = [];
  if (preview) {
    const sixth = airing(preview)[5];
    const upTo = sixth ? preview.rows.indexOf(sixth) : preview.rows.length - 1;
    for (const row of preview.rows.slice(0, upTo + 1)) {
      dates.push(row.on);
      if (row.movedFrom) dates.push(row.movedFrom);
    }
  }
  dates.push(...form.skip, ...form.moves.flatMap((m) => [m.from, m.to.slice(0, 10)]));
  if (form.kind === 'dates') dates.push(...form.dates);
  if (focus) dates.push(focus);
  if (!dates.length) dates.push(fallback);
  const keys = [...new Set(dates.filter((d) => /^\d{4}-\d{2}-\d{2}$/.test(d)).map((d) => d.slice(0, 7)))].sort();
  return keys.slice(0, MAX_MONTHS).map((k) => monthOf(`${k}-01`));
}

/** The month's weeks, Monday first; days outside the month are null. */
export function weeksOf({ year, month }: Month): (string | null)[][] {
  const first = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-01`;
  const days = daysInMonth(year, month);
  const cells: (string | null)[] = Array.from({ length: weekdayOf(first) - 1 }, () => null);
  for (let d = 0; d < days; d++) cells.push(addDays(first, d));
  while (cells.length % 7) cells.push(null);
  const weeks: (string | null)[][] = [];
  for (let i = 0; i < cells.length; i += 7) weeks.push(cells.slice(i, i + 7));
  return weeks;
}
