// The studio frame inside the real program against the demo station: tabs
// and their keys, the step and its menu, the window mode, and the link.
// The scenarios need the shelf and sign-in; while the host answers "not
// built yet" for those, they skip and say which commands they wait for.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { notBuiltReason, Program, repoRoot } from './webdriver';
import { control, stationSetsStep } from './demo';

const NEEDED = {
  station_fetch: {},
  station_stop: { id: 0 },
  station_save: { url: 'not an address', key: 'k' },
  station_info: {},
  station_sign_in: { url: 'not an address', username: 'nobody', password: 'nothing' },
};
const LIVE = `return !!document.querySelector('[data-link="live"]')`;
const TABS = `return [...document.querySelectorAll('nav[aria-label="Studio"] [data-tab]')].map((e) => e.getAttribute('data-tab')).join(',')`;
const CURRENT = `return document.querySelector('nav[aria-label="Studio"] [aria-current="page"]')?.getAttribute('data-tab')`;
const stepIs = (step: string) => `return !!document.querySelector('[data-panel="studio.step"] [data-step="${step}"]')`;
const shots = join(repoRoot, 'build/screenshots');



async function reboot(program: Program): Promise<void> {
  await program.reload();
  await program.waitFor(LIVE);
}

describe('the studio frame inside the program', () => {
  let station: DemoStation;
  let skip: string | false = false;

  before(async () => {
    station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    mkdirSync(shots, { recursive: true });
    skip = await notBuiltReason(NEEDED);
  });
  after(() => station?.close());

  const skipReason = () => skip;

  test('tabs and their keys, the step note at Solo, the step menu, and a lost link', async (t) => {
    if (skipReason()) return t.skip(skipReason() as string);
    await control(station, '/reset');
    const program = await Program.start();
    try {
      const saved = await program.invoke('station_save', { url: station.url, key: station.stationKey });
      assert.equal(saved.ok, true, String(saved.value));
      await reboot(program);
      await program.waitFor(stepIs('callers'));
      assert.equal(await program.run(TABS), 'desk,carts,schedule,settings');
      for (const [key, tab] of [['3', 'carts'], ['5', 'schedule'], ['1', 'desk']]) {
        await program.press(`Control+${key}`);
        assert.equal(await program.run(CURRENT), tab);
        assert.equal(await program.run(`return document.documentElement.getAttribute('data-surface')`), tab);
      }

      // At Solo the Screener tab is closed, and its key says why, once.
      await stationSetsStep(station, 'solo');
      await program.waitFor(stepIs('solo'));
      await program.press('Control+2');
      assert.match(
        await program.waitFor<string>(`return document.querySelector('[data-note="step"]')?.textContent`),
        /The Screener tab is off at Solo/,
      );
      await program.press('Escape');
      await program.waitFor(`return !document.querySelector('[data-note="step"]')`);
      await program.press('Control+2');
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await program.run(`return !!document.querySelector('[data-note="step"]')`), false);
      assert.equal(await program.run(CURRENT), 'desk');

      // Leaving Full while on the Screener tab moves the window to the Desk.
      await stationSetsStep(station, 'full');
      await program.waitFor(stepIs('full'));
      await program.press('Control+2');
      assert.equal(await program.run(CURRENT), 'screener');
      await stationSetsStep(station, 'callers');
      await program.waitFor(stepIs('callers'));
      assert.equal(await program.run(CURRENT), 'desk');

      // The step menu moves the show; the station's stream carries it.
      await program.click('[data-panel="studio.step"] button.control');
      await program.waitFor(`return !!document.querySelector('[data-panel="studio.step.menu"]')`);
      await program.press('ArrowDown');
      await program.press('Enter');
      await program.waitFor(stepIs('full'));
      assert.equal(station.state.view.step?.step, 'full');
      for (const step of ['solo', 'guests', 'callers', 'full']) {
        await stationSetsStep(station, step);
        await program.waitFor(stepIs(step));
        program.screenshot(join(shots, `program-frame-${step}.png`));
      }

      await control(station, '/streams/drop');
      assert.match(
        await program.waitFor<string>(`return document.querySelector('[data-link="lost"]')?.textContent`),
        /Control plane\s+not connected/,
      );
      await program.waitFor(LIVE);
    } finally {
      await program.stop();
    }
  });

  test('a presenter whose own show is not on air gets a preparing window that stays preparing after a reload', async (t) => {
    if (skipReason()) return t.skip(skipReason() as string);
    await control(station, '/reset');
    await control(station, '/on-air', { slug: 'morning-brew' });
    const program = await Program.start();
    try {
      const signedIn = await program.invoke('station_sign_in', { url: station.url, username: 'pat', password: DEMO_PASSWORD });
      assert.equal(signedIn.ok, true, String(signedIn.value));
      await reboot(program);
      const preparing = `return !!document.querySelector('[data-panel="studio.prepare"] [data-mode="preparing"]')`;
      await program.waitFor(preparing);
      assert.match(
        await program.run<string>(`return document.querySelector('[data-panel="studio.prepare.banner"]')?.textContent`),
        /Morning Brew is on air: follow it here\./,
      );
      assert.equal(station.state.keys.at(-1)?.preparing, true);
      program.screenshot(join(shots, 'program-frame-preparing.png'));

      await reboot(program);
      await program.waitFor(preparing);
      assert.equal(await program.run(`return sessionStorage.getItem('quillfern.prepare.settled')`), 'acc-pat');
    } finally {
      await program.stop();
    }
  });
});
