// Shows as producers and presenters make and keep them: a show made or
// saved whole (members left out are kept), deleted while nothing of it has
// aired, a series read with what it inherits and saved, and the staff
// directory that the presenter list is chosen from.
import type { EpisodeRecord, Rule, SeriesRecord, Step, WeeklySlot } from '../../../studio/interface/src/lib/records.ts';
import { wallTime } from '../../../studio/interface/src/lib/zone.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import { keepsRules, mayChangeRule, published, SCHEDULE, showOf } from './schedule.ts';
import type { Programme } from './schedule-preview.ts';
import { checkRule, isDate, ruleWords, type ShowEntry } from './schedule-rules.ts';
import { keepNotice, saveRule, slotRule } from './schedule-saves.ts';
import { canRun, isAdmin, type SignInState, type Who } from './sign-in.ts';
import { draftNext, scheduled } from './week.ts';
import type { CartsState } from './carts.ts';

type State = Parameters<typeof draftNext>[0] & SignInState & CartsState;

/** A show as kept here: the record with the hosts it names. */
export type KeptShow = ShowEntry & { hosts?: string[] };

const STEPS: Step[] = ['solo', 'guests', 'callers', 'full'];

/**
 * The card's floor: at its smallest size a line of the name holds 28
 * characters and the name gets three lines. Words wrap whole; a word longer
 * than a line is broken across as many lines as it needs.
 */
export const CARD_LINE = 28;
export const CARD_LINES = 3;

export function cardLines(name: string): number {
  let lines = 0;
  let used = 0;
  for (const word of name.trim().split(/\s+/).filter(Boolean)) {
    if (word.length > CARD_LINE) {
      if (used > 0) lines++;
      lines += Math.floor(word.length / CARD_LINE);
      used = word.length % CARD_LINE;
      continue;
    }
    if (used === 0) used = word.length;
    else if (used + 1 + word.length <= CARD_LINE) used += 1 + word.length;
    else {
      lines++;
      used = word.length;
    }
  }
  return lines + (used > 0 ? 1 : 0);
}

const refuse = (message: string, field: string, status = 422): never => {
  throw new Refusal(status, message, field);
};

function text(body: Record<string, unknown>, field: string, most: number, wording: string): string | undefined {
  const v = body[field];
  if (v === undefined) return undefined;
  if (typeof v !== 'string') refuse(`${wording} is text.`, field);
  const t = (v as string).trim();
  if (t.length > most) refuse(`${wording} is at most ${most} characters.`, field);
  return t;
}

function list_(body: Record<string, unknown>, field: string, wording: string, most = 100): string[] | undefined {
  const v = body[field];
  if (v === undefined) return undefined;
  if (!Array.isArray(v) || v.some((x) => typeof x !== 'string')) refuse(`${wording} is a list of texts.`, field);
  const items = (v as string[]).map((x) => x.trim()).filter(Boolean);
  if (items.length > most) refuse(`At most ${most} ${wording.toLowerCase()}.`, field);
  return items;
}

function flag(body: Record<string, unknown>, field: string): boolean | undefined {
  const v = body[field];
  if (v === undefined) return undefined;
  if (typeof v !== 'boolean') refuse(`${field} is true or false.`, field);
  return v as boolean;
}

