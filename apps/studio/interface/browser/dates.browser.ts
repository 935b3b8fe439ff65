// A show's Dates tab in a plain browser tab against the demo station: the
// rows (a drafted episode, one made by hand between two rule dates, the open
// dates) and their keys, skipping and putting back, moving an open date and
// its undo, back to the rule, drafting the next and all of a count rule,
// moving a drafted episode, and a read that fails before and after the
// dates were shown, tried again by hand and by itself; axe in three themes
// and screenshots of the tab.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { onAirOnceToday } from '../e2e/demo.ts';
import { deskFileHooks, openDesk, shootThemes, until, type Setup, stationCall } from './support.ts';
import { addDays, instantOf, wallTime, weekdayOf } from '../src/lib/zone.ts';
import { longDate } from '../src/schedule/week.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');
const SLUG = 'night-shift';
const SHOW = 'Night Shift';

let s: Setup;
let page: Page;

const tab = () => page.locator('[data-panel="calendar.show-dates"]');
const row = (key: string) => tab().locator(`[data-date-row="${key}"]`);
const toastText = async () => (await page.locator('[data-panel="schedule-toast"]').innerText()).replace(/\s+/g, ' ').replace(/ ×$/, '').trim();
/** The toast says this (it comes once the dates are read again). */
const toastIs = (words: string) => until(toastText, (t) => t === words, 'the toast');
const buttonsOf = async (key: string) => (await row(key).locator('.dt-actions button').allInnerTexts()).map((t) => t.trim());
const focusedRow = () => page.evaluate(() => document.activeElement?.getAttribute('data-date-row') ?? null);

const api = async (method: string, path: string, body?: unknown) => (await stationCall(s, method, path, body)).json;

/**
 * Night Shift airs on Tuesdays and Thursdays at 20:00 from next Monday:
 * in series 2, episode 1 drafted on the Tuesday, episode 9 made by hand on
 * the Wednesday at 18:00. The week shown is next week, which holds all
 * three.
 */
interface Plan { monday: string; tue: string; wed: string; thu: string; tue2: string; thu2: string }
async function plan(end: unknown = { kind: 'never' }): Promise<Plan> {
  const { zone } = await api('GET', '/playout/zone');
  const today = wallTime(Date.now(), zone).date;
  const monday = addDays(today, 8 - weekdayOf(today));
  const p = { monday, tue: addDays(monday, 1), wed: addDays(monday, 2), thu: addDays(monday, 3), tue2: addDays(monday, 8), thu2: addDays(monday, 10) };
  // Series 1 aired once, on the Tuesday of last week, by a rule of its own; series 2 follows the show.
  const lastTue = addDays(monday, -13);
  await onAirOnceToday(s.station);
  const once = { start: 1200, minutes: 60, repeat: { kind: 'once' }, end: { kind: 'never' }, skip: [], moves: [] };
  await s.control('POST', '/schedule', {
    shows: [{
      slug: SLUG,
      rule: { starts_on: monday, start: 1200, minutes: 60, repeat: { kind: 'weekly', every: 1, weekdays: [2, 4] }, end, skip: [], moves: [] },
      series: [
        { number: 1, rule: { ...once, starts_on: lastTue }, starts_on: lastTue, planned_episodes: null },
        { number: 2, rule: null, starts_on: monday, planned_episodes: null },
      ],
      episodes: [
        { series: 1, number: 1, occurrence: lastTue, air_at: `${lastTue}T20:00:00`, minutes: 60, aired_at: instantOf(lastTue, 1200, zone), title: 'The pilot' },
        { series: 2, number: 1, occurrence: p.tue, air_at: `${p.tue}T20:00:00`, minutes: 60, aired_at: null, title: 'The first night' },
        { series: 2, number: 9, occurrence: null, air_at: `${p.wed}T18:00:00`, minutes: 60, aired_at: null, title: 'Live at the fair' },
      ],
    }],
  });
  return p;
}

/** → and the next week loaded. */
async function nextWeek(): Promise<void> {
  const range = await page.locator('[data-range]').innerText();
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((r) => document.querySelector('[data-range]')?.textContent !== r && !document.querySelector('.schedule .loading'), range);
}

/** The Schedule tab on next week, with Night Shift's Dates open. */
async function openDates(rows = true): Promise<void> {
  page = await openDesk(s, s.station.stationKey);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.keyboard.press('Control+Digit5');
  await page.locator('[data-panel="calendar.toolbar"]').waitFor();
  await page.locator('.ev').first().waitFor();
  await nextWeek();
  await page.locator(`[data-panel="calendar.shows"] [data-show-row="${SLUG}"]`).click();
  await page.locator('[data-panel="calendar.show-editor"] [role="tab"]').first().click();
  if (rows) await tab().locator('[data-date-row]').first().waitFor();
  else await tab().waitFor();
}

