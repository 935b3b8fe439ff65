// The interface in a plain browser tab served by a station, calling it
// directly with the tab's bearer token.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { setUp, signIn, type Setup } from './support.ts';

const LIVE = '[data-link="live"]';
const LOST = '[data-link="lost"]';

describe('in a plain browser against a station', () => {
  let s: Setup;
  before(async () => {
    s = await setUp();
  });
  after(() => s?.close());

  test('boots with ?token=, keeps the token for the tab, and the events stream drives the window', async () => {
    const { page, station } = s;
    await page.goto(`${station.url}/?token=${station.stationKey}`);
    await page.waitForSelector(LIVE);
    assert.equal(await page.textContent('[data-station]'), 'Demo FM');
    // The version probe reached /health with the same token.
    await page.waitForSelector('[data-station-version="1.1.0"]');
    assert.match((await page.getAttribute('[data-station-version]', 'title')) ?? '', /The station runs the same version\./);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('quillfern.token')), station.stationKey);

    await s.control('POST', '/view', { station: 'Night Owl Radio' });
    await page.waitForFunction(() => document.querySelector('[data-station]')?.textContent === 'Night Owl Radio');

    // Without the parameter the tab still has its token.
    await page.goto(`${station.url}/`);
    await page.waitForSelector(LIVE);
    assert.equal(await page.textContent('[data-station]'), 'Night Owl Radio');
  });

  for (const cut of [false, true]) {
    test(`a stream the station ${cut ? 'breaks off' : 'closes'} is lost, and comes back by itself`, async () => {
      const { page, station } = s;
      await page.goto(`${station.url}/?token=${station.stationKey}`);
      await page.waitForSelector(LIVE);
      const { dropped } = await s.control('POST', '/streams/drop', { cut });
      assert.equal(dropped, 1);
      const lost = await page.waitForSelector(LOST);
      if (!cut) assert.equal(await lost.getAttribute('title'), 'the control plane closed the stream');
      assert.match((await lost.textContent()) ?? '', /Control plane\s+not connected/);
      await page.waitForSelector(LIVE, { timeout: 10000 });
      await s.control('POST', '/view', { station: `Back ${cut}` });
      await page.waitForFunction((name) => document.querySelector('[data-station]')?.textContent === name, `Back ${cut}`);
    });
  }

  test('a 401 ends the sign-in: the station’s words show, and the tab keeps trying with its token', async () => {
    const { page, station } = s;
    const key = await signIn(station, 'pat', DEMO_PASSWORD);
    await page.goto(`${station.url}/?token=${key}`);
    await page.waitForSelector(LIVE);
    // Record every state the link passes through from here on.
    await page.evaluate(() => {
      const seen: string[] = ((window as any).__links = []);
      new MutationObserver(() => {
        const state = document.querySelector('[data-link]')?.getAttribute('data-link');
        if (state && seen.at(-1) !== state) seen.push(state);
      }).observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    const res = await fetch(`${station.url}/api/v1/sessions/me`, { method: 'DELETE', headers: { authorization: `Bearer ${key}` } });
    assert.equal(res.status, 204);

    await page.waitForFunction(() => document.querySelector('[data-link="lost"]')?.getAttribute('title')
      === 'This sign-in was ended. Sign in again.');
    // A browser tab cannot renew its token, so it does not give up: it tries again each second.
    await page.waitForFunction(() => (window as any).__links.filter((s: string) => s === 'connecting').length >= 2, null, { timeout: 10000 });
    // Meanwhile it says so, in the station's words, and does not claim to be signed in.
    await page.waitForSelector('[data-ended]');
    assert.equal(await page.textContent('[data-ended]'), 'This sign-in was ended. Sign in again.');
    await page.reload();
    await page.waitForSelector('[data-panel="studio.account"] [data-signed-in="no"]');
    assert.equal((await page.textContent('[data-panel="studio.account"] button'))?.trim(), 'Not signed in');
    await page.waitForSelector('[data-ended]');
    await audit(page, 'a browser tab whose token the station refuses');

    // With a good token again (a new tab address), the same page comes back.
    await page.goto(`${station.url}/?token=${station.stationKey}`);
    await page.waitForSelector(LIVE);
  });

  test('a 401 on the events stream is reported with the station’s words, then the stream returns', async () => {
    const { page, station } = s;
    await page.goto(`${station.url}/?token=${station.stationKey}`);
    await page.waitForSelector(LIVE);
    await s.control('POST', '/next', { path: '/api/v1/studio/events', status: 401, error: 'Sign in again, please.' });
    await s.control('POST', '/streams/drop', {});
    await page.waitForFunction(() => document.querySelector('[data-link="lost"]')?.getAttribute('title') === 'Sign in again, please.');
    await page.waitForSelector('[data-ended]');
    // The token works again: the tab is signed in again and the alert goes.
    await page.waitForSelector(LIVE, { timeout: 10000 });
    await page.waitForSelector('[data-ended]', { state: 'detached' });
    assert.equal(await page.getAttribute('[data-panel="studio.account"] button', 'data-signed-in'), 'yes');
  });

  test('theme and text size are kept, and the window’s fit scales the page', async () => {
    const { page, station } = s;
    await page.setViewportSize({ width: 2560, height: 1440 });
    await page.goto(`${station.url}/?token=${station.stationKey}`);
    await page.waitForSelector(LIVE);
    const reset = page.locator('[role="group"][aria-label="Text size"] button').nth(1);
    assert.equal(await reset.textContent(), '100%');
    assert.equal(await reset.getAttribute('title'), 'Reset (Ctrl+0). The window adds ×1.35 on top.');

    await page.keyboard.press('Control+Equal');
    await page.keyboard.press('Control+Equal');
    await page.keyboard.press('Control+Minus');
    assert.equal(await reset.textContent(), '110%');
    const style = () => page.evaluate(() => {
      const s = document.documentElement.style;
      return [s.getPropertyValue('font-size'), s.getPropertyValue('--text-scale'), s.getPropertyValue('--win-w'), s.getPropertyValue('--win-h')];
    });
    // The root font size carries the scale; nothing is zoomed.
    assert.deepEqual(await style(), ['23.76px', '1.485', '2560px', '1440px']);
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).zoom), '1');

    await page.getByRole('button', { name: 'Night' }).click();
    assert.equal(await page.getAttribute('html', 'data-theme'), 'night');
    assert.equal(await page.getByRole('button', { name: 'Night' }).getAttribute('title'), 'Night: warm, with no blue');

    await page.setViewportSize({ width: 1280, height: 800 });
    await page.reload();
    await page.waitForSelector(LIVE);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'night');
    assert.equal(await reset.textContent(), '110%');
    assert.equal(await reset.getAttribute('title'), 'Reset (Ctrl+0)');
    await page.keyboard.press('Control+0');
    assert.equal(await reset.textContent(), '100%');

    await page.getByRole('button', { name: 'Dark' }).click();
    assert.equal(await page.getAttribute('html', 'data-theme'), null);
  });
});
