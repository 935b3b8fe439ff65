// Calendar files on the Schedule tab in a plain browser tab against the demo
// station: importing a file (rename, untick, make, the dotted blocks), files
// refused before any request, a station older than 1.0.5, a refusal placed
// at the item sent, and subscribing with and without a public address, with
// Download .ics; axe in three themes and screenshots of each part.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { openDesk, setUp, shootThemes, until, type Setup } from './support.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;
let previews = 0;

const dialog = () => page.locator('[data-panel="calendar.import"]');
const subscribe = () => page.locator('[data-panel="calendar.subscribe"]');
const row = (i: number) => dialog().locator(`[data-item="${i}"]`);

const ev = (uid: string, lines: string[]) => ['BEGIN:VEVENT', `UID:${uid}`, 'DTSTAMP:20261201T000000Z', ...lines, 'END:VEVENT'];
/** Two shows a week, a quiz on two dates and an all-day event. */
const CALENDAR = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Quillfern tests//EN',
  ...ev('jazz', ['SUMMARY:Morning Jazz', 'DESCRIPTION:Records before the news.', 'DTSTART;TZID=Europe/London:20261201T093000', 'DURATION:PT60M', 'RRULE:FREQ=WEEKLY;BYDAY=MO,WE']),
  ...ev('quiz-1', ['SUMMARY:Quiz night', 'DTSTART;TZID=Europe/London:20270114T193000', 'DURATION:PT60M']),
  ...ev('quiz-2', ['SUMMARY:Quiz night', 'DTSTART;TZID=Europe/London:20270211T193000', 'DURATION:PT60M']),
  ...ev('fair', ['SUMMARY:Summer fair', 'DTSTART;VALUE=DATE:20270601']),
  'END:VCALENDAR', ''].join('\r\n');

const file = (name: string, text: string | Buffer, mimeType = 'text/calendar') => ({ name, mimeType, buffer: Buffer.isBuffer(text) ? text : Buffer.from(text) });

async function openSchedule(): Promise<void> {
  page = await openDesk(s, s.station.stationKey);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  previews = 0;
  page.on('request', (r) => {
    if (r.url().endsWith('/schedule/import/preview')) previews++;
  });
  await page.keyboard.press('Control+Digit5');
  await page.locator('[data-import]').waitFor();
}

async function openImport(): Promise<void> {
  await page.locator('[data-import]').click();
  await dialog().waitFor();
}

/** Drops files on the page as a file manager would. */
async function drop(files: { name: string; text: string }[]): Promise<void> {
  await page.evaluate((list) => {
    const data = new DataTransfer();
    for (const f of list) data.items.add(new File([f.text], f.name));
    const target = document.querySelector('[data-panel="calendar.import"]')!;
    target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
    target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
  }, files);
}

const problem = () => dialog().locator('[data-problem]').innerText();
const problemIs = (words: string) => until(problem, (t) => t === words, words);

