// The interface as it runs inside the program, but in Chromium: a build of
// it that takes itself to be inside the host, served at a made-up origin
// whose bridge requests an emulated host answers. The screens that exist
// only inside the program (sign-in, the stations dialog) can so be driven
// and photographed before, and besides, the program itself.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { build, type Plugin } from 'vite';
import type { Driver } from '../e2e/connect-flows.ts';
import { EmulatedHost } from './emulated-host.ts';
import { pageDriver } from './support.ts';

const root = resolve(import.meta.dirname, '..');
export const ORIGIN = 'http://quillfern.test';
export const shots = resolve(root, '../../../build/screenshots');

const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
];

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json',
};

/** Makes the page's "inside the program" test answer yes; nothing else changes. */
const insideTheProgram: Plugin = {
  name: 'quillfern-hosted-harness',
  enforce: 'pre',
  transform(code, id) {
    if (!id.endsWith('/src/lib/host.ts')) return null;
    const hosted = code.replace('location.protocol === HOST_PROTOCOL', 'true');
    if (hosted === code) throw new Error('host.ts no longer tells the program by location.protocol: update the hosted harness');
    return hosted;
  },
};

/** Builds the hosted variant of the interface into a fresh folder. */
export async function buildHosted(): Promise<string> {
  const out = mkdtempSync(join(tmpdir(), 'qf-hosted-'));
  await build({
    root,
    configFile: join(root, 'vite.config.ts'),
    logLevel: 'error',
    plugins: [insideTheProgram],
    build: { outDir: out, emptyOutDir: true },
  });
  return out;
}

export interface Hosted {
  page: Page;
  host: EmulatedHost;
  driver: Driver;
  /** A fresh window (and host) on the same build, as a new program start would be. */
  restart(): Promise<void>;
  /** Sets local storage before the page's script runs (theme…), then loads the page. */
  open(local?: Record<string, string>): Promise<void>;
  close(): Promise<void>;
}

function serveFile(dir: string, pathname: string): { body: Buffer; type: string } {
  let path = normalize(join(dir, decodeURIComponent(pathname)));
  if (!path.startsWith(dir)) path = join(dir, 'index.html');
  try {
    if (!statSync(path).isFile()) path = join(dir, 'index.html');
  } catch {
    path = join(dir, 'index.html');
  }
  return { body: readFileSync(path), type: TYPES[extname(path)] ?? 'application/octet-stream' };
}

export async function setUpHosted(dist: string, viewport = { width: 1280, height: 800 }): Promise<Hosted> {
  const profile = mkdtempSync(join(tmpdir(), 'qf-chromium-'));
  const context: BrowserContext = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, viewport,
  });
  let page = context.pages()[0] ?? (await context.newPage());
  let host = new EmulatedHost(page);

  await context.route(`${ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    const command = /^\/__ipc\/([a-z_]+)$/.exec(url.pathname);
    if (command && route.request().method() === 'POST') return host.answer(route, command[1]);
    const { body, type } = serveFile(dist, url.pathname);
    return route.fulfill({ status: 200, body, contentType: type, headers: { 'cache-control': 'no-store' } });
  });

  const driver = pageDriver(() => page);

  const hosted: Hosted = {
    get page() {
      return page;
    },
    get host() {
      return host;
    },
    driver,
    async restart() {
      host.close();
      await page.close();
      page = await context.newPage();
      host = new EmulatedHost(page);
    },
    async open(local = {}) {
      await page.goto(`${ORIGIN}/index.html`);
      await page.evaluate((items) => {
        localStorage.clear();
        sessionStorage.clear();
        for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
      }, local);
      await page.reload();
    },
    async close() {
      host.close();
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
  return hosted;
}

export function screenshotPath(name: string): string {
  mkdirSync(shots, { recursive: true });
  return join(shots, name);
}

export function removeBuild(dist: string): void {
  rmSync(dist, { recursive: true, force: true });
}
