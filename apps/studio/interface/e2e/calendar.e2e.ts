// Calendar files inside the real program against the demo station: a file
// read by a path typed as a person pastes it (in quotes, from ~), its shows
// made; and Download .ics saved by the host into the Downloads folder under
// the schedule's name. Skips while the host lacks a command they need.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Program, removeTree, repoRoot } from './webdriver';
import { control, demoState, programRig, STUDIO_NEEDS } from './demo';

const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const text = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.textContent.replace(/\\s+/g, ' ').trim() ?? ''`;

const CALENDAR = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Quillfern tests//EN', 'BEGIN:VEVENT', 'UID:jazz', 'DTSTAMP:20261201T000000Z',
  'SUMMARY:Morning Jazz', 'DTSTART;TZID=Europe/London:20261201T093000', 'DURATION:PT60M', 'RRULE:FREQ=WEEKLY;BYDAY=MO,WE',
  'END:VEVENT', 'END:VCALENDAR', ''].join('\r\n');

describe('calendar files inside the program', () => {
  const rig = programRig({ ...STUDIO_NEEDS, calendar_read: { path: '' }, calendar_save: { name: 'x', text: '' } }, shots);

  test('a typed path in quotes from ~ is read and made; Download .ics lands in Downloads as schedule.ics', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await control(rig.station, '/reset');
    const home = mkdtempSync(join(tmpdir(), 'qf-calendar-'));
    mkdirSync(join(home, 'My Shows'));
    mkdirSync(join(home, 'Downloads'));
    writeFileSync(join(home, 'My Shows', 'station.ics'), CALENDAR);
    const program = await Program.onStation(rig.station, { home });
    try {
      await program.reload();
      await program.waitFor(has('[data-link="live"]'), 20000);
      await program.press('Control+5');
      await program.waitFor(has('[data-import]'), 15000);
      await program.click('[data-import]');
      await program.waitFor(has('[data-path]'));
      // Paths the window reports dropped (the shell's side is its own window test).
      assert.equal(await program.run('return window.__quillfern_dropped(["/home/someone/notes.txt"])'), true);
      await program.waitFor(has('[data-problem]'));
      assert.equal(await program.run(text('[data-problem]')), 'notes.txt is not a calendar file: its name does not end in .ics.');
      await program.type('[data-path]', '"~/My Shows/station.ics"');
      await program.click('[data-read-path]');
      await program.waitFor(has('[data-summary]'), 15000);
      assert.equal(await program.run(text('[data-panel="calendar.import"] h2')), 'Import a calendar · station.ics');
      await program.click('[data-make]');
      await program.waitFor(has('[data-made="morning-jazz"]'), 15000);
      program.screenshot(join(shots, 'calendar-import-program.png'));
      assert.ok((await demoState(rig.station)).shows.some((s: { slug: string }) => s.slug === 'morning-jazz'));
      await program.click('[data-done]');

      await program.click('[data-subscribe]');
      await program.waitFor(has('[data-download]'));
      await program.click('[data-download]');
      await program.waitFor(`return /^Saved as /.test(${text('[data-status]').replace('return ', '')})`, 15000);
      const saved = join(home, 'Downloads', 'schedule.ics');
      assert.equal(await program.run(text('[data-status]')), `Saved as ${saved}`);
      assert.ok(existsSync(saved));
      assert.match(readFileSync(saved, 'utf8'), /^BEGIN:VCALENDAR\r\n[\s\S]*SUMMARY:Morning Jazz\r\n/);
    } finally {
      await program.stop();
      removeTree(home);
    }
  });
});
