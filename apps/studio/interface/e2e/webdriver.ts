// A small W3C WebDriver client for driving the real program through
// WebKitWebDriver. Only what the end-to-end scenarios use.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export const repoRoot = resolve(import.meta.dirname, '../../../..');
export const programPath = process.env.QF_PROGRAM ?? join(repoRoot, 'build/quillfern-studio');

/**
 * Starts a throw-away copy of the program to learn which of these commands
 * its host does not have yet; answers why a scenario that needs them skips,
 * or false when all are there.
 */
export async function notBuiltReason(probes: Record<string, Record<string, unknown>>): Promise<string | false> {
  const probe = await Program.start();
  try {
    const missing = await probe.notBuilt(probes);
    return missing.length ? `the host does not have ${missing.join(', ')} yet (it answers "not built yet")` : false;
  } finally {
    await probe.stop();
  }
}

/**
 * Removes a scenario's folder. The program's web processes can still be
 * flushing their storage for a moment after the driver has gone, so a folder
 * that gains a file while it is removed is tried again; one that still cannot
 * go is reported and left in the temporary folder rather than failing a
 * scenario that passed.
 */
export function removeTree(path: string): void {
  try {
    rmSync(path, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (e) {
    console.warn(`# could not remove ${path}: ${(e as Error).message}`);
  }
}

export function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => ok(port));
    });
    s.on('error', fail);
  });
}

