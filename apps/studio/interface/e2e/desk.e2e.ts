// The desk inside the real program against the demo station, by keyboard
// only: On, Cue, Mute and Talk, each confirmed by the view that follows, and
// Dump by two presses. Skips while the host lacks the relay or the shelf.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { notBuiltReason, Program, repoRoot } from './webdriver';
import { control } from './demo';

const NEEDED = {
  station_fetch: {},
  station_stop: { id: 0 },
  station_save: { url: 'not an address', key: 'k' },
  station_info: {},
};
const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const tile = (n: number) => `[data-panel="desk.tile.${n}"]`;

describe('the desk inside the program', () => {
  let station: DemoStation;
  let skip: string | false = false;

  before(async () => {
    station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    mkdirSync(shots, { recursive: true });
    skip = await notBuiltReason(NEEDED);
  });
  after(() => station?.close());

  const state = async () => (await (await fetch(`${station.url}/__demo/state`)).json()) as any;
  async function until(read: () => Promise<unknown>, expected: unknown, what: string): Promise<void> {
    for (let i = 0; i < 100; i++) {
      if (JSON.stringify(await read()) === JSON.stringify(expected)) return;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.deepEqual(await read(), expected, what);
  }

  test('On, Cue, Mute and Talk by keyboard, each confirmed by the next view; Dump by two presses', async (t) => {
    if (skip) return t.skip(skip);
    await control(station, '/reset');
    const program = await Program.start();
    try {
      const saved = await program.invoke('station_save', { url: station.url, key: station.stationKey });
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
