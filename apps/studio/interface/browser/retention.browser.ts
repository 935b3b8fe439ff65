// Retention and holds in Settings, in a plain browser tab against the demo
// station: the impact line's states, a save with and without the
// confirmation, a preview that failed still asking, a marked day field,
// placing, extending and releasing a hold with a refusal each, a staff
// admin's read-only name, a producer's short panel, "Try again", a failed
// load that reads again when the link comes back; axe in three themes and
// screenshots of the section, the confirmation, the extend dialog and the
// load error.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { toField } from '../src/settings/retention/texts.ts';
import { audit } from './axe.ts';
import { setUp, signIn, type Setup } from './support.ts';

const LIVE = '[data-link="live"]';
const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

async function openSettings(token = s.station.stationKey, ready = '[data-ret-form]'): Promise<Page> {
  page = await s.context.newPage();
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  page.on('console', (m) => m.type() === 'error' && console.log('CONSOLE', m.text()));
  await page.goto(`${s.station.url}/?token=${token}`);
  await page.waitForSelector(LIVE);
  await page.click('[data-tab="settings"]');
  await page.waitForSelector(ready);
  return page;
}

const section = (name: string) => page.locator(`[data-panel="settings.${name}"]`);
const dialog = (name: string) => page.locator(`dialog[data-panel="settings.${name}"]`);
const text = async (l: Locator) => (await l.innerText()).replace(/\s+/g, ' ').trim();
const impact = () => text(page.locator('[data-impact]'));
const focused = (l: Locator) => l.evaluate((e) => e === document.activeElement);
const waitImpact = (words: string) => page.locator('[data-impact]', { hasText: words }).waitFor();
const jurisdiction = () => section('jurisdiction').getByLabel('Jurisdiction');

