// Writing the schedule as a calendar file (RFC 5545) for listeners: names,
// descriptions and dates only. A rule becomes an RRULE (its COUNT raised by
// the skips, since a calendar counts the dates it excludes), EXDATE for
// skips, an override with RECURRENCE-ID for each move, RDATE for chosen
// dates, and a VTIMEZONE built from the zone's own changes.
import type { Rule } from '../../../studio/interface/src/lib/records.ts';
import { addDays, clockChanges, instantOf, offsetAt } from '../../../studio/interface/src/lib/zone.ts';
import { expand, type ShowEntry } from './schedule-rules.ts';

const MINUTE = 60_000;
const DAY = 86_400_000;
const WEEKDAYS = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'];
/** The zone's changes are written for this many years around the dates. */
const ZONE_YEARS_AHEAD = 10;

/** A TEXT value escaped: backslash, semicolon, comma and line ends. */
export function escapeText(text: string): string {
  return text.replace(/\\/g, '\\\\').replace(/;/g, '\\;').replace(/,/g, '\\,').replace(/\r\n|\r|\n/g, '\\n');
}

/** A content line folded at 75 octets, never inside a character; CRLF after each part. */
export function fold(line: string): string {
  const out: string[] = [];
  let part = '';
  let octets = 0;
  let limit = 75;
  for (const ch of line) {
    const size = Buffer.byteLength(ch, 'utf8');
    if (octets + size > limit) {
      out.push(part);
      part = ' ';
      octets = 1;
      limit = 75;
    }
    part += ch;
    octets += size;
  }
  out.push(part);
  return `${out.join('\r\n')}\r\n`;
}

const pad = (n: number) => String(n).padStart(2, '0');
const compactDate = (date: string) => date.replace(/-/g, '');
const localStamp = (date: string, minutes: number) => `${compactDate(date)}T${pad(Math.floor(minutes / 60))}${pad(minutes % 60)}00`;
const utcStamp = (ms: number) => new Date(ms).toISOString().replace(/[-:]/g, '').replace(/\.\d{3}/, '');
const offsetWords = (offset: number) => `${offset < 0 ? '-' : '+'}${pad(Math.floor(Math.abs(offset) / 60))}${pad(Math.abs(offset) % 60)}`;

/** The zone's changes from a little before the first date until some years ahead, one observance each. */
function vtimezone(zone: string, fromMs: number, nowMs: number): string[] {
  const lines = ['BEGIN:VTIMEZONE', `TZID:${zone}`];
  const start = fromMs - 366 * DAY;
  const changes = clockChanges(start, Math.max(nowMs, fromMs) + ZONE_YEARS_AHEAD * 366 * DAY, zone);
  const before = offsetAt(start, zone);
  const observance = (kind: string, at: number, from: number, to: number) => {
    // The observance starts at the wall time the old offset would show.
    const wall = new Date(at + from * MINUTE);
    const stamp = `${wall.getUTCFullYear()}${pad(wall.getUTCMonth() + 1)}${pad(wall.getUTCDate())}T${pad(wall.getUTCHours())}${pad(wall.getUTCMinutes())}${pad(wall.getUTCSeconds())}`;
    lines.push(`BEGIN:${kind}`, `DTSTART:${stamp}`, `TZOFFSETFROM:${offsetWords(from)}`, `TZOFFSETTO:${offsetWords(to)}`, `END:${kind}`);
  };
  if (!changes.length) observance('STANDARD', start, before, before);
  const lowest = Math.min(before, ...changes.map((c) => c.after));
  for (const c of changes) observance(c.after > lowest ? 'DAYLIGHT' : 'STANDARD', c.at, c.before, c.after);
  lines.push('END:VTIMEZONE');
  return lines;
}

