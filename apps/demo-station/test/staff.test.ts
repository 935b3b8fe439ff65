import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, EventReader, signIn, start } from './support.ts';

describe('staff accounts', () => {
  let station: DemoStation;
  const readers: EventReader[] = [];
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => call(station, 'POST', '/__demo/reset', { key: null }));
  afterEach(() => { for (const r of readers.splice(0)) r.stop(); });

  const staff = (method: string, path: string, body?: unknown, key?: string) => call(station, method, `/api/v1/staff${path}`, { body, key });
  const me = (key: string) => call(station, 'GET', '/api/v1/sessions/me', { key });
  const refusal = (a: { status: number; json: any }) => [a.status, a.json?.field ?? null];

  test('only an admin may read or change them', async () => {
    const rowan = await signIn(station, 'rowan', DEMO_PASSWORD);
    const ada = await signIn(station, 'ada', DEMO_PASSWORD);
    assert.equal((await staff('GET', '', undefined, rowan)).status, 403);
    assert.equal((await staff('PUT', '/acc-pat', { role: 'admin' }, rowan)).status, 403);
    const list = await staff('GET', '', undefined, ada);
    assert.equal(list.status, 200);
    assert.deepEqual(list.json.accounts.map((a: any) => a.username), ['ada', 'rowan', 'pat', 'sky']);
    assert.deepEqual(Object.keys(list.json.accounts[0]).sort(), ['disabled_ms', 'has_email', 'id', 'name', 'role', 'username']);
  });

  test('adds someone, refusing a taken username, a bad one and a weak password at their fields', async () => {
    const body = { username: 'zoe.van', name: ' Zoë van der Berg ', role: 'presenter', password: 'a long first password' };
    for (const [change, status, field] of [
      [{ username: 'pat' }, 409, 'username'],
      [{ username: '.zoe' }, 400, 'username'],
      [{ name: '  ' }, 400, 'name'],
      [{ role: 'owner' }, 400, 'role'],
      [{ password: 'zoe.van' }, 422, 'password'],
      [{ password: 'ZOE.VAN.DB', username: 'zoe.van.db' }, 422, 'password'],
    ] as const) {
      assert.deepEqual(refusal(await staff('POST', '', { ...body, ...change })), [status, field], JSON.stringify(change));
    }
    const added = await staff('POST', '', body);
    assert.equal(added.status, 201);
    assert.deepEqual({ ...added.json, id: 'x' }, {
      id: 'x', name: 'Zoë van der Berg', username: 'zoe.van', role: 'presenter', disabled_ms: null, has_email: false,
    });
    assert.equal((await me(await signIn(station, 'zoe.van', 'a long first password'))).json.role, 'presenter');
  });

  test('refuses one’s own role and account; turning someone off ends their sign-ins and streams', async () => {
    const ada = await signIn(station, 'ada', DEMO_PASSWORD);
    assert.deepEqual(refusal(await staff('PUT', '/acc-ada', { role: 'producer' }, ada)), [409, null]);
    assert.deepEqual(refusal(await staff('PUT', '/acc-ada', { disabled: true }, ada)), [409, null]);
    assert.equal((await staff('PUT', '/acc-pat', { role: 'producer', disabled: true }, ada)).status, 400);
    assert.deepEqual(refusal(await staff('PUT', '/acc-pat', { role: 'owner' }, ada)), [400, 'role']);
    assert.equal((await staff('PUT', '/nobody', { role: 'producer' }, ada)).status, 404);

    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    const stream = await EventReader.open(station, pat);
    readers.push(stream);
    await stream.next();
    const off = await staff('PUT', '/acc-pat', { disabled: true }, ada);
    assert.equal(off.json.disabled_ms, station.state.accounts.find((a) => a.id === 'acc-pat')!.disabled_ms);
    assert.equal(typeof off.json.disabled_ms, 'number');
    await stream.closed();
    assert.equal((await me(pat)).status, 401);
    assert.equal((await call(station, 'POST', '/api/v1/sessions', { key: 'signin', body: { username: 'pat', password: DEMO_PASSWORD } })).status, 401);
    assert.equal((await staff('PUT', '/acc-pat', { disabled: false }, ada)).json.disabled_ms, null);
    assert.equal((await me(await signIn(station, 'pat', DEMO_PASSWORD))).status, 200);
  });

  test('a new password ends that person’s sign-ins, but an admin’s own one in use', async () => {
    const sky = await signIn(station, 'sky', DEMO_PASSWORD);
    const ada = [await signIn(station, 'ada', DEMO_PASSWORD), await signIn(station, 'ada', DEMO_PASSWORD)];
    assert.deepEqual(refusal(await staff('POST', '/acc-sky/password', { password: 'sky' })), [422, 'password']);
    assert.equal((await me(sky)).status, 200);
    assert.equal((await staff('POST', '/acc-sky/password', { password: 'a new long password' })).status, 204);
    assert.equal((await me(sky)).status, 401);
    assert.equal((await staff('POST', '/acc-ada/password', { password: 'another long one' }, ada[0])).status, 204);
    assert.deepEqual([(await me(ada[0])).status, (await me(ada[1])).status], [200, 401]);
  });

  test('sets and takes away the address for code sign-in; one address belongs to one account', async () => {
    assert.deepEqual(refusal(await staff('PUT', '/acc-sky/email', { email: ' PAT@demo-fm.test ' })), [409, 'email']);
    assert.deepEqual(refusal(await staff('PUT', '/acc-sky/email', { email: 'not an address' })), [400, 'email']);
    assert.deepEqual(refusal(await staff('PUT', '/acc-sky/email', { email: 3 })), [400, 'email']);
    const set = await staff('PUT', '/acc-sky/email', { email: 'Sky.Morgan@demo-fm.test' });
    assert.equal(set.json.has_email, true);
    assert.equal(JSON.stringify(set.json).includes('@'), false, 'the address is never answered');
    await call(station, 'POST', '/api/v1/sessions/code', { key: 'signin', body: { username: 'sky', email: 'sky.morgan@demo-fm.test' } });
    assert.equal((await call(station, 'GET', '/__demo/outbox', { key: null })).json.mails.length, 1);
    const gone = await staff('PUT', '/acc-sky/email', { email: null });
    assert.equal(gone.json.has_email, false);
    assert.equal(station.state.accounts.find((a) => a.id === 'acc-sky')!.email, null);
  });
});
