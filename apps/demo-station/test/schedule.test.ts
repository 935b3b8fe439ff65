import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import type { Rule } from '../../studio/interface/src/lib/records.ts';
import { episode, fern, FERN, NOW, weekly } from './fixtures.ts';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, EventReader, signIn, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());

const BREW = 'morning-brew';

const control = (method: string, path: string, body?: object) => call(station, method, `/__demo/${path}`, { key: null, body });
const api = (method: string, path: string, body?: object, key?: string) => call(station, method, `/api/v1${path}`, { body, key });

/** Fern as in the fixtures; Morning Brew on Saturdays 20:30 to 22:00 from 7 March, drafted on 7 and 21 March. */
async function fixture(version = '1.1.0'): Promise<void> {
  await control('POST', 'reset');
  await control('POST', 'clock', { advance_ms: NOW - Date.now() });
  await control('POST', 'station', { version });
  const loaded = await control('POST', 'schedule', {
    shows: [
      fern(),
      {
        slug: BREW, rule: weekly(6, '2026-03-07', 20 * 60 + 30, 90),
        episodes: [episode(1, '2026-03-07', '2026-03-07T20:30:00', false, 90), episode(2, '2026-03-21', '2026-03-21T20:30:00', false, 90)],
      },
    ],
  });
  assert.equal(loaded.status, 200, loaded.text);
}

const saturdays = (count: number, from = '2026-03-07'): Rule => weekly(6, from, 20 * 60, 60, { kind: 'count', count });
const episodes = async (slug: string) => (await control('GET', 'state')).json.episodes[slug];

describe('the rule preview', () => {
  beforeEach(() => fixture());

  test('numbers on from the aired episodes, with clashes, a clear time and the change plan', async () => {
    const a = await api('POST', '/schedule/rule/preview', { rule: saturdays(3), show: FERN, limit: 10 });
    assert.equal(a.status, 200, a.text);
    const p = a.json;
    assert.equal(p.sentence, 'Every week on Saturday, 20:00–21:00, for 3 episodes');
    assert.equal(p.last, 'Last on Saturday 21 March 2026');
    assert.deepEqual(p.dates.map((d: any) => [d.on, d.number, d.state, d.clashes.length]), [
      ['2026-03-07', 5, 'airs', 1], ['2026-03-14', 6, 'airs', 1], ['2026-03-21', 7, 'airs', 1],
    ]);
    assert.deepEqual(p.dates[0].clashes[0], {
      show: 'Morning Brew', slug: BREW, start: Date.UTC(2026, 2, 7, 20, 30) / 1000, minutes: 90,
      overlap_minutes: 30, with: ['Jo Bright'], refused: false,
    });
    assert.deepEqual([p.more, p.total, p.clear], [false, 3, { start: 22 * 60, minutes: 60 }]);
    assert.deepEqual(p.change, {
      aired: 4, since: '2026-02-06',
      drafted: [],
      moved: [
        { series: 1, number: 5, from: '2026-03-06T20:00:00', to: '2026-03-07T20:00:00', clash: p.dates[0].clashes[0] },
        { series: 1, number: 6, from: '2026-03-13T20:00:00', to: '2026-03-14T20:00:00', clash: p.dates[1].clashes[0] },
      ],
      no_date: [],
      by_hand: [{ series: 1, number: 7, at: '2026-03-21T18:30:00' }],
    });
  });

  test('its own dates show their episodes, and what has gone by is not listed', async () => {
    const p = (await api('POST', '/schedule/rule/preview', { rule: weekly(5, '2026-02-06'), show: FERN, limit: 3 })).json;
    assert.deepEqual(p.dates.map((d: any) => [d.on, d.number, d.state, d.episode]), [
      ['2026-03-06', 5, 'filled', { series: 1, number: 5, aired: false }],
      ['2026-03-13', 6, 'filled', { series: 1, number: 6, aired: false }],
      ['2026-03-20', 7, 'airs', null],
    ]);
    assert.deepEqual([p.more, p.total, p.last], [true, null, null]);
    assert.deepEqual([p.change.drafted.length, p.change.moved.length], [2, 0]);
  });

  test('a date drafted past a number made by hand is filled by its episode, whatever its number', async () => {
    // Fern's episode 7 was made by hand, so the draft for 20 March takes number 8.
    const drafted = await api('POST', `/shows/${FERN}/series/1/episodes`, { count: 1 });
    assert.equal(drafted.status, 201, drafted.text);
    assert.equal(drafted.json.episodes[0].episode.number, 8);
    const p = (await api('POST', '/schedule/rule/preview', { rule: weekly(5, '2026-02-06'), show: FERN, limit: 3 })).json;
    assert.deepEqual(p.dates.map((d: any) => [d.on, d.number, d.state, d.episode?.number ?? null]), [
      ['2026-03-06', 5, 'filled', 5], ['2026-03-13', 6, 'filled', 6], ['2026-03-20', 8, 'filled', 8],
    ]);
  });

  test('a presenter may not overlap a drafted episode of another show', async () => {
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    const p = (await api('POST', '/schedule/rule/preview', { rule: saturdays(3), show: FERN }, pat)).json;
    assert.deepEqual(p.dates.map((d: any) => d.clashes[0].refused), [true, false, true]);
  });

  test('a count of three with one date gone: the rule\'s own words and dropped dates', async () => {
    const rule = { ...saturdays(3), skip: ['2026-03-08', '2026-03-14'], moves: [{ from: '2026-03-20', to: '2026-03-20T21:00:00', minutes: null }] };
    const p = (await api('POST', '/schedule/rule/preview', { rule })).json;
    assert.deepEqual(p.dropped, { skip: ['2026-03-08'], moves: ['2026-03-20'] });
    assert.deepEqual(p.dates.map((d: any) => [d.on, d.state, d.number]), [
      ['2026-03-07', 'airs', 1], ['2026-03-14', 'skipped', null], ['2026-03-21', 'airs', 2], ['2026-03-28', 'airs', 3],
    ]);
    assert.equal(p.change, null);
  });

  test('a move out of order is a problem at moves', async () => {
    const rule = { ...saturdays(3), moves: [{ from: '2026-03-14', to: '2026-03-22T20:00:00', minutes: null }] };
    const p = (await api('POST', '/schedule/rule/preview', { rule })).json;
    assert.deepEqual(p.problems, [{ field: 'moves', message: 'Keep it between 7 March and 21 March, so the episodes stay in order.' }]);
  });

  test('bad rules are refused with 422 and their field, never 500', async () => {
    const good = saturdays(3);
    const bad: [unknown, string][] = [
      [{ ...good, repeat: { kind: 'fortnightly' } }, 'repeat'],
      [{ ...good, repeat: { kind: 'weekly', every: 1, weekdays: [6, 1] } }, 'repeat'],
      [{ ...good, repeat: { kind: 'weekly', every: 13, weekdays: [6] } }, 'repeat'],
      [{ ...good, end: { kind: 'count', count: 521 } }, 'end'],
      [{ ...good, end: { kind: 'until', until: '2026-03-06' } }, 'end'],
      [{ ...good, starts_on: '2026-02-30' }, 'starts_on'],
      [{ ...good, start: 1440 }, 'start'],
      [null, 'repeat'],
    ];
    for (const [rule, field] of bad) {
      const a = await api('POST', '/schedule/rule/preview', { rule });
      assert.deepEqual([a.status, a.json.field], [422, field], JSON.stringify(rule));
    }
    assert.equal((await api('POST', '/schedule/rule/preview', { rule: good, limit: 61 })).status, 400);
    assert.equal((await api('POST', '/schedule/rule/preview', { rule: good, show: 'nobody' })).status, 404);
  });
});

