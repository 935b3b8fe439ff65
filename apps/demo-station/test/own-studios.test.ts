import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
const lines: string[] = [];
const stateFile = join(mkdtempSync(join(tmpdir(), 'own-studios-')), 'state.json');
const control = (path: string, body?: object) => call(station, 'POST', `/__demo/${path}`, { key: null, body });
const keysOf = (slug: string, key?: string) => call(station, 'GET', `/api/v1/shows/${encodeURIComponent(slug)}/keys`, { key });
const make = (slug: string, body: object, key?: string) => call(station, 'POST', `/api/v1/shows/${encodeURIComponent(slug)}/keys`, { body, key });
const sources = async () => (await call(station, 'GET', '/api/v1/sources')).json;
const stateOf = (all: any, keyId: string) => all.sources.find((s: any) => s.key_id === keyId)?.state ?? null;

/** Moves the station's clock to `ms` before Night Shift's next start. */
async function toNightShift(before: number): Promise<void> {
  const shows = (await call(station, 'GET', '/api/v1/shows')).json.shows;
  const start = shows.find((s: any) => s.slug === 'night-shift').next_on.start * 1000;
  const now = (await call(station, 'GET', '/__demo/state', { key: null })).json;
  await control('clock', { advance_ms: start - before - (Date.now() + now.clock_offset_ms) });
}

