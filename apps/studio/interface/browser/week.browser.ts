// The Schedule tab's week in a plain browser tab against the demo station:
// the keys ← → T D W, the day headers and the Day view's strip, drafting and
// skipping a rule date with Undo, a refused drag going back with "Not
// moved"; axe in three themes and screenshots of the quiet week, the busy
// week and the Day view with lanes.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { openDesk, setUp, shootThemes, type Setup } from './support.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

const toolbar = () => page.locator('[data-panel="calendar.toolbar"]');
const range = () => page.locator('[data-range]').innerText();
const toastText = async () => (await page.locator('[data-panel="schedule-toast"]').innerText()).replace(/\s+/g, ' ').trim();

async function openWeek(): Promise<void> {
  page = await openDesk(s, s.station.stationKey);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.keyboard.press('Control+Digit5');
  await toolbar().waitFor();
  await page.locator('.ev').first().waitFor();
}

describe('the week on the Schedule tab', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 860 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(() => s.control('POST', '/reset'));
  afterEach(async () => {
    for (const p of s.context.pages()) await p.close();
  });

  test('← → T D W, the headers and the strip; axe and the quiet week in three themes', async () => {
    await openWeek();
    const first = await range();
    assert.match(first, /^\d+ (– \d+ )?\w* ?– ?\d+ \w+ \d{4}$|^\d+ – \d+ \w+ \d{4}$/);
    assert.equal(await page.locator('[data-day]').count(), 7);
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((r) => document.querySelector('[data-range]')?.textContent !== r, first);
    assert.notEqual(await range(), first);
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction((r) => document.querySelector('[data-range]')?.textContent === r, first);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('KeyT');
    await page.waitForFunction((r) => document.querySelector('[data-range]')?.textContent === r, first);
    await audit(page, 'the week');
    await shootThemes(page, (t) => join(shots, `week-quiet-${t}.png`));
    // D: today's day, with the strip; the header of a day opens it too.
    await page.keyboard.press('KeyD');
    await page.locator('[data-panel="calendar.day.strip"]').waitFor();
    assert.equal(await page.locator('[data-panel="calendar.day.strip"] [aria-pressed="true"]').count(), 1);
    assert.match(await page.locator('[data-panel="calendar.day"]').getAttribute('aria-label') ?? '', /, one day$/);
    await page.locator('[data-panel="calendar.day.strip"] [data-day="0"]').click();
    assert.match(await range(), /^Mon \d+ \w+ \d{4}$/);
    await page.keyboard.press('KeyW');
    await page.locator('[data-panel="calendar.week"]').waitFor();
    await page.locator('[data-panel="calendar.week"] [data-day="2"]').click();
    assert.match(await range(), /^Wed /);
    await page.keyboard.press('KeyW');
  });

  test('draft a rule date and skip another with Undo', async () => {
    await openWeek();
    await page.keyboard.press('ArrowRight');
    const rules = page.locator('.ev.rule');
    await rules.first().waitFor();
    const before = await rules.count();
    await rules.first().focus();
    await page.keyboard.press('Enter');
    const panel = page.locator('[data-panel="calendar.episode-editor"]');
    await panel.waitFor();
    assert.match(await panel.locator('h2').innerText(), / · not drafted$/);
    await audit(page, 'a rule date’s panel');
    await panel.getByRole('button', { name: 'Draft this episode' }).click();
    await page.waitForFunction((n) => document.querySelectorAll('.ev.rule').length === n - 1, before);
    assert.equal(await page.locator('.ev.sel:not(.rule)').count() > 0, true, 'the new episode is selected');
    // Skip the next one: the rule gains the date, and Undo takes it out again.
    await rules.first().click();
    await panel.getByRole('button', { name: 'Skip this date' }).click();
    await page.locator('[data-panel="schedule-toast"]').waitFor();
    assert.match(await toastText(), /^Skipped\. .+ will not air on \w+day \d+ \w+\. Undo ×$/);
    await page.waitForFunction((n) => document.querySelectorAll('.ev.rule').length === n - 2, before);
    await page.locator('[data-panel="schedule-toast"]').getByRole('button', { name: 'Undo' }).click();
    await page.waitForFunction((n) => document.querySelectorAll('.ev.rule').length === n - 1, before);
  });

  test('a drag the station refuses goes back with "Not moved"; the busy week and the Day view with lanes', async () => {
    await openWeek();
    await page.keyboard.press('ArrowRight');
    const ep = page.locator('.ev:not(.rule):not(.auto):not(.past)').first();
    await ep.waitFor();
    const key = await ep.getAttribute('data-key');
    const box = (await ep.boundingBox())!;
    await s.control('POST', '/next', { status: 409, error: 'The studio is booked then.', path: '/api/v1/shows/' });
    await page.mouse.move(box.x + box.width / 2, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + 40, { steps: 5 });
    await page.mouse.move(box.x + box.width / 2, box.y + 58, { steps: 5 });
    await page.mouse.up();
    await page.locator('[data-panel="schedule-toast"]').waitFor();
    assert.equal(await toastText(), 'Not moved The studio is booked then. ×');
    const back = (await page.locator(`[data-key="${key}"]`).boundingBox())!;
    assert.equal(Math.round(back.y), Math.round(box.y));

    await s.control('POST', '/schedule', { busy_week: true });
    await page.keyboard.press('ArrowLeft');
    await page.locator('.ev.count').first().waitFor();
    await audit(page, 'the busy week');
    await shootThemes(page, (t) => join(shots, `week-busy-${t}.png`));
    await page.locator('.ev.count').first().click();
    await page.locator('[data-panel="calendar.day.strip"]').waitFor();
    await page.locator('.ev.lane').first().waitFor();
    await audit(page, 'the Day view with lanes');
    await shootThemes(page, (t) => join(shots, `week-day-${t}.png`));
  });
});
