// Station time and the rule dialog inside the real program. The webview's
// own zone rules may be years old (Debian 12's WebKit still has Cairo
// without its summer time), so the interface carries its own: that copy is
// run here in the program's own script engine. The rule flows open the
// dialog from the Schedule tab, and skip while that tab is not built.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { build } from 'vite';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { control } from './demo';
import { RULE_FLOWS } from './rule-flows';
import { notBuiltReason, Program } from './webdriver';

const root = resolve(import.meta.dirname, '..');
// The dialog opens from the list of shows: while the Schedule tab or that list is not built, these skip.
const UNBUILT = '[data-unbuilt="schedule"], [data-slot="show-list"]';
const NEEDED = { station_fetch: {}, station_save: { url: 'not an address', key: 'k' }, station_info: {} };

/** The interface's zone module, built as the page's script is, as one script. */
async function zoneScript(): Promise<string> {
  const out = await build({
    root,
    configFile: resolve(root, 'vite.config.ts'),
    logLevel: 'error',
    build: { write: false, minify: false, lib: { entry: resolve(root, 'src/lib/zone.ts'), formats: ['iife'], name: 'QuillfernZone' } },
  });
  const [first] = Array.isArray(out) ? out : [out];
  return (first as { output: { code: string }[] }).output[0].code;
}

describe('station time inside the program', () => {
  test('a station in Africa/Cairo: 20:00 on 15 July 2026 is at +03:00', async (t) => {
    const script = await zoneScript();
    const program = await Program.start();
    try {
      const [ours, back, webview] = await program.run<[string, string, string]>(`${script}
        const at = QuillfernZone.instantOf('2026-07-15', 20 * 60, 'Africa/Cairo');
        const own = new Intl.DateTimeFormat('en-GB', { timeZone: 'Africa/Cairo', timeZoneName: 'longOffset', hour: '2-digit', minute: '2-digit' });
        return [QuillfernZone.stationTimeText(at, 'Africa/Cairo'), new Date(at).toISOString(), own.format(Date.UTC(2026, 6, 15, 17))];`);
      assert.equal(ours, '2026-07-15T20:00:00+03:00[Africa/Cairo]');
      assert.equal(back, '2026-07-15T17:00:00.000Z');
      t.diagnostic(`the webview's own Intl says ${webview} for 17:00 UTC that day`);
    } finally {
      await program.stop();
    }
  });
});

describe('the rule dialog inside the program', () => {
  let station: DemoStation;
  let skip: string | false = false;

  before(async () => {
    station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    skip = await notBuiltReason(NEEDED);
  });
  after(() => station?.close());

  for (const [name, flow] of Object.entries(RULE_FLOWS)) {
    test(name, async (t) => {
      if (skip) return t.skip(skip);
      await control(station, '/reset');
      const program = await Program.onStation(station);
      try {
        await program.reload();
        await program.waitFor(`return !!document.querySelector('[data-link="live"]')`, 20000);
        await program.press('Control+5');
        if (await program.run(`return !!document.querySelector(arguments[0])`, UNBUILT)) {
          return t.skip('the list of shows is not built yet');
        }
        await flow(program, station, async (slug) => {
          // The show's row in the list of shows, its Details, then "Change…" (or "Give it dates…") under When it airs.
          await program.waitFor(`return !!document.querySelector('[data-show-row="${slug}"]')`);
          await program.click(`[data-show-row="${slug}"]`);
          await program.waitFor(`return !!document.querySelector('[data-panel="calendar.show-editor"] [data-tab="details"]')`);
          await program.click('[data-panel="calendar.show-editor"] [data-tab="details"]');
          await program.waitFor(`return !!document.querySelector('[data-panel="calendar.show-rule"] [data-action="rule"]')`);
          await program.click('[data-panel="calendar.show-rule"] [data-action="rule"]');
          await program.waitFor(`return !!document.querySelector('[data-dialog="rule"]')`);
        });
      } finally {
        await program.stop();
      }
    });
  }
});
