// The episode editor in a plain browser tab against the demo station: a
// drafted episode opened from the week, its title and guests saved, a move
// with Undo (no length sent when the length stays), back to the rule, on
// air now, and the aired episode corrected (a reason of 2 characters cannot
// publish; the files' problem told); a failed read recovering by itself
// when the link comes back; axe in three themes on the drafted and the
// aired editor, and screenshots of both.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { audit } from './axe.ts';
import { buttonsNotReachedByTab, deskFileHooks, openDesk, shootThemes, until, type Setup, stationApi } from './support.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

// Wednesday 4 March 2026, 09:00 in London (GMT). Morning Brew's rule puts
// it on Wednesdays 20:00 to 21:00; episode 1 is drafted for tonight.
const NOW = Date.UTC(2026, 2, 4, 9);
const BREW = 'morning-brew';
const EPISODE = `/shows/${BREW}/series/1/episodes/1`;
const KEY = `ep:${BREW}-s1-e1`;

const editor = () => page.locator('[data-panel="calendar.episode-editor"], [data-panel="calendar.aired-episode"]');
const text = async (l: Locator) => (await l.innerText()).replace(/\s+/g, ' ').trim();
const toastText = () => text(page.locator('[data-panel="schedule-toast"]'));

const api = (method: string, path: string, body?: unknown) => stationApi(s, method, path, body);

/** The week of 4 March, Morning Brew's episode 1 selected from the grid by the keyboard. */
async function openEpisode(fault?: object): Promise<void> {
  await s.control('POST', '/clock', { advance_ms: NOW - Date.now() });
  await s.control('POST', '/schedule', {
    shows: [{
      slug: BREW,
      rule: { starts_on: '2026-03-04', start: 1200, minutes: 60, repeat: { kind: 'weekly', every: 1, weekdays: [3] }, end: { kind: 'never' }, skip: [], moves: [] },
      series: [{ number: 1, rule: null, starts_on: '2026-03-04', planned_episodes: 4 }],
      episodes: [
        { series: 1, number: 1, title: 'First light', occurrence: '2026-03-04', aired_at: null, air_at: '2026-03-04T20:00:00', minutes: 60 },
        { series: 1, number: 2, title: 'By hand', occurrence: null, aired_at: null, air_at: '2026-03-05T20:00:00', minutes: 60 },
      ],
    }],
  });
  page = await openDesk(s, s.station.stationKey);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.keyboard.press('Control+Digit5');
  const block = page.locator(`[data-key="${KEY}"]`);
  await block.waitFor();
  if (fault) await s.control('POST', '/next', fault);
  await block.evaluate((e) => e.scrollIntoView({ block: 'center' }));
  await block.focus();
  await page.keyboard.press('Enter');
  await editor().waitFor();
}