/** The members a save gives, each checked; those left out stay as they were. */
function readShow(state: State, who: Who, body: Record<string, unknown>, made: boolean) {
  const name = text(body, 'name', 160, 'The name');
  if (made && name === undefined) refuse('Give the show a name.', 'name');
  if (name !== undefined) {
    if (!name) refuse('Give the show a name.', 'name');
    if (!/[\p{L}\p{N}]/u.test(name)) refuse('The name needs at least one letter or digit.', 'name');
    if (cardLines(name) > CARD_LINES) {
      refuse(`“${name.slice(0, 40)}” does not fit the card even at its smallest size: three lines of ${CARD_LINE} characters.`, 'name');
    }
  }
  const colour = body.colour_slot;
  if (colour !== undefined && !(Number.isInteger(colour) && (colour as number) >= 1 && (colour as number) <= 12)) {
    refuse('The colour is a bank slot from 1 to 12.', 'colour_slot');
  }
  if (body.step !== undefined && !STEPS.includes(body.step as Step)) refuse('The step is solo, guests, callers or full.', 'step');
  if (body.layout !== undefined && body.layout !== 'poster' && body.layout !== 'slate') refuse('The layout is poster or slate.', 'layout');
  const account = body.presenter_account;
  if (account !== undefined && account !== null) {
    if (typeof account !== 'string' || !state.accounts.some((a) => a.id === account)) refuse('There is no such account.', 'presenter_account');
    if (!isAdmin(who) && !(who.kind === 'staff' && who.account.id === account)) {
      refuse('Only an admin names another member of staff as the presenter.', 'presenter_account', 403);
    }
  }
  let rule: Rule | null | undefined;
  let draftFirst = false;
  // A station that keeps no rules reads the weekly slot alone.
  const given = keepsRules(state) ? body.rule : undefined;
  if (given !== undefined && given !== null) {
    const { draft_first: first, ...asked } = given as Record<string, unknown>;
    draftFirst = first === true;
    rule = checkRule(asked);
  } else if (given === null) rule = null;
  let slot: WeeklySlot | null | undefined;
  if (body.slot !== undefined && body.slot !== null) {
    const v = body.slot as WeeklySlot;
    const ok = v && Number.isInteger(v.weekday) && v.weekday >= 1 && v.weekday <= 7 && Number.isInteger(v.start)
      && v.start >= 0 && v.start < 1440 && (v.minutes === null || (Number.isInteger(v.minutes) && v.minutes > 0 && v.minutes <= 1440));
    if (!ok) refuse('A slot is a weekday 1 to 7, a start 0 to 1439 and minutes (or null).', 'slot');
    slot = v;
  } else if (body.slot === null) slot = null;
  const links = list_(body, 'links', 'Links', 10);
  return {
    fields: {
      ...(name !== undefined ? { name } : {}),
      ...(text(body, 'description', 4000, 'The description') !== undefined ? { description: text(body, 'description', 4000, 'The description') } : {}),
      ...(list_(body, 'tags', 'Tags') ? { tags: list_(body, 'tags', 'Tags') } : {}),
      ...(list_(body, 'hosts', 'Hosts') ? { hosts: list_(body, 'hosts', 'Hosts') } : {}),
      ...(flag(body, 'explicit') !== undefined ? { explicit: flag(body, 'explicit') } : {}),
      ...(flag(body, 'commercial_music') !== undefined ? { commercial_music: flag(body, 'commercial_music') } : {}),
      ...(colour !== undefined ? { colour_slot: colour as number } : {}),
      ...(body.step !== undefined ? { step: body.step as Step } : {}),
      ...(body.layout !== undefined ? { layout: body.layout as 'poster' | 'slate' } : {}),
      ...(text(body, 'presenter', 120, 'The on-air name') !== undefined ? { presenter: text(body, 'presenter', 120, 'The on-air name') } : {}),
      ...(text(body, 'contact', 200, 'The takedown contact') !== undefined ? { contact: text(body, 'contact', 200, 'The takedown contact') } : {}),
      ...(links ? { links } : {}),
      ...(account !== undefined ? { presenter_account: account as string | null } : {}),
    } as Partial<KeptShow>,
    rule, slot, draftFirst,
  };
}

const whoName = (who: Who) => (who.kind === 'station' ? 'The station' : who.kind === 'token' ? who.name : who.account.name);

