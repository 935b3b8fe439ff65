// Corrections to an aired episode's public text: the form filled with the
// values in force, what differs (lists compared as lists), when it may be
// published, the log's lines and the sentence that tells how it went.
import type { CorrectionAnswer, CorrectionRecord, EpisodeAnswer, EpisodePublic } from '../../lib/records';
import { hhmm, wallTime } from '../../lib/zone';
import { shortDate } from '../week';
import { listOf, sameList } from './episode';
import { EP, FIELD_NAMES } from './texts';

export type Field = keyof typeof FIELD_NAMES;
export const FIELDS = Object.keys(FIELD_NAMES) as Field[];
const LISTS: Field[] = ['hosts', 'guests', 'tags'];

export interface CorrectionForm { title: string; description: string; hosts: string; guests: string; tags: string; why: string }

/** The public text in force on an aired episode. */
export function valuesOf(e: EpisodeAnswer): EpisodePublic {
  return {
    title: e.episode.title ?? null,
    description: e.resolved.description ?? e.episode.description ?? null,
    hosts: e.resolved.hosts ?? [],
    guests: e.resolved.guests ?? e.episode.guests ?? [],
    tags: e.resolved.tags ?? [],
  };
}

export function correctionFormOf(v: EpisodePublic): CorrectionForm {
  return {
    title: v.title ?? '', description: v.description ?? '',
    hosts: v.hosts.join(', '), guests: v.guests.join(', '), tags: v.tags.join(', '), why: '',
  };
}

/** The fields that differ from the values in force: only these are sent. */
export function correctionChanges(form: CorrectionForm, v: EpisodePublic): Partial<EpisodePublic> {
  const out: Partial<EpisodePublic> = {};
  for (const f of FIELDS) {
    if (LISTS.includes(f)) {
      const list = listOf(form[f]);
      if (!sameList(list, v[f] as string[])) (out as Record<string, unknown>)[f] = list;
    } else {
      const text = form[f].trim();
      if (text !== ((v[f] as string | null) ?? '').trim()) (out as Record<string, unknown>)[f] = text || null;
    }
  }
  return out;
}

export const REASON_LEAST = 3;

/** Publish is offered when a field differs and Why has at least 3 characters. */
export const mayPublish = (form: CorrectionForm, v: EpisodePublic) =>
  Object.keys(correctionChanges(form, v)).length > 0 && form.why.trim().length >= REASON_LEAST;

/** A value as the log shows it: a list joined by ", " ("none" when empty), a text ("empty" when there is none). */
export function valueText(v: unknown): string {
  if (Array.isArray(v)) return v.length ? v.join(', ') : 'none';
  return typeof v === 'string' && v.trim() ? v : 'empty';
}

/** One line per field: "Title: old → new". */
export function correctionLines(c: Pick<CorrectionRecord, 'old_values' | 'new_values'>): string[] {
  const fields = [...new Set([...Object.keys(c.new_values ?? {}), ...Object.keys(c.old_values ?? {})])] as Field[];
  const order = (f: string) => (FIELDS.includes(f as Field) ? FIELDS.indexOf(f as Field) : FIELDS.length);
  return fields.sort((a, b) => order(a) - order(b)).map((f) =>
    `${FIELD_NAMES[f] ?? f}: ${valueText((c.old_values as Record<string, unknown>)[f])} → ${valueText((c.new_values as Record<string, unknown>)[f])}`);
}

/** "Mon 3 Mar 20:05", in the station's zone. */
export function madeAtText(seconds: number, zone: string): string {
  const w = wallTime(seconds * 1000, zone);
  return `${shortDate(w.date)} ${hhmm(w.minutes)}`;
}

/** How a published correction went. */
export function outcomeText(a: Pick<CorrectionAnswer, 'files_retagged' | 'files_problem'> | undefined): string {
  if (a?.files_problem) return `${EP.corrected.problem}${a.files_problem}`;
  if (a?.files_retagged) return EP.corrected.retagged;
  return EP.corrected.plain;
}
