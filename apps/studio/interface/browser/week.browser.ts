// The Schedule tab's week in a plain browser tab against the demo station:
// the keys ← → T D W, the day headers and the Day view's strip, drafting and
// skipping a rule date with Undo, a refused drag going back with "Not
// moved"; the busy week after selections that fold it anew, drawn as when
// drawn afresh; a London week seen from New York's zone; axe in three themes and
// screenshots of the quiet week, the busy week, the Day view with lanes and
// the week the clocks go forward.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { openDesk, setUp, shootThemes, type Setup } from './support.ts';
import { addDays, wallTime, weekdayOf } from '../src/lib/zone.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

const toolbar = () => page.locator('[data-panel="calendar.toolbar"]');
const range = () => page.locator('[data-range]').innerText();
const toastText = async () => (await page.locator('[data-panel="schedule-toast"]').innerText()).replace(/\s+/g, ' ').trim();

/** → and the next week loaded. */
async function nextWeek(): Promise<void> {
  const first = await range();
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((r) => document.querySelector('[data-range]')?.textContent !== r && !document.querySelector('.schedule .loading'), first);
}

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
    // Drafting drafts the show's next date. The Sunday Archive starts on
    // Wednesdays next week with nothing drafted, so its first date in the
    // week shown is its next, whatever day and hour the test runs at.
    const zone = s.station.state.zone.zone;
    const today = wallTime(Date.now() + s.station.state.clock_offset_ms, zone).date;
    const monday = addDays(today, 8 - weekdayOf(today));
    await s.control('POST', '/schedule', {
      shows: [{
        slug: 'sunday-archive',
        rule: { starts_on: monday, start: 720, minutes: 60, repeat: { kind: 'weekly', every: 1, weekdays: [3] }, end: { kind: 'never' }, skip: [], moves: [] },
        series: [{ number: 1, rule: null, starts_on: monday, planned_episodes: null }],
        episodes: [],
      }],
    });
    await openWeek();
    await nextWeek();
    const rules = page.locator('.ev.rule');
    await rules.first().waitFor();
    // Counted as dates, not events: a date that crosses midnight is drawn as
    // one part a day (its key ends in @day), as the on-air show's does when
    // the station started after 22:00.
    const ruleDates = () => page.evaluate(() => new Set([...document.querySelectorAll('.ev.rule[data-key]')]
      .map((e) => e.getAttribute('data-key')!.replace(/@\d+$/, ''))).size);
    const datesAre = (n: number) => page.waitForFunction((want) => new Set([...document.querySelectorAll('.ev.rule[data-key]')]
      .map((e) => e.getAttribute('data-key')!.replace(/@\d+$/, ''))).size === want, n);
    const before = await ruleDates();
    await page.locator('.ev.rule[data-key^="rule:sunday-archive:"]').focus();
    await page.keyboard.press('Enter');
    const panel = page.locator('[data-panel="calendar.episode-editor"]');
    await panel.waitFor();
    assert.match(await panel.locator('h2').innerText(), / · not drafted$/);
    await audit(page, 'a rule date’s panel');
    await panel.getByRole('button', { name: 'Draft this episode' }).click();
    await datesAre(before - 1);
    // The station drafts the show's next date: the first of them, which may be this week's.
    assert.equal(await page.locator('[data-panel="schedule-toast"]').count(), 0);
    // Skip the next one: the rule gains the date, and Undo takes it out again.
    await rules.first().click();
    await panel.getByRole('button', { name: 'Skip this date' }).click();
    await page.locator('[data-panel="schedule-toast"]').waitFor();
    assert.match(await toastText(), /^Skipped\. .+ will not air on \w+day \d+ \w+\. Undo ×$/);
    await datesAre(before - 2);
    await page.locator('[data-panel="schedule-toast"]').getByRole('button', { name: 'Undo' }).click();
    await datesAre(before - 1);
  });

  test('a drag the station refuses goes back with "Not moved"; the busy week and the Day view with lanes', async () => {
    await openWeek();
    await nextWeek();
    // A whole block that can be dragged: not a part of one that crosses
    // midnight (key ending in @day), nor the episode on air now, which is
    // the case when the station started after 22:00.
    const key = await page.locator('.ev.ec-draggable:not(.rule):not(.auto):not(.past)[data-key]')
      .evaluateAll((els) => els.map((e) => e.getAttribute('data-key')!).find((k) => !k.includes('@')));
    const ep = page.locator(`[data-key="${key}"]`);
    await ep.evaluate((e) => e.scrollIntoView({ block: 'center' }));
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

  test('the busy week after selections that fold its clashes anew is drawn as the week drawn afresh for the last one', async () => {
    await s.control('POST', '/schedule', { busy_week: true });
    await openWeek();
    await page.locator('.ev.count').first().waitFor();
    /** What each event shows and says, by key; the hidden ones only counted. */
    const drawing = () => page.evaluate(() => {
      const shown = [...document.querySelectorAll<HTMLElement>('.ec-event')].filter((el) => getComputedStyle(el).display !== 'none');
      const props = ['--show-colour', 'inset-inline-start', 'inline-size', 'z-index'];
      return {
        all: document.querySelectorAll('.ec-event').length,
        shown: shown.map((el) => [
          el.getAttribute('data-key'), [...el.classList].sort().join(' '), el.getAttribute('title'), el.getAttribute('aria-pressed'),
          el.getAttribute('tabindex'), el.querySelector('.ec-event-body')?.innerHTML, props.map((p) => el.style.getPropertyValue(p)).join(' | '),
        ].join(' ¶ ')).sort(),
      };
    });
    const keys = await page.$$eval('.ev[data-key^="ep:"]', (els) => els.map((el) => el.getAttribute('data-key')!));
    assert.ok(keys.length > 60);
    let last = '';
    for (const i of [3, 40, 41, 17, 90, 91, 5]) {
      const key = keys[i % keys.length];
      // A block drawn before may be folded away by now; its other parts are pressed instead.
      if (!(await page.$(`[data-key="${key}"]`))) continue;
      await page.$eval(`[data-key="${key}"]`, (el) => (el as HTMLElement).click());
      await page.waitForFunction((k) => document.querySelector(`[data-key="${k}"]`)?.getAttribute('aria-pressed') === 'true', key);
      last = key;
    }
    assert.ok(last);
    assert.equal(await page.locator('.ev[aria-pressed="true"]').count(), await page.locator('.ev.sel').count());
    // The selected block stands above every part it overlaps, however deep its fold.
    const above = await page.evaluate((k) => {
      const sel = document.querySelector<HTMLElement>(`[data-key="${k}"]`)!;
      const top = Number(getComputedStyle(sel).zIndex) || 0;
      const a = sel.getBoundingClientRect();
      return [...document.querySelectorAll<HTMLElement>('.ec-event.ev:not(.count)')]
        .filter((el) => el !== sel && getComputedStyle(el).display !== 'none' && (Number(getComputedStyle(el).zIndex) || 0) >= top)
        .filter((el) => {
          const b = el.getBoundingClientRect();
          return b.left < a.right && a.left < b.right && b.top < a.bottom && a.top < b.bottom;
        })
        .map((el) => el.getAttribute('data-key'));
    }, last);
    assert.deepEqual(above, []);
    // Once its fields are read, the editor lists the last one's clashes.
    const box = page.locator('[data-editor-column] [data-panel="calendar.clash"]');
    await box.waitFor();
    const tip = (await page.locator(`[data-key="${last}"]`).getAttribute('title'))!;
    const text = await box.innerText();
    for (const name of tip.match(/clashes with (.+)\.$/)![1].split(/, | and /)) assert.ok(text.includes(`${name} · `), name);
    const after = await drawing();
    assert.ok(after.all > after.shown.length, 'the parts folded away stay hidden in the grid');
    // Another week and back: every event is drawn anew for the same selection.
    await nextWeek();
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => !!document.querySelector('.ev.count') && !document.querySelector('.schedule .loading'));
    await page.locator(`[data-key="${last}"][aria-pressed="true"]`).waitFor();
    assert.deepEqual(await drawing(), after);
  });

  test('in New York\'s zone, a London block at 02:30 on 8 March 2026 stands and moves at London\'s times; an aired pre-recorded one stays', async () => {
    await s.control('POST', '/clock', { advance_ms: Date.UTC(2026, 2, 4, 12) - Date.now() });
    await s.control('POST', '/schedule', {
      shows: [
        { slug: 'night-shift', rule: null, series: [{ number: 1, rule: null, starts_on: null, planned_episodes: null }],
          episodes: [{ series: 1, number: 1, title: 'Small hours', occurrence: null, aired_at: null, air_at: '2026-03-08T02:30:00', minutes: 60 }] },
        { slug: 'morning-brew', rule: null, series: [{ number: 1, rule: null, starts_on: null, planned_episodes: null }],
          episodes: [{ series: 1, number: 1, title: 'Taped', occurrence: null, aired_at: Date.UTC(2026, 2, 2, 7), air_at: '2026-03-02T07:00:00', minutes: 120, kind: 'prerecorded' }] },
      ],
    });
    page = await s.context.newPage();
    const cdp = await s.context.newCDPSession(page);
    await cdp.send('Emulation.setTimezoneOverride', { timezoneId: 'America/New_York' });
    await page.goto(`${s.station.url}/?token=${s.station.stationKey}`);
    await page.waitForSelector('[data-link="live"]');
    await page.keyboard.press('Control+Digit5');
    const night = page.locator('[data-key="ep:night-shift-s1-e1"]');
    await night.waitFor();
    assert.equal(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone), 'America/New_York');
    assert.match(await night.locator('.sr-only').innerText(), /, 02:30 to 03:30, /);
    await night.evaluate((e) => e.scrollIntoView({ block: 'center' }));
    const col = (await page.locator('.ec-body .ec-day').nth(6).boundingBox())!;
    const box = (await night.boundingBox())!;
    assert.equal(Math.round((box.y - col.y) / 24), 5, 'two and a half hours down the Sunday');
    await page.mouse.move(box.x + box.width / 2, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + 30, { steps: 4 });
    await page.mouse.move(box.x + box.width / 2, box.y + 58, { steps: 4 });
    await page.mouse.up();
    const moved = async () => (await (await fetch(`${s.station.url}/__demo/state`)).json()).episodes['night-shift'][0].air_at;
    for (let i = 0; i < 50 && (await moved()) === '2026-03-08T02:30:00'; i++) await page.waitForTimeout(100);
    assert.equal(await moved(), '2026-03-08T03:30:00');
    // Once the week has loaded again after the move:
    await page.locator('[data-key="ep:night-shift-s1-e1"] .sr-only', { hasText: ', 03:30 to 04:30, ' }).waitFor();
    // The aired pre-recorded episode reads so, and a drag of it changes nothing.
    const taped = page.locator('[data-key="ep:morning-brew-s1-e1"]');
    await taped.evaluate((e) => e.scrollIntoView({ block: 'center' }));
    assert.match(await taped.locator('.sr-only').innerText(), /^Morning Brew, pre-recorded, 07:00 to 09:00, Ep 1 · Taped, aired/);
    const t = (await taped.boundingBox())!;
    await page.mouse.move(t.x + t.width / 2, t.y + 10);
    await page.mouse.down();
    await page.mouse.move(t.x + t.width / 2, t.y + 60, { steps: 5 });
    await page.mouse.up();
    await page.waitForTimeout(300);
    const state = await (await fetch(`${s.station.url}/__demo/state`)).json();
    assert.equal(state.episodes['morning-brew'][0].air_at, '2026-03-02T07:00:00');
    // Three weeks on, the week the clocks go forward.
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.querySelector('[data-range]')?.textContent === '23 – 29 March 2026');
    assert.match(await page.locator('[data-day="6"]').innerText(), /23 h · clocks go forward/);
    await audit(page, 'the week the clocks go forward');
    await shootThemes(page, (t) => join(shots, `week-clock-change-${t}.png`));
  });

  test('two shows at one time: the open one of the fold is dragged, its tab is not and comes forward when pressed', async () => {
    await s.control('POST', '/clock', { advance_ms: Date.UTC(2026, 2, 4, 12) - Date.now() });
    const show = (slug: string, title: string) => ({
      slug, rule: null, series: [{ number: 1, rule: null, starts_on: null, planned_episodes: null }],
      episodes: [{ series: 1, number: 1, title, occurrence: null, aired_at: null, air_at: '2026-03-06T20:00:00', minutes: 60 }],
    });
    await s.control('POST', '/schedule', { shows: [show('night-shift', 'One'), show('morning-brew', 'Two')] });
    await openWeek();
    const airAt = async (slug: string) => (await (await fetch(`${s.station.url}/__demo/state`)).json()).episodes[slug][0].air_at;
    const open = page.locator('[data-key="ep:night-shift-s1-e1"]');
    const tab = page.locator('[data-key="ep:morning-brew-s1-e1"]');
    await open.evaluate((e) => e.scrollIntoView({ block: 'center' }));
    assert.deepEqual(await tab.evaluate((e) => [e.classList.contains('tab'), e.classList.contains('ec-draggable')]), [true, true]);
    /** Presses at (dx, 10) in the event's box and drags an hour down. */
    const drag = async (el: typeof tab, dx: (width: number) => number) => {
      const box = (await el.boundingBox())!;
      await page.mouse.move(box.x + dx(box.width), box.y + 10);
      await page.mouse.down();
      await page.mouse.move(box.x + dx(box.width), box.y + 30, { steps: 4 });
      await page.mouse.move(box.x + dx(box.width), box.y + 58, { steps: 4 });
      await page.mouse.up();
    };
    // The tab's strip shows at the column's end, beside the open block.
    await drag(tab, (w) => w - 6);
    await page.waitForTimeout(400);
    assert.equal(await airAt('morning-brew'), '2026-03-06T20:00:00');
    assert.equal(await page.locator('[data-panel="schedule-toast"]').count(), 0);
    // Pressed, it comes forward and opens; the one it folded under is a tab now.
    const t = (await tab.boundingBox())!;
    await page.mouse.click(t.x + t.width - 6, t.y + 10);
    await page.waitForFunction(() => document.querySelector('[data-key="ep:morning-brew-s1-e1"]')?.getAttribute('aria-pressed') === 'true');
    assert.equal(await tab.evaluate((e) => e.classList.contains('tab')), false);
    assert.equal(await open.evaluate((e) => e.classList.contains('tab')), true);
    // The open one of a fold moves as a whole block does.
    await drag(tab, (w) => w / 3);
    for (let i = 0; i < 50 && (await airAt('morning-brew')) === '2026-03-06T20:00:00'; i++) await page.waitForTimeout(100);
    assert.equal(await airAt('morning-brew'), '2026-03-06T21:00:00');
    assert.equal(await airAt('night-shift'), '2026-03-06T20:00:00');
  });

  test('a rule saved in another window is heard; a failed load keeps the week and loads again when the link is back', async () => {
    await openWeek();
    const show = (await (await fetch(`${s.station.url}/api/v1/shows/morning-brew`, { headers: { authorization: `Bearer ${s.station.stationKey}` } })).json()).show;
    // The week reads itself again once the change is heard.
    const reread = page.waitForResponse((r) => r.url().includes('/api/v1/schedule/episodes'));
    const saved = await fetch(`${s.station.url}/api/v1/shows/morning-brew/rule`, {
      method: 'PUT', headers: { authorization: `Bearer ${s.station.stationKey}`, 'content-type': 'application/json' },
      body: JSON.stringify({ rule: { ...show.rule, start: show.rule.start + 30 }, drafted: 'leave' }),
    });
    assert.equal(saved.status, 200);
    const heard = page.locator('[data-panel="schedule-heard"]');
    await heard.waitFor();
    assert.equal(await heard.innerText(), 'The station changed when Morning Brew airs. The week is up to date.');
    // That read done, the refusal below is the next week's own.
    await reread;
    await page.waitForFunction(() => !document.querySelector('.schedule .loading'));

    const events = await page.locator('.ev').count();
    await s.control('POST', '/next', { status: 503, error: 'The schedule is resting.', path: '/api/v1/schedule/episodes' });
    await page.keyboard.press('ArrowRight');
    const alert = page.locator('[data-load-error]');
    await alert.waitFor();
    assert.equal(await alert.innerText(), 'The schedule is resting.');
    assert.equal(await alert.getAttribute('role'), 'alert');
    assert.ok((await page.locator('.ev').count()) > 0, 'the week stays drawn');
    await s.control('POST', '/streams/drop');
    await alert.waitFor({ state: 'detached' });
    assert.ok(events > 0);
  });
});
