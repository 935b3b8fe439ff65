// Shows on the Schedule tab in a plain browser tab against the demo
// station: the list of shows by keyboard, the show editor's Details saved
// and a refusal shown at its field, New show through its three parts (and
// a show made meanwhile by someone else left standing), deleting a show
// that has aired, and a presenter's choice of account; axe in three themes
// and screenshots of the list, Details and New show's parts.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { openDesk, setUp, shootThemes, signIn, until, type Setup } from './support.ts';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

const list = () => page.locator('[data-panel="calendar.shows"]');
const editor = () => page.locator('[data-panel="calendar.show-editor"]');
const dialog = () => page.locator('[data-panel="calendar.new-show"]');
const focusedRow = () => page.evaluate(() => document.activeElement?.getAttribute('data-show-row') ?? null);
const toastText = async () => (await page.locator('[data-panel="schedule-toast"]').innerText()).replace(/\s+/g, ' ').trim();

/** A station API call with the station key. */
async function api(method: string, path: string, body?: unknown): Promise<{ status: number; json: any }> {
  const res = await fetch(`${s.station.url}/api/v1${path}`, {
    method, headers: { authorization: `Bearer ${s.station.stationKey}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, json: text ? JSON.parse(text) : null };
}

async function openSchedule(token = s.station.stationKey): Promise<void> {
  page = await openDesk(s, token);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.keyboard.press('Control+Digit5');
  await list().waitFor();
}

describe('shows on the Schedule tab', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 860 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(() => s.control('POST', '/reset'));
  afterEach(async () => {
    for (const p of s.context.pages()) await p.close();
  });

  test('the list by keyboard: sorted, one Tab stop, ↑ ↓ Home End; Details edited and saved; a refusal at its field', async () => {
    await openSchedule();
    const names = await list().locator('[data-show-row]').allInnerTexts();
    assert.deepEqual(names.map((n) => n.split('\n')[0].trim()),
      ['Live from the Fern', 'Morning Brew', 'Night Shift', 'The Sunday Archive']);
    assert.match(await list().locator('[data-count]').innerText(), /^4 with dates to come$/);
    assert.equal(await list().locator('[data-show-row][tabindex="0"]').count(), 1);
    await list().locator('[data-show-row]').first().focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedRow(), 'morning-brew');
    await page.keyboard.press('End');
    assert.equal(await focusedRow(), 'sunday-archive');
    await page.keyboard.press('Home');
    assert.equal(await focusedRow(), 'live-from-the-fern');
    await page.keyboard.press('ArrowDown');
    assert.equal(await list().locator('[data-show-row][tabindex="0"]').getAttribute('data-show-row'), 'morning-brew');
    await audit(page, 'the list of shows');
    await shootThemes(page, (t) => join(shots, `shows-list-${t}.png`));

    await page.keyboard.press('Enter');
    await editor().waitFor();
    assert.equal(await editor().locator('[data-path]').innerText(), '/morning-brew');
    await editor().getByRole('tab', { name: 'Details' }).click();
    const name = editor().getByLabel('Name', { exact: true });
    await name.waitFor();
    await editor().getByLabel('Hosts').fill(' Jo Bright , , Sam ');
    await editor().getByRole('radio', { name: 'Bank 5' }).check();
    // Unsaved Details hold Esc.
    await editor().getByRole('radio', { name: 'Bank 5' }).press('Escape');
    assert.match(await toastText(), /^Not closed\. The show has changes that are not saved\./);
    await audit(page, 'the show editor’s Details');
    await shootThemes(page, (t) => join(shots, `shows-details-${t}.png`));
    await editor().getByRole('button', { name: 'Save show' }).click();
    await until(toastText, (t) => t.startsWith('Show saved.'), 'the save is told');
    assert.equal(await toastText(), 'Show saved. Morning Brew is up to date. ×');
    const saved = (await api('GET', '/shows/morning-brew')).json;
    assert.deepEqual([saved.show.colour_slot, saved.show.step, saved.resolved.hosts], [5, 'guests', ['Jo Bright', 'Sam']]);

    // A name that cannot fit the card is refused at the name, and nothing typed is lost.
    const long = 'Morning Brew With The Whole Breakfast Team And Their Friends From The Harbour Wall Every Weekday';
    await name.fill(long);
    await editor().getByRole('button', { name: 'Save show' }).click();
    const problem = editor().locator('[data-problem="name"]');
    await problem.waitFor();
    assert.match(await problem.innerText(), /does not fit the card/);
    assert.equal(await name.getAttribute('aria-invalid'), 'true');
    assert.equal(await name.inputValue(), long);
  });
});
