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
const ep = (n: number, rest = '') => `/shows/${BREW}/series/1/episodes/${n}${rest}`;

/** Morning Brew on Saturdays 20:00 from 7 March 2026 (London): episode 1 drafted, episode 9 aired before. */
beforeEach(async () => {
  await control('POST', 'reset');
  await control('POST', 'clock', { advance_ms: NOW - Date.now() });
  const loaded = await control('POST', 'schedule', {
    shows: [{
      slug: BREW, rule: weekly(6, '2026-03-07', 20 * 60, 60),
      series: [{ number: 1, rule: null, starts_on: '2026-03-07', planned_episodes: 6 }],
      episodes: [episode(1, '2026-03-07', '2026-03-07T20:00:00', false), episode(9, null, '2026-02-21T20:00:00', true)],
    }],
  });
  assert.equal(loaded.status, 200, loaded.text);
});

describe('an episode’s text', () => {
  test('fields are saved, null hosts inherit again, and the answer carries the resolved values', async () => {
    const r = await api('PATCH', ep(1), { title: ' Spring ', guests: ['Ann Lee', ' '], hosts: ['Jo'], tags: [], kind: 'prerecorded' });
    assert.equal(r.status, 200, r.text);
    assert.deepEqual([r.json.episode.title, r.json.episode.guests, r.json.episode.hosts, r.json.episode.kind], ['Spring', ['Ann Lee'], ['Jo'], 'prerecorded']);
    assert.deepEqual([r.json.resolved.hosts, r.json.resolved.guests, r.json.resolved.tags], [['Jo'], ['Ann Lee'], []]);
    assert.ok(!r.json.resolved.inherited.includes('hosts'));
    const back = await api('PATCH', ep(1), { hosts: null, title: '' });
    assert.equal(back.json.episode.hosts, null);
    assert.equal(back.json.episode.title, null);
    assert.ok(back.json.resolved.inherited.includes('hosts'));
    const read = await api('GET', ep(1));
    assert.deepEqual([read.json.episode.guests, read.json.series.planned_episodes, read.json.series.last_number], [['Ann Lee'], 6, 9]);
  });

  test('bad fields are refused with their field and change nothing; an aired episode is refused with a sentence', async () => {
    for (const [body, field] of [
      [{ title: 'x'.repeat(201) }, 'title'], [{ hosts: 'Jo' }, 'hosts'], [{ guests: null }, 'guests'], [{ kind: 'taped' }, 'kind'],
      [{ title: 'Fine', minutes: 0, air_at: '2026-03-08T09:00:00+00:00[Europe/London]' }, 'minutes'],
    ] as const) {
      const r = await api('PATCH', ep(1), body);
      assert.ok(r.status === 400 || r.status === 422, r.text);
      assert.equal(r.json.field, field);
    }
    assert.equal((await api('GET', ep(1))).json.episode.title, 'Episode 1');
    const aired = await api('PATCH', ep(9), { title: 'Later' });
    assert.equal(aired.status, 409);
    assert.match(aired.json.error, /has aired; its text changes only by a correction/);
  });

  test('minutes null takes the rule’s length', async () => {
    await api('PATCH', ep(1), { air_at: '2026-03-08T09:00:00+00:00[Europe/London]', minutes: 90 });
    const r = await api('PATCH', ep(1), { air_at: '2026-03-07T20:00:00+00:00[Europe/London]', minutes: null });
    assert.equal(r.status, 200, r.text);
    assert.equal(r.json.episode.minutes, 60);
  });
});

describe('on air and corrections', () => {
  test('on air now freezes the values in force; a later show change does not rewrite it; twice is refused', async () => {
    await api('PATCH', ep(1), { guests: ['Ann Lee'] });
    const r = await api('POST', ep(1, '/air'), {});
    assert.equal(r.status, 200, r.text);
    const aired = r.json.episode.aired_at;
    assert.ok(aired >= NOW && aired < NOW + 60_000, String(aired));
    assert.equal(r.json.episode.air_at, Math.floor(aired / 60_000) * 60, 'it starts at this minute');
    const hosts = r.json.resolved.hosts;
    await api('PUT', `/shows/${BREW}`, { hosts: ['Somebody Else'] });
    assert.deepEqual((await api('GET', ep(1))).json.resolved.hosts, hosts);
    assert.equal((await api('POST', ep(1, '/air'), {})).status, 409);
  });

  test('a correction: aired only, a reason of 3 characters, only what differs, who made it, and the files', async () => {
    assert.equal((await api('POST', ep(1, '/corrections'), { title: 'x', reason: 'typo' })).status, 409);
    const short = await api('POST', ep(9, '/corrections'), { title: 'Fixed', reason: 'ab' });
    assert.deepEqual([short.status, short.json.field], [422, 'reason']);
    const same = await api('POST', ep(9, '/corrections'), { title: 'Episode 9', tags: [], reason: 'nothing' });
    assert.equal(same.status, 422);
    const r = await api('POST', ep(9, '/corrections'), { title: 'Fixed', guests: ['Ann Lee'], tags: [], reason: 'Misspelt' });
    assert.equal(r.status, 201, r.text);
    assert.deepEqual(r.json.correction.old_values, { title: 'Episode 9', guests: [] });
    assert.deepEqual(r.json.correction.new_values, { title: 'Fixed', guests: ['Ann Lee'] });
    assert.equal(r.json.files_retagged, true);
    assert.ok(r.json.correction.made_by);
    await control('POST', 'episodes', { files_problem: 'the file store is read-only' });
    const p = await api('POST', ep(9, '/corrections'), { description: 'New words', reason: 'clearer' });
    assert.deepEqual([p.json.files_problem, p.json.files_retagged], ['the file store is read-only', undefined]);
    const list = (await api('GET', ep(9, '/corrections'))).json.corrections;
    assert.deepEqual(list.map((c: any) => c.reason), ['Misspelt', 'clearer']);
    assert.equal((await api('GET', ep(9))).json.episode.title, 'Fixed');
  });
});
