import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { episode, FERN, fern, NOW, weekly } from './fixtures.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());

const api = (method: string, path: string, body?: object, key?: string) => call(station, method, `/api/v1${path}`, { body, key });
const control = (method: string, path: string, body?: object) => call(station, method, `/__demo/${path}`, { key: null, body });
const SERIES = `/shows/${FERN}/series/1`;

beforeEach(async () => {
  await control('POST', 'reset');
  await control('POST', 'clock', { advance_ms: NOW - Date.now() });
  await control('POST', 'schedule', { shows: [fern()] });
});

describe('saving a series', () => {
  test('every member is saved and read back; null inherits the show again; members left out are kept', async () => {
    const body = { title: ' autumn 2026 ', description: 'Ten weeks of sessions.', hosts: ['Dr Ada Quill', ' ', 'Kit Vale'], tags: ['live'], starts_on: '2026-03-06', planned_episodes: 10 };
    const saved = await api('PUT', SERIES, body);
    assert.equal(saved.status, 200, saved.text);
    const read = (await api('GET', SERIES)).json;
    assert.deepEqual(saved.json, read, 'the save answers the series as read');
    const { title, description, hosts, tags, starts_on, planned_episodes, rule } = read.series;
    assert.deepEqual({ title, description, hosts, tags, starts_on, planned_episodes, rule },
      { title: 'autumn 2026', description: 'Ten weeks of sessions.', hosts: ['Dr Ada Quill', 'Kit Vale'], tags: ['live'], starts_on: '2026-03-06', planned_episodes: 10, rule: null });
    assert.equal(read.resolved.show, 'Live from the Fern');
    assert.equal(read.episodes.length, 7);
    // Each episode whole, so a reader can place one outside any week it holds.
    const first = read.episodes[0].episode;
    assert.deepEqual(Object.keys(first).sort(), ['air_at', 'aired_at', 'id', 'kind', 'minutes', 'number', 'occurrence', 'title']);
    assert.ok(typeof first.air_at === 'number' && first.minutes > 0);

    await api('PUT', SERIES, { hosts: null, title: '' });
    const after = (await api('GET', SERIES)).json.series;
    assert.deepEqual([after.hosts, after.title, after.tags, after.planned_episodes], [null, null, ['live'], 10]);
  });

  test('each member is refused at its field, and a refused save changes nothing', async () => {
    const cases: [object, string][] = [
      [{ planned_episodes: 0 }, 'planned_episodes'], [{ planned_episodes: 521 }, 'planned_episodes'], [{ planned_episodes: 2.5 }, 'planned_episodes'],
      [{ starts_on: '2026-02-30' }, 'starts_on'], [{ title: 't'.repeat(161) }, 'title'], [{ hosts: 'Kit' }, 'hosts'],
      [{ rule: { ...weekly(5, '2026-03-06'), start: 2000 } }, 'start'],
    ];
    for (const [body, field] of cases) {
      const r = await api('PUT', SERIES, { title: 'kept out', ...body });
      assert.equal(r.status, 422, `${JSON.stringify(body)}: ${r.text}`);
      assert.equal(r.json.field, field);
      assert.match(r.json.error, /^[A-Z].*\.$/);
    }
    assert.equal((await api('GET', SERIES)).json.series.title, null);
    assert.equal((await api('PUT', `/shows/${FERN}/series/4`, {})).status, 404);
  });

  test('a rule of its own moves its drafted episodes as a rule save does; null follows the show again', async () => {
    const saved = await api('PUT', SERIES, { rule: weekly(6, '2026-03-07') });
    assert.equal(saved.status, 200, saved.text);
    assert.equal(saved.json.series.rule_words.short, 'Sat 20:00');
    const eps = (await control('POST', 'schedule', { shows: [] })).json.episodes[FERN];
    assert.equal(eps.find((e: { number: number }) => e.number === 5).air_at, '2026-03-07T20:00:00');
    const back = await api('PUT', SERIES, { rule: null });
    assert.deepEqual([back.json.series.rule, back.json.resolved.rule_words.short], [null, 'Fri 20:00']);
  });

  test('a station without rules keeps a weekly slot on the series instead', async () => {
    await control('POST', 'station', { version: '1.0.3' });
    const read = (await api('GET', SERIES)).json;
    assert.deepEqual([read.series.rule, read.series.slot, read.resolved.slot], [null, null, { weekday: 5, start: 1200, minutes: 60 }]);
    // As the rule dialog saves it: the series as read, with its slot set.
    const saved = await api('PUT', SERIES, { ...read.series, slot: { weekday: 6, start: 1260, minutes: 90 } });
    assert.equal(saved.status, 200, saved.text);
    assert.deepEqual([saved.json.series.slot, saved.json.series.rule], [{ weekday: 6, start: 1260, minutes: 90 }, null]);
    assert.equal((await api('PUT', SERIES, { ...saved.json.series, slot: null })).json.series.slot, null);
  });

  test('a presenter may not change a show that is not theirs', async () => {
    const sky = await signIn(station, 'sky', DEMO_PASSWORD);
    const r = await api('PUT', SERIES, { title: 'x' }, sky);
    assert.equal(r.status, 403);
  });
});

