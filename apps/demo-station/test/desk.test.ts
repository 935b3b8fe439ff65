import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { imageSize, THUMBS } from '../src/areas/desk-pictures.ts';
import { RESTART_WORDS } from '../src/areas/desk.ts';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, EventReader, signIn, start } from './support.ts';

let station: DemoStation;
const readers: EventReader[] = [];
const control = (path: string, body?: object) => call(station, 'POST', `/__demo/${path}`, { key: null, body });
const desk = (body: object, key?: string) => call(station, 'POST', '/api/v1/desk/commands', { body, key });
const clock = (ms: number) => control('clock', { advance_ms: ms });
const studio = async () => (await call(station, 'GET', '/api/v1/studio')).json;
const source = (view: any, identity: string) => view.sources.find((s: any) => s.identity === identity);
const PICTURE = { mode: { mode: 'auto' }, shot: 'slate', identity: null, cameras: ['pat-quill', 'guest-ria'], hls: true, still: false };

describe('the desk', () => {
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => control('reset'));
  afterEach(() => { for (const r of readers.splice(0)) r.stop(); });

  test('each command changes the studio, answers the view and reaches every stream', async () => {
    const r = await EventReader.open(station);
    readers.push(r);
    await r.next();
    const cases: [object, (v: any) => unknown, unknown][] = [
      [{ op: 'on_air', identity: 'guest-ria', on: false }, (v) => source(v, 'guest-ria').on_air, false],
      [{ op: 'cue', identity: 'guest-ria', on: true }, (v) => source(v, 'guest-ria').cue, true],
      [{ op: 'mute', identity: 'pat-quill', on: true }, (v) => source(v, 'pat-quill').mute, true],
      [{ op: 'dump' }, (v) => v.desk.delay.dumps, 1],
    ];
    for (const [body, read, expected] of cases) {
      const a = await desk(body);
      assert.equal(a.status, 200, a.text);
      assert.equal(read(a.json), expected, JSON.stringify(body));
      assert.equal(read(await r.next((v) => read(v) === expected)), expected);
    }
  });

  test('refusals carry the station’s sentence, and the right status', async () => {
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    await call(station, 'PUT', '/api/v1/sessions/me/mode', { key: pat, body: { preparing: true } });
    const cases: [object, string | undefined, number, string | undefined][] = [
      [{ op: 'sing' }, undefined, 400, 'op'],
      [{}, undefined, 400, 'op'],
      [{ op: 'on_air', identity: 'nobody', on: true }, undefined, 400, 'identity'],
      [{ op: 'mute', identity: 'pat-quill', on: 'yes' }, undefined, 400, 'on'],
      [{ op: 'talk_to', identity: 'pat-quill', to: 'nobody', on: true }, undefined, 400, 'to'],
      [{ op: 'picture', mode: 'dark' }, undefined, 400, 'mode'],
      [{ op: 'on_air', identity: 'guest-ria', on: false }, pat, 409, undefined],
      [{ op: 'picture', mode: 'slate' }, undefined, 409, undefined],
    ];
    for (const [body, key, status, field] of cases) {
      const a = await desk(body, key);
      assert.equal(a.status, status, `${JSON.stringify(body)}: ${a.text}`);
      assert.equal(typeof a.json.error, 'string');
      assert.equal(a.json.field, field);
    }
    await control('desk', { reachable: false, error: 'The desk’s mixer does not answer.' });
    const silent = await desk({ op: 'dump' });
    assert.deepEqual([silent.status, silent.json.error], [503, 'The desk’s mixer does not answer.']);
    assert.equal((await studio()).desk.delay, null, 'no delay facts from a desk that does not answer');
    assert.equal((await studio()).sources.find((s: any) => s.identity === 'guest-ria').on_air, true, 'nothing changed');
  });

  test('levels wander with the clock, not linked gives none, and a control freezes them', async () => {
    const seen = new Set<number>();
    for (let i = 0; i < 6; i++) {
      const v = await studio();
      const lufs = source(v, 'pat-quill').lufs;
      assert.ok(Math.abs(lufs - -18) <= 3.6, `${lufs} stays about the presenter's own level`);
      assert.ok(source(v, 'pat-quill').lufs_peak > lufs);
      seen.add(lufs);
      await clock(410);
    }
    assert.ok(seen.size > 3, 'the level moves as the clock does');
    await control('sources', { identity: 'guest-ria', linked: false });
    assert.deepEqual([source(await studio(), 'guest-ria').lufs, source(await studio(), 'guest-ria').lufs_peak], [null, null]);
    await control('desk', { levels_frozen: true, lufs: { 'pat-quill': -20, 'caller-sam': -30 } });
    const a = await studio();
    await clock(700);
    const b = await studio();
    assert.deepEqual([source(a, 'pat-quill').lufs, source(b, 'pat-quill').lufs, source(b, 'pat-quill').lufs_peak], [-20, -20, -14]);
    assert.equal(b.callers[0].lufs, -30);
  });

  test('Dump empties the delay, which refills a second a second until full; a control sets its target', async () => {
    const dumped = await desk({ op: 'dump' });
    assert.deepEqual([dumped.json.desk.delay.delay_ms < 1000, dumped.json.desk.delay.rebuilding, dumped.json.desk.delay.dumps], [true, true, 1]);
    assert.equal(typeof dumped.json.desk.delay.dumped_at_ms, 'number');
    await clock(5000);
    const held = (await studio()).desk.delay.delay_ms;
    assert.ok(held >= 5000 && held < 7000, `${held} ms held five seconds on`);
    await clock(20_000);
    assert.deepEqual((await studio()).desk.delay, { delay_ms: 20_000, target_ms: 20_000, rebuilding: false, dumps: 1, dumped_at_ms: dumped.json.desk.delay.dumped_at_ms });
    await control('desk', { delay_target_ms: 0 });
    assert.deepEqual([(await studio()).desk.delay.target_ms, (await desk({ op: 'dump' })).status], [0, 409]);
    await control('desk', { delay_target_ms: 8000 });
    await clock(3000);
    const building = (await studio()).desk.delay;
    assert.deepEqual([building.rebuilding, building.delay_ms >= 3000 && building.delay_ms < 5000], [true, true]);
  });

  test('talkback paths are kept in the state, never in the view', async () => {
    await desk({ op: 'talk_to', identity: 'pat-quill', to: 'guest-ria', on: true });
    await control('view', { seats: { presenter: 'pat-quill', presenter_name: 'Pat Quill', screener: 'sky-1', screener_name: 'Sky Morgan' } });
    await desk({ op: 'talk', identity: 'sky-1', on: true });
    const state = (await call(station, 'GET', '/__demo/state', { key: null })).json;
    assert.deepEqual(state.desk_sim.talk.map((t: any) => `${t.from}>${t.to}`), ['pat-quill>guest-ria', 'sky-1>pat-quill']);
    assert.equal(JSON.stringify(await studio()).includes('talk'), false);
    await desk({ op: 'talk_to', identity: 'pat-quill', to: 'guest-ria', on: false });
    const after = (await call(station, 'GET', '/__demo/state', { key: null })).json;
    assert.deepEqual(after.desk_sim.talk.map((t: any) => t.to), ['pat-quill']);
  });

  test('playout: lost and back by control, counting; a restart answers words and reconnects seconds later', async () => {
    await control('desk', { playout_connected: false });
    await clock(65_000);
    const lost = (await studio()).desk.playout;
    assert.equal(lost.connected, false);
    assert.ok(lost.for_ms >= 65_000 && lost.for_ms < 67_000);
    const restart = await call(station, 'POST', '/api/v1/playout/restart', { body: {} });
    assert.deepEqual([restart.status, restart.json], [200, { words: RESTART_WORDS }]);
    assert.equal((await studio()).desk.playout.connected, false);
    await clock(3500);
    const back = (await studio()).desk.playout;
    assert.equal(back.connected, true);
    assert.ok(back.for_ms >= 500 && back.for_ms < 2500, `${back.for_ms}`);
    await control('desk', { default_fallback: true });
    assert.equal((await studio()).default_fallback, true);
  });

  test('ending a pass, and turning an own studio away for the rest of the show', async () => {
    const ended = await call(station, 'POST', '/api/v1/passes/end', { body: { identity: 'guest-ria' } });
    assert.equal(ended.status, 200);
    assert.equal(source(ended.json, 'guest-ria'), undefined);
    assert.equal((await call(station, 'POST', '/api/v1/passes/end', { body: { identity: 'guest-ria' } })).status, 404);

    const added = await control('sources', { identity: 'kit', name: 'Kit Vale', role: 'source', slot: 3, source: { key: 'k-kit', way: 'icecast' } });
    assert.equal(added.status, 201);
    assert.equal(added.json.source.source.way, 'icecast');
    const gone = await call(station, 'POST', '/api/v1/sources/k-kit/disconnect');
    assert.deepEqual([gone.status, source(gone.json, 'kit')], [200, undefined]);
    const again = await control('sources', { identity: 'kit', name: 'Kit Vale', role: 'source', slot: 3, source: { key: 'k-kit' } });
    assert.equal(again.status, 409, 'the key stays turned away');
    assert.equal((await call(station, 'POST', '/api/v1/sources/k-kit/disconnect')).status, 404);
  });

  test('sources of every role come, change and go by control', async () => {
    for (const [i, role] of ['dj', 'caller', 'presenter'].entries()) {
      const a = await control('sources', { identity: `x${i}`, name: `X ${i}`, role, slot: 3 + i });
      assert.equal(a.status, 201, a.text);
    }
    assert.equal((await control('sources', { identity: 'x1', on_air: true, caller: { line: 'Line 2' } })).json.source.caller.line, 'Line 2');
    assert.equal((await control('sources', { identity: 'y', role: 'guest', slot: 3 })).status, 409);
    assert.equal((await control('sources', { identity: 'y', role: 'robot', slot: 5 })).json.field, 'role');
    assert.equal((await call(station, 'DELETE', '/__demo/sources/x0', { key: null })).status, 200);
    assert.deepEqual((await studio()).sources.map((s: any) => s.identity), ['pat-quill', 'guest-ria', 'x1', 'x2']);
  });

  test('the picture: switched by command; thumbnails are real JPEGs of each camera', async () => {
    assert.equal((await call(station, 'GET', '/api/v1/video/thumbs')).status, 404, 'no video, no thumbnails');
    await control('desk', { picture: PICTURE, thumbs: { 'guest-ria': null } });
    const slate = await desk({ op: 'picture', mode: 'slate' });
    assert.deepEqual([slate.json.desk.picture.mode.mode, slate.json.desk.picture.shot], ['slate', 'slate']);
    const live = await desk({ op: 'picture', mode: 'auto' });
    assert.deepEqual([live.json.desk.picture.shot, live.json.desk.picture.identity], ['person', 'pat-quill']);
    const thumbs = (await call(station, 'GET', '/api/v1/video/thumbs')).json.thumbs;
    assert.deepEqual(Object.keys(thumbs), ['pat-quill']);
    const jpeg = Buffer.from(thumbs['pat-quill'], 'base64');
    assert.deepEqual(imageSize(jpeg, 'image/jpeg'), { width: 32, height: 18 });
    assert.equal(THUMBS.length, 4);
  });

  test('the slate picture: set, read, removed; too large is 413; not a picture is refused', async () => {
    await control('desk', { picture: PICTURE, still_limit_bytes: 2000 });
    const put = (body: Buffer, type: string) => fetch(`${station.url}/api/v1/video/still`, {
      method: 'PUT', headers: { authorization: `Bearer ${station.stationKey}`, 'content-type': type }, body: new Uint8Array(body),
    });
    const jpeg = Buffer.from(THUMBS[1], 'base64');
    const set = await put(jpeg, 'image/jpeg');
    assert.equal(set.status, 200);
    assert.deepEqual(await set.json().then((f: any) => [f.present, f.width, f.height, f.bytes]), [true, 32, 18, jpeg.length]);
    assert.equal((await studio()).desk.picture.still, true);
    const image = await fetch(`${station.url}/api/v1/video/still/image`, { headers: { authorization: `Bearer ${station.stationKey}` } });
    assert.deepEqual([image.headers.get('content-type'), Buffer.from(await image.arrayBuffer()).equals(jpeg)], ['image/jpeg', true]);

    assert.equal((await put(Buffer.alloc(3000, 1), 'image/png')).status, 413);
    assert.equal((await put(Buffer.from('not a picture'), 'image/png')).status, 400);
    assert.equal((await put(jpeg, 'text/plain')).status, 415);

    const removed = await call(station, 'DELETE', '/api/v1/video/still');
    assert.deepEqual([removed.status, removed.json.present], [200, false]);
    assert.equal((await call(station, 'GET', '/api/v1/video/still/image')).status, 404);
  });
});