describe('saving a rule', () => {
  beforeEach(() => fixture());

  test('moving the drafted episodes: numbers kept, the hand-placed and the aired left, a notice with the change id', async () => {
    const events = await EventReader.open(station);
    try {
      const a = await api('PUT', `/shows/${FERN}/rule`, { rule: saturdays(3), drafted: 'move', change: 'c-1' });
      assert.equal(a.status, 200, a.text);
      assert.deepEqual(a.json.moved, [
        { series: 1, number: 5, from: '2026-03-06T20:00:00', to: '2026-03-07T20:00:00' },
        { series: 1, number: 6, from: '2026-03-13T20:00:00', to: '2026-03-14T20:00:00' },
      ]);
      assert.equal(a.json.rule_words.sentence, 'Every week on Saturday, 20:00–21:00, for 3 episodes');
      const eps = await episodes(FERN);
      assert.deepEqual(eps.map((e: any) => [e.number, e.air_at, e.occurrence, e.title]).slice(3), [
        [4, '2026-02-27T20:00:00', '2026-02-27', 'Episode 4'],
        [5, '2026-03-07T20:00:00', '2026-03-07', 'Episode 5'],
        [6, '2026-03-14T20:00:00', '2026-03-14', 'Episode 6'],
        [7, '2026-03-21T18:30:00', null, 'Episode 7'],
      ]);
      const view = await events.next((v) => v.notices.some((n: any) => n.kind === 'rule.changed'));
      const notice = view.notices.find((n: any) => n.kind === 'rule.changed');
      assert.ok(notice.at_ms >= NOW && notice.at_ms < NOW + 60_000, 'on the station clock');
      assert.deepEqual({ ...notice, id: typeof notice.id, at_ms: 0 }, {
        id: 'string', surface: 'desk', kind: 'rule.changed', at_ms: 0, tone: 'plain',
        title: 'The station changed when Live from the Fern airs.', message: '', subject: FERN, change: 'c-1',
      });
    } finally {
      events.stop();
    }
  });

  test('leaving them: the episodes stay where they are, off the rule\'s dates', async () => {
    const rowan = await signIn(station, 'rowan', DEMO_PASSWORD);
    const a = await api('PUT', `/shows/${FERN}/rule`, { rule: saturdays(3), drafted: 'leave', change: 'c-2' }, rowan);
    assert.deepEqual([a.status, a.json.moved], [200, []]);
    const eps = await episodes(FERN);
    assert.deepEqual(eps.slice(4).map((e: any) => [e.air_at, e.occurrence]), [
      ['2026-03-06T20:00:00', null], ['2026-03-13T20:00:00', null], ['2026-03-21T18:30:00', null],
    ]);
    const notices = (await api('GET', '/studio')).json.notices;
    assert.equal(notices.at(-1).title, 'Rowan Hale changed when Live from the Fern airs.');
  });

  test('all or nothing: an episode that cannot move leaves everything as it was', async () => {
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    const before = await control('GET', 'state');
    const a = await api('PUT', `/shows/${FERN}/rule`, { rule: saturdays(3, '2026-03-14'), drafted: 'move' }, pat);
    assert.equal(a.status, 409, a.text);
    assert.match(a.json.error, /^Episode 6 would move onto Morning Brew/);
    const now = await control('GET', 'state');
    assert.deepEqual([now.json.episodes, now.json.shows, now.json.rule_notices], [before.json.episodes, before.json.shows, before.json.rule_notices]);
    const first = await api('PUT', `/shows/${FERN}/rule`, { rule: saturdays(3), drafted: 'leave' }, pat);
    assert.deepEqual([first.status, first.json.error], [409, 'Another show has that time.']);
  });

  test('a series rule, a screener, bad bodies', async () => {
    const series = await api('PUT', `/shows/${FERN}/series/1/rule`, { rule: saturdays(2, '2026-03-28'), drafted: 'move' });
    assert.equal(series.status, 200, series.text);
    assert.deepEqual((await control('GET', 'state')).json.series[FERN][0].rule.starts_on, '2026-03-28');
    assert.equal((await api('PUT', `/shows/${FERN}/series/2/rule`, { rule: null })).status, 404);
    const sky = await signIn(station, 'sky', DEMO_PASSWORD);
    assert.equal((await api('PUT', `/shows/${FERN}/rule`, { rule: saturdays(3) }, sky)).status, 403);
    for (const [body, field] of [[{}, 'rule'], [{ rule: saturdays(3), drafted: 'maybe' }, 'drafted'], [{ rule: { start: 1 } }, 'starts_on']] as const) {
      const a = await api('PUT', `/shows/${FERN}/rule`, body);
      assert.equal(a.json.field, field, a.text);
    }
  });
});