const rule = async () => (await api('GET', `/shows/${SLUG}`)).show.rule;

describe('a show’s Dates tab', () => {
  deskFileHooks(shots, (made) => (s = made), () => page);

  test('the rows: drafted, made by hand between two rule dates, open; the count line; keys; axe and screenshots', async () => {
    const p = await plan();
    await openDates();
    const keys = await tab().locator('[data-date-row]').evaluateAll((els) => els.slice(0, 5).map((e) => `${e.getAttribute('data-kind')} ${e.getAttribute('data-date-row')}`));
    assert.deepEqual(keys, ['drafted ep:2:1', 'hand ep:2:9', `open date:${p.thu}`, `open date:${p.tue2}`, `open date:${p.thu2}`]);
    assert.equal(await tab().locator('[data-date-row]').count(), 10);
    assert.equal(await row('ep:2:9').getAttribute('aria-label'), 'Episode 9, Wednesday, 18:00 to 19:00, drafted, made by hand. Space shows it in the week.');
    assert.deepEqual(await buttonsOf('ep:2:9'), ['Open ›', 'Move…']);
    assert.deepEqual(await buttonsOf(`date:${p.thu}`), ['Open ›', 'Draft', 'Skip', 'Move…']);
    assert.deepEqual(await buttonsOf(`date:${p.tue2}`), ['Skip', 'Move…']);
    assert.equal((await tab().locator('[data-count]').innerText()).trim(),
      '1 drafted of the next 60; the dates go on with no end. 1 made by hand.');
    assert.equal(await tab().locator('[data-after]').innerText(), 'and more after, with no end');
    assert.match(await tab().locator('[data-draft-next]').innerText(), new RegExp(`^Draft the next · Ep 2, \\w{3} ${Number(p.thu.slice(8))} \\w{3}$`));
    assert.equal(await tab().locator('[data-draft-all]').count(), 0);
    await tab().getByRole('button', { name: 'Show more dates' }).click();
    assert.equal(await tab().locator('[data-date-row]').count(), 20);

    // ↑ ↓ Home End; Space shows the block in the week and keeps the tab; ⏎ opens it.
    await row('ep:2:1').focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedRow(), 'ep:2:9');
    await page.keyboard.press('End');
    assert.equal(await tab().locator('[data-date-row]').last().getAttribute('data-date-row'), await focusedRow());
    await page.keyboard.press('Home');
    assert.equal(await focusedRow(), 'ep:2:1');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Space');
    await row('ep:2:9').and(page.locator('.cur')).waitFor();
    assert.equal(await page.locator('.ev.sel').count() > 0, true, 'the block is selected in the week');
    await audit(page, 'the show’s Dates tab');
    await shootThemes(page, (t) => join(shots, `dates-tab-${t}.png`));
    // Aired, folded: every series' aired episodes under their series.
    const aired = tab().locator('[data-aired]');
    assert.equal(await aired.locator('summary').innerText(), 'Aired · 1');
    await aired.locator('summary').click();
    assert.equal(await aired.locator('h4').innerText(), 'Series 1');
    // The demo's series read gives an aired episode's number and when it aired, not its times or title.
    assert.match((await aired.locator('li').innerText()).replace(/\s+/g, ' '), /^Ep 1 Tue \d+ \w{3} \d{4} .*aired.* Show ›$/);
    await aired.getByRole('button', { name: 'Show episode 1 in its week' }).click();
    await page.locator(`.ev.sel[data-key="ep:${SLUG}-s1-e1"]`).waitFor();
    await aired.locator('summary').click();
    await nextWeek();
    await nextWeek();
    await row(`date:${p.thu}`).locator('.dt-actions button', { hasText: 'Open ›' }).waitFor();
    // A click outside a row's controls shows it too.
    await row(`date:${p.thu}`).locator('.dt-date').click();
    await row(`date:${p.thu}`).and(page.locator('.cur')).waitFor();
    await row(`date:${p.thu}`).focus();
    await page.keyboard.press('Enter');
    await page.locator('[data-panel="calendar.show-dates"]').waitFor({ state: 'detached' });
    assert.match(await page.locator('[data-editor-column]').innerText(), /Night Shift · not drafted/);
  });

  test('skip and put back; an open date moved, its checks, Undo, and back to the rule', async () => {
    const p = await plan();
    await openDates();
    await row(`date:${p.tue2}`).getByRole('button', { name: 'Skip' }).click();
    await until(() => row(`date:${p.tue2}`).getAttribute('data-kind'), (k) => k === 'skipped', 'the date skipped');
    await toastIs(`Skipped. ${SHOW} will not air on ${longDate(p.tue2)}. Undo`);
    assert.deepEqual(await buttonsOf(`date:${p.tue2}`), ['Put back']);
    assert.deepEqual((await rule()).skip, [p.tue2]);
    assert.match(await tab().locator('[data-count]').innerText(), / 1 skipped\.$/);
    await row(`date:${p.tue2}`).getByRole('button', { name: 'Put back' }).click();
    await until(() => row(`date:${p.tue2}`).getAttribute('data-kind'), (k) => k === 'open', 'put back as not drafted');
    await toastIs(`Put back. ${SHOW} airs on ${longDate(p.tue2)}. Undo`);
    assert.deepEqual((await rule()).skip, []);

    // Move… checks the date, then moves it within its neighbours.
    const key = `date:${p.tue2}`;
    await row(key).getByRole('button', { name: 'Move…' }).click();
    const move = row(key).locator('[data-move]');
    await move.getByLabel('Move this date to').fill(addDays(p.thu2, 1));
    await move.getByLabel('at', { exact: true }).press('Enter');
    assert.match(await move.locator('[data-problem="move"]').innerText(), /^Keep it between \d+ \w+ and \d+ \w+, so the episodes stay in order\.$/);
    await move.getByLabel('at', { exact: true }).fill('');
    await move.getByLabel('at', { exact: true }).press('Enter');
    assert.equal(await move.locator('[data-problem="move"]').innerText(), 'Give a date and a time, such as 20:00.');
    await audit(page, 'the Dates tab moving a date');
    await shootThemes(page, (t) => join(shots, `dates-move-${t}.png`));
    await move.getByLabel('Move this date to').fill(addDays(p.tue2, 1));
    await move.getByLabel('at', { exact: true }).fill('21:00');
    await move.getByRole('button', { name: 'Move', exact: true }).click();
    await until(() => row(key).innerText(), (t) => t.includes('Moved · was'), 'the moved date');
    await toastIs(`Moved. Episode 3 is on ${longDate(addDays(p.tue2, 1))}, 21:00 to 22:00. Undo`);
    assert.deepEqual(await buttonsOf(key), ['Back to the rule']);
    assert.deepEqual((await rule()).moves, [{ from: p.tue2, to: `${addDays(p.tue2, 1)}T21:00:00`, minutes: null }]);
    await page.locator('[data-panel="schedule-toast"]').getByRole('button', { name: 'Undo' }).click();
    await until(async () => (await rule()).moves.length, (n) => n === 0, 'the move undone');
    await until(() => buttonsOf(key), (b) => b.join() === 'Skip,Move…', 'the date back where the rule puts it');

    // Moved again, then back to the rule.
    await row(key).getByRole('button', { name: 'Move…' }).click();
    await move.getByLabel('at', { exact: true }).fill('21:30');
    await move.getByLabel('at', { exact: true }).press('Enter');
    await until(() => buttonsOf(key), (b) => b.join() === 'Back to the rule', 'moved to 21:30');
    await row(key).getByRole('button', { name: 'Back to the rule' }).click();
    await until(async () => (await rule()).moves.length, (n) => n === 0, 'back to the rule');
    await toastIs(`Moved. Episode 3 is back on ${longDate(p.tue2)}, as the rule has it. Undo`);

    // A date being moved that the rule no longer has, once changed elsewhere.
    await row(`date:${p.thu2}`).getByRole('button', { name: 'Move…' }).click();
    await row(`date:${p.thu2}`).locator('[data-move]').waitFor();
    const changed = await api('PUT', `/shows/${SLUG}/rule`, { rule: { ...(await rule()), repeat: { kind: 'weekly', every: 1, weekdays: [2] } }, drafted: 'leave' });
    assert.deepEqual(changed.rule.repeat.weekdays, [2]);
    await toastIs('Not moved That date is no longer in the rule.');
    assert.equal(await tab().locator('[data-move]').count(), 0);
  });

  test('a drafted episode moved without its length, Undo, back to the rule; Draft the next and Draft all on a count rule', async () => {
    const p = await plan({ kind: 'count', count: 5 });
    await openDates();
    const patches: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'PATCH') patches.push(r.postData() ?? '');
    });
    await row('ep:2:1').getByRole('button', { name: 'Move…' }).click();
    const move = row('ep:2:1').locator('[data-move]');
    assert.equal(await move.getByLabel('Move this date to').inputValue(), p.tue);
    await move.getByRole('button', { name: '15 minutes later' }).click();
    await move.getByRole('button', { name: '15 minutes later' }).click();
    assert.equal(await move.getByLabel('at', { exact: true }).inputValue(), '20:30');
    await move.getByLabel('at', { exact: true }).press('Enter');
    await until(() => row('ep:2:1').innerText(), (t) => t.includes('Moved · was 20:00'), 'the episode moved');
    await toastIs(`Moved. Episode 1 is on ${longDate(p.tue)}, 20:30 to 21:30. Undo`);
    assert.equal(patches.length, 1);
    assert.deepEqual(Object.keys(JSON.parse(patches[0])), ['air_at'], 'no minutes when the length is kept');
    assert.deepEqual(await buttonsOf('ep:2:1'), ['Open ›', 'Back to the rule']);
    await page.locator('[data-panel="schedule-toast"]').getByRole('button', { name: 'Undo' }).click();
    await until(() => row('ep:2:1').innerText(), (t) => !t.includes('Moved'), 'the move undone');
    await row('ep:2:1').getByRole('button', { name: 'Move…' }).click();
    await move.getByLabel('at', { exact: true }).fill('19:00');
    await move.getByLabel('at', { exact: true }).press('Enter');
    await until(() => buttonsOf('ep:2:1'), (b) => b.includes('Back to the rule'), 'moved to 19:00');
    await row('ep:2:1').getByRole('button', { name: 'Back to the rule' }).click();
    await until(() => row('ep:2:1').innerText(), (t) => !t.includes('Moved'), 'back to the rule');
    await toastIs(`Moved. Episode 1 is back on ${longDate(p.tue)}, as the rule has it.`);

    // A count rule of five: four open dates, all of them listed.
    assert.equal((await tab().locator('[data-count]').innerText()).trim(), '5 to come: 1 drafted, 4 not drafted. 1 made by hand.');
    assert.equal(await tab().locator('[data-draft-all]').innerText(), 'Draft all 4');
    await tab().locator('[data-draft-next]').click();
    await until(() => row(`date:${p.thu}`).count(), (n) => n === 0, 'episode 2 drafted');
    await toastIs(`Drafted. Episode 2, ${longDate(p.thu)}. Open it`);
    assert.equal(await row('ep:2:2').getAttribute('data-kind'), 'drafted');
    await tab().locator('[data-draft-all]').click();
    await until(() => tab().locator('[data-kind="open"]').count(), (n) => n === 0, 'all drafted');
    const last = addDays(p.monday, 15);
    await toastIs(`Drafted. Episodes 3 to 5, the last on ${longDate(last)}. Open the first`);
    assert.equal((await tab().locator('[data-count]').innerText()).trim(), '5 to come: 5 drafted, 0 not drafted. 1 made by hand.');
    assert.equal(await tab().locator('[data-after]').innerText(), 'Those are all 6.');
    assert.equal(await tab().locator('[data-draft-next], [data-draft-all]').count(), 0);
    // Open the first: its week is shown with it selected, in its own editor.
    await page.locator('[data-panel="schedule-toast"]').getByRole('button', { name: 'Open the first' }).click();
    await page.locator('[data-panel="calendar.show-dates"]').waitFor({ state: 'detached' });
    await page.locator(`.ev.sel[data-key="ep:${SLUG}-s2-e3"]`).waitFor();
  });

  test('a read that fails: before anything is read, and after, with Try again and by itself when the link is back', async () => {
    await plan();
    await s.control('POST', '/next', { status: 503, error: 'Resting.', path: `/api/v1/shows/${SLUG}/series/` });
    await openDates(false);
    const nothing = tab().locator('[data-unreachable]');
    await nothing.waitFor();
    assert.equal((await tab().innerText()).replace(/\s+/g, ' '), 'The station cannot be reached, so the dates cannot be shown. Try again');
    await audit(page, 'the Dates tab with nothing read');
    await tab().getByRole('button', { name: 'Try again' }).click();
    await tab().locator('[data-date-row]').first().waitFor();

    // A failed read after the dates were shown keeps them and says so.
    await s.control('POST', '/next', { status: 503, error: 'Resting.', path: '/api/v1/schedule/rule/preview' });
    await page.locator('[data-editor-column] h2').click();
    await page.keyboard.press('t');
    const stale = tab().locator('[data-stale]');
    await stale.waitFor();
    assert.equal(await stale.innerText(), 'The station cannot be reached, so these may be out of date. Try again');
    assert.ok((await tab().locator('[data-date-row]').count()) > 0, 'the dates stay');
    await audit(page, 'the Dates tab out of date');
    await shootThemes(page, (t) => join(shots, `dates-stale-${t}.png`));
    await stale.getByRole('button', { name: 'Try again' }).click();
    await stale.waitFor({ state: 'detached' });

    // Again, and the link dropped: it reads again by itself once the link is back.
    await s.control('POST', '/next', { status: 503, error: 'Resting.', path: '/api/v1/schedule/rule/preview' });
    await page.keyboard.press('ArrowRight');
    await stale.waitFor();
    await s.control('POST', '/streams/drop');
    await stale.waitFor({ state: 'detached' });
  });
});
