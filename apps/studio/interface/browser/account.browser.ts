// The account dialog in a plain browser tab, against the station that serves
// it: who the tab runs as, and changing one's own password. Station
// management and signing out belong to the program, so the tab has neither.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { setUp, signIn, type Setup } from './support.ts';
import { audit } from './axe.ts';

const ACCOUNT = '[data-panel="studio.account"]';

describe('the account dialog in a plain browser', () => {
  let s: Setup;
  before(async () => {
    s = await setUp();
  });
  after(() => s?.close());

  test('a staff member changes their password: checked here, refused by the station, then changed', async () => {
    const { page, station } = s;
    await s.control('POST', '/reset', undefined);
    const key = await signIn(station, 'rowan', DEMO_PASSWORD);
    const other = await signIn(station, 'rowan', DEMO_PASSWORD);
    await page.goto(`${station.url}/?token=${key}`);
    const who = page.locator(`${ACCOUNT} button`).first();
    await who.waitFor();
    assert.equal((await who.textContent())?.replace(/\s+/g, ' ').trim(), 'Signed in as Rowan Hale · producer');
    assert.equal(await who.getAttribute('title'), 'Rowan Hale · producer');
    // The station is named without a switcher.
    assert.equal(await page.$('[data-station-button]'), null);
    assert.equal(await page.textContent('[data-panel="studio.station"] [data-station]'), 'Demo FM');

    await who.click();
    assert.equal(await page.textContent(`${ACCOUNT} h2`), 'Rowan Hale');
    assert.equal((await page.textContent(`${ACCOUNT} [data-account-line]`))?.trim(), 'rowan · producer');
    assert.equal(await page.$(`${ACCOUNT} [data-action="sign-out"]`), null);
    await audit(page, 'the account dialog in a browser tab');

    await page.click('[data-action="change-password"]');
    await page.fill('#cn-current', 'not my password');
    await page.fill('#cn-new', 'rowanhale');
    await page.click('[data-action="change"]');
    assert.equal(await page.textContent('[data-message="new"]'),
      'A password is at least 10 characters. Any characters count; a few words work well.');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'cn-new');

    await page.fill('#cn-new', 'a far better password');
    await page.click('[data-action="change"]');
    await page.waitForSelector('[data-message="current"]');
    assert.equal(await page.textContent('[data-message="current"]'), 'That is not your current password.');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'cn-current');
    await audit(page, 'the password form with the station’s refusal');

    await page.fill('#cn-current', DEMO_PASSWORD);
    await page.click('[data-action="change"]');
    await page.waitForFunction(() => document.querySelector('[data-status]')?.textContent
      === 'Password changed. Your other sign-ins have ended; this one stays.');
    assert.equal(await page.$('#cn-current'), null);
    const me = (k: string) => fetch(`${station.url}/api/v1/sessions/me`, { headers: { authorization: `Bearer ${k}` } });
    assert.equal((await me(key)).status, 200);
    assert.equal((await me(other)).status, 401);

    // Escape closes the dialog, and the form with it.
    await page.click('[data-action="change-password"]');
    await page.keyboard.press('Escape');
    await page.waitForSelector(`${ACCOUNT} dialog`, { state: 'detached' });
    await who.click();
    assert.equal(await page.$('#cn-current'), null);
    assert.equal(await page.textContent('[data-status]'), '');
  });

  test('the station key is told how to work as oneself, and has no password to change', async () => {
    const { page, station } = s;
    await page.goto(`${station.url}/?token=${station.stationKey}`);
    const who = page.locator(`${ACCOUNT} button`).first();
    await who.waitFor();
    assert.equal((await who.textContent())?.replace(/\s+/g, ' ').trim(), 'Signed in as Station key · admin');
    await who.click();
    assert.equal(await page.textContent(`${ACCOUNT} h2`), 'Station key');
    assert.equal((await page.textContent(`${ACCOUNT} [data-account-line]`))?.replace(/\s+/g, ' ').trim(),
      'The station key, with every admin right. To work as yourself, choose Sign out, then sign in with your username; '
      + 'an admin makes accounts in Settings › Staff.');
    assert.deepEqual(await page.$$eval(`${ACCOUNT} [data-account-line] strong`, (els) => els.map((e) => e.textContent)),
      ['Sign out', 'Settings › Staff']);
    assert.equal(await page.$('[data-action="change-password"]'), null);
  });
});
