// Calendar dates as the schedule writes them (en-GB), without the zone:
// every date here is already a station date, YYYY-MM-DD.
import { addDays, weekdayOf } from '../../lib/zone';

export const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
export const MONTHS = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];
export const NTH = ['first', 'second', 'third', 'fourth'];

export const shortDay = (weekday: number) => WEEKDAYS[weekday - 1].slice(0, 3);
const shortMonth = (month: number) => MONTHS[month - 1].slice(0, 3);

export function parts(date: string): { year: number; month: number; day: number } {
  const [year, month, day] = date.split('-').map(Number);
  return { year, month, day };
}

/** A real date written YYYY-MM-DD (2026-02-30 is not one). */
export function isDate(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  return mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo);
}

export const isLeap = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;

export function daysInMonth(year: number, month: number): number {
  return [31, isLeap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
}

/** Which week of its month the date falls in: days 1 to 7 are the first. */
export const weekOfMonth = (date: string) => Math.ceil(parts(date).day / 7);

/** Whether the date is in its month's last 7 days. */
export function inLastWeek(date: string): boolean {
  const { year, month, day } = parts(date);
  return day > daysInMonth(year, month) - 7;
}

/** "3 March" */
export function dayMonth(date: string): string {
  const { month, day } = parts(date);
  return `${day} ${MONTHS[month - 1]}`;
}

/** "Monday 3 March" */
export const longDate = (date: string) => `${WEEKDAYS[weekdayOf(date) - 1]} ${dayMonth(date)}`;

/** "Mon 3 Mar", with the year when asked ("Mon 3 Mar 2027"). */
export function shortDate(date: string, withYear = false): string {
  const { year, month, day } = parts(date);
  return `${shortDay(weekdayOf(date))} ${day} ${shortMonth(month)}${withYear ? ` ${year}` : ''}`;
}

/** "March 2026" */
export function monthCaption(year: number, month: number): string {
  return `${MONTHS[month - 1]} ${year}`;
}

/** "29th", "31st", "22nd" */
export function ordinal(n: number): string {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return `${n}th`;
  return `${n}${['th', 'st', 'nd', 'rd'][n % 10] ?? 'th'}`;
}

/** The Monday of the date's week. */
export const mondayOf = (date: string) => addDays(date, 1 - weekdayOf(date));

/** The date `months` later on the same day, held to the month's last day. */
export function addMonths(date: string, months: number): string {
  const { year, month, day } = parts(date);
  const index = year * 12 + (month - 1) + months;
  const y = Math.floor(index / 12);
  const m = (index % 12) + 1;
  const d = Math.min(day, daysInMonth(y, m));
  return `${String(y).padStart(4, '0')}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
}
