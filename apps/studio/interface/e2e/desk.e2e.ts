// The desk inside the real program against the demo station, by keyboard
// only: On, Cue, Mute and Talk, each confirmed by the view that follows, and
// Dump by two presses. Skips while the host lacks the relay or the shelf.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Program, repoRoot } from './webdriver';
import { control, demoState, programRig, STUDIO_NEEDS, untilEqual } from './demo';

const NEEDED = STUDIO_NEEDS;
const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const tile = (n: number) => `[data-panel="desk.tile.${n}"]`;

describe('the desk inside the program', () => {
  const rig = programRig(NEEDED, shots);

  const state = () => demoState(rig.station);
  const until = untilEqual;

  test('On, Cue, Mute and Talk by keyboard, each confirmed by the next view; Dump by two presses', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    const program = await Program.start();
    try {
      const saved = await program.invoke('station_save', { url: rig.station.url, key: rig.station.stationKey });
      assert.equal(saved.ok, true, String(saved.value));
      await program.reload();
      await program.waitFor(has('[data-link="live"]'));
      await program.waitFor(has(`[data-tiles="stage"] ${tile(2)}`));
      const guest = async () => (await state()).view.sources.find((s: any) => s.identity === 'guest-ria');

      await program.press('2');
      await program.waitFor(has(`[data-panel="desk.waiting"] ${tile(2)}`));
      assert.equal((await guest()).on_air, false);
      await program.press('2');
      await program.waitFor(has(`[data-tiles="stage"] ${tile(2)} [data-chip="onAir"]`));

      await program.press('w');
      await program.waitFor(has(`${tile(2)} button.cue[aria-pressed="true"]`));
      assert.equal((await guest()).cue, true);

      await program.press('x');
      await program.waitFor(has(`${tile(2)} [data-chips] [data-chip="muted"]`));
      assert.equal((await guest()).mute, true);

      await program.hold('s');
      await until(async () => (await state()).desk_sim.talk.map((p: any) => `${p.from}>${p.to}`), ['pat-quill>guest-ria'], 'S held talks to the guest');
      await program.waitFor(has(`${tile(2)} [data-chips] [data-chip="talk"]`));
      await program.letGo('s');
      await until(async () => (await state()).desk_sim.talk.length, 0, 'letting go closes the path');

      await program.press('Delete');
      await program.waitFor(has('[data-two-press="dump"][data-armed]'));
      assert.equal((await state()).view.desk.delay.dumps, 0, 'one press only arms');
      await program.press('Delete');
      await until(async () => (await state()).view.desk.delay.dumps, 1, 'the second press dumps');
      await program.waitFor(has('[data-panel="desk.delay"] [data-chip="dumped"]'));
      program.screenshot(join(shots, 'desk-program.png'));
    } finally {
      await program.stop();
    }
  });
});
