// Own studios inside the real program, signed in as ada: an SRT host set
// up for Night Shift, its secret read from the open details and sent, the
// host's software connecting with it through the control API (a private
// test, then on air once the show is), turned away and let back in, a new
// key made at once so the old secret is refused, and the last key ended so
// the show comes from the room again. Then no secret may be anywhere: the
// page (input values too), both storages, the console copied to the
// program's output, the demo station's log and its state file. And as pat,
// Your show's "Broadcast from your own software…": the setup fixed to the
// show, named and tied to the account; Open my monitor hands the link to the
// system's handler, and after a change of station the window holds it no more.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { control, STUDIO_NEEDS } from './demo';
import { notBuiltReason, Program, repoRoot } from './webdriver';

const NEEDED = {
  ...STUDIO_NEEDS, station_sign_in: { url: 'not an address', username: 'x', password: 'y' }, stations_list: {}, stations_switch: { id: 'none' },
  open_link: { url: 'not a link' },
};
const shots = join(repoRoot, 'build/screenshots');
const LIVE = `return !!document.querySelector('[data-link="live"]')`;
const present = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const absent = (css: string) => `return !document.querySelector(${JSON.stringify(css)})`;
const textOf = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.textContent?.replace(/\\s+/g, ' ').trim() ?? ''`;
const rowText = (label: string) => textOf(`[data-panel="settings.hosts"] tr[data-label="${label}"]`);
const rowHas = (label: string, words: string) =>
  `return (document.querySelector(${JSON.stringify(`[data-panel="settings.hosts"] tr[data-label="${label}"]`)})?.textContent ?? '').replace(/\\s+/g, ' ').includes(${JSON.stringify(words)})`;
const PANEL_READY = present('[data-panel="settings.hosts"] [data-no-keys], [data-panel="settings.hosts"] [data-keys]');
const value = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.value ?? ''`;

/** Leaves Settings and shows it again: the panel loads afresh. */
async function reopen(program: Program): Promise<void> {
  await program.click('.settings header button');
  await program.waitFor(absent('[data-panel="settings.hosts"]'));
  await program.click('nav[aria-label="Studio"] [data-tab="settings"]');
  await program.waitFor(PANEL_READY);
}

async function api(station: DemoStation, method: string, path: string): Promise<any> {
  const res = await fetch(`${station.url}${path}`, { method, headers: { authorization: `Bearer ${station.stationKey}` } });
  const text = await res.text();
  return text ? JSON.parse(text) : null;
}

/** Moves the station clock to `before` ms ahead of Night Shift's next start. */
async function toNightShift(station: DemoStation, before: number): Promise<void> {
  const shows = (await api(station, 'GET', '/api/v1/shows')).shows;
  const start = shows.find((s: any) => s.slug === 'night-shift').next_on.start * 1000;
  await control(station, '/clock', { advance_ms: start - before - (Date.now() + station.state.clock_offset_ms) });
}

