import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import moment from 'moment-timezone';
import { Temporal } from 'temporal-polyfill';
import { describe, expect, test } from 'vitest';
import {
  addDays, clockChanges, dateOfDay, dayOf, hhmm, instantOf, knownZone, offsetAt, stationTimeText, todayIn, unpackBase60,
  wallTime, weekdayOf, zoneDataVersion,
} from './zone';
import { unpackZone, yearlyChangeAt } from './zone-lines';
import { trimZoneData, type PackedZones } from './zone-trim';

const MINUTE = 60_000;
const FROM = Date.UTC(2026, 0, 1);
const TO = Date.UTC(2028, 0, 1);

// Zones whose rules for 2026–2027 changed in tz releases newer than Node's
// own (2025c): our data is the newer word, so moment-timezone, reading the
// same data its own way, is their oracle instead.
const NEWER_RULES = new Set([
  'Africa/Casablanca', 'Africa/El_Aaiun', 'America/Edmonton', 'America/Havana', 'America/Inuvik',
  'America/Vancouver', 'America/Winnipeg', 'Asia/Gaza', 'Asia/Hebron', 'Europe/Chisinau',
]);
const oracleIsOlder = (process.versions.tz ?? '') < zoneDataVersion;

function oracleChanges(zone: string, from: number, to: number): number[] {
  const found: number[] = [];
  let at = Temporal.Instant.fromEpochMilliseconds(from - 1).toZonedDateTimeISO(zone);
  for (;;) {
    const next = at.getTimeZoneTransition('next');
    if (!next || next.epochMilliseconds >= to) return found;
    found.push(next.epochMilliseconds);
    at = next;
  }
}

function oracleWall(ms: number, zone: string) {
  const z = Temporal.Instant.fromEpochMilliseconds(ms).toZonedDateTimeISO(zone);
  return { date: z.toPlainDate().toString(), minutes: z.hour * 60 + z.minute, offset: z.offsetNanoseconds / 6e10 };
}

const wallText = (date: string, minutes: number) => `${date}T${hhmm(minutes)}`;

function oracleInstant(date: string, minutes: number, zone: string): number {
  return Temporal.PlainDateTime.from(wallText(date, minutes))
    .toZonedDateTime(zone, { disambiguation: 'compatible' }).epochMilliseconds;
}

/** Every quarter hour from four hours before the instant to four after, as instants and as wall times. */
function around(at: number, zone: string) {
  const cases: { ms: number; date: string; minutes: number }[] = [];
  for (let q = -16; q <= 16; q++) {
    const ms = at + q * 15 * MINUTE;
    // The wall time that the offset before the change gives, so skipped and
    // doubled times are among them.
    const local = new Date(ms + offsetAt(at - 1, zone) * MINUTE);
    cases.push({ ms, date: local.toISOString().slice(0, 10), minutes: local.getUTCHours() * 60 + local.getUTCMinutes() });
  }
  return cases;
}

// The oracle walks every zone: on a busy machine that takes a while.
const SLOW = 120_000;

