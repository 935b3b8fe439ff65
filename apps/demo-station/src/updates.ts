// The demo update server: a loopback HTTPS server that publishes an update
// manifest and a package signed the way a release is, for `make run` and the
// end-to-end tests. The release key and the certificate are made on the spot
// by the minisign and openssl tools in a temporary folder that goes when the
// server closes; no secret key is ever kept.
//
// The program reaches it only through its development overrides
// (QUILLFERN_UPDATE_ENDPOINT, QUILLFERN_UPDATE_KEY, QUILLFERN_UPDATE_CA), which
// `env` gives ready to use.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { isLoopback, readJson, Refusal, sendRefusal } from './core/http.ts';

export const MANIFEST_PATH = '/updates/latest.json';
const PACKAGE_PATH = '/packages/';
/** The platform keys the program's builds read in the manifest. */
const PLATFORMS = ['linux-x86_64', 'linux-aarch64'];

export interface DemoRelease {
  version: string;
  /** Release notes; none by default. */
  notes?: string | null;
  /** RFC 3339 publication time; none by default. */
  date?: string | null;
  /** The package's bytes; by default a small shell script padded to `size`. */
  contents?: string | Uint8Array;
  /** The default package's size in bytes (2,000,000 unless given). */
  size?: number;
  /** The package goes out in pieces of this many bytes ... */
  pieceBytes?: number;
  /** ... with this pause before each, so a download takes visible time. */
  pieceDelayMs?: number;
  /** Sign the package for another version than the one on offer (a bad release). */
  signedFor?: string;
}

export interface DemoUpdates {
  /** https://127.0.0.1:PORT/updates/latest.json */
  endpoint: string;
  /** The public key as the program carries it: Base64 of the minisign .pub file. */
  key: string;
  /** The self-signed certificate, the CA file the program must trust. */
  caFile: string;
  /** The environment that points the program at this server. */
  env: Record<string, string>;
  /** What is published now; none while nothing is. */
  readonly release: DemoRelease | null;
  /** Signs and publishes a release, replacing the one before. */
  publish(release: DemoRelease): void;
  /**
   * Holds every package download after its first piece until the function
   * it answers is called, so a test can act while a download is under way.
   */
  hold(): () => void;
  /** Manifest and package requests answered so far. */
  readonly requests: { manifest: number; package: number };
  close(): Promise<void>;
}

