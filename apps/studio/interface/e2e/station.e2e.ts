// The interface inside the real program: boot, the older stored station,
// and requests and the studio events stream relayed by the host to the
// demo station. Scenarios that need host commands this build does not have
// yet skip, naming them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { contract } from '../../../demo-station/src/contract.ts';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { Program } from './webdriver';
import { control } from './demo';

// What the scenarios need of the host, each probed with arguments that change nothing.
const NEEDED = {
  station_fetch: {},
  station_stop: { id: 0 },
  station_save: { url: 'not an address', key: 'k' },
  station_info: {},
  stations_list: {},
  station_sign_in: { url: 'not an address', username: 'nobody', password: 'nothing' },
};
const LIVE = `return !!document.querySelector('[data-link="live"]')`;
const stationName = `return document.querySelector('[data-station]')?.textContent`;


async function setItem(program: Program, key: string, value: string): Promise<void> {
  await program.run('localStorage.setItem(arguments[0], arguments[1])', key, value);
}

const getItem = (program: Program, key: string) => program.run<string | null>('return localStorage.getItem(arguments[0])', key);

/** Reloads and waits until the root view is drawn again. */
async function reboot(program: Program): Promise<void> {
  await program.reload();
  await program.waitFor(`return document.querySelector('#app [data-panel]')?.getAttribute('data-panel')`);
}

