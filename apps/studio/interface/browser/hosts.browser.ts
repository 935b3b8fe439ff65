// Own studios in Settings, in a plain browser tab against the demo station:
// the panel's load states, setting up a host with a refusal and the staff
// choice, a made key's details shown once (copying, the text area when the
// clipboard refuses, nothing left in the page after "I have sent them"), a
// key made elsewhere that the poll brings in, a new key for a connected key
// and for one that is not, letting a turned-away key back in, ending the
// last key, and the rules with a refusal; axe in three themes and
// screenshots with every secret masked.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { setUp, shootThemes, signIn, type Setup } from './support.ts';

const LIVE = '[data-link="live"]';
const shots = resolve(import.meta.dirname, '../../../../build/screenshots');
const PUBLIC = 'https://radio.example.org';

let s: Setup;
let page: Page;

async function openSettings(token = s.station.stationKey, ready = '[data-panel="settings.hosts"] [data-no-keys], [data-panel="settings.hosts"] [data-keys]'): Promise<Page> {
  page = await s.context.newPage();
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.goto(`${s.station.url}/?token=${token}`);
  await page.waitForSelector(LIVE);
  await page.click('[data-tab="settings"]');
  if (ready) await page.waitForSelector(ready);
  return page;
}

const panel = () => page.locator('[data-panel="settings.hosts"]');
const dialog = (name: string) => page.locator(`dialog[data-panel="settings.hosts.${name}"]`);
const text = async (l: Locator) => (await l.innerText()).replace(/\s+/g, ' ').trim();
const focusedId = () => page.evaluate(() => document.activeElement?.id ?? '');
const api = async (method: string, path: string, body?: unknown) => {
  const res = await fetch(`${s.station.url}${path}`, {
    method, headers: { authorization: `Bearer ${s.station.stationKey}`, ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  return res.status === 204 ? null : res.json();
};
const makeKey = (slug: string, label: string, hint = 'srt') => api('POST', `/api/v1/shows/${slug}/keys`, { label, hint });
const row = (label: string) => panel().locator(`tr[data-label="${label}"]`);

/** Every text of the page, input and text area values too. */
const pageHolds = (secret: string) => page.evaluate((x) => {
  const values = [...document.querySelectorAll('input, textarea')].map((e) => (e as HTMLInputElement).value);
  return document.documentElement.outerHTML.includes(x) || document.body.innerText.includes(x) || values.some((v) => v.includes(x))
    || JSON.stringify({ ...localStorage }).includes(x) || JSON.stringify({ ...sessionStorage }).includes(x) || location.href.includes(x);
}, secret);

describe('own studios in Settings', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 900 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(async () => {
    await s.control('POST', '/reset');
    await s.control('POST', '/chat/settings', { public_url: PUBLIC });
  });
  afterEach(async () => {
    await s.context.clearPermissions();
    for (const p of s.context.pages()) await p.close();
  });

  test('load states: no keys at all, cannot keep them, one show’s list failing, a failure with Try again', async () => {
    await s.control('POST', '/next', { status: 404, error: 'No such path.', path: '/api/v1/sources' });
    await openSettings(undefined, '[data-panel="settings.staff"]');
    await page.waitForTimeout(300);
    assert.equal(await panel().count(), 0, 'a station without show keys shows no panel');
    await page.close();

    await s.control('POST', '/next', { status: 503, error: 'Keys need the source service.', path: '/api/v1/sources' });
    await openSettings(undefined, '[data-cannot-keep]');
    assert.equal(await text(panel().locator('[data-cannot-keep]')), 'The station cannot keep show keys. Keys need the source service.');
    assert.equal(await panel().getByRole('button', { name: 'Set up a host…' }).isDisabled(), true);
    await page.close();

    await makeKey('night-shift', 'Kit Vale');
    await makeKey('morning-brew', 'Jo Bright', 'icecast');
    await s.control('POST', '/next', { status: 404, error: 'Gone.', path: '/api/v1/shows/morning-brew/keys' });
    await openSettings();
    assert.equal(await row('Kit Vale').count(), 1);
    assert.equal(await row('Jo Bright').count(), 0, 'the failing show’s keys are left out');
    assert.equal(await text(panel().locator('[data-hosts-summary]')), '1 key works');

    // A failure after a good load: the callout, and Try again clears it.
    await page.route('**/api/v1/sources', (r) => r.fulfill({ status: 404, contentType: 'application/json', body: JSON.stringify({ error: 'Not here any more.' }) }));
    await row('Kit Vale').getByRole('button', { name: 'End key… for Kit Vale' }).click();
    await dialog('end').getByRole('button', { name: 'End the key' }).click();
    await panel().locator('[data-load-alert]').waitFor();
    assert.equal(await text(panel().locator('[data-load-alert] p')), 'Couldn’t load the keys. Not here any more.');
    await page.unroute('**/api/v1/sources');
    // The retry's answer is held: the failure stays, busy, and no row from
    // before it is drawn again meanwhile.
    let answer!: () => void;
    const held = new Promise<void>((r) => { answer = r; });
    await page.route('**/api/v1/sources', async (r) => { await held; await r.continue(); });
    await panel().getByRole('button', { name: 'Try again' }).click();
    await page.waitForTimeout(200);
    assert.equal(await panel().locator('[data-load-alert]').count(), 1, 'the failure stays while the retry is out');
    assert.equal(await panel().getByRole('button', { name: 'Try again' }).isDisabled(), true);
    assert.equal(await row('Kit Vale').count(), 0);
    answer();
    await panel().locator('[data-load-alert]').waitFor({ state: 'detached' });
    await page.unroute('**/api/v1/sources');
    assert.equal(await row('Kit Vale').count(), 0);
    assert.equal(await row('Jo Bright').count(), 1, 'the retry read every list');
  });

  test('set up a host: a refusal at the name, the staff choice, the made key shown once and then gone', async () => {
    await openSettings();
    assert.equal(await text(panel().locator('[data-no-keys]')),
      'No host has a key yet. Set one up when a presenter wants to use their own software instead of joining the room.');
    await panel().getByRole('button', { name: 'Set up a host…' }).click();
    await dialog('setup').waitFor();
    assert.equal(await focusedId(), 'hk-show', 'with several shows the show takes the focus');
    await audit(page, 'the setup dialog');
    await shootThemes(page, (t) => join(shots, `hosts-setup-${t}.png`));
    await dialog('setup').getByRole('button', { name: 'Make the key' }).click();
    assert.equal(await text(dialog('setup').locator('[data-message="show"]')), 'Choose the show the key is for. A key works for one show only.');
    assert.equal(await text(dialog('setup').locator('[data-message="label"]')), 'Say who the key is for: their name, as it will read on the desk.');
    assert.equal(await focusedId(), 'hk-show');
    await dialog('setup').getByLabel('Show', { exact: true }).selectOption('night-shift');
    assert.equal(await dialog('setup').locator('[data-message="show"]').count(), 0);
    await dialog('setup').getByLabel('Who is it for').fill('   ');
    await dialog('setup').getByRole('button', { name: 'Make the key' }).click();
    assert.equal(await focusedId(), 'hk-label');
    // The station refuses a name the form lets through: it shows at the name.
    await s.control('POST', '/next', { status: 400, content_type: 'application/json', body: JSON.stringify({ error: 'That name is taken on this show.', field: 'label' }), path: '/api/v1/shows/night-shift/keys' });
    await dialog('setup').getByLabel('A member of staff').selectOption({ label: 'Ada Fenwick' });
    assert.equal(await dialog('setup').getByLabel('Who is it for').inputValue(), 'Ada Fenwick');
    await dialog('setup').locator('[data-way="srt"]').check();
    await dialog('setup').getByRole('button', { name: 'Make the key' }).click();
    await dialog('setup').locator('[data-message="label"]', { hasText: 'That name is taken on this show.' }).waitFor();
    assert.equal(await dialog('setup').getByLabel('Who is it for').inputValue(), 'Ada Fenwick', 'what was typed stays');

    // Made: the details, SRT first, the secret once; the clipboard refuses, so everything goes to a text area.
    await dialog('setup').getByRole('button', { name: 'Make the key' }).click();
    await dialog('details').waitFor();
    assert.equal(await text(dialog('details').locator('h2')), 'Ada’s details for Night Shift');
    assert.equal(await focusedId(), 'hk-copy-all');
    const secret = await dialog('details').locator('#hk-srt-3').inputValue();
    assert.match(secret, /^[A-Za-z0-9_-]{20,}$/);
    assert.equal(await dialog('details').locator('#hk-srt-3').getAttribute('data-secret'), '');
    assert.equal(await dialog('details').locator('#hk-srt-3').getAttribute('readonly'), '');
    assert.equal(await dialog('details').locator('[data-way-box]').first().getAttribute('data-way-box'), 'srt');
    const link = await dialog('details').locator('#hk-monitor-link').inputValue();
    assert.match(link, /^https:\/\/radio\.example\.org\/monitor\/#[A-Za-z0-9_-]+$/);
    assert.ok(await dialog('details').getByRole('button', { name: 'Open my monitor' }).count() === 0, 'not the signed-in person’s key');
    await page.keyboard.press('Escape');
    assert.equal(await dialog('details').count(), 1, 'Escape does not close a made key’s details');
    await page.evaluate(`Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('no')) }, configurable: true })`);
    await dialog('details').getByRole('button', { name: 'Copy everything as text' }).click();
    const area = dialog('details').getByLabel('Everything, as text');
    await area.waitFor();
    assert.equal(await focusedId(), 'hk-everything');
    assert.ok((await area.inputValue()).startsWith('Ada Fenwick’s details for Night Shift\n\nSRT ('));
    await dialog('details').getByRole('button', { name: 'Copy the SRT port' }).click();
    assert.equal(await text(dialog('details').locator('[data-details-note]')),
      'Could not copy from here. The value is selected in its box: copy it from there.');
    assert.equal(await focusedId(), 'hk-srt-1');
    await page.evaluate(`window.copied = []; Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: (t) => { window.copied.push(t); return Promise.resolve(); } }, configurable: true })`);
    await dialog('details').getByRole('button', { name: 'Copy the SRT stream id' }).click();
    await dialog('details').getByRole('button', { name: 'Copied the SRT stream id' }).waitFor();
    assert.deepEqual(await page.evaluate('window.copied'), [await dialog('details').locator('#hk-srt-2').inputValue()]);
    await page.evaluate('window.copied = []');
    await audit(page, 'a made key’s details');
    await shootThemes(page, (t) => join(shots, `hosts-made-key-${t}.png`));
    await dialog('details').getByRole('button', { name: 'I have sent them' }).click();
    await dialog('details').waitFor({ state: 'detached' });
    await panel().locator('[data-hosts-status]', { hasText: 'Ada Fenwick’s key for Night Shift is ready.' }).waitFor();
    assert.equal(await pageHolds(secret), false, 'no secret is left in the page');
    assert.equal(await pageHolds(link.split('#')[1]), false, 'no monitor secret is left in the page');
    await row('Ada Fenwick').waitFor();
    assert.equal(await text(row('Ada Fenwick').locator('td').nth(2)), 'SRT');
    await audit(page, 'the keys table');
  });

  test('the poll brings a key made elsewhere; connected keys, their chips, a new key, let back in and the last key ended', async () => {
    const kit = await makeKey('night-shift', 'Kit Vale');
    await openSettings();
    await makeKey('sunday-archive', 'Dee Marsh', 'icecast');
    // A key made in another window: the poll meets its connection, and a full load brings the key in.
    const jo = await makeKey('morning-brew', 'Jo Bright', 'icecast');
    await s.control('POST', '/sources/connect', { key_id: jo.key.key_id, secret: jo.secret });
    await row('Jo Bright').waitFor({ timeout: 15000 });
    await s.control('POST', '/sources/connect', { key_id: kit.key.key_id, secret: kit.secret, way: 'srt', level: -3.25, monitor: true });
    await row('Kit Vale').locator('[data-chip="notConnected"]', { hasText: 'Test' }).waitFor({ timeout: 12000 });
    assert.match(await text(row('Kit Vale')), /a private test since \d\d:\d\d · level −3\.3 dBFS · monitor open/);

    // On air, turned away from the desk, then let back in.
    await s.control('POST', '/on-air', { slug: 'night-shift' });
    await row('Kit Vale').locator('[data-chip="onAir"]').waitFor({ timeout: 12000 });
    await api('POST', `/api/v1/sources/${kit.key.key_id}/disconnect`);
    // The desk turned it away in another window: the key's record comes with the next full load.
    await page.close();
    await openSettings();
    await row('Kit Vale').locator('[data-turned-away]').waitFor();
    assert.match(await text(row('Kit Vale').locator('[data-turned-away]')), /^turned away by the station key until /);
    await shootThemes(page, (t) => join(shots, `hosts-table-${t}.png`));
    await row('Kit Vale').getByRole('button', { name: 'Let back in for Kit Vale' }).click();
    await panel().locator('[data-hosts-status]', { hasText: 'Kit is let back in: the key is taken again from now.' }).waitFor();
    await row('Kit Vale').locator('[data-turned-away]').waitFor({ state: 'detached' });

    // Connected: the new-key dialog asks, and sends the choice.
    await s.control('POST', '/sources/connect', { key_id: kit.key.key_id, secret: kit.secret, way: 'srt' });
    await row('Kit Vale').locator('[data-chip="onAir"]').waitFor({ timeout: 12000 });
    await row('Kit Vale').getByRole('button', { name: 'New key… for Kit Vale' }).click();
    await dialog('new-key').waitFor();
    assert.match(await text(dialog('new-key')), /Now\. The connection is closed at once\. Kit is on air: listeners hear whoever else is on air/);
    await audit(page, 'the new-key dialog');
    await dialog('new-key').getByRole('button', { name: 'Make a new key' }).click();
    await dialog('details').waitFor();
    await dialog('details').getByRole('button', { name: 'I have sent them' }).click();
    await row('Kit Vale').locator('[data-action="new-key"][disabled]').first().waitFor();
    assert.match(await text(panel()), /ends when this connection closes: a new key was made/);

    // Sunday's only key, not connected: its new key needs no question; ending the last key says the room again.
    await openSettings();
    await row('Dee Marsh').getByRole('button', { name: 'End key… for Dee Marsh' }).click();
    await dialog('end').waitFor();
    assert.equal(await text(dialog('end').locator('[data-end-lead]')),
      'Dee’s software is refused from now on. The Sunday Archive stays in the schedule; with no key left it comes from the station’s room again.');
    await audit(page, 'the end-key dialog');
    await dialog('end').getByRole('button', { name: 'End the key' }).click();
    await panel().locator('[data-hosts-status]', { hasText: 'Dee Marsh’s key for The Sunday Archive has ended. Their software is refused from now on. The Sunday Archive comes from the station’s room again.' }).waitFor();
    await panel().locator('[data-ended] summary').click();
    assert.match(await text(panel().locator('[data-ended]')), /Dee Marsh · The Sunday Archive · hk/);
  });

  test('Ctrl+1 leaves Settings under a made key’s details, and its only secret goes with them', async () => {
    await openSettings();
    await panel().getByRole('button', { name: 'Set up a host…' }).click();
    await dialog('setup').getByLabel('Show', { exact: true }).selectOption('morning-brew');
    await dialog('setup').getByLabel('Who is it for').fill('Jo Bright');
    await page.keyboard.press('Enter');
    await dialog('details').waitFor();
    const secret = await dialog('details').locator('#hk-icecast-4').inputValue();
    assert.ok(secret.startsWith('hk-'), 'the Icecast password is the stream id, a dash and the secret');
    await page.keyboard.press('Control+Digit1');
    await page.locator('.settings').waitFor({ state: 'detached' });
    assert.equal(await page.locator('dialog[open]').count(), 0);
    assert.equal(await pageHolds(secret.slice(secret.indexOf('-', 3) + 1)), false);
  });

  test('the rules: the check, a refusal at its field, a save', async () => {
    await openSettings();
    const rules = page.locator('[data-panel="settings.hosts.rules"]');
    await rules.waitFor();
    assert.equal(await rules.getByRole('button', { name: 'Save the rules' }).isDisabled(), true);
    await rules.getByLabel('A test lasts at most').fill('0');
    await rules.getByLabel('A host may connect before their show').fill('');
    assert.equal(await text(rules.locator('[data-rules-status]')), 'Not saved yet.');
    await rules.getByRole('button', { name: 'Save the rules' }).click();
    assert.equal(await text(rules.locator('[data-message="door_before_min"]')), 'Whole minutes, 0 to 240.');
    assert.equal(await text(rules.locator('[data-message="test_max_min"]')), 'Whole minutes, 1 to 60.');
    assert.equal(await focusedId(), 'hr-door_before_min');
    await rules.getByLabel('A host may connect before their show').fill('45');
    await rules.getByLabel('A test lasts at most').fill('15');
    await s.control('POST', '/next', { status: 400, content_type: 'application/json', body: JSON.stringify({ error: 'Too late for this station.', field: 'late_count_s' }), path: '/api/v1/settings/sources' });
    await rules.getByRole('button', { name: 'Save the rules' }).click();
    await rules.locator('[data-message="late_count_s"]', { hasText: 'Too late for this station.' }).waitFor();
    assert.equal(await focusedId(), 'hr-late_count_s');
    await rules.getByRole('button', { name: 'Save the rules' }).click();
    await rules.locator('[data-rules-status]', { hasText: 'The rules are saved.' }).waitFor();
    assert.equal(s.station.state.own_studios.rules.door_before_min, 45);
    assert.equal(await text(rules.locator('[data-port="srt"]')), '9010');
    await audit(page, 'the rules for hosts');
  });
});
