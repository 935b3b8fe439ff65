// The working setting and what the section shows of it: made from the view,
// changed by the list, a row's period and its day text, compared with the
// saved one, and the words of the impact line, the summary and the rule
// cell. Pure: the store keeps the state and calls these.
import type {
  Hold, Keep, Period, RetentionPreset, RetentionPreview, RetentionRow, RetentionView, WorkingSetting,
} from '../../lib/records';
import { basisKey, DAY_MS, floorDays, keepsDays, period, programmeDays, readDays, rowsOf, underFloor } from './rules';
import { counts, customSummary, dateTime, DEFAULT, floorSentence, IMPACT, JURISDICTIONS, SET_BY_STATION } from './texts';

export type DayTexts = Record<string, string>;

const norm = (p: Period): Period => period(p.keep, p.days);

/** The working setting as the view has it saved. */
export function fromView(view: RetentionView): WorkingSetting {
  const custom = view.setting.preset === 'custom';
  return {
    preset: view.setting.preset,
    based_on: custom ? view.setting.based_on ?? null : null,
    periods: custom ? Object.fromEntries(view.rows.map((r) => [r.kind, norm(r.period)])) : null,
    broadcast_licence: view.setting.broadcast_licence === true,
    us_statutory_licence: view.setting.us_statutory_licence === true,
  };
}

export const settingText = (w: WorkingSetting) => JSON.stringify(w);

/** Whether the working setting differs from the saved one. */
export const isChanged = (view: RetentionView | null, w: WorkingSetting | null) =>
  !!view && !!w && settingText(w) !== settingText(fromView(view));

export const presetOf = (view: RetentionView, key: string): RetentionPreset | null => view.presets.find((p) => p.key === key) ?? null;

/** The preset whose rules the working setting follows; null when the station has none of that key. */
export const basisOf = (view: RetentionView, w: WorkingSetting) => presetOf(view, basisKey(w));

export function rowsShown(view: RetentionView | null, w: WorkingSetting | null): RetentionRow[] {
  if (!view || !w) return [];
  return rowsOf(view.presets, view.rows, w);
}

const periodsOf = (rows: readonly RetentionRow[]) => Object.fromEntries(rows.map((r) => [r.kind, norm(r.period)]));

/** Choosing an entry of the Jurisdiction list. Answers the new setting and whether the day texts go. */
export function choose(view: RetentionView, w: WorkingSetting, key: string): { setting: WorkingSetting; clearDays: boolean } {
  if (key === 'custom') {
    return {
      setting: {
        preset: 'custom',
        based_on: w.preset === 'custom' ? w.based_on : w.preset,
        periods: periodsOf(rowsShown(view, w)),
        broadcast_licence: w.broadcast_licence,
        us_statutory_licence: w.us_statutory_licence,
      },
      clearDays: false,
    };
  }
  return {
    setting: { preset: key, based_on: null, periods: null, broadcast_licence: w.broadcast_licence, us_statutory_licence: w.us_statutory_licence },
    clearDays: true,
  };
}

/** One row's period changed: any such change makes the setting custom. */
export function changePeriod(view: RetentionView, w: WorkingSetting, kind: string, p: Period): WorkingSetting {
  const custom = w.preset === 'custom';
  const periods = custom && w.periods ? { ...w.periods } : periodsOf(rowsShown(view, w));
  periods[kind] = norm(p);
  return {
    preset: 'custom',
    based_on: custom ? w.based_on : w.preset,
    periods,
    broadcast_licence: w.broadcast_licence,
    us_statutory_licence: w.us_statutory_licence,
  };
}

/** Text typed into a row's day field: a good number sets the days; anything typed turns a preset custom. */
export function typeDays(view: RetentionView, w: WorkingSetting, row: RetentionRow, text: string): WorkingSetting {
  const days = readDays(text);
  if (days !== null) return changePeriod(view, w, row.kind, period(row.period.keep === 'after_recordings' ? 'after_recordings' : 'days', days));
  return w.preset === 'custom' ? w : changePeriod(view, w, row.kind, row.period);
}

/** A chat or consent choice: the new keep with its starting days. */
export function keepChoice(keep: Keep): Period {
  if (keep === 'days') return period('days', 30);
  if (keep === 'after_recordings') return period('after_recordings', 42);
  return period(keep);
}

/** Whether a row shows a day field. */
export const hasDayField = (row: RetentionRow) => row.kind !== 'listener_statistics' && keepsDays(row.period.keep);

