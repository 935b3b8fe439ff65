import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { contract } from '../src/contract.ts';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, rawCall, signIn, start } from './support.ts';

let station: DemoStation;
let foreignKey: string;
const log: string[] = [];

before(async () => {
  station = await start({ log: (line) => log.push(line) });
  // A key that another station issued.
  const other = await start({ name: 'Riverside Radio' });
  foreignKey = await signIn(other, 'pat', DEMO_PASSWORD);
  await other.close();
});
after(() => station.close());

interface Case {
  what: string;
  method: string;
  path: string;
  body?: string;
  /** The station key unless given; null sends none. */
  key?: () => string | null;
  status: number;
  field?: string;
  allow?: string;
  error?: RegExp;
}

const SHOW = 'live-from-the-fern';
const CASES: Case[] = [
  // Bodies
  { what: 'a body that is not JSON', method: 'PUT', path: `/api/v1/shows/${SHOW}/step`, body: '{"step": full', status: 400, error: /not JSON/ },
  { what: 'a JSON list, not an object', method: 'PUT', path: `/api/v1/shows/${SHOW}/step`, body: '["full"]', status: 400, error: /not a JSON object/ },
  { what: 'a body over 1 MiB, sent in pieces', method: 'POST', path: '/__demo/view', body: `{"station":"${'x'.repeat(1 << 20)}"}`, status: 413 },
  { what: 'a member of the wrong kind at sign-in', method: 'POST', path: '/api/v1/sessions', key: () => contract.sign_in_word, body: '{"username":5,"password":"x"}', status: 400, field: 'username' },
  // Addresses
  { what: 'a slug that does not percent-decode', method: 'GET', path: '/api/v1/shows/%E0%A4%A', status: 400 },
  { what: 'the same in a step change', method: 'PUT', path: '/api/v1/shows/%zz/step', body: '{"step":"full"}', status: 400 },
  { what: 'a slug that decodes to no show', method: 'GET', path: '/api/v1/shows/live%2Ffrom', status: 404 },
  // Methods
  { what: 'PATCH on /health', method: 'PATCH', path: '/health', status: 405, allow: 'GET, HEAD' },
  { what: 'DELETE on the studio', method: 'DELETE', path: '/api/v1/studio', status: 405, allow: 'GET' },
  { what: 'GET on a sign-in request', method: 'GET', path: '/api/v1/sessions/code', status: 405, allow: 'POST' },
  { what: 'GET on a control request', method: 'GET', path: '/__demo/reset', status: 405, allow: 'POST' },
  { what: 'PUT on faults, which take POST and DELETE', method: 'PUT', path: '/__demo/next', status: 405, allow: 'POST, DELETE' },
  { what: 'POST to the interface', method: 'POST', path: '/index.html', status: 405, allow: 'GET, HEAD' },
  // Keys
  { what: 'no key', method: 'GET', path: '/api/v1/studio', key: () => null, status: 401, error: /needs a key/ },
  { what: 'no key, on a path the station lacks', method: 'GET', path: '/api/v1/nothing', key: () => null, status: 401 },
  { what: 'a key another station issued', method: 'GET', path: '/api/v1/studio', key: () => foreignKey, status: 401, error: /^That key is not one this station knows\. Sign in again\.$/ },
  // Control requests
  { what: 'the clock pushed to 1e300', method: 'POST', path: '/__demo/clock', body: '{"advance_ms":1e300}', status: 400, field: 'advance_ms' },
  { what: 'the clock pushed two hundred years', method: 'POST', path: '/__demo/clock', body: `{"advance_ms":${200 * 365 * 86_400_000}}`, status: 400, field: 'advance_ms' },
  { what: 'the clock by a fraction', method: 'POST', path: '/__demo/clock', body: '{"advance_ms":1.5}', status: 400, field: 'advance_ms' },
  { what: 'the clock by text', method: 'POST', path: '/__demo/clock', body: '{"advance_ms":"5"}', status: 400, field: 'advance_ms' },
  { what: 'a view field of the wrong kind', method: 'POST', path: '/__demo/view', body: '{"callers":5}', status: 400, field: 'callers' },
  { what: 'a view field set to null that cannot be', method: 'POST', path: '/__demo/view', body: '{"desk":null}', status: 400, field: 'desk' },
  { what: 'an empty station name', method: 'POST', path: '/__demo/view', body: '{"station":" "}', status: 400, field: 'station' },
  { what: 'a time zone that is none', method: 'POST', path: '/__demo/station', body: '{"zone":{"zone":"Mars/Olympus","set":true}}', status: 400, field: 'zone' },
  { what: 'a setup that is not a record', method: 'POST', path: '/__demo/station', body: '{"setup":"done"}', status: 400, field: 'setup' },
  { what: 'a caller named by a number', method: 'POST', path: '/__demo/callers', body: '{"name":5}', status: 400, field: 'name' },
  { what: 'a login fault that is not true or false', method: 'POST', path: '/__demo/next', body: '{"login":"yes"}', status: 400, field: 'login' },
];

describe('bad input', () => {
  test('is answered with the station’s status and error sentence, and the station goes on', async () => {
    const before = (await call(station, 'GET', '/api/v1/studio')).json;
    for (const c of CASES) {
      const key = c.key ? c.key() : station.stationKey;
      const a = await rawCall(station, c.method, c.path, {
        host: `127.0.0.1:${station.port}`,
        authorization: key === null ? undefined : `Bearer ${key}`,
        'content-type': c.body === undefined ? undefined : 'application/json',
      }, c.body);
      assert.equal(a.status, c.status, c.what);
      assert.equal(typeof a.json?.error, 'string', `${c.what}: ${a.text.slice(0, 200)}`);
      assert.equal(a.json.field, c.field, c.what);
      if (c.allow) assert.equal(a.headers.get('allow'), c.allow, c.what);
      if (c.error) assert.match(a.json.error, c.error, c.what);
    }
    assert.deepEqual(log.filter((l) => /error on|\n\s+at /.test(l)), [], 'no fault of the station, no stack trace');
    const now = (await call(station, 'GET', '/api/v1/studio')).json;
    assert.deepEqual([now.station, now.callers.length], [before.station, before.callers.length], 'nothing refused was kept');
    assert.ok(Math.abs(now.now_ms - Date.now()) < 86_400_000, 'the clock stayed put');
  });

  test('a huge Content-Length is refused at once, without its body, and the link closes', { timeout: 20_000 }, async () => {
    const socket = connect({ host: '127.0.0.1', port: station.port });
    let got = '';
    socket.setEncoding('utf8');
    socket.on('data', (d: string) => { got += d; });
    const closed = new Promise<void>((done) => socket.on('close', () => done()));
    socket.write([
      'POST /api/v1/sessions HTTP/1.1', `Host: 127.0.0.1:${station.port}`, `Authorization: Bearer ${contract.sign_in_word}`,
      'Content-Type: application/json', 'Content-Length: 10000000000', '', '{"user',
    ].join('\r\n'));
    await closed;
    assert.match(got, /^HTTP\/1\.1 413 /);
    assert.match(got, /\r\n\r\n\{"error":"That request is too large\."\}$/);
    assert.equal((await call(station, 'GET', '/api/v1/studio')).status, 200);
  });
});
