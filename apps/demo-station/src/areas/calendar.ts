// Calendar files: a calendar read into proposed shows and made into shows,
// all or none; and the schedule given out as calendar files that listeners'
// calendar apps subscribe to, without a key.
import type {
  ImportItem, ImportPreview, ImportResult, ImportWarning, Rule,
} from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { HORIZON_MS, readCalendar, ruleSpans, slugOf, TooMany, type ReadItem, type Span } from './calendar-read.ts';
import { calendarFile } from './calendar-write.ts';
import { previewAnswer, type Programme } from './schedule-preview.ts';
import { checkRule, ruleWords, type ShowEntry } from './schedule-rules.ts';
import { atLeast, published, SCHEDULE, showOf, type ScheduleState } from './schedule.ts';
import type { SetupState } from './setup.ts';
import { canRun, type Who } from './sign-in.ts';

type State = ScheduleState & SetupState & CoreState;

/** The station reads and serves calendar files from this version on. */
const CALENDARS_FROM = [1, 0, 5];
/** Limits of one file: its text in bytes and its events. */
export const LIMITS = { bytes: 1_048_576, events: 200 };
const TOO_LARGE = 'That file is too large. A calendar file can be up to 1 MB and hold up to 200 events: export a shorter range of dates, or one calendar at a time.';
const NAME_MOST = 160;

function calendarsOnly(state: State, path: string): void {
  if (!atLeast(state.version, CALENDARS_FROM)) throw new Refusal(404, `This station has no ${path}.`);
}

function importersOnly(who: Who): void {
  if (!canRun(who)) throw new Refusal(403, 'Only an admin or a producer imports a calendar.');
}

/** A path not yet taken, numbered from 2 when it is. */
function freeSlug(name: string, taken: Set<string>): string {
  const base = slugOf(name) || 'show';
  let slug = base;
  for (let n = 2; taken.has(slug); n++) slug = `${base.slice(0, 60 - String(n).length - 1)}-${n}`;
  taken.add(slug);
  return slug;
}

const spanKey = (spans: Span[]) => spans.map((s) => `${s.start_ms}-${s.end_ms}`).join(' ');

/** Pairs of items whose dates overlap: one sweep over every date in order. */
function overlapsOf(items: ReadItem[]): Set<number>[] {
  const found = items.map(() => new Set<number>());
  const all = items.flatMap((it, i) => (it.rule ? it.spans.map((s) => ({ ...s, i })) : [])).sort((a, b) => a.start_ms - b.start_ms);
  const open: typeof all = [];
  for (const s of all) {
    for (let k = open.length - 1; k >= 0; k--) {
      if (open[k].end_ms <= s.start_ms) open.splice(k, 1);
      else if (open[k].i !== s.i) {
        found[s.i].add(open[k].i);
        found[open[k].i].add(s.i);
      }
    }
    open.push(s);
  }
  return found;
}

/** How many of the spans overlap one of the sorted `taken`. */
function clashCount(spans: Span[], taken: Span[]): number {
  let count = 0;
  let from = 0;
  for (const s of spans) {
    while (from < taken.length && taken[from].end_ms <= s.start_ms - 86_400_000) from++;
    for (let k = from; k < taken.length && taken[k].start_ms < s.end_ms; k++) {
      if (taken[k].end_ms > s.start_ms) {
        count++;
        break;
      }
    }
  }
  return count;
}

export interface PreviewAsk {
  text: string;
  limit: number;
  mayRun: boolean;
  now: number;
  /** Events read at most (the limit is lifted for the bench). */
  maxEvents?: number;
}

/** The import preview of a calendar's text against the station's shows. */
export function importPreview(state: Programme & { zone: { zone: string } }, ask: PreviewAsk): ImportPreview {
  const zone = state.zone.zone;
  const { now, limit } = ask;
  let read;
  try {
    read = readCalendar(ask.text, zone, now, ask.maxEvents ?? LIMITS.events);
  } catch (e) {
    if (e instanceof TooMany) throw new Refusal(413, TOO_LARGE);
    throw e;
  }
  const until = now + HORIZON_MS;
  const stationSpans = state.shows.map((s) => ({ show: s, spans: ruleSpans(s.rule, zone, now, until) }));
  const byKey = new Map<string, ShowEntry>();
  for (const { show, spans } of stationSpans) if (spans.length && !byKey.has(spanKey(spans))) byKey.set(spanKey(spans), show);
  const taken = stationSpans.flatMap((x) => x.spans).sort((a, b) => a.start_ms - b.start_ms);
  const overlaps = overlapsOf(read.items);
  const slugs = new Set(state.shows.map((s) => s.slug));
  const items: ImportItem[] = read.items.map((it, i) => {
    const base: ImportItem = {
      name: it.name, description: it.description, mapping: it.mapping, rule: it.rule, reason: it.reason,
      notes: it.notes, zone: it.zone, clock_differs: it.clock_differs, events: it.events, slug: freeSlug(it.name, slugs),
    };
    if (!it.rule) return base;
    const p = previewAnswer(state, { rule: it.rule, target: null, limit, mayRun: ask.mayRun, zone, now });
    const same = it.spans.length ? byKey.get(spanKey(it.spans)) : undefined;
    return {
      ...base,
      words: { sentence: p.sentence, short: p.short, last: typeof p.last === 'string' ? p.last : null },
      dates: p.dates,
      more: p.more ?? false,
      clash_count: clashCount(it.spans, taken),
      already: same ? { slug: same.slug, name: same.name } : null,
      overlaps: [...overlaps[i]].sort((a, b) => a - b),
    };
  });
  return { zone, events: read.events, notes: read.notes, items, ready: items.filter((x) => x.mapping !== 'refused').length };
}

