import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, contract, signIn, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());
beforeEach(() => control('POST', 'reset'));

function control(method: string, path: string, body?: object) {
  return call(station, method, `/__demo/${path}`, { key: null, body });
}
const studio = async () => (await call(station, 'GET', '/api/v1/studio')).json;
/** The view with its instants and levels blanked: two seeds a moment apart differ only there (levels move with the clock). */
const untimed = (v: unknown) => JSON.parse(JSON.stringify(v, (k, x) => ((k.endsWith('_ms') || k.startsWith('lufs')) && typeof x === 'number' ? 0 : x)));

describe('control API', () => {
  test('reset brings back the seed: the studio, the accounts and no sign-ins', async () => {
    const seeded = await studio();
    const key = await signIn(station, 'pat', DEMO_PASSWORD);
    await control('POST', 'view', { station: 'Other FM', callers: [] });
    await control('POST', 'station', { version: '0.9.0' });
    await control('POST', 'reset');
    assert.deepEqual(untimed(await studio()), untimed(seeded));
    assert.equal((await call(station, 'GET', '/health', { key: null })).json.version, '1.1.0');
    assert.equal((await call(station, 'GET', '/api/v1/sessions/me', { key })).status, 401);
  });

  test('the seed is a live studio: a show on air, a presenter and a guest on strips, a caller waiting', async () => {
    const v = await studio();
    assert.equal(v.station, 'Demo FM');
    assert.equal(v.step.on_air, true);
    assert.deepEqual(v.sources.filter((s: any) => s.on_air).map((s: any) => s.role), ['presenter', 'guest']);
    assert.deepEqual(v.callers.map((c: any) => c.state), ['waiting']);
    assert.ok(v.step.next.start_ms > v.now_ms);
    const { shows } = (await call(station, 'GET', '/api/v1/shows')).json;
    const onAir = shows.find((s: any) => s.slug === v.step.show.slug);
    assert.ok(onAir.next_on.start * 1000 <= v.now_ms, 'the show on air is on the schedule now');
    assert.ok(shows.length >= 4 && shows.every((s: any) => s.next_on.on), 'every show has a date this week');
  });

  test('view fields are set whole; unknown fields and the clock are refused', async () => {
    const set = await control('POST', 'view', { default_fallback: true, mode: null });
    assert.equal(set.status, 200);
    const v = await studio();
    assert.deepEqual([v.default_fallback, v.mode], [true, null]);
    for (const [body, field] of [[{ nonsense: 1 }, 'nonsense'], [{ now_ms: 5 }, 'now_ms']] as const) {
      const a = await control('POST', 'view', body);
      assert.deepEqual([a.status, a.json.field], [400, field]);
    }
  });

  test('a caller brought in waits at the end of the queue', async () => {
    const a = await control('POST', 'callers', { name: 'Viv', topic: 'Parking' });
    assert.equal(a.status, 201);
    const { callers } = await studio();
    assert.equal(callers.length, 2);
    assert.deepEqual(untimed(callers[1]), untimed(a.json.caller));
    assert.deepEqual([a.json.caller.name, a.json.caller.state, a.json.caller.ordinal], ['Viv', 'waiting', 2]);
  });

  test('the clock moves the view and the station version shows in /health', async () => {
    const before = (await studio()).now_ms;
    await control('POST', 'clock', { advance_ms: 3_600_000 });
    assert.ok((await studio()).now_ms - before >= 3_600_000);
    await control('POST', 'station', { version: '1.0.4', setup: { status: 'pending', missing: ['Station time zone'] } });
    assert.equal((await call(station, 'GET', '/health', { key: null })).json.version, '1.0.4');
    assert.deepEqual((await call(station, 'GET', '/api/v1/setup')).json, { status: 'pending', missing: ['Station time zone'] });
  });

  test('on-air puts a show on air at its own step, takes it off keeping its step, and refuses unknown shows', async () => {
    const put = await control('POST', 'on-air', { slug: 'night-shift' });
    assert.equal(put.status, 200);
    let v = await studio();
    assert.deepEqual([v.step.show.slug, v.step.step, v.step.on_air, v.show.title], ['night-shift', 'solo', true, 'Night Shift']);
    assert.notEqual(v.step.next?.slug, 'night-shift');
    await control('POST', 'on-air', { slug: null });
    v = await studio();
    assert.deepEqual([v.step.show.slug, v.step.step, v.step.on_air], ['night-shift', 'solo', false]);
    for (const slug of ['no-such-show', undefined, 7]) {
      const a = await control('POST', 'on-air', { slug });
      assert.deepEqual([a.status, a.json.field], [400, 'slug'], String(slug));
    }
  });

  test('unknown control paths answer 404, wrong methods 405', async () => {
    assert.equal((await control('POST', 'nothing')).status, 404);
    assert.equal((await control('GET', 'reset')).status, 405);
  });
});