describe('own studios', () => {
  before(async () => { station = await start({ statePath: stateFile, log: (l) => lines.push(l) }); });
  after(() => station.close());
  beforeEach(() => control('reset'));

  test('a key: made once with its secrets, kept as hashes, connected by the clock, turned away, renewed and ended', async () => {
    const made = await make('night-shift', { label: ' Kit Vale ', hint: 'srt' });
    assert.equal(made.status, 201, made.text);
    const { key, secret, monitor_secret: monitor, details } = made.json;
    assert.match(secret, /^[A-Za-z0-9_-]{32}$/);
    assert.match(monitor, /^[A-Za-z0-9_-]{32}$/);
    assert.equal(key.label, 'Kit Vale');
    assert.deepEqual(details.srt, { port: 9010, streamid: key.key_id, pbkeylen: 16 });
    const list = (await keysOf('night-shift')).json;
    assert.equal(list.source, 'push');
    assert.equal(list.keys.length, 1);

    // Outside the door: a test; inside it: standing by, on the desk; with the show on air: on air.
    await toNightShift(60 * 60_000);
    const wrong = await control('sources/connect', { key_id: key.key_id, secret: 'x'.repeat(32), way: 'srt' });
    assert.equal(wrong.status, 409);
    assert.equal((await keysOf('night-shift')).json.keys[0].last_refusal.reason, 'wrong_key');
    const ok = await control('sources/connect', { key_id: key.key_id, secret, way: 'srt', level: -12, monitor: true });
    assert.equal(ok.status, 200, ok.text);
    assert.equal(ok.json.source.state, 'test');
    assert.equal((await control('sources/connect', { key_id: key.key_id, secret })).json.error, 'Another connection is using the key.');
    await control('clock', { advance_ms: 45 * 60_000 });
    const standing = await sources();
    assert.equal(stateOf(standing, key.key_id), 'standby');
    const strip = (await call(station, 'GET', '/api/v1/studio')).json.sources.find((s: any) => s.source?.key === key.key_id);
    assert.equal(strip?.role, 'source');
    await control('on-air', { slug: 'night-shift' });
    assert.equal(stateOf(await sources(), key.key_id), 'on_air');

    // Turned away from the desk, then let back in.
    assert.equal((await call(station, 'POST', `/api/v1/sources/${key.key_id}/disconnect`)).status, 200);
    const away = (await keysOf('night-shift')).json.keys[0];
    assert.equal(away.turned_away_by, 'the station key');
    assert.ok(away.turned_away_until_ms > 0);
    assert.equal((await control('sources/connect', { key_id: key.key_id, secret })).json.error, 'The key was turned away from the desk.');
    assert.equal((await call(station, 'DELETE', `/api/v1/sources/${key.key_id}/disconnect`)).status, 204);
    assert.equal((await control('sources/connect', { key_id: key.key_id, secret: `${key.key_id}-${secret}`, way: 'icecast' })).status, 200);

    // A new key when it disconnects: the old one ends with its connection; renewing again is refused.
    const path = `/api/v1/shows/night-shift/keys/${encodeURIComponent(key.key_id)}`;
    const renewed = await call(station, 'POST', `${path}/renew`, { body: { old: 'on_disconnect' } });
    assert.equal(renewed.status, 201, renewed.text);
    assert.equal((await call(station, 'POST', `${path}/renew`, { body: { old: 'now' } })).status, 409);
    assert.equal((await control('sources/drop', { key_id: key.key_id })).status, 204);
    assert.equal((await control('sources/connect', { key_id: key.key_id, secret })).json.error, 'The key has ended.');
    assert.equal((await call(station, 'DELETE', path)).status, 409);

    // Ending the last key brings the show back to the room.
    const next = renewed.json.key.key_id;
    assert.equal((await call(station, 'DELETE', `/api/v1/shows/night-shift/keys/${encodeURIComponent(next)}`)).status, 204);
    assert.equal((await keysOf('night-shift')).json.source, 'room');
    assert.equal((await call(station, 'DELETE', '/api/v1/shows/night-shift/keys/nothing')).status, 404);
    assert.equal((await keysOf('no-such-show')).status, 404);

    // No secret anywhere the station keeps or says.
    const kept = [JSON.stringify((await call(station, 'GET', '/__demo/state', { key: null })).json), readFileSync(stateFile, 'utf8'), lines.join('\n')];
    for (const s of [secret, monitor, renewed.json.secret, renewed.json.monitor_secret]) {
      for (const where of kept) assert.ok(!where.includes(s), 'a secret was kept');
    }
  });

  test('refusals name their field; rights', async () => {
    const cases: [object, number, string | null][] = [
      [{ label: '  ', hint: 'srt' }, 400, 'label'],
      [{ label: 'x'.repeat(121), hint: 'srt' }, 400, 'label'],
      [{ label: 'Kit\tVale', hint: 'srt' }, 400, 'label'],
      [{ label: 'Kit', hint: 'rtmp' }, 400, 'hint'],
      [{ label: 'Kit', hint: 'srt', staff_id: 'acc-nobody' }, 400, 'staff_id'],
    ];
    for (const [body, status, field] of cases) {
      const a = await make('night-shift', body);
      assert.equal(a.status, status, JSON.stringify(body));
      assert.equal(a.json.field, field);
    }
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    const sky = await signIn(station, 'sky', DEMO_PASSWORD);
    const rowan = await signIn(station, 'rowan', DEMO_PASSWORD);
    assert.equal((await make('night-shift', { label: 'Pat', hint: 'srt' }, pat)).status, 403);
    assert.equal((await make('live-from-the-fern', { label: 'Pat', hint: 'srt', staff_id: 'acc-ada' }, pat)).status, 403);
    assert.equal((await make('live-from-the-fern', { label: 'Pat Quill', hint: 'srt', staff_id: 'acc-pat' }, pat)).status, 201);
    assert.equal((await keysOf('live-from-the-fern', sky)).status, 403);
    assert.equal((await make('night-shift', { label: 'Kit', hint: 'srt' }, rowan)).status, 201);

    const rules = (await call(station, 'GET', '/api/v1/settings/sources')).json;
    assert.equal((await call(station, 'PUT', '/api/v1/settings/sources', { body: rules, key: rowan })).status, 403);
    const bad = await call(station, 'PUT', '/api/v1/settings/sources', { body: { ...rules, test_max_min: 0 } });
    assert.deepEqual([bad.status, bad.json.field], [400, 'test_max_min']);
    const saved = await call(station, 'PUT', '/api/v1/settings/sources', { body: { ...rules, door_before_min: 45, port_srt: 1 } });
    assert.deepEqual([saved.json.door_before_min, saved.json.port_srt], [45, 9010]);
  });
});
