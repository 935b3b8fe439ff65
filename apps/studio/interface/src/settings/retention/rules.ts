// The retention rules the page and the demo station both hold to: the ways
// a period keeps, the days a day field accepts, the rows a setting shows,
// and the days of a period that count against a regulator's floor. This
// module imports nothing but types, so the demo station sweeps by the same
// rows the page shows.
import type { Keep, Period, RetentionPreset, RetentionRow } from '../../lib/records.ts';

export const KEEPS: readonly Keep[] = ['days', 'with_archive', 'after_recordings', 'with_call', 'no_limit'];
export const DAYS_MAX = 36_500;
export const DAY_MS = 86_400_000;

/** Whether a keep carries a number of days. */
export const keepsDays = (keep: Keep) => keep === 'days' || keep === 'after_recordings';

/** A period in one shape: `keep`, then `days` only for the keeps that have them. */
export function period(keep: Keep, days?: number): Period {
  return keepsDays(keep) ? { keep, days: days ?? 0 } : { keep };
}

/** Whether `n` is a whole number of days a period may hold. */
export const goodDays = (n: unknown): n is number => Number.isInteger(n) && (n as number) >= 0 && (n as number) <= DAYS_MAX;

/** A day field's text as days, or null when it is not a whole number from 0 to 36,500. */
export function readDays(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return goodDays(n) ? n : null;
}

/** What a setting names: a preset, or "custom" with its basis and periods. */
export interface SettingShape {
  preset: string;
  based_on: string | null;
  periods: Record<string, Period> | null;
}

/** The preset whose rules a setting follows: a custom one's basis ("none" without one), else its own. */
export const basisKey = (s: SettingShape) => (s.preset === 'custom' ? s.based_on ?? 'none' : s.preset);

/**
 * The rows a setting shows: a custom setting's are its basis preset's (or
 * `fallback` when the station has no such preset), each with the setting's
 * own period for its kind; a preset's are that preset's (or `fallback`).
 */
export function rowsOf(presets: readonly RetentionPreset[], fallback: readonly RetentionRow[], s: SettingShape): RetentionRow[] {
  const preset = presets.find((p) => p.key === basisKey(s));
  const rows = preset?.rows ?? fallback;
  if (s.preset !== 'custom') return [...rows];
  return rows.map((r) => (s.periods?.[r.kind] ? { ...r, period: s.periods[r.kind] } : r));
}

/** The shown programme recordings' days: 0 without such a row, null when their keep has no days. */
export function programmeDays(rows: readonly RetentionRow[]): number | null {
  const row = rows.find((r) => r.kind === 'programme_recordings');
  if (!row) return 0;
  return row.period.keep === 'days' ? row.period.days ?? 0 : null;
}

/** The days of a period that count against a floor, or null when none do. */
export function floorDays(p: Period, rows: readonly RetentionRow[]): number | null {
  switch (p.keep) {
    case 'days':
      return p.days ?? 0;
    case 'with_archive':
      return programmeDays(rows);
    case 'with_call':
      return 0;
    default:
      return null;
  }
}

/** Whether a row keeps less than its floor requires. */
export function underFloor(row: RetentionRow, rows: readonly RetentionRow[]): boolean {
  if (!row.floor) return false;
  const days = floorDays(row.period, rows);
  return days !== null && days < row.floor.days;
}
