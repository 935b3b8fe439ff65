import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { breachesOf, IDENT, type Played, type Rules } from '../src/areas/automation.ts';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());

const H = 3_600_000;
const M = 60_000;
const control = (method: string, path: string, body?: object) => call(station, method, `/__demo/${path}`, { key: null, body });
const api = (method: string, path: string, body?: object, key?: string) => call(station, method, `/api/v1${path}`, { body, key });
const now = async () => (await control('POST', 'clock', { advance_ms: 0 })).json.now_ms as number;
const logOf = async (from: number, to: number) => {
  const a = await api('GET', `/schedule/log?from_ms=${from}&to_ms=${to}`);
  assert.equal(a.status, 200, a.text);
  return a.json.items as any[];
};
const usStation = (on: boolean) => api('PUT', '/retention', {
  preset: on ? 'us_webcaster' : 'none', broadcast_licence: false, us_statutory_licence: on, by: 'Ada',
});

describe('the US complement rules and the separations, track by track', () => {
  // Tracks three minutes apart, the latest last; `A1` is a track of album A by the artist of its letter pair.
  const at = 10 * H;
  const seq = (names: string[], gap = 3 * M): Played[] => names.map((n, i) => ({
    planned_at_ms: at - (names.length - i) * gap, kind: n === 'id' ? 'cart' : 'track', track: n,
    artist: n === 'id' ? null : `artist ${n[0] === 'A' || n[0] === 'B' ? 'X' : n[0]}`, album: n === 'id' ? null : `album ${n[0]}`,
  }));
  const next = (n: string): Played => ({ planned_at_ms: at, kind: 'track', track: n, artist: `artist ${n[0] === 'A' || n[0] === 'B' ? 'X' : n[0]}`, album: `album ${n[0]}` });
  const usOnly: Rules = { separations: { song: 0, artist: 0, album: 0 }, us: true };
  const cases: [string, Played[], string, Rules, string[]][] = [
    ['a third from one album in a row', seq(['A1', 'A2']), 'A3', usOnly, ['More than 2 in a row from one album (US)']],
    ['a cart between does not end the row', seq(['A1', 'id', 'A2']), 'A3', usOnly, ['More than 2 in a row from one album (US)']],
    ['a fourth from one album in three hours', seq(['A1', 'C1', 'A2', 'D1', 'A3', 'C2']), 'A4', usOnly, ['More than 3 from one album in three hours (US)']],
    ['the first of them out of the window', seq(['A1', 'C1', 'A2', 'D1', 'A3', 'C2'], 40 * M), 'A4', usOnly, []],
    ['a fifth by one artist in three hours, on two albums', seq(['A1', 'C1', 'B1', 'D1', 'A2', 'C2', 'B2', 'D2']), 'B3', usOnly, ['More than 4 by one artist in three hours (US)']],
    ['a fourth by one artist in a row', seq(['A1', 'B1', 'A2']), 'B2', usOnly, ['More than 3 in a row by one artist (US)']],
    ['three in a row by one artist is allowed', seq(['C1', 'A1', 'B1']), 'A2', usOnly, []],
    ['not a US station', seq(['A1', 'A2']), 'A3', { ...usOnly, us: false }, []],
    ['the separations', seq(['A1', 'C1']), 'A1', { separations: { song: 120, artist: 20, album: 40 }, us: false },
      ['Song separation (2 h)', 'Artist separation (20 min)', 'Album separation (40 min)']],
    ['separations that have run out', seq(['A1', 'C1'], 15 * M), 'A2', { separations: { song: 120, artist: 20, album: 40 }, us: false },
      ['Album separation (40 min)']],
  ];
  for (const [what, prior, candidate, rules, expected] of cases) {
    test(what, () => assert.deepEqual(breachesOf(next(candidate), prior, rules), expected));
  }
});

