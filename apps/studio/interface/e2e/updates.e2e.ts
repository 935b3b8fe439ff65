// Updates inside the real program, against the demo station and the demo
// update server (a loopback HTTPS server with a release key and a
// certificate made on the spot): the first check and the notice, a download
// with its progress, the desk holding the install back, the latest version;
// and a signed update installed into a stand-in AppImage, then rolled back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { startDemoUpdates, type DemoUpdates } from '../../../demo-station/src/updates.ts';
import type { Source } from '../src/lib/records';
import { notBuiltReason, Program, removeTree, repoRoot } from './webdriver';
import { control } from './demo';

const NEEDED = {
  station_fetch: {},
  station_save: { url: 'not an address', key: 'k' },
  station_info: {},
};
const LIVE = `return !!document.querySelector('[data-link="live"]')`;
const PANEL = '[data-panel="settings.updates"]';
const OPEN_TWO = 'The station is on air: 2 strips are open on the desk. Updating waits until nothing is open.';
const shots = join(repoRoot, 'build/screenshots');

/** The text of the first element that matches, or null. */
const textOf = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.textContent?.replace(/\\s+/g, ' ').trim() ?? null`;
const present = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const absent = (css: string) => `return !document.querySelector(${JSON.stringify(css)})`;
const disabled = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.disabled ?? null`;


/** Mutes every strip of the seed (nothing open), or opens them again. */
async function setStrips(station: DemoStation, mute: boolean): Promise<void> {
  const sources = station.state.view.sources.map((s: Source) => ({ ...s, mute }));
  await control(station, '/view', { sources });
}

/**
 * Starts the program with the updater pointed at the demo update server; on
 * its first start in a home, saves the demo station as the current one.
 */
async function startOn(
  station: DemoStation, updates: DemoUpdates, options: { env?: Record<string, string>; home?: string; save?: boolean } = {},
): Promise<Program> {
  const program = await Program.start({ env: { ...updates.env, ...options.env }, home: options.home });
  if (options.save !== false) {
    const saved = await program.invoke('station_save', { url: station.url, key: station.stationKey });
    assert.equal(saved.ok, true, String(saved.value));
    await program.reload();
  }
  await program.waitFor(LIVE, 20000);
  return program;
}

async function openSettings(program: Program): Promise<void> {
  await program.click('nav[aria-label="Studio"] [data-tab="settings"]');
  await program.waitFor(present(PANEL));
}

/** Waits for a file the program's restart writes; a failure the panel shows instead ends the wait. */
async function waitForFile(path: string, program: Program, timeoutMs = 30000): Promise<string> {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (existsSync(path)) {
      const text = readFileSync(path, 'utf8');
      if (text) return text;
    }
    const failed = await program.run<string | null>(textOf('[data-updates-error] p')).catch(() => null);
    if (failed) throw new Error(`the panel says: ${failed}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${path}`);
}

