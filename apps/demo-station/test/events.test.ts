import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, EventReader, signIn, start } from './support.ts';

const VIEW_FIELDS = [
  'now_ms', 'station', 'mode', 'step', 'sources', 'callers', 'desk', 'post', 'seats', 'show', 'carts',
  'chat', 'notices', 'audience', 'listener_delay', 'default_fallback', 'desk_taking_callers',
];

let station: DemoStation;
const readers: EventReader[] = [];
async function open(key?: string): Promise<EventReader> {
  const r = await EventReader.open(station, key);
  readers.push(r);
  return r;
}
const control = (path: string, body?: object) => call(station, 'POST', `/__demo/${path}`, { key: null, body });

describe('studio events stream', () => {
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => control('reset'));
  afterEach(() => { for (const r of readers.splice(0)) r.stop(); });

  test('each event is data: lines then a blank line, carrying one whole view', async () => {
    const r = await open();
    assert.equal(r.status, 200);
    assert.match(r.contentType ?? '', /^text\/event-stream/);
    await r.next();
    await control('callers', { name: 'Viv' });
    await r.next((v) => v.callers.length === 2);

    const events = r.raw.split('\n\n');
    assert.equal(events.pop(), '', 'the text ends with a blank line');
    assert.equal(events.length, 2);
    for (const event of events) {
      const lines = event.split('\n');
      assert.ok(lines.every((l) => l.startsWith('data:')), event.slice(0, 80));
      const view = JSON.parse(lines.map((l) => l.slice(5).trimStart()).join('\n'));
      assert.deepEqual(Object.keys(view), VIEW_FIELDS);
    }
  });

  test('a change reaches every open stream, each seen by its own sign-in', async () => {
    const sky = await signIn(station, 'sky', DEMO_PASSWORD);
    const [asStation, asScreener] = [await open(), await open(sky)];
    assert.equal((await asStation.next()).step.may_change, true);
    assert.equal((await asScreener.next()).step.may_change, false);

    const put = await call(station, 'PUT', '/api/v1/shows/live-from-the-fern/step', { body: { step: 'full' } });
    assert.equal(put.json.station.step, 'full');
    for (const r of [asStation, asScreener]) await r.next((v) => v.step.step === 'full');

    await control('view', { audience: null });
    for (const r of [asStation, asScreener]) await r.next((v) => v.audience === null);
    assert.equal(station.streams, 2);
  });

  test('without a valid key the stream is refused with 401 and a JSON error', async () => {
    const a = await call(station, 'GET', '/api/v1/studio/events', { key: 'qfs_unknown' });
    assert.equal(a.status, 401);
    assert.equal(typeof a.json.error, 'string');
  });

  test('a stream ends when its sign-in is given back or runs out; others go on', async () => {
    const [given, lapsing] = [await signIn(station, 'pat', DEMO_PASSWORD), await signIn(station, 'ada', DEMO_PASSWORD)];
    const [r1, r2, keyed] = [await open(given), await open(lapsing), await open()];
    await Promise.all([r1.next(), r2.next(), keyed.next()]);

    await call(station, 'DELETE', '/api/v1/sessions/me', { key: given });
    assert.equal(await r1.closed(), 'end');
    assert.equal(r2.ended, 'open');

    await control('clock', { advance_ms: 31 * 86_400_000 });
    assert.equal(await r2.closed(), 'end');
    const after = await keyed.next();
    assert.ok(after.now_ms > Date.now() + 30 * 86_400_000, 'the view follows the station clock');
  });

  test('the control API drops every stream, cleanly or cut, and new ones open', async () => {
    for (const [cut, how] of [[false, 'end'], [true, 'error']] as const) {
      const [a, b] = [await open(), await open()];
      await Promise.all([a.next(), b.next()]);
      const dropped = await control('streams/drop', { cut });
      assert.equal(dropped.json.dropped, 2);
      assert.deepEqual([await a.closed(), await b.closed()], [how, how]);
    }
    await (await open()).next();
  });
});

describe('the ticking clock', () => {
  before(async () => { station = await start({ tickMs: 30 }); });
  after(() => station.close());
  afterEach(() => { for (const r of readers.splice(0)) r.stop(); });

  test('pushes a fresh view on every tick and never closes the stream', async () => {
    const r = await open();
    const first = (await r.next()).now_ms;
    let last = first;
    for (let i = 0; i < 8; i++) {
      const v = await r.next();
      assert.ok(v.now_ms >= last);
      last = v.now_ms;
    }
    assert.ok(last > first, 'the clock moved');
    assert.equal(r.ended, 'open');
  });
});
