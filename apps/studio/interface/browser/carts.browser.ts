// The carts in a plain browser tab against the demo station: F keys from the
// desk, banks by ⌃F and across a reload, a held key, the wall's keys, a
// one-shot running out on the station's clock, a bed, Fade all's two
// presses, the cue and Escape, a missing file, a preparing window, the link
// dropped and back, the accessible names, and screenshots of the wall and
// the glance in the three themes.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page, Request } from 'playwright-core';
import { DEMO_PASSWORD, ON_AIR_SLUG } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { setUp, signIn, type Setup } from './support.ts';

const LIVE = '[data-link="live"]';
const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;
/** The carts commands the page sent, as their bodies. */
let sent: unknown[] = [];

async function open(token: string, tab: 'desk' | 'carts' = 'desk'): Promise<Page> {
  await page?.close();
  page = await s.context.newPage();
  // Each test starts from bank 1: the bank kept by an earlier test's page is forgotten once per page.
  await page.addInitScript(() => {
    if (sessionStorage.getItem('carts-test-page')) return;
    sessionStorage.setItem('carts-test-page', '1');
    for (const k of Object.keys(localStorage)) if (k.startsWith('quillfern.cart-bank')) localStorage.removeItem(k);
  });
  sent = [];
  page.on('request', (r: Request) => {
    if (r.method() === 'POST' && r.url().endsWith('/api/v1/carts/commands')) sent.push(r.postDataJSON());
  });
  await page.goto(`${s.station.url}/?token=${token}`);
  await page.waitForSelector(LIVE);
  await page.waitForSelector('[data-panel="desk.carts"] h2:text-matches("Carts ·")');
  if (tab === 'carts') {
    await page.keyboard.press('Control+Digit3');
    await page.waitForSelector('[data-panel="carts.wall"] [data-cart-slot="24"]');
  }
  return page;
}

const pad = (slot: number, state?: string) => `[data-cart-slot="${slot}"]${state ? `.${state}` : ''}`;
const sounding = async () => ((await s.control('GET', '/state')).view.carts?.sounding ?? []).map((e: { cart: string; cue: boolean }) => `${e.cart}${e.cue ? ' cue' : ''}`);
const clock = (ms: number) => s.control('POST', '/clock', { advance_ms: ms });
const command = (body: object) => fetch(`${s.station.url}/api/v1/carts/commands`, {
  method: 'POST', headers: { authorization: `Bearer ${s.station.stationKey}`, 'content-type': 'application/json' }, body: JSON.stringify(body),
});
/** Bank 1 made anew with eight one-shots, so the second row has a cart. */
const EIGHT = {
  bank: {
    number: 1, show: null, name: 'Jingles', colour_slot: 3,
    carts: ['Station ID', 'Demo FM short', 'Phone lines open', 'News in', 'Weather in', 'Traffic in', 'Seven', 'Eight']
      .map((label, i) => ({ label, mode: 'one_shot', duration_ms: 8000 + i * 1000, ...(i === 1 ? { ramp_ms: 4000, detail: 'Short ident' } : {}) })),
  },
};

async function until(read: () => Promise<unknown>, expected: unknown, what: string): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (JSON.stringify(await read()) === JSON.stringify(expected)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(await read(), expected, what);
}

/** Lets a key's request, if any, leave the page. */
const settle = () => page.evaluate(() => new Promise((done) => setTimeout(done, 300)));

