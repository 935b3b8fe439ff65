// The interface in a plain browser: Debian's Chromium, driven by
// playwright-core, against the demo station serving the built interface.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach } from 'node:test';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import type { Driver } from '../e2e/connect-flows.ts';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { contract } from '../../../demo-station/src/contract.ts';

export const interfaceDir = resolve(import.meta.dirname, '../dist');

const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
];

export interface Setup {
  station: DemoStation;
  context: BrowserContext;
  page: Page;
  /** Calls the demo station's control API. */
  control(method: string, path: string, body?: unknown): Promise<any>;
  close(): Promise<void>;
}

/** A station serving the built interface (or `dir`, a build with test pages), and Chromium. */
export async function setUp(viewport = { width: 1280, height: 800 }, dir = interfaceDir): Promise<Setup> {
  if (!existsSync(join(dir, 'index.html'))) {
    throw new Error(`the interface is not built: run "npm run build" in ${resolve(interfaceDir, '..')}`);
  }
  const station = await startDemoStation({ port: 0, tickMs: 0, interfaceDir: dir, log: () => {} });
  const profile = mkdtempSync(join(tmpdir(), 'qf-chromium-'));
  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, viewport,
    });
  } catch (e) {
    await station.close();
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    station,
    context,
    page,
    async control(method, path, body) {
      const res = await fetch(`${station.url}/__demo${path}`, {
        method,
        headers: body === undefined ? {} : { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    async close() {
      await context.close();
      await station.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** A staff member's issued key, by password sign-in. */
export async function signIn(station: DemoStation, username: string, password: string): Promise<string> {
  const res = await fetch(`${station.url}/api/v1/sessions`, {
    method: 'POST',
    headers: { authorization: `Bearer ${contract.sign_in_word}`, 'content-type': 'application/json' },
    body: JSON.stringify({ password, username }),
  });
  if (res.status !== 201) throw new Error(`sign-in of ${username}: ${res.status} ${await res.text()}`);
  return ((await res.json()) as { token: string }).token;
}

/** The flows' driver on a Chromium page (the page may be replaced, as a restart does). */
export function pageDriver(page: () => Page): Driver {
  return {
    run: (body, ...args) => page().evaluate(
      ([b, a]) => new Function(`return (async () => { ${b} })()`).apply(null, a as unknown[]),
      [body, args] as const,
    ) as Promise<never>,
    click: async (css) => {
      await page().locator(css).first().click({ timeout: 10000 });
    },
  };
}

/**
 * Photographs the page in the three themes, each set as the theme choice sets
 * it (its buttons may sit behind an open dialog), then puts the dark theme
 * back. `file` names the picture of each theme.
 */
export async function shootThemes(page: Page, file: (theme: string) => string): Promise<void> {
  for (const theme of ['dark', 'light', 'night']) {
    await page.evaluate((t) => {
      if (t === 'dark') document.documentElement.removeAttribute('data-theme');
      else document.documentElement.setAttribute('data-theme', t);
    }, theme);
    await page.waitForTimeout(150);
    // A secret shown once never reaches a picture.
    await page.screenshot({ path: file(theme), mask: [page.locator('[data-secret]')] });
  }
  await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
}

/** A new page on the station's desk with that key, once the link is live and the first tile is drawn. */
export async function openDesk(s: Setup, token: string): Promise<Page> {
  const page = await s.context.newPage();
  await page.goto(`${s.station.url}/?token=${token}`);
  await page.waitForSelector('[data-link="live"]');
  await page.waitForSelector('[data-desk] [data-panel="desk.tile.1"]');
  return page;
}

/**
 * Tabs from the top of the page until every enabled button inside `scope`
 * has had the focus (or 160 presses); answers the names of those never reached.
 */
export async function buttonsNotReachedByTab(page: Page, scope: string): Promise<string[]> {
  await page.focus('body');
  const names = await page.$$eval(`${scope} button:not([disabled])`, (els) =>
    els.map((e) => e.getAttribute('aria-label') || e.textContent?.trim() || e.outerHTML.slice(0, 60)));
  const reached = new Set<number>();
  for (let i = 0; i < 160 && reached.size < names.length; i++) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate((sel) => {
      const el = document.activeElement;
      return el?.tagName === 'BUTTON' && el.closest(sel) ? [...document.querySelectorAll(`${sel} button:not([disabled])`)].indexOf(el) : -1;
    }, scope);
    if (at >= 0) reached.add(at);
  }
  return names.filter((_, i) => !reached.has(i));
}

/** Reads until `ok` holds (10 s at most), then asserts it, naming `what`; answers the last value read. */
export async function until<T>(read: () => Promise<T>, ok: (value: T) => boolean, what: string): Promise<T> {
  let value = await read();
  for (let i = 0; i < 200 && !ok(value); i++) {
    await new Promise((r) => setTimeout(r, 50));
    value = await read();
  }
  assert.ok(ok(value), `${what}: ${JSON.stringify(value)}`);
  return value;
}

/**
 * The hooks a desk scenario file shares, called inside its describe: one
 * station and Chromium for the file at 1280 × 800 (`shots` made ready), the
 * demo reset with the levels frozen before each test, and the test's page
 * (`page()`) closed after it. `keep` is handed the set-up once it is made.
 */
export function deskFileHooks(shots: string, keep: (s: Setup) => void, page: () => Page | undefined): void {
  let s: Setup | undefined;
  before(async () => {
    s = await setUp({ width: 1280, height: 800 });
    keep(s);
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(async () => {
    await s!.control('POST', '/reset');
    await s!.control('POST', '/desk', { levels_frozen: true });
  });
  afterEach(async () => {
    await page()?.close();
  });
}

/** Calls the station's API with the station key: its status and its JSON answer (null when empty). */
export async function stationCall(s: Setup, method: string, path: string, body?: unknown): Promise<{ status: number; json: any }> {
  const res = await fetch(`${s.station.url}/api/v1${path}`, {
    method, headers: { authorization: `Bearer ${s.station.stationKey}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, json: text ? JSON.parse(text) : null };
}

/** As `stationCall`, for a call that must succeed: its JSON answer, or a failed assertion naming the refusal. */
export async function stationApi(s: Setup, method: string, path: string, body?: unknown): Promise<any> {
  const { status, json } = await stationCall(s, method, path, body);
  assert.ok(status >= 200 && status < 300, `${method} ${path}: ${status} ${JSON.stringify(json)}`);
  return json;
}

