import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
const control = (path: string, body?: object) => call(station, 'POST', `/__demo/${path}`, { key: null, body });
const clock = (ms: number) => control('clock', { advance_ms: ms });
const studio = async () => (await call(station, 'GET', '/api/v1/studio')).json;
const post = (path: string, body: object = {}, key?: string) => call(station, 'POST', `/api/v1/${path}`, { body, key });
const host = { identity: 'src-kit', name: 'Kit Vale', role: 'source', slot: 3, on_air: false, source: { key: 'k-kit' } };

describe('the air', () => {
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => control('reset'));

  test('hand to automation and back; without playout the station refuses with its sentence', async () => {
    assert.equal((await post('playout/mode', { mode: 'auto' })).json.mode, 'auto');
    assert.equal((await post('playout/mode', { mode: 'live' })).json.mode, 'live');
    assert.equal((await post('playout/mode', { mode: 'loud' })).status, 400);
    await control('view', { mode: null });
    const refused = await post('playout/mode', { mode: 'auto' });
    assert.equal(refused.status, 409);
    assert.match(refused.json.error, /no playout layer/);
  });

  test('End show takes everyone off, fades the carts, and automation takes the air once the delay has played out', async () => {
    const a = await post('show/end');
    assert.equal(a.status, 200, a.text);
    assert.equal(a.json.off_air, 2);
    assert.equal(a.json.passed_to, null);
    assert.equal(a.json.automation_in_ms, 20_000);
    assert.ok(a.json.view.sources.every((s: any) => !s.on_air));
    assert.ok(a.json.view.carts.sounding.every((c: any) => c.stopping));
    assert.equal(a.json.view.mode, 'live');
    await clock(20_000);
    assert.equal((await studio()).mode, 'auto');
    assert.equal((await post('show/end')).json.automation_in_ms, 0);
    await control('view', { mode: null });
    assert.equal((await post('show/end')).json.automation_in_ms, null);
  });

  test('End show passes the air to a host standing by', async () => {
    await control('sources', host);
    await control('air/post', { source: 'k-kit', source_name: 'Kit Vale', standing_since_in_ms: -5000 });
    const a = await post('show/end');
    assert.equal(a.json.passed_to, 'Kit Vale');
    assert.equal(a.json.automation_in_ms, null);
    assert.equal(a.json.view.sources.find((s: any) => s.identity === 'src-kit').on_air, true);
    assert.equal(a.json.view.post.state, 'on_air');
  });

  test('the grace count puts the host on when it ends; a hold stops it, for running rights only', async () => {
    await control('sources', host);
    await control('air/post', { source: 'k-kit', source_name: 'Kit Vale', grace_in_ms: 30_000 });
    // Pat keeps the air, so the count does not take it from him.
    await post('desk/commands', { op: 'on_air', identity: 'pat-quill', on: false });
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    assert.equal((await call(station, 'POST', '/api/v1/air/post/hold', { key: pat })).status, 403);
    const rowan = await signIn(station, 'rowan', DEMO_PASSWORD);
    const held = await call(station, 'POST', '/api/v1/air/post/hold', { key: rowan });
    assert.equal(held.json.post.held_by, 'rowan');
    assert.equal((await call(station, 'POST', '/api/v1/air/post/hold', { key: rowan })).status, 409);
    await clock(40_000);
    assert.equal((await studio()).sources.find((s: any) => s.identity === 'src-kit').on_air, false);
    const released = await call(station, 'DELETE', '/api/v1/air/post/hold', {});
    assert.equal(released.json.post.held_by, null);
    assert.ok(released.json.post.grace_ends_ms >= released.json.now_ms);
  });

  test('a grace ends on air only while nobody keeps the air', async () => {
    await control('sources', host);
    await post('desk/commands', { op: 'on_air', identity: 'guest-ria', on: false });
    await control('air/post', { source: 'k-kit', source_name: 'Kit Vale', grace_in_ms: 10_000 });
    await clock(11_000);
    assert.equal((await studio()).sources.find((s: any) => s.identity === 'src-kit').on_air, false, 'Pat keeps the air');
    await post('desk/commands', { op: 'on_air', identity: 'pat-quill', on: false });
    const v = await studio();
    assert.equal(v.sources.find((s: any) => s.identity === 'src-kit').on_air, true);
    assert.equal(v.post.state, 'on_air');
  });

  test('go, not-yet and off-air refuse what does not apply', async () => {
    await control('sources', host);
    const cases: [string, number][] = [
      ['sources/k-none/go', 404],
      ['sources/k-kit/go', 409],
      ['sources/k-kit/not-yet', 409],
      ['sources/k-kit/off-air', 409],
    ];
    for (const [path, status] of cases) {
      const a = await post(path);
      assert.equal(a.status, status, path);
      assert.equal(typeof a.json.error, 'string', path);
    }
    await control('air/post', { source: 'k-kit', source_name: 'Kit Vale', late_in_ms: 60_000 });
    const stopped = await post('sources/k-kit/not-yet');
    assert.equal(stopped.json.post.late_ends_ms, undefined);
    const went = await post('sources/k-kit/go');
    assert.equal(went.json.sources.find((s: any) => s.identity === 'src-kit').on_air, true);
  });

  test('a lost link keeps the place, reconnects standing by while a presenter keeps the air, and runs out', async () => {
    await control('sources', { ...host, on_air: true });
    await control('air/post', { source: 'k-kit', source_name: 'Kit Vale', state: 'on_air' });
    await control('air/lose', { key: 'k-kit', keep_ms: 60_000 });
    let v = await studio();
    assert.equal(v.post.state, 'link_lost');
    assert.equal(v.post.link_lost.key_id, 'k-kit');
    assert.equal(v.sources.some((s: any) => s.identity === 'src-kit'), false);
    await control('air/reconnect', { key: 'k-kit' });
    v = await studio();
    assert.equal(v.post.state, 'standing_by');
    assert.equal(v.sources.find((s: any) => s.identity === 'source-k-kit').on_air, false);
    await clock(61_000);
    assert.equal((await studio()).post.link_lost, null);
  });

  test('let go answers whether automation covers', async () => {
    await post('desk/commands', { op: 'on_air', identity: 'pat-quill', on: false });
    await post('desk/commands', { op: 'on_air', identity: 'guest-ria', on: false });
    await control('sources', { ...host, on_air: true });
    await control('air/lose', { key: 'k-kit' });
    const v = await studio();
    assert.equal(v.post.link_lost.covered, true);
    assert.equal(v.mode, 'auto');
    const a = await post('sources/k-kit/off-air');
    assert.deepEqual(a.json, { covered: true });
    assert.equal((await studio()).post.link_lost, null);
  });
});
