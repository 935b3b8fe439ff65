// The week in the station's zone: its eight midnights, each day's length,
// the dates and ranges the toolbar and headers read, and the wall-time
// texts the grid is given. Everything goes through zone.ts, never Date's
// or Intl's idea of a zone, since the computer's zone may not be the
// station's and the webview's zone rules may be years old.
import { addDays, dayOf, hhmm, instantOf, wallTime, weekdayOf } from '../lib/zone';

export const HOUR = 3_600_000;
export const MINUTE = 60_000;
const DAY = 86_400_000;

export interface Week {
  /** The Monday, YYYY-MM-DD. */
  monday: string;
  /** The seven dates, Monday first. */
  dates: string[];
  /** The 8 midnights from Monday to the next Monday (epoch ms). */
  midnights: number[];
}

/** A midnight the clocks skip starts the day where the gap ends (zone.ts reads it so). */
export const midnightOf = (date: string, zone: string) => instantOf(date, 0, zone);

/** The week (Monday to Sunday) that holds the instant, in the zone. */
export function weekOf(ms: number, zone: string): Week {
  const w = wallTime(ms, zone);
  const monday = addDays(w.date, 1 - w.weekday);
  const dates = Array.from({ length: 7 }, (_, i) => addDays(monday, i));
  const midnights = Array.from({ length: 8 }, (_, i) => midnightOf(addDays(monday, i), zone));
  return { monday, dates, midnights };
}

/** A day's length in whole hours. */
export const dayHours = (week: Week, day: number) => Math.round((week.midnights[day + 1] - week.midnights[day]) / HOUR);

/** "24 h", "23 h · clocks go forward", "25 h · clocks go back". */
export function lengthText(hours: number): string {
  if (hours === 24) return '24 h';
  return `${hours} h · clocks go ${hours > 24 ? 'back' : 'forward'}`;
}

/** The first day of the week that is not 24 hours long, or -1. */
export const oddDay = (week: Week) => [0, 1, 2, 3, 4, 5, 6].find((d) => dayHours(week, d) !== 24) ?? -1;

/** Noon of a date: where moving by days or weeks puts the anchor. */
export const noonOf = (date: string, zone: string) => midnightOf(date, zone) + 12 * HOUR;

/** The anchor n weeks on, at noon of that Monday. */
export const weeksOn = (week: Week, n: number, zone: string) => noonOf(addDays(week.monday, 7 * n), zone);

/** The anchor n days on from a date, at noon. */
export const daysOn = (date: string, n: number, zone: string) => noonOf(addDays(date, n), zone);

/** The day index (0 Monday … 6 Sunday) of an instant in the week, or -1 outside it. */
export function dayIndexOf(week: Week, ms: number): number {
  for (let d = 0; d < 7; d++) if (ms >= week.midnights[d] && ms < week.midnights[d + 1]) return d;
  return -1;
}

// ---- Words ---------------------------------------------------------------------

const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

const parts = (date: string) => ({
  y: Number(date.slice(0, 4)), m: Number(date.slice(5, 7)) - 1, d: Number(date.slice(8, 10)), wd: weekdayOf(date) - 1,
});

export const weekdayName = (date: string) => WEEKDAYS[weekdayOf(date) - 1];
/** "Mon 3 Mar". */
export const shortDate = (date: string) => {
  const p = parts(date);
  return `${WEEKDAYS[p.wd].slice(0, 3)} ${p.d} ${MONTHS[p.m].slice(0, 3)}`;
};
/** "Mon 3 Mar 2026". */
export const shortDateYear = (date: string) => `${shortDate(date)} ${parts(date).y}`;
/** "Monday 3 March". */
export const longDate = (date: string) => {
  const p = parts(date);
  return `${WEEKDAYS[p.wd]} ${p.d} ${MONTHS[p.m]}`;
};
/** "Mon 3 March 2026", the Day view's range. */
export const dayRange = (date: string) => {
  const p = parts(date);
  return `${WEEKDAYS[p.wd].slice(0, 3)} ${p.d} ${MONTHS[p.m]} ${p.y}`;
};
/** "Mon 3", the Day view's strip. */
export const stripDate = (date: string) => `${WEEKDAYS[weekdayOf(date) - 1].slice(0, 3)} ${parts(date).d}`;

/** "3 – 9 March 2026", "28 February – 6 March 2026", "29 December 2025 – 4 January 2026". */
export function weekRange(first: string, last: string): string {
  const a = parts(first);
  const b = parts(last);
  const end = `${b.d} ${MONTHS[b.m]} ${b.y}`;
  if (a.y !== b.y) return `${a.d} ${MONTHS[a.m]} ${a.y} – ${end}`;
  if (a.m !== b.m) return `${a.d} ${MONTHS[a.m]} – ${end}`;
  return `${a.d} – ${end}`;
}

// The week's blocks start and end on few instants, each read many times
// (content, name, tooltip): their clock texts are kept, per zone.
const clockTexts = new Map<string, Map<number, string>>();

/** hh:mm of an instant in the zone. */
export function clockText(ms: number, zone: string): string {
  let texts = clockTexts.get(zone);
  if (!texts) clockTexts.set(zone, (texts = new Map()));
  let text = texts.get(ms);
  if (text === undefined) {
    if (texts.size >= 50_000) texts.clear();
    text = hhmm(wallTime(ms, zone).minutes);
    texts.set(ms, text);
  }
  return text;
}

/** "45 min", "2 h", "1 h 05". */
export function lengthWords(minutes: number): string {
  const m = Math.round(minutes);
  if (m < 60) return `${m} min`;
  const h = Math.floor(m / 60);
  const rest = m % 60;
  return rest === 0 ? `${h} h` : `${h} h ${String(rest).padStart(2, '0')}`;
}

/** Names joined with commas and a final "and". */
export function joinNames(names: string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

// ---- The grid's times ------------------------------------------------------------

const pad = (n: number) => String(n).padStart(2, '0');

/**
 * Where an instant sits on the grid, as a wall-time text without an offset:
 * the day's date and the time elapsed since that day's midnight. A day with
 * a clock change keeps its real length (a block from 00:00 to 04:00 on the
 * spring Sunday is three hours tall), and no Date of the computer's zone is
 * ever made.
 */
export function gridText(week: Week, day: number, ms: number): string {
  const elapsed = Math.max(0, Math.min(ms - week.midnights[day], DAY));
  if (elapsed === DAY) return `${week.dates[day + 1] ?? addDays(week.dates[day], 1)}T00:00:00`;
  const minutes = Math.floor(elapsed / MINUTE);
  return `${week.dates[day]}T${pad(Math.floor(minutes / 60))}:${pad(minutes % 60)}:00`;
}

/** Back from a grid position (a date and minutes from its midnight) to an instant. */
export function gridInstant(date: string, minutes: number, zone: string): number {
  return midnightOf(date, zone) + minutes * MINUTE;
}

/** The grid position of an instant: its day's date and minutes from that day's midnight. */
export function gridPlace(ms: number, zone: string): { date: string; minutes: number } {
  let date = wallTime(ms, zone).date;
  // A skipped midnight starts the day later: an instant before it is still the day before.
  if (ms < midnightOf(date, zone)) date = addDays(date, -1);
  return { date, minutes: Math.round((ms - midnightOf(date, zone)) / MINUTE) };
}

/** The days between two dates. */
export const daysBetween = (a: string, b: string) => dayOf(b) - dayOf(a);
