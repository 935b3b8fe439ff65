// The episode editor's reckoning: its state chip, where its date comes
// from and the hint under it, the form of its text and what a save sends,
// a move checked before it is sent, and the words of its foot.
import type { EpisodeAnswer, WeeklySlot } from '../../lib/records';
import { hhmm, instantOf, stationTimeText, wallTime } from '../../lib/zone';
import { episodeMinutes } from '../blocks';
import { isDate } from '../rules/calendar';
import { readTime } from '../rules/form';
import { shortDateYear } from '../week';
import { EP } from './texts';

const MINUTE = 60_000;

export type Chip = 'Aired' | 'On air' | 'Tonight' | null;

/** On air while now is inside it; Aired once frozen or over; Tonight on its day before it starts. */
export function stateChip(start: number | null, end: number | null, airedAt: number | null, now: number, zone: string): Chip {
  if (start !== null && end !== null && now >= start && now < end) return 'On air';
  if (airedAt !== null || (end !== null && now >= end)) return 'Aired';
  if (start !== null && wallTime(start, zone).date === wallTime(now, zone).date) return 'Tonight';
  return null;
}

/** Where the episode sits: its start and end (epoch ms), or null before it has an air time. */
export function spanOf(e: EpisodeAnswer): { start: number; end: number } | null {
  if (e.episode.air_at === null || e.episode.air_at === undefined) return null;
  const start = e.episode.air_at * 1000;
  return { start, end: start + episodeMinutes(e) * MINUTE };
}

/** "Mon 3 Mar 2026 · 20:00–21:00", or "no air time yet". */
export function whenText(span: { start: number; end: number } | null, zone: string): string {
  if (!span) return EP.noAirTime;
  const a = wallTime(span.start, zone);
  return `${shortDateYear(a.date)} · ${hhmm(a.minutes)}–${hhmm(wallTime(span.end, zone).minutes)}`;
}

export const headingOf = (number: number, title: string | null | undefined) => `Episode ${number}${title ? ` · ${title}` : ''}`;

/** Where the rule puts the date it fills, when its date and start are known. */
export function ruleStartOf(e: EpisodeAnswer, zone: string): number | null {
  const on = e.episode.occurrence;
  const start = e.series.rule?.start ?? e.resolved.rule?.start;
  if (!on || typeof start !== 'number') return null;
  return instantOf(on, start, zone);
}

/** The date and time inherit from the series while the episode sits where the rule puts it. */
export function onItsRule(e: EpisodeAnswer, zone: string): boolean {
  const at = ruleStartOf(e, zone);
  return at !== null && e.episode.air_at !== null && e.episode.air_at * 1000 === at;
}

const DAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

/** A weekly slot as "Mon, 20:00–21:00". */
export const slotText = (slot: WeeklySlot) =>
  `${DAYS[slot.weekday - 1]}, ${hhmm(slot.start)}${slot.minutes ? `–${hhmm(slot.start + slot.minutes)}` : ''}`;

/** The hint under Date and time: the rule in short (the series', else the show's, else the weekly time), the zone. */
export function dateHint(f: { series?: string | null; show?: string | null; weekly?: string | null; zone: string }): string {
  const short = f.series || f.show || f.weekly;
  return (short ? `${short}, ${f.zone}.` : EP.noDatesOfItsOwn) + EP.moveSaved;
}

// ---- Its text ----------------------------------------------------------------------

export interface EpisodeForm {
  title: string;
  description: string;
  /** Null while inherited; else the names as typed, separated by commas. */
  hosts: string | null;
  tags: string | null;
  guests: string[];
  kind: 'live' | 'prerecorded';
}

/** Names typed with commas, as a list. */
export const listOf = (text: string) => text.split(',').map((x) => x.trim()).filter(Boolean);
export const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export function formOf(e: EpisodeAnswer): EpisodeForm {
  return {
    title: e.episode.title ?? '',
    description: e.episode.description ?? '',
    hosts: e.episode.hosts === null || e.episode.hosts === undefined ? null : e.episode.hosts.join(', '),
    tags: e.episode.tags === null || e.episode.tags === undefined ? null : e.episode.tags.join(', '),
    guests: [...(e.episode.guests ?? [])],
    kind: e.episode.kind === 'prerecorded' ? 'prerecorded' : 'live',
  };
}

