// One's own microphone link inside the real program against the demo
// station: signed in as a presenter with nobody in the room, "Join with my
// microphone…" makes the link, "Open in browser" hands it to the desktop's
// opener (a stand-in xdg-open on PATH records the address), and the page
// behind it brings the presenter into the room. Skips while the host lacks
// the relay, the shelf or link opening.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { contract } from '../../../demo-station/src/contract.ts';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { Program, removeTree, repoRoot } from './webdriver';
import { control, demoState, programRig, STUDIO_NEEDS, untilEqual } from './demo';

const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const NEEDED = { ...STUDIO_NEEDS, open_link: { url: 'not a link' } };

describe('one’s own microphone link inside the program', () => {
  const rig = programRig(NEEDED, shots);

  test('make the link and open it in the browser; the page behind it brings the presenter in', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    const { view } = await demoState(rig.station);
    await control(rig.station, '/view', { sources: [], step: { ...view.step, step: 'solo' } });
    const signedIn = await fetch(`${rig.station.url}/api/v1/sessions`, {
      method: 'POST', headers: { authorization: `Bearer ${contract.sign_in_word}`, 'content-type': 'application/json' },
      body: JSON.stringify({ username: 'pat', password: DEMO_PASSWORD }),
    });
    const token = ((await signedIn.json()) as { token: string }).token;
    const bin = mkdtempSync(join(tmpdir(), 'qf-opener-'));
    const opened = join(bin, 'opened.txt');
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    const program = await Program.onStation({ url: rig.station.url, stationKey: token }, { env: { PATH: `${bin}:${process.env.PATH}` } });
    try {
      await program.reload();
      await program.waitFor(has('[data-link="live"]'), 20000);
      await program.click('[data-join]');
      await program.waitFor(has('[data-panel="desk.invite"] [data-result="own"]'));
      const link = await program.run<string>(`return document.querySelector('[data-panel="desk.invite"] input.link').value`);
      assert.ok(link.startsWith(`${rig.station.url}/__demo/join/`), link);
      // "Open in browser" has the focus.
      await program.press('Enter');
      await program.waitFor(`return document.querySelector('[data-panel="desk.invite"] .status')?.textContent.startsWith('Opened in your browser.')`);
      await untilEqual(async () => (existsSync(opened) ? readFileSync(opened, 'utf8') : null), link, 'the opener got the link');
      program.screenshot(join(shots, 'invite-own-program.png'));
      await fetch(link, { method: 'POST' });
      await untilEqual(async () => (await demoState(rig.station)).view.sources.some((s: { identity: string }) => s.identity.startsWith('presenter-me-')),
        true, 'the presenter joined the room');
      await program.press('Escape');
      await program.waitFor(`return !document.querySelector('[data-panel="desk.invite"]')`);
    } finally {
      await program.stop();
      removeTree(bin);
    }
  });
});
