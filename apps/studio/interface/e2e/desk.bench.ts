// The desk's figures in the real program (run under a display by
// scripts/bench.sh): a full studio view applied and drawn, a desk key press
// to its request reaching the host's relay, the Carts tab's 100 ms tick
// with a full bank and eight carts sounding, a cart key to the relay, and
// the Screener tab's 50-caller queue applied and drawn.
// Prints each with its target; exits 1 when one misses.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Caller, Notice, Source, StudioView } from '../src/lib/records';
import { startDemoStation } from '../../../demo-station/src/station.ts';
import { median, phaseMeans } from './figures';
import { Program } from './webdriver';

const VIEW_TARGET_MS = 4;
const KEY_TARGET_MS = 16;
const VIEW_RUNS = 200;
const TICK_TARGET_MS = 2;
const TICK_RUNS = 200;
const KEY_RUNS = 100;

interface Timed {
  times: number[];
  /** Script, style and layout of each run, three numbers a run. */
  phases: number[];
}

function strip(identity: string, name: string, role: Source['role'], slot: number, lufs: number): Source {
  return {
    identity, name, role, slot, on_air: true, mute: false, cue: false, present: true, away_ms: 0, linked: true,
    lufs, lufs_peak: lufs + 7, source: null, caller: null,
  };
}

/**
 * Six strips (five sources and playout), 50 callers, 20 notices, a post with
 * its grace count running and a lost host's held place, at Callers; `b`
 * moves levels, two chips and counts.
 */
function fullView(base: StudioView, b: boolean): StudioView {
  const sources = [
    strip('pat-quill', 'Pat Quill', 'presenter', 1, b ? -17.2 : -19.4),
    { ...strip('guest-ria', 'Ria Moss', 'guest', 2, b ? -21.5 : -20.1), mute: b },
    strip('dj-dee', 'Dee Marsh', 'dj', 3, b ? -16.8 : -18.9),
    { ...strip('caller-jo', 'Jo Reed', 'caller', 4, b ? -24.1 : -22.7), mute: b, caller: { name_on_air: 'Jo from Hull', sent: true, taken: true, line: 'Line 2', note: 'The bridge' } },
    {
      ...strip('kit', 'Kit Vale', 'source', 5, b ? -23.3 : -25.2),
      source: { key: 'k-kit', show: 'night-shift', way: 'srt' as const, format: 'AAC 128k', connected_ms: b ? 61_000 : 60_000, leveller_db: b ? 3.5 : 3.1, monitor: true },
    },
  ];
  const callers: Caller[] = Array.from({ length: b ? 49 : 50 }, (_, i) => ({
    ...base.callers[0], identity: `caller-${i}`, name: `Caller ${i}`, ordinal: i + 1, lufs: b ? -24 - (i % 5) : -23 - (i % 4),
  }));
  const notices: Notice[] = Array.from({ length: 20 }, (_, i) => ({
    id: `n-${i}`, surface: i % 2 ? 'desk' : 'screener', kind: 'note', at_ms: base.now_ms - 60_000 - i * 1000, tone: 'plain', title: `Notice ${i}`, message: 'A note.',
  }));
  return {
    ...base,
    now_ms: Date.now(),
    step: { ...base.step!, step: 'callers' },
    sources,
    callers,
    notices,
    audience: { ...base.audience!, listeners: b ? 1043 : 1042 },
    post: {
      show: { name: 'Night Shift', slug: 'night-shift', start_ms: base.now_ms - 30_000, started: true },
      state: 'standing_by', source: 'k-kit', source_name: 'Kit Vale', held_by: null, holders: ['Pat Quill'],
      standing_since_ms: base.now_ms - 20_000, grace_ends_ms: base.now_ms + (b ? 40_000 : 41_000),
      link_lost: {
        key_id: 'k-lee', name: 'Lee Hart', lost_ms: base.now_ms - 10_000, place_kept_until_ms: base.now_ms + 110_000,
        covered: false, covers_ms: base.now_ms + 5_000,
      },
    },
  };
}

