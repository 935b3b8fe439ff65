// Text size inside the real program: at 120 % what script reads of an
// element's place, what WebKitGTK draws and where it takes a click must
// agree, or menus open beside their buttons and clicks land on a neighbour.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { control } from './demo';
import { notBuiltReason, Program, repoRoot } from './webdriver';

const NEEDED = {
  station_fetch: {},
  station_stop: { id: 0 },
  station_save: { url: 'not an address', key: 'k' },
  station_info: {},
};
const LIVE = `return !!document.querySelector('[data-link="live"]')`;
const CURRENT = `return document.querySelector('nav[aria-label="Studio"] [aria-current="page"]')?.getAttribute('data-tab')`;
const shots = join(repoRoot, 'build/screenshots');

/** Reads a binary PPM (what the display's photograph is saved as): one pixel as "r,g,b". */
function readPpm(path: string): (x: number, y: number) => string {
  const data = readFileSync(path);
  // "P6", width, height, the largest value, each after white space, then one byte of white space.
  const fields: string[] = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[at]))) at++;
    let field = '';
    while (!/\s/.test(String.fromCharCode(data[at]))) field += String.fromCharCode(data[at++]);
    fields.push(field);
  }
  assert.deepEqual([fields[0], fields[3]], ['P6', '255']);
  const width = Number(fields[1]);
  const start = at + 1;
  return (x, y) => {
    const i = start + (y * width + x) * 3;
    return `${data[i]},${data[i + 1]},${data[i + 2]}`;
  };
}

describe('text size inside the program', () => {
  let station: DemoStation;
  let skip: string | false = false;

  before(async () => {
    station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    mkdirSync(shots, { recursive: true });
    skip = await notBuiltReason(NEEDED);
  });
  after(() => station?.close());

  test('at 120 % a click lands on what it aims at, and the step menu opens drawn under its button', async (t) => {
    if (skip) return t.skip(skip);
    await control(station, '/reset');
    const program = await Program.onStation(station);
    try {
      await program.run(`localStorage.setItem('quillfern.zoom', '1.2'); localStorage.removeItem('quillfern.theme')`);
      await program.reload();
      await program.waitFor(LIVE);
      assert.equal(await program.run(`return document.querySelector('[aria-label="Text size"] .level')?.textContent`), '120%');
      assert.equal(await program.run(`return Math.round(parseFloat(getComputedStyle(document.documentElement).fontSize) * 100) / 100`), 19.2);

      // Each tab, then Settings, by the driver's own click at the middle of the element's rectangle.
      for (const tab of ['carts', 'schedule', 'desk', 'settings']) {
        await program.click(`nav[aria-label="Studio"] [data-tab="${tab}"]`);
        assert.equal(await program.waitFor(`${CURRENT} === '${tab}' && '${tab}'`, 5000), tab);
      }
      await program.waitFor(`return !!document.querySelector('.settings h1')`);
      await program.click('nav[aria-label="Studio"] [data-tab="desk"]');

      await program.click('[data-panel="studio.step"] button.control');
      const at = await program.waitFor<{ button: DOMRect; menu: DOMRect; rem: number; hit: boolean; hitButton: boolean; x: number; y: number }>(`
        const button = document.querySelector('[data-panel="studio.step"] button.control');
        const menu = document.querySelector('[data-panel="studio.step.menu"]');
        if (!menu) return null;
        const b = button.getBoundingClientRect(), m = menu.getBoundingClientRect();
        const probe = (x, y, el) => el.contains(document.elementFromPoint(x, y));
        return { button: b.toJSON(), menu: m.toJSON(), rem: parseFloat(getComputedStyle(document.documentElement).fontSize),
          hit: probe(m.left + 8, m.top + 8, menu), hitButton: probe(b.left + b.width / 2, b.top + b.height / 2, button),
          x: window.screenX, y: window.screenY };`);
      // The menu hangs 0.4 rem under the step control, at its left edge.
      assert.ok(Math.abs(at.menu.top - (at.button.bottom + 0.4 * at.rem)) < 2, JSON.stringify(at));
      assert.ok(Math.abs(at.menu.left - at.button.left) < 2, JSON.stringify(at));
      assert.equal(at.hit, true, 'the menu takes clicks where its rectangle says');
      assert.equal(at.hitButton, true, 'the button takes clicks where its rectangle says');

      // And it is drawn there: the menu's ground inside its corner, the bar's just above it.
      program.screenshot(join(shots, 'program-text-120.png'));
      const raw = join(program.home, 'display.ppm');
      execFileSync('import', ['-window', 'root', '-depth', '8', raw], { timeout: 20000 });
      const read = readPpm(raw);
      rmSync(raw);
      const px = (x: number, y: number) => read(Math.round(at.x + x), Math.round(at.y + y));
      // The dark theme's raised ground (#18222a) and its page ground (#10161a), give or take rounding.
      const near = (got: string, want: number[], where: string) =>
        assert.ok(got.split(',').every((v, i) => Math.abs(Number(v) - want[i]) <= 3), `${where}: ${got}, not ${want}`);
      near(px(at.menu.left + 5, at.menu.top + 5), [24, 34, 42], 'inside the menu');
      near(px(at.menu.right - 5, at.menu.bottom - 5), [24, 34, 42], 'inside the menu, far corner');
      near(px(at.menu.left + 5, at.menu.top - 3), [16, 22, 26], 'between the button and the menu');

      await program.press('Escape');
      await program.waitFor(`return !document.querySelector('[data-panel="studio.step.menu"]')`);
    } finally {
      await program.stop();
    }
  });
});
