// The week inside the real program against the demo station: ⌃5 opens it,
// → and ← move a week, the spring week of 2026 says its Sunday is 23 hours
// and draws a block from 00:00 to 04:00 three hours tall, an episode dragged
// an hour later is there after a reload; and a Cairo station's July week
// stands at the station's true times, whatever the webview's own zone rules
// say; an automation hour's log generated and a track taken out. Skips
// while the host lacks the relay or the shelf.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Program, repoRoot } from './webdriver';
import { control, demoState, programRig, STUDIO_NEEDS, untilEqual } from './demo';

const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const text = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.textContent.replace(/\\s+/g, ' ').trim() ?? ''`;

const NIGHT = 'night-shift';
const BREW = 'morning-brew';

describe('the week inside the program', () => {
  const rig = programRig(STUDIO_NEEDS, shots);

  /** The station's clock at that instant, and two episodes in its week. */
  async function station(nowMs: number, zone: string, episodes: Record<string, { air_at: string; minutes: number }>): Promise<void> {
    await control(rig.station, '/reset');
    await control(rig.station, '/station', { zone: { zone, set: true } });
    await control(rig.station, '/clock', { advance_ms: nowMs - Date.now() });
    await control(rig.station, '/schedule', {
      shows: Object.entries(episodes).map(([slug, e]) => ({
        slug, rule: null, series: [{ number: 1, rule: null, starts_on: null, planned_episodes: null }],
        episodes: [{ series: 1, number: 1, title: 'First', occurrence: null, aired_at: null, ...e }],
      })),
    });
  }

  async function openWeek(program: Program): Promise<void> {
    await program.reload();
    await program.waitFor(has('[data-link="live"]'), 20000);
    await program.press('Control+5');
    await program.waitFor(has('[data-panel="calendar.toolbar"]'));
    await program.waitFor(has('[data-key="ep:night-shift-s1-e1"]'), 15000);
  }

  /** A block's top in hours from its day's midnight, and its height in hours, as drawn. */
  const geometry = (program: Program, key: string) => program.run<[number, number]>(`
    const el = document.querySelector('[data-key="' + arguments[0] + '"]');
    const col = document.querySelector('.ec-body .ec-day, .ec-days .ec-day');
    const a = el.getBoundingClientRect();
    return [Math.round((a.top - col.getBoundingClientRect().top) / 48 * 10) / 10, Math.round(a.height / 48 * 10) / 10];`, key);

  test('⌃5, the week of 29 March 2026, a week on and back, and an episode dragged an hour on', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    await station(Date.UTC(2026, 2, 25, 12), 'Europe/London', {
      [NIGHT]: { air_at: '2026-03-29T00:00:00', minutes: 180 },
      [BREW]: { air_at: '2026-03-26T20:00:00', minutes: 60 },
    });
    const program = await Program.onStation(rig.station);
    try {
      await openWeek(program);
      assert.equal(await program.run(text('[data-range]')), '23 – 29 March 2026');
      assert.match(await program.run<string>(text('[data-zone]')), /^Europe\/London · Sunday: 23 h · clocks go forward$/);
      assert.match(await program.run<string>(text('[data-day="6"]')), /23 h · clocks go forward/);
      // 00:00 to 04:00 that Sunday is three hours, and drawn so.
      assert.deepEqual(await geometry(program, 'ep:night-shift-s1-e1'), [0, 3]);
      program.screenshot(join(shots, 'week-clock-change-program.png'));

      await program.press('ArrowRight');
      await program.waitFor(`return ${text('[data-range]').replace('return ', '')} === '30 March – 5 April 2026'`);
      await program.press('ArrowLeft');
      await program.waitFor(has('[data-key="ep:morning-brew-s1-e1"]'));

      // Dragged down by an hour's rows: the station keeps the new time, and a reload shows it there.
      await program.drag('[data-key="ep:morning-brew-s1-e1"]', 48);
      const moved = async () => (await demoState(rig.station)).episodes[BREW][0].air_at as string;
      await untilEqual(async () => (await moved()) > '2026-03-26T20:00:00', true, 'dragged later');
      const at = (await moved()).slice(11, 16);
      await openWeek(program);
      await program.waitFor(has('[data-key="ep:morning-brew-s1-e1"]'));
      const label = await program.run<string>(text('[data-key="ep:morning-brew-s1-e1"] .sr-only'));
      assert.match(label, new RegExp(`, ${at} to `));
    } finally {
      await program.stop();
    }
  });

  test('an automation hour between shows: its log generated, then a track removed', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    // Wednesday 4 March 2026, 09:00 in London: Morning Brew runs 10:00 to 21:00,
    // so the daytime clock has the hour from 21:00 to 22:00.
    const hour = Date.UTC(2026, 2, 4, 21);
    await station(Date.UTC(2026, 2, 4, 9), 'Europe/London', { [BREW]: { air_at: '2026-03-04T10:00:00', minutes: 660 } });
    await control(rig.station, '/automation', { clear: true });
    const program = await Program.onStation(rig.station);
    const editor = '[data-panel="calendar.log-editor"]';
    try {
      await program.reload();
      await program.waitFor(has('[data-link="live"]'), 20000);
      await program.press('Control+5');
      const block = `[data-key="auto:2:${hour}"]`;
      await program.waitFor(has(block), 15000);
      await program.run(`document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })`, block);
      await program.click(block);
      await program.waitFor(has(`${editor} [data-nothing]`));
      assert.equal(await program.run(text(`${editor} h2`)), 'Daytime rotation · 1 h');
      assert.match(await program.run<string>(text(`${editor} [data-nothing]`)), /^Nothing generated for these hours yet\. Playout generates 26 hours ahead/);

      await program.click(`${editor} .primary`);
      await program.waitFor(has(`${editor} [data-log-item]`), 15000);
      const items = async () => (await demoState(rig.station)).automation.log.filter((i: any) => i.planned_at_ms >= hour && i.planned_at_ms < hour + 3_600_000);
      const made = await items();
      assert.ok(made.length > 10, `the hour is filled (${made.length} items)`);
      assert.equal(await program.run(`return document.querySelectorAll(arguments[0]).length`, `${editor} [data-log-item]`), made.length);
      assert.equal(await program.run(text(`${editor} .primary`)), 'Generate again');

      const track = made.find((i: any) => i.kind === 'track');
      await program.click(`${editor} [data-log-item="${track.id}"] [data-another] + button`);
      await untilEqual(async () => (await items()).some((i: any) => i.id === track.id), false, 'the track removed at the station');
      await program.waitFor(`return !document.querySelector('${editor} [data-log-item="${track.id}"]')`);
      program.screenshot(join(shots, 'log-editor-program.png'));
    } finally {
      await program.stop();
    }
  });

  test('a Cairo station\'s July week stands at the station\'s times', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    // Cairo keeps summer time again from 2023 (+3 in July); older zone rules say +2.
    await station(Date.UTC(2026, 6, 13, 9), 'Africa/Cairo', {
      [NIGHT]: { air_at: '2026-07-15T20:00:00', minutes: 60 },
      [BREW]: { air_at: '2026-07-16T07:00:00', minutes: 120 },
    });
    const program = await Program.onStation(rig.station);
    try {
      await openWeek(program);
      assert.equal(await program.run(text('[data-range]')), '13 – 19 July 2026');
      assert.deepEqual(await geometry(program, 'ep:night-shift-s1-e1'), [20, 1]);
      assert.match(await program.run<string>(text('[data-key="ep:night-shift-s1-e1"] .sr-only')), /20:00 to 21:00/);
      assert.deepEqual(await geometry(program, 'ep:morning-brew-s1-e1'), [7, 2]);
    } finally {
      await program.stop();
    }
  });
});