const station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
const demoState = async () => (await (await fetch(`${station.url}/__demo/state`)).json()) as any;
const cartCommand = (body: object) => fetch(`${station.url}/api/v1/carts/commands`, {
  method: 'POST', headers: { authorization: `Bearer ${station.stationKey}`, 'content-type': 'application/json' }, body: JSON.stringify(body),
});
const dir = mkdtempSync(join(tmpdir(), 'qf-desk-bench-'));
const stamps = join(dir, 'relay-stamps');
const program = await Program.start({ env: { QUILLFERN_RELAY_STAMPS: stamps } });
let failed = false;

/** Views `a` and `b` in turn, each applied and drawn on its own frame: the milliseconds of each. */
const applyAndDrawRuns = (a: StudioView, b: StudioView) => program.run<Timed>(`
    const [a, b, runs] = arguments;
    const bench = window.__quillfern_desk_bench;
    const times = [], phases = [];
    for (let i = 0; i < runs; i++) {
      await new Promise((r) => requestAnimationFrame(r));
      times.push(bench.applyAndDraw({ ...(i % 2 ? b : a), now_ms: Date.now() }, phases));
    }
    return { times, phases };`, a, b, VIEW_RUNS);

/**
 * Presses 1 KEY_RUNS times, each once the station shows what the last did,
 * and answers the median from the key to its request (`path`) reaching the relay.
 */
async function keyToRelay(what: string, path: string, shown: () => Promise<boolean>): Promise<number> {
  const name = `__${what}Stamps`;
  await program.run(`
    const [name] = arguments;
    window[name] = [];
    document.addEventListener('keydown', (e) => {
      if (e.code === 'Digit1') window[name].push(performance.timeOrigin + performance.now());
    }, true);`, name);
  for (let i = 0; i < KEY_RUNS; i++) {
    const was = await shown();
    await program.press('1');
    for (let j = 0; j < 200 && (await shown()) === was; j++) await new Promise((r) => setTimeout(r, 5));
  }
  const pressed = await program.run<number[]>('return window[arguments[0]]', name);
  const reached = readFileSync(stamps, 'utf8').split('\n')
    .filter((line) => line.endsWith(` ${path}`))
    .map((line) => Number(line.split(' ')[0]) / 1000);
  if (pressed.length !== KEY_RUNS || reached.length !== KEY_RUNS) {
    throw new Error(`${pressed.length} ${what} key presses and ${reached.length} relayed commands, not ${KEY_RUNS} each`);
  }
  return median(reached.map((at, i) => at - pressed[i]));
}

