// Callers inside the real program against the demo station, by keyboard
// alone: at Full the Screener tab (⌃2) selects the first caller, T held
// screens them and opens the screener's talk, N takes the name on air,
// Escape leaves the field and saves it, P sends them to strip 4, and the
// Desk (⌃1) shows them ready. Skips while the host lacks the relay or the shelf.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Program, repoRoot } from './webdriver';
import { control, demoState, programRig, stationSetsStep, STUDIO_NEEDS, untilEqual } from './demo';

const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;

describe('callers inside the program', () => {
  const rig = programRig(STUDIO_NEEDS, shots);
  const sam = async () => (await demoState(rig.station)).view.callers.find((c: { identity: string }) => c.identity === 'caller-sam');

  test('screen a caller and send them to the desk by keyboard alone', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    await stationSetsStep(rig.station, 'full');
    await control(rig.station, '/screener', { identity: 'sky-screener', name: 'Sky Reed' });
    const program = await Program.onStation(rig.station);
    try {
      await program.reload();
      await program.waitFor(has('[data-link="live"]'), 20000);
      await program.press('Control+2');
      await program.waitFor(has('[data-panel="screener.queue"] [aria-selected="true"][data-caller="caller-sam"]'));

      await program.hold('t');
      await untilEqual(async () => (await demoState(rig.station)).desk_sim.talk.map((x: any) => `${x.from}>${x.to}`),
        ['sky-screener>caller-sam'], 'T held opens the talk from the screener’s seat');
      assert.equal((await sam()).state, 'screening');
      await program.letGo('t');
      await untilEqual(async () => (await demoState(rig.station)).desk_sim.talk.length, 0, 'letting go closes it');

      await program.press('n');
      await program.waitFor('return document.activeElement?.getAttribute("data-field") === "name_on_air"');
      await program.type('[data-field="name_on_air"]', 'Sam');
      await program.press('Escape');
      await untilEqual(async () => (await sam()).name_on_air, 'Sam', 'leaving the field saves the name on air');

      await program.press('p');
      await untilEqual(async () => [(await sam()).state, (await sam()).slot], ['ready', 4], 'P sends Sam to strip 4');
      await program.press('Control+1');
      await program.waitFor(`return document.querySelector('[data-panel="desk.toast"]')?.textContent.includes('Sam is ready for you · strip 4')`);
      program.screenshot(join(shots, 'callers-program.png'));
    } finally {
      await program.stop();
    }
  });
});