/** The RRULE of a rule (none for once and chosen dates). */
function rrule(rule: Rule, zone: string): string | null {
  const r = rule.repeat;
  const parts: string[] = [];
  switch (r.kind) {
    case 'once':
    case 'dates':
      return null;
    case 'weekly':
      parts.push('FREQ=WEEKLY', ...(r.every > 1 ? [`INTERVAL=${r.every}`] : []), `BYDAY=${r.weekdays.map((d) => WEEKDAYS[d - 1]).join(',')}`, 'WKST=MO');
      break;
    case 'monthly_nth':
      parts.push('FREQ=MONTHLY', ...(r.every > 1 ? [`INTERVAL=${r.every}`] : []), `BYDAY=${r.nth}${WEEKDAYS[r.weekday - 1]}`);
      break;
    case 'monthly_day':
      parts.push('FREQ=MONTHLY', ...(r.every > 1 ? [`INTERVAL=${r.every}`] : []), `BYMONTHDAY=${r.day}`);
      break;
    case 'yearly':
      parts.push('FREQ=YEARLY', `BYMONTH=${r.month}`, `BYMONTHDAY=${r.day}`);
      break;
  }
  if (rule.end.kind === 'until') {
    // The last moment of the day it ends on, in UTC as RFC 5545 wants with a zoned start.
    parts.push(`UNTIL=${utcStamp(instantOf(addDays(rule.end.until, 1), 0, zone) - 1000)}`);
  } else if (rule.end.kind === 'count') {
    // A calendar counts the dates it excludes; ours skip without counting.
    const counted = expand(rule, zone).dates;
    const skipped = counted.filter((d) => d.skipped).length;
    parts.push(`COUNT=${rule.end.count + skipped}`);
  }
  return `RRULE:${parts.join(';')}`;
}

/** The first date a rule's calendar starts on: its first own date (a DTSTART must be one). */
function firstDate(rule: Rule): string {
  return rule.repeat.kind === 'dates' ? rule.repeat.dates[0] : rule.starts_on;
}

function showEvents(show: ShowEntry, zone: string, station: string, stamp: string): string[] {
  const rule = show.rule;
  if (!rule || !rule.starts_on) return [];
  const { dates } = expand(rule, zone, (ds) => ds.length >= 1);
  const first = rule.repeat.kind === 'dates' || rule.repeat.kind === 'once' ? firstDate(rule) : dates[0]?.date ?? rule.starts_on;
  const tz = `;TZID=${zone}`;
  const uid = `${show.slug}@${station}`;
  const head = (lines: string[]) => {
    lines.push('BEGIN:VEVENT', `UID:${uid}`, `DTSTAMP:${stamp}`, `SUMMARY:${escapeText(show.name)}`);
    if (show.description) lines.push(`DESCRIPTION:${escapeText(show.description)}`);
  };
  const lines: string[] = [];
  head(lines);
  lines.push(`DTSTART${tz}:${localStamp(first, rule.start)}`, `DURATION:PT${rule.minutes}M`);
  const rr = rrule(rule, zone);
  if (rr) lines.push(rr);
  if (rule.repeat.kind === 'dates' && rule.repeat.dates.length > 1) {
    lines.push(`RDATE${tz}:${rule.repeat.dates.slice(1).map((d) => localStamp(d, rule.start)).join(',')}`);
  }
  if (rule.skip.length) lines.push(`EXDATE${tz}:${rule.skip.map((d) => localStamp(d, rule.start)).join(',')}`);
  lines.push('END:VEVENT');
  for (const m of rule.moves) {
    head(lines);
    const to = m.to.slice(0, 10);
    const at = Number(m.to.slice(11, 13)) * 60 + Number(m.to.slice(14, 16));
    lines.push(`RECURRENCE-ID${tz}:${localStamp(m.from, rule.start)}`, `DTSTART${tz}:${localStamp(to, at)}`,
      `DURATION:PT${m.minutes ?? rule.minutes}M`, 'END:VEVENT');
  }
  return lines;
}

/** The calendar file of these shows, on the station's zone. */
export function calendarFile(shows: ShowEntry[], zone: string, station: string, nowMs: number, title: string): string {
  const stamp = utcStamp(Math.floor(nowMs / 1000) * 1000);
  const withDates = shows.filter((s) => s.rule && s.rule.starts_on);
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', `PRODID:-//Quillfern//${escapeText(station)}//EN`, 'CALSCALE:GREGORIAN',
    `X-WR-CALNAME:${escapeText(title)}`, `X-WR-TIMEZONE:${zone}`];
  const firsts = withDates.map((s) => instantOf(firstDate(s.rule as Rule), 0, zone));
  lines.push(...vtimezone(zone, firsts.length ? Math.min(...firsts) : nowMs, nowMs));
  for (const s of withDates) lines.push(...showEvents(s, zone, station.toLowerCase().replace(/[^a-z0-9.-]+/g, '-'), stamp));
  lines.push('END:VCALENDAR');
  return lines.map(fold).join('');
}