/** One show to make, checked; a refusal names its place in the list sent. */
function checkedAsk(v: unknown, i: number): { name: string; description: string; rule: Rule } {
  const at = (field: string) => `items[${i}].${field}`;
  if (!v || typeof v !== 'object') throw new Refusal(422, 'Each show to make is an object.', `items[${i}]`);
  const x = v as Record<string, unknown>;
  const name = typeof x.name === 'string' ? x.name.trim() : '';
  if (!name) throw new Refusal(422, 'Give the show a name.', at('name'));
  if ([...name].length > NAME_MOST) throw new Refusal(422, 'At most 160 characters.', at('name'));
  if (!slugOf(name)) throw new Refusal(422, 'The name needs at least one letter or digit.', at('name'));
  if (x.description !== undefined && typeof x.description !== 'string') throw new Refusal(422, 'A description is text.', at('description'));
  let rule: Rule;
  try {
    rule = checkRule(x.rule);
  } catch (e) {
    if (e instanceof Refusal) throw new Refusal(422, e.message, at('rule'));
    throw e;
  }
  return { name, description: (x.description as string | undefined) ?? '', rule };
}

/** Makes every show asked for, or none: all are checked before any is kept. */
export function makeShows(state: State, asks: unknown, now: number): ImportResult {
  if (!Array.isArray(asks) || !asks.length) throw new Refusal(422, 'Give at least one show to make.', 'items');
  if (asks.length > LIMITS.events) throw new Refusal(413, TOO_LARGE, 'items');
  const checked = asks.map(checkedAsk);
  const slugs = new Set(state.shows.map((s) => s.slug));
  const used = state.shows.map((s) => s.colour_slot);
  const made: ShowEntry[] = checked.map((c) => {
    const colour = Array.from({ length: 12 }, (_, k) => k + 1).sort((a, b) => used.filter((u) => u === a).length - used.filter((u) => u === b).length)[0];
    used.push(colour);
    return {
      slug: freeSlug(c.name, slugs), name: c.name, description: c.description, tags: [], explicit: false, colour_slot: colour,
      layout: 'poster', step: 'solo', presenter: '', contact: '', links: [], commercial_music: false, presenter_account: null,
      rule: c.rule, rule_words: ruleWords(c.rule), cards: { alt: c.name },
    };
  });
  state.shows = [...state.shows, ...made];
  for (const s of made) {
    state.series[s.slug] = [{ number: 1, rule: null, starts_on: s.rule!.starts_on, planned_episodes: null }];
    state.episodes[s.slug] = [];
  }
  const warnings: ImportWarning[] = [];
  for (const s of made) {
    // Its first twelve months against every other show, the new ones included.
    const p = previewAnswer(state, { rule: s.rule!, target: { show: s, series: null }, limit: 60, mayRun: true, zone: state.zone.zone, now });
    const clashes = p.dates.flatMap((d) => (d.clashes ?? []).map((c) => ({ ...c, on: d.on })));
    if (clashes.length) warnings.push({ show: s.slug, name: s.name, clashes });
  }
  return { made: made.map((s) => published(state, s, now)), warnings };
}

function sendCalendar(ctx: Ctx<State>, text: string): void {
  ctx.res.writeHead(200, {
    'content-type': 'text/calendar; charset=utf-8', 'content-length': String(Buffer.byteLength(text)), 'cache-control': 'no-store',
  });
  ctx.res.end(ctx.req.method === 'HEAD' ? undefined : text);
}

export const calendarArea: Area<object, ScheduleState & SetupState & CoreState, Who> = {
  name: 'calendar',
  open: [
    {
      method: 'GET', path: `${api}/public/schedule.ics`,
      run(ctx) {
        const { state } = ctx.store;
        calendarsOnly(state, ctx.url.pathname);
        sendCalendar(ctx, calendarFile(state.shows, state.zone.zone, state.station_name, ctx.clock.now(), state.station_name));
      },
    },
    {
      method: 'GET', path: `${api}/public/shows/{slug}.ics`,
      run(ctx) {
        const { state } = ctx.store;
        calendarsOnly(state, ctx.url.pathname);
        const show = showOf(state, ctx.params.slug);
        sendCalendar(ctx, calendarFile([show], state.zone.zone, state.station_name, ctx.clock.now(), `${show.name} on ${state.station_name}`));
      },
    },
  ],
  api: [
    {
      method: 'POST', path: `${api}/schedule/import/preview`,
      async run(ctx, who) {
        const { state } = ctx.store;
        calendarsOnly(state, ctx.url.pathname);
        importersOnly(who);
        const body = await ctx.body();
        if (typeof body.ics !== 'string') throw new Refusal(422, 'Give the calendar file’s text as ics.', 'ics');
        if (Buffer.byteLength(body.ics, 'utf8') > LIMITS.bytes) throw new Refusal(413, TOO_LARGE, 'ics');
        const limit = body.limit ?? 4;
        if (!Number.isInteger(limit) || (limit as number) < 1 || (limit as number) > 60) throw new Refusal(422, 'limit is 1 to 60.', 'limit');
        sendJson(ctx.res, 200, importPreview(state, { text: body.ics, limit: limit as number, mayRun: true, now: ctx.clock.now() }));
      },
    },
    {
      method: 'POST', path: `${api}/schedule/import`,
      async run(ctx, who) {
        const { state } = ctx.store;
        calendarsOnly(state, ctx.url.pathname);
        importersOnly(who);
        const body = await ctx.body();
        const result = makeShows(state, body.items, ctx.clock.now());
        ctx.store.changed(SCHEDULE);
        sendJson(ctx.res, 200, result);
      },
    },
  ],
};
