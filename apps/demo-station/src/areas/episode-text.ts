// An episode's public text: what it resolves to (its own, else its series',
// else its show's; once aired, what it went out with), the episode as its
// editor reads it, and the text fields of a PATCH checked before anything
// changes. The week's PATCH and the episodes' area both use it.
import type {
  EpisodeAnswer, EpisodePublic, EpisodeRecord, ScheduledEpisode,
} from '../../../studio/interface/src/lib/records.ts';
import { Refusal } from '../core/http.ts';
import type { ScheduleState } from './schedule.ts';
import { ruleWords, type ShowEntry } from './schedule-rules.ts';

type State = ScheduleState;
type Kept = ShowEntry & { hosts?: string[]; description?: string; tags?: string[] };
type KeptSeries = { number: number; hosts?: string[] | null; tags?: string[] | null; planned_episodes: number | null; rule: ShowEntry['rule'] };

export const TEXT_MOST = { title: 200, description: 4000, name: 120, list: 30 } as const;
export const PUBLIC: (keyof EpisodePublic)[] = ['title', 'description', 'hosts', 'guests', 'tags'];

const refuse = (message: string, field: string, status = 422): never => {
  throw new Refusal(status, message, field);
};

export const episodeKey = (slug: string, e: Pick<EpisodeRecord, 'series' | 'number'>) => `${slug}-s${e.series}-e${e.number}`;

function seriesOf(state: State, slug: string, n: number): KeptSeries | null {
  return ((state.series[slug] ?? []) as KeptSeries[]).find((x) => x.number === n) ?? null;
}

/** The public text in force: the episode's own, else its series', else its show's; once aired, what it went out with. */
export function publicOf(state: State, s: ShowEntry, e: EpisodeRecord): EpisodePublic {
  if (e.aired_at !== null && e.frozen) return e.frozen;
  const show = s as Kept;
  const series = seriesOf(state, s.slug, e.series);
  return {
    title: e.title ?? null,
    description: (e.description ?? (series as { description?: string | null } | null)?.description ?? show.description) || null,
    hosts: e.hosts ?? series?.hosts ?? show.hosts ?? (s.presenter ? [s.presenter] : []),
    guests: e.guests ?? [],
    tags: e.tags ?? series?.tags ?? show.tags ?? [],
  };
}

/** The episode with its own fields and what it resolves to. */
export function episodeAnswer(state: State, s: ShowEntry, e: EpisodeRecord, base: ScheduledEpisode): EpisodeAnswer {
  const series = seriesOf(state, s.slug, e.series);
  const values = publicOf(state, s, e);
  const hostsFrom = series?.hosts ? 'series' : 'show';
  const tagsFrom = series?.tags ? 'series' : 'show';
  const inherited = [
    ...(e.hosts == null ? ['hosts'] : []), ...(e.tags == null ? ['tags'] : []), 'layout', 'colour_slot',
  ];
  const numbers = (state.episodes[s.slug] ?? []).filter((x) => x.series === e.series).map((x) => x.number);
  return {
    ...base,
    episode: {
      ...base.episode, title: values.title, description: e.description ?? null,
      hosts: e.hosts ?? null, tags: e.tags ?? null, guests: e.guests ?? [],
    },
    series: {
      number: e.series, hosts: series?.hosts ?? null, tags: series?.tags ?? null,
      planned_episodes: series?.planned_episodes ?? null, rule: series?.rule ?? null,
      rule_words: series?.rule ? ruleWords(series.rule) : null, last_number: numbers.length ? Math.max(...numbers) : null,
    },
    resolved: {
      ...base.resolved, hosts: values.hosts, description: values.description,
      tags: values.tags, guests: values.guests, layout: s.layout, inherited, hosts_from: hostsFrom, tags_from: tagsFrom,
      episode: { minutes: e.minutes, title: values.title },
    },
  };
}

export function textOf(v: unknown, field: 'title' | 'description'): string | null {
  if (v === null) return null;
  if (typeof v !== 'string') return refuse(`${field} is text.`, field, 400);
  const t = v.trim();
  if (t.length > TEXT_MOST[field]) refuse(`The ${field} is at most ${TEXT_MOST[field]} characters.`, field);
  return t === '' ? null : t;
}

export function listOf(v: unknown, field: 'hosts' | 'tags' | 'guests', nullable: boolean): string[] | null {
  if (v === null && nullable) return null;
  if (!Array.isArray(v) || v.some((x) => typeof x !== 'string')) {
    return refuse(`${field} is a list of names${nullable ? ', or null to inherit' : ''}.`, field, 400);
  }
  const list = (v as string[]).map((x) => x.trim()).filter(Boolean);
  if (list.length > TEXT_MOST.list) refuse(`At most ${TEXT_MOST.list} ${field}.`, field);
  if (list.some((x) => x.length > TEXT_MOST.name)) refuse(`Each of the ${field} is at most ${TEXT_MOST.name} characters.`, field);
  return list;
}

/** Whether the body carries any of the episode's text fields. */
export const hasText = (body: Record<string, unknown>) => ['title', 'description', 'hosts', 'tags', 'guests', 'kind'].some((k) => k in body);

/**
 * The text fields of a PATCH, checked before anything changes: an aired
 * episode is refused (corrections change it), null hosts and tags inherit
 * again. Answers the change to make.
 */
export function readText(s: ShowEntry, e: EpisodeRecord, body: Record<string, unknown>): (e: EpisodeRecord) => void {
  if (e.aired_at !== null) {
    throw new Refusal(409, `Episode ${e.number} of ${s.name} has aired; its text changes only by a correction.`);
  }
  const next: Partial<EpisodeRecord> = {};
  if ('title' in body) next.title = textOf(body.title, 'title') ?? undefined;
  if ('description' in body) next.description = textOf(body.description, 'description');
  if ('hosts' in body) next.hosts = listOf(body.hosts, 'hosts', true);
  if ('tags' in body) next.tags = listOf(body.tags, 'tags', true);
  if ('guests' in body) next.guests = listOf(body.guests, 'guests', false) ?? [];
  if ('kind' in body) {
    if (body.kind !== 'live' && body.kind !== 'prerecorded') refuse('kind is live or prerecorded.', 'kind', 400);
    next.kind = body.kind as 'live' | 'prerecorded';
  }
  return (target) => {
    Object.assign(target, next);
    if ('title' in next && next.title === undefined) delete target.title;
  };
}