describe('the carts in a plain browser', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 800 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(async () => {
    await s.control('POST', '/reset');
    // Only the talk bed sounds at the start; stop it so each test starts quiet.
    await command({ op: 'toggle', cart: 'station-2-1' });
  });
  afterEach(async () => {
    await page?.close();
  });

  test('F3 on the Desk fires slot 3 of the bank last chosen, ⇧F3 nothing; ⌃F2 changes bank and survives a reload', async () => {
    await open(s.station.stationKey);
    await audit(page, 'the desk with the cart glance');
    await page.keyboard.press('Shift+F3');
    await settle();
    assert.deepEqual(sent, []);
    await page.keyboard.press('F3');
    await page.waitForSelector('[data-panel="desk.carts"] button.cart.playing[aria-label^="F3, Phone lines open, playing, "]');
    assert.deepEqual(await sounding(), ['station-1-3']);

    await page.keyboard.press('Control+F2');
    await page.waitForSelector('[data-panel="desk.carts"] h2:text("Carts · Beds")');
    await page.reload();
    await page.waitForSelector('[data-panel="desk.carts"] h2:text("Carts · Beds")');
    await page.keyboard.press('F1');
    await until(sounding, ['station-1-3', 'station-2-1'], 'F1 fires the bed of bank 2');
    await page.waitForSelector('[data-panel="desk.carts"] button.cart.playing[aria-label="F1, Talk bed, looping"]');
    assert.equal(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('quillfern.cart-bank')).map((k) => localStorage.getItem(k)).join()), '2');
  });

  test('on the Carts tab: Q fires slot 7, a held key sends one toggle, a one-shot ends as the clock moves', async () => {
    await s.control('POST', '/carts', EIGHT);
    await open(s.station.stationKey, 'carts');
    await audit(page, 'the cart wall');
    await page.keyboard.down('KeyQ');
    await page.keyboard.down('KeyQ');
    await page.keyboard.down('KeyQ');
    await page.keyboard.up('KeyQ');
    await page.waitForSelector(pad(7, 'playing'));
    await settle();
    assert.deepEqual(sent, [{ op: 'toggle', cart: 'station-1-7' }]);
    await page.waitForSelector('[data-panel="carts.sounding"] [data-sounding="station-1-7"] kbd:text("Q")');

    await clock(10_500);
    await page.waitForSelector(pad(7, 'ending'));
    await page.waitForSelector('[data-panel="carts.sounding"] .item.ending');
    await clock(4000);
    await page.waitForSelector(pad(7, 'idle'));
    await page.waitForSelector('[data-panel="carts.sounding"] :text("Nothing sounding")');
  });

  test('a bed shows its running time, ducked under an open mic, and stops on a second press', async () => {
    await open(s.station.stationKey, 'carts');
    await page.keyboard.press('Control+F2');
    await page.waitForSelector('[data-panel="carts.bank.2"][aria-pressed="true"]');
    await page.keyboard.press('Digit1');
    const bed = page.locator(pad(1, 'playing'));
    await bed.waitFor();
    assert.match((await bed.getAttribute('class')) ?? '', /\bbed\b/);
    await clock(65_000);
    await page.waitForSelector(`${pad(1)} .time:text("1:0")`);
    assert.match((await page.locator(`${pad(1)} .foot`).textContent()) ?? '', /^1:0\d ducked −12 dB · Pat’s mic is open · loop · playing$/);
    assert.equal(await bed.getAttribute('aria-label'), '1, Talk bed, bed, 1:00, looping, ducked');
    await page.keyboard.press('Digit1');
    await page.waitForSelector(pad(1, 'idle'));
    assert.deepEqual(sent, [{ op: 'toggle', cart: 'station-2-1' }, { op: 'toggle', cart: 'station-2-1' }]);
  });

  test('⇧Space once counts 3, 2, 1 and lapses; twice fades everything', async () => {
    await open(s.station.stationKey, 'carts');
    await page.keyboard.press('Shift+Space');
    await settle();
    assert.deepEqual(sent, [], 'nothing sounds: the first press arms, and nothing is sent');
    const fade = page.locator('[data-panel="carts.sounding"] button.fade');
    await page.waitForSelector('button.fade.armed:text("Fade all? 3")');
    await page.waitForSelector('button.fade.armed:text("Fade all? 2")');
    await page.waitForSelector('button.fade.armed:text("Fade all? 1")');
    await page.waitForSelector('button.fade:not(.armed):text("Fade all")');
    assert.equal(await fade.getAttribute('aria-describedby'), 'carts-fade-hint');

    await page.keyboard.press('Digit1');
    await page.keyboard.press('Digit2');
    await page.waitForSelector(pad(2, 'playing'));
    await page.keyboard.press('Shift+Space');
    await page.keyboard.press('Shift+Space');
    await page.waitForSelector(pad(1, 'stopping'));
    await page.waitForSelector(pad(2, 'stopping'));
    assert.deepEqual(sent.at(-1), { op: 'fade_all' });
    await clock(3000);
    await page.waitForSelector(pad(2, 'idle'));
  });

  test('Space with only a cued cart sends nothing, Escape then clears the cue; a missing cart sends nothing', async () => {
    await open(s.station.stationKey, 'carts');
    await page.keyboard.press('Shift+Digit1');
    await page.waitForSelector(pad(1, 'cued'));
    await page.keyboard.press('Space');
    await settle();
    assert.deepEqual(sent, [{ op: 'cue', cart: 'station-1-1' }]);
    await page.keyboard.press('Escape');
    await page.waitForSelector(pad(1, 'idle'));
    assert.deepEqual(sent.at(-1), { op: 'clear_cue' });

    await page.keyboard.press('Control+F4');
    await page.waitForSelector(pad(3, 'missing'));
    assert.equal(await page.locator(pad(3)).getAttribute('aria-label'), '3, Big finish, one-shot, 0:14, file missing, the key does nothing');
    await page.keyboard.press('Digit3');
    const note = page.locator('[data-note="serious"]');
    await note.waitFor();
    assert.match((await note.textContent()) ?? '', /File missing\s*“Big finish” has no file\. Re-link it in the library\. The key does nothing\./);
    await page.keyboard.press('Digit6');
    await page.waitForSelector('[data-note="good"] :text("No cart here yet")');
    assert.equal(sent.length, 2);
  });

  test('the wall moves by arrows and fires by ⏎; ⏎ on a bank button presses it and fires nothing', async () => {
    await open(s.station.stationKey, 'carts');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-cart-slot')), '2');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-cart-slot')), '7');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.waitForSelector(`${pad(1)}:is(.playing, .ending)`);

    await page.focus('[data-panel="carts.bank.3"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-panel="carts.bank.3"][aria-pressed="true"]');
    await settle();
    assert.deepEqual(sent, [{ op: 'toggle', cart: 'station-1-1' }]);
    assert.equal(await page.getByRole('group', { name: 'Sweepers, 24 carts' }).count(), 1);
    assert.equal(await page.getByRole('group', { name: 'Cart banks: the station’s, and Live from the Fern’s own' }).count(), 1);
    assert.equal(await page.locator('[data-panel="carts.bank.4"]').getAttribute('title'), 'Live from the Fern’s own bank');
    assert.equal(await page.locator('[data-panel="carts.bank.5"]').getAttribute('title'), 'Bank 5 has not been made');
  });

  test('a show’s own bank 2 stands over the station’s; its station cart sounds in Sounding without a key', async () => {
    await open(s.station.stationKey, 'carts');
    await page.keyboard.press('Control+F2');
    await page.keyboard.press('Digit1');
    await page.waitForSelector(pad(1, 'playing'));
    await s.control('POST', '/carts', {
      bank: { number: 2, show: ON_AIR_SLUG, name: 'Fern beds', colour_slot: 4, carts: [{ label: 'Fern bed', mode: 'bed', duration_ms: 90_000 }] },
    });
    await page.waitForSelector('[data-panel="carts.bank.2"][data-owner="show"]');
    await page.waitForSelector(`${pad(1, 'idle')}[aria-label^="1, Fern bed, bed"]`);
    assert.equal(await page.locator('[data-panel="carts.bank.2"]').getAttribute('title'),
      'Live from the Fern’s own bank: in its windows it takes the place of the station’s bank 2, Beds');
    const item = page.locator('[data-panel="carts.sounding"] [data-sounding="station-2-1"]');
    await item.waitFor();
    assert.equal(await item.locator('kbd').count(), 0);
  });

  test('a preparing window only nudges, and ⌃F2 still changes bank', async () => {
    const pat = await signIn(s.station, 'pat', DEMO_PASSWORD);
    const mode = await fetch(`${s.station.url}/api/v1/sessions/me/mode`, {
      method: 'PUT', headers: { authorization: `Bearer ${pat}`, 'content-type': 'application/json' }, body: JSON.stringify({ preparing: true }),
    });
    assert.equal(mode.status, 200);
    await open(pat, 'carts');
    await page.waitForSelector('[data-panel="studio.prepare.banner"]');
    assert.equal(await page.locator(pad(1)).isDisabled(), true);
    assert.equal(await page.locator(pad(1)).getAttribute('title'), 'Off while this window is preparing. Switch it to Live first.');
    await page.keyboard.press('Digit1');
    await page.waitForSelector('[data-panel="studio.prepare.banner"].nudged');
    await page.keyboard.press('F2');
    await page.keyboard.press('Control+F2');
    await page.waitForSelector('[data-panel="carts.bank.2"][aria-pressed="true"]');
    await audit(page, 'the cart wall in a preparing window');
    await settle();
    assert.deepEqual(sent, []);
  });

  test('the link dropped: the wall stays, keys still send (each failure “Not done”), and it follows the station again', async () => {
    await open(s.station.stationKey, 'carts');
    await page.keyboard.press('Control+F2');
    await page.keyboard.press('Digit1');
    await page.waitForSelector(pad(1, 'playing'));
    await s.control('POST', '/streams/drop', { cut: true });
    await page.waitForSelector('[data-link="lost"]');
    assert.ok(await page.$(pad(1, 'playing')), 'the wall stays with the last view');
    await s.control('POST', '/next', { status: 503, error: 'The station is restarting.', path: '/api/v1/carts/commands' });
    await page.keyboard.press('Digit2');
    const note = page.locator('[data-note="warning"]');
    await note.waitFor();
    assert.match((await note.textContent()) ?? '', /Not done\s*The station is restarting\./);
    assert.ok(await page.$(pad(2, 'idle')), 'no guess after a refusal');
    await page.waitForSelector(LIVE, { timeout: 10_000 });
    await command({ op: 'toggle', cart: 'station-2-1' });
    await page.waitForSelector(pad(1, 'idle'));
  });

  test('the desk not answering, an import, and no carts status', async () => {
    await open(s.station.stationKey, 'carts');
    await s.control('POST', '/desk', { reachable: false, error: 'The desk’s mixer does not answer.' });
    await page.waitForSelector('[data-carts-status="fault"]:text("Carts cannot sound until the desk answers.")');
    await page.keyboard.press('Digit1');
    await page.locator('[data-note="warning"]', { hasText: 'The desk’s mixer does not answer.' }).waitFor();
    await s.control('POST', '/desk', { reachable: true });
    await s.control('POST', '/carts', { importing: [3, 12] });
    await page.waitForSelector('[data-carts-status="loading"]:text("3 of 12, through the media worker")');
    await s.control('POST', '/carts', { importing: null });
    await page.waitForSelector('[data-carts-status="loudness"]:text("Every cart plays at −16.0 LUFS · mixed in the desk, heard in every return")');
    await s.control('POST', '/carts', { status: false });
    await page.waitForSelector('[data-carts-status="none"]', { state: 'attached' });
  });

  test('screenshots: the wall with carts sounding, ending, cued, missing and a bed ducked, and the glance, in each theme', async () => {
    await s.control('POST', '/carts', EIGHT);
    await s.control('POST', '/carts', {
      bank: {
        number: 4, show: ON_AIR_SLUG, name: 'Fern extras', colour_slot: 1,
        carts: [
          { label: 'Fern theme', mode: 'one_shot', duration_ms: 32_000, detail: 'Full version' },
          { label: 'Applause', mode: 'one_shot', duration_ms: 12_000 },
          { label: 'Big finish', mode: 'one_shot', duration_ms: 14_000, missing: true },
          { label: 'Studio bed', mode: 'bed', duration_ms: 180_000, detail: 'Under the phone-in' },
          { label: 'Whoosh', mode: 'sweeper', duration_ms: 4000 },
          { label: 'Sting', mode: 'one_shot', duration_ms: 6000, ramp_ms: 2000 },
          { label: 'Top of the hour', mode: 'one_shot', duration_ms: 3_725_000 },
        ],
      },
    });
    await open(s.station.stationKey, 'carts');
    await page.keyboard.press('Control+F4');
    await page.waitForSelector('[data-panel="carts.bank.4"][aria-pressed="true"]');
    for (const key of ['Digit4', 'Digit2', 'Digit1']) await page.keyboard.press(key);
    await page.waitForSelector(pad(1, 'playing'));
    await clock(8000);
    await page.waitForSelector(pad(2, 'ending'));
    await page.keyboard.press('Shift+Digit6');
    await page.waitForSelector(pad(6, 'cued'));
    const themes = ['Dark', 'Light', 'Night'];
    const shoot = async (name: string) => {
      for (const theme of themes) {
        await page.getByRole('button', { name: theme }).click();
        await page.waitForTimeout(150);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
        assert.equal(overflow, false, `${name}, ${theme}: nothing runs off the window`);
        await page.screenshot({ path: join(shots, `carts-${name}-${theme.toLowerCase()}.png`) });
      }
    };
    await audit(page, 'the cart wall with carts sounding, ending, cued, missing and a bed ducked');
    await shoot('wall');
    await page.keyboard.press('Control+Digit1');
    await page.waitForSelector('[data-panel="desk.carts"] button.cart.playing');
    await audit(page, 'the desk with carts sounding in the glance');
    await shoot('glance');
    await page.getByRole('button', { name: 'Dark' }).click();
  });
});
