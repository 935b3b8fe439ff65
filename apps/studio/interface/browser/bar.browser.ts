// The top bar at the smallest window, 1280 px, with every place it can show:
// the longest station name, the step with "Show everything" or all five
// tabs, another station version, an unfinished setup, an update on offer,
// an account with window modes, and the link live or lost with its reason;
// at 100 % and 130 % text. It holds one row, never runs off the window, and
// the main area under it never moves.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { control, inStudio } from '../e2e/connect-flows.ts';
import { buildHosted, removeBuild, screenshotPath, setUpHosted, type Hosted } from './hosted.ts';
import { audit } from './axe.ts';

const LONGEST = 'Riverside Community Radio and the Friends of the Upper Vale';
const SHOW = 'live-from-the-fern';

/** How the bar's places lie: anything off its one row, off its right edge, or over another place. */
function barProblems(h: Hosted): Promise<{ problems: string[]; mainTop: number; stage: string }> {
  return h.page.evaluate(() => {
    const bar = document.querySelector<HTMLElement>('[data-panel="studio.frame"]')!;
    const b = bar.getBoundingClientRect();
    const inner = b.right - parseFloat(getComputedStyle(bar).paddingRight);
    const places = [...bar.children].filter((e) => !e.classList.contains('spacer') && e.getClientRects().length > 0)
      .map((e) => ({ name: (e.getAttribute('data-panel') ?? e.className.split(' ')[0]) || e.tagName, r: e.getBoundingClientRect() }));
    const problems: string[] = [];
    places.forEach((a, i) => {
      if (a.r.top < b.top || a.r.bottom > b.bottom) problems.push(`${a.name} is off the bar's row`);
      if (a.r.right > inner + 0.5) problems.push(`${a.name} runs off the bar`);
      for (const c of places.slice(i + 1)) {
        if (a.r.left < c.r.right && c.r.left < a.r.right) problems.push(`${a.name} overlaps ${c.name}`);
      }
    });
    return { problems, mainTop: document.querySelector('.main')!.getBoundingClientRect().top, stage: bar.dataset.fit ?? '' };
  });
}

describe('the top bar at 1280 px', () => {
  let dist: string;
  let station: DemoStation;
  let h: Hosted;

  before(async () => {
    dist = await buildHosted();
    station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
  });
  after(async () => {
    await h?.close();
    await station?.close();
    if (dist) removeBuild(dist);
  });

  test('holds one row with every place shown, at 100 % and 130 %, live or lost', async () => {
    await control(station, 'POST', '/reset');
    await control(station, 'POST', '/station', { version: '1.0.4', setup: { status: 'pending', missing: ['Station time zone', 'Outputs'] } });
    h = await setUpHosted(dist, { width: 1280, height: 800 });
    h.host.updateOffer = {
      enabled: true, current: '1.1.0', previous: null,
      available: { version: '1.2.0', notes: null, date: null, skipped: false, downloaded: false },
    };
    await h.open();
    await h.host.command('station_sign_in', { url: station.url, username: 'ada', password: DEMO_PASSWORD });
    await h.host.command('stations_rename', { id: 's1', label: LONGEST });
    const { page } = h;

    for (const zoom of ['1', '1.3']) {
      await page.evaluate((z) => localStorage.setItem('quillfern.zoom', z), zoom);
      await page.reload();
      await inStudio(h.driver, LONGEST);
      // Settings asks the updater, which puts the notice in the bar.
      await page.click('[data-tab="settings"]');
      await page.waitForSelector('[data-update-notice="1.2.0"]');
      await page.click('[data-tab="desk"]');
      await page.waitForSelector('[data-panel="studio.prepare"]');
      await page.waitForSelector('[data-station-version="1.0.4"]');
      await page.waitForSelector('button:has-text("Finish the station’s setup"), button:has-text("Setup")');

      for (const step of ['solo', 'full']) {
        const res = await fetch(`${station.url}/api/v1/shows/${SHOW}/step`, {
          method: 'PUT',
          headers: { authorization: `Bearer ${station.stationKey}`, 'content-type': 'application/json' },
          body: JSON.stringify({ step }),
        });
        assert.equal(res.status, 200);
        await page.waitForSelector(`[data-panel="studio.step"] [data-step="${step}"]`);
        await page.waitForSelector('[data-link="live"]');
        await page.mouse.move(1279, 799);
        const live = await barProblems(h);
        assert.deepEqual(live.problems, [], `${step} at ${zoom}, live`);
        await page.screenshot({ path: screenshotPath(`bar-${step}-live-${zoom}.png`), clip: { x: 0, y: 0, width: 1280, height: 120 } });

        // Lost, and held lost: the station refuses the stream for a while.
        for (let i = 0; i < 20; i++) {
          await control(station, 'POST', '/next', { path: '/api/v1/studio/events', status: 503, error: 'The station is restarting.' });
        }
        await control(station, 'POST', '/streams/drop');
        await page.waitForSelector('[data-link="lost"][title="The station is restarting."]');
        const lost = await barProblems(h);
        assert.deepEqual(lost.problems, [], `${step} at ${zoom}, lost`);
        assert.equal(lost.mainTop, live.mainTop, 'the main area stays where it was');

        // The reason is for the keyboard and screen readers too: the state's description, and its popover.
        const link = page.locator('[data-link="lost"]');
        assert.equal(await page.evaluate(() => {
          const el = document.querySelector('[data-link="lost"]')!;
          return document.getElementById(el.getAttribute('aria-describedby') ?? '')?.textContent;
        }), 'The station is restarting.');
        await link.focus();
        await page.keyboard.press('Enter');
        await page.waitForSelector('[data-link-why]:visible');
        await page.screenshot({ path: screenshotPath(`bar-${step}-lost-${zoom}.png`), clip: { x: 0, y: 0, width: 1280, height: 120 } });
        if (step === 'solo') await audit(page, `the studio frame with every place in the bar and the link's reason shown, at ${zoom}`);
        await page.keyboard.press('Escape');
        await page.waitForSelector('[data-link-why]', { state: 'hidden' });

        await control(station, 'DELETE', '/next');
        await page.waitForSelector('[data-link="live"]', { timeout: 10000 });
        assert.equal((await barProblems(h)).mainTop, live.mainTop);
      }
    }
  });
});
