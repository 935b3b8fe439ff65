// The card editor's and the slate picture's pure parts: the outputs and their
// sizes, the card body sent to the station, the words of its lines, which
// field a refusal names, sizes in KB and MB, and the guard that lets only the
// latest of several requests answer.
import type { Rule, Show, WeeklySlot } from '../../lib/records';

export type Output = 'link' | 'post' | 'square';
export type Layout = 'poster' | 'slate';

export const OUTPUTS: Record<Output, { label: string; size: string; what: string; width: number; height: number }> = {
  link: { label: 'Link', size: '1,200 × 630', what: 'link preview', width: 1200, height: 630 },
  post: { label: 'Post', size: '1,600 × 900', what: 'post image', width: 1600, height: 900 },
  square: { label: 'Square', size: '3,000 × 3,000', what: 'podcast square', width: 3000, height: 3000 },
};

export const LAYOUT_LABELS: Record<Layout, string> = { poster: 'Poster', slate: 'Slate' };

/** "1,200 × 630 · link preview", with "drawing…" while the card is drawn. */
export function sizeLine(output: Output, drawing: boolean): string {
  const o = OUTPUTS[output];
  return `${o.size} · ${o.what}${drawing ? ' · drawing…' : ''}`;
}

// ---- The card body --------------------------------------------------------------------------

const WEEKDAYS = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'];

const hhmm = (minutes: number) => {
  const m = ((minutes % 1440) + 1440) % 1440;
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
};

export interface CardSlot { weekday: string; start: string; end?: string }

/** The show's weekly slot: from a weekly rule (its first weekday) or an older station's slot; none for any other rule. */
export function slotOf(rule: Rule | null | undefined, slot?: WeeklySlot | null): CardSlot | null {
  let weekday: number | null = null;
  let start = 0;
  let minutes: number | null = null;
  if (rule && rule.repeat.kind === 'weekly' && rule.repeat.weekdays.length > 0) {
    weekday = [...rule.repeat.weekdays].sort((a, b) => a - b)[0];
    start = rule.start;
    minutes = rule.minutes;
  } else if (!rule && slot) {
    weekday = slot.weekday;
    start = slot.start;
    minutes = slot.minutes;
  }
  if (weekday === null || weekday < 1 || weekday > 7) return null;
  return { weekday: WEEKDAYS[weekday - 1], start: hhmm(start), ...(minutes ? { end: hhmm(start + minutes) } : {}) };
}

/** "friday 20:00–21:00". */
export const slotWords = (slot: CardSlot) => `${slot.weekday} ${slot.start}${slot.end ? `–${slot.end}` : ''}`;

export interface CardSeries { number: number; title: string | null; first: number | null; last: number | null; episodes: number | null }
export interface CardEpisode { number: number; title: string | null; air: string | null }

export interface CardBody {
  layout: Layout;
  colour_slot: number;
  show: { name: string; slug: string; description: string; slot: CardSlot | null };
  hosts: string[];
  guests: string[];
  series?: CardSeries;
  episode?: CardEpisode;
}

/** The body for a show's card, or (with a series and an episode) an episode's. */
export function cardBody(
  show: Pick<Show, 'name' | 'slug' | 'description' | 'colour_slot' | 'rule' | 'slot'>,
  layout: Layout,
  hosts: readonly string[],
  episode?: { series: CardSeries; episode: CardEpisode; guests: readonly string[] },
): CardBody {
  return {
    layout, colour_slot: show.colour_slot,
    show: { name: show.name, slug: show.slug, description: show.description ?? '', slot: slotOf(show.rule, show.slot) },
    hosts: [...hosts], guests: episode ? [...episode.guests] : [],
    ...(episode ? { series: episode.series, episode: episode.episode } : {}),
  };
}

/** A series as the card tells it: its title, its first and last episode numbers and how many it plans (else has). */
export function seriesOf(number: number, read: { title?: string | null; planned_episodes?: number | null } | null, numbers: readonly number[]): CardSeries {
  const sorted = [...numbers].sort((a, b) => a - b);
  return {
    number, title: read?.title ?? null, first: sorted[0] ?? null, last: sorted.at(-1) ?? null,
    episodes: read?.planned_episodes ?? (sorted.length || null),
  };
}

/** The card's own lines under "Fields on the card". */
export function fieldLines(body: CardBody): string[] {
  const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
  return [
    `bank ${body.colour_slot}`,
    count(body.hosts.length, 'host', 'hosts'),
    ...(body.episode ? [count(body.guests.length, 'guest', 'guests')] : []),
    ...(body.show.slot ? [slotWords(body.show.slot)] : []),
  ];
}

// ---- Refusals ---------------------------------------------------------------------------------

/** The fields a refusal may name, by the station's field names and by the words it uses. */
const NAMED: [RegExp, RegExp, string][] = [
  [/^(show\.)?name$/, /\bshow(’s|'s)? name\b/i, 'show name'],
  [/^episode\.title$/, /\bepisode title\b/i, 'episode title'],
  [/^series\.title$/, /\bseries title\b/i, 'series title'],
  [/^hosts?(\.\d+)?$/, /\bhost\b/i, 'host'],
  [/^guests?(\.\d+)?$/, /\bguest\b/i, 'guest'],
  [/^(station\.)?address$/, /\baddress\b/i, 'address'],
  [/^(person|presenter)(\.name)?$/, /\bperson(’s|'s) name\b/i, 'person’s name'],
  [/^(show\.)?description$/, /\bdescription\b/i, 'description'],
  [/^tags?(\.\d+)?$/, /\btag\b/i, 'tag'],
];

/** The field a card's refusal names: by the station's `field`, else by its words; null when neither names one. */
export function refusedField(field: string | null | undefined, words: string): string | null {
  if (field) {
    const byField = NAMED.find(([f]) => f.test(field));
    if (byField) return byField[2];
  }
  return NAMED.find(([, w]) => w.test(words))?.[2] ?? null;
}

/** "Refused", with " · " and the field when one is named. */
export const refusedTitle = (field: string | null) => `Refused${field ? ` · ${field}` : ''}`;

export const refusedWords = (words: string) => `${words} The save would be refused the same way; shorten the field named.`;

// ---- Sizes -------------------------------------------------------------------------------------

const MB = 1048576;

/** 412 KB (at least 1), or 1.5 MB from 1,048,576 bytes. */
export function sizeWords(bytes: number): string {
  if (bytes >= MB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

/** "1920 × 1080, 412 KB". */
export const stillWords = (width: number, height: number, bytes: number) => `${width} × ${height}, ${sizeWords(bytes)}`;

// ---- Only the latest answer counts -------------------------------------------------------------

/**
 * Each `ask` starts a request; `take` is handed its answer (or its failure)
 * only while no later `ask` (nor `stop`) has been made, so an earlier answer
 * that arrives after a later one is dropped.
 */
export function latestOnly<K, T>(request: (key: K) => Promise<T>, take: (result: { ok: true; value: T } | { ok: false; failure: unknown }, key: K) => void) {
  let last = 0;
  return {
    ask(key: K): void {
      const mine = ++last;
      request(key).then(
        (value) => { if (mine === last) take({ ok: true, value }, key); },
        (failure) => { if (mine === last) take({ ok: false, failure }, key); },
      );
    },
    /** No answer still on its way is taken. */
    stop(): void {
      last++;
    },
  };
}
