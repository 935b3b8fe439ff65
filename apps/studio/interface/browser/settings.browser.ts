// Staff, API tokens and the outputs in Settings, in a plain browser tab
// against the demo station: adding someone and signing in as them, turning
// them off, a token used inside and outside its scopes, an RTMP destination
// going live and changed without its key, the Icecast mode, a failed read
// that clears by itself, confirming the station's zone; every dialog by
// keyboard; screenshots of each section and dialog in the three themes.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { setUp, signIn, type Setup } from './support.ts';

const LIVE = '[data-link="live"]';
const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;
let consoleText: string[] = [];

/** A fresh tab on the studio holding `token`. */
async function openStudio(token: string): Promise<Page> {
  const tab = await s.context.newPage();
  tab.on('console', (m) => consoleText.push(m.text()));
  await tab.goto(`${s.station.url}/?token=${token}`);
  await tab.waitForSelector(LIVE);
  return tab;
}

/** A fresh tab on the studio holding `token`, with Settings shown. */
async function openSettings(token = s.station.stationKey): Promise<Page> {
  page = await openStudio(token);
  await page.click('[data-tab="settings"]');
  await page.waitForSelector('[data-panel="settings.staff"] table');
  return page;
}

const section = (name: string) => page.locator(`[data-panel="settings.${name}"]`);
const dialog = (name: string) => page.locator(`dialog[data-panel="settings.${name}"]`);
const text = async (l: Locator) => (await l.innerText()).replace(/\s+/g, ' ').trim();
const outputWrites = async () => (await s.control('GET', '/outputs')).writes as { method: string; path: string; body: any }[];

/** Whether the focused element is the one the locator finds. */
const focused = (l: Locator) => l.evaluate((e) => e === document.activeElement);