async function wd(base: string, method: string, path: string, body?: unknown): Promise<any> {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    // A command that hangs fails the scenario instead of the whole run.
    signal: AbortSignal.timeout(60000),
  });
  const json = (await res.json()) as { value: any };
  if (!res.ok) throw new Error(`webdriver ${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

export interface ProgramOptions {
  /** Settings, data and cache folders live here; made fresh when absent. */
  home?: string;
  env?: Record<string, string>;
  /** Given everything the driver and the program write to their output (with QUILLFERN_CONSOLE=1, the page's console). */
  output?: (text: string) => void;
}

/** The real program, started by WebKitWebDriver, with a home of its own. */
export class Program {
  private constructor(
    private driver: ChildProcess,
    private base: string,
    readonly session: string,
    readonly home: string,
    private ownHome: boolean,
  ) {}

  static async start(options: ProgramOptions = {}): Promise<Program> {
    const ownHome = !options.home;
    const home = options.home ?? mkdtempSync(join(tmpdir(), 'qf-e2e-'));
    const port = await freePort();
    const env = {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      NO_AT_BRIDGE: '1',
      ...options.env,
    };
    // A group of its own, so that stopping it also stops the program it
    // started: a program left behind keeps the output pipes open, and with
    // them the scenario's process.
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env, detached: true, stdio: options.output ? ['ignore', 'pipe', 'pipe'] : 'ignore',
    });
    for (const stream of [driver.stdout, driver.stderr]) stream?.on('data', (chunk: Buffer) => options.output?.(chunk.toString('utf8')));
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i++) {
      try {
        await wd(base, 'GET', '/status');
        break;
      } catch (e) {
        if (i > 100) throw e;
        await new Promise((r) => setTimeout(r, 50));
      }
    }
    const created = await wd(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: programPath, args: [] } } },
    });
    // Finding an element waits for it a while, as a person would: a loaded
    // machine draws the next screen later than an idle one.
    await wd(base, 'POST', `/session/${created.sessionId}/timeouts`, { implicit: 10000 });
    return new Program(driver, base, created.sessionId, home, ownHome);
  }

  /** A fresh program with the station saved on its shelf as the current one (the page not yet reloaded). */
  static async onStation(station: { url: string; stationKey: string }, options: ProgramOptions = {}): Promise<Program> {
    const program = await Program.start(options);
    const saved = await program.invoke('station_save', { url: station.url, key: station.stationKey });
    if (!saved.ok) {
      await program.stop();
      throw new Error(`station_save: ${String(saved.value)}`);
    }
    return program;
  }

  /** A fresh program on the station, reloaded onto its studio and showing Settings once `ready` (a script body) holds. */
  static async onSettings(station: { url: string; stationKey: string }, ready: string, options: ProgramOptions = {}): Promise<Program> {
    const program = await Program.onStation(station, options);
    try {
      await program.reload();
      await program.waitFor(`return !!document.querySelector('[data-link="live"]')`, 20000);
      await program.click('nav[aria-label="Studio"] [data-tab="settings"]');
      await program.waitFor(ready, 15000);
      return program;
    } catch (e) {
      await program.stop();
      throw e;
    }
  }

  private cmd(method: string, path: string, body?: unknown) {
    return wd(this.base, method, `/session/${this.session}${path}`, body);
  }

  /** Runs a function body in the page; a returned promise is awaited. */
  async run<T = unknown>(body: string, ...args: unknown[]): Promise<T> {
    return this.cmd('POST', '/execute/sync', {
      script: `return (async () => { ${body} })()`,
      args,
    }) as Promise<T>;
  }

  title(): Promise<string> {
    return this.cmd('GET', '/title');
  }

  url(): Promise<string> {
    return this.cmd('GET', '/url');
  }

  /** Reloads the page, which boots the interface again. */
  async reload(): Promise<void> {
    await this.cmd('POST', '/refresh', {});
  }

  /** Calls a host command from the page, as the interface does; a failure comes back as its text. */
  async invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<{ ok: boolean; value: T | string }> {
    return this.run(`
      const r = await fetch('/__ipc/' + arguments[0], {method: 'POST', body: JSON.stringify(arguments[1]),
        headers: {'content-type': 'application/json', 'x-quillfern-bridge': window.__quillfern_bridge}});
      const text = await r.text();
      return {ok: r.ok, value: r.ok ? (text ? JSON.parse(text) : null) : text};`, name, args);
  }

  /**
   * The commands that this build of the host does not have yet ("not built
   * yet: <name>"), so scenarios that need them can skip. Each is called with
   * the given arguments, which must be well formed (the host checks them
   * before it reaches the command) and harmless.
   */
  async notBuilt(probes: Record<string, Record<string, unknown>>): Promise<string[]> {
    const missing: string[] = [];
    for (const [name, args] of Object.entries(probes)) {
      const answer = await this.invoke(name, args);
      if (!answer.ok && String(answer.value).startsWith('not built yet')) missing.push(name);
    }
    return missing;
  }

  async waitFor<T>(body: string, timeoutMs = 10000): Promise<T> {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.run<T>(body);
      if (value) return value;
      if (Date.now() > until) throw new Error(`timed out waiting for: ${body}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async click(css: string): Promise<void> {
    const el = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    await this.cmd('POST', `/element/${el[ELEMENT]}/click`, {});
  }

  /**
   * Presses a chord as a person would, through the driver's key actions:
   * "Control+3" holds Control, presses 3, lets go of both.
   */
  async press(chord: string): Promise<void> {
    const names: Record<string, string> = {
      Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Escape: '\uE00C', Enter: '\uE007',
      ArrowUp: '\uE013', ArrowDown: '\uE015', Delete: '\uE017',
      ArrowLeft: '\uE012', ArrowRight: '\uE014', Space: '\uE00D',
      F1: '\uE031', F2: '\uE032', F3: '\uE033', F4: '\uE034', F5: '\uE035', F6: '\uE036',
    };
    const keys = chord.split('+').map((k) => names[k] ?? k);
    const actions = [
      ...keys.map((value) => ({ type: 'keyDown', value })),
      ...[...keys].reverse().map((value) => ({ type: 'keyUp', value })),
    ];
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.cmd('DELETE', '/actions');
  }

  /** Holds a key down (talkback) until `letGo`. */
  async hold(key: string): Promise<void> {
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }] }] });
  }

  async letGo(key: string): Promise<void> {
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyUp', value: key }] }] });
    await this.cmd('DELETE', '/actions');
  }

  /** Drags an element by the mouse, `dy` pixels down from a point `from` pixels below its top. */
  async drag(css: string, dy: number, from = 10): Promise<void> {
    const rect = await this.run<{ x: number; y: number; width: number }>(
      'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width };', css);
    const x = Math.round(rect.x + rect.width / 2);
    const y = Math.round(rect.y + from);
    const actions = [
      { type: 'pointerMove', duration: 0, origin: 'viewport', x, y },
      { type: 'pointerDown', button: 0 },
      ...[1, 2, 3, 4, 5].map((i) => ({ type: 'pointerMove', duration: 50, origin: 'viewport', x, y: y + Math.round((dy * i) / 5) })),
      { type: 'pointerUp', button: 0 },
    ];
    await this.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
    await this.cmd('DELETE', '/actions');
  }

  async type(css: string, text: string): Promise<void> {
    const el = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    await this.cmd('POST', `/element/${el[ELEMENT]}/value`, { text });
  }

  /**
   * Saves a PNG of the display the window is on. WebKitWebDriver's own
   * screenshot never answers under Xvfb without compositing, so the X
   * display is photographed instead.
   */
  screenshot(path: string): void {
    execFileSync('import', ['-window', 'root', path], { timeout: 20000 });
  }

  async stop(): Promise<void> {
    try {
      await this.cmd('DELETE', '');
    } catch {
      // The program may already have gone.
    }
    const group = (signal: NodeJS.Signals) => {
      try {
        process.kill(-(this.driver.pid as number), signal);
      } catch {
        // Already gone.
      }
    };
    if (this.driver.exitCode === null && this.driver.signalCode === null) {
      const gone = new Promise((r) => this.driver.once('exit', r));
      group('SIGTERM');
      await Promise.race([gone, new Promise((r) => setTimeout(r, 5000))]);
    }
    group('SIGKILL');
    this.driver.stdout?.destroy();
    this.driver.stderr?.destroy();
    if (this.ownHome) removeTree(this.home);
  }
}