try {
  const saved = await program.invoke('station_save', { url: station.url, key: station.stationKey });
  if (!saved.ok) throw new Error(`station_save: ${saved.value}`);
  await program.reload();
  await program.waitFor(`return !!document.querySelector('[data-link="live"]') && !!window.__quillfern_desk_bench`);

  // 1. A full view applied and drawn, alternating with its variant.
  const base = (await (await fetch(`${station.url}/api/v1/studio`, { headers: { authorization: `Bearer ${station.stationKey}` } })).json()) as StudioView;
  const { times, phases } = await applyAndDrawRuns(fullView(base, false), fullView(base, true));
  const view = median(times);
  console.log(`desk view applied and drawn: median ${view.toFixed(2)} ms of ${times.length} (target ≤ ${VIEW_TARGET_MS} ms; ${phaseMeans(phases)})`);
  if (!(view <= VIEW_TARGET_MS)) failed = true;

  // 2. A desk key (1, on and off in turn) to its request reaching the relay.
  await fetch(`${station.url}/__demo/reset`, { method: 'POST' });
  const onAir = async () => (await demoState()).view.sources[0].on_air as boolean;
  const key = await keyToRelay('desk', '/api/v1/desk/commands', onAir);
  console.log(`desk key to the relay: median ${key.toFixed(2)} ms of ${KEY_RUNS} (target ≤ ${KEY_TARGET_MS} ms, one frame)`);
  if (!(key <= KEY_TARGET_MS)) failed = true;

  // 3. The Carts tab with a full bank of 24 and 8 sounding: one 100 ms tick recomputed and drawn.
  await fetch(`${station.url}/__demo/reset`, { method: 'POST' });
  const carts = Array.from({ length: 24 }, (_, i) => ({
    label: `Cart ${i + 1}`, mode: i % 6 === 5 ? 'bed' : 'one_shot', duration_ms: 600_000 + i * 1000, detail: 'A second line', ramp_ms: 3000,
  }));
  await fetch(`${station.url}/__demo/carts`, {
    method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ bank: { number: 1, show: null, name: 'Full bank', colour_slot: 3, carts } }),
  });
  for (const slot of [1, 2, 3, 4, 7, 8, 9]) await cartCommand({ op: 'toggle', cart: `station-1-${slot}` });
  await cartCommand({ op: 'cue', cart: 'station-1-10' });
  await program.press('Control+3');
  await program.waitFor(`return document.querySelectorAll('[data-cart-slot].playing, [data-cart-slot].cued').length === 8`);
  const { times: ticks, phases: tickPhases } = await program.run<Timed>(`
    const [runs] = arguments;
    const bench = window.__quillfern_desk_bench;
    const times = [], phases = [];
    for (let i = 0; i < runs; i++) {
      await new Promise((r) => requestAnimationFrame(r));
      times.push(bench.tickAndDraw(Date.now(), phases));
    }
    return { times, phases };`, TICK_RUNS);
  const tickMs = median(ticks);
  console.log(`carts tick recomputed and drawn: median ${tickMs.toFixed(2)} ms of ${ticks.length} (target ≤ ${TICK_TARGET_MS} ms; ${phaseMeans(tickPhases)})`);
  if (!(tickMs <= TICK_TARGET_MS)) failed = true;

  // 4. A cart key (1 on the Carts tab, fired and stopped in turn) to its request reaching the relay.
  const firstSounds = async () => (await demoState()).view.carts.sounding.some((e: { cart: string }) => e.cart === 'station-1-1') as boolean;
  const cartKey = await keyToRelay('cart', '/api/v1/carts/commands', firstSounds);
  console.log(`cart key to the relay: median ${cartKey.toFixed(2)} ms of ${KEY_RUNS} (target ≤ ${KEY_TARGET_MS} ms, one frame)`);
  if (!(cartKey <= KEY_TARGET_MS)) failed = true;

  // 5. The Screener tab at Full with the same 50 callers: a view applied and drawn.
  await fetch(`${station.url}/__demo/reset`, { method: 'POST' });
  const atFull = (b: boolean) => {
    const v = fullView(base, b);
    return { ...v, step: { ...v.step!, step: 'full' }, seats: { ...v.seats, screener: 'sky-screener', screener_name: 'Sky Reed' } };
  };
  await program.run(`window.__quillfern_desk_bench.applyAndDraw(arguments[0]);`, { ...atFull(false), now_ms: Date.now() });
  await program.press('Control+2');
  await program.waitFor(`return document.querySelectorAll('[data-panel="screener.queue"] [role="option"]').length >= 49`);
  const { times: screenerTimes, phases: screenerPhases } = await applyAndDrawRuns(atFull(false), atFull(true));
  const screener = median(screenerTimes);
  console.log(`screener view applied and drawn: median ${screener.toFixed(2)} ms of ${screenerTimes.length} (target ≤ ${VIEW_TARGET_MS} ms; ${phaseMeans(screenerPhases)})`);
  if (!(screener <= VIEW_TARGET_MS)) failed = true;
} catch (e) {
  console.error(`desk bench: ${(e as Error).message}`);
  failed = true;
} finally {
  await program.stop();
  await station.close();
  rmSync(dir, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
