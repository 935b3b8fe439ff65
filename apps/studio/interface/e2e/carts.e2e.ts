// The carts inside the real program against the demo station, from the
// keyboard alone: F keys fire the top row from the Desk, ⌃F changes bank,
// and on the Carts tab the letters fire, ⇧ cues, Escape clears the cue,
// Space stops the last cart and ⇧Space twice fades them all, each
// confirmed by the station. Skips while the host lacks the relay or the shelf.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Program, repoRoot } from './webdriver';
import { control, demoState, programRig, STUDIO_NEEDS, untilEqual } from './demo';

const NEEDED = STUDIO_NEEDS;
const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;

describe('the carts inside the program', () => {
  const rig = programRig(NEEDED, shots);

  /** What sounds at the station: each cart, "cue" when in the headphones, "stopping" when fading. */
  const sounding = async () => ((await demoState(rig.station)).view.carts.sounding as any[])
    .map((e) => `${e.cart}${e.cue ? ' cue' : ''}${e.stopping ? ' stopping' : ''}`);
  const until = (expected: string[], what: string) => untilEqual(sounding, expected, what);

  test('fire, cue and stop carts by keyboard: F keys from the Desk, the letters on the Carts tab', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    // Quiet to start with: the seeded bed stops.
    await fetch(`${rig.station.url}/api/v1/carts/commands`, {
      method: 'POST', headers: { authorization: `Bearer ${rig.station.stationKey}`, 'content-type': 'application/json' },
      body: JSON.stringify({ op: 'toggle', cart: 'station-2-1' }),
    });
    const program = await Program.start();
    try {
      const saved = await program.invoke('station_save', { url: rig.station.url, key: rig.station.stationKey });
      assert.equal(saved.ok, true, String(saved.value));
      await program.reload();
      await program.waitFor(has('[data-link="live"]'));
      await program.waitFor(has('[data-panel="desk.carts"] button.cart[aria-label^="F3, Phone lines open"]'));

      await program.press('Shift+F3');
      await program.press('F3');
      await until(['station-1-3'], 'F3 fires slot 3 of bank 1 once; ⇧F3 nothing');
      await program.waitFor(has('[data-panel="desk.carts"] button.cart.playing'));
      await program.press('F3');
      await until([], 'a second F3 stops it');

      await program.press('Control+F2');
      await program.waitFor(has('[data-panel="desk.carts"] button.cart[aria-label^="F1, Talk bed"]'));
      await program.press('F1');
      await until(['station-2-1'], 'F1 fires the first bed of bank 2');

      await program.press('Control+3');
      await program.waitFor(has('[data-panel="carts.wall"] [data-cart-slot="1"].playing.bed'));
      await program.press('Shift+2');
      await until(['station-2-1', 'station-2-2 cue'], '⇧2 cues the second bed');
      await program.waitFor(has('[data-cart-slot="2"].cued'));
      await program.press('Escape');
      await until(['station-2-1'], 'Escape clears the cue');
      await program.press('3');
      await until(['station-2-1', 'station-2-3'], '3 fires the third bed');
      await program.press('Space');
      await until(['station-2-1'], 'Space stops the last');
      await program.press('1');
      await until([], 'a second press stops the bed');

      await program.press('ArrowRight');
      await program.press('ArrowLeft');
      await program.press('Enter');
      await until(['station-2-1'], '⏎ fires the focused pad');
      await program.waitFor(has('[data-cart-slot="1"].playing'));
      program.screenshot(join(shots, 'carts-program.png'));
      await program.press('Shift+Space');
      await program.waitFor(has('[data-panel="carts.sounding"] button.fade.armed'));
      await program.press('Shift+Space');
      await until(['station-2-1 stopping'], '⇧Space twice fades them all');
    } finally {
      await program.stop();
    }
  });
});
