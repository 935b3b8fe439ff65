// The rule dialog in a plain browser tab against the demo station, on its
// test page: the clock row, skipping and moving by keys, saves with a
// change plan, someone else's change, an older station, a lost station,
// names and keys, and screenshots in the three themes.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { fern, FERN, NOW, weekly } from '../../../demo-station/test/fixtures.ts';
import { RULE_FLOWS } from '../e2e/rule-flows.ts';
import { audit } from './axe.ts';
import { pageDriver, setUp, signIn, type Setup } from './support.ts';
import { buildTestPages, RULE_PAGE } from './test-pages.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');
const ARCHIVE = 'sunday-archive';
const DIALOG = '[data-dialog="rule"]';
const SUMMARY = '[data-panel="calendar.rule.summary"]';

let s: Setup;
const pages: Page[] = [];

/**
 * Fern as in the station's fixtures; Morning Brew on Saturdays 20:30 to
 * 22:00; the Sunday Archive from 01:00 to 03:00 on Sundays over the clock
 * change, overlapping Night Shift from 00:30.
 */
async function fixture(version = '1.1.0'): Promise<void> {
  await s.control('POST', '/reset');
  await s.control('POST', '/clock', { advance_ms: NOW - Date.now() });
  await s.control('POST', '/station', { version });
  await s.control('POST', '/schedule', {
    shows: [
      fern(),
      { slug: 'morning-brew', rule: weekly(6, '2026-03-07', 1230, 90), episodes: [] },
      { slug: ARCHIVE, rule: weekly(7, '2026-03-08', 60, 120), episodes: [] },
      { slug: 'night-shift', rule: weekly(7, '2026-03-08', 30, 60), episodes: [] },
    ],
  });
}

/**
 * A fresh tab on the test page with the dialog open for `slug`, in a theme,
 * with the list or the full choices as the last editor left them.
 */
async function open(slug: string, token = s.station.stationKey, { theme = 'dark', mode = 'list' } = {}): Promise<Page> {
  const page = await s.context.newPage();
  pages.push(page);
  await page.addInitScript(([t, m]) => {
    localStorage.setItem('quillfern.theme', t);
    for (const who of ['station', 'acc-rowan']) localStorage.setItem(`quillfern.rule.mode.${who}`, m);
  }, [theme, mode]);
  await page.goto(`${s.station.url}${RULE_PAGE}?token=${token}&rule=${slug}`);
  await page.waitForSelector(`${DIALOG} [data-panel="calendar.rule"]`);
  return page;
}

const text = (page: Page, css: string) => page.$eval(css, (e) => (e as HTMLElement).innerText.replace(/\s+/g, ' ').trim());
const summaryHas = (page: Page, words: string) =>
  page.waitForFunction(([css, w]) => document.querySelector(css)?.textContent?.includes(w), [SUMMARY, words] as const);
const row = (on: string) => `[data-row="${on}"]`;
const state = async () => (await s.control('GET', '/state')) as any;

