// Reading one zone of moment-timezone's packed data: "Name|abbreviations|
// offsets|indices|until deltas|population". The page's trimmed copy may end a
// line with a seventh field, the yearly rule its last changes follow
// (zone-trim.ts writes it): "first-year last-year" and one "month.day.weekday.
// minutes.index" for each change of a year, in the order they fall. Each
// change is at `minutes` (UTC, may pass either end of the day) after the
// midnight of the first `weekday` (0 Sunday … 6 Saturday) on or after `day`
// of `month`, or of the month's last such weekday when `day` is 0; the clocks
// then show the offset numbered `index`. Pure: the page's zone reader and the
// build's trimming share it.

/** A zone's periods: instants (ms) at which each ends, the last Infinity, and the offsets in each (minutes ahead of UTC). */
export interface ZonePeriods {
  untils: number[];
  offsets: number[];
}

const MINUTE = 60_000;
const DAY = 86_400_000;

function digit(code: number): number {
  if (code > 96) return code - 87;
  if (code > 64) return code - 29;
  return code - 48;
}

/** A number in the data's base 60, with an optional sign and fraction. */
export function unpackBase60(text: string): number {
  const negative = text.charCodeAt(0) === 45;
  const [whole, fraction = ''] = (negative ? text.slice(1) : text).split('.');
  let out = 0;
  for (let i = 0; i < whole.length; i++) out = out * 60 + digit(whole.charCodeAt(i));
  let scale = 1;
  for (let i = 0; i < fraction.length; i++) {
    scale /= 60;
    out += digit(fraction.charCodeAt(i)) * scale;
  }
  return negative ? -out : out;
}

/** One change of a yearly rule. */
export interface YearlyChange {
  /** 1 January … 12 December */
  month: number;
  /** The first day of the month the weekday may fall on; 0 for the month's last such weekday. */
  day: number;
  /** 0 Sunday … 6 Saturday */
  weekday: number;
  /** Minutes after that day's midnight, UTC. */
  minutes: number;
  /** The offset (its number in the line's offsets) from the change on. */
  index: number;
}

/** The instant, in minutes from 1970 (UTC), of a yearly change in the given year. */
export function yearlyChangeAt(change: YearlyChange, year: number): number {
  const weekdayOfDay = (day: number) => (((day + 4) % 7) + 7) % 7;
  let day: number;
  if (change.day === 0) {
    const last = Date.UTC(year, change.month, 0) / DAY;
    day = last - ((weekdayOfDay(last) - change.weekday + 7) % 7);
  } else {
    const first = Date.UTC(year, change.month - 1, change.day) / DAY;
    day = first + ((change.weekday - weekdayOfDay(first) + 7) % 7);
  }
  return day * 1440 + change.minutes;
}

/** The rule field: "first-year last-year" and the year's changes. */
export function readYearlyRule(text: string): { from: number; to: number; changes: YearlyChange[] } {
  const [from, to, ...changes] = text.split(' ');
  return {
    from: Number(from),
    to: Number(to),
    changes: changes.map((c) => {
      const [month, day, weekday, minutes, index] = c.split('.');
      return { month: Number(month), day: Number(day), weekday: Number(weekday), minutes: Number(minutes), index: unpackBase60(index) };
    }),
  };
}

export function writeYearlyRule(from: number, to: number, changes: YearlyChange[]): string {
  const index = (n: number) => '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX'[n];
  return [from, to, ...changes.map((c) => `${c.month}.${c.day}.${c.weekday}.${c.minutes}.${index(c.index)}`)].join(' ');
}

/** A packed line into its periods, the yearly rule's changes written out through its last year. */
export function unpackZone(line: string): ZonePeriods {
  const [, , offsetText, indexText, untilText, , ruleText] = line.split('|');
  const offsets = offsetText.split(' ').map(unpackBase60);
  const indices = indexText.split('').map(unpackBase60);
  const deltas = untilText ? untilText.split(' ').map(unpackBase60) : [];
  const untils: number[] = [];
  let at = 0;
  for (let i = 0; i < indices.length - 1; i++) {
    at = Math.round(at + deltas[i] * MINUTE);
    untils.push(at);
  }
  if (ruleText) {
    const rule = readYearlyRule(ruleText);
    for (let year = rule.from; year <= rule.to; year++) {
      for (const change of rule.changes) {
        untils.push(yearlyChangeAt(change, year) * MINUTE);
        indices.push(change.index);
      }
    }
  }
  untils.push(Infinity);
  // The data counts minutes behind UTC; we count ahead.
  return { untils, offsets: indices.map((i) => -offsets[i] || 0) };
}
