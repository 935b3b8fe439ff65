// The rule engine's figures, measured side by side in one run: dates
// expanded per second against one bare Intl formatToParts per date (the
// floor of any expander that asks Intl for each date's time), and the
// median time of a 60-date preview against fifty shows. Exits 1 when a
// figure misses its target.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { gzipSync } from 'node:zlib';
import type { EpisodeRecord, Rule } from '../../studio/interface/src/lib/records.ts';
import { trimZoneData } from '../../studio/interface/src/lib/zone-trim.ts';
import { zoneDataVersion } from '../../studio/interface/src/lib/zone.ts';
import { previewAnswer, type Programme } from '../src/areas/schedule-preview.ts';
import { expand, weeklyRule, type ShowEntry } from '../src/areas/schedule-rules.ts';

const ZONES = ['Europe/London', 'Africa/Cairo', 'Australia/Lord_Howe'];
const RATIO_TARGET = 0.5;
const PREVIEW_TARGET_MS = 50;
let failed = false;

function addDays(date: string, n: number): string {
  return new Date(Date.parse(`${date}T00:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);
}

/** A year every day; and every 2 weeks on Mon, Wed, Fri with 20 skips and 5 moves. */
function rules(): [string, Rule][] {
  const from = '2026-01-05';
  const until = { kind: 'until' as const, until: '2026-12-31' };
  const daily: Rule = { ...weeklyRule(from, [1, 2, 3, 4, 5, 6, 7], 20 * 60, 60), end: until };
  const fortnightly: Rule = {
    ...weeklyRule(from, [1, 3, 5], 20 * 60, 60),
    repeat: { kind: 'weekly', every: 2, weekdays: [1, 3, 5] },
    end: until,
    skip: Array.from({ length: 20 }, (_, i) => addDays(from, i * 14 + 2)),
    moves: Array.from({ length: 5 }, (_, i) => ({ from: addDays(from, 294 + i * 14), to: `${addDays(from, 294 + i * 14)}T21:00:00`, minutes: null })),
  };
  return [['daily', daily], ['every 2 weeks, 20 skips, 5 moves', fortnightly]];
}

/** Runs `fn` for about `ms`; answers how many units it made per second. */
function rate(fn: () => number, ms = 400): number {
  let units = 0;
  const start = performance.now();
  let now = start;
  while (now - start < ms) {
    units += fn();
    now = performance.now();
  }
  return (units * 1000) / (now - start);
}

console.log('== rule engine (demo station)');
const zoneFile = createRequire(import.meta.url).resolve('moment-timezone/data/packed/latest.json');
const zoneData = JSON.parse(readFileSync(zoneFile, 'utf8'));
const trimmed = JSON.stringify(trimZoneData(zoneData, Date.UTC(2000, 0, 1)));
console.log(`zone data ${zoneDataVersion}, from 2000: ${trimmed.length} bytes, ${gzipSync(trimmed, { level: 9 }).length} gzipped (whole: ${gzipSync(JSON.stringify(zoneData), { level: 9 }).length} gzipped)`);

for (const zone of ZONES) {
  const format = new Intl.DateTimeFormat('en-GB', {
    timeZone: zone, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit',
  });
  for (const [name, rule] of rules()) {
    const made = expand(rule, zone).dates;
    const instants = made.map((d) => d.start_ms);
    const expandOnce = () => expand(rule, zone).dates.length;
    const floorOnce = () => {
      for (const ms of instants) format.formatToParts(ms);
      return instants.length;
    };
    // Warmed up, then three rounds each, alternated; the best of each, so a
    // busy machine's pauses fall on neither side alone.
    rate(expandOnce, 100);
    rate(floorOnce, 100);
    let engine = 0;
    let floor = 0;
    for (let round = 0; round < 3; round++) {
      engine = Math.max(engine, rate(expandOnce, 200));
      floor = Math.max(floor, rate(floorOnce, 200));
    }
    const ratio = engine / floor;
    if (ratio < RATIO_TARGET) failed = true;
    console.log(`${zone.padEnd(20)} ${name.padEnd(34)} ${made.length} dates: ${Math.round(engine)} dates/s, ` +
      `bare formatToParts ${Math.round(floor)}/s, ratio ${ratio.toFixed(2)} (at least ${RATIO_TARGET})`);
  }
}

// Fifty shows, each weekly on one or two days at its own hour, with episodes.
const programme: Programme = { shows: [], series: {}, episodes: {} };
for (let i = 0; i < 50; i++) {
  const slug = `show-${i}`;
  const rule = weeklyRule('2026-01-05', [1 + (i % 7), 1 + ((i + 3) % 7)], (i * 45) % 1440, 60 + (i % 3) * 30);
  const show = { slug, name: `Show ${i}`, presenter: `Host ${i}`, rule } as unknown as ShowEntry;
  programme.shows.push(show);
  programme.series[slug] = [{ number: 1, rule: null, starts_on: '2026-01-05', planned_episodes: null }];
  const episodes: EpisodeRecord[] = expand(rule, 'Europe/London', (ds) => ds.length >= 40).dates.map((d, n) => ({
    series: 1, number: n + 1, occurrence: d.date, air_at: `${d.on}T00:00:00`, minutes: d.minutes, aired_at: n < 20 ? d.start_ms : null,
  }));
  programme.episodes[slug] = episodes;
}
const asked: Rule = { ...weeklyRule('2026-03-02', [1, 3, 5], 20 * 60, 120), repeat: { kind: 'weekly', every: 1, weekdays: [1, 3, 5] } };
const times: number[] = [];
// The first preview works out the other shows' dates; the editor's later ones reuse them.
for (let i = 0; i < 22; i++) {
  const start = performance.now();
  previewAnswer(programme, {
    rule: asked, target: { show: programme.shows[0], series: null }, limit: 60, mayRun: true,
    zone: 'Europe/London', now: Date.UTC(2026, 2, 1, 12),
  });
  times.push(performance.now() - start);
}
const [cold, ...warm] = times;
const median = warm.sort((a, b) => a - b)[10];
if (median >= PREVIEW_TARGET_MS) failed = true;
console.log(`60-date preview against 50 shows: median ${median.toFixed(1)} ms (under ${PREVIEW_TARGET_MS}); the first, with the other shows' dates worked out, ${cold.toFixed(1)} ms`);
process.exit(failed ? 1 : 0);