describe('the rule dialog in a plain browser', () => {
  before(async () => {
    s = await setUp({ width: 1400, height: 900 }, await buildTestPages());
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(() => fixture());
  afterEach(async () => {
    for (const p of pages.splice(0)) await p.close();
  });

  test('a weekly show over the last Sunday of March shows its clock row, its clash and the clear time', async () => {
    const page = await open(ARCHIVE);
    await page.waitForSelector(row('2026-03-29'));
    const clock = await text(page, row('2026-03-29'));
    assert.match(clock, /Sun 29 Mar 02:00–04:00/);
    assert.match(clock, /CLOCKS FORWARD · 01:00 does not happen/);
    await summaryHas(page, 'Every date overlaps Night Shift (00:30 to 01:30) by 30 minutes.');
    await audit(page, 'the rule dialog with a clash and a clock change');
    assert.equal(await page.getAttribute('[data-day="2026-03-29"]', 'aria-label'), 'Sunday 29 March: clashes with Night Shift');
    await page.click('text=Try 01:30 to 03:30');
    await page.waitForFunction(() => !document.querySelector('.rl-row.clash'));
    assert.deepEqual(await page.$$eval('.rl-time-input', (els) => els.map((e) => (e as HTMLInputElement).value)), ['01:30', '03:30']);
  });

  test('skip, put back and move by keys; Move… keeps the episodes in order', async () => {
    const page = await open(FERN);
    await page.waitForSelector(row('2026-03-06'));
    await page.focus(row('2026-03-06'));
    await page.keyboard.press('s');
    await page.waitForSelector(`${row('2026-03-06')}.skipped`);
    assert.match(await text(page, row('2026-03-06')), /Skipped Put back/);
    await page.keyboard.press('s');
    await page.waitForSelector(`${row('2026-03-06')}:not(.skipped)`);
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-row')), '2026-03-13');
    await page.keyboard.press('m');
    await page.fill('[data-move="2026-03-13"] input >> nth=0', '2026-03-21');
    await page.keyboard.press('Enter');
    assert.equal(await text(page, '[data-problem="move"]'), 'Keep it between 6 March and 20 March, so the episodes stay in order.');
    await page.fill('[data-move="2026-03-13"] input >> nth=0', '2026-03-14');
    await page.fill('[data-move="2026-03-13"] input >> nth=1', '21:00');
    await page.keyboard.press('Enter');
    await page.waitForSelector(row('2026-03-14'));
    assert.match(await text(page, row('2026-03-14')), /Ep 6 Sat 14 Mar 21:00–22:00 .*Moved · was Fri 13 Mar.*Back to the rule/);
    await page.click(`${row('2026-03-14')} >> text=Back to the rule`);
    await page.waitForSelector(row('2026-03-13'));
  });

  for (const drafted of ['move', 'leave'] as const) {
    test(`a save with a change plan, ${drafted === 'move' ? 'moving' : 'leaving'} the drafted episodes`, async () => {
      const page = await open(FERN);
      await page.fill('[data-panel="calendar.rule"] input >> nth=0', '2026-03-07');
      await summaryHas(page, 'Every week on Saturday');
      await page.waitForSelector('[data-save]:text("Save…")');
      assert.equal(await text(page, '[data-lead]'), '4 episodes have aired since 6 February. They are not changed.');
      await page.click('[data-save]');
      await page.waitForSelector('[data-stage="before"]');
      if (drafted === 'move') await audit(page, 'before you save, the change plan');
      assert.equal(await text(page, '[data-plan-title]'), 'Live from the Fern: Every week on Saturday, 20:00–21:00');
      const plan = await text(page, '[data-panel="calendar.rule.change"]');
      assert.match(plan, /4 aired\. Not changed: what was broadcast is not rewritten\./);
      assert.match(plan, /2 drafted, on the old dates\. Ep 5 Fri 6 Mar → Sat 7 Mar Conflict Morning Brew 20:30 to 22:00 Ep 6 Fri 13 Mar → Sat 14 Mar/);
      assert.match(plan, /1 moved by hand\. Ep 7 Sat 21 Mar, 18:30\. It stays where you put it\./);
      if (drafted === 'leave') await page.check('text=Leave them where they are');
      assert.equal(await text(page, '[data-save]'), drafted === 'move' ? 'Save and move 2 episodes' : 'Save, and leave them');
      await page.click('[data-save]');
      await page.waitForSelector(DIALOG, { state: 'detached' });
      const eps = (await state()).episodes[FERN].slice(4).map((e: any) => [e.number, e.air_at, e.occurrence]);
      assert.deepEqual(eps, drafted === 'move'
        ? [[5, '2026-03-07T20:00:00', '2026-03-07'], [6, '2026-03-14T20:00:00', '2026-03-14'], [7, '2026-03-21T18:30:00', null]]
        : [[5, '2026-03-06T20:00:00', null], [6, '2026-03-13T20:00:00', null], [7, '2026-03-21T18:30:00', null]]);
      assert.equal((await state()).shows.find((x: any) => x.slug === FERN).rule.repeat.weekdays[0], 6);
    });
  }

  test('another window\'s save is told while the dialog is open; this window\'s own is not', async () => {
    const here = await open(FERN);
    const rowan = await signIn(s.station, 'rowan', DEMO_PASSWORD);
    const there = await open(FERN, rowan);
    await there.fill('[data-panel="calendar.rule"] input >> nth=1', '21:00');
    await there.fill('[data-panel="calendar.rule"] input >> nth=2', '22:00');
    await there.waitForSelector('[data-save]:text("Save…"):not([disabled])');
    await s.control('POST', '/schedule', { save_answer_delay_ms: 1500 });
    await there.click('[data-save]');
    await there.click('[data-stage="before"] [data-save]');
    await here.waitForSelector('[data-other-change]');
    assert.equal(await text(here, '[data-other-change]'), 'Rowan Hale changed when Live from the Fern airs. Saving puts this rule in its place.');
    // The saving window has had its own notice by now, and says nothing of it.
    await there.waitForFunction(() => document.querySelector('[data-stage]') === null
      || [...document.querySelectorAll('[data-other-change]')].length === 0);
    assert.equal(await there.$('[data-other-change]'), null);
    await there.waitForSelector(DIALOG, { state: 'detached' });
  });

  test('a 1.0.3 station offers only the weekly time, and saves it as the show\'s slot', async () => {
    await fixture('1.0.3');
    const page = await open(FERN);
    assert.equal(await text(page, '.rl-weekly-only'), 'This station keeps a weekly time only. Update it for other patterns.');
    const choices = await page.$$eval('[data-choice]', (els) => els.map((e) => `${e.getAttribute('data-choice')}:${(e as HTMLButtonElement).disabled}`));
    assert.deepEqual(choices, ['once:true', 'weekly:false', 'monthly_nth:true', 'yearly:true', 'dates:true']);
    assert.equal(await page.$('.rl-ends'), null);
    assert.equal(await page.$('[data-panel="calendar.rule.preview"]'), null);
    await audit(page, 'the rule dialog on a station that keeps a weekly time only');
    await page.fill('[data-panel="calendar.rule"] input >> nth=1', '21:30');
    await page.fill('[data-panel="calendar.rule"] input >> nth=2', '22:30');
    await page.click('[data-save]:not([disabled])');
    await page.waitForSelector(DIALOG, { state: 'detached' });
    const rule = (await state()).shows.find((x: any) => x.slug === FERN).rule;
    assert.deepEqual([rule.start, rule.minutes, rule.repeat.weekdays], [1290, 60, [5]]);
  });

  test('a station out of reach keeps the answers, says so, and comes back by itself', async () => {
    const page = await open(FERN);
    await summaryHas(page, 'Every week on Friday');
    await s.control('POST', '/next', { path: '/api/v1/schedule/rule/preview', status: 503 });
    await page.fill('[data-panel="calendar.rule"] input >> nth=2', '21:30');
    await page.waitForSelector('[data-unreachable]');
    assert.equal(await text(page, '[data-unreachable]'), 'The station cannot be reached, so the dates cannot be shown. Your answers are kept. Try again');
    assert.equal(await page.getAttribute('[data-save]', 'title'), 'The station cannot be reached.');
    await audit(page, 'the rule dialog with the station out of reach');
    // Still answering: the length follows the times.
    await page.fill('[data-panel="calendar.rule"] input >> nth=2', '22:00');
    assert.equal(await text(page, '[data-length]'), '2 hours');
    await s.control('POST', '/streams/drop', {});
    await page.waitForSelector('[data-unreachable]', { state: 'detached' });
    await summaryHas(page, 'Every week on Friday, 20:00–22:00');
  });

  test('every control has a name and the questions, the days and the dates are reached by keys', async () => {
    const page = await open(FERN);
    await page.waitForSelector(row('2026-03-06'));
    await audit(page, 'the rule dialog, quick choices');
    await page.click('text=More choices…');
    await page.waitForSelector('[data-group="weekly"][aria-checked="true"]');
    await page.focus('[data-group="weekly"]');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('[data-group="monthly"][aria-checked="true"]');
    await page.keyboard.press('End');
    await page.waitForSelector('[data-group="dates"][aria-checked="true"]');
    await audit(page, 'the rule dialog, chosen dates');
    await page.focus('[data-day="2026-03-06"]');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press(' ');
    await page.waitForSelector('[data-chip="2026-03-07"]');
    assert.equal(await page.getAttribute('[data-chip="2026-03-07"] button', 'aria-label'), 'Remove Saturday 7 March');
    const reached: string[] = [];
    await page.focus('[data-panel="calendar.rule"] input >> nth=0');
    for (let i = 0; i < 40; i++) {
      reached.push(await page.evaluate(() => {
        const e = document.activeElement as HTMLElement;
        return e.getAttribute('data-day') ? 'day' : e.getAttribute('data-row') ? 'row' : e.getAttribute('aria-label') ?? e.textContent?.trim() ?? '';
      }));
      await page.keyboard.press('Tab');
    }
    for (const want of ['15 minutes earlier', 'Chosen dates', 'Remove Friday 6 March', 'day', 'row', 'Cancel']) {
      assert.ok(reached.includes(want), `${want} is reached by Tab: ${reached.join(' | ')}`);
    }
  });

  test('Esc leaves a field, then asks before discarding answers', async () => {
    const page = await open(FERN);
    await page.fill('[data-panel="calendar.rule"] input >> nth=1', '19:00');
    await page.keyboard.press('Escape');
    assert.ok(await page.$(DIALOG));
    await page.keyboard.press('Escape');
    await page.waitForSelector('text=Discard these changes?');
    await audit(page, 'discard the rule changes');
    assert.match(await page.textContent('body') ?? '', /Nothing has been saved\./);
    await page.click('text=Keep editing');
    await page.click('text=Cancel');
    await page.click('text=Discard the changes');
    await page.waitForSelector(DIALOG, { state: 'detached' });
  });

  test('a refused save goes back to the questions with the station\'s words; ⏎ away from the controls saves', async () => {
    const page = await open(FERN);
    await page.fill('[data-panel="calendar.rule"] input >> nth=1', '21:00');
    await page.fill('[data-panel="calendar.rule"] input >> nth=2', '22:00');
    await page.waitForSelector('[data-save]:text("Save…"):not([disabled])');
    await s.control('POST', '/next', { path: `/api/v1/shows/${FERN}/rule`, status: 409, error: 'The schedule is being rebuilt. Try again in a minute.' });
    await page.click('[data-save]');
    await page.click('[data-stage="before"] [data-save]');
    await page.waitForSelector('[data-error]');
    assert.equal(await text(page, '[data-error]'), 'The schedule is being rebuilt. Try again in a minute.');
    assert.equal(await page.getAttribute('[data-stage]', 'data-stage'), 'questions');
    // ⏎ on the dialog itself, outside buttons and fields, is Save.
    await page.focus('dialog');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-stage="before"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector(DIALOG, { state: 'detached' });
    assert.equal((await state()).shows.find((x: any) => x.slug === FERN).rule.start, 21 * 60);
  });

  for (const theme of ['dark', 'light', 'night']) {
    test(`screenshots in ${theme}: the quick choices, the full choices with a clash and a clock change, the change plan`, async () => {
      const list = await open(FERN, s.station.stationKey, { theme });
      await list.waitForSelector(row('2026-03-06'));
      await list.screenshot({ path: join(shots, `rule-list-${theme}.png`) });
      const full = await open(ARCHIVE, s.station.stationKey, { theme, mode: 'full' });
      await full.waitForSelector(row('2026-03-29'));
      await full.waitForSelector('[data-group="weekly"][aria-checked="true"]');
      await full.screenshot({ path: join(shots, `rule-full-${theme}.png`) });
      await list.fill('[data-panel="calendar.rule"] input >> nth=0', '2026-03-07');
      await list.waitForSelector('[data-save]:text("Save…"):not([disabled])');
      await list.click('[data-save]');
      await list.waitForSelector('[data-stage="before"]');
      await list.screenshot({ path: join(shots, `rule-plan-${theme}.png`) });
    });
  }
});

describe('the rule flows, on the test page', () => {
  before(async () => {
    s = await setUp({ width: 1400, height: 900 }, await buildTestPages());
  });
  after(() => s?.close());
  afterEach(async () => {
    for (const p of pages.splice(0)) await p.close();
  });

  for (const [name, flow] of Object.entries(RULE_FLOWS)) {
    test(name, async () => {
      let page: Page | null = null;
      await flow(pageDriver(() => page!), s.station, async (slug) => {
        page = await open(slug);
      });
    });
  }
});
