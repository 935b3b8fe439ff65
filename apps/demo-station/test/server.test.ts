import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { StationState } from '../src/station.ts';
import { call, signIn, start } from './support.ts';

const here = fileURLToPath(new URL('..', import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), 'demo-station-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function reaches(host: string, port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect({ host, port }, () => { socket.destroy(); done(true); });
    socket.on('error', () => done(false));
  });
}

async function freePort(): Promise<number> {
  const s = createServer().listen(0, '127.0.0.1');
  await new Promise((r) => s.once('listening', r));
  const { port } = s.address() as { port: number };
  await new Promise((r) => s.close(r));
  return port;
}

/** Runs the command line until it prints its address, or until it exits. */
function runCli(args: string[], env: Record<string, string> = {}) {
  const child = spawn(process.execPath, ['index.mjs', ...args], {
    cwd: here, env: { ...process.env, DEMO_STATION_PORT: '', DEMO_STATION_KEY: '', ...env },
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  return new Promise<{ out: string; err: string; code: number | null; stop: () => void }>((done) => {
    const stop = () => child.kill('SIGTERM');
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('control API')) done({ out, err, code: null, stop });
    });
    child.on('exit', (code) => done({ out, err, code, stop }));
  });
}

describe('listening', () => {
  test('binds to 127.0.0.1 only', async () => {
    const station = await start();
    try {
      assert.equal(new URL(station.url).hostname, '127.0.0.1');
      assert.equal(await reaches('127.0.0.1', station.port), true);
      // Other loopback addresses stand in for the outside: a wildcard bind would answer them.
      assert.equal(await reaches('127.0.0.2', station.port), false);
      assert.equal(await reaches('::1', station.port), false);
    } finally {
      await station.close();
    }
  });

  test('the command line takes the port and key from its options or the environment', async () => {
    const port = await freePort();
    const cases: [string[], Record<string, string>, string][] = [
      [['--port', String(port), '--key', 'from-option'], {}, 'from-option'],
      [[], { DEMO_STATION_PORT: String(port), DEMO_STATION_KEY: 'from-env' }, 'from-env'],
    ];
    for (const [args, env, key] of cases) {
      const run = await runCli(args, env);
      try {
        assert.ok(run.out.includes(`demo station listening on http://127.0.0.1:${port}\n`), run.out + run.err);
        assert.ok(run.out.includes(`station key: ${key}`));
        for (const user of ['ada', 'rowan', 'pat', 'sky']) assert.match(run.out, new RegExp(`\\n  ${user} `));
        const res = await fetch(`http://127.0.0.1:${port}/api/v1/sessions/me`, { headers: { authorization: `Bearer ${key}` } });
        assert.equal(res.status, 200);
      } finally {
        run.stop();
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    const bad = await runCli(['--port', 'eighty']);
    assert.equal(bad.code, 2);
    assert.match(bad.err, /port/);
  });
});

describe('state file', () => {
  test('a restart with the same file keeps the studio and the sign-ins', async () => {
    const file = join(scratch, 'state.json');
    const first = await start({ statePath: file });
    await call(first, 'POST', '/__demo/callers', { key: null, body: { name: 'Kept' } });
    const key = await signIn(first, 'pat', DEMO_PASSWORD);
    await first.close();

    const second = await start({ statePath: file });
    try {
      const view = (await call(second, 'GET', '/api/v1/studio')).json;
      assert.deepEqual(view.callers.map((c: any) => c.name), ['Sam from Leeds', 'Kept']);
      assert.equal((await call(second, 'GET', '/api/v1/sessions/me', { key })).json.account.username, 'pat');
    } finally {
      await second.close();
    }
  });

  test('a write that fails leaves the file whole, and the station answers on from memory', async () => {
    const file = join(scratch, 'failing.json');
    const log: string[] = [];
    const station = await start({ statePath: file, log: (line) => log.push(line) });
    const callers = () => (JSON.parse(readFileSync(file, 'utf8')) as StationState).view.callers.map((c) => c.name);
    try {
      await call(station, 'POST', '/__demo/callers', { key: null, body: { name: 'Kept' } });
      // The temporary file cannot be made: every write fails before the rename.
      mkdirSync(`${file}.tmp`);
      assert.equal((await call(station, 'POST', '/__demo/callers', { key: null, body: { name: 'Unsaved' } })).status, 201);
      assert.deepEqual(callers(), ['Sam from Leeds', 'Kept']);
      assert.equal((await call(station, 'GET', '/api/v1/studio')).json.callers.length, 3);
      assert.equal(log.filter((l) => l.startsWith('could not save')).length, 1, log.join('\n'));
      rmSync(`${file}.tmp`, { recursive: true });
      await call(station, 'POST', '/__demo/callers', { key: null, body: { name: 'Saved' } });
      assert.deepEqual(callers(), ['Sam from Leeds', 'Kept', 'Unsaved', 'Saved']);
      assert.equal(statSync(file).mode & 0o777, 0o600, 'it holds passwords and keys');
      assert.equal(existsSync(`${file}.tmp`), false);
    } finally {
      await station.close();
    }
  });

  test('an older file gains the slices it lacks; a file that is not a state stops the start', async () => {
    const older = join(scratch, 'older.json');
    await (await start({ statePath: older })).close();
    const { carts: _, ...withoutCarts } = JSON.parse(readFileSync(older, 'utf8')) as StationState;
    writeFileSync(older, JSON.stringify(withoutCarts));
    const station = await start({ statePath: older });
    try {
      assert.ok((await call(station, 'GET', '/api/v1/carts')).json.banks.length > 0);
    } finally {
      await station.close();
    }
    for (const text of ['not json', '[]', 'null']) {
      const bad = join(scratch, 'bad.json');
      writeFileSync(bad, text);
      await assert.rejects(start({ statePath: bad }), /does not hold a demo station's state/, text);
    }
  });
});

describe('paths', () => {
  test('health is open to all; API paths it does not know answer 404 or 405 with JSON', async () => {
    const station = await start();
    try {
      const cases: [string, string, string | null, number][] = [
        ['GET', '/health', null, 200],
        ['GET', '/api/v1/nothing', station.stationKey, 404],
        ['DELETE', '/api/v1/studio', station.stationKey, 405],
        ['GET', '/api/v1/sessions', station.stationKey, 405],
        ['GET', '/api/v1/shows/no-such-show', station.stationKey, 404],
      ];
      for (const [method, path, key, status] of cases) {
        const a = await call(station, method, path, { key });
        assert.equal(a.status, status, `${method} ${path}`);
        assert.ok(status === 200 ? typeof a.json.version === 'string' : typeof a.json.error === 'string');
      }
    } finally {
      await station.close();
    }
  });

  test('the built interface is served at / with a single-page fallback', async () => {
    const dist = join(scratch, 'dist');
    mkdirSync(join(dist, 'assets'), { recursive: true });
    writeFileSync(join(dist, 'index.html'), '<div id="app"></div>');
    writeFileSync(join(dist, 'assets', 'app.js'), 'export {}');
    writeFileSync(join(scratch, 'secret.txt'), 'secret');
    const station = await start({ interfaceDir: dist });
    const unbuilt = await start();
    try {
      const cases: [string, number, string | RegExp][] = [
        ['/', 200, '<div id="app"></div>'],
        ['/login?next=x', 200, '<div id="app"></div>'],
        ['/assets/app.js', 200, 'export {}'],
        ['/assets/gone.js', 404, /error/],
        ['/%2e%2e/secret.txt', 404, /error/],
      ];
      for (const [path, status, body] of cases) {
        const a = await call(station, 'GET', path, { key: null });
        assert.equal(a.status, status, path);
        if (typeof body === 'string') assert.equal(a.text, body, path);
        else assert.match(a.text, body, path);
      }
      assert.match((await call(station, 'GET', '/assets/app.js')).headers.get('content-type')!, /javascript/);
      const plain = await call(unbuilt, 'GET', '/', { key: null });
      assert.equal(plain.status, 200);
      assert.match(plain.text, /interface is not built/);
    } finally {
      await Promise.all([station.close(), unbuilt.close()]);
    }
  });
});