async function putShow(ctx: Ctx<State>, who: Who): Promise<void> {
  const { state } = ctx.store;
  const slug = ctx.params.slug;
  if (!/^[a-z0-9]+(-[a-z0-9]+)*$/.test(slug) || slug.length > 60) refuse('A show’s address is a to z, 0 to 9 and single hyphens, at most 60.', 'slug', 400);
  const before = state.shows.find((s) => s.slug === slug) as KeptShow | undefined;
  const body = await ctx.body();
  if (before && !mayChangeRule(who, before)) {
    throw new Refusal(403, `Only ${before.presenter || 'the show’s presenter'}, a producer or an admin can change ${before.name}.`);
  }
  if (!before && !canRun(who) && !(who.kind === 'staff' && who.account.role === 'presenter' && body.presenter_account === who.account.id)) {
    throw new Refusal(403, 'Only a producer or an admin makes a show; a presenter makes their own.');
  }
  const { fields, rule, slot, draftFirst } = readShow(state, who, body, !before);
  const now = ctx.clock.now();
  const zone = state.zone.zone;
  const show: KeptShow = before ?? {
    slug, name: '', description: '', tags: [], hosts: [], explicit: false, colour_slot: 1, layout: 'poster', step: 'solo',
    presenter: '', contact: '', links: [], commercial_music: false, presenter_account: null,
    rule: null, rule_words: null, cards: { alt: '' },
  };
  Object.assign(show, fields);
  const newRule = rule !== undefined ? rule : slot !== undefined ? (slot ? slotRule(slot, before?.rule?.starts_on || wallTime(now, zone).date) : null) : undefined;
  const ruleChanged = newRule !== undefined && JSON.stringify(newRule) !== JSON.stringify(show.rule);
  if (newRule !== undefined) {
    show.rule = newRule;
    show.rule_words = newRule ? ruleWords(newRule) : null;
  }
  show.cards = { alt: `${show.name}${show.presenter ? ` with ${show.presenter}` : ''}` };
  if (!before) {
    state.shows.push(show);
    state.series[slug] = [{ number: 1, rule: null, starts_on: show.rule?.starts_on || null, planned_episodes: null }];
    state.episodes[slug] = [];
  }
  let drafted: EpisodeRecord[] = [];
  if (draftFirst && show.rule) {
    try {
      drafted = draftNext(state, show, 1, 1, now);
      state.episodes[slug] = [...(state.episodes[slug] ?? []), ...drafted];
    } catch {
      drafted = []; // A rule with no date to come drafts nothing.
    }
  }
  if (before && ruleChanged) {
    state.rule_notices = keepNotice(state.rule_notices, {
      id: ctx.store.nextId('notice'), surface: 'desk', kind: 'rule.changed', at_ms: now, tone: 'plain',
      title: `${whoName(who)} changed when ${show.name} airs.`, message: '', subject: slug,
    });
  }
  ctx.store.changed(SCHEDULE);
  const episodes = drafted.map((e) => scheduled(state, show, e, now));
  sendJson(ctx.res, before ? 200 : 201, {
    show: published(state, show, now),
    series: (state.series[slug] ?? []).map((s) => ({ number: s.number })),
    drafted: episodes[0] ?? null,
    episodes,
  });
}

function deleteShow(ctx: Ctx<State>, who: Who): void {
  const { state } = ctx.store;
  const s = showOf(state, ctx.params.slug);
  if (!canRun(who)) throw new Refusal(403, 'Only a producer or an admin deletes a show.');
  if ((state.episodes[s.slug] ?? []).some((e) => e.aired_at !== null)) {
    throw new Refusal(409, `${s.name} has aired, so it stays: its aired episodes are the station’s record. Take its dates away instead.`);
  }
  state.shows = state.shows.filter((x) => x !== s);
  delete state.series[s.slug];
  delete state.episodes[s.slug];
  state.carts.banks = state.carts.banks.filter((b) => b.show !== s.slug);
  state.carts.carts = state.carts.carts.filter((c) => c.show !== s.slug);
  // Its slate picture goes too (the cards area keeps it), so a new show at this address starts without one.
  delete (state as { show_stills?: Record<string, unknown> }).show_stills?.[s.slug];
  ctx.store.changed(SCHEDULE);
  ctx.res.writeHead(204).end();
}

