// The log editor of an automation block in a plain browser tab against the
// demo station: select the hour between a show and the late mix, generate
// it, swap a track with "Accept the break", a refusal under its item in the
// station's words, the US warning, the link dropping and coming back; axe
// in three themes, every button reached by Tab, and screenshots.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { audit } from './axe.ts';
import { buttonsNotReachedByTab, deskFileHooks, openDesk, shootThemes, until, type Setup, stationApi } from './support.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

// Wednesday 4 March 2026, 09:00 in London (GMT). Morning Brew runs 10:00 to
// 21:00, so the daytime clock has one hour left, 21:00 to 22:00.
const NOW = Date.UTC(2026, 2, 4, 9);
const HOUR_START = Date.UTC(2026, 2, 4, 21);
const HOUR_END = HOUR_START + 3_600_000;

const editor = () => page.locator('[data-panel="calendar.log-editor"]');
const text = async (l: Locator) => (await l.innerText()).replace(/\s+/g, ' ').trim();

const api = (method: string, path: string, body?: unknown) => stationApi(s, method, path, body);

const logItems = async () => (await api('GET', `/schedule/log?from_ms=${HOUR_START}&to_ms=${HOUR_END}`)).items as any[];

/** The week of 4 March with the hour's block selected by the keyboard; nothing generated for it. */
async function openHour(): Promise<void> {
  await s.control('POST', '/clock', { advance_ms: NOW - Date.now() });
  await s.control('POST', '/schedule', {
    shows: [{
      slug: 'morning-brew', rule: null, series: [{ number: 1, rule: null, starts_on: null, planned_episodes: null }],
      episodes: [{ series: 1, number: 1, title: 'Long day', occurrence: null, aired_at: null, air_at: '2026-03-04T10:00:00', minutes: 660 }],
    }],
  });
  await s.control('POST', '/automation', { clear: true });
  page = await openDesk(s, s.station.stationKey);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.keyboard.press('Control+Digit5');
  const block = page.locator(`[data-key="auto:2:${HOUR_START}"]`);
  await block.waitFor();
  await block.evaluate((e) => e.scrollIntoView({ block: 'center' }));
  await block.focus();
  await page.keyboard.press('Enter');
  await editor().waitFor();
}