describe('the interface inside the program', () => {
  let station: DemoStation;
  let notBuilt: string[] = [];

  before(async () => {
    station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
  });
  after(() => station?.close());

  test('boots with the stored theme, and drops an older station without a token unsaved', async () => {
    const program = await Program.start();
    try {
      notBuilt = await program.notBuilt(NEEDED);
      await setItem(program, 'quillfern.theme', 'light');
      await setItem(program, 'quillfern.station', JSON.stringify({ url: station.url, token: '' }));
      await reboot(program);
      assert.equal(await program.run('return document.documentElement.getAttribute("data-theme")'), 'light');
      assert.equal(await getItem(program, 'quillfern.station'), null);
      // No station, so the window is the sign-in screen.
      assert.equal(await program.run(`return document.querySelector('#app [data-panel]').getAttribute('data-panel')`), 'setup.sign-in');
      if (!notBuilt.includes('stations_list')) {
        const listed = await program.invoke<{ stations: unknown[] }>('stations_list');
        assert.deepEqual(listed, { ok: true, value: { ...(listed.value as object), stations: [] } });
      }
    } finally {
      await program.stop();
    }
  });

  const skipReason = () => notBuilt.length ? `the host does not have ${notBuilt.join(', ')} yet (it answers "not built yet")` : false;

  test('migrates quillfern.station once and boots on it, with the events stream relayed by the host', async (t) => {
    if (skipReason()) return t.skip(skipReason() as string);
    // Each scenario starts from the seeded station.
    await control(station, '/reset');
    const program = await Program.start();
    try {
      await setItem(program, 'quillfern.station', JSON.stringify({ url: station.url, token: station.stationKey }));
      await reboot(program);
      await program.waitFor(LIVE);
      assert.equal(await program.run(stationName), 'Demo FM');
      assert.equal(await getItem(program, 'quillfern.station'), null);
      const listed = await program.invoke<{ stations: { url: string }[] }>('stations_list');
      assert.deepEqual((listed.value as { stations: { url: string }[] }).stations.map((s) => s.url), [station.url]);

      // A change at the station reaches the window through the relayed stream.
      await control(station, '/view', { station: 'Relay FM' });
      await program.waitFor(`return document.querySelector('[data-station]')?.textContent === 'Relay FM'`);

      // Booting again neither migrates again nor loses the station.
      await reboot(program);
      await program.waitFor(LIVE);
      const again = await program.invoke<{ stations: unknown[] }>('stations_list');
      assert.equal((again.value as { stations: unknown[] }).stations.length, 1);
    } finally {
      await program.stop();
    }
  });

  test('boots on a saved station: relayed requests, a lost stream that returns, and a sign-in the station ends', async (t) => {
    if (skipReason()) return t.skip(skipReason() as string);
    // Each scenario starts from the seeded station.
    await control(station, '/reset');
    const program = await Program.start();
    try {
      const saved = await program.invoke('station_save', { url: station.url, key: station.stationKey });
      assert.equal(saved.ok, true, String(saved.value));
      await reboot(program);
      await program.waitFor(LIVE);
      assert.equal(await program.run(stationName), 'Demo FM');
      // The version comes from GET /health, relayed.
      assert.equal(await program.waitFor<string>(`return document.querySelector('[data-station-version]')?.getAttribute('data-station-version')`), '1.1.0');

      await control(station, '/streams/drop');
      assert.equal(
        await program.waitFor<string>(`return document.querySelector('[data-link="lost"]')?.getAttribute('title')`),
        'the control plane closed the stream',
      );
      await program.waitFor(LIVE);
      assert.equal(station.streams, 1);

      // The station sends the window to its login page: the host makes that a 401,
      // the sign-in has ended, and the window stops asking.
      await control(station, '/next', { path: '/api/v1/studio/events', login: true });
      await control(station, '/streams/drop');
      // On the station key the dialog holds the window without the station's words.
      assert.equal(
        await program.waitFor<string>(`return document.querySelector('[data-panel="studio.session-ended"] h2')?.textContent`),
        'Your sign-in has ended',
      );
      await new Promise((r) => setTimeout(r, 3000));
      assert.equal(station.streams, 0);
      assert.equal(await program.run(`return document.querySelector('[data-link]').getAttribute('data-link')`), 'lost');
    } finally {
      await program.stop();
    }
  });

  test('signs in as staff with a password and with an e-mailed code, and gives each key back on leaving', async (t) => {
    if (skipReason()) return t.skip(skipReason() as string);
    await control(station, '/reset');
    const program = await Program.start();
    try {
      type SignedIn = { station: { id: string; url: string; kept: string; current: boolean }; account: { username: string }; expires_ms: number };
      const byPassword = await program.invoke<SignedIn>('station_sign_in', { url: `${station.url}/`, username: ' ada ', password: DEMO_PASSWORD });
      assert.equal(byPassword.ok, true, String(byPassword.value));
      const signedIn = byPassword.value as SignedIn;
      assert.equal(signedIn.station.url, station.url);
      assert.equal(signedIn.station.current, true);
      assert.equal(signedIn.account.username, 'ada');
      assert.ok(signedIn.expires_ms > 0);
      const first = station.state.keys.at(-1)!;
      assert.ok(first.token.startsWith(contract.sign_in_key_prefix));
      await reboot(program);
      await program.waitFor(LIVE);

      const wrong = await program.invoke('station_sign_in', { url: station.url, username: 'ada', password: 'not it' });
      assert.deepEqual(wrong, { ok: false, value: 'That username and password do not match an account here.' });

      // Signing out keeps the station, without its key, and ends the key at the station.
      assert.deepEqual(await program.invoke('station_sign_out'), { ok: true, value: null });
      assert.notEqual(first.revoked_ms, null);
      assert.deepEqual(await program.invoke('station_info'), { ok: true, value: null });
      assert.deepEqual(await program.invoke('station_last'), { ok: true, value: station.url });

      // Back in with a code from the station's outbox, then forgotten altogether.
      assert.deepEqual(await program.invoke('station_code_ask', { url: station.url, username: 'rowan', email: 'rowan@demo-fm.test' }),
        { ok: true, value: null });
      const outbox = await (await fetch(`${station.url}/__demo/outbox`)).json() as { mails: { code: string }[] };
      const code = outbox.mails.at(-1)!.code;
      const byCode = await program.invoke<SignedIn>('station_code_finish', { url: station.url, username: 'rowan', email: 'rowan@demo-fm.test', code: ` ${code} ` });
      assert.equal(byCode.ok, true, String(byCode.value));
      assert.equal((byCode.value as SignedIn).account.username, 'rowan');
      const second = station.state.keys.at(-1)!;
      assert.equal(second.revoked_ms, null);
      assert.deepEqual(await program.invoke('station_forget'), { ok: true, value: null });
      assert.notEqual(second.revoked_ms, null);
      const listed = await program.invoke<{ current: string | null; stations: unknown[] }>('stations_list');
      assert.deepEqual([(listed.value as { current: null }).current, (listed.value as { stations: unknown[] }).stations], [null, []]);
    } finally {
      await program.stop();
    }
  });
});