describe('older stations', () => {
  test('1.0.4 takes rules but ignores change ids', async () => {
    await fixture('1.0.4');
    assert.equal((await api('PUT', `/shows/${FERN}/rule`, { rule: saturdays(3), drafted: 'leave', change: 'c-3' })).status, 200);
    const notice = (await api('GET', '/studio')).json.notices.at(-1);
    assert.equal(notice.change, undefined);
  });

  test('1.0.3 has no rule paths, and shows carry a weekly slot that a show save sets', async () => {
    await fixture('1.0.3');
    assert.equal((await api('POST', '/schedule/rule/preview', { rule: saturdays(3) })).status, 404);
    assert.equal((await api('PUT', `/shows/${FERN}/rule`, { rule: saturdays(3) })).status, 404);
    const read = (await api('GET', `/shows/${FERN}`)).json.show;
    assert.deepEqual([read.rule, read.slot], [null, { weekday: 5, start: 1200, minutes: 60 }]);
    const saved = await api('PUT', `/shows/${FERN}`, { ...read, slot: { weekday: 2, start: 1290, minutes: null } });
    assert.equal(saved.status, 200, saved.text);
    assert.deepEqual((await api('GET', `/shows/${FERN}`)).json.show.slot, { weekday: 2, start: 1290, minutes: 60 });
    assert.equal((await api('PUT', `/shows/${FERN}`, { slot: { weekday: 8, start: 0, minutes: 60 } })).json.field, 'slot');
  });
});

describe('the schedule control', () => {
  test('the seed: every show has series 1 with aired and drafted episodes', async () => {
    await control('POST', 'reset');
    const { episodes: all, series } = (await control('GET', 'state')).json;
    for (const slug of Object.keys(series)) {
      assert.deepEqual(series[slug].map((s: any) => s.number), [1]);
      assert.ok(all[slug].some((e: any) => e.aired_at !== null), `${slug} has aired`);
      assert.ok(all[slug].some((e: any) => e.aired_at === null), `${slug} has drafted`);
    }
  });

  test('a fixture that does not read is refused whole', async () => {
    await fixture();
    const before = (await control('GET', 'state')).json.episodes;
    for (const body of [{}, { shows: [{ slug: 'nobody' }] }, { shows: [{ slug: FERN, episodes: [{ number: 1 }] }] }, { shows: [{ slug: FERN, rule: { kind: 'x' } }] }]) {
      const a = await control('POST', 'schedule', body);
      assert.ok(a.status === 400 || a.status === 422, a.text);
    }
    assert.deepEqual((await control('GET', 'state')).json.episodes, before);
  });
});
