// Reading a calendar file (RFC 5545) into proposed shows. ical.js parses the
// file and expands its own rules (unfolding, parameters, VTIMEZONE, RRULE,
// RDATE, EXDATE, RECURRENCE-ID); our engine expands the rule we propose, and
// when both give the same dates over the next twelve months the mapping is
// exact. Otherwise the file's next twelve months become chosen dates.
import ICAL from 'ical.js';
import type { ImportMapping, Rule, RuleMove } from '../../../studio/interface/src/lib/records.ts';
import { dayOf, hhmm, instantOf, knownZone, offsetAt, wallTime, weekdayOf } from '../../../studio/interface/src/lib/zone.ts';
import { Refusal } from '../core/http.ts';
import { checkRule, occurrences } from './schedule-rules.ts';

type Component = InstanceType<typeof ICAL.Component>;
type Time = InstanceType<typeof ICAL.Time>;
type Recur = InstanceType<typeof ICAL.Recur>;

const MINUTE = 60_000;
const DAY = 86_400_000;
/** How far ahead a file's dates are compared and taken: twelve months. */
export const HORIZON_MS = 365 * DAY;
/** Steps of one event's recurrence walked at most: a rule from 1900 on, daily, is well inside. */
const MAX_STEPS = 100_000;
/** A rule with a count above this is ended by its last date instead. */
const MOST_COUNTED = 520;

export const UNREADABLE = 'That is not a calendar file the station can read: its lines are not iCalendar.';
const LONG = 'It lasts longer than a day, and a show is at most a day long.';
export const NO_EVENTS = 'That calendar holds no events to make shows from.';

/** One date of the file, as instants. */
export interface Span { start_ms: number; end_ms: number }

/** A proposed show as read, before the station's own shows are looked at. */
export interface ReadItem {
  name: string;
  description: string;
  mapping: ImportMapping;
  rule: Rule | null;
  reason: string | null;
  notes: string[];
  zone: string;
  clock_differs: boolean;
  events: number;
  /** Its dates over the next twelve months, in order. */
  spans: Span[];
}

export interface ReadCalendar {
  events: number;
  notes: string[];
  items: ReadItem[];
}

/** How the times of an event become instants. */
type Clock =
  | { kind: 'zone'; zone: string }
  | { kind: 'absolute'; zone: string };

/** A zone our rules know, by its name or its trailing parts (`/citadel.org/…/Europe/Stockholm`). */
export function knownZoneOf(tzid: string): string | null {
  const parts = tzid.split('/').filter(Boolean);
  for (let k = 0; k < parts.length; k++) {
    const name = parts.slice(k).join('/');
    if (knownZone(name) && intlKnows(name)) return name;
  }
  return null;
}

const intlNames = new Map<string, boolean>();

function intlKnows(name: string): boolean {
  let known = intlNames.get(name);
  if (known === undefined) {
    try {
      new Intl.DateTimeFormat('en', { timeZone: name });
      known = true;
    } catch {
      known = false;
    }
    intlNames.set(name, known);
  }
  return known;
}

const refusedItem = (name: string, description: string, reason: string, events: number, zone: string): ReadItem => ({
  name, description, mapping: 'refused', rule: null, reason, notes: [], zone, clock_differs: false, events, spans: [],
});

const textOf = (c: Component, prop: string): string => {
  const v = c.getFirstPropertyValue(prop);
  return typeof v === 'string' ? v.trim() : '';
};

/** How the event's start is to be read, or why it cannot be a show. */
function clockOf(c: Component, station: string): Clock | { refused: string } {
  const prop = c.getFirstProperty('dtstart');
  const start = prop?.getFirstValue() as Time | null | undefined;
  if (!prop || !start || typeof start !== 'object' || !('isDate' in start)) return { refused: 'It has no start.' };
  if (start.isDate) return { refused: 'It lasts all day, and a show has a start time.' };
  if (start.zone === ICAL.Timezone.utcTimezone) return { kind: 'absolute', zone: 'UTC' };
  const tzid = prop.getParameter('tzid');
  if (typeof tzid !== 'string' || !tzid) return { kind: 'zone', zone: station };
  const known = knownZoneOf(tzid);
  if (known) return { kind: 'zone', zone: known };
  // A VTIMEZONE of the file's own gives its changes.
  if (start.zone && start.zone.tzid === tzid && start.zone.component) return { kind: 'absolute', zone: tzid };
  return { refused: `Its time zone, ${tzid}, is not one the station knows.` };
}