describe('staff, tokens and outputs in Settings', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 900 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(async () => {
    consoleText = [];
    await s.control('POST', '/reset');
  });
  afterEach(async () => {
    for (const p of s.context.pages()) await p.close();
  });

  test('add someone by keyboard, sign in as them, and turning them off ends their stream', async () => {
    await openSettings();
    await section('staff').getByRole('button', { name: 'Add someone…' }).focus();
    await page.keyboard.press('Enter');
    const add = dialog('staff.add');
    await add.waitFor();
    assert.equal(await add.getAttribute('aria-labelledby').then((id) => page.locator(`#${id}`).textContent()), 'Add someone');
    assert.ok(await focused(add.getByLabel('Name', { exact: true })));
    // Nothing typed: every rule speaks, and the name takes the focus.
    await page.keyboard.press('Enter');
    assert.equal(await text(add.locator('[data-message="name"]')), 'Enter their name, as it should appear on air and in the log.');
    assert.ok(await focused(add.getByLabel('Name', { exact: true })));
    await audit(page, 'the Add someone dialog with its messages');
    await page.keyboard.type('Zoë van der Berg');
    await page.keyboard.press('Tab');
    assert.equal(await add.getByLabel('Username').inputValue(), 'zoe.van');
    await page.keyboard.press('Tab');
    assert.ok(await focused(add.getByLabel('Role')));
    await page.keyboard.press('ArrowDown');
    assert.equal(await add.getByLabel('Role').inputValue(), 'presenter');
    assert.equal(await text(add.locator('[data-role-hint]')), 'Runs the studio from the desk.');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.ok(await focused(add.getByRole('button', { name: 'Suggest one' })));
    await page.keyboard.press('Enter');
    const password = await add.getByLabel('First password').inputValue();
    assert.match(password, /^([a-hjkmnp-z2-9]{4}-){3}[a-hjkmnp-z2-9]{4}$/);
    await page.keyboard.press('Enter');
    await add.waitFor({ state: 'detached' });
    assert.equal(await text(section('staff').locator('[data-staff-status]')),
      'Zoë van der Berg added as zoe.van. Pass on the username and password; they can change the password once signed in.');
    assert.equal(await text(section('staff').locator('[data-staff-count]')), '5 people can sign in');

    // They sign in, and their window runs as them.
    const them = await openStudio(await signIn(s.station, 'zoe.van', password));
    assert.match((await them.textContent('[data-panel="studio.account"]')) ?? '', /Zoë van der Berg · presenter/);

    // Turned off, their stream ends and their window loses the station.
    const row = section('staff').locator('tr[data-account="zoe.van"]');
    await row.getByRole('button', { name: /Turn off…/ }).click();
    const off = dialog('staff.off');
    assert.equal(await text(off.locator('h2')), 'Turn off Zoë van der Berg’s account?');
    assert.ok(await focused(off.getByRole('button', { name: 'Keep on' })));
    await off.getByRole('button', { name: 'Turn off' }).click();
    await off.waitFor({ state: 'detached' });
    assert.match((await text(row.locator('[data-account-state]'))) ?? '', /^Off since \d{1,2} [A-Z][a-z]{2}/);
    assert.equal(await text(section('staff').locator('[data-staff-count]')), '4 people can sign in, 1 off');
    await them.waitForSelector(LIVE, { state: 'detached' });
    const state = await s.control('GET', '/state');
    const zoe = state.accounts.find((a: any) => a.username === 'zoe.van');
    assert.deepEqual(state.keys.filter((k: any) => k.account_id === zoe.id && k.revoked_ms === null), []);
  });

  test('a role change waits for the station, and a refusal leaves the role it holds, the words under the row', async () => {
    await openSettings(await signIn(s.station, 'ada', DEMO_PASSWORD));
    const own = section('staff').locator('tr[data-account="ada"]');
    assert.match((await text(own)) ?? '', /Ada Fenwick \(you\) Another admin changes your role or turns your account off\./);
    assert.equal(await own.getByRole('combobox', { name: 'Role of Ada Fenwick' }).isDisabled(), true);
    assert.equal(await own.getByRole('button', { name: /Turn off…/ }).isDisabled(), true);

    const pat = section('staff').getByRole('combobox', { name: 'Role of Pat Quill' });
    await s.control('POST', '/next', { path: '/api/v1/staff/acc-pat', status: 409, error: 'Pat is on air: change the role after the show.' });
    await pat.selectOption('screener');
    await section('staff').locator('[data-row-error="pat"]').waitFor();
    assert.equal(await text(section('staff').locator('[data-row-error="pat"]')), 'Pat is on air: change the role after the show.');
    assert.equal(await pat.inputValue(), 'presenter');
    await pat.selectOption('producer');
    await page.waitForFunction(() => document.querySelector('[data-staff-status]')?.textContent === 'Pat Quill is now a producer.');
    assert.equal(await pat.inputValue(), 'producer');
    assert.equal(await section('staff').locator('[data-row-error]').count(), 0);
  });

  test('a token by keyboard: its secret shown once, Escape does nothing, used in and out of its scopes, then revoked', async () => {
    await s.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: s.station.url });
    await openSettings();
    const panel = section('tokens');
    assert.equal(await text(panel.locator('[data-tokens-empty]')), 'No tokens yet. Make one when something outside the studio needs to read or drive it.');
    await panel.getByRole('button', { name: 'Make a token…' }).click();
    const make = dialog('tokens.make');
    await make.waitFor();
    assert.ok(await focused(make.getByLabel('Name', { exact: true })));
    await page.keyboard.press('Enter');
    assert.equal(await text(make.locator('[data-message="scopes"]')), 'Choose at least one scope. A token can do only what its scopes allow.');
    await page.keyboard.type('Station website');
    await page.keyboard.press('Enter');
    // The name passes: now the scopes take the focus.
    assert.ok(await focused(make.locator('input[data-scope]').first()));
    await make.getByRole('group', { name: 'schedule' }).getByRole('checkbox', { name: /^read/ }).check();
    assert.equal(await make.getByRole('radio', { name: 'A year' }).isChecked(), true);
    await make.getByRole('radio', { name: 'Never' }).check();
    await make.getByRole('button', { name: 'Make the token' }).click();

    const secretDialog = dialog('tokens.secret');
    await secretDialog.waitFor();
    assert.equal(await text(secretDialog.locator('h2')), 'Copy the secret for Station website');
    const box = secretDialog.getByLabel('Secret');
    const secret = await box.inputValue();
    assert.match(secret, /^qft_/);
    assert.equal(await box.getAttribute('readonly'), '');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(200);
    assert.equal(await secretDialog.isVisible(), true, 'Escape leaves the secret open');
    await secretDialog.getByRole('button', { name: 'Copy', exact: true }).click();
    await secretDialog.getByRole('button', { name: 'Copied', exact: true }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), secret);
    assert.equal(await box.evaluate((e: HTMLInputElement) => { e.blur(); e.focus(); return e.selectionEnd! - e.selectionStart!; }), secret.length);

    const use = async (path: string) => (await fetch(s.station.url + path, { headers: { authorization: `Bearer ${secret}` } })).status;
    assert.equal(await use('/api/v1/shows'), 200);
    assert.equal(await use('/api/v1/carts'), 403);
    assert.equal(await use('/api/v1/staff'), 403);

    await secretDialog.getByRole('button', { name: 'I have copied it' }).click();
    await secretDialog.waitFor({ state: 'detached' });
    assert.equal(await text(panel.locator('[data-tokens-status]')),
      'Station website is ready. Its secret is not kept anywhere you can read it again; make a new token if it is lost.');
    const row = panel.locator('tr[data-token="Station website"]');
    // The list is not read again: what the row says is as the token was made.
    assert.match((await text(row)) ?? '', /^Station website qft_.{4}… Made by the station key schedule:read Working Never expires Not used yet/);
    // Nowhere the page keeps things: not its storage, its address, its console.
    const kept = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }) + location.href);
    assert.equal(kept.includes(secret), false);
    assert.equal(consoleText.join('\n').includes(secret), false);

    await row.getByRole('button', { name: /Revoke…/ }).click();
    const revoke = dialog('tokens.revoke');
    assert.equal(await text(revoke.locator('h2')), 'Revoke Station website?');
    await page.keyboard.press('Escape');
    await revoke.waitFor({ state: 'detached' });
    await row.getByRole('button', { name: /Revoke…/ }).click();
    await revoke.getByRole('button', { name: 'Revoke' }).click();
    await row.locator('[data-chip]', { hasText: 'Revoked' }).waitFor();
    assert.equal(await row.getByRole('button', { name: /Revoke…/ }).count(), 0);
    assert.equal(await use('/api/v1/shows'), 401);
  });

  test('a refused clipboard hands the focus to the secret box, selected', async () => {
    await s.context.clearPermissions();
    await openSettings();
    await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined }));
    await section('tokens').getByRole('button', { name: 'Make a token…' }).click();
    const make = dialog('tokens.make');
    await make.getByLabel('Name', { exact: true }).fill('Deck');
    await make.locator('input[data-scope="desk:command"]').check();
    await make.getByRole('button', { name: 'Make the token' }).click();
    const box = dialog('tokens.secret').getByLabel('Secret');
    await dialog('tokens.secret').getByRole('button', { name: 'Copy', exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'token-secret');
    assert.equal(await box.evaluate((e: HTMLInputElement) => e.selectionEnd! - e.selectionStart!), (await box.inputValue()).length);
    assert.equal(await dialog('tokens.secret').getByRole('button', { name: 'Copy', exact: true }).count(), 1);
  });

  test('an RTMP destination added by keyboard goes Live; changed without a key, none is sent; an unreadable key shows Key needed', async () => {
    await openSettings();
    const panel = section('rtmp');
    await panel.locator('[data-rtmp-empty]').waitFor();
    await panel.getByRole('button', { name: 'Add a destination…' }).click();
    const dlg = dialog('rtmp.destination');
    await dlg.waitFor();
    assert.equal(await text(dlg.locator('h2')), 'Add an RTMP destination');
    assert.ok(await focused(dlg.getByLabel('Platform')));
    await page.keyboard.press('ArrowDown');
    assert.equal(await dlg.getByLabel('Name', { exact: true }).inputValue(), 'Odysee');
    assert.match((await text(dlg.locator('#rtmp-platform-hint'))) ?? '', /^On Odysee/);
    assert.equal(await dlg.getByLabel('Server URL').getAttribute('placeholder'), 'rtmp://stream.odysee.com/live');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.type('rtmp://stream.odysee.com/live?key=abc');
    await page.keyboard.press('Enter');
    assert.equal(await text(dlg.locator('[data-message="url"]')), 'The server URL has no key in it: the key goes in its own field.');
    assert.equal(await text(dlg.locator('[data-message="key"]')), 'Paste the stream key the platform shows.');
    assert.ok(await focused(dlg.getByLabel('Server URL')));
    await dlg.getByLabel('Server URL').fill('rtmp://stream.odysee.com/live');
    await dlg.getByLabel('Stream key').fill('  od-key-1 ');
    await dlg.getByLabel('On: send the programme there now').check();
    await dlg.getByLabel('Stream key').press('Enter');
    await dlg.waitFor({ state: 'detached' });
    assert.equal(await text(panel.locator('[data-rtmp-status]')), 'Odysee is added and on. Its key is kept sealed and not shown again.');
    assert.equal(s.station.state.rtmp.destinations[0].key, 'od-key-1');

    await s.control('POST', '/clock', { advance_ms: 65_000 });
    const row = panel.locator('tr[data-destination="Odysee"]');
    await row.locator('[data-chip]', { hasText: 'Live' }).waitFor({ timeout: 8000 });
    assert.match((await text(row.locator('[data-line]'))) ?? '', /^Sending for 1 min, \d+\.\d MB so far\.$/);
    assert.equal(await text(panel.locator('[data-rtmp-count]')), '1 destination live');
    assert.equal(await text(panel.locator('[data-rtmp-encoders]')), 'Encoding now: H.264 and AAC at 1280×720, 30 fps, 2500 kbit/s (x264).');

    await row.getByRole('button', { name: /Change…/ }).click();
    await dlg.waitFor();
    assert.equal(await text(dlg.locator('h2')), 'Change Odysee');
    await page.waitForFunction(() => document.activeElement?.id === 'rtmp-url');
    assert.equal(await dlg.getByLabel('Stream key').inputValue(), '');
    assert.equal(await text(dlg.locator('#rtmp-key-hint')), 'Leave it empty to keep the key you gave before.');
    await dlg.getByLabel('Name', { exact: true }).fill('Odysee main');
    await dlg.getByLabel('Stream key').fill('   ');
    await dlg.getByRole('button', { name: 'Save' }).click();
    await dlg.waitFor({ state: 'detached' });
    const change = (await outputWrites()).at(-1)!;
    assert.equal(change.method, 'PUT');
    assert.equal('key' in change.body, false, JSON.stringify(change.body));
    assert.equal(s.station.state.rtmp.destinations[0].key, 'od-key-1');

    await s.control('POST', '/rtmp', { keys_unreadable: true });
    const renamed = panel.locator('tr[data-destination="Odysee main"]');
    await renamed.locator('[data-chip]', { hasText: 'Key needed' }).waitFor({ timeout: 8000 });
    assert.equal(await text(renamed.locator('[data-line]')), 'The station’s key changed, so this stream key cannot be read. Enter it again.');

    await renamed.getByRole('button', { name: /Remove…/ }).click();
    const remove = dialog('rtmp.remove');
    assert.equal(await text(remove.locator('h2')), 'Remove Odysee main?');
    await remove.getByRole('button', { name: 'Remove' }).click();
    await panel.locator('[data-rtmp-empty]').waitFor();
    assert.equal(await text(panel.locator('[data-rtmp-status]')), 'Odysee main is removed, with its key.');
  });

  test('the Icecast mode changes while the output sends; a failed read shows the alert and clears by itself', async () => {
    await openSettings();
    const panel = section('icecast-out');
    await s.control('POST', '/clock', { advance_ms: 2000 });
    await panel.locator('[data-icecast-status][data-tone="good"]').waitFor({ timeout: 8000 });
    assert.match((await text(panel.locator('[data-icecast-status]'))) ?? '', /^Sending to relay\.azuracast\.example:8000\/live\. \d+ (bytes|KB) sent since the station started\.$/);
    await panel.getByRole('radio', { name: /^Always/ }).check();
    await page.waitForFunction(() => (document.querySelector('input[data-mode="on"]') as HTMLInputElement | null)?.checked && !document.querySelector('fieldset[disabled]'));
    assert.deepEqual((await outputWrites()).map((w) => w.body), [{ mode: 'on' }]);
    assert.equal(s.station.state.icecast_out.mode, 'on');
    await panel.getByRole('radio', { name: /^Never/ }).check();
    await panel.locator('[data-icecast-status][data-tone="plain"]').waitFor();
    assert.equal(await text(panel.locator('[data-icecast-status]')), 'Not sending (set to never send).');

    await s.control('POST', '/next', { path: '/api/v1/rtmp', status: 503, error: 'RTMP out is restarting.' });
    const alert = section('rtmp').locator('[data-load-alert]');
    await alert.waitFor({ timeout: 8000 });
    assert.equal(await text(alert), 'Couldn’t load RTMP out. RTMP out is restarting. Try again');
    await audit(page, 'Settings with a section that could not be read');
    await alert.waitFor({ state: 'detached', timeout: 8000 });
  });

  test('confirming the zone nobody chose sets it, and the change note shows before another', async () => {
    await s.control('POST', '/station', { zone: { zone: 'UTC', set: false } });
    await openSettings();
    const panel = section('zone');
    await panel.locator('[data-zone-warning]').waitFor();
    assert.equal(await text(panel.locator('[data-zone-heading]')), 'Not chosen yet');
    assert.match((await text(panel.locator('[data-zone-warning]'))) ?? '', /so the station is using UTC from its configuration/);
    const button = panel.getByRole('button', { name: 'Use UTC' });
    await panel.getByLabel('Time zone').fill('Mars/Olympus');
    await panel.getByRole('button', { name: 'Use this time zone' }).click();
    assert.equal(await text(panel.locator('[data-zone-problem]')),
      '“Mars/Olympus” is not a time zone this app knows. Use an IANA name such as Europe/London or America/New_York.');
    await panel.getByLabel('Time zone').fill('UTC');
    await button.click();
    await panel.locator('[data-zone-status]', { hasText: 'The station’s time zone is UTC.' }).waitFor();
    assert.deepEqual(s.station.state.zone, { zone: 'UTC', set: true });
    assert.equal(await text(panel.locator('[data-zone-heading]')), 'UTC');
    assert.equal(await panel.getByRole('button', { name: 'Change time zone' }).isDisabled(), true);
    await panel.getByLabel('Time zone').fill('Europe/Kyiv');
    await panel.locator('[data-zone-note]').waitFor();
    await panel.getByLabel('Time zone').press('Enter');
    await panel.locator('[data-zone-status]', { hasText: 'The station’s time zone is Europe/Kyiv.' }).waitFor();
    assert.equal(s.station.state.zone.zone, 'Europe/Kyiv');
  });

  test('screenshots of each section and dialog in the three themes', async () => {
    // Something in every section: a token, a live destination, a failing relay, a zone nobody chose.
    await s.control('POST', '/station', { zone: { zone: 'Europe/London', set: false } });
    await s.control('POST', '/icecast-out', { unreachable: true });
    const key = { authorization: `Bearer ${s.station.stationKey}`, 'content-type': 'application/json' };
    const api = (method: string, path: string, body: unknown) =>
      fetch(`${s.station.url}/api/v1${path}`, { method, headers: key, body: JSON.stringify(body) }).then((r) => r.json());
    await api('POST', '/tokens', { name: 'Station website', scopes: ['schedule:read', 'studio:read'], expires_in_days: 365 });
    const old = await api('POST', '/tokens', { name: 'Old stream deck', scopes: ['desk:command'], expires_in_days: 30 });
    await fetch(`${s.station.url}/api/v1/tokens/${old.token.id}`, { method: 'DELETE', headers: key });
    await api('POST', '/rtmp/destinations', { name: 'Rumble', platform: 'rumble', url: 'rtmp://live.rumble.com/live', profile: 'compatible', enabled: true, key: 'k1' });
    await api('POST', '/rtmp/destinations', { name: 'MediaMTX', platform: 'custom', url: 'rtmps://mtx.example:1936/live', profile: 'open', enabled: true, key: 'k2' });
    await api('POST', '/rtmp/destinations', { name: 'PeerTube', platform: 'peertube', url: 'rtmp://peertube.example.org:1935/live', profile: 'compatible', enabled: false, key: 'k3' });
    await api('PUT', '/staff/acc-sky', { disabled: true });
    await s.control('POST', '/clock', { advance_ms: 125_000 });
    await s.control('POST', '/rtmp', { fail: 'MediaMTX', error: 'The server refused the stream key.' });
    await openSettings();
    await section('rtmp').locator('[data-chip]', { hasText: 'Retrying' }).waitFor({ timeout: 8000 });

    await audit(page, 'Settings with staff, tokens, the outputs and the zone');
    for (const theme of ['Dark', 'Light', 'Night']) {
      await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: theme }).click();
      const t = theme.toLowerCase();
      for (const name of ['staff', 'zone', 'icecast-out', 'tokens', 'rtmp']) {
        await section(name).screenshot({ path: join(shots, `settings-${name}-${t}.png`) });
      }
      const dialogs: [string, () => Promise<void>][] = [
        ['staff.add', () => section('staff').getByRole('button', { name: 'Add someone…' }).click()],
        ['staff.password', () => section('staff').locator('tr[data-account="pat"]').getByRole('button', { name: /Set password…/ }).click()],
        ['staff.email', () => section('staff').locator('tr[data-account="pat"]').getByRole('button', { name: /Email…/ }).click()],
        ['staff.off', () => section('staff').locator('tr[data-account="pat"]').getByRole('button', { name: /Turn off…/ }).click()],
        ['tokens.make', () => section('tokens').getByRole('button', { name: 'Make a token…' }).click()],
        ['tokens.revoke', () => section('tokens').locator('tr[data-token="Station website"]').getByRole('button', { name: /Revoke…/ }).click()],
        ['rtmp.destination', () => section('rtmp').locator('tr[data-destination="Rumble"]').getByRole('button', { name: /Change…/ }).click()],
        ['rtmp.remove', () => section('rtmp').locator('tr[data-destination="Rumble"]').getByRole('button', { name: /Remove…/ }).click()],
      ];
      for (const [name, open] of dialogs) {
        await open();
        await dialog(name).waitFor();
        if (theme === 'Dark') await audit(page, `the ${name} dialog`);
        await page.screenshot({ path: join(shots, `settings-${name.replace('.', '-')}-${t}.png`) });
        await page.keyboard.press('Escape');
        await dialog(name).waitFor({ state: 'detached' });
      }
    }
    // The secret, last: only its own button closes it.
    await section('tokens').getByRole('button', { name: 'Make a token…' }).click();
    await dialog('tokens.make').getByLabel('Name', { exact: true }).fill('Script');
    await dialog('tokens.make').locator('input[data-scope="studio:read"]').check();
    await dialog('tokens.make').getByRole('button', { name: 'Make the token' }).click();
    await dialog('tokens.secret').waitFor();
    await audit(page, 'the token secret dialog');
    for (const theme of ['Dark', 'Light', 'Night']) {
      await page.evaluate((t) => (t === 'dark' ? document.documentElement.removeAttribute('data-theme') : document.documentElement.setAttribute('data-theme', t)), theme.toLowerCase());
      await dialog('tokens.secret').waitFor();
      await page.screenshot({ path: join(shots, `settings-tokens-secret-${theme.toLowerCase()}.png`) });
    }
  });
});
