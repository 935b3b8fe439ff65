import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { FADE_MS, REFUSALS } from '../src/areas/carts-play.ts';
import { DEMO_PASSWORD, ON_AIR_SLUG } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, EventReader, signIn, start } from './support.ts';

let station: DemoStation;
const readers: EventReader[] = [];
const control = (path: string, body?: object) => call(station, 'POST', `/__demo/${path}`, { key: null, body });
const carts = (body: object, key?: string) => call(station, 'POST', '/api/v1/carts/commands', { body, key });
const clock = (ms: number) => control('clock', { advance_ms: ms });
const studio = async () => (await call(station, 'GET', '/api/v1/studio')).json;
const sounding = (view: any) => view.carts.sounding.map((e: any) => `${e.cart}${e.cue ? ' cue' : ''}${e.stopping ? ' stopping' : ''}`);
const catalogue = async (show?: string) => (await call(station, 'GET', `/api/v1/carts${show ? `?show=${show}` : ''}`)).json;

describe('the carts', () => {
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => control('reset'));
  afterEach(() => { for (const r of readers.splice(0)) r.stop(); });

  test('each command answers the view and reaches every stream', async () => {
    const r = await EventReader.open(station);
    readers.push(r);
    await r.next();
    // The seed has the talk bed looping.
    const cases: [object, string[]][] = [
      [{ op: 'toggle', cart: 'station-1-1' }, ['station-2-1', 'station-1-1']],
      [{ op: 'cue', cart: 'station-3-1' }, ['station-2-1', 'station-1-1', 'station-3-1 cue']],
      [{ op: 'cue', cart: 'station-3-2' }, ['station-2-1', 'station-1-1', 'station-3-2 cue']],
      [{ op: 'stop_last' }, ['station-2-1', 'station-3-2 cue']],
      [{ op: 'toggle', cart: 'station-2-1' }, ['station-3-2 cue']],
      [{ op: 'toggle', cart: 'station-2-2' }, ['station-3-2 cue', 'station-2-2']],
      [{ op: 'clear_cue' }, ['station-2-2']],
      [{ op: 'fade_all' }, ['station-2-2 stopping']],
    ];
    for (const [body, expected] of cases) {
      const a = await carts(body);
      assert.equal(a.status, 200, a.text);
      assert.deepEqual(sounding(a.json), expected, JSON.stringify(body));
      const heard = await r.next((v) => JSON.stringify(sounding(v)) === JSON.stringify(expected));
      assert.deepEqual(sounding(heard), expected);
    }
  });

  test('sounds run on the station’s clock: a one-shot ends after its length, a bed loops, a fade ends all', async () => {
    const fired = (await carts({ op: 'toggle', cart: 'station-1-1' })).json;
    const shot = fired.carts.sounding.find((e: any) => e.cart === 'station-1-1');
    assert.equal(shot.ends_ms - shot.started_ms, 5000);
    assert.equal(fired.carts.sounding.find((e: any) => e.cart === 'station-2-1').ends_ms, null);
    await clock(4000);
    assert.deepEqual(sounding(await studio()), ['station-2-1', 'station-1-1']);
    await clock(1000);
    assert.deepEqual(sounding(await studio()), ['station-2-1']);
    await clock(3_600_000);
    assert.deepEqual(sounding(await studio()), ['station-2-1'], 'a bed loops until it is stopped');
    await carts({ op: 'fade_all' });
    await clock(FADE_MS);
    assert.deepEqual(sounding(await studio()), []);
  });

  test('the beds duck under an open mic or a sweeper', async () => {
    // The seed: Pat and Ria on air, the talk bed looping.
    let view = await studio();
    assert.deepEqual([view.carts.mic_open, view.carts.ducked], [true, true]);
    for (const identity of ['pat-quill', 'guest-ria']) {
      await call(station, 'POST', '/api/v1/desk/commands', { body: { op: 'mute', identity, on: true } });
    }
    view = await studio();
    assert.deepEqual([view.carts.mic_open, view.carts.ducked], [false, false]);
    view = (await carts({ op: 'toggle', cart: 'station-3-1' })).json;
    assert.equal(view.carts.ducked, true, 'a sweeper ducks the bed');
    view = (await carts({ op: 'toggle', cart: 'station-2-1' })).json;
    assert.equal(view.carts.ducked, false, 'no bed, nothing ducked');
  });

  test('refusals carry the station’s sentence and the right status, and change nothing', async () => {
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    await call(station, 'PUT', '/api/v1/sessions/me/mode', { key: pat, body: { preparing: true } });
    const before = sounding(await studio());
    const cases: [object, string | undefined, number, string][] = [
      [{ op: 'sing' }, undefined, 400, 'The carts have no command sing.'],
      [{ op: 'toggle' }, undefined, 400, 'Give the cart’s id as text.'],
      [{ op: 'toggle', cart: 'nope' }, undefined, 404, REFUSALS.unknown('nope')],
      [{ op: 'toggle', cart: `${ON_AIR_SLUG}-4-3` }, undefined, 409, REFUSALS.noFile('Big finish')],
      [{ op: 'toggle', cart: 'station-1-1' }, pat, 409, REFUSALS.preparing],
      [{ op: 'stop_last' }, pat, 409, REFUSALS.preparing],
    ];
    for (const [body, key, status, error] of cases) {
      const a = await carts(body, key);
      assert.equal(a.status, status, `${JSON.stringify(body)}: ${a.text}`);
      assert.equal(a.json.error, error);
    }
    await control('desk', { reachable: false, error: 'The desk’s engine has stopped.' });
    const down = await carts({ op: 'toggle', cart: 'station-1-1' });
    assert.deepEqual([down.status, down.json.error], [503, 'The desk’s engine has stopped.']);
    const view = await studio();
    assert.deepEqual([view.carts.desk, view.carts.desk_error], [false, 'The desk’s engine has stopped.']);
    await control('desk', { reachable: true });
    await control('carts', { desk_error: 'The cart player is restarting.' });
    assert.equal((await carts({ op: 'fade_all' })).status, 503);
    assert.deepEqual(sounding(await studio()), before);
  });

  test('the controls change the catalogue and bump its version; the status goes and comes back', async () => {
    const v0 = (await catalogue()).version;
    const answer = await control('carts', {
      bank: { number: 2, show: ON_AIR_SLUG, name: 'Fern beds', colour_slot: 4, carts: [{ label: 'Fern bed', mode: 'bed', duration_ms: 90_000 }] },
    });
    assert.equal(answer.status, 200, answer.text);
    const mine = await catalogue(ON_AIR_SLUG);
    assert.equal(mine.version, v0 + 1);
    assert.deepEqual(mine.banks.filter((b: any) => b.number === 2).map((b: any) => b.show), [null, ON_AIR_SLUG]);
    assert.deepEqual((await catalogue()).banks.filter((b: any) => b.number === 2).map((b: any) => b.show), [null], 'another show sees the station’s');
    assert.equal((await studio()).carts.version, v0 + 1, 'the status carries the same version');

    await control('carts', { lost: 'station-1-2' });
    assert.ok((await studio()).carts.missing.includes('station-1-2'));
    assert.equal((await carts({ op: 'toggle', cart: 'station-1-2' })).status, 409);
    await control('carts', { relinked: 'station-1-2' });
    assert.ok(!(await studio()).carts.missing.includes('station-1-2'));
    assert.equal((await carts({ op: 'toggle', cart: 'station-1-2' })).status, 200);

    await control('carts', { importing: [3, 12] });
    assert.deepEqual((await studio()).carts.importing, [3, 12]);
    assert.equal((await catalogue()).version, v0 + 4);

    await control('carts', { status: false });
    assert.equal((await studio()).carts ?? null, null);
    assert.equal((await carts({ op: 'fade_all' })).status, 409);
    await control('carts', { status: true });
    assert.deepEqual((await studio()).carts.sounding, []);

    for (const body of [{ bank: { number: 6, name: 'x' } }, { lost: 'nope' }, { importing: [5, 2] }, { colour: 1 }]) {
      const bad = await control('carts', body);
      assert.equal(bad.status, 400, JSON.stringify(body));
    }
  });
});
