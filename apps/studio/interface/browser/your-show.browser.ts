// Your show and one show's keys, in a plain browser tab against the demo
// station: pat's show with its facts, broadcasting it from their own
// software (the setup fixed to the show, their name and account, the
// monitor link held and opened); the show editor's "Comes from" field on
// its test page (the switch that sends nothing, "No key yet.", "End each key
// below.", and a 403 that hides it); axe in three themes and screenshots.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { setUp, shootThemes, signIn, type Setup } from './support.ts';
import { buildTestPages, SHOW_SOURCE_PAGE } from './test-pages.ts';

const LIVE = '[data-link="live"]';
const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;
const text = async (l: Locator) => (await l.innerText()).replace(/\s+/g, ' ').trim();
const makeKey = (slug: string, label: string) => fetch(`${s.station.url}/api/v1/shows/${slug}/keys`, {
  method: 'POST', headers: { authorization: `Bearer ${s.station.stationKey}`, 'content-type': 'application/json' },
  body: JSON.stringify({ label, hint: 'icecast' }),
});

describe('your show and a show’s keys', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 900 }, await buildTestPages());
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(async () => {
    await s.control('POST', '/reset');
    await s.control('POST', '/chat/settings', { public_url: 'https://radio.example.org/' });
  });
  afterEach(async () => {
    for (const p of s.context.pages()) await p.close();
  });

  test('pat broadcasts their show from their own software and opens the monitor this window holds', async () => {
    const pat = await signIn(s.station, 'pat', DEMO_PASSWORD);
    page = await s.context.newPage();
    await page.goto(`${s.station.url}/?token=${pat}`);
    await page.waitForSelector(LIVE);
    await page.click('[data-tab="settings"]');
    const panel = page.locator('[data-panel="settings.my-show"]');
    await panel.locator('[data-own-software]').waitFor();
    assert.equal(await text(panel.locator('h2')), 'Your show/live-from-the-fern');
    assert.match(await text(panel.locator('[data-facts]')), /^Show Live from the Fern On-air name Pat Quill Takedown contact the station’s alone Links none When it is on /);
    await panel.getByRole('button', { name: 'Broadcast from your own software…' }).click();
    const setup = page.locator('dialog[data-panel="settings.hosts.setup"]');
    await setup.waitFor();
    assert.equal(await text(setup.locator('[data-fixed-show]')), 'Live from the Fern');
    assert.equal(await setup.getByLabel('Who is it for').inputValue(), 'Pat Quill');
    await setup.getByRole('button', { name: 'Make the key' }).click();
    const details = page.locator('dialog[data-panel="settings.hosts.details"]');
    await details.waitFor();
    const link = await details.locator('[id$="monitor-link"]').inputValue();
    assert.match(link, /^https:\/\/radio\.example\.org\/monitor\/#/);
    assert.equal(await details.getByRole('button', { name: 'Open my monitor' }).count(), 1, 'the key is tied to pat’s own account');
    assert.equal(s.station.state.own_studios.keys[0].staff_id, 'acc-pat');
    await details.getByRole('button', { name: 'I have sent them' }).click();
    await details.waitFor({ state: 'detached' });

    const open = panel.getByRole('button', { name: 'Open my monitor' });
    await open.waitFor();
    assert.equal(await open.getAttribute('title'), 'Opens your monitor link in your browser');
    await audit(page, 'Your show with a key');
    await shootThemes(page, (t) => join(shots, `your-show-${t}.png`));
    // The browser's new tab is recorded, not opened: tests reach loopback only.
    await page.evaluate(`window.open = (url) => { window.__opened = url; return null; }`);
    await open.click();
    await page.waitForFunction('window.__opened');
    assert.equal(await page.evaluate('window.__opened'), link);
    await panel.locator('[data-block-note]', { hasText: 'Your monitor is open in your browser. Press Start listening there.' }).waitFor();
    assert.match(await text(panel.locator('[data-own-software] li')), /^Pat Quill Icecast · /);
  });

  test('the Comes from field: the switch sends nothing, a key set up from it, End each key below, hidden on a 403', async () => {
    page = await s.context.newPage();
    await page.goto(`${s.station.url}${SHOW_SOURCE_PAGE}?token=${s.station.stationKey}&show=night-shift&name=Night%20Shift`);
    await page.waitForSelector(LIVE);
    const field = page.locator('[data-panel="calendar.show-source"]');
    await field.waitFor();
    const room = field.getByRole('radio', { name: 'The station’s room' });
    const push = field.getByRole('radio', { name: 'The host’s own studio' });
    assert.equal(await room.isChecked(), true);
    assert.equal(await field.locator('[data-no-key]').count(), 0);
    await push.check();
    assert.equal(await text(field.locator('[data-no-key]')), 'No key yet. Night Shift comes from the host’s own studio once a key is made.');
    await field.getByRole('button', { name: 'Set up a host…' }).click();
    const setup = page.locator('dialog[data-panel="settings.hosts.setup"]');
    assert.equal(await text(setup.locator('[data-fixed-show]')), 'Night Shift');
    await setup.getByRole('button', { name: 'Cancel' }).click();
    await room.check();
    assert.equal(await field.locator('[data-no-key]').count(), 0);
    assert.equal(s.station.state.own_studios.push.length, 0, 'the switch sends nothing');

    // Two keys: the list says push; the room shown asks to end each key.
    await makeKey('night-shift', 'Kit Vale');
    await makeKey('night-shift', 'Sam Reed');
    await page.evaluate(`window.__placeShow('morning-brew')`);
    await page.evaluate(`window.__placeShow('night-shift')`);
    await field.locator('li[data-label="Kit Vale"]').waitFor();
    assert.equal(await field.getAttribute('data-set'), '');
    assert.equal(await push.isChecked(), true);
    await room.check();
    assert.equal(await text(field.locator('[data-room-again]')), 'Night Shift comes from the room again when its last key ends. End each key below.');
    assert.equal(await field.getByRole('list', { name: 'Hosts with a key for Night Shift' }).locator('li').count(), 2);
    await audit(page, 'the Comes from field');
    await page.close();

    // A session without rights to the keys: no field at all.
    const sky = await signIn(s.station, 'sky', DEMO_PASSWORD);
    page = await s.context.newPage();
    const refused = page.waitForResponse((r) => r.url().includes('/api/v1/shows/night-shift/keys'));
    await page.goto(`${s.station.url}${SHOW_SOURCE_PAGE}?token=${sky}&show=night-shift&name=Night%20Shift`);
    await page.waitForSelector(LIVE);
    assert.equal((await refused).status(), 403);
    await page.waitForTimeout(200);
    assert.equal(await page.locator('[data-panel="calendar.show-source"]').count(), 0);
  });
});
