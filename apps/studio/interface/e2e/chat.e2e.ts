// The chat room inside the real program against the demo station: ⌃4 puts
// the focus in the room, ⌃⏎ posts and the station stores it, a studio
// message is replied to and passed, and a cut socket shows "The chat is not
// connected" with its countdown and comes back by itself. The page opens the
// socket itself, straight to the station. Skips while the host lacks the relay
// or the shelf.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Program, removeTree, repoRoot } from './webdriver';
import { control, programRig, stationSetsStep, STUDIO_NEEDS } from './demo';

const NEEDED = STUDIO_NEEDS;
const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const ROOM = '[data-panel="screener.room"]';

describe('the chat room inside the program', () => {
  const rig = programRig(NEEDED, shots);

  const ops = async () => ((await (await fetch(`${rig.station.url}/__demo/chat/ops`)).json()) as any).ops as { op: any; actor: string | null }[];
  async function until<T>(read: () => Promise<T>, ok: (v: T) => boolean, what: string): Promise<T> {
    let value = await read();
    for (let i = 0; i < 150 && !ok(value); i++) {
      await new Promise((r) => setTimeout(r, 100));
      value = await read();
    }
    assert.ok(ok(value), `${what}: ${JSON.stringify(value)}`);
    return value;
  }

  test('⌃4 to the room, ⌃⏎ posts, a studio message replied to and passed, a cut socket comes back', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    await stationSetsStep(rig.station, 'full');
    const program = await Program.onStation(rig.station);
    try {
      await program.reload();
      await program.waitFor(has('[data-link="live"]'));
      await program.waitFor(has('[data-panel="desk.chat"][data-chat-state="live"]'), 20000);

      await program.press('Control+4');
      await program.waitFor(has(`${ROOM}[data-chat-state="live"]`));
      await program.waitFor('return document.activeElement?.id === "chat-room-heading"');

      await program.type('[data-composer]', 'Hello from the program');
      await program.press('Control+Enter');
      const posted = await until(ops, (o) => o.length === 1, 'the post reaches the station');
      assert.deepEqual(posted[0].op, { op: 'post', body: 'Hello from the program' });
      // Inside the program the relay carries no header of the page's: the station knows the actor by the sign-in.
      assert.equal(posted[0].actor, null);
      await program.waitFor(`return [...document.querySelectorAll('${ROOM} [data-line]')].some((l) => l.textContent.includes('Hello from the program'))`);

      await program.click('[data-panel="screener.studio"] [data-studio] [data-reply]');
      await program.waitFor('return document.activeElement?.hasAttribute("data-reply-field")');
      await program.type('[data-reply-field]', 'Happy birthday, Ruth!');
      await program.press('Enter');
      await program.waitFor('return document.activeElement?.hasAttribute("data-reply")');
      await program.press('Shift+M');
      await until(async () => (await ops()).map((o) => o.op.op), (o) => o.join() === 'post,reply,pass', 'reply and pass reach the station');
      await program.waitFor(`return document.querySelector('[data-panel="screener.studio"] [data-studio]').textContent.includes('Passed to')`);

      await control(rig.station, '/chat/drop', { cut: true });
      const lost = await program.waitFor<string>(`const el = document.querySelector('${ROOM}[data-chat-state="lost"] [data-chat-link="lost"]'); return el ? el.textContent : null`);
      assert.match(lost, /^The chat is not connected.*What shows may be out of date\. Trying again (in \d+ s|now)\.$/);
      program.screenshot(join(shots, 'chat-program-lost.png'));
      await program.waitFor(has(`${ROOM}[data-chat-state="live"]`), 20000);
      await control(rig.station, '/chat/post', { body: 'back again' });
      await program.waitFor(`return [...document.querySelectorAll('${ROOM} [data-line]')].some((l) => l.textContent.includes('back again'))`);
      program.screenshot(join(shots, 'chat-program.png'));
    } finally {
      await program.stop();
    }
  });

  test('"Save to check" leaves the document in a temporary Downloads folder, never over a file there', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    await stationSetsStep(rig.station, 'full');
    const home = mkdtempSync(join(tmpdir(), 'qf-chat-save-'));
    const downloads = join(home, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    const doc = (await control(rig.station, '/chat/post', { name: 'Hugo', attachment: 'document', body: '' })).m;
    const name = doc.attachment.name as string;
    writeFileSync(join(downloads, name), 'already here');
    const program = await Program.onStation(rig.station, { home });
    try {
      await program.reload();
      await program.waitFor(has('[data-link="live"]'));
      await program.press('Control+4');
      await program.waitFor(has(`${ROOM}[data-chat-state="live"]`), 20000);
      await program.waitFor(has(`${ROOM} [data-line="${doc.id}"] [data-attachment="document"] button`));
      await program.click(`${ROOM} [data-line="${doc.id}"] [data-attachment="document"] button`);
      const stem = name.replace(/\.txt$/, '');
      const saved = join(downloads, `${stem} (2).txt`);
      for (let i = 0; i < 100 && !(existsSync(saved) && readFileSync(saved, 'utf8').length > 0); i++) await new Promise((r) => setTimeout(r, 100));
      assert.match(readFileSync(saved, 'utf8'), /A document posted in the Demo FM chat/);
      assert.equal(readFileSync(join(downloads, name), 'utf8'), 'already here', 'the file already there is kept');
    } finally {
      await program.stop();
      removeTree(home);
    }
  });
});
