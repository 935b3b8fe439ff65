import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, EventReader, signIn, start } from './support.ts';

describe('API tokens', () => {
  let station: DemoStation;
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => call(station, 'POST', '/__demo/reset', { key: null }));

  const make = (body: unknown, key?: string) => call(station, 'POST', '/api/v1/tokens', { body, key });
  const use = (secret: string, method: string, path: string) => call(station, method, path, { key: secret });

  test('offers scopes as group:action, and only an admin makes or revokes tokens', async () => {
    const list = await call(station, 'GET', '/api/v1/tokens');
    assert.deepEqual(list.json.tokens, []);
    assert.ok(list.json.scopes.length > 3);
    for (const s of list.json.scopes) {
      assert.match(s.name, /^[a-z]+:[a-z]+$/);
      assert.equal(typeof s.description, 'string');
      assert.doesNotMatch(s.name, /^(staff|tokens|retention|settings):/);
    }
    const rowan = await signIn(station, 'rowan', DEMO_PASSWORD);
    assert.equal((await call(station, 'GET', '/api/v1/tokens', { key: rowan })).status, 403);
    assert.equal((await make({ name: 'Mine', scopes: ['studio:read'] }, rowan)).status, 403);
  });

  test('refuses a token without a name, a scope or a lifetime it knows', async () => {
    for (const [body, field] of [
      [{ name: ' ', scopes: ['studio:read'] }, 'name'],
      [{ name: 'x'.repeat(81), scopes: ['studio:read'] }, 'name'],
      [{ name: 'Deck', scopes: [] }, 'scopes'],
      [{ name: 'Deck', scopes: ['staff:manage'] }, 'scopes'],
      [{ name: 'Deck', scopes: 'studio:read' }, 'scopes'],
      [{ name: 'Deck', scopes: ['studio:read'], expires_in_days: 0 }, 'expires_in_days'],
      [{ name: 'Deck', scopes: ['studio:read'], expires_in_days: 1.5 }, 'expires_in_days'],
    ] as const) {
      const a = await make(body);
      assert.deepEqual([a.status, a.json.field], [400, field], JSON.stringify(body));
    }
    assert.deepEqual(station.state.api_tokens, []);
  });

  test('answers the secret once, keeps its hash and prefix, and holds it to its scopes', async () => {
    const ada = await signIn(station, 'ada', DEMO_PASSWORD);
    const made = await make({ name: ' Stream deck ', scopes: ['studio:read', 'carts:fire'], expires_in_days: 90 }, ada);
    assert.equal(made.status, 201);
    const { token, secret } = made.json;
    assert.match(secret, /^qft_[A-Za-z0-9_-]{20,}$/);
    assert.deepEqual([token.name, token.prefix, token.created_by, token.last_used_ms, token.revoked_ms],
      ['Stream deck', secret.slice(0, 8), 'Ada Fenwick', null, null]);
    assert.equal(token.expires_ms - token.created_ms, 90 * 86_400_000);
    assert.equal(JSON.stringify(station.state).includes(secret), false);
    assert.equal(JSON.stringify((await call(station, 'GET', '/api/v1/tokens')).json).includes(secret), false);

    assert.equal((await use(secret, 'GET', '/api/v1/studio')).status, 200);
    assert.equal(typeof station.state.api_tokens[0].last_used_ms, 'number');
    for (const [method, path] of [
      ['GET', '/api/v1/shows'], ['GET', '/api/v1/staff'], ['POST', '/api/v1/tokens'], ['GET', '/api/v1/tokens'],
      ['GET', '/api/v1/playout/settings'], ['PUT', '/api/v1/icecast-out'], ['GET', '/api/v1/sessions/me'], ['GET', '/api/v1/setup'],
    ]) {
      const a = await use(secret, method, path);
      assert.equal(a.status, 403, `${method} ${path}`);
      assert.match(a.json.error, /^This token may not do that/);
    }
  });

  test('runs out by the station clock, and is refused at once when revoked, its streams ended', async () => {
    const { secret, token } = (await make({ name: 'Site', scopes: ['studio:read'], expires_in_days: 1 })).json;
    const stream = await EventReader.open(station, secret);
    try {
      await stream.next();
      assert.equal((await call(station, 'DELETE', `/api/v1/tokens/${encodeURIComponent(token.id)}`)).status, 204);
      await stream.closed();
    } finally {
      stream.stop();
    }
    const refused = await use(secret, 'GET', '/api/v1/studio');
    assert.deepEqual([refused.status, refused.json.error], [401, 'This token was revoked.']);
    assert.equal((await call(station, 'DELETE', '/api/v1/tokens/tok-none')).status, 404);

    const other = (await make({ name: 'Day', scopes: ['studio:read'], expires_in_days: 1 })).json.secret;
    assert.equal((await use(other, 'GET', '/api/v1/studio')).status, 200);
    await call(station, 'POST', '/__demo/clock', { key: null, body: { advance_ms: 86_400_000 } });
    assert.deepEqual([(await use(other, 'GET', '/api/v1/studio')).status], [401]);
  });
});