describe('drafting up to the plan', () => {
  test('count is held to the planned episodes with a sentence; within it the episodes are drafted', async () => {
    await api('PUT', SERIES, { planned_episodes: 9 });
    const over = await api('POST', `${SERIES}/episodes`, { count: 3 });
    assert.equal(over.status, 409, over.text);
    assert.equal(over.json.field, 'count');
    assert.equal(over.json.error, 'Series 1 of Live from the Fern plans 9 episodes and has 7, so 2 more can be drafted, not 3.');
    const ok = await api('POST', `${SERIES}/episodes`, { count: 2 });
    assert.equal(ok.status, 201, ok.text);
    assert.deepEqual(ok.json.episodes.map((e: { episode: { number: number } }) => e.episode.number), [8, 9]);
    const full = await api('POST', `${SERIES}/episodes`, { count: 1 });
    assert.equal(full.json.error, 'Series 1 of Live from the Fern plans 9 episodes, and all 9 are made.');
  });
});

describe('why a show has no next date', () => {
  const once = (on: string) => ({ starts_on: on, start: 20 * 60, minutes: 60, repeat: { kind: 'once' }, end: { kind: 'never' }, skip: [], moves: [] });
  test('once passed, ended, complete, none; and a date beyond four weeks is still next', async () => {
    const cases: [object | null, object][] = [
      [once('2026-02-20'), { on: null, reason: 'once_passed', last_on: '2026-02-20' }],
      [weekly(5, '2026-01-02', 1200, 60, { kind: 'until', until: '2026-02-13' }), { on: null, reason: 'ended', last_on: '2026-02-13' }],
      [weekly(5, '2026-01-02', 1200, 60, { kind: 'count', count: 4 }), { on: null, reason: 'complete', last_on: '2026-01-23' }],
      [{ ...weekly(5, '2026-01-02', 1200, 60, { kind: 'count', count: 2 }), skip: ['2026-01-09'] }, { on: null, reason: 'complete', last_on: '2026-01-16' }],
      [null, { on: null, reason: 'none' }],
      [once('2026-05-01'), { on: '2026-05-01' }],
      [once('2026-03-01'), { on: '2026-03-01' }],
    ];
    for (const [rule, want] of cases) {
      await control('POST', 'schedule', { shows: [{ slug: FERN, rule, series: [{ number: 1, rule: null }], episodes: [episode(1, '2026-01-02', '2026-01-02T20:00:00', true)] }] });
      const shows = (await api('GET', '/shows')).json.shows;
      const next = shows.find((s: { slug: string }) => s.slug === FERN).next_on;
      for (const [k, v] of Object.entries(want)) assert.equal(next[k], v, `${JSON.stringify(rule)} ${k}`);
    }
  });
});
