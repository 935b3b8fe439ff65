// The week's figures (run by scripts/bench.sh): the demo station's busy week
// (300 episodes, five deep) on the Schedule tab in Chromium. Thirty
// selection changes, each timed from the press to the frame ready to paint
// (the fold layout redone, the grid's events remounted, style and layout
// done): the median must stay under 16 ms, and the p90 is printed. Then the
// pure week build (blocks, automation, fold layout, events) for the same
// answer in Node, once the page and the station are closed and after ten
// builds not counted: its median should stay under 4 ms. Exits 1 on a miss.
// On a shared machine the wall times swing with the load, so each figure
// is printed with the CPU it took as well: the renderer's main thread per
// change (its two frames included), and the process per build.
import type { ClockRecord, ShowsAnswer, WeekEpisodesAnswer, WeekHour } from '../src/lib/records.ts';
import { buildBlocks } from '../src/schedule/blocks.ts';
import { gridEvents } from '../src/schedule/events.ts';
import { foldLayout } from '../src/schedule/fold.ts';
import { weekOf } from '../src/schedule/week.ts';
import { openDesk, setUp } from './support.ts';

const FRAME_TARGET_MS = 16;
const BUILD_TARGET_MS = 4;
const RUNS = 30;
/** Builds before the pure build's counted ones. */
const WARM_UP = 10;

const sorted = (xs: number[]) => [...xs].sort((a, b) => a - b);
const median = (xs: number[]) => sorted(xs)[Math.floor((xs.length - 1) / 2)];
const p90 = (xs: number[]) => sorted(xs)[Math.ceil(xs.length * 0.9) - 1];

const s = await setUp({ width: 1280, height: 860 });
let failed = false;
let pure: {
  answer: WeekEpisodesAnswer; shows: ShowsAnswer; clocks: ClockRecord[]; hours: WeekHour[]; zone: string; now: number;
} | null = null;
try {
  await s.control('POST', '/schedule', { busy_week: true });
  const page = await openDesk(s, s.station.stationKey);
  await page.keyboard.press('Control+Digit5');
  await page.locator('.ev.count').first().waitFor();
  const cdp = await page.context().newCDPSession(page);
  const trace: any[] = [];
  cdp.on('Tracing.dataCollected', (e: { value: any[] }) => trace.push(...e.value));
  const traced = new Promise((done) => cdp.once('Tracing.tracingComplete', done));
  await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] }, transferMode: 'ReportEvents' });
  const frames: number[] = await page.evaluate(`(async () => {
    const keys = [...document.querySelectorAll('.ev[data-key^="ep:"]')].map((e) => e.getAttribute('data-key'));
    const out = [];
    for (let i = 0; i < ${RUNS}; i++) {
      const el = document.querySelector('[data-key="' + keys[(i * 7) % keys.length] + '"]') || document.querySelector('.ev[data-key^="ep:"]');
      const t0 = performance.now();
      el.click();
      // Svelte applies the change in a microtask; the grid remounts its events; then style and layout.
      await Promise.resolve();
      await new Promise((r) => setTimeout(r, 0));
      document.querySelector('.ec').getBoundingClientRect();
      out.push(performance.now() - t0);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }
    return out;
  })()`);
  await cdp.send('Tracing.end');
  await traced;
  const main = new Set(trace.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const mainCpu = trace.filter((e) => e.ph === 'X' && e.name === 'RunTask' && main.has(`${e.pid}:${e.tid}`)).reduce((sum, e) => sum + (e.tdur ?? 0), 0) / 1000;
  const frame = median(frames);
  console.log(`selection change to the frame, busy week: median ${frame.toFixed(1)} ms, p90 ${p90(frames).toFixed(1)} ms (target ${FRAME_TARGET_MS} ms); CPU of the renderer's main thread ${(mainCpu / RUNS).toFixed(1)} ms a change`);
  if (frame >= FRAME_TARGET_MS) {
    console.log('the week\'s selection misses its target');
    failed = true;
  }

  // The answers the pure build is made from, read while the station is up.
  const get = async (path: string) => (await fetch(`${s.station.url}${path}`, { headers: { authorization: `Bearer ${s.station.stationKey}` } })).json();
  const zone = 'Europe/London';
  const now = (await (await fetch(`${s.station.url}/__demo/state`)).json()).now_ms ?? Date.now();
  const week = weekOf(now, zone);
  pure = {
    answer: (await get(`/api/v1/schedule/episodes?from_ms=${week.midnights[0] - 86_400_000}&to_ms=${week.midnights[7] + 86_400_000}`)) as WeekEpisodesAnswer,
    shows: (await get('/api/v1/shows')) as ShowsAnswer,
    clocks: ((await get('/api/v1/schedule/clocks')) as { clocks: ClockRecord[] }).clocks,
    hours: ((await get('/api/v1/schedule/week')) as { hours: WeekHour[] }).hours,
    zone, now,
  };
} finally {
  await s.close();
}

// The pure build in Node, on the same answers, once the page and the station
// are closed, so that nothing else runs in this process meanwhile; a few
// builds first, not counted, so that the figures are of the code as it runs
// in a page that has drawn a week before rather than of its first compiling.
if (pure) {
  const { answer, shows, clocks, hours, zone, now } = pure;
  const week = weekOf(now, zone);
  const cpuMs = () => {
    const u = process.cpuUsage();
    return (u.user + u.system) / 1000;
  };
  // Each run builds everything from the answers: nothing is kept from the run before.
  const builds: number[] = [];
  const buildCpu: number[] = [];
  for (let i = -WARM_UP; i < RUNS; i++) {
    const c0 = cpuMs();
    const t0 = performance.now();
    const blocks = buildBlocks({
      episodes: answer.episodes, dates: answer.dates ?? null, shows: shows.shows, clocks, hours, defaultClock: 'daytime', zone, week, now,
    });
    const selected = blocks.filter((b) => b.kind === 'episode')[(i + 50) % 50]?.id ?? null;
    const layout = foldLayout(blocks, { midnights: week.midnights, view: 'week', columnRem: 7.6, selected, now });
    gridEvents({ blocks, layout, week, zone, view: 'week', selected, now, openDay: -1 });
    if (i < 0) continue;
    builds.push(performance.now() - t0);
    buildCpu.push(cpuMs() - c0);
  }
  const build = median(builds);
  console.log(`the pure week build, busy week (${answer.episodes.length} episodes): median ${build.toFixed(2)} ms, p90 ${p90(builds).toFixed(2)} ms (target ${BUILD_TARGET_MS} ms); CPU median ${median(buildCpu).toFixed(2)} ms`);
  // What a selection change redoes: the same blocks, the fold and the events.
  const blocks = buildBlocks({
    episodes: answer.episodes, dates: answer.dates ?? null, shows: shows.shows, clocks, hours, defaultClock: 'daytime', zone, week, now,
  });
  const episodes = blocks.filter((b) => b.kind === 'episode');
  const changes: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    const selected = episodes[(i * 7) % episodes.length].id;
    const layout = foldLayout(blocks, { midnights: week.midnights, view: 'week', columnRem: 7.6, selected, now });
    gridEvents({ blocks, layout, week, zone, view: 'week', selected, now, openDay: -1 });
    changes.push(performance.now() - t0);
  }
  console.log(`a selection change's fold and events, same blocks: median ${median(changes).toFixed(2)} ms, p90 ${p90(changes).toFixed(2)} ms`);
  if (build >= BUILD_TARGET_MS) {
    console.log('the week\'s build misses its target');
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