function tool(command: string, args: string[]): void {
  try {
    execFileSync(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    const err = e as { code?: string; stderr?: Buffer };
    if (err.code === 'ENOENT') throw new Error(`the demo update server needs the ${command} tool (apt install ${command})`);
    throw new Error(`${command} failed: ${err.stderr?.toString().trim() ?? String(e)}`);
  }
}

/** A package that says which version it is when run. */
export function demoPackage(version: string, size = 2_000_000): string {
  const head = `#!/bin/sh\n# Quillfern ${version}: a stand-in package from the demo update server.\necho "Quillfern ${version} (demo package)"\nexit 0\n`;
  const line = `# ${'.'.repeat(70)}\n`;
  let body = head;
  if (size > head.length) body += line.repeat(Math.ceil((size - head.length) / line.length));
  return body.slice(0, Math.max(size, head.length));
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface DemoUpdatesOptions {
  /** 0, the default, takes any free port. */
  port?: number;
  release?: DemoRelease;
  log?: (line: string) => void;
}

export async function startDemoUpdates(options: DemoUpdatesOptions = {}): Promise<DemoUpdates> {
  const log = options.log ?? ((line: string) => console.log(line));
  const dir = mkdtempSync(join(tmpdir(), 'qf-demo-updates-'));
  const pub = join(dir, 'release.pub');
  const secret = join(dir, 'release.key');
  const cert = join(dir, 'cert.pem');
  const certKey = join(dir, 'cert-key.pem');
  let server: Server | null = null;
  try {
    tool('minisign', ['-G', '-W', '-p', pub, '-s', secret]);
    tool('openssl', [
      'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '7',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
      '-keyout', certKey, '-out', cert,
    ]);
  } catch (e) {
    rmSync(dir, { recursive: true, force: true });
    throw e;
  }
  const key = readFileSync(pub).toString('base64');

  let release: DemoRelease | null = null;
  let manifest = '';
  let bytes: Uint8Array = new Uint8Array();
  let fileName = '';
  const requests = { manifest: 0, package: 0 };
  let port = 0;
  let held: Promise<void> | null = null;
  let releaseHeld = () => {};

  function publish(next: DemoRelease): void {
    const contents = next.contents ?? demoPackage(next.version, next.size);
    const data = typeof contents === 'string' ? new TextEncoder().encode(contents) : contents;
    const name = `Quillfern-${next.version}-demo.AppImage`;
    const file = join(dir, name);
    writeFileSync(file, data);
    const signedFor = next.signedFor ?? next.version;
    const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${name}\tversion:${signedFor}`;
    tool('minisign', ['-S', '-s', secret, '-m', file, '-x', `${file}.minisig`, '-t', comment]);
    const signature = readFileSync(`${file}.minisig`, 'utf8');
    const url = `https://127.0.0.1:${port}${PACKAGE_PATH}${encodeURIComponent(name)}`;
    const doc: Record<string, unknown> = { version: next.version };
    if (next.notes != null) doc.notes = next.notes;
    if (next.date != null) doc.date = next.date;
    doc.platforms = Object.fromEntries(PLATFORMS.map((p) => [p, { url, signature }]));
    release = next;
    manifest = JSON.stringify(doc);
    bytes = data;
    fileName = name;
  }

  async function sendPackage(res: ServerResponse, data: Uint8Array, piece: number, delay: number): Promise<void> {
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(data.length) });
    for (let at = 0; at < data.length && !res.destroyed; at += piece) {
      if (at > 0 && held) await held;
      if (delay > 0) await sleep(delay);
      res.write(data.subarray(at, at + piece));
    }
    res.end();
  }

  async function controlPublish(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const body = await readJson(req);
    if (typeof body.version !== 'string') throw new Refusal(400, 'version is text.', 'version');
    publish({
      version: body.version,
      notes: typeof body.notes === 'string' ? body.notes : null,
      date: typeof body.date === 'string' ? body.date : null,
      size: typeof body.size === 'number' ? body.size : undefined,
      pieceBytes: typeof body.piece_bytes === 'number' ? body.piece_bytes : undefined,
      pieceDelayMs: typeof body.piece_delay_ms === 'number' ? body.piece_delay_ms : undefined,
    });
    res.writeHead(200, { 'content-type': 'application/json' }).end(manifest);
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const path = new URL(req.url ?? '/', 'https://127.0.0.1').pathname;
    if (req.method === 'GET' && path === MANIFEST_PATH) {
      requests.manifest++;
      if (!release) return void res.writeHead(404).end();
      return void res.writeHead(200, { 'content-type': 'application/json' }).end(manifest);
    }
    if (req.method === 'GET' && release && path === `${PACKAGE_PATH}${encodeURIComponent(fileName)}`) {
      requests.package++;
      return sendPackage(res, bytes, release.pieceBytes ?? 65_536, release.pieceDelayMs ?? 0);
    }
    if (req.method === 'POST' && path === '/__demo/publish') {
      if (!isLoopback(req.socket.remoteAddress)) return void res.writeHead(403).end();
      return controlPublish(req, res);
    }
    res.writeHead(404).end();
  }

  try {
    server = createServer({ key: readFileSync(certKey), cert: readFileSync(cert) }, (req, res) => {
      handle(req, res).catch((e: unknown) => {
        if (e instanceof Refusal && !res.headersSent) return sendRefusal(res, e);
        log(`demo update server: ${req.method} ${req.url} failed: ${(e as Error)?.message ?? e}`);
        if (res.headersSent) res.destroy();
        else res.writeHead(500).end();
      });
    });
    await new Promise<void>((done, fail) => {
      server!.once('error', fail);
      server!.listen(options.port ?? 0, '127.0.0.1', () => done());
    });
  } catch (e) {
    rmSync(dir, { recursive: true, force: true });
    throw e;
  }
  port = (server.address() as AddressInfo).port;
  if (options.release) publish(options.release);

  const endpoint = `https://127.0.0.1:${port}${MANIFEST_PATH}`;
  const running = server;
  return {
    endpoint,
    key,
    caFile: cert,
    env: { QUILLFERN_UPDATE_ENDPOINT: endpoint, QUILLFERN_UPDATE_KEY: key, QUILLFERN_UPDATE_CA: cert },
    get release() {
      return release;
    },
    publish,
    hold() {
      let release!: () => void;
      const gate = new Promise<void>((done) => (release = done));
      held = gate;
      releaseHeld = release;
      return () => {
        if (held === gate) held = null;
        release();
      };
    },
    requests,
    close: () => new Promise<void>((done) => {
      held = null;
      releaseHeld();
      running.close(() => {
        rmSync(dir, { recursive: true, force: true });
        done();
      });
      running.closeAllConnections();
    }),
  };
}
