// The show setup inside the real program against the demo station: pat, a
// presenter whose show has been given to nobody, signs in, the setup opens
// by itself, he goes through to part 4 and the Schedule tab shows his show
// with its first episode drafted; after a reload it does not open again.
// In a fresh settings folder, "Skip for now" keeps it closed after a reload.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { contract } from '../../../demo-station/src/contract.ts';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { Program, repoRoot } from './webdriver';
import { control, demoState, onAirOnceToday, programRig, STUDIO_NEEDS } from './demo';
import { addDays, wallTime, weekdayOf } from '../src/lib/zone.ts';

const shots = join(repoRoot, 'build/screenshots');
const has = (css: string) => `return !!document.querySelector(${JSON.stringify(css)})`;
const text = (css: string) => `return document.querySelector(${JSON.stringify(css)})?.textContent.replace(/\\s+/g, ' ').trim() ?? ''`;
const SETUP = '[data-panel="studio.show-setup"]';

describe('the show setup inside the program', () => {
  const rig = programRig(STUDIO_NEEDS, shots);

  /** The station reset with pat's show given to nobody; pat's key. */
  async function patWithoutShow(): Promise<string> {
    await control(rig.station, '/reset');
    const key = rig.station.stationKey;
    const put = await fetch(`${rig.station.url}/api/v1/shows/live-from-the-fern`, {
      method: 'PUT', headers: { authorization: `Bearer ${key}`, 'content-type': 'application/json' },
      body: JSON.stringify({ presenter_account: null }),
    });
    assert.equal(put.status, 200, await put.text());
    await onAirOnceToday(rig.station);
    const signedIn = await fetch(`${rig.station.url}/api/v1/sessions`, {
      method: 'POST', headers: { authorization: `Bearer ${contract.sign_in_word}`, 'content-type': 'application/json' },
      body: JSON.stringify({ username: 'pat', password: DEMO_PASSWORD }),
    });
    return ((await signedIn.json()) as { token: string }).token;
  }

  async function opened(program: Program): Promise<void> {
    await program.reload();
    await program.waitFor(has('[data-link="live"]'), 20000);
    await program.waitFor(has(SETUP), 15000);
  }

  test('pat goes through to part 4; his show is on the Schedule tab with episode 1 drafted; a reload does not ask again', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    const token = await patWithoutShow();
    const program = await Program.onStation({ url: rig.station.url, stationKey: token });
    try {
      await opened(program);
      assert.equal(await program.run(text(`${SETUP} [data-part-line]`)), 'Part 1 of 4: About you.');
      await program.type('#su-contact', 'pat@demo-fm.test');
      await program.click(`${SETUP} [data-next]`);
      await program.waitFor(has('#su-show'));
      await program.type('#su-show', 'Pat After Dark');
      await program.type('#su-links', 'https://odysee.com/@pat');
      await program.click(`${SETUP} [data-next]`);
      // Tomorrow: today the seed's on-air show may hold the hour the setup offers first.
      await program.waitFor(has(`${SETUP} [data-panel="calendar.rule"] input`));
      await program.run(`const i = document.querySelector(arguments[0]); i.focus(); i.select();`, `${SETUP} [data-panel="calendar.rule"] input`);
      const today = wallTime(Date.now(), rig.station.state.zone.zone).date;
      await program.type(`${SETUP} [data-panel="calendar.rule"] input`, addDays(today, 1));
      await program.waitFor(`return document.querySelector('${SETUP} [data-save]')?.disabled === false`, 15000);
      await program.click(`${SETUP} [data-save]`);
      await program.waitFor(has(`${SETUP} [data-set-up]`), 15000);
      assert.equal(await program.run(text(`${SETUP} [data-part-line]`)), 'Part 4 of 4: Done.');
      assert.match(await program.run<string>(text(`${SETUP} [data-drafted]`)), /^Episode 1 is drafted for /);
      program.screenshot(join(shots, 'setup-done-program.png'));
      await program.click(`${SETUP} button[data-done]`);
      await program.waitFor(`return !document.querySelector('${SETUP}')`);
      const { shows, episodes } = await demoState(rig.station);
      const mine = shows.find((s: { presenter_account: string | null }) => s.presenter_account === 'acc-pat');
      assert.equal(mine.slug, 'pat-after-dark');
      assert.equal(episodes['pat-after-dark'].length, 1);
      await program.click('nav[aria-label="Studio"] [data-tab="schedule"]');
      // On a Sunday, tomorrow is in next week.
      if (weekdayOf(today) === 7) {
        await program.waitFor(has('[data-panel="calendar.toolbar"] button.nav'));
        await program.click('[data-panel="calendar.toolbar"] button.nav:nth-of-type(2)');
      }
      await program.waitFor(has('[data-key="ep:pat-after-dark-s1-e1"]'), 15000);
      await program.reload();
      await program.waitFor(has('[data-link="live"]'), 20000);
      await new Promise((r) => setTimeout(r, 1500));
      assert.equal(await program.run(has(SETUP)), false);
    } finally {
      await program.stop();
    }
  });

  test('in a fresh settings folder, Skip for now keeps the setup closed after a reload', async (t) => {
    if (rig.skip) return t.skip(rig.skip);
    const token = await patWithoutShow();
    const program = await Program.onStation({ url: rig.station.url, stationKey: token });
    try {
      await opened(program);
      await program.click(`${SETUP} [data-skip]`);
      await program.waitFor(`return !document.querySelector('${SETUP}')`);
      await program.reload();
      await program.waitFor(has('[data-link="live"]'), 20000);
      await new Promise((r) => setTimeout(r, 1500));
      assert.equal(await program.run(has(SETUP)), false);
    } finally {
      await program.stop();
    }
  });
});