describe('the episode editor', () => {
  deskFileHooks(shots, (made) => { s = made; }, () => page);

  test('title and guests saved, a move with Undo, back to the rule, on air now, and a correction', async () => {
    await openEpisode();
    await editor().locator('[data-field="title"] input').waitFor();
    assert.equal(await text(editor().locator('nav')), '‹ Shows › Morning Brew › Series 1 › Episode 1');
    assert.equal(await text(editor().locator('h2')), 'Episode 1 · First light');
    assert.equal(await text(editor().locator('[data-when]')), 'Wed 4 Mar 2026 · 20:00–21:00 Tonight');
    assert.equal(await text(editor().locator('[data-field="date"] [data-marker]')), '↑ from Series 1');
    assert.match(await text(editor().locator('[data-date-hint]')), /^.+, Europe\/London\. A move is saved as you make it\.$/);
    assert.equal(await text(editor().locator('[data-field="number"] p')), '1 · the last episode plus one');
    assert.match(await text(editor().locator('[data-action="season"]')), /^Draft the season · 2 more, to Ep 4$/);
    assert.equal(await text(editor().locator('[data-field="artwork"] p')), 'Poster layout · show colour, bank 3');

    // Title and guests, with the guests asked for in a small field of their own.
    await editor().getByLabel('Title', { exact: true }).fill('Spring songs');
    await editor().getByRole('button', { name: 'Add', exact: true }).click();
    const ask = editor().getByRole('textbox', { name: 'Guests, separated by commas' });
    await ask.fill('Ann Lee, Bo Kay');
    await ask.press('Enter');
    assert.equal(await text(editor().locator('.ep-guests')), 'Ann Lee ✕ Bo Kay ✕');
    // Unsaved edits hold Esc.
    await editor().getByRole('radio', { name: 'Live' }).press('Escape');
    assert.match(await toastText(), /^Not closed\. The episode has changes that are not saved\./);
    await audit(page, 'the episode editor, drafted, with changes');
    assert.deepEqual(await buttonsNotReachedByTab(page, '[data-panel="calendar.episode-editor"]'), []);
    let sent: any = null;
    page.on('request', (r) => { if (r.method() === 'PATCH') sent = r.postDataJSON(); });
    await editor().getByRole('button', { name: 'Save episode' }).click();
    await until(() => text(editor().locator('h2')), (t) => t === 'Episode 1 · Spring songs', 'the heading after the save');
    assert.deepEqual(sent, { title: 'Spring songs', guests: ['Ann Lee', 'Bo Kay'] });
    const saved = await api('GET', EPISODE);
    assert.deepEqual([saved.episode.title, saved.episode.guests], ['Spring songs', ['Ann Lee', 'Bo Kay']]);
    assert.equal(await editor().getByRole('button', { name: 'Save episode' }).isDisabled(), true);
    await page.setViewportSize({ width: 1280, height: 1500 });
    await editor().evaluate((e) => e.closest('[data-editor-column]')?.scrollTo(0, 0));
    await shootThemes(page, (t) => join(shots, `episode-editor-${t}.png`));
    await page.setViewportSize({ width: 1280, height: 800 });

    // Move: the time only, so no length is sent; a length of 0 is refused before anything is sent.
    await editor().getByRole('button', { name: 'Move…' }).click();
    const row = editor().locator('[data-move]');
    await row.getByLabel('Length in minutes').fill('0');
    await row.getByRole('button', { name: 'Move', exact: true }).click();
    assert.equal(await text(row.locator('[data-move-problem]')), 'Give a length in whole minutes, from 1 to 1,440.');
    await row.getByLabel('Length in minutes').fill('60');
    await row.getByLabel('New time, station time').fill('21:15');
    await row.getByRole('button', { name: '15 minutes later' }).click();
    assert.equal(await row.getByLabel('New time, station time').inputValue(), '21:30');
    await row.getByLabel('New time, station time').press('Enter');
    await until(toastText, (t) => t.startsWith('Moved.'), 'the move’s toast');
    assert.equal(await toastText(), 'Moved. Episode 1 is on Wednesday 4 March, 21:30 to 22:30. Undo ×');
    assert.deepEqual(sent, { air_at: '2026-03-04T21:30:00+00:00[Europe/London]' });
    assert.equal((await api('GET', EPISODE)).episode.air_at, Date.UTC(2026, 2, 4, 21, 30) / 1000);
    await until(() => text(editor().locator('[data-field="date"] [data-marker]')), (t) => t.includes('set here'), 'the date set here');
    await page.locator('[data-panel="schedule-toast"]').getByRole('button', { name: 'Undo' }).click();
    await until(async () => (await api('GET', EPISODE)).episode.air_at, (a) => a === Date.UTC(2026, 2, 4, 20) / 1000, 'Undo sends the old time back');
    assert.deepEqual(sent, { air_at: '2026-03-04T20:00:00+00:00[Europe/London]' });

    // Back to the rule: moved elsewhere first (through the station), then back with the rule's length.
    await api('PATCH', EPISODE, { air_at: '2026-03-04T18:00:00+00:00[Europe/London]', minutes: 90 });
    await s.control('POST', '/streams/drop');
    await editor().getByRole('button', { name: 'Back to the rule' }).click();
    await until(toastText, (t) => t.includes('as the rule has it'), 'the toast');
    assert.equal(await toastText(), 'Moved. Episode 1 is back on Wednesday 4 March, as the rule has it. ×');
    assert.deepEqual(sent, { air_at: '2026-03-04T20:00:00+00:00[Europe/London]', minutes: null });
    assert.deepEqual([(await api('GET', EPISODE)).episode.air_at, (await api('GET', EPISODE)).episode.minutes], [Date.UTC(2026, 2, 4, 20) / 1000, 60]);
    await editor().locator('[data-action="back"]').waitFor({ state: 'detached' });

    // On air now: frozen, and the aired editor.
    await editor().getByRole('button', { name: 'On air now' }).click();
    await page.locator('[data-panel="calendar.aired-episode"]').waitFor();
    const aired = await api('GET', EPISODE);
    assert.ok(aired.episode.aired_at >= NOW);
    assert.match(await text(editor().locator('[data-when]')), /^Wed 4 Mar 2026 · 09:00–10:00 On air$/);
    assert.match(await text(editor().locator('[data-frozen]')), /^Aired Wed 4 Mar, frozen\. Its values were written in .* Changing Series 1 does not rewrite it,/);
    assert.equal(await editor().getByRole('button', { name: 'Open the recording' }).isDisabled(), true);
    assert.equal(await editor().getByRole('button', { name: 'Publish as a podcast episode' }).isDisabled(), true);
    assert.equal(await editor().locator('[data-offer]').count(), 0, 'a frozen field offers nothing');
    await until(() => editor().getByText('no corrections').count(), (n) => n === 1, 'no corrections yet');

    // A correction: a reason of 2 characters cannot publish; the files' problem is told.
    await editor().getByRole('button', { name: 'Correct the public text…' }).click();
    const fix = editor().locator('.ep-correct');
    await fix.getByLabel('Title').fill('Spring Songs');
    await fix.getByLabel('Guests').fill('Ann Leigh, Bo Kay');
    await fix.getByLabel('Why').fill('ab');
    const publish = fix.getByRole('button', { name: 'Publish correction' });
    assert.equal(await publish.isDisabled(), true);
    await fix.getByLabel('Why').fill('Misspelt the guest’s surname');
    assert.equal(await publish.isDisabled(), false);
    await s.control('POST', '/episodes', { files_problem: 'the file store is read-only' });
    await publish.click();
    await editor().locator('[data-outcome]').waitFor();
    assert.equal(await text(editor().locator('[data-outcome]')),
      'Corrected, cards and feed. The published files could not be tagged again: the file store is read-only');
    const line = editor().locator('[data-correction]').first();
    await line.waitFor();
    assert.match(await text(line), /^Wed 4 Mar \d\d:\d\d .+ · Misspelt the guest’s surname Title: Spring songs → Spring Songs Guests: Ann Lee, Bo Kay → Ann Leigh, Bo Kay$/);
    const corrections = (await api('GET', `${EPISODE}/corrections`)).corrections;
    assert.deepEqual(Object.keys(corrections[0].new_values).sort(), ['guests', 'title']);
    await audit(page, 'the aired episode with a correction');
    assert.deepEqual(await buttonsNotReachedByTab(page, '[data-panel="calendar.aired-episode"]'), []);
    await page.setViewportSize({ width: 1280, height: 1700 });
    await editor().evaluate((e) => e.closest('[data-editor-column]')?.scrollTo(0, 0));
    await shootThemes(page, (t) => join(shots, `episode-aired-${t}.png`));
  });

  test('a failed read shows the station’s words and recovers by itself when the link comes back; another episode opens on its Episode tab', async () => {
    await openEpisode({ path: `/api/v1${EPISODE}`, status: 503, error: 'The station is restarting.' });
    await editor().locator('[data-load-problem]').waitFor();
    assert.equal(await text(editor().locator('[data-load-problem]')), 'The station is restarting.');
    await audit(page, 'the episode editor with a failed read');
    await s.control('POST', '/streams/drop');
    await editor().locator('[data-field="title"] input').waitFor();
    assert.equal(await editor().locator('[data-load-problem]').count(), 0);

    // A move the station refuses keeps its row, with the station's words.
    await editor().getByRole('button', { name: 'Move…' }).click();
    const row = editor().locator('[data-move]');
    await row.getByLabel('New date, station time').fill('2026-03-03');
    await row.getByRole('button', { name: 'Move', exact: true }).click();
    await until(() => row.locator('[data-move-problem]').count(), (n) => n === 1, 'the refusal in the move row');
    assert.equal(await text(row.locator('[data-move-problem]')), 'An episode cannot move into the past.');
    await row.getByLabel('New date, station time').press('Escape');
    await row.waitFor({ state: 'detached' });
    assert.equal(await editor().count(), 1, 'Esc in the move row closes the row, not the editor');

    // Create next episode: the rule's next date, and Open it shows it in its week.
    await editor().getByRole('button', { name: /^Create next episode · Ep 3, the rule’s next date$/ }).click();
    await until(toastText, (t) => t.startsWith('Drafted.'), 'the draft toast');
    assert.equal(await toastText(), 'Drafted. Episode 3, Wednesday 11 March. Open it ×');
    await page.locator('[data-panel="schedule-toast"]').getByRole('button', { name: 'Open it' }).click();
    await until(() => text(editor().locator('h2')), (t) => t.startsWith('Episode 3'), 'episode 3 opened');
    assert.equal(await page.locator('[data-range]').innerText(), '9 – 15 March 2026');
    await page.keyboard.press('ArrowLeft');
    await page.locator(`[data-key="${KEY}"]`).click();
    await until(() => text(editor().locator('h2')), (t) => t === 'Episode 1 · First light', 'episode 1 again');

    // The Series tab is the series editor; another episode opens on its Episode tab; the Show tab opens the show's dates.
    await editor().getByRole('tab', { name: 'Series 1' }).click();
    const series = editor().locator('[data-panel="calendar.series-editor"]');
    await series.locator('[name], input').first().waitFor();
    assert.equal(await text(series.locator('h2')), 'Series 1');
    await page.locator(`[data-key="ep:${BREW}-s1-e2"]`).click();
    await until(() => text(editor().locator('h2')), (t) => t === 'Episode 2 · By hand', 'episode 2 opened');
    assert.equal(await editor().getByRole('tab', { name: 'Episode', exact: true }).getAttribute('aria-selected'), 'true');
    // The heading follows the selection at once; the fields follow once episode 2 is read.
    await until(() => text(editor().locator('[data-field="date"] [data-marker]')), (t) => t === 'set here', 'episode 2’s own date');
    await editor().getByRole('tab', { name: 'Show' }).click();
    await page.locator('[data-panel="calendar.show-editor"]').waitFor();
  });
});
