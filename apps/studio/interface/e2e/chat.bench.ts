// The chat room's figure in the real program (run under a display by
// scripts/bench.sh): the demo station's listeners post 10,000 messages at
// 200 a second into the room on the Screener tab. Prints the median time to
// apply and draw one message over the last 1,000, and the web process's
// memory after 10,000 as a ratio to its memory after the first 500. Beside
// it, Needs you with 1,000 entries (300 held counting down): the median time
// of one 100 ms tick and of one applied `mod_item`, each drawn. Exits 1 when
// a figure misses its target.
import { readdirSync, readFileSync } from 'node:fs';
import { startDemoStation } from '../../../demo-station/src/station.ts';
import { stationSetsStep } from './demo';
import { median, phaseMeans } from './figures';
import { Program } from './webdriver';

const DRAW_TARGET_MS = 4;
const NEEDS_TARGET_MS = 4;
const MEMORY_TARGET = 1.2;
const TOTAL = Number(process.env.QF_CHAT_BENCH_TOTAL ?? 10_000);
const FIRST = 500;
const RATE = 200;

/** The pids under a process, read from /proc. */
function descendants(root: number): number[] {
  const parent = new Map<number, number>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const found: number[] = [];
  const walk = (pid: number) => {
    for (const [child, p] of parent) if (p === pid) { found.push(child); walk(child); }
  };
  walk(root);
  return found;
}

/** Resident memory of the program's web process, in kB. */
function webProcessKb(driverPid: number): number {
  const web = descendants(driverPid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').trim().startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  if (!web.length) throw new Error('the web process was not found');
  return Math.max(...web.map((pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0)));
}

const station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
const program = await Program.onStation(station);
let failed = false;
try {
  await stationSetsStep(station, 'full');
  await program.reload();
  await program.waitFor('return !!document.querySelector(\'[data-link="live"]\')', 20000);
  await program.press('Control+4');
  await program.waitFor('return !!document.querySelector(\'[data-panel="screener.room"][data-chat-state="live"]\')', 20000);
  const driverPid = (program as unknown as { driver: { pid: number } }).driver.pid;
  const posted = async () => ((await (await fetch(`${station.url}/__demo/chat/ops`)).json()) as { posted: number }).posted;
  const start = await posted();
  await fetch(`${station.url}/__demo/chat/rate`, {
    method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ per_second: RATE, limit: TOTAL, private: false }),
  });
  const drawn = () => program.run<number>('return window.__quillfern_chat_bench.draws.length');
  while ((await drawn()) < FIRST) await new Promise((r) => setTimeout(r, 100));
  const early = webProcessKb(driverPid);
  for (let i = 0; (await posted()) - start < TOTAL || (await drawn()) < TOTAL; i++) {
    if (i % 40 === 0 && process.env.QF_CHAT_BENCH_TRACE) console.log(`posted ${(await posted()) - start}, drawn ${await drawn()}`);
    await new Promise((r) => setTimeout(r, 250));
  }
  await new Promise((r) => setTimeout(r, 2000));
  const late = webProcessKb(driverPid);
  const draws = await program.run<number[]>('return window.__quillfern_chat_bench.draws');
  const drawPhases = await program.run<number[]>('return window.__quillfern_chat_bench.phases.slice(-3000)');
  const draw = median(draws.slice(-1000));
  const lines = await program.run<number>('return document.querySelectorAll(\'[data-panel="screener.room"] [data-line]\').length');
  console.log(`chat message applied and drawn: median ${draw.toFixed(2)} ms of the last 1,000 of ${draws.length} (target ≤ ${DRAW_TARGET_MS} ms; ${phaseMeans(drawPhases)}); ${lines} lines drawn`);
  const ratio = late / early;
  console.log(`chat web process memory: ${early} kB after ${FIRST}, ${late} kB after ${TOTAL}, ratio ${ratio.toFixed(2)} (target ≤ ${MEMORY_TARGET})`);
  if (!(draw <= DRAW_TARGET_MS)) failed = true;
  if (!(ratio <= MEMORY_TARGET)) failed = true;

  const shown = await program.run<number>('return window.__quillfern_needs_bench.fill(1000, 300)');
  const needs = (what: string) => program.run<{ times: number[]; phases: number[] }>(
    `const phases = []; return { times: window.__quillfern_needs_bench[arguments[0]](100, phases), phases };`, what);
  const [ticks, items] = [await needs('tick'), await needs('item')];
  const [tick, item] = [median(ticks.times), median(items.times)];
  console.log(`needs you with ${shown} entries, 300 held: one tick median ${tick.toFixed(2)} ms (${phaseMeans(ticks.phases)}), one mod_item median ${item.toFixed(2)} ms (${phaseMeans(items.phases)}) (target ≤ ${NEEDS_TARGET_MS} ms each)`);
  if (!(tick <= NEEDS_TARGET_MS && item <= NEEDS_TARGET_MS)) failed = true;
} catch (e) {
  console.error(`chat bench: ${(e as Error).message}`);
  failed = true;
} finally {
  await program.stop();
  await station.close();
}
process.exit(failed ? 1 : 0);