describe('own studios inside the program', () => {
  let skip: string | false = false;
  let station: DemoStation;
  const stationLog: string[] = [];
  const folder = mkdtempSync(join(tmpdir(), 'qf-hosts-'));
  const stateFile = join(folder, 'state.json');

  before(async () => {
    mkdirSync(shots, { recursive: true });
    skip = await notBuiltReason(NEEDED);
    station = await startDemoStation({ port: 0, tickMs: 0, statePath: stateFile, log: (l) => stationLog.push(l) });
  });
  after(async () => {
    await station?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  test('as ada: set up an SRT host, connect with the secret, turn away and back, a new key now, end the last; no secret left', async (t) => {
    if (skip) return t.skip(skip);
    await control(station, '/chat/settings', { public_url: 'https://radio.example.org' });
    let output = '';
    const program = await Program.start({ env: { QUILLFERN_CONSOLE: '1' }, output: (text) => { output += text; } });
    const secrets: string[] = [];
    try {
      const signedIn = await program.invoke('station_sign_in', { url: station.url, username: 'ada', password: DEMO_PASSWORD });
      assert.equal(signedIn.ok, true, String(signedIn.value));
      await program.reload();
      await program.waitFor(LIVE, 20000);
      await program.click('nav[aria-label="Studio"] [data-tab="settings"]');
      await program.waitFor(PANEL_READY, 15000);

      // Set up Kit Vale for Night Shift, over SRT.
      await program.click('[data-panel="settings.hosts"] [data-action="set-up-host"]');
      await program.waitFor(present('dialog[data-panel="settings.hosts.setup"]'));
      await program.run(`const s = document.getElementById('hk-show'); s.value = 'night-shift'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
      await program.type('#hk-label', 'Kit Vale');
      await program.click('dialog[data-panel="settings.hosts.setup"] [data-way="srt"]');
      await program.click('dialog[data-panel="settings.hosts.setup"] [data-action="make"]');
      await program.waitFor(present('dialog[data-panel="settings.hosts.details"]'));
      const secret = await program.run<string>(value('#hk-srt-3'));
      const monitor = (await program.run<string>(value('#hk-monitor-link'))).split('#')[1] ?? '';
      assert.match(secret, /^[A-Za-z0-9_-]{20,}$/);
      assert.match(monitor, /^[A-Za-z0-9_-]{20,}$/);
      secrets.push(secret, monitor);
      const keyId = await program.run<string>(value('#hk-srt-2'));

      // The window's clipboard: either it takes everything, or the text area offers it by hand.
      await program.click('[data-action="copy-all"]');
      await program.waitFor(`return ${JSON.stringify('Copied everything')} === document.getElementById('hk-copy-all')?.textContent.trim() || !!document.getElementById('hk-everything')`);
      await program.click('dialog[data-panel="settings.hosts.details"] [data-action="sent"]');
      await program.waitFor(absent('dialog[data-panel="settings.hosts.details"]'));
      await program.waitFor(present('[data-panel="settings.hosts"] tr[data-label="Kit Vale"]'));

      // The host connects ahead of the door: a private test. Then on air once the show is.
      await toNightShift(station, 90 * 60_000);
      await control(station, '/sources/connect', { key_id: keyId, secret, way: 'srt', level: -12 });
      await program.waitFor(rowHas('Kit Vale', 'a private test since '), 15000);
      await control(station, '/on-air', { slug: 'night-shift' });
      await program.waitFor(rowHas('Kit Vale', 'on air'), 15000);
      program.screenshot(join(shots, 'program-hosts-on-air.png'));

      // Turned away from the desk, then let back in.
      await api(station, 'POST', `/api/v1/sources/${encodeURIComponent(keyId)}/disconnect`);
      await reopen(program);
      await program.waitFor(present('[data-panel="settings.hosts"] tr[data-label="Kit Vale"] [data-turned-away]'));
      await program.click('[data-panel="settings.hosts"] tr[data-label="Kit Vale"] [data-action="let-back-in"]');
      await program.waitFor(`return (document.querySelector('[data-hosts-status]')?.textContent ?? '').includes('Kit is let back in')`);
      await program.waitFor(absent('[data-panel="settings.hosts"] tr[data-label="Kit Vale"] [data-turned-away]'));

      // Connected again; a new key with "Now.": the old secret is refused.
      await control(station, '/sources/connect', { key_id: keyId, secret, way: 'srt' });
      await program.waitFor(rowHas('Kit Vale', 'on air'), 15000);
      await program.click('[data-panel="settings.hosts"] tr[data-label="Kit Vale"] [data-action="new-key"]');
      await program.waitFor(present('dialog[data-panel="settings.hosts.new-key"] [data-old="now"]'));
      await program.click('dialog[data-panel="settings.hosts.new-key"] [data-old="now"]');
      await program.click('dialog[data-panel="settings.hosts.new-key"] [data-action="renew"]');
      await program.waitFor(present('dialog[data-panel="settings.hosts.details"]'));
      secrets.push(await program.run<string>(value('#hk-srt-3')), (await program.run<string>(value('#hk-monitor-link'))).split('#')[1] ?? '');
      await program.click('dialog[data-panel="settings.hosts.details"] [data-action="sent"]');
      await program.waitFor(absent('dialog[data-panel="settings.hosts.details"]'));
      const refused = await fetch(`${station.url}/__demo/sources/connect`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ key_id: keyId, secret, way: 'srt' }),
      });
      assert.equal(refused.status, 409);
      await reopen(program);
      await program.click('[data-panel="settings.hosts"] [data-ended] summary');
      assert.match(await program.run<string>(textOf('[data-panel="settings.hosts"] [data-ended]')), /refused today \d\d:\d\d: the key has ended/);

      // End the last key: the show comes from the room again.
      await program.click('[data-panel="settings.hosts"] tr[data-label="Kit Vale"] [data-action="end-key"]');
      await program.waitFor(present('dialog[data-panel="settings.hosts.end"]'));
      assert.match(await program.run<string>(textOf('dialog[data-panel="settings.hosts.end"] [data-end-lead]')),
        /with no key left it comes from the station’s room again\.$/);
      await program.click('dialog[data-panel="settings.hosts.end"] [data-action="end"]');
      await program.waitFor(`return (document.querySelector('[data-hosts-status]')?.textContent ?? '').includes('Night Shift comes from the station’s room again.')`);
      assert.equal((await api(station, 'GET', '/api/v1/shows/night-shift/keys')).source, 'room');
      await program.waitFor(present('[data-panel="settings.hosts"] [data-no-keys]'));
      program.screenshot(join(shots, 'program-hosts-ended.png'));

      // No secret anywhere.
      const page = await program.run<string>(`
        const values = [...document.querySelectorAll('input, textarea')].map((e) => e.value);
        return [document.documentElement.outerHTML, document.body.innerText, ...values, JSON.stringify({ ...localStorage }),
          JSON.stringify({ ...sessionStorage }), location.href].join('\\n');`);
      const stationState = JSON.stringify(await (await fetch(`${station.url}/__demo/state`)).json());
      const places: [string, string][] = [['the page', page], ['the program’s output', output], ['the station’s log', stationLog.join('\n')],
        ['the station’s state file', readFileSync(stateFile, 'utf8')], ['/__demo/state', stationState]];
      for (const s of secrets) {
        assert.ok(s.length >= 20);
        for (const [where, text] of places) assert.ok(!text.includes(s), `a secret was found in ${where}`);
      }
    } finally {
      await program.stop();
    }
  });

  test('as pat: Your show broadcasts from their own software; Open my monitor hands the link to the system, until the station changes', async (t) => {
    if (skip) return t.skip(skip);
    await control(station, '/reset');
    await control(station, '/chat/settings', { public_url: 'https://radio.example.org' });
    // The system's link handler is a script that writes down what it was given.
    const bin = join(folder, 'bin');
    const opened = join(folder, 'opened.txt');
    mkdirSync(bin, { recursive: true });
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    const other = await startDemoStation({ port: 0, tickMs: 0, name: 'Riverside Radio', log: () => {} });
    const program = await Program.start({ env: { PATH: `${bin}:${process.env.PATH}` } });
    const block = '[data-panel="settings.my-show"] [data-own-software]';
    try {
      const signedIn = await program.invoke('station_sign_in', { url: station.url, username: 'pat', password: DEMO_PASSWORD });
      assert.equal(signedIn.ok, true, String(signedIn.value));
      await program.reload();
      await program.waitFor(LIVE, 20000);
      await program.click('nav[aria-label="Studio"] [data-tab="settings"]');
      await program.waitFor(present(`${block} [data-action="broadcast"]`), 15000);
      await program.click(`${block} [data-action="broadcast"]`);
      await program.waitFor(present('dialog[data-panel="settings.hosts.setup"]'));
      assert.equal(await program.run(textOf('dialog[data-panel="settings.hosts.setup"] [data-fixed-show]')), 'Live from the Fern');
      assert.equal(await program.run(value('dialog[data-panel="settings.hosts.setup"] input[id$="-label"]')), 'Pat Quill');
      await program.click('dialog[data-panel="settings.hosts.setup"] [data-action="make"]');
      await program.waitFor(present('dialog[data-panel="settings.hosts.details"] [data-action="open-monitor"]'));
      const link = await program.run<string>(value('dialog[data-panel="settings.hosts.details"] input[id$="monitor-link"]'));
      assert.equal(station.state.own_studios.keys[0].staff_id, 'acc-pat', 'the key is tied to pat’s account');
      await program.click('dialog[data-panel="settings.hosts.details"] [data-action="sent"]');
      await program.waitFor(absent('dialog[data-panel="settings.hosts.details"]'));

      await program.waitFor(present(`${block} [data-action="open-my-monitor"]:not([aria-disabled])`));
      await program.click(`${block} [data-action="open-my-monitor"]`);
      await program.waitFor(`return (document.querySelector('${block} [data-block-note]')?.textContent ?? '').includes('Your monitor is open in your browser.')`);
      for (let i = 0; i < 50 && !existsSync(opened); i++) await new Promise((r) => setTimeout(r, 100));
      assert.equal(readFileSync(opened, 'utf8'), link, 'the system’s handler got exactly the link');

      // Another station and back: this window no longer holds the link.
      const saved = await program.invoke('station_save', { url: other.url, key: other.stationKey });
      assert.equal(saved.ok, true, String(saved.value));
      const listed = await program.invoke<{ stations: { id: string; url: string }[] }>('stations_list');
      const first = (listed.value as { stations: { id: string; url: string }[] }).stations.find((x) => x.url === station.url)!;
      const back = await program.invoke('stations_switch', { id: first.id });
      assert.equal(back.ok, true, String(back.value));
      await program.reload();
      await program.waitFor(LIVE, 20000);
      await program.click('nav[aria-label="Studio"] [data-tab="settings"]');
      await program.waitFor(present(`${block} [data-action="open-my-monitor"][aria-disabled="true"]`), 15000);
      assert.equal(await program.run(`return document.querySelector('${block} [data-action="open-my-monitor"]').title`),
        'This window does not hold your monitor link: it was shown once, with your details. Open it from where you kept it, or make a new key here.');
      program.screenshot(join(shots, 'program-your-show.png'));
    } finally {
      await program.stop();
      await other.close();
    }
  });
});