/** The kinds of the shown rows whose day text is not a good number, in row order. */
export function invalidDays(rows: readonly RetentionRow[], texts: DayTexts): string[] {
  return rows.filter((r) => hasDayField(r) && texts[r.kind] !== undefined && readDays(texts[r.kind]) === null).map((r) => r.kind);
}

/** The list's entries by group: each key's preset name (or the key), the default marked. */
export function jurisdictions(view: RetentionView): { label: string; entries: { key: string; text: string }[] }[] {
  return JURISDICTIONS.map((g) => ({
    label: g.label,
    entries: g.keys.map((key) => ({ key, text: (presetOf(view, key)?.name ?? key) + (key === 'none' ? DEFAULT : '') })),
  }));
}

/** The sentence under the list. */
export function summary(view: RetentionView, w: WorkingSetting): string {
  if (w.preset !== 'custom') return presetOf(view, w.preset)?.summary ?? '';
  const basis = basisOf(view, w);
  return customSummary(basis && basis.key !== 'none' ? basis.name : null);
}

/** The rule cell: its first line, the line under it (custom only), the floor sentence and whether the row is under it. */
export function ruleCell(view: RetentionView, w: WorkingSetting, row: RetentionRow, rows: readonly RetentionRow[]) {
  const floor = row.floor ? floorSentence(row.floor.days, row.floor.condition) : '';
  const under = underFloor(row, rows);
  if (w.preset !== 'custom') return { first: row.source, second: null, floor, under };
  const basis = basisOf(view, w);
  const named = basis && basis.key !== 'none' ? `${basis.name}: ` : '';
  return { first: SET_BY_STATION, second: named + row.source, floor, under };
}

export { floorDays, programmeDays };

/** A preview, with the exact setting it was asked for. */
export interface Previewed {
  text: string;
  answer: RetentionPreview;
}

/** The preview of exactly this setting, or none. */
export const previewOf = (p: Previewed | null, w: WorkingSetting | null) => (p && w && p.text === settingText(w) ? p.answer : null);

const deletes = (p: RetentionPreview) => p.sweep.recordings_deleted + p.sweep.consents_deleted > 0;

/** The impact line: its words and whether they are bold. */
export function impactLine(a: {
  view: RetentionView; changed: boolean; invalid: boolean; preview: RetentionPreview | null; saved: string;
}): { text: string; bold: boolean } {
  if (a.changed) {
    if (a.invalid) return { text: IMPACT.invalid, bold: false };
    if (a.preview && deletes(a.preview)) {
      return { text: IMPACT.deletes(counts(a.preview.sweep.recordings_deleted, a.preview.sweep.consents_deleted)), bold: true };
    }
    return { text: a.preview ? IMPACT.nothing : IMPACT.checking, bold: false };
  }
  if (a.saved) return { text: a.saved, bold: false };
  const { updated_by: by, updated_at_ms: at } = a.view.setting;
  if (by && typeof at === 'number') return { text: IMPACT.setBy(by, dateTime(at)), bold: false };
  return { text: IMPACT.notChosen, bold: false };
}

/**
 * What a save does once its checks pass: it goes through at once only when
 * a preview of exactly this setting counted nothing; otherwise the admin
 * confirms, with that preview's counts, or without counts when there is none.
 */
export function saveDecision(preview: RetentionPreview | null): { confirm: false } | { confirm: true; what: string | null } {
  if (preview && !deletes(preview)) return { confirm: false };
  return { confirm: true, what: preview ? counts(preview.sweep.recordings_deleted, preview.sweep.consents_deleted) : null };
}

// ---- Holds ------------------------------------------------------------------

export const EXTEND_MS = 30 * DAY_MS;

/** Until when a hold keeps: its extension, else the complaint rule's days from its start, else none. */
export function keepUntil(hold: Hold, basis: RetentionPreset | null): number | null {
  if (hold.extended_until_ms !== null && hold.extended_until_ms !== undefined) return hold.extended_until_ms;
  const days = basis?.complaint_hold?.days ?? 0;
  if (days && hold.from_ms !== null && hold.from_ms !== undefined) return hold.from_ms + days * DAY_MS;
  return null;
}

export function pastItsDate(hold: Hold, basis: RetentionPreset | null, now: number): boolean {
  const until = keepUntil(hold, basis);
  return hold.released_at_ms === null && until !== null && until < now;
}

/** The date an extension proposes: 30 days past the later of the keep-until and now. */
export const extendProposal = (hold: Hold, basis: RetentionPreset | null, now: number) =>
  Math.max(keepUntil(hold, basis) ?? 0, now) + EXTEND_MS;

export const isOpen = (h: Hold) => h.released_at_ms === null;