describe('station time against Temporal', () => {
  const zones = Intl.supportedValuesOf('timeZone');

  test('every zone of the oracle is known, by name or alias', () => {
    expect(zones.length).toBeGreaterThan(400);
    expect(zones.filter((z) => !knownZone(z))).toEqual([]);
  });

  test('every clock change of 2026 and 2027 in every zone, each quarter hour around it', () => {
    const wrong: string[] = [];
    let changes = 0;
    for (const zone of zones) {
      if (oracleIsOlder && NEWER_RULES.has(zone)) continue;
      const ours = clockChanges(FROM, TO, zone);
      const theirs = oracleChanges(zone, FROM, TO);
      if (ours.map((c) => c.at).join() !== theirs.join()) {
        wrong.push(`${zone}: changes ${ours.map((c) => new Date(c.at).toISOString())} against ${theirs.map((t) => new Date(t).toISOString())}`);
        continue;
      }
      changes += theirs.length;
      for (const at of theirs.length ? theirs : [Date.UTC(2026, 6, 15, 12)]) {
        for (const c of around(at, zone)) {
          const w = wallTime(c.ms, zone);
          const expected = oracleWall(c.ms, zone);
          if (w.date !== expected.date || w.minutes !== expected.minutes || w.offset !== expected.offset) {
            wrong.push(`${zone} at ${new Date(c.ms).toISOString()}: ${JSON.stringify(w)} against ${JSON.stringify(expected)}`);
          }
          const instant = instantOf(c.date, c.minutes, zone);
          const theirInstant = oracleInstant(c.date, c.minutes, zone);
          if (instant !== theirInstant) {
            wrong.push(`${zone} ${wallText(c.date, c.minutes)}: ${new Date(instant).toISOString()} against ${new Date(theirInstant).toISOString()}`);
          }
        }
      }
    }
    expect(wrong.slice(0, 20)).toEqual([]);
    expect(changes).toBeGreaterThan(300);
  }, SLOW);

  test.runIf(oracleIsOlder)('zones with newer rules agree with moment-timezone, every half hour', () => {
    const wrong: string[] = [];
    for (const zone of NEWER_RULES) {
      for (let ms = FROM; ms < TO; ms += 30 * MINUTE) {
        const theirs = moment.tz(ms, zone).utcOffset();
        if (offsetAt(ms, zone) !== theirs) wrong.push(`${zone} at ${new Date(ms).toISOString()}`);
      }
      for (const change of clockChanges(FROM, TO, zone)) {
        for (const c of around(change.at, zone)) {
          const back = wallTime(instantOf(c.date, c.minutes, zone), zone);
          const skipped = change.after > change.before && back.minutes !== c.minutes;
          // A time the clocks skip reads with the offset from before the change.
          const expected = skipped ? c.minutes + change.after - change.before : c.minutes;
          if (back.minutes !== expected % 1440) wrong.push(`${zone} ${wallText(c.date, c.minutes)}`);
        }
      }
    }
    expect(wrong.slice(0, 20)).toEqual([]);
  }, SLOW);

  test('past the end of the data, changes follow the same rules (2040 to 2060)', () => {
    for (const zone of ['Europe/London', 'America/New_York', 'Australia/Sydney', 'Australia/Lord_Howe', 'Pacific/Auckland']) {
      const from = Date.UTC(2040, 0, 1);
      const to = Date.UTC(2060, 0, 1);
      expect(clockChanges(from, to, zone).map((c) => c.at), zone).toEqual(oracleChanges(zone, from, to));
    }
  });
});

describe('skipped and doubled wall times', () => {
  // Where the clocks skip a time it reads with the offset from before the
  // change; where they show it twice, the first one counts.
  test.each([
    ['Europe/Berlin', '2026-03-29', '02:30', '2026-03-29T01:30:00.000Z', 'skipped: 03:30 CEST, not 01:30'],
    ['Europe/London', '2026-03-29', '01:30', '2026-03-29T01:30:00.000Z', 'skipped: 02:30 BST'],
    ['Europe/London', '2026-10-25', '01:30', '2026-10-25T00:30:00.000Z', 'doubled: the BST one'],
    ['Africa/Cairo', '2026-04-24', '00:00', '2026-04-23T22:00:00.000Z', 'skipped midnight: 01:00 the same day, not 23:00 the day before'],
    ['America/Santiago', '2026-09-06', '00:00', '2026-09-06T04:00:00.000Z', 'skipped midnight: 01:00 the same day'],
    ['Australia/Lord_Howe', '2026-04-05', '01:45', '2026-04-04T14:45:00.000Z', 'doubled by half an hour: the first'],
    ['Africa/Cairo', '2026-07-15', '20:00', '2026-07-15T17:00:00.000Z', 'summer time at +03:00'],
  ])('%s %s %s', (zone, date, time, expected) => {
    const [h, m] = time.split(':').map(Number);
    expect(new Date(instantOf(date, h * 60 + m, zone)).toISOString()).toBe(expected);
  });

  test('Cairo in July is at +03:00, in the written form the station sends', () => {
    const at = instantOf('2026-07-15', 20 * 60, 'Africa/Cairo');
    expect(stationTimeText(at, 'Africa/Cairo')).toBe('2026-07-15T20:00:00+03:00[Africa/Cairo]');
    expect(stationTimeText(Date.UTC(2026, 0, 5, 9, 30), 'Asia/Kathmandu')).toBe('2026-01-05T15:15:00+05:45[Asia/Kathmandu]');
  });

  test('an unknown zone reads as UTC', () => {
    expect(knownZone('Mars/Olympus')).toBe(false);
    expect(wallTime(Date.UTC(2026, 5, 1, 10), 'Mars/Olympus')).toMatchObject({ date: '2026-06-01', minutes: 600, offset: 0 });
  });
});

