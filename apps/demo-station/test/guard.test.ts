import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, rawCall, signIn, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());
beforeEach(() => call(station, 'POST', '/__demo/reset', { key: null }));

describe('the Host a request names', () => {
  test('the station, its API and its control API answer only a loopback Host', async () => {
    const port = station.port;
    const cases: [string | undefined, number][] = [
      [`127.0.0.1:${port}`, 200], ['127.0.0.1', 200], ['127.45.6.7:80', 200], [`localhost:${port}`, 200],
      ['LocalHost', 200], [`[::1]:${port}`, 200], ['[::1]', 200], ['[0:0:0:0:0:0:0:1]', 200],
      // A page that rebinds its own name to this computer sends that name.
      ['evil.example', 403], [`evil.example:${port}`, 403], ['127.0.0.1.evil.example', 403],
      ['localhost.evil.example', 403], ['10.0.0.1', 403], ['0.0.0.0', 403], ['[::2]', 403],
      ['[::1', 400], ['exa mple', 400], ['127.0.0.1:99999', 400], ['ada@127.0.0.1', 400],
      ['127.0.0.1:80/x', 400], ['', 400], [undefined, 400],
    ];
    for (const [host, status] of cases) {
      for (const path of ['/health', '/api/v1/studio', '/__demo/state']) {
        const a = await rawCall(station, 'GET', path, { host, authorization: `Bearer ${station.stationKey}` });
        const what = `Host ${JSON.stringify(host)} ${path}`;
        assert.equal(a.status, status, what);
        if (status !== 200) {
          // Node refuses a request without any Host itself; every other refusal is the station's.
          if (host !== undefined) assert.equal(typeof a.json?.error, 'string', what);
          assert.ok(!a.text.includes(DEMO_PASSWORD) && !a.text.includes(station.stationKey), `${what}: nothing kept leaks`);
        }
      }
    }
  });

  test('a request target that names a host of its own is refused', async () => {
    const a = await rawCall(station, 'GET', 'http://evil.example/__demo/state', { host: `127.0.0.1:${station.port}` });
    assert.equal(a.status, 400);
    assert.ok(!a.text.includes(DEMO_PASSWORD));
  });
});

describe('cross-site requests to the control API', () => {
  const own = () => station.url;
  const cases: [string, () => Record<string, string>, boolean][] = [
    ['no Origin (the tests’ and tools’ own calls)', () => ({}), true],
    ['the station’s own page', () => ({ origin: own(), 'sec-fetch-site': 'same-origin' }), true],
    ['an address typed into the browser', () => ({ 'sec-fetch-site': 'none' }), true],
    ['a page of another site', () => ({ origin: 'http://evil.example', 'sec-fetch-site': 'cross-site' }), false],
    ['another site, told by Origin alone', () => ({ origin: 'https://evil.example' }), false],
    ['another site, told by Sec-Fetch-Site alone', () => ({ 'sec-fetch-site': 'cross-site' }), false],
    ['a page on another port of this computer', () => ({ origin: 'http://127.0.0.1:1', 'sec-fetch-site': 'same-site' }), false],
    ['a sandboxed page', () => ({ origin: 'null' }), false],
  ];

  test('a foreign page can neither read the state nor end sign-ins; the tools and the station’s own page can', async () => {
    for (const [what, headers, answered] of cases) {
      const host = `127.0.0.1:${station.port}`;
      const state = await rawCall(station, 'GET', '/__demo/state', { host, ...headers() });
      assert.equal(state.status, answered ? 200 : 403, `${what}: state`);
      if (!answered) {
        assert.match(state.json.error, /other sites/, what);
        assert.ok(!state.text.includes(DEMO_PASSWORD), what);
      }
      const pat = await signIn(station, 'pat', DEMO_PASSWORD);
      const end = await rawCall(station, 'POST', '/__demo/sign-ins/end', {
        host, 'content-type': 'application/json', ...headers(),
      }, JSON.stringify({ username: 'pat' }));
      assert.equal(end.status, answered ? 200 : 403, `${what}: end`);
      assert.equal((await call(station, 'GET', '/api/v1/sessions/me', { key: pat })).status, answered ? 401 : 200, `${what}: pat`);
    }
  });

  test('a preflight from another site is refused; the API still answers keys from any page, CORS only for loopback ones', async () => {
    const host = `127.0.0.1:${station.port}`;
    const preflight = await rawCall(station, 'OPTIONS', '/__demo/reset', {
      host, origin: 'http://evil.example', 'access-control-request-method': 'POST',
    });
    assert.equal(preflight.status, 403);
    assert.equal(preflight.headers.get('access-control-allow-origin'), null);

    const origins: [string, string | null][] = [['http://evil.example', null], ['http://localhost:5173', 'http://localhost:5173']];
    for (const [origin, allowed] of origins) {
      const a = await rawCall(station, 'GET', '/api/v1/studio', { host, origin, authorization: `Bearer ${station.stationKey}` });
      assert.equal(a.status, 200, origin);
      assert.equal(a.headers.get('access-control-allow-origin'), allowed, origin);
    }
  });
});