/** A series as kept: the record with its own public text, null where it inherits the show's. */
type KeptSeries = SeriesRecord & { title?: string | null; description?: string | null; hosts?: string[] | null; tags?: string[] | null };

function seriesOf(state: State, s: ShowEntry, n: string): KeptSeries {
  const series = (state.series[s.slug] ?? []).find((x) => String(x.number) === n);
  if (!series) throw new Refusal(404, `${s.name} has no series ${n}.`);
  return series;
}

/** The series with the show's values it inherits and its episodes; a station without rules tells slots. */
function seriesAnswer(state: State, s: KeptShow, series: KeptSeries, now: number) {
  const shown = published(state, s, now);
  const rules = keepsRules(state);
  const asSlot = (rule: Rule | null) => published(state, { ...s, rule }, now).slot ?? null;
  return {
    series: {
      number: series.number, title: series.title ?? null, description: series.description ?? null,
      hosts: series.hosts ?? null, tags: series.tags ?? null, starts_on: series.starts_on, planned_episodes: series.planned_episodes,
      ...(rules ? { rule: series.rule, rule_words: series.rule ? ruleWords(series.rule) : null } : { rule: null, rule_words: null, slot: asSlot(series.rule) }),
    },
    resolved: {
      show: s.name, hosts: s.hosts ?? (s.presenter ? [s.presenter] : []), description: s.description, tags: s.tags,
      colour_slot: s.colour_slot,
      ...(rules ? { rule: s.rule, rule_words: s.rule_words } : { rule: null, rule_words: null, slot: shown.slot ?? null }),
    },
    // Each episode whole, as the week gives it: the Dates tab places those
    // outside the shown week by their own times and rule dates.
    episodes: (state.episodes[s.slug] ?? []).filter((e) => e.series === series.number)
      .map((e) => ({ episode: scheduled(state, s, e, now).episode })),
  };
}

function readSeries(ctx: Ctx<State>): void {
  const { state } = ctx.store;
  const s = showOf(state, ctx.params.slug) as KeptShow;
  sendJson(ctx.res, 200, seriesAnswer(state, s, seriesOf(state, s, ctx.params.n), ctx.clock.now()));
}

/** A member that inherits the show's when null: its checked value, null, or undefined when left out. */
function orNull<T>(body: Record<string, unknown>, field: string, read: () => T | undefined): T | null | undefined {
  return body[field] === null ? null : read();
}

/**
 * Saves a series: members left out are kept, a null one inherits the
 * show's again. A new rule goes the way of every rule save (its drafted
 * episodes move with it); on a station without rules the weekly slot does.
 * An empty body makes series 1 of a show that has none.
 */