function msOf(t: Time, clock: Clock): number {
  if (clock.kind === 'absolute' || t.zone === ICAL.Timezone.utcTimezone) return t.toUnixTime() * 1000;
  const date = `${String(t.year).padStart(4, '0')}-${String(t.month).padStart(2, '0')}-${String(t.day).padStart(2, '0')}`;
  return instantOf(date, t.hour * 60 + t.minute, clock.zone) + t.second * 1000;
}

/** Minutes ahead of UTC of the event's own clock at an instant. */
function ownOffset(t: Time, clock: Clock, ms: number): number {
  if (clock.kind === 'zone') return offsetAt(ms, clock.zone);
  return t.zone === ICAL.Timezone.utcTimezone ? 0 : Math.round(t.utcOffset() / 60);
}

/** One event as read: its master, its exceptions, and how its times read. */
interface Happening {
  master: Component;
  exceptions: Component[];
  clock: Clock;
}

interface Dated {
  span: Span;
  /** The date of the rule it stands for (the RECURRENCE-ID's), as an instant. */
  rule_ms: number;
  cancelled: boolean;
  /** The event's own clock, minutes ahead of UTC, at its start. */
  own_offset: number;
}

/**
 * The dates of the event in order until `untilMs` (all of them when it
 * counts): its first, its exceptions, and every date from `fromMs` on; the
 * plain dates before `fromMs` are passed over unread.
 */
function datesOf(h: Happening, station: string, fromMs: number, untilMs: number, noEnd: string[]): Dated[] {
  const event = new ICAL.Event(h.master, { exceptions: h.exceptions });
  // ical.js walks a long duration day by day: a show is never that long.
  for (const e of [event, ...Object.values(event.exceptions)]) {
    if (e.duration.toSeconds() > 1440 * 60) throw new TooLong();
  }
  const clocks = new Map<Component, Clock>([[h.master, h.clock]]);
  for (const x of h.exceptions) {
    const c = clockOf(x, station);
    clocks.set(x, 'refused' in c ? h.clock : c);
  }
  const counted = !!(h.master.getFirstPropertyValue('rrule') as Recur | null)?.count;
  const seconds = event.duration.toSeconds();
  if (seconds <= 0 && !noEnd.length) noEnd.push('It gives no end, so it is given an hour.');
  const length = seconds > 0 ? seconds * 1000 : 60 * MINUTE;
  const found: Dated[] = [];
  const it = event.iterator();
  const skipBefore = counted ? -Infinity : fromMs - 2 * DAY;
  for (let steps = 0, t = it.next(); t && steps < MAX_STEPS; steps++, t = it.next()) {
    // Read as UTC the time is within a day of its instant: enough to pass over the old dates.
    const plain = !(event.exceptions as unknown as Record<string, unknown>)[t.toString()] && !event.rangeExceptions.length;
    if (steps > 0 && plain && t.toUnixTime() * 1000 < skipBefore) continue;
    if (plain) {
      // A date of the rule itself: its start, and the event's own length.
      const start = msOf(t, h.clock);
      if (start >= untilMs && !counted) break;
      found.push({ span: { start_ms: start, end_ms: start + length }, rule_ms: start, cancelled: false, own_offset: ownOffset(t, h.clock, start) });
      continue;
    }
    const d = event.getOccurrenceDetails(t);
    const clock = clocks.get(d.item.component) ?? h.clock;
    const start = msOf(d.startDate, clock);
    let end = msOf(d.endDate, clock);
    if (end <= start) {
      if (!noEnd.length) noEnd.push('It gives no end, so it is given an hour.');
      end = start + 60 * MINUTE;
    }
    const ruleMs = msOf(d.recurrenceId, h.clock);
    if (ruleMs >= untilMs && start >= untilMs && !counted) break;
    found.push({
      span: { start_ms: start, end_ms: end }, rule_ms: ruleMs,
      cancelled: textOf(d.item.component, 'status').toUpperCase() === 'CANCELLED',
      own_offset: ownOffset(d.startDate, clock, start),
    });
  }
  // The start is the first date (RFC 5545), which ical.js leaves out of dates given by RDATE alone.
  const first = h.master.getFirstPropertyValue('dtstart') as Time;
  const firstMs = msOf(first, h.clock);
  if (!h.master.hasProperty('rrule') && !found.some((d) => d.rule_ms === firstMs)) {
    found.push({
      span: { start_ms: firstMs, end_ms: firstMs + (event.duration.toSeconds() * 1000 || 60 * MINUTE) },
      rule_ms: firstMs, cancelled: false, own_offset: ownOffset(first, h.clock, firstMs),
    });
  }
  return found.sort((a, b) => a.span.start_ms - b.span.start_ms);
}

