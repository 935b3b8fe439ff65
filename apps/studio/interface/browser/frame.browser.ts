// The studio frame in a plain browser tab against the demo station: tabs
// and their keys, the step and its menu, "Show everything", the window mode,
// the bar's notices, and screenshots of the bar at each step and theme.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { setUp, signIn, until, type Setup } from './support.ts';
import { audit } from './axe.ts';
import { stationSetsStep as setStep } from '../e2e/demo.ts';

const LIVE = '[data-link="live"]';
const SHOW = 'live-from-the-fern';
const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

/** A fresh tab (so a fresh session storage) on the studio, signed in with `token`. */
async function open(token: string, query = ''): Promise<Page> {
  await page?.close();
  page = await s.context.newPage();
  await page.goto(`${s.station.url}/?token=${token}${query}`);
  await page.waitForSelector(LIVE);
  return page;
}

async function reload(): Promise<void> {
  await page.reload();
  await page.waitForSelector(LIVE);
}

/** What another client does at the station: move the show's step with the station key. */
const stationSetsStep = (step: string) => setStep(s.station, step);

const shownStep = () => page.getAttribute('[data-panel="studio.step"] [data-step]', 'data-step');
const tabs = () => page.$$eval('nav[aria-label="Studio"] [data-tab]', (els) => els.map((e) => e.getAttribute('data-tab')));
const currentTab = () => page.getAttribute('nav[aria-label="Studio"] [aria-current="page"]', 'data-tab');
const surface = () => page.getAttribute('html', 'data-surface');

async function waitStep(step: string): Promise<void> {
  await page.waitForSelector(`[data-panel="studio.step"] [data-step="${step}"]`);
}

/** Whatever in the bar overlaps, runs off the window, or overflows the bar. */
function barProblems(): Promise<string[]> {
  return page.evaluate(() => {
    const bar = document.querySelector('[data-panel="studio.frame"]')!;
    const items = [...bar.children].filter((e) => !e.classList.contains('spacer') && e.getClientRects().length > 0);
    const boxes = items.map((e) => ({ name: e.className.split(' ')[0], r: e.getBoundingClientRect() }));
    const problems: string[] = [];
    if (bar.scrollWidth > bar.clientWidth) problems.push('the bar overflows');
    boxes.forEach((a, i) => {
      if (a.r.left < 0 || a.r.right > window.innerWidth) problems.push(`${a.name} runs off the window`);
      for (const b of boxes.slice(i + 1)) {
        if (a.r.left < b.r.right && b.r.left < a.r.right && a.r.top < b.r.bottom && b.r.top < a.r.bottom) problems.push(`${a.name} overlaps ${b.name}`);
      }
    });
    return problems;
  });
}

