// Settings inside the real program against the demo station: a token made
// and its secret copied (and nowhere in the page's console), and RTMP out
// finding the station again after it stopped and came back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { notBuiltReason, Program, removeTree, repoRoot } from './webdriver';
import { control } from './demo';

const NEEDED = {
  station_fetch: {},
  station_stop: { id: 0 },
  station_save: { url: 'not an address', key: 'k' },
  station_info: {},
};
const LIVE = `return !!document.querySelector('[data-link="live"]')`;
const shots = join(repoRoot, 'build/screenshots');
const present = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const absent = (css: string) => `return !document.querySelector(${JSON.stringify(css)})`;
const textOf = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.textContent?.replace(/\\s+/g, ' ').trim() ?? null`;

/** What the display's clipboard holds, read as another program would; null where no reader is at hand. */
function desktopClipboard(): string | null {
  try {
    return execFileSync('python3', ['-c', 'import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get(), end="")'],
      { encoding: 'utf8', timeout: 10000, killSignal: 'SIGKILL', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
}

/** The program on `station` with its key, Settings shown. */
const openSettings = (station: DemoStation, output?: (text: string) => void) =>
  Program.onSettings(station, present('[data-panel="settings.staff"] table'), { env: { QUILLFERN_CONSOLE: '1' }, output });

describe('settings inside the program', () => {
  let skip: string | false = false;

  before(async () => {
    mkdirSync(shots, { recursive: true });
    skip = await notBuiltReason(NEEDED);
  });

  test('make a token and copy its secret; the secret is never in the console', async (t) => {
    if (skip) return t.skip(skip);
    const station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    let output = '';
    const program = await openSettings(station, (text) => void (output += text));
    try {
      await program.click('[data-action="make-token"]');
      await program.waitFor(present('dialog[data-panel="settings.tokens.make"]'));
      await program.type('#token-name', 'Stream deck');
      await program.click('input[data-scope="studio:read"]');
      await program.click('dialog[data-panel="settings.tokens.make"] [data-action="confirm"]');
      await program.waitFor(present('dialog[data-panel="settings.tokens.secret"]'));
      const secret = await program.run<string>(`return document.getElementById('token-secret').value`);
      assert.match(secret, /^qft_/);

      await program.click('dialog[data-panel="settings.tokens.secret"] [data-action="copy"]');
      // Copied, or refused with the box focused and selected to copy by hand.
      const outcome = await program.waitFor<string>(`
        const box = document.getElementById('token-secret');
        if (document.querySelector('[data-action="copy"]')?.textContent.trim() === 'Copied') return 'copied';
        return document.activeElement === box && box.selectionEnd - box.selectionStart === box.value.length ? 'focused' : '';`);
      if (outcome === 'copied') {
        const pasted = desktopClipboard() ?? await program.run<string | null>(`return navigator.clipboard.readText().catch(() => null)`);
        if (pasted !== null) assert.equal(pasted, secret);
        process.stdout.write(`# the clipboard ${pasted === null ? 'could not be read back' : 'held the secret'}\n`);
      }
      program.screenshot(join(shots, 'program-settings-token-secret.png'));
      await program.press('Escape');
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await program.run(present('dialog[data-panel="settings.tokens.secret"]')), true, 'Escape leaves the secret open');

      await program.click('dialog[data-panel="settings.tokens.secret"] [data-action="done"]');
      await program.waitFor(absent('dialog[data-panel="settings.tokens.secret"]'));
      assert.equal(await program.run(textOf('[data-tokens-status]')),
        'Stream deck is ready. Its secret is not kept anywhere you can read it again; make a new token if it is lost.');
      const used = await fetch(`${station.url}/api/v1/studio`, { headers: { authorization: `Bearer ${secret}` } });
      assert.equal(used.status, 200);
      const stored = await program.run<string>(`return JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }) + location.href`);
      assert.equal(stored.includes(secret), false);
      // The console does reach the output: a line the page writes there now is read.
      await program.run(`console.log('settings scenario: console read')`);
      await program.waitFor('return true');
      const until = Date.now() + 5000;
      while (!output.includes('settings scenario: console read') && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
      assert.match(output, /settings scenario: console read/);
      assert.equal(output.includes(secret), false, 'the secret is not in the console');
      process.stdout.write(`# the copy was ${outcome}\n`);
    } finally {
      await program.stop();
      await station.close();
    }
  });

  test('the RTMP panel recovers by itself when the station stops and comes back', async (t) => {
    if (skip) return t.skip(skip);
    const dir = mkdtempSync(join(tmpdir(), 'qf-station-'));
    const statePath = join(dir, 'state.json');
    let station = await startDemoStation({ port: 0, tickMs: 0, statePath, log: () => {} });
    const port = station.port;
    const program = await openSettings(station);
    try {
      const add = await fetch(`${station.url}/api/v1/rtmp/destinations`, {
        method: 'POST',
        headers: { authorization: `Bearer ${station.stationKey}`, 'content-type': 'application/json' },
        body: JSON.stringify({ name: 'Rumble', platform: 'rumble', url: 'rtmp://live.rumble.com/live', profile: 'compatible', enabled: true, key: 'k' }),
      });
      assert.equal(add.status, 201);
      await control(station, '/clock', { advance_ms: 5000 });
      await program.waitFor(present('tr[data-destination="Rumble"] [data-chip]'), 15000);

      await station.close();
      await program.waitFor(present('[data-panel="settings.rtmp"] [data-load-alert]'), 15000);
      assert.match(await program.run<string>(textOf('[data-panel="settings.rtmp"] [data-load-alert]')), /^Couldn’t load RTMP out\./);
      await program.run(`document.querySelector('[data-panel="settings.rtmp"]').scrollIntoView()`);
      program.screenshot(join(shots, 'program-settings-rtmp-lost.png'));

      station = await startDemoStation({ port, tickMs: 0, statePath, log: () => {} });
      await program.waitFor(absent('[data-panel="settings.rtmp"] [data-load-alert]'), 15000);
      await program.waitFor(present('tr[data-destination="Rumble"] [data-chip]'));
      assert.equal(await program.run(textOf('[data-panel="settings.rtmp"] [data-rtmp-count]')), '1 destination live');
      await program.waitFor(LIVE, 15000);
      await program.run(`document.querySelector('[data-panel="settings.rtmp"]').scrollIntoView()`);
      program.screenshot(join(shots, 'program-settings-rtmp-back.png'));
    } finally {
      await program.stop();
      await station.close();
      removeTree(dir);
    }
  });
});