const wallDate = (ms: number, zone: string) => wallTime(ms, zone).date;
const stationTimeOf = (ms: number, zone: string) => {
  const w = wallTime(ms, zone);
  return `${w.date}T${hhmm(w.minutes)}:00`;
};

const WEEKDAYS = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'];

/**
 * The rule a show could have for the event's RRULE, on the station's clock,
 * or null when a show cannot have that kind of rule. Whether it gives the
 * same dates is for the caller to see.
 */
function proposedRule(h: Happening, dated: Dated[], station: string): Rule | null {
  const rrules = h.master.getAllProperties('rrule');
  if (rrules.length !== 1 || h.master.hasProperty('rdate')) return null;
  const recur = rrules[0].getFirstValue() as Recur;
  const parts = recur.parts ?? {};
  const mapped = new Set(['BYDAY', 'BYMONTHDAY', 'BYMONTH']);
  if (Object.keys(parts).some((p) => !mapped.has(p))) return null;
  const every = recur.interval || 1;
  if (every > 12) return null;
  const dtstart = h.master.getFirstPropertyValue('dtstart') as Time;
  const startMs = msOf(dtstart, h.clock);
  const endMs = msOf(h.master.getFirstPropertyValue('dtend') as Time ?? dtstart, h.clock);
  const first = dated.find((d) => d.rule_ms === startMs) ?? dated[0];
  const minutes = Math.round(((first ? first.span.end_ms - first.span.start_ms : endMs - startMs)) / MINUTE);
  if (minutes < 1 || minutes > 1440) return null;
  const here = wallTime(startMs, station);
  const ownDate = `${String(dtstart.year).padStart(4, '0')}-${String(dtstart.month).padStart(2, '0')}-${String(dtstart.day).padStart(2, '0')}`;
  const shift = dayOf(here.date) - dayOf(ownDate);
  const byDay = (parts.BYDAY ?? []) as string[];
  const byMonthDay = (parts.BYMONTHDAY ?? []) as number[];
  const byMonth = (parts.BYMONTH ?? []) as number[];
  let repeat: Rule['repeat'];
  const shifted = (days: number[]) => [...new Set(days.map((d) => ((d - 1 + shift + 70) % 7) + 1))].sort((a, b) => a - b);
  switch (recur.freq) {
    case 'DAILY':
      if (every !== 1 || byMonthDay.length || byMonth.length) return null;
      if (byDay.some((d) => !WEEKDAYS.includes(d))) return null;
      repeat = { kind: 'weekly', every: 1, weekdays: byDay.length ? shifted(byDay.map((d) => WEEKDAYS.indexOf(d) + 1)) : [1, 2, 3, 4, 5, 6, 7] };
      break;
    case 'WEEKLY':
      if (byMonthDay.length || byMonth.length || byDay.some((d) => !WEEKDAYS.includes(d))) return null;
      repeat = { kind: 'weekly', every, weekdays: shifted(byDay.length ? byDay.map((d) => WEEKDAYS.indexOf(d) + 1) : [weekdayOf(ownDate)]) };
      break;
    case 'MONTHLY': {
      if (shift !== 0 || byMonth.length || byDay.length + byMonthDay.length > 1) return null;
      if (byDay.length) {
        const m = /^([+-]?\d)?(MO|TU|WE|TH|FR|SA|SU)$/.exec(byDay[0]);
        const nth = m?.[1] ? Number(m[1]) : NaN;
        if (!m || !((nth >= 1 && nth <= 4) || nth === -1)) return null;
        repeat = { kind: 'monthly_nth', every, nth, weekday: WEEKDAYS.indexOf(m[2]) + 1 };
      } else {
        const day = byMonthDay.length ? byMonthDay[0] : dtstart.day;
        if (!((day >= 1 && day <= 31) || day === -1)) return null;
        repeat = { kind: 'monthly_day', every, day };
      }
      break;
    }
    case 'YEARLY':
      if (shift !== 0 || every !== 1 || byDay.length || byMonth.length > 1 || byMonthDay.length > 1) return null;
      repeat = { kind: 'yearly', month: byMonth[0] ?? dtstart.month, day: byMonthDay[0] ?? dtstart.day };
      break;
    default:
      return null;
  }
  let end: Rule['end'] = { kind: 'never' };
  if (recur.count) {
    // A calendar counts its excluded dates; a show's count does not.
    const airs = dated.filter((d) => !d.cancelled);
    if (!airs.length) return null;
    end = airs.length <= MOST_COUNTED ? { kind: 'count', count: airs.length } : { kind: 'until', until: wallDate(airs.at(-1)!.span.start_ms, station) };
  } else if (recur.until) {
    end = { kind: 'until', until: recur.until.isDate ? ownDateShifted(recur.until, shift) : wallDate(msOf(recur.until, h.clock), station) };
  }
  const skip = new Set<string>();
  for (const p of h.master.getAllProperties('exdate')) {
    for (const v of p.getValues() as Time[]) {
      if (v && typeof v === 'object' && 'isDate' in v) skip.add(v.isDate ? ownDateShifted(v, shift) : wallDate(msOf(v, h.clock), station));
    }
  }
  const moves = new Map<string, RuleMove>();
  for (const d of dated) {
    const from = wallDate(d.rule_ms, station);
    if (d.cancelled) {
      skip.add(from);
      continue;
    }
    const length = Math.round((d.span.end_ms - d.span.start_ms) / MINUTE);
    const to = stationTimeOf(d.span.start_ms, station);
    if (to !== stationTimeOf(d.rule_ms, station) || length !== minutes) {
      moves.set(from, { from, to, minutes: length === minutes ? null : length });
    }
  }
  const rule = {
    starts_on: here.date, start: here.minutes, minutes, repeat, end,
    skip: [...skip].sort(), moves: [...moves.values()].sort((a, b) => (a.from < b.from ? -1 : 1)),
  };
  try {
    return checkRule(rule);
  } catch {
    return null;
  }
}

