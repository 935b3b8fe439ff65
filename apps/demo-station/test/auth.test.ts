import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, contract, signIn, start, WORD } from './support.ts';

const TTL = 60_000;
let station: DemoStation;
before(async () => { station = await start({ sessionTtlMs: TTL }); });
after(() => station.close());
beforeEach(() => call(station, 'POST', '/__demo/reset'));

const me = (key: string | null) => call(station, 'GET', '/api/v1/sessions/me', { key });

async function assertSignedOut(key: string | null, why: RegExp) {
  const a = await me(key);
  assert.equal(a.status, 401, `key ${key}`);
  assert.match(a.json?.error ?? '', why);
}

describe('credentials', () => {
  test('the station key signs in as the station, with every admin right', async () => {
    assert.deepEqual((await me(station.stationKey)).json, { kind: 'station', role: 'admin' });
    assert.equal((await call(station, 'GET', '/api/v1/setup')).status, 200);
  });

  test('anything else is refused with 401 and a JSON error', async () => {
    const cases: [string, Record<string, string>][] = [
      ['no credential', {}],
      ['an unknown key', { authorization: 'Bearer not-a-key' }],
      ['the sign-in word', { authorization: `Bearer ${WORD}` }],
      ['another scheme', { authorization: `Basic ${station.stationKey}` }],
      ['a made-up key with the prefix', { authorization: `Bearer ${contract.sign_in_key_prefix}forged` }],
    ];
    for (const [what, headers] of cases) {
      const a = await call(station, 'GET', '/api/v1/carts', { key: null, headers });
      assert.equal(a.status, 401, what);
      assert.equal(typeof a.json.error, 'string', what);
    }
  });
});

describe('password sign-in', () => {
  test('issues a key with the prefix that signs the account in', async () => {
    const a = await call(station, 'POST', '/api/v1/sessions', { key: WORD, body: { password: DEMO_PASSWORD, username: '  PAT ' } });
    assert.equal(a.status, 201);
    assert.ok(a.json.token.startsWith(contract.sign_in_key_prefix) && a.json.token.length > 8);
    assert.equal(a.json.account.role, 'presenter');
    assert.ok(Number.isInteger(a.json.expires_ms) && a.json.expires_ms > Date.now());
    assert.deepEqual((await me(a.json.token)).json, {
      kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat Quill', username: 'pat' }, preparing: false,
    });
  });

  test('refusals', async () => {
    const cases: [string, string | null, Record<string, unknown>, number, string?][] = [
      ['wrong password', WORD, { password: 'nope', username: 'pat' }, 401],
      ['unknown user', WORD, { password: DEMO_PASSWORD, username: 'nobody' }, 401],
      ['password with a space added', WORD, { password: ` ${DEMO_PASSWORD}`, username: 'pat' }, 401],
      ['no sign-in word', null, { password: DEMO_PASSWORD, username: 'pat' }, 401],
      ['the station key instead of the word', station.stationKey, { password: DEMO_PASSWORD, username: 'pat' }, 401],
      ['no password', WORD, { username: 'pat' }, 400, 'password'],
    ];
    for (const [what, key, body, status, field] of cases) {
      const a = await call(station, 'POST', '/api/v1/sessions', { key, body });
      assert.equal(a.status, status, what);
      assert.equal(typeof a.json.error, 'string', what);
      assert.equal(a.json.field, field, what);
    }
    assert.equal(station.state.keys.length, 0);
  });
});

describe('e-mailed code', () => {
  const ask = (body: object, key = WORD) => call(station, 'POST', '/api/v1/sessions/code', { key, body });
  const finish = (body: object) => call(station, 'POST', '/api/v1/sessions/code/finish', { key: WORD, body });
  const outbox = async () => (await call(station, 'GET', '/__demo/outbox', { key: null })).json.mails;

  test('the code goes to the outbox and signs in once', async () => {
    assert.equal((await ask({ email: 'Sky@Demo-FM.test', username: 'sky' })).status, 202);
    const [mail] = await outbox();
    assert.equal(mail.to, 'sky@demo-fm.test');
    assert.match(mail.code, /^\d{6}$/);
    assert.ok(mail.text.includes(mail.code));

    const spaced = `${mail.code.slice(0, 3)} ${mail.code.slice(3)}`;
    const body = { code: spaced, email: 'sky@demo-fm.test', username: 'sky' };
    const a = await finish(body);
    assert.equal(a.status, 201);
    assert.ok(a.json.token.startsWith(contract.sign_in_key_prefix));
    assert.equal((await me(a.json.token)).json.role, 'screener');
    assert.equal((await finish(body)).status, 401, 'a code works once');
  });

  test('asking answers 202 alike for accounts that do not match, and mails nothing', async () => {
    for (const body of [{ email: 'nobody@demo-fm.test', username: 'nobody' }, { email: 'pat@demo-fm.test', username: 'sky' }]) {
      assert.equal((await ask(body)).status, 202);
    }
    assert.deepEqual(await outbox(), []);
    assert.equal((await ask({ email: 'sky@demo-fm.test', username: 'sky' }, 'wrong')).status, 401);
  });

  test('a code runs out after ten minutes, and must match its account', async () => {
    await ask({ email: 'pat@demo-fm.test', username: 'pat' });
    const [{ code }] = await outbox();
    assert.equal((await finish({ code, email: 'sky@demo-fm.test', username: 'sky' })).status, 401);
    await call(station, 'POST', '/__demo/clock', { key: null, body: { advance_ms: 10 * 60_000 } });
    const late = await finish({ code, email: 'pat@demo-fm.test', username: 'pat' });
    assert.equal(late.status, 401);
    assert.equal(late.json.error, 'That code does not match, or has run out. Ask for a new one.');
  });
});

