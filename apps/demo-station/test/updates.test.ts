import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { demoPackage, startDemoUpdates, type DemoUpdates } from '../src/updates.ts';

interface Got {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
  pieces: number;
}

/** A request that trusts only the server's own certificate, as the program is told to. */
function get(url: string, ca: string, method = 'GET', body?: string): Promise<Got> {
  return new Promise((done, fail) => {
    const req = request(url, { method, ca: readFileSync(ca) }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (c: Buffer) => chunks.push(c));
      res.on('end', () => done({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks), pieces: chunks.length }));
      res.on('error', fail);
    });
    req.on('error', fail);
    req.end(body);
  });
}

describe('the demo update server', () => {
  let updates: DemoUpdates;
  const scratch = mkdtempSync(join(tmpdir(), 'demo-updates-test-'));

  before(async () => {
    updates = await startDemoUpdates({
      log: () => {},
      release: { version: '1.2.0', notes: 'Fixes.', date: '2025-03-01T12:00:00Z', size: 300_000, pieceBytes: 50_000 },
    });
  });
  after(async () => {
    await updates?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  test('publishes a manifest whose package is signed for its version by the key it gives the program', async () => {
    assert.match(updates.endpoint, /^https:\/\/127\.0\.0\.1:\d+\/updates\/latest\.json$/);
    assert.deepEqual(Object.keys(updates.env), ['QUILLFERN_UPDATE_ENDPOINT', 'QUILLFERN_UPDATE_KEY', 'QUILLFERN_UPDATE_CA']);
    const pub = Buffer.from(updates.key, 'base64').toString();
    assert.match(pub, /^untrusted comment: .*\n[A-Za-z0-9+/=]{56}\n$/);
    assert.equal(updates.key.length, 152);

    const got = await get(updates.endpoint, updates.caFile);
    assert.equal(got.status, 200);
    const manifest = JSON.parse(got.body.toString());
    assert.equal(manifest.version, '1.2.0');
    assert.equal(manifest.notes, 'Fixes.');
    assert.equal(manifest.date, '2025-03-01T12:00:00Z');
    assert.deepEqual(Object.keys(manifest.platforms), ['linux-x86_64', 'linux-aarch64']);
    const { url, signature } = manifest.platforms['linux-x86_64'];
    assert.match(signature, /\ntrusted comment: timestamp:\d+\tfile:Quillfern-1\.2\.0-demo\.AppImage\tversion:1\.2\.0\n/);

    const pkg = await get(url, updates.caFile);
    assert.equal(pkg.status, 200);
    assert.equal(pkg.headers['content-length'], '300000');
    assert.equal(pkg.body.toString(), demoPackage('1.2.0', 300_000));
    assert.ok(pkg.pieces >= 2, 'sent in pieces');

    // The minisign tool itself agrees with the signature.
    writeFileSync(join(scratch, 'release.pub'), pub);
    writeFileSync(join(scratch, 'package'), pkg.body);
    writeFileSync(join(scratch, 'package.minisig'), signature);
    execFileSync('minisign', ['-V', '-q', '-p', join(scratch, 'release.pub'), '-m', join(scratch, 'package')]);
  });

  test('publishes another version through its control API, and refuses one without a version or a JSON body', async () => {
    const control = updates.endpoint.replace('/updates/latest.json', '/__demo/publish');
    for (const body of [JSON.stringify({ notes: 'x' }), '{"version": 1.3', '[]']) {
      const refused = await get(control, updates.caFile, 'POST', body);
      assert.equal(refused.status, 400, body);
      assert.equal(typeof JSON.parse(refused.body.toString()).error, 'string', body);
    }
    const published = await get(control, updates.caFile, 'POST', JSON.stringify({ version: '1.3.0', size: 1000 }));
    assert.equal(published.status, 200);
    const manifest = JSON.parse((await get(updates.endpoint, updates.caFile)).body.toString());
    assert.equal(manifest.version, '1.3.0');
    assert.equal('notes' in manifest || 'date' in manifest, false);
    assert.equal(updates.release?.version, '1.3.0');
    const pkg = await get(manifest.platforms['linux-x86_64'].url, updates.caFile);
    assert.equal(pkg.body.length, 1000);
  });

  test('holds a download after its first piece until it is let go', async () => {
    updates.publish({ version: '1.4.0', size: 200_000, pieceBytes: 50_000 });
    const url = JSON.parse((await get(updates.endpoint, updates.caFile)).body.toString()).platforms['linux-x86_64'].url;
    const letGo = updates.hold();
    let received = 0;
    let atLetGo = 0;
    const done = new Promise<void>((finish, fail) => {
      request(url, { ca: readFileSync(updates.caFile) }, (res) => {
        res.on('data', (c: Buffer) => {
          received += c.length;
          // Nothing past the first piece arrives while held.
          if (received >= 50_000 && !atLetGo) {
            atLetGo = received;
            setTimeout(letGo, 50);
          }
        });
        res.on('end', () => finish());
        res.on('error', fail);
      }).end();
    });
    await done;
    assert.equal(atLetGo, 50_000);
    assert.equal(received, 200_000);
  });

  test('the key, the certificate and the signatures are made fresh by every server', async () => {
    const other = await startDemoUpdates({ log: () => {}, release: { version: '1.2.0', size: 100 } });
    try {
      assert.notEqual(other.key, updates.key);
      assert.notEqual(readFileSync(other.caFile, 'utf8'), readFileSync(updates.caFile, 'utf8'));
      // Each trusts only its own certificate.
      await assert.rejects(get(other.endpoint, updates.caFile));
    } finally {
      await other.close();
    }
  });
});
