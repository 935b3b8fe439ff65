import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
const control = (path: string, body?: object) => call(station, 'POST', `/__demo/${path}`, { key: null, body });
const studio = async () => (await call(station, 'GET', '/api/v1/studio')).json;
const invite = (body: object, key?: string) => call(station, 'POST', '/api/v1/invites', { body, key });
const page = (method: string, link: string) => fetch(`${station.url}${link}`, { method });

describe('invitations', () => {
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => control('reset'));

  test('a guest’s link opens a page that brings them into the room, on air, until it expires', async () => {
    const made = await invite({ role: 'guest', name: '  Ana Lima ' });
    assert.equal(made.status, 201, made.text);
    assert.match(made.json.link, /^\/__demo\/join\//);
    assert.equal(made.json.name, 'Ana Lima');
    const shown = await page('GET', made.json.link);
    assert.match(await shown.text(), /Join the studio/);
    assert.equal((await page('POST', made.json.link)).status, 200);
    const ana = (await studio()).sources.find((s: any) => s.name === 'Ana Lima');
    assert.deepEqual([ana.role, ana.on_air, ana.slot], ['guest', true, 3]);
    await control('clock', { advance_ms: 2 * 3_600_000 });
    assert.equal((await page('GET', made.json.link)).status, 410);
  });

  test('one’s own link joins as the window’s own presenter tile; a DJ joins off air at Full', async () => {
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    const own = await invite({ for_me: true }, pat);
    assert.equal(own.status, 201, own.text);
    await page('POST', own.json.link);
    const me = (await studio()).sources.find((s: any) => s.identity.startsWith('presenter-me-'));
    assert.ok(me, 'the own tile');
    assert.equal(me.on_air, true);
    await control('view', { step: { ...(await studio()).step, step: 'full' } });
    const dj = await invite({ role: 'dj', name: 'Kit Vale' });
    await page('POST', dj.json.link);
    assert.equal((await studio()).sources.find((s: any) => s.name === 'Kit Vale').on_air, false);
  });

  test('refusals carry a sentence', async () => {
    const sky = await signIn(station, 'sky', DEMO_PASSWORD);
    const cases: [object, string | undefined, number, RegExp][] = [
      [{ role: 'guest', name: '   ' }, undefined, 422, /^Give their name/],
      [{ role: 'guest', name: '😀'.repeat(121) }, undefined, 422, /120 characters/],
      [{ role: 'dj', name: 'Kit' }, undefined, 422, /^An invitation for a DJ comes with Full; this show runs at Callers\.$/],
      [{ role: 'boss', name: 'Kit' }, undefined, 400, /role/],
      [{ for_me: true }, undefined, 409, /station key has no microphone/],
      [{ role: 'guest', name: 'Kit' }, sky, 403, /screener may not/],
    ];
    for (const [body, key, status, words] of cases) {
      const a = await invite(body, key);
      assert.equal(a.status, status, JSON.stringify(body));
      assert.match(a.json.error, words);
    }
    assert.equal((await invite({ role: 'guest', name: '😀'.repeat(120) })).status, 201);
  });
});
