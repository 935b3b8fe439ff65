import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, signIn, start } from './support.ts';
import { wallTime } from '../../studio/interface/src/lib/zone.ts';

describe('outputs and the playout settings', () => {
  let station: DemoStation;
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => call(station, 'POST', '/__demo/reset', { key: null }));

  const control = async (path: string, body?: unknown) => (await call(station, 'POST', `/__demo${path}`, { key: null, body })).json;
  const clock = (ms: number) => control('/clock', { advance_ms: ms });
  const api = (method: string, path: string, body?: unknown, key?: string) => call(station, method, `/api/v1${path}`, { body, key });
  const icecast = async () => (await api('GET', '/icecast-out')).json;
  const rtmp = async () => (await api('GET', '/rtmp')).json;
  const writes = async () => (await call(station, 'GET', '/__demo/outputs', { key: null })).json.writes;

  test('the Icecast output wants to send by its mode, connects a moment later and sends at its bitrate', async () => {
    const first = await icecast();
    assert.deepEqual([first.configured, first.mode, first.wanted, first.connected, first.mount], [true, 'auto', true, false, 'live']);
    await clock(1500);
    const began = Date.now();
    const on = await icecast();
    assert.deepEqual([on.connected, on.reason], [true, '']);
    await clock(8000);
    const later = await icecast();
    // 128 kbit/s is 16 bytes a millisecond; the computer's clock moves on meanwhile too.
    const sent = later.bytes_sent - on.bytes_sent;
    assert.ok(sent >= 128_000 && sent <= (8000 + Date.now() - began) * 16, String(sent));

    await control('/on-air', { slug: null });
    const off = await icecast();
    assert.deepEqual([off.wanted, off.connected, off.reason], [false, false, 'the desk is not on air']);
    assert.ok(off.bytes_sent >= later.bytes_sent, 'what was sent stays counted');
    const always = await api('PUT', '/icecast-out', { mode: 'on' });
    assert.deepEqual([always.json.mode, always.json.wanted], ['on', true]);
    const never = await api('PUT', '/icecast-out', { mode: 'off' });
    assert.deepEqual([never.json.wanted, never.json.reason], [false, 'set to never send']);
    assert.deepEqual((await writes()).map((w: any) => w.body.mode), ['on', 'off']);
  });

  test('an unreachable target counts failures with the last error; not configured, it sends nothing', async () => {
    await control('/icecast-out', { unreachable: true, host: 'relay.example', port: 8443, tls: true });
    await icecast();
    await clock(11_000);
    const failing = await icecast();
    assert.deepEqual([failing.wanted, failing.connected, failing.failures, failing.tls], [true, false, 3, true]);
    assert.equal(failing.last_error, 'Could not connect to relay.example:8443: connection refused.');
    await control('/icecast-out', { unreachable: false });
    await icecast();
    await clock(1500);
    assert.equal((await icecast()).connected, true);

    await control('/icecast-out', { configured: false });
    const unset = await icecast();
    assert.deepEqual([unset.configured, unset.wanted, unset.connected], [false, false, false]);
    assert.equal((await api('PUT', '/icecast-out', { mode: 'on' })).status, 409);
  });

  test('refuses a mode it does not know, a non-admin, and a control member of the wrong kind', async () => {
    assert.deepEqual([(await api('PUT', '/icecast-out', { mode: 'sometimes' })).json.field], ['mode']);
    const rowan = await signIn(station, 'rowan', DEMO_PASSWORD);
    assert.equal((await api('PUT', '/icecast-out', { mode: 'on' }, rowan)).status, 403);
    assert.equal((await api('GET', '/icecast-out', undefined, rowan)).status, 200);
    for (const body of [{ port: '80' }, { colour: 'red' }]) {
      assert.equal((await call(station, 'POST', '/__demo/icecast-out', { key: null, body })).status, 400);
    }
  });

  test('an RTMP destination goes connecting, waiting, live; its key is kept and never answered', async () => {
    const body = { name: 'Rumble', platform: 'rumble', url: 'rtmp://live.rumble.com/live', profile: 'compatible', enabled: true, key: ' s3cret-key ' };
    const added = await api('POST', '/rtmp/destinations', body);
    assert.equal(added.status, 201);
    const id = added.json.id;
    const desk = async () => (await rtmp()).destinations[0].desk;
    assert.equal(await desk(), null);
    await clock(500);
    assert.equal((await desk()).state, 'connecting');
    await clock(1000);
    assert.equal((await desk()).state, 'waiting');
    await clock(61_000);
    const state = await rtmp();
    const live = state.destinations[0].desk;
    assert.equal(live.state, 'live');
    assert.ok(live.connected_ms >= 60_000);
    // H.264 at 2,500 kbit/s and AAC at 160.
    assert.equal(live.bytes, Math.floor((live.connected_ms * 2660) / 8));
    assert.deepEqual(state.encoders.map((e: any) => [e.profile, e.encoder]), [['compatible', 'x264']]);
    assert.deepEqual(state.platforms.map((p: any) => p.platform), ['rumble', 'odysee', 'peertube', 'custom']);
    assert.equal(JSON.stringify(state).includes('s3cret'), false);
    assert.equal(station.state.rtmp.destinations[0].key, 's3cret-key');
    assert.deepEqual((await writes())[0].body.key, '(12 characters)');

    await control('/rtmp', { fail: 'Rumble', error: 'The stream key was refused.' });
    await clock(4000);
    const failing = await desk();
    assert.deepEqual([failing.state, failing.last_error], ['retrying', 'The stream key was refused.']);
    assert.ok(failing.retry_in_ms > 0 && failing.retry_in_ms <= 6000, String(failing.retry_in_ms));
    await control('/rtmp', { recover: id });
    assert.equal(await desk(), null);

    await control('/rtmp', { video: false });
    assert.deepEqual([(await rtmp()).video, await desk(), (await rtmp()).encoders], [false, null, []]);
  });

  test('a change without a key keeps it; unreadable keys stay so until a new one is given; a blank key is refused', async () => {
    const { id } = (await api('POST', '/rtmp/destinations', {
      name: 'Tube', platform: 'peertube', url: 'rtmp://tube.example/live', profile: 'open', enabled: true, key: 'first',
    })).json;
    const path = `/rtmp/destinations/${encodeURIComponent(id)}`;
    const change = { name: 'Tube 2', platform: 'peertube', url: 'rtmp://tube.example/live', profile: 'open', enabled: true };
    assert.equal((await api('PUT', path, change)).status, 200);
    assert.deepEqual([station.state.rtmp.destinations[0].key, station.state.rtmp.destinations[0].name], ['first', 'Tube 2']);
    assert.equal((await api('PUT', path, { ...change, key: '  ' })).json.field, 'key');
    assert.equal(station.state.rtmp.destinations[0].key, 'first');

    await control('/rtmp', { keys_unreadable: true });
    assert.equal((await rtmp()).destinations[0].key_readable, false);
    await api('PUT', path, change);
    assert.equal((await rtmp()).destinations[0].key_readable, false);
    await api('PUT', path, { ...change, key: 'second' });
    assert.deepEqual([(await rtmp()).destinations[0].key_readable, station.state.rtmp.destinations[0].key], [true, 'second']);

    assert.equal((await api('PUT', `${path}/enabled`, { enabled: false })).json.enabled, false);
    assert.equal((await api('DELETE', path)).status, 204);
    assert.deepEqual((await rtmp()).destinations, []);
    assert.equal((await api('DELETE', path)).status, 404);
  });

  test('refuses a destination by the program’s rules, naming the field', async () => {
    const good = { name: 'Rumble', platform: 'rumble', url: 'rtmp://live.rumble.com/live', profile: 'compatible', enabled: false, key: 'k' };
    for (const [change, field] of [
      [{ name: 'no/slashes' }, 'name'],
      [{ url: 'https://live.rumble.com' }, 'url'],
      [{ url: 'rtmp://live.rumble.com/live?key=k' }, 'url'],
      [{ key: '' }, 'key'],
      [{ key: 'a b' }, 'key'],
      [{ platform: 'myspace' }, 'platform'],
      [{ profile: 'hevc' }, 'profile'],
      [{ enabled: 'yes' }, 'enabled'],
    ] as const) {
      const a = await api('POST', '/rtmp/destinations', { ...good, ...change });
      assert.deepEqual([a.status, a.json.field], [400, field], JSON.stringify(change));
    }
    assert.deepEqual(station.state.rtmp.destinations, []);
  });

  test('the playout settings come back whole; the zone is checked, and the station’s zone and next show follow', async () => {
    const settings = (await api('GET', '/playout/settings')).json;
    assert.equal(settings.time_zone, 'Europe/London');
    const nextBefore = (await api('GET', '/studio')).json.step.next;
    assert.equal((await api('PUT', '/playout/settings', { ...settings, time_zone: 'Mars/Olympus' })).json.field, 'time_zone');
    assert.equal((await api('PUT', '/playout/settings', { ...settings, crossfade_ms: 'long' })).json.field, 'crossfade_ms');
    const put = await api('PUT', '/playout/settings', { ...settings, time_zone: 'America/New_York', jingles_every_min: 30 });
    assert.deepEqual(put.json, { ...settings, time_zone: 'America/New_York', jingles_every_min: 30 });
    assert.deepEqual((await api('GET', '/playout/zone')).json, { zone: 'America/New_York', set: true });
    const nextAfter = (await api('GET', '/studio')).json.step.next;
    // Whatever the hour the test runs at, the next show starts at its rule's
    // time on the wall clock of the zone in force.
    const startsByRule = (next: { slug: string; start_ms: number }, zone: string) => {
      const show = station.state.shows.find((s) => s.slug === next.slug);
      assert.equal(wallTime(next.start_ms, zone).minutes, show?.rule?.start, `${next.slug} in ${zone}`);
    };
    startsByRule(nextBefore, 'Europe/London');
    startsByRule(nextAfter, 'America/New_York');
    const rowan = await signIn(station, 'rowan', DEMO_PASSWORD);
    assert.equal((await api('GET', '/playout/settings', undefined, rowan)).status, 403);
  });
});
