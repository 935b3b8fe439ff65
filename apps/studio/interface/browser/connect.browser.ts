// The connection screens in Chromium on an emulated host, against two demo
// stations: the same flows the real program runs, plus what only a real
// keyboard shows, and a photograph of each screen in each theme.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import {
  control, fill, signInEnds, signInThreeWays, signInWithPassword, inStudio, text, twoStations, untilShown, untilText,
  type Stations,
} from '../e2e/connect-flows.ts';
import { buildHosted, removeBuild, screenshotPath, setUpHosted, type Hosted } from './hosted.ts';
import { audit } from './axe.ts';

describe('the connection screens on an emulated host', () => {
  let dist: string;
  const stations = {} as Stations;
  let h: Hosted;

  before(async () => {
    dist = await buildHosted();
    stations.a = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    stations.b = await startDemoStation({ port: 0, tickMs: 0, name: 'Riverside Radio', log: () => {} });
  });
  after(async () => {
    await stations.a?.close();
    await stations.b?.close();
    if (dist) removeBuild(dist);
  });
  beforeEach(async () => {
    for (const s of [stations.a, stations.b]) await control(s, 'POST', '/reset');
    h = await setUpHosted(dist);
    await h.open();
  });
  afterEach(() => h?.close());

  test('signs in with a password, an e-mailed code and the station key', () => signInThreeWays(h.driver, stations));

  test('adds a station beside a live one, stays, switches, renames, signs out of and removes one', () => twoStations(h.driver, stations));

  test('a sign-in the station ends holds the window until the person signs in again; Escape cannot close it', async () => {
    const { page } = h;
    await signInWithPassword(h.driver, stations.a.url, 'sky', DEMO_PASSWORD);
    await inStudio(h.driver, 'Demo FM');
    await control(stations.a, 'POST', '/sign-ins/end', { username: 'sky' });
    await page.waitForSelector('[data-panel="studio.session-ended"]');
    await audit(page, 'the sign-in-ended dialog');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Escape');
    assert.equal(await page.locator('[data-panel="studio.session-ended"]').isVisible(), true);
    // The rest of the window takes no input meanwhile.
    await assert.rejects(page.locator('[data-station-button]').click({ timeout: 500 }));
    await h.restart();
    await h.open();
    await signInEnds(h.driver, stations);
  });

  /** Riverside Radio (s1, as rowan) and Demo FM (s2, as pat) on the shelf; the window on Demo FM. */
  async function onTwoStations(): Promise<void> {
    await h.host.command('station_sign_in', { url: stations.b.url, username: 'rowan', password: DEMO_PASSWORD });
    await h.host.command('station_sign_in', { url: stations.a.url, username: 'pat', password: DEMO_PASSWORD });
    await h.host.command('stations_switch', { id: 's2' });
    await h.page.reload();
    await inStudio(h.driver, 'Demo FM');
  }

  test('the keyboard in the stations dialog: arrows go round the rows, Escape backs out, Enter confirms', async () => {
    const { page } = h;
    await onTwoStations();
    await page.keyboard.press('Control+Shift+S');
    // Focus starts on the first station this window could go to.
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-station-id') === 's1');
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-station-id'));
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 's2');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 's1');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), 's2');

    await page.click('[data-row="s1"] [data-station-id]');
    await page.waitForSelector('[data-panel="studio.stations.leave"]');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-action')), 'leave');
    await audit(page, 'the leave question');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="studio.stations"] [data-row="s1"]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="studio.stations"]', { state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.hasAttribute('data-station-button'));

    // Adding starts at the address; ending it comes back to the station button.
    await page.click('[data-station-button]');
    await page.click('[data-action="add"]');
    await page.waitForFunction(() => document.activeElement?.id === 'cn-url');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement?.hasAttribute('data-station-button'));
    await page.click('[data-station-button]');
    await page.click('[data-action="add"]');
    await page.click('[data-action="back"]');
    await page.waitForFunction(() => document.activeElement?.hasAttribute('data-station-button'));

    // Enter anywhere but on a button answers the question.
    await page.click('[data-station-button]');
    await page.click('[data-row="s1"] [data-station-id]');
    await page.click('[data-panel="studio.stations.leave"] .ask-line');
    assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'DIALOG');
    await page.keyboard.press('Enter');
    await inStudio(h.driver, 'Riverside Radio');
  });

  test('every dialog keeps focus inside: a vanished control hands it on, Tab goes round, Escape closes from anywhere', async () => {
    const { page } = h;
    await onTwoStations();
    const active = () => page.evaluate(() => {
      const el = document.activeElement;
      return { inDialog: !!el?.closest('dialog[open]'), action: el?.getAttribute('data-action') ?? el?.tagName ?? null };
    });
    /** Escape from the page body, as after a control vanished unnoticed. */
    const escapeFromBody = async (dialog: string) => {
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await page.waitForFunction(() => !!document.activeElement?.closest('dialog[open]'));
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await page.keyboard.press('Escape');
      await page.waitForSelector(dialog, { state: 'detached' });
    };

    // Signing out of another station redraws its row: focus moves to what replaced "Sign out".
    await page.keyboard.press('Control+Shift+S');
    await page.click('[data-row="s1"] [data-action="manage"]');
    await page.click('[data-row="s1"] [data-action="sign-out"]');
    await page.waitForSelector('[data-row="s1"] [data-action="sign-in"]');
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-action') === 'sign-in');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="studio.stations"]', { state: 'detached' });

    // "Keep it" goes back to "Remove…"; a removed row hands focus to the next one.
    await page.keyboard.press('Control+Shift+S');
    await page.click('[data-row="s1"] [data-action="manage"]');
    await page.click('[data-row="s1"] [data-action="ask-remove"]');
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-action') === 'keep');
    await audit(page, 'the removal question in the stations dialog');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-action') === 'ask-remove');
    await page.keyboard.press('Enter');
    await page.click('[data-row="s1"] [data-action="remove"]');
    await page.waitForSelector('[data-row="s1"]', { state: 'detached' });
    assert.equal((await active()).inDialog, true);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-station-id')), 's2');
    await escapeFromBody('[data-panel="studio.stations"]');

    // The account dialog: the form swapped back gives focus to the view's first control;
    // Tab and Shift+Tab never leave the dialog.
    await page.click('[data-panel="studio.account"] button');
    await page.click('[data-action="change-password"]');
    await page.click('[data-action="keep-password"]');
    await page.waitForSelector('#cn-current', { state: 'detached' });
    assert.deepEqual(await active(), { inDialog: true, action: 'change-password' });
    for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      assert.equal((await active()).inDialog, true, `after ${key}`);
    }
    await escapeFromBody('[data-panel="studio.account"] dialog');

    // Adding a station: the sign-in form over the studio.
    await page.keyboard.press('Control+Shift+S');
    await page.click('[data-action="add"]');
    await page.waitForSelector('[data-panel="setup.sign-in"] #cn-url');
    await page.click('[data-action="mode-key"]');
    assert.equal((await active()).inDialog, true);
    await escapeFromBody('[data-panel="setup.sign-in"]');
    await page.waitForFunction(() => document.activeElement?.hasAttribute('data-station-button'));

    // The sign-in-ended dialog holds: Escape from anywhere leaves it open, focus stays in it.
    await control(stations.a, 'POST', '/sign-ins/end', { username: 'pat' });
    await page.waitForSelector('[data-panel="studio.session-ended"]');
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    assert.deepEqual(await active(), { inDialog: true, action: 'sign-in-again' });
    assert.equal(await page.locator('[data-panel="studio.session-ended"]').isVisible(), true);
  });

  test('the stored text size and its keys apply on the sign-in screen', async () => {
    const { page } = h;
    await h.open({ 'quillfern.zoom': '1.3' });
    await untilShown(h.driver, '#cn-url');
    const rootPx = () => page.evaluate(() => Math.round(parseFloat(getComputedStyle(document.documentElement).fontSize) * 100) / 100);
    assert.equal(await rootPx(), 20.8);
    await page.keyboard.press('Control+Equal');
    assert.equal(await rootPx(), 22.4);
    assert.equal(await page.evaluate(() => localStorage.getItem('quillfern.zoom')), '1.4');
    await page.keyboard.press('Control+0');
    assert.equal(await rootPx(), 16);
  });

  test('the address field explains itself as it is typed, and the private-link note shows until it is used', async () => {
    const { page, driver } = h;
    await untilShown(driver, '#cn-url');
    await fill(driver, '#cn-url', 'radio.example.org');
    await page.click('[data-action="submit"]');
    await untilText(driver, '[data-message="url"]', 'The address starts with http:// or https://, for example https://radio.example.org');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'cn-url');
    assert.equal(await text(driver, '[data-message="username"]'), 'Enter your username.');
    // The message stands until the next try; the note waits for the field to be right.
    await fill(driver, '#cn-url', 'http://100.100.1.2');
    assert.equal(await page.isVisible('[data-note="private-link"]'), false);
    await page.click('[data-action="submit"]');
    await untilShown(driver, '[data-note="private-link"]');
    await audit(page, 'the sign-in screen with its messages and the private-link note');
    assert.equal(await text(driver, '[data-message="url"]'), null);
    assert.equal(await page.isVisible('[data-note="private-link"]'), true);
  });

  test('photographs the sign-in screen and the stations dialog in each theme', async () => {
    const shoot = async (name: string) => {
      // Away from every control, so no hover shows.
      await h.page.mouse.move(1279, 799);
      await h.page.screenshot({ path: screenshotPath(name) });
    };
    const third = stations.a.url.replace('127.0.0.1', 'localhost');
    for (const theme of ['dark', 'light', 'night']) {
      await h.restart();
      const hosted = h.host;
      await h.open({ 'quillfern.theme': theme });
      await hosted.command('station_sign_in', { url: stations.a.url, username: 'pat', password: DEMO_PASSWORD });
      await hosted.command('station_sign_in', { url: stations.b.url, username: 'rowan', password: DEMO_PASSWORD });
      await hosted.command('station_save', { url: third, key: stations.a.stationKey });
      hosted.shelve('s1', { name: 'Demo FM', version: '1.1.0' });
      hosted.shelve('s2', { name: 'Riverside Radio', who: 'Rowan Hale, producer', version: '1.1.0' });
      hosted.shelve('s3', { name: 'Night Shift', label: 'Night desk', version: '1.0.5' });
      await hosted.command('stations_sign_out', { id: 's3' });
      await hosted.command('stations_sign_out', { id: 's1' });
      await h.page.reload();
      await untilText(h.driver, '[data-panel="setup.sign-in"] h1', 'Sign in to Demo FM');
      await h.page.waitForSelector('[data-panel="setup.stations"] [data-station-id="s3"]');
      await shoot(`connect-sign-in-${theme}.png`);
      if (theme === 'dark') await audit(h.page, 'the sign-in screen of a signed-out station, with other stations');

      await h.page.click('[data-action="mode-code"]');
      await h.page.click('[data-action="submit"]');
      await h.page.waitForSelector('[data-message="username"]');
      await shoot(`connect-sign-in-code-${theme}.png`);
      if (theme === 'dark') await audit(h.page, 'the code sign-in with a message');

      await h.page.click('[data-action="mode-password"]');
      await signInWithPassword(h.driver, stations.a.url, 'pat', DEMO_PASSWORD);
      await inStudio(h.driver, 'Demo FM');
      await h.page.click('[data-station-button]');
      await h.page.waitForSelector('[data-panel="studio.stations"] [data-row="s3"]');
      await h.page.click('[data-row="s2"] [data-action="manage"]');
      await shoot(`connect-stations-${theme}.png`);
      if (theme === 'dark') await audit(h.page, 'the stations dialog with a row’s management');

      await h.page.click('[data-row="s2"] [data-station-id]');
      await h.page.waitForSelector('[data-panel="studio.stations.leave"]');
      await shoot(`connect-leave-${theme}.png`);
      await h.page.keyboard.press('Escape');
      await h.page.click('[data-action="add"]');
      await h.page.waitForSelector('[data-panel="setup.sign-in"] #cn-url');
      await shoot(`connect-adding-${theme}.png`);
      if (theme === 'dark') await audit(h.page, 'adding a station over the studio');
      await h.page.click('[data-action="back"]');
      await h.page.click('[data-panel="studio.account"] button');
      await h.page.click('[data-action="change-password"]');
      await h.page.click('[data-action="change"]');
      await h.page.waitForSelector('[data-message="current"]');
      await shoot(`connect-account-${theme}.png`);
      if (theme === 'dark') await audit(h.page, 'the password form inside the program');
    }
  });
});
