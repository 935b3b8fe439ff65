// The demo station's control API, as the end-to-end scenarios use it.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { startDemoStation, type DemoStation } from '../../../demo-station/src/station.ts';
import { ON_AIR_SLUG } from '../../../demo-station/src/seed.ts';
import { addDays, wallTime } from '../src/lib/zone.ts';
import { notBuiltReason } from './webdriver';

/** POSTs to /__demo{path}; answers the JSON reply, or null for an empty one. */
export async function control(station: DemoStation, path: string, body: unknown = {}): Promise<any> {
  const res = await fetch(`${station.url}/__demo${path}`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`control ${path}: ${res.status} ${await res.text()}`);
  const text = await res.text();
  return text ? JSON.parse(text) : null;
}

/** What another client does at the station: the station key moves the show's step. */
export async function stationSetsStep(station: DemoStation, step: string, slug = 'live-from-the-fern'): Promise<void> {
  const res = await fetch(`${station.url}/api/v1/shows/${slug}/step`, {
    method: 'PUT',
    headers: { authorization: `Bearer ${station.stationKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({ step }),
  });
  if (res.status !== 200) throw new Error(`the step of ${slug}: ${res.status} ${await res.text()}`);
}

/**
 * The host commands a scenario on a saved station needs, each probed with
 * arguments that change nothing.
 */
export const STUDIO_NEEDS = {
  station_fetch: {},
  station_stop: { id: 0 },
  station_save: { url: 'not an address', key: 'k' },
  station_info: {},
};

/**
 * What a file of program scenarios shares, as hooks of the suite it is called
 * in: a demo station of its own with the clock held, the screenshot folder,
 * and the reason to skip when the host lacks a command the scenarios need.
 */
export function programRig(needed: Record<string, Record<string, unknown>>, shots: string): { station: DemoStation; skip: string | false } {
  const rig = { station: undefined as unknown as DemoStation, skip: false as string | false };
  before(async () => {
    rig.station = await startDemoStation({ port: 0, tickMs: 0, log: () => {} });
    mkdirSync(shots, { recursive: true });
    rig.skip = await notBuiltReason(needed);
  });
  after(() => rig.station?.close());
  return rig;
}

/** The demo station's whole state, as `/__demo/state` answers it. */
export async function demoState(station: DemoStation): Promise<any> {
  return (await (await fetch(`${station.url}/__demo/state`)).json()) as any;
}

/** Reads until the answer equals `expected` (10 s at most), then asserts it, naming `what`. */
export async function untilEqual(read: () => Promise<unknown>, expected: unknown, what: string): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (JSON.stringify(await read()) === JSON.stringify(expected)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual(await read(), expected, what);
}

/**
 * The seed's on-air show starts at the top of the hour the station started in
 * and comes back every day at that hour, so a fixture with fixed times clashes
 * with it at some hours of the day and not at others. This keeps it on air now,
 * once, with today's episode alone.
 */
export async function onAirOnceToday(station: DemoStation): Promise<void> {
  const state = station.state;
  const show = state.shows.find((x) => x.slug === ON_AIR_SLUG);
  assert.ok(show?.rule, 'the seed\'s on-air show and its rule');
  const zone = state.zone.zone;
  const here = wallTime(Date.now() + state.clock_offset_ms, zone);
  const today = here.minutes < show.rule.start ? addDays(here.date, -1) : here.date;
  await control(station, '/schedule', {
    shows: [{
      slug: ON_AIR_SLUG,
      rule: { ...show.rule, starts_on: today, repeat: { kind: 'once' }, end: { kind: 'never' }, skip: [], moves: [] },
      episodes: (state.episodes[ON_AIR_SLUG] ?? []).filter((e) => e.occurrence === today),
    }],
  });
}