function ownDateShifted(t: Time, shift: number): string {
  const d = new Date(Date.UTC(t.year, t.month - 1, t.day + shift));
  return d.toISOString().slice(0, 10);
}

/**
 * Chosen dates on the station's clock: the time most of them start at is
 * the rule's, the others are moves. Null when two fall on one day.
 */
export function chosenDates(spans: Span[], station: string): Rule | null {
  if (!spans.length) return null;
  const rows = spans.map((s) => {
    const w = wallTime(s.start_ms, station);
    return { date: w.date, start: w.minutes, minutes: Math.round((s.end_ms - s.start_ms) / MINUTE) };
  });
  if (rows.some((r, i) => i > 0 && r.date <= rows[i - 1].date)) return null;
  const tally = new Map<string, number>();
  for (const r of rows) tally.set(`${r.start} ${r.minutes}`, (tally.get(`${r.start} ${r.minutes}`) ?? 0) + 1);
  const [start, minutes] = [...tally.entries()].sort((a, b) => b[1] - a[1])[0][0].split(' ').map(Number);
  if (minutes < 1 || minutes > 1440) return null;
  const moves = rows.filter((r) => r.start !== start || r.minutes !== minutes)
    .map((r) => ({ from: r.date, to: `${r.date}T${hhmm(r.start)}:00`, minutes: r.minutes === minutes ? null : r.minutes }));
  const repeat: Rule['repeat'] = rows.length === 1 && !moves.length ? { kind: 'once' } : { kind: 'dates', dates: rows.map((r) => r.date) };
  return { starts_on: rows[0].date, start, minutes, repeat, end: { kind: 'never' }, skip: [], moves };
}

const sameSpans = (a: Span[], b: Span[]) =>
  a.length === b.length && a.every((s, i) => s.start_ms === b[i].start_ms && s.end_ms === b[i].end_ms);

/** The dates a rule gives over [fromMs, toMs), as spans. */
export function ruleSpans(rule: Rule | null, zone: string, fromMs: number, toMs: number): Span[] {
  return occurrences(rule, zone, fromMs, toMs).map((o) => ({ start_ms: o.start_ms, end_ms: o.end_ms }));
}

const within = (spans: Span[], fromMs: number, toMs: number) => spans.filter((s) => s.end_ms > fromMs && s.start_ms < toMs);