describe('faults for the next request', () => {
  test('each kind of fault answers once, then the station is itself again', async () => {
    const cases: [string, object, (a: Awaited<ReturnType<typeof call>>) => void][] = [
      ['status', { status: 503 }, (a) => {
        assert.equal(a.status, 503);
        assert.equal(typeof a.json.error, 'string');
      }],
      ['status with its error', { status: 422, error: 'No.' }, (a) => assert.deepEqual([a.status, a.json], [422, { error: 'No.' }])],
      ['plain-text body', { status: 502, body: 'Bad gateway from a proxy' }, (a) => {
        assert.deepEqual([a.status, a.text], [502, 'Bad gateway from a proxy']);
        assert.match(a.headers.get('content-type')!, /^text\/plain/);
      }],
      ['no content', { status: 204 }, (a) => assert.deepEqual([a.status, a.text], [204, ''])],
      ['login redirect', { login: true }, (a) => {
        assert.equal(a.status, 302);
        assert.ok(a.headers.get('location')!.includes(contract.login_marker));
      }],
    ];
    for (const [what, fault, check] of cases) {
      assert.equal((await control('POST', 'next', fault)).status, 201, what);
      check(await call(station, 'GET', '/api/v1/carts'));
      assert.equal((await call(station, 'GET', '/api/v1/carts')).status, 200, `${what}: only once`);
    }
  });

  test('a delay holds the answer, then answers normally', async () => {
    await control('POST', 'next', { delay_ms: 150 });
    const t0 = performance.now();
    const a = await call(station, 'GET', '/api/v1/carts');
    assert.equal(a.status, 200);
    assert.ok(performance.now() - t0 >= 140);
  });

  test('a fault with a path waits for a request to that path; faults queue in order', async () => {
    await control('POST', 'next', { path: '/api/v1/sessions', status: 404 });
    await control('POST', 'next', { path: '/api/v1/sessions', status: 405 });
    assert.equal((await call(station, 'GET', '/health', { key: null })).status, 200);
    assert.equal((await call(station, 'GET', '/api/v1/carts')).status, 200);
    const signIns = [];
    for (let i = 0; i < 3; i++) {
      signIns.push((await call(station, 'POST', '/api/v1/sessions', { key: contract.sign_in_word, body: { password: DEMO_PASSWORD, username: 'pat' } })).status);
    }
    assert.deepEqual(signIns, [404, 405, 201]);
  });

  test('bad faults are refused, and DELETE clears the queue', async () => {
    for (const [body, field] of [[{ status: 99 }, 'status'], [{ delay_ms: -1 }, 'delay_ms'], [{}, undefined]] as const) {
      const a = await control('POST', 'next', body);
      assert.deepEqual([a.status, a.json.field], [400, field], JSON.stringify(body));
    }
    await control('POST', 'next', { status: 500 });
    await control('DELETE', 'next');
    assert.equal((await call(station, 'GET', '/api/v1/carts')).status, 200);
  });
});
