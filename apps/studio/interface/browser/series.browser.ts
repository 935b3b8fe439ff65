// A show's series on the Schedule tab in a plain browser tab against the
// demo station: the series editor opened from the show's Details, edited
// and saved, a refusal at its field and another at the foot, the season
// drafted up to its plan, a rule of its own set and reset to the show's,
// every button reached by Tab; the folded "Finished" shows, made through the
// station's API; a dropped link and the editor reading again by itself;
// axe in three themes and screenshots of each.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { buttonsNotReachedByTab, deskFileHooks, openDesk, shootThemes, until, type Setup, stationCall } from './support.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');
const BREW = 'morning-brew';

let s: Setup;
let page: Page;

const list = () => page.locator('[data-panel="calendar.shows"]');
const series = () => page.locator('[data-panel="calendar.series-editor"]');
const ruleDialog = () => page.locator('[data-dialog="rule"]');
const text = async (l: ReturnType<Page['locator']>) => (await l.innerText()).replace(/\s+/g, ' ').trim();
const toastText = async () => text(page.locator('[data-panel="schedule-toast"]'));

const api = (method: string, path: string, body?: unknown) => stationCall(s, method, path, body);

async function openSchedule(): Promise<void> {
  page = await openDesk(s, s.station.stationKey);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.keyboard.press('Control+Digit5');
  await list().waitFor();
  await until(() => list().locator('[data-show-row]').count(), (n) => n >= 4, 'the shows read');
}

/** Morning Brew's Details, then its "Series 1". */
async function openSeries(): Promise<void> {
  await openSchedule();
  await list().locator(`[data-show-row="${BREW}"]`).click();
  const show = page.locator('[data-panel="calendar.show-editor"]');
  await show.getByRole('tab', { name: 'Details' }).click();
  await show.getByRole('button', { name: 'Series 1' }).click();
  await series().getByRole('heading', { name: 'Series 1' }).waitFor();
}

const made = async () => (await api('GET', `/shows/${BREW}/series/1`)).json.episodes.length as number;