async function putSeries(ctx: Ctx<State>, who: Who): Promise<void> {
  const { state } = ctx.store;
  const s = showOf(state, ctx.params.slug) as KeptShow;
  if (!mayChangeRule(who, s)) {
    throw new Refusal(403, `Only ${s.presenter || 'the show’s presenter'}, a producer or an admin can change ${s.name}’s series.`);
  }
  const list = state.series[s.slug] ?? [];
  const n = Number(ctx.params.n);
  let made = false;
  if (!list.some((x) => x.number === n)) {
    if (ctx.params.n !== '1' || list.length > 0) throw new Refusal(404, `${s.name} has no series ${ctx.params.n}.`);
    made = true;
  }
  const body = await ctx.body();
  const title = orNull(body, 'title', () => text(body, 'title', 160, 'The series title'));
  const description = orNull(body, 'description', () => text(body, 'description', 4000, 'The description'));
  const hosts = orNull(body, 'hosts', () => list_(body, 'hosts', 'Hosts'));
  const tags = orNull(body, 'tags', () => list_(body, 'tags', 'Tags'));
  const startsOn = body.starts_on;
  if (startsOn !== undefined && startsOn !== null && !isDate(startsOn)) refuse('The start is a date that exists, such as 2026-03-06.', 'starts_on');
  const planned = body.planned_episodes;
  if (planned !== undefined && planned !== null && !(Number.isInteger(planned) && (planned as number) >= 1 && (planned as number) <= 520)) {
    refuse('Planned episodes are a whole number from 1 to 520.', 'planned_episodes');
  }
  let rule: Rule | null | undefined;
  if (keepsRules(state)) {
    if (body.rule !== undefined) rule = body.rule === null ? null : checkRule(body.rule);
  } else if (body.slot !== undefined) {
    const slot = body.slot as WeeklySlot | null;
    if (slot !== null && !(slot && Number.isInteger(slot.weekday) && slot.weekday >= 1 && slot.weekday <= 7
      && Number.isInteger(slot.start) && slot.start >= 0 && slot.start < 1440
      && (slot.minutes === null || (Number.isInteger(slot.minutes) && slot.minutes > 0 && slot.minutes <= 1440)))) {
      refuse('A slot is a weekday 1 to 7, a start 0 to 1439 and minutes (or null).', 'slot');
    }
    rule = slot ? slotRule(slot, s.rule?.starts_on || wallTime(ctx.clock.now(), state.zone.zone).date) : null;
  }
  // Every member holds: put it in place.
  const now = ctx.clock.now();
  if (made) state.series[s.slug] = [{ number: 1, rule: null, starts_on: s.rule?.starts_on || null, planned_episodes: null }];
  const kept = seriesOf(state, s, ctx.params.n);
  if (rule !== undefined && JSON.stringify(rule) !== JSON.stringify(kept.rule)) {
    let saved: ReturnType<typeof saveRule>;
    try {
      saved = saveRule(state as unknown as Programme, { show: s, series: n }, {
        rule, drafted: 'move', change: null, who: whoName(who), mayRun: canRun(who), zone: state.zone.zone, now,
      });
    } catch (refused) {
      if (made) state.series[s.slug] = [];
      throw refused;
    }
    state.rule_notices = keepNotice(state.rule_notices, { id: ctx.store.nextId('notice'), ...saved.notice });
  }
  const series = seriesOf(state, s, ctx.params.n);
  if (title !== undefined) series.title = title || null;
  if (description !== undefined) series.description = description;
  if (hosts !== undefined) series.hosts = hosts;
  if (tags !== undefined) series.tags = tags;
  if (startsOn !== undefined) series.starts_on = startsOn as string | null;
  if (planned !== undefined) series.planned_episodes = planned as number | null;
  ctx.store.changed(SCHEDULE);
  sendJson(ctx.res, made ? 201 : 200, seriesAnswer(state, s, series, now));
}

/** Admins, producers and the station key see who may present: every account, turned off or not. */
function directory(ctx: Ctx<State>, who: Who): void {
  if (!canRun(who)) throw new Refusal(403, 'Only admins and producers read the staff directory.');
  sendJson(ctx.res, 200, {
    accounts: ctx.store.state.accounts.map((a) => ({ id: a.id, name: a.name, role: a.role, disabled_ms: a.disabled_ms })),
  });
}

export const showsArea: Area<Record<string, never>, State, Who> = {
  name: 'shows',
  api: [
    { method: 'PUT', path: `${api}/shows/{slug}`, run: putShow },
    { method: 'DELETE', path: `${api}/shows/{slug}`, run: deleteShow },
    { method: 'GET', path: `${api}/shows/{slug}/series/{n}`, run: readSeries },
    { method: 'PUT', path: `${api}/shows/{slug}/series/{n}`, run: putSeries },
    { method: 'GET', path: `${api}/staff/directory`, run: directory },
  ],
};