describe('the log editor of an automation block', () => {
  deskFileHooks(shots, (made) => { s = made; }, () => page);

  test('generate the hour, swap a track with "Accept the break", a refusal under its item, the US warning', async () => {
    await openHour();
    assert.equal(await text(editor().locator('nav')), '‹ Shows › Automation › Daytime rotation');
    assert.equal(await text(editor().locator('h2')), 'Daytime rotation · 1 h');
    assert.equal(await text(editor().locator('.when')), 'Wed 4 Mar 2026 · 21:00–22:00');
    await editor().locator('[data-nothing]').waitFor();
    assert.equal(await text(editor().locator('[data-nothing]')),
      'Nothing generated for these hours yet. Playout generates 26 hours ahead by itself; generate now to see the hour and check its rules.');
    assert.equal(await text(editor().locator('[data-count]')), 'Rules kept');
    await audit(page, 'the log editor with nothing generated');

    await editor().getByRole('button', { name: 'Generate these hours' }).click();
    await editor().getByRole('button', { name: 'Generate again' }).waitFor();
    const items = await logItems();
    assert.ok(items.length > 10 && items[0].planned_at_ms === HOUR_START);
    assert.equal(await editor().locator('[data-log-item]').count(), items.length);
    assert.match(await text(editor().locator('[data-gaps]')),
      /^Slots the generator could not fill: 21:\d\d slot 8: The library has no New music tracks\.$/);
    const first = editor().locator(`[data-log-item="${items[0].id}"]`);
    assert.match(await text(first.locator('.line')), /^21:00 Demo FM ident \d Station ID · 0:\d\d$/);
    assert.equal(await first.getByRole('button').count(), 0, 'a cart offers no other track');

    // The second track by the artist of the one before it: the station's separation, accepted on request.
    const [prev, target] = items.filter((i) => i.kind === 'track').slice(0, 2);
    const { tracks } = await api('GET', '/library/tracks');
    const twin = tracks.find((t: any) => t.enabled && t.artist === prev.artist && t.title !== prev.title && t.title !== target.title);
    const row = editor().locator(`[data-log-item="${target.id}"]`);
    await row.getByRole('button', { name: 'Another track…' }).click();
    const choice = row.getByLabel('Another track', { exact: true });
    assert.equal(await choice.evaluate((e) => e === document.activeElement), true, 'the list takes the focus');
    assert.deepEqual(await choice.locator('optgroup').evaluateAll((g) => g.map((x) => x.getAttribute('label'))), ['Current', 'Gold', 'Recurrent']);
    assert.equal(await choice.locator('option').first().innerText(), 'Choose a track…');
    assert.equal(await row.getByRole('button', { name: 'Use it' }).isDisabled(), true);
    await choice.selectOption({ label: `${twin.title} — ${twin.artist}` });
    await row.getByRole('button', { name: 'Use it' }).click();
    await row.locator('[data-refusal]').waitFor();
    assert.match(await text(row.locator('[data-refusal]')), /^.+ breaks the artist separation \(20 min\).* here\. Send force to accept the break\.$/);
    await row.getByRole('button', { name: 'Accept the break' }).click();
    await until(async () => (await logItems()).find((i) => i.id === target.id).title, (t) => t === twin.title, 'the swap is made');
    await until(() => text(row.locator('.title')), (t) => t === twin.title, 'the item shows the new track');
    assert.match(await text(row.locator('.breaches .warning').first()), /separation/);
    assert.equal(await row.locator('[data-refusal]').count(), 0);
    assert.match(await text(editor().locator('[data-count]')), /^\d+ breaks? a rule$/);

    // A refusal that does not name force: its words under the item, serious, and nothing to accept.
    const third = items.filter((i) => i.kind === 'track')[2];
    const row3 = editor().locator(`[data-log-item="${third.id}"]`);
    await row3.getByRole('button', { name: 'Another track…' }).click();
    await row3.getByLabel('Another track', { exact: true }).selectOption({ index: 1 });
    await s.control('POST', '/next', { path: '/api/v1/schedule/log/', status: 409, error: 'The playout engine has locked this hour.' });
    await row3.getByRole('button', { name: 'Use it' }).click();
    await row3.locator('[data-refusal].serious').waitFor();
    assert.equal(await text(row3.locator('[data-refusal]')), 'The playout engine has locked this hour.');
    assert.equal(await row3.getByRole('button', { name: 'Accept the break' }).count(), 0);
    assert.equal((await logItems()).find((i) => i.id === third.id).title, third.title, 'nothing changed');
    await audit(page, 'the log editor with a swap refused');
    assert.deepEqual(await buttonsNotReachedByTab(page, '[data-panel="calendar.log-editor"]'), []);
    await row3.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await row3.locator('[data-another]').evaluate((e) => e === document.activeElement), true);

    // Three from one album in a row on a US station: the warning, and the breach as critical.
    const tracksNow = (await logItems()).filter((i) => i.kind === 'track');
    const album = tracks.filter((t: any) => t.enabled && t.album === 'Low Tide');
    for (const [i, t] of album.slice(0, 3).entries()) await api('PUT', `/schedule/log/${tracksNow[4 + i].id}`, { track: t.id, force: true });
    await api('PUT', '/retention', { preset: 'us_webcaster', broadcast_licence: false, us_statutory_licence: true, by: 'Ada' });
    await editor().getByRole('button', { name: 'Refresh' }).click();
    await editor().locator('[data-us]').waitFor();
    assert.equal(await text(editor().locator('[data-us]')),
      'The US statutory licence is broken here (17 U.S.C. 114(j)(13)): in any three hours at most 3 tracks from one album, 2 in a row, and at most 4 by one artist, 3 in a row. The scheduler never relaxes it; change the track.');
    assert.ok((await editor().locator('.breaches .critical').count()) >= 1);
    await audit(page, 'the log editor with the US warning');
    await page.setViewportSize({ width: 1280, height: 1400 });
    await editor().evaluate((e) => e.closest('[data-editor-column]')?.scrollTo(0, 0));
    await shootThemes(page, (t) => join(shots, `log-editor-${t}.png`));
  });

  test('a past hour cannot be generated; a failed read recovers by itself when the link comes back', async () => {
    await openHour();
    await editor().locator('[data-nothing]').waitFor();
    // The studio link drops while the station refuses the log: the problem is shown, the panel stays usable.
    await s.control('POST', '/next', { path: '/api/v1/schedule/log', status: 503, error: 'The station is restarting.' });
    await editor().getByRole('button', { name: 'Refresh' }).click();
    await editor().locator('[data-problem]').waitFor();
    assert.equal(await text(editor().locator('[data-problem]')), 'The station is restarting.');
    await audit(page, 'the log editor with a failed read');
    await s.control('POST', '/streams/drop');
    await editor().locator('[data-problem]').waitFor({ state: 'detached' });
    assert.equal(await editor().getByRole('button', { name: 'Generate these hours' }).isEnabled(), true);

    // The week draws its blocks afresh each minute; the same hour is not read again for it.
    let reads = 0;
    page.on('request', (r) => { if (r.url().includes('/api/v1/schedule/log')) reads++; });
    const minute = await page.locator('.now-label').innerText();
    await s.control('POST', '/clock', { advance_ms: 3 * 60_000 });
    await until(() => page.locator('.now-label').innerText(), (t) => t !== minute, 'the week at a later minute');
    assert.equal(reads, 0);
    // (That move filled the next 26 hours: empty the log again.)
    await s.control('POST', '/automation', { clear: true });

    // Once the hour has passed: the passed text, and the button disabled.
    await s.control('POST', '/clock', { advance_ms: HOUR_END + 60_000 - NOW });
    await until(() => editor().getByRole('button', { name: 'Generate these hours' }).isDisabled(), (d) => d, 'disabled once ended');
    await editor().getByRole('button', { name: 'Refresh' }).click();
    await until(() => text(editor().locator('[data-nothing]')), (t) => t.startsWith('Nothing generated for these hours yet. These hours have passed;'), 'the passed text');
    await shootThemes(page, (t) => join(shots, `log-editor-passed-${t}.png`));
  });
});
