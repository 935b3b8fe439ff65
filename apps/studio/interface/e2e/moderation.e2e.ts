// The moderation queue inside the real program against the demo station, by
// keyboard alone: into Needs you, ↓ to the report, H, A, 2, ⏎, and the room
// shows the line hidden by you while the station stores the statement; G G
// turns influx mode on with its banner. In Settings, the evidence viewer's
// "Export evidence" leaves evidence-{id}.zip in a temporary Downloads
// folder. Skips while the host lacks the relay or the shelf.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { contract } from '../../../demo-station/src/contract.ts';
import { Program, removeTree, repoRoot } from './webdriver';
import { control, programRig, stationSetsStep, STUDIO_NEEDS, untilEqual } from './demo';

const NEEDED = STUDIO_NEEDS;
const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const ROOM = '[data-panel="screener.room"]';
const NEEDS = '[data-panel="screener.needs"]';
const TAB = '\uE004';

describe('the moderation queue inside the program', () => {
  const rig = programRig(NEEDED, shots);
  const statements = async () => ((await (await fetch(`${rig.station.url}/__demo/chat/statements`)).json()) as any).statements as any[];

  test('keyboard only: ↓ into Needs you, H, A, 2, ⏎ hides the reported line; G G turns influx on', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    await stationSetsStep(rig.station, 'full');
    const m = (await control(rig.station, '/chat/post', { name: 'Rex', body: 'Nobody wants to hear you' })).m;
    const { item } = await control(rig.station, '/chat/report', { id: m.id, reason: 'spam', detail: 'Rude' });
    const program = await Program.onStation(rig.station);
    try {
      await program.reload();
      await program.waitFor(has('[data-link="live"]'));
      await program.press('Control+4');
      await program.waitFor(has(`${ROOM}[data-chat-state="live"]`), 20000);
      await program.waitFor(has(`${NEEDS} [data-chat-key="item:${item.id}"]`));

      // Back from the room's heading into Needs you, then ↓ to the report.
      for (let i = 0; i < 20; i++) {
        if (await program.run<boolean>(`return !!document.activeElement?.closest('${NEEDS} [data-chat-key]')`)) break;
        await program.press(`Shift+${TAB}`);
      }
      await program.press('ArrowDown');
      await program.waitFor(`return document.activeElement?.closest('[data-chat-key]')?.getAttribute('data-chat-key') === 'item:${item.id}'`);
      await program.press('h');
      await program.waitFor(has('[data-chat="sor"]'));
      await program.press('a');
      await program.press('2');
      await program.waitFor(`return document.querySelector('[data-then="timeout"]')?.getAttribute('aria-pressed') === 'true'`);
      const words = await program.run<string>(`return document.querySelector('[data-sor-words]')?.textContent ?? ''`);
      assert.match(words, /\(abuse, threats or bullying\)\. A moderator decided\. You cannot post for 10 minutes\./);
      program.screenshot(join(shots, 'moderation-program-statement.png'));
      await program.press('Enter');
      await program.waitFor(`return !document.querySelector('[data-chat="sor"]')`);
      await program.waitFor(`return document.querySelector('${ROOM} [data-line="${m.id}"]')?.textContent.includes('Hidden by you')`);
      await untilEqual(async () => (await statements()).map((s) => [s.op, s.reason, s.then, s.report]), [['hide', 'abuse', 'timeout', item.id]], 'the statement is stored');

      await program.press('g');
      await program.waitFor(`return document.querySelector('${NEEDS} [data-mode="influx"]')?.textContent.includes('Press G again')`);
      await program.press('g');
      await program.waitFor(has('[data-influx-banner]'));
      assert.match(await program.run<string>(`return document.querySelector('[data-influx-banner]').textContent`), /Influx mode on since \d\d:\d\d:\d\d/);
      program.screenshot(join(shots, 'moderation-program-influx.png'));
    } finally {
      await program.stop();
    }
  });

  test('"Export evidence" leaves evidence-{id}.zip in a temporary Downloads folder', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    const answer = await fetch(`${rig.station.url}/api/v1/sessions`, {
      method: 'POST',
      headers: { authorization: `Bearer ${contract.sign_in_word}`, 'content-type': 'application/json' },
      body: JSON.stringify({ username: 'ada', password: DEMO_PASSWORD }),
    });
    const { token } = (await answer.json()) as { token: string };
    const home = mkdtempSync(join(tmpdir(), 'qf-evidence-'));
    const downloads = join(home, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    const section = '[data-panel="settings.chat-pictures"]';
    const program = await Program.onSettings({ url: rig.station.url, stationKey: token }, has(`${section} [data-kept="kept-1"] [data-cp-export]`), { home });
    try {
      await program.click(`${section} [data-kept="kept-1"] [data-cp-export]`);
      const saved = join(downloads, 'evidence-kept-1.zip');
      for (let i = 0; i < 100 && !(existsSync(saved) && readFileSync(saved).length > 0); i++) await new Promise((r) => setTimeout(r, 100));
      assert.equal(readFileSync(saved).subarray(0, 4).toString('latin1'), 'PK\x03\x04', 'a zip archive');
      await program.waitFor(`return document.querySelector('${section} [data-cp-status]')?.textContent.startsWith('The evidence is saved.')`);
      program.screenshot(join(shots, 'moderation-program-evidence.png'));
    } finally {
      await program.stop();
      removeTree(home);
    }
  });
});
