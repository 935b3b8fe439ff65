// The desk in a plain browser tab against the demo station: keys and their
// answers by the next event, the lamp, Dump and the delay refilling with
// the station's clock, talkback held and let go, playout lost and restarted,
// a preparing window, a refusal, the stream dropped and back, and
// screenshots of the desk at each step, not answering and with playout down,
// in the three themes at 1280 px.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { buttonsNotReachedByTab, openDesk, setUp, signIn, type Setup } from './support.ts';
import { stationSetsStep as setStep } from '../e2e/demo.ts';

const LIVE = '[data-link="live"]';
const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

async function open(token: string): Promise<Page> {
  await page?.close();
  page = await openDesk(s, token);
  return page;
}

const tile = (n: number) => `[data-panel="desk.tile.${n}"]`;
const chip = (n: number, name: string) => `${tile(n)} [data-chips] [data-chip="${name}"]`;
const lamp = (state: string) => `[data-panel="desk.lamp"][data-lamp="${state}"]`;
const state = () => s.control('GET', '/state');
const talkPaths = async () => ((await state()).desk_sim.talk as { from: string; to: string }[]).map((t) => `${t.from}>${t.to}`);
const clock = (ms: number) => s.control('POST', '/clock', { advance_ms: ms });

async function until(read: () => Promise<unknown>, expected: unknown, what: string): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (JSON.stringify(await read()) === JSON.stringify(expected)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(await read(), expected, what);
}

const stationSetsStep = (step: string) => setStep(s.station, step);

