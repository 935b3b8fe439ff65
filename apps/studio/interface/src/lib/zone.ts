// Station time: wall times in the station's one time zone. The zone rules are
// our own copy of the IANA database (moment-timezone's packed data, trimmed
// for the page by the build), not the webview's Intl: an older webview
// carries older rules (Cairo without its summer time, Mexico City with one),
// and a station there would see its week an hour off. Shared by the
// interface and the demo station, so both read the clock alike.
import packed from 'moment-timezone/data/packed/latest.json' with { type: 'json' };
import { unpackZone, type ZonePeriods } from './zone-lines.ts';

export { unpackBase60 } from './zone-lines.ts';

/** What the clock on the studio wall shows at an instant. */
export interface WallTime {
  /** YYYY-MM-DD */
  date: string;
  /** 1 Monday … 7 Sunday */
  weekday: number;
  /** From midnight. */
  minutes: number;
  seconds: number;
  /** Minutes ahead of UTC. */
  offset: number;
}

/** A change of the zone's clocks: the instant and the offsets either side (minutes ahead of UTC). */
export interface ClockChange {
  at: number;
  before: number;
  after: number;
}

interface PackedData {
  version: string;
  zones: string[];
  links: string[];
}

/** Instants at which each period ends (the last is Infinity), and minutes ahead of UTC in each. */
type Zone = ZonePeriods;

const MINUTE = 60_000;
const DAY = 86_400_000;
// The Gregorian calendar repeats its weekdays every 28 years between 1901
// and 2099, and so do rules such as "the last Sunday of March". The data
// lists changes up to 2499 (the page's copy writes the later years out from
// their yearly rule when a zone is first read); past its end, changes repeat
// those of 28 years before.
const CYCLE = 10_227 * DAY;
const UTC: Zone = { untils: [Infinity], offsets: [0] };

const data = packed as PackedData;

/** The IANA release the zone rules come from (2026f). */
export const zoneDataVersion = data.version;

const lines = new Map<string, string>();
for (const line of data.zones) lines.set(line.slice(0, line.indexOf('|')), line);
const links = new Map<string, string>();
for (const link of data.links) {
  const [target, alias] = link.split('|');
  links.set(alias, target);
}
const zones = new Map<string, Zone>();

function zoneOf(name: string): Zone {
  let zone = zones.get(name);
  if (!zone) {
    const line = lines.get(links.get(name) ?? name);
    zone = line ? unpackZone(line) : UTC;
    zones.set(name, zone);
  }
  return zone;
}

/** Whether the zone is one of the database's names (an unknown one reads as UTC). */
export function knownZone(name: string): boolean {
  return lines.has(links.get(name) ?? name);
}

function lastChange(zone: Zone): number {
  return zone.untils.length > 1 ? zone.untils[zone.untils.length - 2] : -Infinity;
}

/** Whether the zone still changes its clocks when the data ends. */
function keepsChanging(zone: Zone): boolean {
  return lastChange(zone) > Date.UTC(2037, 0, 1);
}

/** The index of the period in force at `ms`. */
function periodAt(zone: Zone, ms: number): number {
  const u = zone.untils;
  let lo = 0;
  let hi = u.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ms < u[mid]) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** Minutes ahead of UTC in the zone at that instant. */