describe('retention and holds in Settings', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 900 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(async () => {
    await s.control('POST', '/reset');
    await s.control('POST', '/retention', { paused: true });
  });
  afterEach(async () => {
    for (const p of s.context.pages()) await p.close();
  });

  test('the impact line, a save that asks and one that does not, and the name kept for next time', async () => {
    await openSettings();
    assert.equal(await impact(), 'Not chosen yet: a new station starts on No retention.');
    assert.equal(await jurisdiction().locator('option[value="none"]').textContent(), 'No retention (default)');
    assert.equal(await jurisdiction().locator('option[value="us_nce"]').textContent(), 'us_nce');
    assert.equal(await text(page.locator('[data-sweep-line]')), 'No sweep has run yet. The sweeper runs every 2 minutes.');
    const save = page.getByRole('button', { name: 'Save changes' });
    assert.equal(await save.isDisabled(), true);

    // A licence answer on a station that keeps everything deletes nothing: it saves at once, once named.
    await section('jurisdiction').getByLabel('The station holds a broadcast licence').check();
    await waitImpact('Saving deletes nothing now.');
    await save.click();
    assert.equal(await text(page.locator('[data-name-problem]')), 'Add your name, so the change log says who made this change.');
    assert.ok(await focused(page.locator('#ret-name')));
    await page.keyboard.type('Sam Ward');
    await page.keyboard.press('Enter');
    await waitImpact('Saved. Retention is now No retention.');
    assert.equal(await dialog('periods.confirm').count(), 0);
    assert.equal(s.station.state.retention.setting.broadcast_licence, true);

    await jurisdiction().selectOption('uk_internet');
    await waitImpact('Saving deletes 3 recordings and 1 caller’s consent record at the next sweep.');
    assert.equal(await page.locator('[data-impact] strong').count(), 1);
    await save.click();
    const confirm = dialog('periods.confirm');
    await confirm.waitFor();
    assert.equal(await text(confirm.locator('h2')), 'Delete 3 recordings and 1 caller’s consent record at the next sweep?');
    await audit(page, 'the retention confirmation');
    await confirm.getByRole('button', { name: 'Keep current setting' }).click();
    await confirm.waitFor({ state: 'detached' });
    assert.ok(await focused(save), 'the focus is back on Save');
    assert.equal(s.station.state.retention.setting.preset, 'none');
    await save.click();
    await confirm.getByRole('button', { name: 'Save and delete' }).click();
    await waitImpact('Saved. Retention is now United Kingdom: internet radio.');
    assert.equal(s.station.state.retention.setting.updated_by, 'Sam Ward');

    // Settings made afresh: the name typed is back.
    await page.getByRole('button', { name: /Back to the/ }).click();
    await page.click('[data-tab="settings"]');
    await page.waitForSelector('[data-ret-form]');
    assert.equal(await page.locator('#ret-name').inputValue(), 'Sam Ward');
    assert.match(await impact(), /^Set by Sam Ward, \d{1,2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2}\.$/);
  });

  test('a preview that failed leaves Save asking, without counts; a bad day field is marked and takes the focus', async () => {
    await openSettings();
    await page.locator('#ret-name').fill('Sam');
    await s.control('POST', '/next', { path: '/api/v1/retention/preview', status: 500, error: 'The database is away.' });
    await jurisdiction().selectOption('uk_internet');
    // The preview went, and met the fault.
    while ((await s.control('GET', '/state')).faults.length) await new Promise((r) => setTimeout(r, 50));
    assert.equal(await impact(), 'Checking what saving would delete…');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await dialog('periods.confirm').waitFor();
    assert.equal(await text(dialog('periods.confirm').locator('h2')), 'Delete records at the next sweep?');
    assert.match(await text(dialog('periods.confirm').locator('.cn-lead')), /Quillfern deletes the records past them\./);
    await page.keyboard.press('Escape');

    const days = page.getByLabel('Programme recordings: days');
    await days.fill('-1');
    await waitImpact('Correct the marked periods to see what saving would delete.');
    assert.equal(await jurisdiction().inputValue(), 'custom');
    assert.equal(await text(page.locator('[data-days-problem="programme_recordings"]')), 'Enter a whole number of days, 0 to 36,500.');
    await page.locator('#ret-name').focus();
    await page.keyboard.press('Enter');
    assert.equal(await text(page.locator('[data-save-error]')), 'Some periods are not a whole number of days from 0 to 36,500. Correct the marked fields.');
    assert.ok(await focused(days));
    await days.fill('10');
    await waitImpact('Saving deletes 5 recordings and 1 caller’s consent record at the next sweep.');
    await page.getByRole('button', { name: 'Discard changes' }).click();
    assert.equal(await jurisdiction().inputValue(), 'none');
    assert.equal(await impact(), 'Not chosen yet: a new station starts on No retention.');
  });

  test('place, extend and release a hold, each with a refusal first', async () => {
    await openSettings();
    const holds = section('holds');
    assert.equal(await text(holds.locator('[data-open-count]')), '3 open');
    assert.equal(await holds.locator('[data-hold="hold-s2"] [data-past-line]').count(), 1);
    assert.equal(await holds.locator('[data-hold="hold-s3"] [data-hold-line]').textContent().then((t) => t!.startsWith('Placed by')), true);
    assert.equal(await text(holds.locator('[data-released] summary')), 'Released holds (1)');

    // To equal to From.
    const from = await holds.getByLabel('From').inputValue();
    await holds.getByLabel('To').fill(from);
    await holds.getByRole('button', { name: 'Place hold' }).click();
    assert.equal(await text(holds.locator('[data-hold-problem="to"]')), 'The end must be after the start.');
    assert.equal(await text(holds.locator('[data-hold-problem="reason"]')), 'Say what the complaint or report is about, and who made it.');
    assert.ok(await focused(holds.getByLabel('To')));
    // A broadcast 35 days ago: one recording with two consent records.
    const rec = s.station.state.retention.recordings.find((r) => r.id === 'rec-s06')!;
    // This computer's time, as the page's own fields hold it.
    await holds.getByLabel('From').fill(toField(rec.from_ms));
    await holds.getByLabel('To').fill(toField(rec.to_ms));
    await holds.getByLabel('Reason').fill('Caller complained about the phone-in');
    await holds.getByLabel('Your name').fill('Sam');
    await holds.getByRole('button', { name: 'Place hold' }).click();
    await holds.locator('[data-holds-status]', { hasText: 'Hold placed.' }).waitFor();
    assert.equal(await text(holds.locator('[data-holds-status]')), 'Hold placed. Keeps 1 recording and 2 consent records until you release it.');
    assert.equal(await holds.getByLabel('Reason').inputValue(), '');
    assert.equal(await text(holds.locator('[data-open-count]')), '4 open');
    assert.match(await text(holds.locator('.ret-holds li').first()), /^Caller complained about the phone-in/);

    // Extend, refused by the form, then by the station, then done.
    const extendButton = holds.getByRole('button', { name: /Extend hold….*Ofcom enquiry about the breakfast competition/ });
    await extendButton.click();
    const extend = dialog('holds.extend');
    await extend.waitFor();
    await audit(page, 'the extend dialog');
    await extend.getByRole('button', { name: 'Extend hold' }).click();
    assert.equal(await text(extend.locator('[data-problem="reason"]')), 'Say why it has to be kept longer, for example “Regulator asked for the tapes again”.');
    assert.ok(await focused(extend.getByLabel('Why it has to be kept longer')));
    await page.keyboard.type('Regulator asked again');
    await s.control('POST', '/next', { path: '/api/v1/retention/holds/hold-s2/extend', status: 409, error: 'The hold log is being archived. Try again in a minute.' });
    await extend.getByRole('button', { name: 'Extend hold' }).click();
    await extend.locator('[data-problem="form"]').waitFor();
    assert.equal(await text(extend.locator('[data-problem="form"]')), 'Hold not extended. The hold log is being archived. Try again in a minute.');
    assert.equal(await extend.getByLabel('Why it has to be kept longer').inputValue(), 'Regulator asked again');
    await extend.getByRole('button', { name: 'Extend hold' }).click();
    await extend.waitFor({ state: 'detached' });
    assert.match(await text(holds.locator('[data-holds-status]')), /^Hold extended to .*\. It is flagged again if it is still open after that\.$/);
    assert.equal(await holds.locator('[data-hold="hold-s2"] [data-past-line]').count(), 0);
    assert.ok(await focused(extendButton), 'the focus is back on the button that opened it');

    // Release, refused by the station, then done.
    await holds.getByRole('button', { name: /Release hold….*Listener complaint about the phone-in/ }).click();
    const release = dialog('holds.release');
    await release.getByLabel('Why it can end').fill('Complaint closed by Ofcom');
    await s.control('POST', '/next', { path: '/api/v1/retention/holds/hold-s1/release', status: 503, error: 'The station is restarting.' });
    await release.getByRole('button', { name: 'Release hold' }).click();
    await release.locator('[data-problem="form"]', { hasText: 'Hold not released. The station is restarting.' }).waitFor();
    await release.getByRole('button', { name: 'Release hold' }).click();
    await release.waitFor({ state: 'detached' });
    assert.equal(await text(holds.locator('[data-holds-status]')), 'Hold released. Its records follow their normal period again.');
    assert.equal(await text(holds.locator('[data-released] summary')), 'Released holds (2)');
    assert.equal(s.station.state.retention.holds.find((h) => h.id === 'hold-s1')!.released_by, 'Sam');
  });

  test('a staff admin’s name is their username, read-only; a producer gets the short panel', async () => {
    await openSettings(await signIn(s.station, 'ada', DEMO_PASSWORD));
    for (const id of ['#ret-name', '#ret-hold-name']) {
      assert.equal(await page.locator(id).inputValue(), 'ada');
      assert.equal(await page.locator(id).getAttribute('readonly'), '');
    }
    assert.equal(await text(page.locator('#ret-name-help')), 'You are signed in, so the log names you by your username.');
    await page.close();
    await openSettings(await signIn(s.station, 'rowan', DEMO_PASSWORD), '[data-panel="settings.retention"]');
    assert.equal(await text(section('retention')), 'Retention and holds Only an admin changes how long the station keeps its records, places a hold, or erases someone. Ask the station’s admin.');
    assert.equal(await page.locator('[data-ret-form]').count(), 0);
  });

  test('a failed load: “Try again”, and it reads again by itself when the link comes back', async () => {
    await s.control('POST', '/next', { path: '/api/v1/retention/holds', status: 500, error: 'The database is away.' });
    await openSettings(undefined, '[data-load-alert]');
    assert.equal(await text(page.locator('[data-load-alert]')),
      'Couldn’t load the retention settings. The database is away. Check the control plane is running and has its database, then try again. Try again');
    await audit(page, 'the retention load error');
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.waitForSelector('[data-ret-form]');

    await page.getByRole('button', { name: /Back to the/ }).click();
    await s.control('POST', '/next', { path: '/api/v1/retention', status: 503, error: 'The station is restarting.' });
    await page.click('[data-tab="settings"]');
    await page.waitForSelector('[data-load-alert]');
    await s.control('POST', '/streams/drop');
    await page.waitForSelector('[data-ret-form]');
  });

  test('screenshots in the three themes: warnings and a badge, the confirmation, the extend dialog, the load error', async () => {
    await openSettings();
    await section('jurisdiction').getByLabel('The station holds a broadcast licence').check();
    await jurisdiction().selectOption('uk_ofcom');
    await page.getByLabel('Programme recordings: days').fill('7');
    await waitImpact('Saving deletes');
    await page.locator('[data-warning="serious"]').waitFor();
    assert.equal(await page.locator('[data-under-floor-badge]').count(), 1);
    await audit(page, 'the retention section with a serious warning and a badge');
    await page.locator('#ret-name').fill('Sam');
    // Tall enough that each section is photographed whole, clear of the bar.
    await page.setViewportSize({ width: 1280, height: 2200 });
    for (const theme of ['Dark', 'Light', 'Night']) {
      await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: theme }).click();
      const t = theme.toLowerCase();
      await section('jurisdiction').screenshot({ path: join(shots, `retention-jurisdiction-${t}.png`) });
      await section('periods').screenshot({ path: join(shots, `retention-periods-${t}.png`) });
      await section('holds').screenshot({ path: join(shots, `retention-holds-${t}.png`) });
      await page.getByRole('button', { name: 'Save changes' }).click();
      await dialog('periods.confirm').waitFor();
      await page.screenshot({ path: join(shots, `retention-confirm-${t}.png`) });
      await page.keyboard.press('Escape');
      await section('holds').getByRole('button', { name: /Extend hold….*Ofcom enquiry/ }).click();
      await dialog('holds.extend').waitFor();
      await page.screenshot({ path: join(shots, `retention-extend-${t}.png`) });
      await page.keyboard.press('Escape');
      await dialog('holds.extend').waitFor({ state: 'detached' });
    }
    await page.close();
    await s.control('POST', '/next', { path: '/api/v1/retention', status: 500, error: 'The database is away.' });
    await openSettings(undefined, '[data-load-alert]');
    for (const theme of ['Dark', 'Light', 'Night']) {
      await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: theme }).click();
      await section('jurisdiction').screenshot({ path: join(shots, `retention-load-error-${theme.toLowerCase()}.png`) });
    }
  });
});