/** Whether the event's clock and the station's differ by more than one amount over these dates. */
function clockDiffers(dated: Dated[], station: string): boolean {
  const gaps = new Set(dated.map((d) => d.own_offset - offsetAt(d.span.start_ms, station)));
  return gaps.size > 1;
}

/** A repeating event as a proposed show. */
function repeating(h: Happening, station: string, now: number, limitMs: number): ReadItem {
  const name = textOf(h.master, 'summary');
  const description = textOf(h.master, 'description');
  const events = 1 + h.exceptions.length;
  const recur = h.master.getFirstPropertyValue('rrule') as Recur | null;
  if (recur && ['SECONDLY', 'MINUTELY', 'HOURLY'].includes(recur.freq)) {
    return refusedItem(name, description, 'It repeats more often than daily.', events, h.clock.zone);
  }
  const notes: string[] = [];
  let dated: Dated[];
  try {
    dated = datesOf(h, station, now, limitMs, notes);
  } catch (e) {
    if (e instanceof TooLong) return refusedItem(name, description, LONG, events, h.clock.zone);
    throw e;
  }
  const ahead = dated.filter((d) => !d.cancelled && d.span.end_ms > now && d.span.start_ms < limitMs);
  const spans = ahead.map((d) => d.span);
  const base = { name, description, notes, zone: h.clock.zone, clock_differs: clockDiffers(ahead, station), events, reason: null, spans };
  // Dates listed one by one (RDATE) are chosen dates, all of them.
  const proposed = recur ? proposedRule(h, dated, station) : chosenDates(dated.filter((d) => !d.cancelled).map((d) => d.span), station);
  if (proposed && sameSpans(within(ruleSpans(proposed, station, now, limitMs), now, limitMs), spans)) {
    return { ...base, mapping: 'exact', rule: proposed };
  }
  if (!spans.length) {
    return refusedItem(name, description, 'It has no dates in the next twelve months.', events, h.clock.zone);
  }
  const chosen = chosenDates(spans, station);
  if (!chosen) return refusedItem(name, description, 'It repeats more often than daily.', events, h.clock.zone);
  return { ...base, mapping: 'dates', rule: chosen };
}

/** The one date of a single event. */
function singleDate(h: Happening, noEnd: string[]): Dated {
  const event = new ICAL.Event(h.master, { exceptions: [] });
  const seconds = event.duration.toSeconds();
  if (seconds > 1440 * 60) throw new TooLong();
  if (seconds <= 0 && !noEnd.length) noEnd.push('It gives no end, so it is given an hour.');
  const start = msOf(event.startDate, h.clock);
  return {
    span: { start_ms: start, end_ms: start + (seconds > 0 ? seconds * 1000 : 60 * MINUTE) }, rule_ms: start,
    cancelled: textOf(h.master, 'status').toUpperCase() === 'CANCELLED', own_offset: ownOffset(event.startDate, h.clock, start),
  };
}

/** Single events that share a name: one show on their dates. */
function singles(name: string, list: Happening[], station: string, now: number, limitMs: number): ReadItem {
  const notes: string[] = [];
  let all: Dated[];
  try {
    all = list.map((h) => singleDate(h, notes));
  } catch (e) {
    if (e instanceof TooLong) return refusedItem(name, list.map((h) => textOf(h.master, 'description')).find(Boolean) ?? '', LONG, list.length, list[0].clock.zone);
    throw e;
  }
  const dated = all
    .filter((d) => !d.cancelled)
    .sort((a, b) => a.span.start_ms - b.span.start_ms);
  const description = list.map((h) => textOf(h.master, 'description')).find(Boolean) ?? '';
  const zones = [...new Set(list.map((h) => h.clock.zone))];
  const rule = chosenDates(dated.map((d) => d.span), station);
  if (!rule) return refusedItem(name, description, 'Two of its events are on the same day.', list.length, zones[0]);
  return {
    name, description, mapping: 'exact', rule, reason: null, notes, zone: zones[0], clock_differs: clockDiffers(dated, station),
    events: list.length, spans: within(dated.map((d) => d.span), now, limitMs),
  };
}

/** The file's text as ical.js parses it: byte-order marks and every kind of line end put right. */
function parsed(text: string): Component[] {
  const clean = text.replace(/^\uFEFF+/, '').replace(/\r\n?/g, '\n');
  let jcal: unknown;
  try {
    jcal = ICAL.parse(clean);
  } catch {
    throw new Refusal(422, UNREADABLE);
  }
  const roots = (Array.isArray(jcal) && typeof jcal[0] === 'string' ? [jcal] : jcal) as unknown[];
  if (!Array.isArray(roots)) throw new Refusal(422, UNREADABLE);
  return roots.map((r) => new ICAL.Component(r as unknown[]));
}

