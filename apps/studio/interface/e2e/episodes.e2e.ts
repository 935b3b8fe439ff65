// A show's episodes inside the real program against the demo station: an
// episode opened from the week, its title typed and saved, then the show's
// Dates from the editor's Show level, where a date to come is skipped and
// the station keeps the skip in the show's rule. Skips while the host lacks
// the relay or the shelf.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Program, repoRoot } from './webdriver';
import { control, demoState, programRig, STUDIO_NEEDS, untilEqual } from './demo';

const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const text = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.textContent.replace(/\\s+/g, ' ').trim() ?? ''`;

const BREW = 'morning-brew';
const EDITOR = '[data-panel="calendar.episode-editor"]';
const DATES = '[data-panel="calendar.show-dates"]';

/** Marks the first button under `scope` whose words are `words`, so that a real click can reach it. */
async function mark(program: Program, scope: string, words: string): Promise<string> {
  const find = `[...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((b) => b.textContent.trim() === ${JSON.stringify(words)})`;
  await program.waitFor(`return !!${find}`);
  await program.run(`document.querySelectorAll('[data-e2e-target]').forEach((b) => b.removeAttribute('data-e2e-target'));
    ${find}.setAttribute('data-e2e-target', '');`);
  return '[data-e2e-target]';
}

describe('a show\'s episodes inside the program', () => {
  const rig = programRig(STUDIO_NEEDS, shots);

  test('an episode titled and saved, then a date skipped from the show\'s Dates', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    // Wednesday 4 March 2026, 09:00 in London; Morning Brew airs on Wednesdays
    // at 20:00, and tonight's episode is drafted.
    await control(rig.station, '/reset');
    await control(rig.station, '/clock', { advance_ms: Date.UTC(2026, 2, 4, 9) - Date.now() });
    await control(rig.station, '/schedule', {
      shows: [{
        slug: BREW,
        rule: { starts_on: '2026-03-04', start: 1200, minutes: 60, repeat: { kind: 'weekly', every: 1, weekdays: [3] }, end: { kind: 'never' }, skip: [], moves: [] },
        series: [{ number: 1, rule: null, starts_on: '2026-03-04', planned_episodes: null }],
        episodes: [{ series: 1, number: 1, title: 'First light', occurrence: '2026-03-04', aired_at: null, air_at: '2026-03-04T20:00:00', minutes: 60 }],
      }],
    });
    const program = await Program.onStation(rig.station);
    try {
      await program.reload();
      await program.waitFor(has('[data-link="live"]'), 20000);
      await program.press('Control+5');
      const block = `[data-key="ep:${BREW}-s1-e1"]`;
      await program.waitFor(has(block), 15000);
      await program.run(`document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })`, block);
      await program.click(block);
      await program.waitFor(has(`${EDITOR} [data-field="title"] input`), 15000);
      assert.equal(await program.run(text(`${EDITOR} h2`)), 'Episode 1 · First light');

      await program.run(`const i = document.querySelector(arguments[0]); i.focus(); i.select();`, `${EDITOR} [data-field="title"] input`);
      await program.type(`${EDITOR} [data-field="title"] input`, 'Spring songs');
      await program.click(`${EDITOR} [data-save]`);
      const title = async () => (await demoState(rig.station)).episodes[BREW][0].title;
      await untilEqual(title, 'Spring songs', 'the title kept at the station');
      await program.waitFor(`return ${text(`${EDITOR} h2`).replace('return ', '')} === 'Episode 1 · Spring songs'`);
      program.screenshot(join(shots, 'episode-editor-program.png'));

      // The Show level opens the show's Dates; next week's date is skipped.
      await program.click('#ep-tab-show');
      await program.waitFor(has(`${DATES} [data-date-row]`), 15000);
      const next = `${DATES} [data-date-row][data-kind="open"]`;
      await program.waitFor(has(next));
      await program.click(await mark(program, next, 'Skip'));
      const skips = async () => (await demoState(rig.station)).shows.find((s: any) => s.slug === BREW).rule.skip;
      await untilEqual(skips, ['2026-03-11'], 'the skip kept in the rule');
      await program.waitFor(has(`${DATES} [data-date-row][data-kind="skipped"]`));
      await program.waitFor(`return /^Skipped\\./.test(document.querySelector('[data-panel="schedule-toast"]')?.textContent.trim() ?? '')`);
      program.screenshot(join(shots, 'dates-tab-program.png'));
    } finally {
      await program.stop();
    }
  });
});