describe('the desk in a plain browser', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 800 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(() => s.control('POST', '/reset'));
  afterEach(async () => {
    await page?.close();
  });

  test('On and Mute by key: the tile and the lamp follow the next view; a muted source on air says Muted', async () => {
    await open(s.station.stationKey);
    await page.waitForSelector(lamp('on-air'));
    await audit(page, 'the desk at Callers');
    // At Callers a source off air waits in the Not on air row.
    await page.keyboard.press('Digit2');
    await page.waitForSelector(`[data-panel="desk.waiting"] ${tile(2)}`);
    assert.equal(await page.$(`[data-tiles="stage"] ${tile(2)}`), null);
    await page.keyboard.press('Digit2');
    await page.waitForSelector(`[data-tiles="stage"] ${chip(2, 'onAir')}`);

    await page.keyboard.press('KeyZ');
    await page.keyboard.press('KeyX');
    await page.waitForSelector(chip(1, 'muted'));
    await page.waitForSelector(chip(2, 'muted'));
    await page.waitForSelector(lamp('standby'));
    const stored = (await state()).view.sources.map((x: { mute: boolean; on_air: boolean }) => [x.on_air, x.mute]);
    assert.deepEqual(stored, [[true, true], [true, true]]);
    await page.keyboard.press('KeyX');
    await page.waitForSelector(lamp('on-air'));
  });

  test('automation holding the air: On opens to the room, and the lamp stays Auto', async () => {
    await s.control('POST', '/view', { mode: 'auto' });
    await open(s.station.stationKey);
    await page.waitForSelector(lamp('auto'));
    await page.keyboard.press('Digit2');
    await page.waitForSelector(`[data-panel="desk.waiting"] ${tile(2)}`);
    await page.keyboard.press('Digit2');
    await page.waitForSelector(`[data-tiles="stage"] ${chip(2, 'open')}`);
    assert.ok(await page.$(lamp('auto')));
    assert.match((await page.textContent('[data-stage-head]')) ?? '', /^Automation holds the air · 2 open to the room/);
  });

  test('Delete twice dumps and the arc refills as the clock moves; Delete, Q, Delete does not dump', async () => {
    await open(s.station.stationKey);
    await page.keyboard.press('Delete');
    await page.waitForSelector('[data-two-press="dump"][data-armed]');
    await page.keyboard.press('KeyQ');
    await page.keyboard.press('Delete');
    await until(async () => (await state()).view.desk.delay.dumps, 0, 'Delete, Q, Delete arms again');
    await page.keyboard.press('Delete');
    await until(async () => (await state()).view.desk.delay.dumps, 1, 'the second Delete dumps');
    await page.waitForSelector('[data-panel="desk.delay"] [data-chip="dumped"]');
    await clock(6000);
    await page.waitForFunction(() => Number(document.querySelector('[data-panel="desk.delay"] svg text')?.textContent) >= 6);
    assert.match((await page.textContent('[data-delay-line]')) ?? '', /^rebuilding · \d+\.\d s held · \d\d:\d\d:\d\d$/);
    await clock(20_000);
    await page.waitForFunction(() => document.querySelector('[data-delay-line]')?.textContent === 'full · 20.0 s held');
  });

  test('Talk held: the path opens while S is down, closes on release, and on leaving the window', async () => {
    await open(s.station.stationKey);
    await page.keyboard.down('KeyS');
    await until(talkPaths, ['pat-quill>guest-ria'], 'S held opens the path');
    await page.waitForSelector(chip(2, 'talk'));
    await page.keyboard.up('KeyS');
    await until(talkPaths, [], 'letting go closes it');

    await page.keyboard.down('KeyS');
    await until(talkPaths, ['pat-quill>guest-ria'], 'held again');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await until(talkPaths, [], 'the window losing focus closes it');
    await page.keyboard.up('KeyS');

    // A pointer holding Talk joins the same release list.
    const talk = page.locator(`${tile(2)} button.talk`);
    await talk.hover();
    await page.mouse.down();
    await until(talkPaths, ['pat-quill>guest-ria'], 'the pointer holds Talk');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await until(talkPaths, [], 'and the window losing focus lets it go');
    await page.mouse.up();
  });

  test('playout lost gives the toast; Ctrl+R twice restarts it, and it comes back', async () => {
    await open(s.station.stationKey);
    await s.control('POST', '/desk', { playout_connected: false });
    const toast = page.locator('[data-panel="desk.toast"] [data-note="playout"]');
    await toast.waitFor();
    assert.match((await toast.textContent()) ?? '', /Playout down · room alive\s*SRT to Liquidsoap dropped 0:0\d ago\./);
    await page.waitForSelector(lamp('playout-down'));
    await page.waitForSelector(`${tile(1)} [data-chips] [data-chip="open"]`);
    await page.keyboard.press('Control+KeyR');
    await page.waitForSelector('[data-panel="desk.toast"] [data-note="warning"]:has-text("Restart playout?")');
    await page.keyboard.press('Control+KeyR');
    await page.waitForSelector('[data-panel="desk.toast"]:has-text("Playout is restarting")');
    await clock(3500);
    await page.waitForSelector(lamp('on-air'));
    assert.match((await page.textContent('[data-playout-line]')) ?? '', /^SRT connected 0:0\d$/);
  });

  test('a preparing window only nudges; a refused command says "Not done" and leaves the desk', async () => {
    const pat = await signIn(s.station, 'pat', DEMO_PASSWORD);
    await open(pat);
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="live"]');
    const mode = await fetch(`${s.station.url}/api/v1/sessions/me/mode`, {
      method: 'PUT', headers: { authorization: `Bearer ${pat}`, 'content-type': 'application/json' }, body: JSON.stringify({ preparing: true }),
    });
    assert.equal(mode.status, 200);
    await open(pat);
    await page.waitForSelector('[data-panel="studio.prepare.banner"]');
    assert.equal(await page.locator(`${tile(1)} button.on`).isDisabled(), true);
    await page.keyboard.press('Digit2');
    await page.waitForSelector('[data-panel="studio.prepare.banner"].nudged');
    await page.keyboard.press('Control+Digit3');
    await page.waitForSelector('html[data-surface="carts"]');
    assert.equal((await state()).view.sources[1].on_air, true, 'nothing reached the desk');

    await page.getByRole('button', { name: 'Switch to Live' }).click();
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="live"]');
    await page.keyboard.press('Control+Digit1');
    await audit(page, 'the desk in a preparing window, then live');
    await s.control('POST', '/next', { status: 503, error: 'The desk is busy; try again.', path: '/api/v1/desk/commands' });
    await page.keyboard.press('Digit2');
    const note = page.locator('[data-panel="desk.toast"] [data-note="warning"]');
    await note.waitFor();
    assert.match((await note.textContent()) ?? '', /Not done\s*The desk is busy; try again\./);
    assert.ok(await page.$(`[data-tiles="stage"] ${chip(2, 'onAir')}`), 'the desk stays as the last view showed it');
  });

  test('the stream dropped: the last view stays, keys still reach the desk, and the desk follows again', async () => {
    await open(s.station.stationKey);
    await s.control('POST', '/streams/drop', { cut: true });
    await page.waitForSelector('[data-link="lost"]');
    assert.ok(await page.$(`[data-tiles="stage"] ${tile(1)}`), 'the desk is not blanked');
    await page.keyboard.press('KeyW');
    await page.waitForSelector(`${tile(2)} button.cue[aria-pressed="true"]`);
    await page.waitForSelector(LIVE, { timeout: 10_000 });
    await s.control('POST', '/view', { audience: null });
    await page.waitForSelector('[data-listeners]:text("—")');
  });

  test('chips explain themselves on focus; every control has a name and is reached by Tab', async () => {
    await open(s.station.stationKey);
    assert.equal(await page.getByRole('group', { name: 'Source 1, Pat Quill' }).count(), 1);
    assert.equal(await page.getByRole('group', { name: 'Source 6, Playout' }).count(), 1);
    assert.equal(await page.getByRole('status', { name: 'Master lamp' }).count(), 1);
    assert.ok((await page.getByRole('img', { name: /^Short-term [−+]?\d+\.\d LUFS, target −23$/ }).count()) >= 2);

    await page.focus('[data-panel="desk.lamp"] button.chip');
    const tip = page.locator('.chip-tip');
    await tip.waitFor();
    assert.match((await tip.textContent()) ?? '', /^Listeners can hear this now/);
    const box = (await tip.boundingBox())!;
    assert.ok(box.width <= 24 * 16 + 1 && box.x >= 0 && box.x + box.width <= 1280, JSON.stringify(box));
    await page.keyboard.press('Escape');
    await tip.waitFor({ state: 'detached' });

    const unnamed = await page.$$eval('[data-desk] button, [data-desk] input, [data-desk] [role="img"]', (els) =>
      els.filter((e) => !(e.getAttribute('aria-label') || e.textContent?.trim() || (e as HTMLInputElement).labels?.[0]?.textContent?.trim()))
        .map((e) => e.outerHTML.slice(0, 80)));
    assert.deepEqual(unnamed, []);

    assert.deepEqual(await buttonsNotReachedByTab(page, '[data-desk]'), [], 'every button of the desk is reached by Tab');
  });

  test('screenshots: the desk at each step, not answering, and with playout down, in each theme at 1280 px', async () => {
    await s.control('POST', '/desk', { levels_frozen: true });
    await s.control('POST', '/sources', {
      identity: 'kit', name: 'Kit Vale', role: 'source', slot: 3, on_air: false,
      source: { key: 'k-kit', show: 'night-shift', way: 'icecast', format: 'MP3 128k', connected_ms: 754_000, leveller_db: 11.95, monitor: false },
    });
    await s.control('POST', '/sources', { identity: 'caller-jo', name: 'Jo Reed', role: 'caller', slot: 4, on_air: true, caller: { name_on_air: 'Jo from Hull', line: 'Line 2', note: 'On the new bridge' } });
    await open(s.station.stationKey);
    const themes = ['Dark', 'Light', 'Night'];
    const shoot = async (name: string) => {
      await audit(page, `the desk, ${name}`);
      for (const theme of themes) {
        await page.getByRole('button', { name: theme }).click();
        await page.waitForTimeout(150);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
        assert.equal(overflow, false, `${name}, ${theme}: nothing runs off the window`);
        await page.screenshot({ path: join(shots, `desk-${name}-${theme.toLowerCase()}.png`) });
      }
    };
    for (const step of ['solo', 'guests', 'callers', 'full']) {
      await stationSetsStep(step);
      await page.waitForSelector(`[data-panel="studio.step"] [data-step="${step}"]`);
      if (step === 'full') await s.control('POST', '/desk', { picture: { cameras: ['pat-quill', 'guest-ria'], shot: 'person', identity: 'pat-quill' } });
      await shoot(step);
    }
    await s.control('POST', '/desk', { reachable: false, error: 'The desk’s mixer does not answer.' });
    await page.waitForSelector(lamp('fault'));
    await shoot('not-answering');
    await s.control('POST', '/desk', { reachable: true, error: null, playout_connected: false });
    await page.waitForSelector(lamp('playout-down'));
    await shoot('playout-down');
    await page.getByRole('button', { name: 'Dark' }).click();
  });
});
