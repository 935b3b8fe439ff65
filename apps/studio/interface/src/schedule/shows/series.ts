// The series editor as a form: what a series read gives it, what "Save
// series" sends, the episodes line, the words of "When it airs" and of
// "Draft the season".
import type { Rule, RuleWords, WeeklySlot } from '../../lib/records';
import { dayMonth } from './list';

/** GET /api/v1/shows/{slug}/series/{n}. */
export interface SeriesAnswer {
  series: {
    number: number;
    title: string | null;
    description: string | null;
    hosts: string[] | null;
    tags: string[] | null;
    starts_on: string | null;
    planned_episodes: number | null;
    rule: Rule | null;
    rule_words: RuleWords | null;
    slot?: WeeklySlot | null;
  };
  resolved: {
    show: string;
    hosts: string[];
    description: string;
    tags: string[];
    colour_slot: number;
    rule: Rule | null;
    rule_words: RuleWords | null;
    slot?: WeeklySlot | null;
  };
  episodes: { episode: { number: number; aired_at: number | null } }[];
}

/** What the editor holds; a null field inherits the show's. */
export interface SeriesForm {
  title: string;
  starts_on: string;
  planned: number | null;
  hosts: string | null;
  description: string | null;
  tags: string | null;
}

export const PLANNED_MOST = 520;
export const TITLE_MOST = 160;

const joined = (list: string[] | null) => (list === null ? null : list.join(', '));
const byComma = (text: string) => text.split(',').map((x) => x.trim()).filter(Boolean);

export function seriesForm(read: SeriesAnswer['series']): SeriesForm {
  return {
    title: read.title ?? '', starts_on: read.starts_on ?? '',
    planned: read.planned_episodes,
    hosts: joined(read.hosts), description: read.description, tags: joined(read.tags),
  };
}

export const sameSeriesForm = (a: SeriesForm, b: SeriesForm) => JSON.stringify(a) === JSON.stringify(b);

/**
 * The body of "Save series": a blank title or start as null, hosts and tags
 * trimmed with empty ones dropped (null while inherited). The planned number
 * goes as given, for the station to refuse in its words when out of range.
 */
export function seriesBody(form: SeriesForm): Record<string, unknown> {
  return {
    title: form.title.trim() || null,
    description: form.description,
    hosts: form.hosts === null ? null : byComma(form.hosts),
    tags: form.tags === null ? null : byComma(form.tags),
    starts_on: form.starts_on || null,
    planned_episodes: typeof form.planned === 'number' && Number.isFinite(form.planned) ? form.planned : null,
  };
}

/** Numbers as runs: "1–4, 7". */
export function runs(numbers: readonly number[]): string {
  const sorted = [...new Set(numbers)].sort((a, b) => a - b);
  const out: string[] = [];
  for (let i = 0; i < sorted.length; ) {
    let j = i;
    while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j++;
    out.push(j === i ? String(sorted[i]) : `${sorted[i]}–${sorted[j]}`);
    i = j + 1;
  }
  return out.join(', ');
}

/** The highest episode number of the series, 0 with none. */
export const lastNumber = (episodes: SeriesAnswer['episodes']) => episodes.reduce((n, e) => Math.max(n, e.episode.number), 0);

export interface EpisodesLine {
  aired: string | null;
  drafted: string | null;
  /** The next numbers not yet drafted, up to the plan. */
  next: string | null;
}

/**
 * "1–4 aired", "5, 6 drafted", the next up to three numbers up to the plan
 * "not yet drafted" ("…" when more follow); all null for none yet.
 */
export function episodesLine(episodes: SeriesAnswer['episodes'], planned: number | null): EpisodesLine {
  const aired = episodes.filter((e) => e.episode.aired_at !== null).map((e) => e.episode.number).sort((a, b) => a - b);
  const drafted = episodes.filter((e) => e.episode.aired_at === null).map((e) => e.episode.number);
  const from = lastNumber(episodes) + 1;
  const left = planned === null ? 0 : Math.max(0, planned - from + 1);
  const next = Array.from({ length: Math.min(3, left) }, (_, i) => from + i);
  return {
    aired: aired.length ? `${aired[0] === aired[aired.length - 1] ? aired[0] : `${aired[0]}–${aired[aired.length - 1]}`} aired` : null,
    drafted: drafted.length ? `${runs(drafted)} drafted` : null,
    next: next.length ? `${next.join(', ')}${left > 3 ? '…' : ''} not yet drafted` : null,
  };
}

/** What "Draft the season" drafts: from the next number to the plan, or why it drafts nothing. */
export function seasonDraft(episodes: SeriesAnswer['episodes'], planned: number | null):
  { count: number; words: string } {
  if (planned === null) return { count: 0, words: 'no plan on the series' };
  const from = lastNumber(episodes) + 1;
  const count = planned - from + 1;
  if (count <= 0) return { count: 0, words: 'all drafted' };
  return { count, words: count === 1 ? `episodes ${from}` : `episodes ${from} to ${planned}` };
}

/** "When it airs": the rule in short (else "No dates yet"), ", from 3 March", " · 10 episodes planned". */
export function whenWords(short: string | null, startsOn: string | null, planned: number | null): string {
  return `${short || 'No dates yet'}${startsOn ? `, from ${dayMonth(startsOn)}` : ''}${
    planned !== null ? ` · ${planned} ${planned === 1 ? 'episode' : 'episodes'} planned` : ''}`;
}
