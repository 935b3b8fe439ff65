// Build time only: the zone data without the history the page never shows.
// Each zone keeps the period in force at the cut and every one after it;
// offsets and later changes keep their packed text, so only the first
// change is written anew. The changes a zone makes every year alike (the
// data lists them for centuries) become one yearly rule, written out again
// when the page first reads the zone (zone-lines.ts).
import { unpackBase60, unpackZone, writeYearlyRule, yearlyChangeAt, type YearlyChange } from './zone-lines.ts';

export interface PackedZones {
  version: string;
  zones: string[];
  links: string[];
  countries?: string[];
}

const DIGITS = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX';

function pack60(n: number): string {
  if (!Number.isInteger(n)) throw new Error(`zone data: a change at ${n} minutes is not a whole minute`);
  if (n < 0) return '-' + pack60(-n);
  let out = '';
  do {
    out = DIGITS[n % 60] + out;
    n = Math.floor(n / 60);
  } while (n > 0);
  return out;
}

function trimZone(line: string, cutMinutes: number): string {
  const [name, abbrs, offsets, indexText, untilText] = line.split('|');
  if (!untilText) return [name, abbrs, offsets, indexText, ''].join('|');
  const deltas = untilText.split(' ');
  let at = 0;
  let keep = 0;
  for (; keep < deltas.length; keep++) {
    at += unpackBase60(deltas[keep]);
    if (at > cutMinutes) break;
  }
  if (keep === 0) return [name, abbrs, offsets, indexText, untilText].join('|');
  const indices = indexText.slice(keep);
  // Rounded: the sum of fractional early changes drifts by a hair.
  const first = keep < deltas.length ? [pack60(Math.round(at))] : [];
  return [name, abbrs, offsets, indices, [...first, ...deltas.slice(keep + 1)].join(' ')].join('|');
}

const DAY_MINUTES = 1440;

/** The ways of writing a change at `at` (minutes from 1970) as a yearly one, with the year each is read in. */
function yearlyCandidates(at: number, index: number): { year: number; change: YearlyChange }[] {
  const found: { year: number; change: YearlyChange }[] = [];
  const around = Math.floor(at / DAY_MINUTES);
  for (let day = around - 2; day <= around + 2; day++) {
    const date = new Date(day * 86_400_000);
    const year = date.getUTCFullYear();
    const month = date.getUTCMonth() + 1;
    const dom = date.getUTCDate();
    const weekday = date.getUTCDay();
    const minutes = at - day * DAY_MINUTES;
    const firsts = [0];
    for (let first = Math.max(1, dom - 6); first <= dom; first++) firsts.push(first);
    for (const first of firsts) {
      const change = { month, day: first, weekday, minutes, index };
      if (yearlyChangeAt(change, year) === at) found.push({ year, change });
    }
  }
  // The plainest first: the change on the day itself, the last weekday of the month.
  return found.sort((a, b) => Math.abs(a.change.minutes - 720) - Math.abs(b.change.minutes - 720));
}

/**
 * The longest run of years at the end of the changes `at` (minutes from
 * 1970, with the offset index after each) that one yearly rule of `perYear`
 * changes gives, as the rule and the number of years.
 */
function yearlyTail(at: number[], indices: number[], perYear: number) {
  const n = at.length;
  if (n < perYear * 2) return null;
  // For each change of the last year, each way of writing it, with the
  // number of years back it holds; grouped by the year it is read in.
  const best = new Map<number, { changes: YearlyChange[]; years: number[] }>();
  for (let j = 0; j < perYear; j++) {
    const last = n - perYear + j;
    for (const { year, change } of yearlyCandidates(at[last], indices[last])) {
      let years = 0;
      for (let i = last; i >= 0 && indices[i] === change.index && yearlyChangeAt(change, year - years) === at[i]; i -= perYear) years++;
      const entry = best.get(year) ?? { changes: [], years: [] };
      if (!(entry.years[j] >= years)) {
        entry.changes[j] = change;
        entry.years[j] = years;
      }
      best.set(year, entry);
    }
  }
  let found: { from: number; to: number; changes: YearlyChange[] } | null = null;
  for (const [to, entry] of best) {
    if (entry.changes.filter(Boolean).length !== perYear) continue;
    const years = Math.min(...entry.years);
    if (!found || years > found.to - found.from + 1) found = { from: to - years + 1, to, changes: entry.changes };
  }
  return found;
}

/** The line with its yearly changes written as their rule, when that gives the very same periods. */
function ruleZone(line: string): string {
  const [name, abbrs, offsets, indexText, untilText] = line.split('|');
  if (!untilText) return line;
  const deltas = untilText.split(' ').map((d) => unpackBase60(d));
  if (!deltas.every(Number.isInteger)) return line;
  const at: number[] = [];
  let sum = 0;
  for (const d of deltas) at.push((sum += d));
  const indices = indexText.split('').slice(1).map((c) => unpackBase60(c));
  let tail: ReturnType<typeof yearlyTail> = null;
  for (const perYear of [2, 4]) {
    const found = yearlyTail(at, indices, perYear);
    if (found && (!tail || (found.to - found.from + 1) * perYear > (tail.to - tail.from + 1) * tail.changes.length)) tail = found;
  }
  // A few years are not worth a rule.
  if (!tail || tail.to - tail.from < 4) return line;
  const kept = at.length - (tail.to - tail.from + 1) * tail.changes.length;
  const ruled = [
    name, abbrs, offsets, indexText.slice(0, kept + 1), untilText.split(' ').slice(0, kept).join(' '), '',
    writeYearlyRule(tail.from, tail.to, tail.changes),
  ].join('|');
  const a = unpackZone(line);
  const b = unpackZone(ruled);
  const same = a.untils.length === b.untils.length
    && a.untils.every((u, i) => u === b.untils[i] && a.offsets[i] === b.offsets[i]);
  return same ? ruled : line;
}

/** The data with each zone's periods from `fromMs` on, yearly changes as rules; countries dropped. */
export function trimZoneData(data: PackedZones, fromMs: number): PackedZones {
  const cut = fromMs / 60_000;
  return { version: data.version, zones: data.zones.map((z) => ruleZone(trimZone(z, cut))), links: data.links };
}