describe('series on the Schedule tab', () => {
  deskFileHooks(shots, (m) => (s = m), () => page);

  test('the series editor: fields edited and saved, refusals in the station’s words, the season drafted to its plan', async () => {
    await openSeries();
    const before = (await api('GET', `/shows/${BREW}/series/1`)).json;
    const aired = before.episodes.filter((e: any) => e.episode.aired_at !== null).length;
    const n = before.episodes.length;
    assert.equal(await text(series().locator('[data-part="aired"]')), `1–${aired} aired`);
    assert.equal(await text(series().locator('[data-part="drafted"]')), `${aired + 1}–${n} drafted`);
    assert.equal(await text(series().locator('[data-when]')), `Mon–Fri 07:00, from ${Number(before.series.starts_on.slice(8))} ${new Date(`${before.series.starts_on}T12:00:00Z`).toLocaleString('en-GB', { month: 'long', timeZone: 'UTC' })}`);
    const season = series().locator('[data-action="draft-season"]');
    assert.equal(await text(season), 'Draft the season · no plan on the series');
    assert.equal(await season.isDisabled(), true);
    assert.equal(await series().getByRole('button', { name: 'Save series' }).isDisabled(), true);
    // Inherited from the show: its host as a chip with initials.
    assert.equal(await text(series().locator('[data-field="hosts"] [data-marker]')), '↑ from the show Set here');
    assert.equal(await text(series().locator('.sr-chip')), 'JB Jo Bright');
    assert.deepEqual(await buttonsNotReachedByTab(page, '[data-panel="calendar.series-editor"]'), []);
    await audit(page, 'the series editor as read');
    await series().locator('[data-field="hosts"]').scrollIntoViewIfNeeded();
    await shootThemes(page, (t) => join(shots, `series-inherited-${t}.png`));

    await series().getByLabel('Series title').fill('autumn 2026');
    await series().getByLabel('Planned episodes').fill(String(n + 2));
    await series().getByRole('button', { name: 'Set here: Hosts' }).click();
    const hosts = series().getByLabel('Hosts', { exact: true });
    assert.equal(await hosts.inputValue(), 'Jo Bright');
    await hosts.fill('Jo Bright, Dr Sam Reed');
    // Unsaved changes hold Esc.
    await series().getByRole('button', { name: 'Clear: Hosts' }).press('Escape');
    assert.match(await toastText(), /^Not closed\. The series has changes that are not saved\./);
    await audit(page, 'the series editor with changes');
    await series().evaluate((e) => e.closest('[data-editor-column]')?.scrollTo(0, 0));
    await shootThemes(page, (t) => join(shots, `series-editor-${t}.png`));

    await series().getByRole('button', { name: 'Save series' }).click();
    await until(() => series().getByRole('button', { name: 'Save series' }).isDisabled(), (d) => d, 'saved, nothing left to save');
    const saved = (await api('GET', `/shows/${BREW}/series/1`)).json.series;
    assert.deepEqual([saved.title, saved.planned_episodes, saved.hosts], ['autumn 2026', n + 2, ['Jo Bright', 'Dr Sam Reed']]);
    assert.equal(await text(series().locator('[data-field="hosts"] [data-marker]')), 'set here Reset to show Clear');
    assert.equal(await text(series().locator('[data-part="next"]')), `${n + 1}, ${n + 2} not yet drafted`);

    // The season: the two left of the plan, then nothing more.
    assert.equal(await text(season), `Draft the season · episodes ${n + 1} to ${n + 2}`);
    await season.click();
    await until(() => text(series().locator('[data-part="drafted"]')), (t) => t === `${aired + 1}–${n + 2} drafted`, 'the season drafted');
    assert.equal(await made(), n + 2);
    assert.equal(await text(season), 'Draft the season · all drafted');
    await series().getByRole('button', { name: 'Create next episode' }).click();
    const foot = series().locator('[data-problem="form"]');
    await foot.waitFor();
    assert.equal(await text(foot), `Series 1 of Morning Brew plans ${n + 2} episodes, and all ${n + 2} are made.`);
    assert.equal(await made(), n + 2);

    // Out of range is the station's to refuse, at the field; Discard changes puts the saved value back.
    const planned = series().getByLabel('Planned episodes');
    await planned.fill('600');
    await series().getByRole('button', { name: 'Save series' }).click();
    const at = series().locator('[data-problem="planned_episodes"]');
    await at.waitFor();
    assert.equal(await text(at), 'Planned episodes are a whole number from 1 to 520.');
    assert.equal(await planned.getAttribute('aria-invalid'), 'true');
    await audit(page, 'the series editor with a refusal');
    await shootThemes(page, (t) => join(shots, `series-refused-${t}.png`));
    await series().getByRole('button', { name: 'Discard changes' }).click();
    assert.equal(await planned.inputValue(), String(n + 2));
  });

  test('a rule of its own, and back to the show’s through the reset form', async () => {
    await openSeries();
    const rule = series().locator('[data-field="rule"]');
    assert.equal(await text(rule.locator('[data-marker]')), '↑ from the show');
    await rule.getByRole('button', { name: 'Set here' }).click();
    await ruleDialog().waitFor();
    assert.equal(await text(ruleDialog().locator('h2').first()), 'When series 1 of Morning Brew airs');
    await ruleDialog().getByLabel('Start, station time').fill('08:00');
    await ruleDialog().getByLabel('End, station time').fill('10:00');
    await page.waitForFunction(() => !document.querySelector('[data-dialog="rule"] [data-save]')?.hasAttribute('disabled'));
    await ruleDialog().locator('[data-save]').click();
    if ((await ruleDialog().getAttribute('data-stage').catch(() => null)) === 'before') await ruleDialog().locator('[data-save]').click();
    await ruleDialog().waitFor({ state: 'detached' });
    await until(() => text(rule.locator('[data-marker]')), (t) => t === 'set here', 'the series has its own rule');
    assert.match(await text(series().locator('[data-when]')), /^Mon–Fri 08:00/);
    assert.equal((await api('GET', `/shows/${BREW}/series/1`)).json.series.rule.start, 8 * 60);

    await rule.getByRole('button', { name: 'Reset to show' }).click();
    await ruleDialog().waitFor();
    assert.equal(await ruleDialog().getAttribute('data-stage'), 'before');
    assert.equal(await text(ruleDialog().locator('[data-plan-title]')), 'Morning Brew, series 1 follows the show again.');
    await ruleDialog().locator('[data-panel="calendar.rule.change"] [data-plan="drafted"]').waitFor();
    await audit(page, 'the rule dialog’s reset form');
    await shootThemes(page, (t) => join(shots, `series-reset-${t}.png`));
    await ruleDialog().locator('[data-save]').click();
    await ruleDialog().waitFor({ state: 'detached' });
    await until(() => text(rule.locator('[data-marker]')), (t) => t === '↑ from the show', 'the series follows the show again');
    const back = (await api('GET', `/shows/${BREW}/series/1`)).json;
    assert.equal(back.series.rule, null);
    // Its drafted episodes moved back to the show's 07:00.
    const drafted = (await s.control('POST', '/schedule', { shows: [] })).episodes[BREW].filter((e: any) => e.aired_at === null);
    assert.ok(drafted.every((e: any) => e.air_at.endsWith('T07:00:00')), JSON.stringify(drafted));
  });

  test('finished shows fold under "Finished", each with why', async () => {
    const once = { starts_on: '2025-06-06', start: 20 * 60, minutes: 60, repeat: { kind: 'once' }, end: { kind: 'never' }, skip: [], moves: [] };
    const weekly = (end: object) => ({ starts_on: '2025-05-02', start: 18 * 60, minutes: 60, repeat: { kind: 'weekly', every: 1, weekdays: [5] }, end, skip: [], moves: [] });
    for (const [slug, name, rule] of [
      ['gone-once', 'Gone Once', once],
      ['summer-nights', 'Summer Nights', weekly({ kind: 'until', until: '2025-08-29' })],
      ['four-fridays', 'Four Fridays', weekly({ kind: 'count', count: 4 })],
    ] as const) {
      const r = await api('PUT', `/shows/${slug}`, { name, step: 'solo', colour_slot: 2, rule });
      assert.equal(r.status, 201, JSON.stringify(r.json));
    }
    await openSchedule();
    assert.equal(await text(list().locator('[data-count]')), '4 with dates to come · 3 finished');
    const fold = list().locator('[data-panel="calendar.finished"]');
    assert.equal(await text(fold.locator('summary')), 'Finished · 3');
    await fold.locator('summary').click();
    const why = async (slug: string) => text(fold.locator(`[data-show="${slug}"] .sh-who`));
    assert.deepEqual([await why('four-fridays'), await why('gone-once'), await why('summer-nights')],
      ['its 4 episodes are made', 'was once, on 6 June', 'ended 29 August']);
    await audit(page, 'the list with its finished shows');
    await list().locator('[data-panel="calendar.finished"]').scrollIntoViewIfNeeded();
    await shootThemes(page, (t) => join(shots, `series-finished-${t}.png`));
    // "Give it new dates…" opens the rule dialog for that show.
    await fold.getByRole('button', { name: 'Give it new dates… Gone Once' }).click();
    await ruleDialog().waitFor();
    assert.equal(await text(ruleDialog().locator('h2').first()), 'When Gone Once airs');
    await ruleDialog().getByRole('button', { name: 'Cancel' }).click();
    await ruleDialog().waitFor({ state: 'detached' });
    // Its Details say why too.
    await fold.getByRole('button', { name: 'Summer Nights', exact: true }).click();
    const rule = page.locator('[data-panel="calendar.show-editor"] [data-rule-short]');
    await until(() => rule.count(), (n) => n === 1, 'the Details of Summer Nights');
    assert.equal(await text(rule), 'Fri 18:00 · Finished: ended 29 August');
  });

  test('a dropped link: the failure is shown, and the editor reads again by itself when the link is back', async () => {
    await openSeries();
    const path = `/api/v1/shows/${BREW}/series/1`;
    const n = await made();
    // The draft is refused while the station restarts, and so is the read after it.
    await s.control('POST', '/next', { path, status: 503, error: 'The station is restarting.' });
    await s.control('POST', '/next', { path, status: 503, error: 'The station is restarting.' });
    await series().getByRole('button', { name: 'Create next episode' }).click();
    await series().locator('[data-problem="load"]').waitFor();
    assert.equal(await text(series().locator('[data-problem="form"]')), 'The station is restarting.');
    assert.equal(await text(series().locator('[data-problem="load"]')), 'The station is restarting.');
    await audit(page, 'the series editor after a failed read');
    await s.control('POST', '/streams/drop');
    await series().locator('[data-problem="load"]').waitFor({ state: 'detached' });
    await series().getByRole('button', { name: 'Create next episode' }).click();
    await until(made, (m) => m === n + 1, 'drafted once the station is back');
    await until(() => text(series().locator('[data-part="drafted"]')), (t) => t.endsWith(`–${n + 1} drafted`), 'the line read again');
  });
});
