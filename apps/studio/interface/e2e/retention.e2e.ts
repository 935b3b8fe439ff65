// Retention inside the real program, signed in with the station key: the
// recordings shortened, the count read in the confirmation and saved, a
// sweep run through the control API deleting exactly that many and keeping
// the held ones, the sweep line agreeing once Settings is reopened, and a
// released hold's records taken by the next sweep. The name typed is back
// each time.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { notBuiltReason, Program, repoRoot } from './webdriver';
import { control, STUDIO_NEEDS } from './demo';

const NEEDED = STUDIO_NEEDS;
const FORM = `return !!document.querySelector('[data-ret-form]')`;
const shots = join(repoRoot, 'build/screenshots');
const present = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const absent = (css: string) => `return !document.querySelector(${JSON.stringify(css)})`;
const textOf = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.textContent?.replace(/\\s+/g, ' ').trim() ?? null`;
const textIs = (css: string, start: string) =>
  `return (document.querySelector(${JSON.stringify(css)})?.textContent ?? '').replace(/\\s+/g, ' ').trim().startsWith(${JSON.stringify(start)})`;
const BACKSPACE = '\uE003';
const END = '\uE010';

const kept = (station: DemoStation) => station.state.retention.recordings.map((r) => r.id);

/** Leaves Settings and shows it again: the section is made afresh. */
async function reopen(program: Program): Promise<void> {
  await program.click('.settings header button');
  await program.waitFor(absent('[data-ret-form]'));
  await program.click('nav[aria-label="Studio"] [data-tab="settings"]');
  await program.waitFor(FORM);
}

describe('retention inside the program', () => {
  let skip: string | false = false;

  before(async () => {
    mkdirSync(shots, { recursive: true });
    skip = await notBuiltReason(NEEDED);
  });

  test('shorten the recordings, confirm the count, sweep; release a hold and the next sweep takes its records', async (t) => {
    if (skip) return t.skip(skip);
    const station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    // Only the sweeps this scenario asks for run.
    await control(station, '/retention', { paused: true });
    const program = await Program.onSettings(station, FORM);
    try {
      assert.equal(await program.run(textOf('[data-impact]')), 'Not chosen yet: a new station starts on No retention.');

      await program.type('#ret-name', 'Sam Ward');
      await program.click('#ret-days-programme_recordings');
      await program.press(END);
      for (let i = 0; i < 6; i++) await program.press(BACKSPACE);
      await program.type('#ret-days-programme_recordings', '30');
      await program.waitFor(textIs('[data-impact]', 'Saving deletes'), 10000);
      await program.click('[data-ret-form] button[type="submit"]');
      await program.waitFor(present('dialog[data-panel="settings.periods.confirm"]'));
      const heading = await program.run<string>(textOf('#ret-confirm-heading'));
      const count = Number(/^Delete (\d+) recordings? at the next sweep\?$/.exec(heading)?.[1]);
      assert.ok(count > 0, heading);
      program.screenshot(join(shots, 'program-retention-confirm.png'));
      await program.click('dialog[data-panel="settings.periods.confirm"] [data-action="confirm"]');
      await program.waitFor(textIs('[data-impact]', 'Saved. Retention is now custom.'));

      const before = kept(station);
      const swept = await control(station, '/retention/sweep');
      const after = kept(station);
      assert.equal(before.length - after.length, count, 'the sweep deletes what the confirmation said');
      assert.deepEqual(swept.deleted.recordings.length, count);
      assert.ok(after.includes('rec-s08') && after.includes('rec-s09'), 'the held recordings are kept');
      const held = swept.last_sweep.held as number;
      assert.equal(held, 2);

      await reopen(program);
      assert.match(await program.run<string>(textOf('[data-sweep-line]')),
        new RegExp(`^Last sweep \\d{1,2} \\w+ \\d{4}, \\d{2}:\\d{2}: ${count} recordings deleted, 2 kept by holds\\. The sweeper runs every 2 minutes\\.$`));
      assert.equal(await program.run(`return document.getElementById('ret-name').value`), 'Sam Ward');

      // Released, the hold's recording goes at the next sweep.
      await program.click('[data-hold="hold-s1"] [data-action="release"]');
      await program.waitFor(present('dialog[data-panel="settings.holds.release"]'));
      assert.equal(await program.run(`return document.getElementById('ret-release-name').value`), 'Sam Ward');
      await program.type('#ret-release-reason', 'Complaint closed by Ofcom');
      await program.click('dialog[data-panel="settings.holds.release"] [data-action="confirm"]');
      await program.waitFor(absent('dialog[data-panel="settings.holds.release"]'));
      assert.equal(await program.run(textOf('[data-holds-status]')), 'Hold released. Its records follow their normal period again.');
      const next = await control(station, '/retention/sweep');
      assert.deepEqual(next.deleted.recordings, ['rec-s08']);
      assert.ok(!kept(station).includes('rec-s08') && kept(station).includes('rec-s09'));
      await reopen(program);
      assert.match(await program.run<string>(textOf('[data-sweep-line]')), /: 1 recording deleted, 1 kept by holds\./);
      assert.equal(await program.run(`return document.getElementById('ret-name').value`), 'Sam Ward');
      program.screenshot(join(shots, 'program-retention-after.png'));
    } finally {
      await program.stop();
      await station.close();
    }
  });
});