describe('calendar helpers', () => {
  test('today in the zone by the station clock, across the date line', () => {
    const now = Date.UTC(2026, 2, 3, 23, 30);
    expect(todayIn('Europe/London', now)).toBe('2026-03-03');
    expect(todayIn('Pacific/Auckland', now)).toBe('2026-03-04');
    expect(todayIn('America/Los_Angeles', now)).toBe('2026-03-03');
  });

  test.each([
    ['2026-02-28', 1, '2026-03-01'],
    ['2028-02-28', 1, '2028-02-29'],
    ['2026-01-01', -1, '2025-12-31'],
  ])('%s plus %i days', (date, days, expected) => {
    expect(addDays(date, days)).toBe(expected);
  });

  test('weekdays and times', () => {
    expect(weekdayOf('2026-03-02')).toBe(1);
    expect(weekdayOf('2026-03-08')).toBe(7);
    expect([hhmm(0), hhmm(1439), hhmm(1500)]).toEqual(['00:00', '23:59', '01:00']);
  });
});

describe('the page carries the data from 2000 on', () => {
  const file = createRequire(import.meta.url).resolve('moment-timezone/data/packed/latest.json');
  const full = JSON.parse(readFileSync(file, 'utf8')) as PackedZones;
  const cut = Date.UTC(2000, 0, 1);

  /** Each period as (until, offset text) from the packed line. */
  function periods(line: string): [number, string][] {
    const [, , offsets, indices, untils] = line.split('|');
    const offsetTexts = offsets.split(' ');
    let at = 0;
    const deltas = untils ? untils.split(' ') : [];
    return indices.split('').map((index, i) => {
      if (i < deltas.length) at += unpackBase60(deltas[i]) * MINUTE;
      return [i < deltas.length ? Math.round(at) : Infinity, offsetTexts[unpackBase60(index)]];
    });
  }

  test('every zone keeps the period in force at the cut and every later change, to the end of the data', () => {
    const trimmed = trimZoneData(full, cut);
    expect(trimmed.zones.length).toBe(full.zones.length);
    // Most of the size is the centuries of yearly changes, which go as rules.
    expect(JSON.stringify(trimmed).length).toBeLessThan(JSON.stringify(full).length * 0.15);
    full.zones.forEach((line, i) => {
      const { untils, offsets } = unpackZone(trimmed.zones[i]);
      const kept = untils.map((until, p): [number, number] => [until, offsets[p]]);
      const expected = periods(line).filter(([until]) => until > cut)
        .map(([until, offset]): [number, number] => [until, -unpackBase60(offset) || 0]);
      expect(kept, line.slice(0, 30)).toEqual(expected);
    });
  }, SLOW);

  test.each([
    ['the last Sunday of March, 01:00 UTC', { month: 3, day: 0, weekday: 0, minutes: 60 }, 2026, '2026-03-29T01:00:00.000Z'],
    ['the second Sunday of March, 02:00 at -05:00', { month: 3, day: 8, weekday: 0, minutes: 420 }, 2026, '2026-03-08T07:00:00.000Z'],
    ['the first Sunday of April, 03:00 at +11:00 (the Saturday in UTC)', { month: 4, day: 1, weekday: 0, minutes: -480 }, 2027, '2027-04-03T16:00:00.000Z'],
    ['the last Friday of October in a leap year', { month: 10, day: 0, weekday: 5, minutes: 0 }, 2028, '2028-10-27T00:00:00.000Z'],
    ['the last Sunday of February, across a century that is no leap year', { month: 2, day: 0, weekday: 0, minutes: 0 }, 2100, '2100-02-28T00:00:00.000Z'],
  ])('a yearly change: %s', (_, rule, year, expected) => {
    expect(new Date(yearlyChangeAt({ ...rule, index: 0 }, year) * MINUTE).toISOString()).toBe(expected);
  });
});

describe('days as numbers', () => {
  test('every day from 1899 to 2101 goes to its number and back, as Date has it', () => {
    for (let day = dayOf('1899-01-01'); day <= dayOf('2101-12-31'); day++) {
      const text = new Date(day * 86_400_000).toISOString().slice(0, 10);
      if (dateOfDay(day) !== text || dayOf(text) !== day) throw new Error(`${day}: ${dateOfDay(day)} against ${text}`);
    }
    expect(weekdayOf('1970-01-01')).toBe(4);
    expect(weekdayOf('1969-12-29')).toBe(1);
  }, SLOW);
});