export function offsetAt(ms: number, zoneName: string): number {
  const zone = zoneOf(zoneName);
  if (ms >= lastChange(zone) && keepsChanging(zone)) {
    ms -= Math.ceil((ms - lastChange(zone)) / CYCLE) * CYCLE;
  }
  return zone.offsets[periodAt(zone, ms)];
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The date of a UTC calendar instant, YYYY-MM-DD. */
function dateText(d: Date): string {
  const y = d.getUTCFullYear();
  const year = y >= 0 && y <= 9999 ? String(y).padStart(4, '0') : String(y);
  return `${year}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

/** What the zone's clocks show at that instant. */
export function wallTime(ms: number, zone: string): WallTime {
  const offset = offsetAt(ms, zone);
  const local = new Date(ms + offset * MINUTE);
  return {
    date: dateText(local),
    weekday: ((local.getUTCDay() + 6) % 7) + 1,
    minutes: local.getUTCHours() * 60 + local.getUTCMinutes(),
    seconds: local.getUTCSeconds(),
    offset,
  };
}

/** The days from 1970-01-01 to a date written YYYY-MM-DD. */
export function dayOf(date: string): number {
  return Date.UTC(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10))) / DAY;
}

/** The date written YYYY-MM-DD of a day counted from 1970-01-01 (years 0 to 9999). */
export function dateOfDay(day: number): string {
  // Civil from days (H. Hinnant): integer steps only, as expanding rules calls it per date.
  const z = day + 719_468;
  const era = Math.floor(z / 146_097);
  const doe = z - era * 146_097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36_524) - Math.floor(doe / 146_096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const m = mp < 10 ? mp + 3 : mp - 9;
  const y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return `${String(y).padStart(4, '0')}-${m < 10 ? '0' : ''}${m}-${d < 10 ? '0' : ''}${d}`;
}

/** The wall time written as milliseconds of the same figures in UTC. */
const wallMs = (date: string, minutes: number) => dayOf(date) * DAY + minutes * MINUTE;

/**
 * The instant at which the zone's clocks show `minutes` past midnight on
 * `date`. Where the clocks go back and show the time twice, the first
 * time; where they go forward over it, the time is read with the offset
 * from before the change (London's 01:30 on the spring Sunday is 02:30 BST),
 * as calendars (RFC 5545) do.
 */
export function instantOf(date: string, minutes: number, zone: string): number {
  const wall = wallMs(date, minutes);
  // No zone changes its clocks twice within two days, so the offsets a day
  // either side are the only ones that can apply.
  const before = offsetAt(wall - DAY, zone);
  const after = offsetAt(wall + DAY, zone);
  const early = wall - before * MINUTE;
  // Most days: one offset all day long.
  if (before === after) return early;
  const earlyFits = offsetAt(early, zone) === before;
  const late = wall - after * MINUTE;
  const lateFits = offsetAt(late, zone) === after;
  if (earlyFits && lateFits) return Math.min(early, late);
  if (earlyFits) return early;
  if (lateFits) return late;
  return early;
}

/** The changes of the zone's clocks in [fromMs, toMs). */
export function clockChanges(fromMs: number, toMs: number, zone: string): ClockChange[] {
  const found: ClockChange[] = [];
  // Walk by days: cheap next to a binary search per cycle, and it needs no
  // special case for the years past the data.
  let previous = offsetAt(fromMs, zone);
  for (let day = fromMs; day < toMs; day += DAY) {
    const end = Math.min(day + DAY, toMs);
    const next = offsetAt(end - 1, zone);
    if (next === previous) continue;
    // The change lies in [day, end): halve the span down to the millisecond.
    let lo = day - 1;
    let hi = end - 1;
    while (hi - lo > 1) {
      const mid = Math.floor((lo + hi) / 2);
      if (offsetAt(mid, zone) === previous) lo = mid;
      else hi = mid;
    }
    found.push({ at: hi, before: previous, after: next });
    previous = next;
  }
  return found;
}

/** Today's date in the zone, by the station's clock (`stationNow`). */
export function todayIn(zone: string, nowMs: number): string {
  return wallTime(nowMs, zone).date;
}

/** The date `days` after `date` (calendar arithmetic, no zone involved). */
export const addDays = (date: string, days: number) => dateOfDay(dayOf(date) + days);

/** 1 Monday … 7 Sunday, for a calendar date. */
export const weekdayOf = (date: string) => ((((dayOf(date) + 3) % 7) + 7) % 7) + 1;

/** hh:mm of minutes from midnight (a time past midnight reads as the next day's). */
export function hhmm(minutes: number): string {
  const m = ((Math.round(minutes) % 1440) + 1440) % 1440;
  return `${pad(Math.floor(m / 60))}:${pad(m % 60)}`;
}

/** "+03:00", "-05:00", "+05:45". */
export function offsetText(offset: number): string {
  const a = Math.abs(Math.round(offset));
  return `${offset < 0 ? '-' : '+'}${pad(Math.floor(a / 60))}:${pad(a % 60)}`;
}

/** Station time as sent: local date and time, the UTC offset and the zone, "2026-07-15T20:00:00+03:00[Africa/Cairo]". */
export function stationTimeText(ms: number, zone: string): string {
  const w = wallTime(ms, zone);
  return `${w.date}T${hhmm(w.minutes)}:${pad(w.seconds)}${offsetText(w.offset)}[${zone}]`;
}