describe('calendar files on the Schedule tab', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 900 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(() => s.control('POST', '/reset'));
  afterEach(async () => {
    for (const p of s.context.pages()) await p.close();
  });

  test('import a file: rename, untick, make, and the dotted blocks in the week', async () => {
    await openSchedule();
    await openImport();
    assert.equal(await dialog().locator('[data-part-of]').innerText(), 'Part 1 of 3: The file.');
    await audit(page, 'the import dialog, part 1');
    await shootThemes(page, (t) => join(shots, `calendar-import-1-${t}.png`));
    await dialog().locator('[data-chooser]').setInputFiles(file('station.ics', CALENDAR));
    await dialog().locator('[data-summary]').waitFor();
    assert.equal(await dialog().locator('h2').innerText(), 'Import a calendar · station.ics');
    assert.match(await dialog().locator('[data-summary]').innerText(), /^4 events read · 3 shows proposed, 2 can be made\. Every time is on the station’s clock, Europe\/London\.$/);
    assert.deepEqual(
      await dialog().locator('[data-item]').evaluateAll((els) => els.map((e) => [e.getAttribute('data-mapping'), e.className.includes('no')])),
      [['exact', false], ['exact', false], ['refused', true]],
    );
    assert.equal(await row(2).locator('[data-reason]').innerText(), 'It lasts all day, and a show has a start time.');
    assert.equal(await row(0).locator('[data-badge]').getAttribute('title'), 'The rule gives exactly the calendar’s dates and times.');
    await audit(page, 'the import dialog, part 2');
    await shootThemes(page, (t) => join(shots, `calendar-import-2-${t}.png`));
    // Rename the weekly show, untick the quiz; an empty name holds the make button.
    const name = row(0).locator('[data-name]');
    await name.fill('');
    assert.equal(await row(0).locator('[data-name-problem]').innerText(), 'Give the show a name.');
    assert.equal(await dialog().locator('[data-make]').getAttribute('title'), 'Put right the names marked first.');
    await name.fill('Jazz at Half Nine');
    await row(1).getByRole('checkbox', { name: 'Make Quiz night' }).uncheck();
    assert.equal(await dialog().locator('[data-ticked]').innerText(), '1 of 2 ticked');
    assert.equal(await dialog().locator('[data-make]').innerText(), 'Make the show');
    // Esc leaves the field, then asks before throwing the changes away.
    await name.focus();
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Discard this import?' }).waitFor();
    await page.getByRole('button', { name: 'Keep going' }).click();
    await dialog().locator('[data-make]').click();
    await dialog().locator('[data-made]').waitFor();
    assert.match(await dialog().innerText(), /Made, and on the schedule\. 1 show is made\./);
    assert.match(await dialog().locator('[data-made]').innerText(), /Jazz at Half Nine\s+\/jazz-at-half-nine\s+Mon, Wed 09:30\s+next \w{3} \d+ \w{3}/);
    await audit(page, 'the import dialog, part 3');
    await shootThemes(page, (t) => join(shots, `calendar-import-3-${t}.png`));
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
    const state = await s.control('GET', '/state');
    const made = state.shows.find((x: { slug: string }) => x.slug === 'jazz-at-half-nine');
    assert.deepEqual([made.step, state.episodes['jazz-at-half-nine']], ['solo', []]);
    assert.ok(!state.shows.some((x: { name: string }) => x.name === 'Quiz night'));
    // Next week holds its dates as rule blocks, dotted until drafted.
    await page.keyboard.press('ArrowRight');
    await until(() => page.locator('.ev.rule', { hasText: 'Jazz at Half Nine' }).count(), (n) => n === 2, 'the new show’s dates next week');
  });

  test('files refused before any request; drops; a station older than 1.0.5; a refusal placed at the item sent', async () => {
    await openSchedule();
    await openImport();
    await drop([{ name: 'a.txt', text: 'x' }, { name: 'b.png', text: 'x' }, { name: 'c.doc', text: 'x' }]);
    assert.equal(await problem(), 'None of those is a calendar file: a calendar file’s name ends in .ics.');
    await drop([{ name: 'notes.txt', text: 'x' }]);
    assert.equal(await problem(), 'notes.txt is not a calendar file: its name does not end in .ics.');
    await dialog().locator('[data-chooser]').setInputFiles(file('big.ics', Buffer.alloc(2 * 1_048_576, 0x41)));
    await problemIs('big.ics is larger than 1 MB. Export a shorter range of dates, or one calendar at a time.');
    await dialog().locator('[data-chooser]').setInputFiles(file('latin.ics', Buffer.from([0x42, 0x45, 0xe9, 0x0a])));
    await problemIs('latin.ics was not read. The file is not text in UTF-8, so it is not a calendar file we can read.');
    assert.equal(previews, 0, 'no request for a refused file');
    await s.control('POST', '/station', { version: '1.0.4' });
    await drop([{ name: 'x.txt', text: 'x' }, { name: 'station.ics', text: CALENDAR }]);
    await until(problem, (t) => t.startsWith('station.ics was not read.'), 'the old station');
    assert.equal(await problem(), 'station.ics was not read. This station cannot read calendar files yet: it is older than 1.0.5.');
    await s.control('POST', '/station', { version: '1.1.0' });
    await dialog().locator('[data-chooser]').setInputFiles(file('station.ics', CALENDAR));
    await dialog().locator('[data-summary]').waitFor();
    // With the first row unticked, the quiz on the second row is the first item sent.
    await dialog().locator('[data-untick-all]').click();
    await dialog().locator('[data-tick-all]').click();
    assert.equal(await dialog().locator('[data-ticked]').innerText(), '2 of 2 ticked');
    await row(0).getByRole('checkbox').uncheck();
    await s.control('POST', '/next', {
      path: '/api/v1/schedule/import', status: 422, content_type: 'application/json',
      body: JSON.stringify({ error: 'That name is taken by a show in the archive.', field: 'items[0].name' }),
    });
    await dialog().locator('[data-make]').click();
    await row(1).locator('[data-name-problem]').waitFor();
    assert.equal(await row(1).locator('[data-name-problem]').innerText(), 'That name is taken by a show in the archive.');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('[data-item]')?.getAttribute('data-item')), '1');
    assert.equal(await dialog().locator('[data-foot-problem]').innerText(), 'Nothing was made. See Quiz night above.');
  });

  test('in a narrow window one menu: ↓ ↑ End, Esc back to its button', async () => {
    await openSchedule();
    await page.setViewportSize({ width: 1000, height: 900 });
    const button = page.locator('[data-calendar-menu]');
    await button.waitFor();
    assert.equal(await button.getAttribute('aria-label'), 'Calendar files: Import a calendar…, Subscribe…');
    await button.click();
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-item'));
    assert.equal(await focused(), 'import');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'subscribe');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'import');
    await page.keyboard.press('End');
    assert.equal(await focused(), 'subscribe');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('[role="menu"]').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement?.hasAttribute('data-calendar-menu')), true);
    await button.click();
    await page.keyboard.press('Enter');
    await dialog().waitFor();
  });

  test('subscribe without a public address, Download .ics; then with one', async () => {
    await openSchedule();
    await page.locator('[data-subscribe]').click();
    await subscribe().waitFor();
    assert.equal(await subscribe().locator('[data-no-address]').innerText(), 'This station has no public address, so there is no link to give out.');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), 'Download .ics');
    const [download] = await Promise.all([page.waitForEvent('download'), subscribe().locator('[data-download]').click()]);
    assert.equal(download.suggestedFilename(), 'schedule.ics');
    assert.equal(await subscribe().locator('[data-status]').innerText(), 'schedule.ics is with your browser’s downloads.');
    await audit(page, 'the subscribe dialog with no public address');
    await page.keyboard.press('Escape');
    await s.control('POST', '/chat/settings', { public_url: 'https://radio.example.org/' });
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('KeyT');
    await until(async () => {
      await page.locator('[data-subscribe]').click();
      const n = await subscribe().locator('[data-webcal]').count();
      if (!n) await page.keyboard.press('Escape');
      return n;
    }, (n) => n === 1, 'the links once the public address is read');
    assert.equal(await subscribe().locator('[data-webcal]').inputValue(), 'webcal://radio.example.org/api/v1/public/schedule.ics');
    assert.equal(await subscribe().locator('[data-web]').inputValue(), 'https://radio.example.org/api/v1/public/schedule.ics');
    await audit(page, 'the subscribe dialog');
    await shootThemes(page, (t) => join(shots, `calendar-subscribe-${t}.png`));
  });
});