describe('ending a sign-in', () => {
  test('a key expires on the station clock', async () => {
    const key = await signIn(station, 'pat', DEMO_PASSWORD);
    await call(station, 'POST', '/__demo/clock', { key: null, body: { advance_ms: TTL - 1000 } });
    assert.equal((await me(key)).status, 200);
    await call(station, 'POST', '/__demo/clock', { key: null, body: { advance_ms: 1000 } });
    await assertSignedOut(key, /run out/);
  });

  test('giving a key back revokes that key only', async () => {
    const [one, two] = [await signIn(station, 'pat', DEMO_PASSWORD), await signIn(station, 'pat', DEMO_PASSWORD)];
    assert.equal((await call(station, 'DELETE', '/api/v1/sessions/me', { key: one })).status, 204);
    await assertSignedOut(one, /ended/);
    assert.equal((await me(two)).status, 200);
    assert.equal((await call(station, 'DELETE', '/api/v1/sessions/me')).status, 409, 'the station key is not given back');
    assert.equal((await me(station.stationKey)).status, 200);
  });

  test('changing the password ends the other sign-ins and keeps this one', async () => {
    const [mine, other] = [await signIn(station, 'rowan', DEMO_PASSWORD), await signIn(station, 'rowan', DEMO_PASSWORD)];
    const change = (body: object) => call(station, 'POST', '/api/v1/sessions/me/password', { key: mine, body });
    const refusals: [object, number, string][] = [
      [{ current: 'wrong', new: 'a brand new password' }, 403, 'current'],
      [{ current: DEMO_PASSWORD, new: 'short' }, 422, 'new'],
      [{ current: DEMO_PASSWORD, new: 'ROWAN' }, 422, 'new'],
    ];
    for (const [body, status, field] of refusals) {
      const a = await change(body);
      assert.deepEqual([a.status, a.json.field], [status, field], JSON.stringify(body));
    }
    assert.equal((await change({ current: DEMO_PASSWORD, new: 'a brand new password' })).status, 204);
    assert.equal((await me(mine)).status, 200);
    await assertSignedOut(other, /ended/);
    await signIn(station, 'rowan', 'a brand new password');
    await assert.rejects(signIn(station, 'rowan', DEMO_PASSWORD));
  });
});

describe('session', () => {
  test('the window mode belongs to the sign-in', async () => {
    const [one, two] = [await signIn(station, 'pat', DEMO_PASSWORD), await signIn(station, 'pat', DEMO_PASSWORD)];
    const a = await call(station, 'PUT', '/api/v1/sessions/me/mode', { key: one, body: { preparing: true } });
    assert.equal(a.json.preparing, true);
    assert.equal((await me(one)).json.preparing, true);
    assert.equal((await me(two)).json.preparing, false);
    const bad = await call(station, 'PUT', '/api/v1/sessions/me/mode', { key: one, body: { preparing: 'yes' } });
    assert.deepEqual([bad.status, bad.json.field], [400, 'preparing']);
  });

  test('roles: setup is for admins, a step for its presenter, producers and admins', async () => {
    const keys = Object.fromEntries(await Promise.all(
      ['ada', 'rowan', 'pat', 'sky'].map(async (u) => [u, await signIn(station, u, DEMO_PASSWORD)]),
    ));
    const cases: [string, number, number][] = [['ada', 200, 200], ['rowan', 403, 200], ['pat', 403, 200], ['sky', 403, 403]];
    for (const [user, setup, step] of cases) {
      assert.equal((await call(station, 'GET', '/api/v1/setup', { key: keys[user] })).status, setup, `${user} setup`);
      const s = await call(station, 'PUT', '/api/v1/shows/live-from-the-fern/step', { key: keys[user], body: { step: 'full' } });
      assert.equal(s.status, step, `${user} step`);
    }
    const other = await call(station, 'PUT', '/api/v1/shows/night-shift/step', { key: keys.pat, body: { step: 'full' } });
    assert.equal(other.status, 403, "another presenter's show");
  });
});
