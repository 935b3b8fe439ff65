// The import preview's figures: the preview builder on a generated file of
// 5,000 events (200 weekly events with excluded dates and moved overrides,
// single events sharing names, three zones of which two are not the
// station's, CRLF with folded lines), with the 200-event limit lifted, the
// median of 5 against its target of 1 s; then the endpoint's time on a file
// at the limits (200 events, close to 1 MB), printed. The figure is the
// process's CPU time, since the machine's other work stretches wall time.
// Exits 1 when it misses its target.
import { importPreview, LIMITS } from '../src/areas/calendar.ts';
import { fold } from '../src/areas/calendar-write.ts';
import { scheduleArea } from '../src/areas/schedule.ts';
import { startDemoStation } from '../src/station.ts';

const TARGET_MS = 1000;
const NOW = Date.UTC(2026, 2, 1, 12);
const ZONES = ['Europe/London', 'Europe/Paris', 'America/New_York'];
const pad = (n: number) => String(n).padStart(2, '0');
const stamp = (d: Date) => `${d.getUTCFullYear()}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}T${pad(d.getUTCHours())}${pad(d.getUTCMinutes())}00`;

/** A calendar of `weekly` weekly events (with `overrides` moved dates each) and single events up to `total`. */
function calendar(total: number, weekly: number, overrides: number, descriptionChars = 120): string {
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Quillfern bench//EN'];
  const words = 'Records, talk and the news; a long description that folds over several lines. '.repeat(Math.ceil(descriptionChars / 80)).slice(0, descriptionChars);
  let events = 0;
  for (let w = 0; w < weekly && events < total; w++) {
    const zone = ZONES[w % 3];
    const first = new Date(Date.UTC(2026, 0, 5 + (w % 7), 6 + (w % 14), (w % 4) * 15));
    lines.push('BEGIN:VEVENT', `UID:weekly-${w}@bench`, 'DTSTAMP:20260101T000000Z', `SUMMARY:Weekly show ${w}`, `DESCRIPTION:${words}`,
      `DTSTART;TZID=${zone}:${stamp(first)}`, 'DURATION:PT60M', 'RRULE:FREQ=WEEKLY',
      `EXDATE;TZID=${zone}:${stamp(new Date(first.getTime() + 7 * 86_400_000 * 10))},${stamp(new Date(first.getTime() + 7 * 86_400_000 * 20))}`, 'END:VEVENT');
    events++;
    for (let o = 0; o < overrides && events < total; o++) {
      const was = new Date(first.getTime() + 7 * 86_400_000 * (12 + o));
      lines.push('BEGIN:VEVENT', `UID:weekly-${w}@bench`, 'DTSTAMP:20260101T000000Z', `SUMMARY:Weekly show ${w}`,
        `RECURRENCE-ID;TZID=${zone}:${stamp(was)}`, `DTSTART;TZID=${zone}:${stamp(new Date(was.getTime() + 3_600_000))}`, 'DURATION:PT60M', 'END:VEVENT');
      events++;
    }
  }
  for (let i = 0; events < total; i++, events++) {
    const at = new Date(Date.UTC(2026, 2, 2 + (i % 300), 18, 0));
    lines.push('BEGIN:VEVENT', `UID:single-${i}@bench`, 'DTSTAMP:20260101T000000Z', `SUMMARY:Special ${i % 100}`, `DESCRIPTION:${words}`,
      `DTSTART;TZID=${ZONES[i % 3]}:${stamp(at)}`, 'DURATION:PT90M', 'END:VEVENT');
  }
  lines.push('END:VCALENDAR');
  return lines.map(fold).join('');
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

console.log('== calendar import preview (demo station)');
const zone = { zone: 'Europe/London', set: true };
const state = { ...scheduleArea.seed!({ now: NOW, name: 'Demo FM' }, { zone, version: '1.1.0' } as never), zone };
const big = calendar(5000, 200, 10, 40);
const times: number[] = [];
const walls: number[] = [];
let items = 0;
for (let i = 0; i < 5; i++) {
  const start = performance.now();
  const cpu = process.cpuUsage();
  items = importPreview(state, { text: big, limit: 4, mayRun: true, now: NOW, maxEvents: Infinity }).items.length;
  const used = process.cpuUsage(cpu);
  times.push((used.user + used.system) / 1000);
  walls.push(performance.now() - start);
}
const m = median(times);
console.log(`5,000 events (${(big.length / 1e6).toFixed(2)} MB, ${items} shows proposed): median of 5 ${m.toFixed(0)} ms of CPU time (target ${TARGET_MS} ms; ${median(walls).toFixed(0)} ms on the wall clock)`);

// The endpoint at the limits: 200 events, the descriptions making it close to 1 MB.
const station = await startDemoStation({ port: 0, tickMs: 0, log: () => {}, interfaceDir: '/nonexistent' });
let endpoint = 0;
try {
  const atLimits = calendar(LIMITS.events, 20, 0, 4700);
  const start = performance.now();
  const res = await fetch(`${station.url}/api/v1/schedule/import/preview`, {
    method: 'POST', headers: { authorization: `Bearer ${station.stationKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({ ics: atLimits, limit: 4 }),
  });
  await res.text();
  endpoint = performance.now() - start;
  console.log(`the endpoint at the limits (${LIMITS.events} events, ${(Buffer.byteLength(atLimits) / 1e6).toFixed(2)} MB): ${res.status} in ${endpoint.toFixed(0)} ms`);
} finally {
  await station.close();
}
if (m >= TARGET_MS) {
  console.log('the import preview misses its target');
  process.exit(1);
}
