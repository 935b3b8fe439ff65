// The air inside the real program against the demo station: ending the show
// by keyboard alone (⌃⇧E, ⏎) and reading the station's answer, and letting a
// lost host's place go from the toast. Skips while the host lacks the relay
// or the shelf.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Program, repoRoot } from './webdriver';
import { control, programRig, STUDIO_NEEDS } from './demo';

const NEEDED = STUDIO_NEEDS;
const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const TOAST = '[data-panel="desk.toast"]';
const toastText = `return document.querySelector('${TOAST}')?.textContent ?? ''`;

describe('the air inside the program', () => {
  const rig = programRig(NEEDED, shots);

  const state = async () => (await (await fetch(`${rig.station.url}/__demo/state`)).json()) as any;
  const desk = (body: object) => fetch(`${rig.station.url}/api/v1/desk/commands`, {
    method: 'POST', headers: { authorization: `Bearer ${rig.station.stationKey}`, 'content-type': 'application/json' }, body: JSON.stringify(body),
  });

  async function open(): Promise<Program> {
    const program = await Program.start();
    const saved = await program.invoke('station_save', { url: rig.station.url, key: rig.station.stationKey });
    assert.equal(saved.ok, true, String(saved.value));
    await program.reload();
    await program.waitFor(has('[data-link="live"]'));
    await program.waitFor(has('[data-desk] [data-panel="desk.tile.1"]'));
    return program;
  }

  test('End show by keyboard alone: the question, then the station’s answer as the note', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    const program = await open();
    try {
      await program.press('Control+Shift+E');
      await program.waitFor(has('[data-panel="desk.end-show"] [data-air-ask="end"]'));
      assert.equal(await program.run('return document.activeElement?.getAttribute("data-action")'), 'confirm');
      await program.press('Enter');
      await program.waitFor(`return (${toastText.replace('return ', '')}).includes('Automation takes the air in 20 s')`);
      const v = (await state()).view;
      assert.ok(v.sources.every((s: any) => !s.on_air), 'everyone is off air');
      program.screenshot(join(shots, 'air-program-end.png'));
    } finally {
      await program.stop();
    }
  });

  test('a lost host’s place let go from the toast', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    await desk({ op: 'on_air', identity: 'pat-quill', on: false });
    await desk({ op: 'on_air', identity: 'guest-ria', on: false });
    await control(rig.station, '/sources', { identity: 'src-kit', name: 'Kit Vale', role: 'source', slot: 3, on_air: true, source: { key: 'k-kit' } });
    await control(rig.station, '/air/post', { source: 'k-kit', source_name: 'Kit Vale', state: 'on_air' });
    const program = await open();
    try {
      await control(rig.station, '/air/lose', { key: 'k-kit' });
      await program.waitFor(has(`${TOAST} [data-note="lost"]`));
      await program.waitFor(has('[data-held-place="k-kit"]'));
      await program.click(`${TOAST} [data-note="lost"] button`);
      await program.waitFor(`return (${toastText.replace('return ', '')}).includes('Kit’s place is let go')`);
      assert.equal((await state()).view.post.link_lost, null);
      assert.equal(await program.run(has('[data-held-place]')), false);
    } finally {
      await program.stop();
    }
  });
});