describe('updates inside the program', () => {
  let station: DemoStation;
  let updates: DemoUpdates;
  let skip: string | false = false;

  before(async () => {
    station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    updates = await startDemoUpdates({ log: () => {} });
    mkdirSync(shots, { recursive: true });
    skip = await notBuiltReason(NEEDED);
  });
  after(async () => {
    await updates?.close();
    await station?.close();
  });

  const skipReason = () => skip;

  test('the first check and its notice, a download with progress, the desk holding the install back, the latest version', async (t) => {
    if (skipReason()) return t.skip(skipReason() as string);
    await control(station, '/reset');
    await setStrips(station, true);
    updates.publish({
      version: '1.2.0', notes: 'Talkback no longer drops when a caller joins.', date: '2025-03-01T12:00:00Z',
      size: 8_000_000, pieceBytes: 100_000,
    });
    const program = await startOn(station, updates);
    let letGo = () => {};
    try {
      // Nobody asked: the frame checks by itself 20 s after it opened.
      const notice = '[data-update-notice="1.2.0"]';
      assert.equal(await program.run(textOf(notice)), null);
      await program.waitFor(present(notice), 40000);
      // As the eye reads it (the short form for a crowded bar is not drawn).
      assert.equal(await program.run(`return document.querySelector('${notice}').innerText.trim()`), 'Update 1.2.0 available');
      assert.equal(updates.requests.manifest, 1);
      await program.click(notice);
      await program.waitFor(present(PANEL));
      assert.equal(updates.requests.manifest, 1, 'the panel uses the check made already');
      assert.equal(await program.run(textOf('[data-updates-program]')), 'Quillfern 1.1.0');
      const offer = await program.run<string>(textOf('[data-updates-available="1.2.0"]'));
      assert.match(offer, /^Version 1\.2\.0 is available\. Released \S.*2025\. Talkback no longer drops when a caller joins\. Download and install Check again The update is checked against the project’s signature/);
      program.screenshot(join(shots, 'updates-available.png'));

      // The download, held after its first piece so its progress can be seen.
      letGo = updates.hold();
      await program.click('[data-updates-install]');
      const progress = await program.waitFor<string>(`return /MB of/.test(document.querySelector('[data-updates-progress]')?.textContent ?? '') && document.querySelector('[data-updates-progress]').textContent.trim()`);
      assert.match(progress, /^\d+\.\d MB of 8\.0 MB \(\d{1,3} %\)$/);
      assert.equal(await program.run(textOf('[data-updates-install]')), 'Downloading…');
      assert.equal(await program.run(disabled('[data-updates-install]')), true);
      program.screenshot(join(shots, 'updates-downloading.png'));

      // Strips open while it downloads: the page holds the install back.
      await setStrips(station, false);
      await program.waitFor(`return document.querySelector('[data-updates-refusal]')?.textContent === ${JSON.stringify(OPEN_TWO)}`);
      letGo();
      await program.waitFor(`return document.querySelector('${PANEL}')?.dataset.phase === 'idle'`, 30000);
      assert.equal(await program.run(textOf('[data-updates-install]')), 'Install and restart');
      assert.equal(await program.run(disabled('[data-updates-install]')), true);
      assert.equal(await program.run(textOf('[data-updates-refusal]')), OPEN_TWO);
      assert.equal(await program.run(textOf('[data-updates-error]')), null);
      program.screenshot(join(shots, 'updates-refused.png'));

      // The host asks the station itself, and refuses in the same words.
      const refused = await program.invoke('update_install');
      assert.deepEqual(refused, { ok: false, value: OPEN_TWO });

      // With the desk quiet the install goes ahead, without a new download;
      // this program is no AppImage, so it says how to update instead.
      await setStrips(station, true);
      await program.waitFor(`return document.querySelector('[data-updates-install]')?.disabled === false`);
      const downloads = updates.requests.package;
      await program.click('[data-updates-install]');
      const failed = await program.waitFor<string>(textOf('[data-updates-error] p'), 20000);
      assert.equal(failed, 'The update was not installed: This copy of Quillfern was not installed as an AppImage, so it cannot replace itself: update it through the package you installed it from.');
      assert.equal(updates.requests.package, downloads);

      // Nothing newer on offer.
      updates.publish({ version: '1.1.0', size: 1000 });
      await program.click('[data-updates-check]');
      await program.waitFor(present('[data-updates-latest]'));
      assert.match(await program.run<string>(textOf('[data-updates-latest]')), /^You have the latest version\. Checked \d{1,2}:\d\d(:\d\d)?( ?[AP]M)?\. Check now$/);
      assert.equal(await program.run(textOf('[data-updates-error]')), null);
      await program.waitFor(absent(notice));
      program.screenshot(join(shots, 'updates-latest.png'));
    } finally {
      letGo();
      await program.stop();
    }
  });

  test('a signed update installs into the AppImage it runs as, and rolls back', async (t) => {
    if (skipReason()) return t.skip(skipReason() as string);
    await control(station, '/reset');
    await setStrips(station, true);
    const folder = mkdtempSync(join(tmpdir(), 'qf-appimage-'));
    const home = mkdtempSync(join(tmpdir(), 'qf-e2e-'));
    const appimage = join(folder, 'Quillfern.AppImage');
    const started = join(folder, 'started');
    // Stand-ins for the two versions: each notes that it was started.
    const standIn = (version: string) => `#!/bin/sh\necho ${version} >> '${started}'\n`;
    writeFileSync(appimage, standIn('1.1.0'));
    chmodSync(appimage, 0o755);
    const newer = standIn('1.2.0') + `# ${'.'.repeat(70)}\n`.repeat(20_000);
    // First a package signed for another version than the one on offer.
    updates.publish({ version: '1.2.0', contents: newer, pieceBytes: 200_000, signedFor: '1.2.01' });
    const data = join(home, 'data', 'app.quillfern.studio');
    const env = { APPIMAGE: appimage };
    try {
      let program = await startOn(station, updates, { env, home });
      try {
        await openSettings(program);
        await program.waitFor(present('[data-updates-available="1.2.0"]'));
        await program.click('[data-updates-install]');
        assert.equal(
          await program.waitFor<string>(textOf('[data-updates-error] p'), 20000),
          'The update was not installed: the update\'s signature names version 1.2.01, not 1.2.0',
        );
        assert.equal(readFileSync(appimage, 'utf8'), standIn('1.1.0'));
        assert.equal(existsSync(join(data, 'previous.AppImage')), false);

        // Then the release as it should be.
        updates.publish({ version: '1.2.0', contents: newer, pieceBytes: 200_000 });
        await program.click('[data-updates-check]');
        await program.waitFor(absent('[data-updates-error]'));
        // The panel draws its offer again once the check has answered: the
        // install button is clicked on that drawing, not on one going away.
        await program.waitFor(present('[data-updates-available="1.2.0"]'));
        await program.click('[data-updates-install]');
        // The program installs and starts the new package in its place.
        assert.equal(await waitForFile(started, program), '1.2.0\n');
      } finally {
        await program.stop();
      }
      assert.equal(readFileSync(appimage, 'utf8'), newer);
      assert.equal(statSync(appimage).mode & 0o777, 0o755);
      assert.equal(readFileSync(join(data, 'previous.AppImage'), 'utf8'), standIn('1.1.0'));
      assert.equal(readFileSync(join(data, 'updates.json'), 'utf8'), '{"previous":"1.1.0","skip":null}');

      // Started again (this build still says 1.1.0), it offers the way back.
      rmSync(started);
      program = await startOn(station, updates, { env, home, save: false });
      try {
        await openSettings(program);
        await program.waitFor(present('[data-updates-kept="1.1.0"]'));
        assert.match(await program.run<string>(textOf('[data-updates-kept]')), /^Version 1\.1\.0 is kept from before the last update\. .* Roll back to 1\.1\.0$/);
        program.screenshot(join(shots, 'updates-rollback.png'));
        await program.click('[data-updates-rollback]');
        assert.equal(await waitForFile(started, program), '1.1.0\n');
      } finally {
        await program.stop();
      }
      assert.equal(readFileSync(appimage, 'utf8'), standIn('1.1.0'));
      assert.equal(statSync(appimage).mode & 0o777, 0o755);
      assert.equal(existsSync(join(data, 'previous.AppImage')), false);
      assert.equal(readFileSync(join(data, 'updates.json'), 'utf8'), '{"previous":null,"skip":"1.1.0"}');

      // Had the newer version been the one rolled back from, the panel marks
      // it and the frame offers it no more.
      writeFileSync(join(data, 'updates.json'), '{"previous":null,"skip":"1.2.0"}');
      program = await startOn(station, updates, { env, home, save: false });
      try {
        await openSettings(program);
        await program.waitFor(present('[data-updates-skipped]'));
        assert.equal(await program.run(textOf('[data-updates-skipped]')), 'You rolled back from this version.');
        assert.equal(await program.run(present('[data-update-notice]')), false);
        assert.equal(await program.run(present('[data-updates-kept]')), false);
        program.screenshot(join(shots, 'updates-skipped.png'));
      } finally {
        await program.stop();
      }
    } finally {
      removeTree(folder);
      removeTree(home);
    }
  });
});