describe('the studio frame in a plain browser', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 800 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(() => s.control('POST', '/reset'));
  afterEach(async () => {
    await page?.close();
  });

  test('tabs follow their keys and the step; Settings shows the sections the rights allow', async () => {
    await open(s.station.stationKey);
    await waitStep('callers');
    assert.deepEqual(await tabs(), ['desk', 'carts', 'schedule', 'settings']);
    assert.equal(await currentTab(), 'desk');
    assert.equal(await surface(), 'desk');
    for (const [key, tab] of [['3', 'carts'], ['5', 'schedule'], ['1', 'desk']]) {
      await page.keyboard.press(`Control+Digit${key}`);
      assert.equal(await currentTab(), tab);
      assert.equal(await surface(), tab);
    }
    assert.equal(await page.textContent('[data-tab="carts"]'), 'Carts ⌃3');
    await audit(page, 'the studio frame on the Carts tab');

    await page.click('[data-tab="settings"]');
    await page.waitForSelector('h1:text("Settings")');
    assert.equal(await currentTab(), 'settings');
    assert.equal(await surface(), 'desk');
    assert.equal((await page.textContent('.settings header button'))?.trim(), 'Back to the desk ⌃1');
    await audit(page, 'the Settings page');
    const slots = () => page.$$eval('.settings [data-slot]', (els) => els.map((e) => e.getAttribute('data-slot')));
    assert.deepEqual(await slots(), ['updates', 'staff', 'own-studios', 'time-zone', 'icecast', 'api-tokens', 'rtmp', 'chat-pictures', 'retention']);
    // Plain keys belong to the page's forms in Settings; Ctrl keys still reach the studio.
    await page.keyboard.press('Escape');
    assert.ok(await page.$('.settings'));
    await page.keyboard.press('Control+Digit3');
    assert.equal(await page.$('.settings'), null);
    assert.equal(await currentTab(), 'carts');

    // A presenter's Settings: the updates, their show, retention.
    await open(await signIn(s.station, 'pat', DEMO_PASSWORD));
    await page.click('[data-tab="settings"]');
    // Settings is loaded the first time it is shown.
    await until(slots, (x) => x.length > 0, 'the presenter’s Settings');
    assert.deepEqual(await slots(), ['updates', 'your-show', 'retention']);
    await page.click('.settings header button');
    assert.equal(await currentTab(), 'desk');
  });

  test('at Solo the Screener tab is hidden, and its key is refused with the step note once', async () => {
    await stationSetsStep('solo');
    await open(s.station.stationKey);
    await waitStep('solo');
    assert.deepEqual(await tabs(), ['desk', 'carts', 'schedule', 'settings']);
    await page.keyboard.press('Control+Digit2');
    const note = await page.waitForSelector('[data-note="step"]');
    assert.match((await note.textContent()) ?? '', /The Screener tab is off at Solo\s*This show runs at Solo, so nobody is on the phones\. The Screener tab comes with Full\./);
    await audit(page, 'the desk at Solo with the step note');
    assert.equal(await currentTab(), 'desk');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-note="step"]', { state: 'detached' });
    // The chat key is the Screener tab's too; told once, it is refused without a word.
    await page.keyboard.press('Control+Digit4');
    await page.keyboard.press('Control+Digit2');
    await page.waitForTimeout(200);
    assert.equal(await page.$('[data-note="step"]'), null);
    assert.equal(await currentTab(), 'desk');
  });

  test('leaving Full while on the Screener tab moves the window to the Desk', async () => {
    await stationSetsStep('full');
    await open(s.station.stationKey);
    await waitStep('full');
    await page.keyboard.press('Control+Digit2');
    assert.equal(await currentTab(), 'screener');
    assert.equal(await surface(), 'screener');
    await stationSetsStep('callers');
    await waitStep('callers');
    assert.equal(await currentTab(), 'desk');
    assert.equal(await surface(), 'desk');
    assert.deepEqual(await tabs(), ['desk', 'carts', 'schedule', 'settings']);
  });

  test('the step menu moves the show, and every window sees the move on its stream', async () => {
    const other = await s.context.newPage();
    try {
      await other.goto(`${s.station.url}/?token=${s.station.stationKey}`);
      await other.waitForSelector('[data-panel="studio.step"] [data-step="callers"]');
      await open(s.station.stationKey);
      const control = page.locator('[data-panel="studio.step"] button.control');
      assert.equal(await control.getAttribute('aria-label'), 'Step: Callers, 3 of 4. Change the step');
      assert.equal(await control.getAttribute('title'), 'The step of Live from the Fern');
      await control.click();
      const menu = page.locator('[data-panel="studio.step.menu"]');
      assert.equal(await menu.locator('h2').textContent(), 'Step for Live from the Fern');
      assert.equal(await menu.locator('.tag').count(), 1);
      assert.equal(await page.$('[data-changes]'), null);

      // Down to Solo and back up: the pick stops at the ends.
      for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowUp');
      assert.equal(await menu.locator('input:checked').getAttribute('value'), 'solo');
      const lines = await menu.locator('[data-changes] li').allTextContents();
      assert.equal(await menu.locator('[data-changes] .heading').textContent(), 'Moving to Solo, at once:');
      assert.deepEqual(lines, [
        'The call-in page says the lines are closed.',
        'Sam from Leeds is waiting: they are told the lines have closed.',
        'Invite someone… and the Not on air row go: no guest can join by link.',
        'Ria Moss stays until you end their pass. Nobody new can join.',
        'Dump goes off.',
      ]);
      await page.screenshot({ path: join(shots, 'frame-step-menu-down.png') });
      await audit(page, 'the step menu with a move down');
      for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowDown');
      assert.equal(await menu.locator('input:checked').getAttribute('value'), 'full');
      assert.equal(await page.textContent('[data-panel="studio.step.menu"] .buttons .primary'), 'Move to Full ⏎');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-panel="studio.step.menu"]', { state: 'detached' });
      await waitStep('full');
      assert.deepEqual(await tabs(), ['desk', 'screener', 'carts', 'schedule', 'settings']);
      // The other window hears it from the station.
      await other.waitForSelector('[data-panel="studio.step"] [data-step="full"]');
      assert.equal(s.station.state.view.step?.step, 'full');
    } finally {
      await other.close();
    }
  });

  test('a refused step change keeps the step and shows the station’s words; a screener’s menu is locked', async () => {
    await open(s.station.stationKey);
    await page.click('[data-panel="studio.step"] button.control');
    await page.keyboard.press('ArrowDown');
    await s.control('POST', '/next', { path: `/api/v1/shows/${SHOW}/step`, status: 409, error: 'The show is ending.' });
    await page.click('[data-panel="studio.step.menu"] .primary');
    assert.equal(await page.textContent('[data-panel="studio.step.menu"] .problem'), 'The show is ending.');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="studio.step.menu"]', { state: 'detached' });
    assert.equal(await shownStep(), 'callers');
    assert.equal(s.station.state.view.step?.step, 'callers');

    await open(await signIn(s.station, 'sky', DEMO_PASSWORD));
    await page.click('[data-panel="studio.step"] button.control');
    const lock = 'Locked: only Pat Quill, a producer or an admin can change Live from the Fern’s step.';
    await page.waitForFunction((text) => document.querySelector('[data-panel="studio.step.menu"] .lock')?.textContent?.trim() === text, lock);
    assert.equal(await page.locator('[data-panel="studio.step.menu"] input:disabled').count(), 4);
    await audit(page, 'the locked step menu');
    assert.match((await page.textContent('[data-panel="studio.step.menu"] .lead')) ?? '', /^On air now, at Callers\. Pat Quill, a producer or an admin can change the step\./);
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.$('[data-changes]'), null);
  });

  test('"Show everything" opens the Screener tab for now, and ends when another show comes on air', async () => {
    await stationSetsStep('solo');
    await open(s.station.stationKey);
    await waitStep('solo');
    await page.click('text=Show everything');
    const banner = page.locator('[data-panel="studio.step.banner"]');
    assert.equal((await banner.textContent())?.replace(/\s+/g, ' ').trim(),
      'Back to Solo Showing everything for now. Live from the Fern still runs at Solo, so the parts marked off at Solo stay switched off. To switch one on, move the show up a step.');
    await page.screenshot({ path: join(shots, 'frame-show-everything.png') });
    await audit(page, 'the studio with everything shown');
    await page.keyboard.press('Control+Digit2');
    assert.equal(await currentTab(), 'screener');
    await banner.locator('button').click();
    assert.equal(await currentTab(), 'desk');
    assert.equal(await banner.count(), 0);

    await page.click('text=Show everything');
    await s.control('POST', '/on-air', { slug: 'night-shift' });
    await page.waitForSelector('[data-panel="studio.step.banner"]', { state: 'detached' });
    assert.equal(await page.getAttribute('[data-panel="studio.step"] button.control', 'title'), 'The step of Night Shift');
  });

  test('a presenter whose show is not on air gets a preparing window, which a reload keeps as it is', async () => {
    await s.control('POST', '/on-air', { slug: 'morning-brew' });
    const pat = await signIn(s.station, 'pat', DEMO_PASSWORD);
    await open(pat);
    const control = page.locator('[data-panel="studio.prepare"] button');
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="preparing"]');
    assert.equal(await control.getAttribute('aria-label'), 'This window: Preparing. Change it');
    const banner = page.locator('[data-panel="studio.prepare.banner"]');
    assert.equal((await banner.locator('p').first().textContent())?.trim(),
      'This window is preparing. Morning Brew is on air: follow it here. Nothing in this window changes what is on air; the Schedule tab and Settings work as usual.');
    assert.equal(s.station.state.keys.find((k) => k.token === pat)?.preparing, true);
    await page.screenshot({ path: join(shots, 'frame-preparing.png') });
    await audit(page, 'a preparing window with its banner');
    // No banner on the Schedule tab, where the window works as usual.
    await page.keyboard.press('Control+Digit5');
    assert.equal(await banner.count(), 0);
    await page.keyboard.press('Control+Digit1');

    await reload();
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="preparing"]');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('quillfern.prepare.settled')), 'acc-pat');

    // Back to Live through the menu, with Live picked and the question asked.
    await banner.locator('button').click();
    const menu = page.locator('[data-panel="studio.prepare.menu"]');
    assert.equal(await menu.locator('input:checked').getAttribute('value'), 'live');
    assert.deepEqual(await menu.locator('[data-changes] li').allTextContents(), [
      'Morning Brew is on air. This window’s keys and buttons will act on it at once: they put people on air, mute them, fire carts and end the show.',
      'Switch when you are taking over the desk. To get your own show ready, keep preparing.',
    ]);
    await page.screenshot({ path: join(shots, 'frame-prepare-menu.png') });
    await audit(page, 'the window-mode menu');
    assert.equal((await menu.locator('.primary').textContent())?.trim(), 'Switch to Live ⏎');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="live"]');
    assert.equal(await menu.count(), 0);
    assert.equal(await banner.count(), 0);

    // Settled for this window: a reload leaves it live.
    await reload();
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="live"]');
    await page.waitForTimeout(300);
    assert.equal(await page.getAttribute('[data-panel="studio.prepare"] button', 'data-mode'), 'live');
    assert.equal(s.station.state.keys.find((k) => k.token === pat)?.preparing, false);

    // Another window (a fresh session storage) decides for itself.
    await open(pat);
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="preparing"]');
  });

  test('a presenter whose own show is on air stays live, and can switch to Preparing from the menu', async () => {
    await open(await signIn(s.station, 'pat', DEMO_PASSWORD));
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="live"]');
    await page.waitForFunction(() => sessionStorage.getItem('quillfern.prepare.settled') === 'acc-pat');
    await page.click('[data-panel="studio.prepare"] button');
    await page.keyboard.press('ArrowDown');
    const menu = page.locator('[data-panel="studio.prepare.menu"]');
    assert.equal(await menu.locator('[data-changes] .heading').textContent(), 'Switching to Preparing:');
    await menu.locator('.primary').click();
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="preparing"]');
    assert.equal((await page.locator('[data-panel="studio.prepare.banner"] p').first().textContent())?.trim(),
      'Live from the Fern is on air, and this window is still preparing. Switch it to Live to drive the desk.');
    await page.click('[data-panel="studio.prepare.banner"] button.primary');
    await page.waitForSelector('[data-panel="studio.prepare"] [data-mode="live"]');
  });

  test('the bar tells an unfinished setup and another station version, and the link state', async () => {
    await s.control('POST', '/station', { version: '1.0.4', setup: { status: 'pending', missing: ['Station time zone', 'Outputs'] } });
    await open(s.station.stationKey);
    const setup = page.getByRole('button', { name: 'Finish the station’s setup' });
    assert.equal(await setup.getAttribute('title'), 'Still to set: Station time zone, Outputs');
    await setup.click();
    const note = page.locator('[data-panel="desk.toast"] [data-note]');
    assert.match((await note.textContent()) ?? '', new RegExp(`The station’s setup is not finished\\s*Open ${s.station.url}/setup/ in your browser and sign in as an admin \\(the address is copied\\)\\. Still to set: Station time zone, Outputs\\.`));

    const version = page.locator('[data-station-version]');
    assert.equal(await version.getAttribute('data-station-version'), '1.0.4');
    assert.equal(await version.getAttribute('title'),
      'This studio app is Quillfern 1.1.0.\nThe station runs 1.0.4, older than this app: what it does not have yet is hidden or switched off here.');
    assert.deepEqual(await barProblems(), []);
    await page.screenshot({ path: join(shots, 'frame-setup-and-version.png') });
    await audit(page, 'the bar with an unfinished setup, another version and the setup note');

    await s.control('POST', '/streams/drop');
    const lost = await page.waitForSelector('[data-link="lost"]');
    assert.match((await lost.textContent()) ?? '', /Control plane\s+not connected/);
    await audit(page, 'the bar with the link lost');
    await page.waitForSelector(LIVE, { timeout: 10000 });
  });

  test('panel tags and the audit name each panel and what it covers', async () => {
    await open(s.station.stationKey, '&audit=1');
    await page.click('[data-panel="studio.step"] button.control');
    await page.waitForFunction(() => /studio\.step\.menu/.test(document.querySelector('[data-audit]')?.textContent ?? ''));
    const audit = (await page.textContent('[data-audit]'))!.split('\n');
    assert.match(audit[0], /^plates \d+$/);
    for (const name of ['studio.frame', 'studio.step', 'studio.step.menu']) {
      assert.ok(audit.some((l) => l.startsWith(`${name} `)), `${name} in ${audit.join(' | ')}`);
    }
    assert.ok(await page.$('[data-tag="studio.step.menu"]'));
    await page.screenshot({ path: join(shots, 'frame-audit.png') });

    // At 130 %, where the bar is crowded: each tag the box calls clear covers no control, no
    // link state and no other tag, and no tag lies over another.
    await page.evaluate(() => localStorage.setItem('quillfern.zoom', '1.3'));
    await open(s.station.stationKey, '&audit=1');
    await page.click('[data-panel="studio.step"] button.control');
    await page.waitForFunction(() => /studio\.step\.menu/.test(document.querySelector('[data-audit]')?.textContent ?? ''));
    await page.waitForTimeout(200);
    const truth = await page.evaluate(`(() => {
      const box = (el) => el.getBoundingClientRect();
      const over = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      const tags = [...document.querySelectorAll('[data-tag]')];
      const things = [...document.querySelectorAll('button, a[href], input, select, textarea, summary, [role="button"], [data-link]')]
        .filter((el) => el.getClientRects().length > 0 && !el.closest('.panel-tags'));
      const lines = document.querySelector('[data-audit]').textContent.split('\\n').slice(1);
      const wrong = [];
      for (const tag of tags) {
        const name = tag.getAttribute('data-tag');
        const said = lines.find((l) => l.startsWith(name + ' '));
        const covered = things.filter((el) => over(box(tag), box(el))).length
          + tags.filter((t) => t !== tag && over(box(tag), box(t))).length;
        if (said === name + ' clear' && covered > 0) wrong.push(name + ' is called clear but covers ' + covered);
        for (const other of tags) if (other !== tag && over(box(tag), box(other))) wrong.push(name + ' lies over ' + other.getAttribute('data-tag'));
      }
      return { wrong, tags: tags.length };
    })()`) as { wrong: string[]; tags: number };
    assert.ok(truth.tags >= 4, `${truth.tags} tags`);
    assert.deepEqual(truth.wrong, []);
    await page.screenshot({ path: join(shots, 'frame-audit-130.png') });
    await page.evaluate(() => localStorage.removeItem('quillfern.zoom'));

    // Without the parameter, a panel's tag shows while its title is hovered.
    await open(s.station.stationKey);
    await page.click('[data-panel="studio.step"] button.control');
    assert.equal(await page.$('[data-tag]'), null);
    await page.hover('[data-panel="studio.step.menu"] h2');
    await page.waitForSelector('[data-tag="studio.step.menu"]');
  });

  test('focus rings and form controls take the theme’s colours, and Night shows no blue', async () => {
    await open(s.station.stationKey);
    await page.click('[data-panel="studio.step"] button.control');
    await page.keyboard.press('ArrowDown');
    // A plain script: the test runner's transform names arrow functions with a helper the page lacks.
    const colours = () => page.evaluate(`(() => {
      const probe = document.createElement('span');
      document.body.append(probe);
      const read = [];
      for (const v of ['--focus', '--accent']) {
        probe.style.color = 'var(' + v + ')';
        read.push(getComputedStyle(probe).color);
      }
      probe.remove();
      const focused = getComputedStyle(document.activeElement);
      const radio = document.querySelector('[data-panel="studio.step.menu"] input:checked');
      const all = { ring: focused.outlineColor, accent: getComputedStyle(radio).accentColor, focus: read[0], themeAccent: read[1] };
      const out = { ringStyle: focused.outlineStyle };
      for (const k in all) out[k] = (all[k].match(/[\\d.]+/g) || []).slice(0, 3).map(Number);
      return out;
    })()`) as Promise<Record<'ring' | 'accent' | 'focus' | 'themeAccent', number[]> & { ringStyle: string }>;
    for (const theme of ['dark', 'light', 'night']) {
      await page.evaluate((t) => (t === 'dark' ? document.documentElement.removeAttribute('data-theme') : document.documentElement.setAttribute('data-theme', t)), theme);
      const c = await colours();
      assert.equal(c.ringStyle, 'solid', theme);
      assert.deepEqual(c.ring, c.focus, `${theme}: the focus ring is the theme's`);
      assert.deepEqual(c.accent, c.themeAccent, `${theme}: the radio buttons are the theme's accent`);
      if (theme === 'night') {
        for (const [r, g, b] of [c.ring, c.accent]) assert.ok(b < g && g <= r, `night is warm: ${[r, g, b]}`);
      }
    }
    await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
  });

  test('screenshots of the bar at each step and in each theme: it holds at 1280 px', async () => {
    await open(await signIn(s.station, 'ada', DEMO_PASSWORD));
    await page.waitForSelector('[data-panel="studio.prepare"]');
    for (const step of ['solo', 'guests', 'callers', 'full']) {
      await stationSetsStep(step);
      await waitStep(step);
      for (const theme of ['Dark', 'Light', 'Night']) {
        await page.getByRole('button', { name: theme }).click();
        await page.waitForTimeout(100);
        assert.deepEqual(await barProblems(), [], `${step}, ${theme}`);
        await page.screenshot({ path: join(shots, `frame-${step}-${theme.toLowerCase()}.png`) });
      }
    }
    await page.getByRole('button', { name: 'Dark' }).click();
  });
});