describe('the automation log', () => {
  beforeEach(async () => {
    await control('POST', 'reset');
  });

  test('the seed fills the next 26 hours, and so does each move of the clock', async () => {
    let t = await now();
    let items = await logOf(t - H, t + 30 * H);
    assert.ok(items[0].planned_at_ms <= t + 5 * M);
    assert.ok(items.at(-1).planned_at_ms >= t + 25 * H && items.at(-1).planned_at_ms < t + 26 * H, 'planned to 26 hours ahead');
    assert.ok(items.filter((i) => i.planned_at_ms > t).every((i) => i.status === 'planned' && (i.kind === 'cart' || i.title)));
    await control('POST', 'clock', { advance_ms: 2 * 86_400_000 });
    t = await now();
    items = await logOf(t, t + 30 * H);
    assert.ok(items.length > 300 && items.at(-1).planned_at_ms >= t + 25 * H);
    // What was planned before the move has played by now.
    assert.ok((await logOf(t - 49 * H, t - 47 * H)).every((i) => i.status === 'played'));
    // A clock moved back to a year ago fills that year's next 26 hours too.
    await control('POST', 'clock', { advance_ms: -365 * 86_400_000 });
    t = await now();
    items = await logOf(t, t + 30 * H);
    assert.ok(items[0].planned_at_ms < t + 5 * M && items.at(-1).planned_at_ms >= t + 25 * H);
  });

  test('generation marks the separations it must break; on a US station it never breaks the licence and lists the gaps', async () => {
    const tracks = [
      ...[1, 2, 3, 4].map((n) => ({ id: `a${n}`, title: `A${n}`, artist: 'X', album: 'A' })),
      ...[1, 2, 3].map((n) => ({ id: `b${n}`, title: `B${n}`, artist: 'X', album: 'B' })),
      ...[1, 2, 3].map((n) => ({ id: `c${n}`, title: `C${n}`, artist: 'Y', album: 'C' })),
      ...[1, 2].map((n) => ({ id: `d${n}`, title: `D${n}`, artist: 'Z', album: 'D' })),
    ].map((t) => ({ ...t, category: 'Current', duration_ms: 240_000 }));
    await control('POST', 'automation', { tracks, clear: true, clocks: { daytime: ['Current'], late: ['Current'], overnight: ['Current'] } });
    const t = await now();
    const generateNow = () => api('POST', '/schedule/generate', { from_ms: t + H, to_ms: t + 4 * H });

    const free = await generateNow();
    assert.equal(free.status, 200, free.text);
    assert.deepEqual(free.json.gaps, [], 'without the licence every slot is filled');
    const marked = free.json.items.flatMap((x: any) => x.breaches);
    assert.ok(marked.length > 0 && !marked.some((b: string) => b.endsWith('(US)')), 'a separation broken to fill a slot is marked');

    assert.equal((await usStation(true)).status, 200);
    const answer = await generateNow();
    assert.equal(answer.status, 200, answer.text);
    const items = await logOf(t + H, t + 4 * H);
    const album = new Map(tracks.map((x) => [x.title, x.album]));
    const artist = new Map(tracks.map((x) => [x.title, x.artist]));
    for (const [i, item] of items.entries()) {
      const window = items.slice(0, i + 1).filter((x) => x.planned_at_ms > item.planned_at_ms - 3 * H);
      assert.ok(window.filter((x) => album.get(x.title) === album.get(item.title)).length <= 3, `${item.title}: 3 per album`);
      assert.ok(window.filter((x) => artist.get(x.title) === artist.get(item.title)).length <= 4, `${item.title}: 4 per artist`);
      assert.ok(i < 2 || !items.slice(i - 2, i + 1).every((x) => album.get(x.title) === album.get(item.title)), `${item.title}: 2 in a row`);
      assert.ok(i < 3 || !items.slice(i - 3, i + 1).every((x) => artist.get(x.title) === artist.get(item.title)), `${item.title}: 3 in a row`);
      assert.ok(!item.breaches.some((b: string) => b.endsWith('(US)')), `${item.title}: ${item.breaches}`);
    }
    assert.ok(answer.json.gaps.length > 0);
    for (const g of answer.json.gaps) {
      assert.ok(Number.isInteger(g.slot) && g.slot >= 0 && g.at_ms >= t + H && g.at_ms < t + 4 * H);
      assert.equal(g.reason, 'Every Current track would break the US statutory licence.');
    }
  });

  test('generation starts at the later of its start and now; hours that have passed are refused', async () => {
    const t = await now();
    const past = await api('POST', '/schedule/generate', { from_ms: t - 2 * H, to_ms: t - H });
    assert.equal(past.status, 409);
    assert.equal(past.json.error, 'These hours have passed; only hours to come can be generated.');
    const since = await logOf(t - 3 * H, t - H);
    // The next hours may be overnight ones, whose seed clock has no New music:
    // here it asks for it as the late clock does, whatever the hour.
    await control('POST', 'automation', {
      clocks: { overnight: [IDENT, 'Recurrent', 'Gold', 'Current', 'Recurrent', 'Gold', 'New music', 'Recurrent', IDENT, 'Gold', 'Current', 'Recurrent', 'Gold', 'Recurrent'] },
    });
    const half = await api('POST', '/schedule/generate', { from_ms: t - H, to_ms: t + H });
    assert.equal(half.status, 200, half.text);
    assert.ok(half.json.items.length > 10 && half.json.items.every((i: any) => i.planned_at_ms >= t));
    assert.deepEqual(await logOf(t - 3 * H, t - H), since);
    // The clocks ask for New music, which the library lacks.
    assert.ok(half.json.gaps.some((g: any) => g.reason === 'The library has no New music tracks.'));
  });

  test('swaps: a separation break only with force, a US break never; removing; the refusals', async () => {
    const tracks = [
      ...[1, 2, 3, 4, 5, 6, 7, 8].map((n) => ({ id: `t${n}`, title: `T${n}`, artist: `Artist ${n}`, album: `Album ${n}`, category: 'Current' })),
      ...[1, 2, 3].map((n) => ({ id: `a${n}`, title: `A${n}`, artist: 'X', album: 'A', category: 'Spare' })),
      { id: 'off', title: 'Off', artist: 'Nobody', album: 'None', category: 'Spare', enabled: false },
    ];
    await control('POST', 'automation', { tracks, clear: true, clocks: { daytime: ['Current'], late: ['Current'], overnight: ['Current'] } });
    const t = await now();
    await api('POST', '/schedule/generate', { from_ms: t + H, to_ms: t + 2 * H });
    const [i1, i2, i3, i4] = await logOf(t + H, t + 2 * H);
    const put = (id: string, track: string, force?: boolean) => api('PUT', `/schedule/log/${id}`, { track, ...(force === undefined ? {} : { force }) });

    // i2 by the artist of i1: the station's separation, refused until forced.
    const same = tracks.find((x) => x.title === i1.title)!;
    await control('POST', 'automation', { tracks: [...tracks, { ...same, id: 'twin', title: 'Twin', album: 'Twins' }] });
    const refused = await put(i2.id, 'twin');
    assert.equal(refused.status, 409);
    assert.match(refused.json.error, /^Twin by Artist \d breaks the artist separation \(20 min\) here\. Send force to accept the break\.$/);
    const forced = await put(i2.id, 'twin', true);
    assert.equal(forced.status, 200, forced.text);
    assert.deepEqual(forced.json.breaches, ['Artist separation (20 min)']);

    // Two from album A in a row, then a US station: a third is never accepted, and its refusal does not offer force.
    assert.equal((await put(i3.id, 'a1', true)).status, 200);
    assert.equal((await put(i4.id, 'a2', true)).status, 200);
    assert.equal((await usStation(true)).status, 200);
    const items = await logOf(t + H, t + 2 * H);
    const i5 = items[4];
    for (const force of [false, true]) {
      const us = await put(i5.id, 'a3', force);
      assert.equal(us.status, 409, us.text);
      assert.doesNotMatch(us.json.error, /force/);
      assert.match(us.json.error, /US statutory licence/);
    }
    assert.equal((await logOf(t + H, t + 2 * H))[4].title, i5.title, 'a refused swap changes nothing');

    const sky = await signIn(station, 'sky', DEMO_PASSWORD);
    const refusals: [string, () => Promise<{ status: number; json: any }>, number][] = [
      ['no such track', () => put(i5.id, 'nope'), 422],
      ['a track out of rotation', () => put(i5.id, 'off'), 422],
      ['no such item', () => put('log-0', 't1'), 404],
      ['a screener', () => api('PUT', `/schedule/log/${i5.id}`, { track: 't1' }, sky), 403],
      ['a screener generating', () => api('POST', '/schedule/generate', { from_ms: t + H, to_ms: t + 2 * H }, sky), 403],
      ['force that is not a truth value', () => put(i5.id, 't1', 'yes' as never), 400],
      ['a span backwards', () => api('POST', '/schedule/generate', { from_ms: t + 2 * H, to_ms: t + H }), 400],
    ];
    for (const [what, run, status] of refusals) {
      const a = await run();
      assert.equal(a.status, status, what);
      assert.ok(a.json.error, what);
    }

    assert.equal((await api('DELETE', `/schedule/log/${i5.id}`)).status, 204);
    assert.ok(!(await logOf(t + H, t + 2 * H)).some((x) => x.id === i5.id));
    assert.equal((await api('DELETE', `/schedule/log/${i5.id}`)).status, 404);
    // Once an item has started it stays as it went out.
    await control('POST', 'clock', { advance_ms: H + 30 * M });
    const played = await api('DELETE', `/schedule/log/${i1.id}`);
    assert.equal(played.status, 409);
    assert.equal((await put(i1.id, 't1')).status, 409);
  });
});
