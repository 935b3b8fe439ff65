import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { episode, NOW, weekly } from './fixtures.ts';
import type { DemoStation } from '../src/station.ts';
import { call, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());

const BREW = 'morning-brew';
const control = (method: string, path: string, body?: object) => call(station, method, `/__demo/${path}`, { key: null, body });
const api = (method: string, path: string, body?: object) => call(station, method, `/api/v1${path}`, { body });
const week = () => api('GET', `/schedule/episodes?from_ms=${NOW - 86_400_000}&to_ms=${NOW + 21 * 86_400_000}`);

/** Morning Brew on Saturdays 20:00 from 7 March 2026 (London), episode 1 drafted, a pre-recorded one aired before (so the rule numbers on from 2). */
async function fixture(version = '1.1.0'): Promise<void> {
  await control('POST', 'reset');
  await control('POST', 'clock', { advance_ms: NOW - Date.now() });
  await control('POST', 'station', { version });
  const loaded = await control('POST', 'schedule', {
    shows: [{
      slug: BREW, rule: weekly(6, '2026-03-07', 20 * 60, 60),
      series: [{ number: 1, rule: null, starts_on: '2026-03-07', planned_episodes: null }],
      episodes: [episode(1, '2026-03-07', '2026-03-07T20:00:00', false), { ...episode(9, null, '2026-02-21T20:00:00', true), kind: 'prerecorded' }],
    }],
  });
  assert.equal(loaded.status, 200, loaded.text);
}

describe('the week', () => {
  beforeEach(() => fixture());

  test('episodes with their show and resolved values, undrafted rule dates numbered on, none below 1.0.4', async () => {
    const a = await week();
    assert.equal(a.status, 200, a.text);
    assert.equal(a.json.zone, 'Europe/London');
    const brew = a.json.episodes.filter((e: any) => e.show.slug === BREW);
    assert.deepEqual(brew.map((e: any) => [e.episode.number, e.episode.kind, e.resolved.rule]), [[1, 'live', { start: 1200, minutes: 60 }]]);
    assert.equal(brew[0].episode.air_at, Date.UTC(2026, 2, 7, 20) / 1000);
    const dates = a.json.dates.filter((d: any) => d.show === BREW);
    assert.deepEqual(dates.map((d: any) => [d.on, d.number, d.series]), [['2026-03-14', 3, 1], ['2026-03-21', 4, 1]]);
    await control('POST', 'station', { version: '1.0.3' });
    assert.equal('dates' in (await week()).json, false);
  });

  test('a move is read strictly, keeps its rule date, and an aired episode is refused', async () => {
    const path = `/shows/${BREW}/series/1/episodes/1`;
    for (const [airAt, status] of [
      ['2026-03-07T21:00:00+01:00[Europe/London]', 422], // GMT in March, not +01:00
      ['2026-03-07T21:00:00+00:00[America/New_York]', 422],
      ['2026-03-07 21:00', 400],
    ] as const) {
      const r = await api('PATCH', path, { air_at: airAt, minutes: 60 });
      assert.equal(r.status, status, `${airAt}: ${r.text}`);
      assert.ok(r.json.error);
    }
    assert.equal((await api('PATCH', path, { air_at: '2026-03-08T09:00:00+00:00[Europe/London]', minutes: 0 })).status, 400);
    const ok = await api('PATCH', path, { air_at: '2026-03-08T09:00:00+00:00[Europe/London]', minutes: 90 });
    assert.equal(ok.status, 200, ok.text);
    assert.deepEqual([ok.json.episode.air_at, ok.json.episode.minutes, ok.json.episode.occurrence], [Date.UTC(2026, 2, 8, 9) / 1000, 90, '2026-03-07']);
    const aired = await api('PATCH', `/shows/${BREW}/series/1/episodes/9`, { air_at: '2026-03-08T10:00:00+00:00[Europe/London]', minutes: 60 });
    assert.equal(aired.status, 409);
    assert.match(aired.json.error, /has aired/);
  });

  test('drafting takes the next undrafted date; series 1 is made when a show has none', async () => {
    const drafted = await api('POST', `/shows/${BREW}/series/1/episodes`, { count: 1 });
    assert.equal(drafted.status, 201, drafted.text);
    assert.deepEqual([drafted.json.episodes[0].episode.number, drafted.json.episodes[0].episode.occurrence], [3, '2026-03-14']);
    assert.deepEqual((await week()).json.dates.filter((d: any) => d.show === BREW).map((d: any) => d.on), ['2026-03-21']);
    await control('POST', 'schedule', { shows: [{ slug: BREW, series: [], episodes: [] }] });
    assert.equal((await api('POST', `/shows/${BREW}/series/1/episodes`, { count: 1 })).status, 404);
    assert.equal((await api('PUT', `/shows/${BREW}/series/1`, {})).status, 201);
    assert.equal((await api('POST', `/shows/${BREW}/series/1/episodes`, { count: 1 })).status, 201);
  });

  test('clocks, the week hours changing at midnight, and the busy week five deep', async () => {
    const clocks = (await api('GET', '/schedule/clocks')).json.clocks;
    const hours = (await api('GET', '/schedule/week')).json.hours;
    const at = (weekday: number, hour: number) => hours.find((h: any) => h.weekday === weekday && h.hour === hour).clock;
    assert.notEqual(at(0, 23), at(1, 0));
    assert.ok(clocks.some((c: any) => c.id === at(1, 0)));
    assert.equal((await control('POST', 'schedule', { busy_week: true })).status, 200);
    const span = await api('GET', `/schedule/episodes?from_ms=${NOW - 8 * 86_400_000}&to_ms=${NOW + 86_400_000}`);
    const busy = span.json.episodes.filter((e: any) => e.show.slug.startsWith('busy-'));
    assert.equal(busy.length, 300);
    const noon = NOW - 86_400_000;
    const five = busy.filter((e: any) => e.episode.air_at * 1000 <= noon && e.episode.air_at * 1000 + 150 * 60_000 > noon);
    assert.equal(five.length, 5);
  });
});
