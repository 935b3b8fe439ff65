// The studio frame inside the real program against the demo station: tabs
// and their keys, the step and its menu, the window mode, and the link.
// The scenarios need the shelf and sign-in; while the host answers "not
// built yet" for those, they skip and say which commands they wait for.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { Program, repoRoot } from './webdriver';
import { control, programRig, stationSetsStep, STUDIO_NEEDS } from './demo';

const NEEDED = {
  ...STUDIO_NEEDS,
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
  const rig = programRig(NEEDED, shots);

  const skipReason = () => rig.skip;

  test('tabs and their keys, the step note at Solo, the step menu, and a lost link', async (t) => {
    if (skipReason()) return t.skip(skipReason() as string);
    await control(rig.station, '/reset');
    const program = await Program.start();
    try {
      const saved = await program.invoke('station_save', { url: rig.station.url, key: rig.station.stationKey });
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
      await stationSetsStep(rig.station, 'solo');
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
      await stationSetsStep(rig.station, 'full');
      await program.waitFor(stepIs('full'));
      await program.press('Control+2');
      assert.equal(await program.run(CURRENT), 'screener');
      await stationSetsStep(rig.station, 'callers');
      await program.waitFor(stepIs('callers'));
      assert.equal(await program.run(CURRENT), 'desk');

      // The step menu moves the show; the station's stream carries it.
      await program.click('[data-panel="studio.step"] button.control');
      await program.waitFor(`return !!document.querySelector('[data-panel="studio.step.menu"]')`);
      await program.press('ArrowDown');
      await program.press('Enter');
      await program.waitFor(stepIs('full'));
      assert.equal(rig.station.state.view.step?.step, 'full');
      for (const step of ['solo', 'guests', 'callers', 'full']) {
        await stationSetsStep(rig.station, step);
        await program.waitFor(stepIs(step));
        program.screenshot(join(shots, `program-frame-${step}.png`));
      }

      await control(rig.station, '/streams/drop');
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
    await control(rig.station, '/reset');
    await control(rig.station, '/on-air', { slug: 'morning-brew' });
    const program = await Program.start();
    try {
      const signedIn = await program.invoke('station_sign_in', { url: rig.station.url, username: 'pat', password: DEMO_PASSWORD });
      assert.equal(signedIn.ok, true, String(signedIn.value));
      await reboot(program);
      const preparing = `return !!document.querySelector('[data-panel="studio.prepare"] [data-mode="preparing"]')`;
      await program.waitFor(preparing);
      assert.match(
        await program.run<string>(`return document.querySelector('[data-panel="studio.prepare.banner"]')?.textContent`),
        /Morning Brew is on air: follow it here\./,
      );
      assert.equal(rig.station.state.keys.at(-1)?.preparing, true);
      program.screenshot(join(shots, 'program-frame-preparing.png'));

      await reboot(program);
      await program.waitFor(preparing);
      assert.equal(await program.run(`return sessionStorage.getItem('quillfern.prepare.settled')`), 'acc-pat');
    } finally {
      await program.stop();
    }
  });
});