/**
 * The file read into proposed shows. A file ical.js cannot read (some throw
 * TypeErrors on odd input) is refused with a sentence, never a failure of
 * the station.
 */
export function readCalendar(text: string, station: string, now: number, maxEvents = Infinity): ReadCalendar {
  try {
    return readWhole(text, station, now, maxEvents);
  } catch (e) {
    if (e instanceof Refusal || e instanceof TooMany) throw e;
    throw new Refusal(422, UNREADABLE);
  }
}

function readWhole(text: string, station: string, now: number, maxEvents: number): ReadCalendar {
  const roots = parsed(text);
  const vevents = roots.flatMap((r) => (r.name === 'vevent' ? [r] : r.getAllSubcomponents('vevent')));
  // ical.js looks a TZID up among every component of the event's calendar,
  // each time it reads a time: hang the events under a calendar of the file's
  // zones alone.
  for (const root of roots) {
    if (root.name === 'vevent') continue;
    const zones = new ICAL.Component('vcalendar');
    for (const z of root.getAllSubcomponents('vtimezone')) zones.addSubcomponent(z);
    for (const c of root.getAllSubcomponents('vevent')) c.parent = zones;
  }
  if (!vevents.length) throw new Refusal(422, NO_EVENTS);
  if (vevents.length > maxEvents) throw new TooMany(vevents.length);
  const notes: string[] = [];
  if (roots.length > 1) notes.push(`The file holds ${roots.length} calendars; all of them were read.`);
  // Each event with its exceptions, grouped by UID once: ical.js would look
  // through every other event of the file for each one.
  const byUid = new Map<string, { master: Component | null; exceptions: Component[] }>();
  vevents.forEach((c, i) => {
    // An event without a UID, or a second one with the same UID, stands alone.
    let uid = textOf(c, 'uid') || `\0${i}`;
    if (!c.hasProperty('recurrence-id') && byUid.get(uid)?.master) uid = `\0${i}`;
    const group = byUid.get(uid) ?? { master: null, exceptions: [] };
    byUid.set(uid, group);
    if (c.hasProperty('recurrence-id')) group.exceptions.push(c);
    else group.master = c;
  });
  const items: ReadItem[] = [];
  const limitMs = now + HORIZON_MS;
  const single = new Map<string, Happening[]>();
  const takeSingle = (c: Component) => {
    const clock = clockOf(c, station);
    const name = textOf(c, 'summary');
    if ('refused' in clock) {
      items.push(refusedItem(name, textOf(c, 'description'), clock.refused, 1, station));
      return;
    }
    const list = single.get(name) ?? [];
    if (!list.length) {
      single.set(name, list);
      items.push(null as unknown as ReadItem); // its place, filled below
      placeOf.set(name, items.length - 1);
    }
    list.push({ master: c, exceptions: [], clock });
  };
  const placeOf = new Map<string, number>();
  for (const group of byUid.values()) {
    if (!group.master) {
      group.exceptions.forEach(takeSingle);
      continue;
    }
    const m = group.master;
    if (!m.hasProperty('rrule') && !m.hasProperty('rdate') && !group.exceptions.length) {
      takeSingle(m);
      continue;
    }
    const clock = clockOf(m, station);
    if ('refused' in clock) {
      items.push(refusedItem(textOf(m, 'summary'), textOf(m, 'description'), clock.refused, 1 + group.exceptions.length, station));
      continue;
    }
    items.push(repeating({ master: m, exceptions: group.exceptions, clock }, station, now, limitMs));
  }
  for (const [name, list] of single) items[placeOf.get(name)!] = singles(name, list, station, now, limitMs);
  return { events: vevents.length, notes, items };
}

/** An event longer than a show can be. */
class TooLong extends Error {}

/** More events than the station reads in one file. */
export class TooMany extends Error {
  constructor(readonly count: number) {
    super(`${count} events`);
  }
}

/** A show's path from its name: accents dropped, runs of anything else turned into "-", 60 characters at most. */
export function slugOf(name: string): string {
  return name.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase()
    .replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 60).replace(/-+$/, '');
}