const sameNames = (a: string | null, b: string | null) => (a === null || b === null ? a === b : sameList(listOf(a), listOf(b)));

/** What a save sends: only the fields that changed, lists compared as lists. */
export function changedBody(form: EpisodeForm, was: EpisodeForm): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (form.title.trim() !== was.title.trim()) body.title = form.title.trim() || null;
  if (form.description.trim() !== was.description.trim()) body.description = form.description.trim() || null;
  if (!sameNames(form.hosts, was.hosts)) body.hosts = form.hosts === null ? null : listOf(form.hosts);
  if (!sameNames(form.tags, was.tags)) body.tags = form.tags === null ? null : listOf(form.tags);
  if (!sameList(form.guests, was.guests)) body.guests = [...form.guests];
  if (form.kind !== was.kind) body.kind = form.kind;
  return body;
}

// ---- Moving ------------------------------------------------------------------------

export interface MoveForm { date: string; time: string; minutes: string }

export type MoveOutcome =
  | { kind: 'problem'; text: string }
  | { kind: 'unchanged' }
  | {
    kind: 'send';
    start: number;
    minutes: number;
    /** The new start, with `minutes` only when the length changed. */
    body: { air_at: string; minutes?: number };
    /** The old values of the fields that changed. */
    undo: { air_at: string; minutes?: number | null };
  };

export function moveFormOf(span: { start: number; end: number } | null, zone: string): MoveForm {
  if (!span) return { date: '', time: '', minutes: '60' };
  const w = wallTime(span.start, zone);
  return { date: w.date, time: hhmm(w.minutes), minutes: String(Math.round((span.end - span.start) / MINUTE)) };
}

/**
 * A move checked before it is sent: a date and a time that read, a length
 * in whole minutes from 1 to 1440; the same date, time and length is no
 * move at all.
 */
export function moveOf(
  form: MoveForm,
  was: { start: number | null; minutes: number; own: number | null },
  zone: string,
): MoveOutcome {
  const time = readTime(form.time);
  if (!isDate(form.date) || time === null) return { kind: 'problem', text: EP.moveMissing };
  const text = form.minutes.trim();
  const minutes = /^\d+$/.test(text) ? Number(text) : NaN;
  if (!(minutes >= 1 && minutes <= 1440)) return { kind: 'problem', text: EP.moveLength };
  const start = instantOf(form.date.trim(), time, zone);
  const lengthChanged = minutes !== was.minutes;
  if (start === was.start && !lengthChanged) return { kind: 'unchanged' };
  const body: { air_at: string; minutes?: number } = { air_at: stationTimeText(start, zone) };
  if (lengthChanged) body.minutes = minutes;
  const undo: { air_at: string; minutes?: number | null } = { air_at: was.start === null ? body.air_at : stationTimeText(was.start, zone) };
  if (lengthChanged) undo.minutes = was.own;
  return { kind: 'send', start, minutes, body, undo };
}

// ---- The foot ----------------------------------------------------------------------

/** "· {n} more, to Ep {planned}", "· no plan on the series" or "· all drafted", with how many it drafts. */
export function seasonWords(planned: number | null | undefined, last: number | null | undefined): { words: string; count: number } {
  if (!planned) return { words: '· no plan on the series', count: 0 };
  const n = planned - (last ?? 0);
  if (n <= 0) return { words: '· all drafted', count: 0 };
  return { words: `· ${n} more, to Ep ${planned}`, count: n };
}

export const nextWords = (last: number | null | undefined) => `· Ep ${(last ?? 0) + 1}, the rule’s next date`;

/** Up next on the player: on only for a station known not to be a US statutory webcaster. */
export function upNext(us: boolean | null): { on: boolean; kind: 'unknown' | 'us' | 'other' } {
  if (us === null) return { on: false, kind: 'unknown' };
  return us ? { on: false, kind: 'us' } : { on: true, kind: 'other' };
}
