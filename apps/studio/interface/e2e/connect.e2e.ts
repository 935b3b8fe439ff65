// The connection screens in the real program against two demo stations:
// signing in three ways, adding and switching stations, managing them, and
// a sign-in the station ends. Each scenario skips, naming the commands,
// while this build of the host answers "not built yet" for one it needs.
import { after, before, beforeEach, describe, test } from 'node:test';
import { startDemoStation } from '../../../demo-station/src/station.ts';
import { control, signInEnds, signInThreeWays, twoStations, type Stations } from './connect-flows.ts';
import { Program } from './webdriver';

// Every command the screens use, each probed with arguments that change nothing.
const NEEDED = {
  station_info: {},
  station_last: {},
  station_save: { url: 'not an address', key: 'k' },
  station_check: { url: 'not an address', key: 'k' },
  station_sign_in: { url: 'not an address', username: 'u', password: 'p' },
  station_code_ask: { url: 'not an address', username: 'u', email: 'e' },
  station_code_finish: { url: 'not an address', username: 'u', email: 'e', code: 'c' },
  station_sign_out: {},
  stations_list: {},
  stations_switch: { id: 'none' },
  stations_rename: { id: 'none', label: '' },
  stations_note: { id: 'none', name: null, who: null, version: null },
  stations_sign_out: { id: 'none' },
  stations_remove: { id: 'none' },
  station_fetch: {},
};

/** A program adapted to the flows' driver. */
function driver(program: Program) {
  return { run: program.run.bind(program), click: program.click.bind(program) };
}

describe('the connection screens in the program', () => {
  const stations = {} as Stations;
  let missing: string[] | null = null;

  before(async () => {
    stations.a = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    stations.b = await startDemoStation({ port: 0, tickMs: 0, name: 'Riverside Radio', log: () => {} });
  });
  after(async () => {
    await stations.a?.close();
    await stations.b?.close();
  });
  beforeEach(async () => {
    for (const s of [stations.a, stations.b]) await control(s, 'POST', '/reset');
  });

  /** Runs a scenario in a fresh program, unless the host lacks a command it needs. */
  async function scenario(t: { skip(reason: string): void }, run: (program: Program) => Promise<void>): Promise<void> {
    if (missing === null) {
      const probe = await Program.start();
      try {
        missing = await probe.notBuilt(NEEDED);
      } finally {
        await probe.stop();
      }
    }
    if (missing.length) {
      t.skip(`the host does not have ${missing.join(', ')} yet (it answers "not built yet")`);
      return;
    }
    const program = await Program.start();
    try {
      await run(program);
    } finally {
      await program.stop();
    }
  }

  test('signs in with a password, an e-mailed code from the outbox and the station key', (t) =>
    scenario(t, (program) => signInThreeWays(driver(program), stations)));

  test('adds a station while the first is on air, stays, switches, renames, signs out of and removes one', (t) =>
    scenario(t, (program) => twoStations(driver(program), stations)));

  test('a sign-in the station ends opens the dialog, and “Sign in again” returns to the same station', (t) =>
    scenario(t, (program) => signInEnds(driver(program), stations)));
});
