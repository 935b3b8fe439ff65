// Shared by the settings sections' unit tests: the demo station, in this
// process on loopback, as the peer, and this page as a plain browser tab
// signed in to it with the station key or someone's sign-in.
import { afterAll, beforeAll, beforeEach, vi } from 'vitest';
import { DEMO_PASSWORD } from '../../../../../demo-station/src/seed.ts';
import type { DemoStation } from '../../../../../demo-station/src/station.ts';
import { call, signIn as signInWith, start } from '../../../../../demo-station/test/support.ts';
import { runStationResets } from '../../lib/lifecycle';
import { stubPage, type Page } from '../../lib/test-support';

export { signInWith };

/** This page as a browser tab on the station, holding `token` (the station key unless given). */
export function openOn(station: DemoStation, token = station.stationKey): Page {
  runStationResets();
  vi.unstubAllGlobals();
  return stubPage(`http://127.0.0.1:1/?control=${encodeURIComponent(station.url)}&token=${encodeURIComponent(token)}`);
}

/**
 * A station for the tests of this file, reset before each, with this page
 * on it holding the station key; `page` is that page.
 */
export function withStation(): { station: DemoStation; page: Page } {
  const at = {} as { station: DemoStation; page: Page };
  beforeAll(async () => {
    at.station = await start();
  });
  afterAll(() => at.station.close());
  beforeEach(async () => {
    await control(at.station, 'POST', '/reset');
    at.page = openOn(at.station);
  });
  return at;
}

/** A staff member's sign-in key, with the demo password. */
export const signIn = (station: DemoStation, username: string) => signInWith(station, username, DEMO_PASSWORD);

/** Calls the demo station's control API; answers its JSON. */
export async function control(station: DemoStation, method: string, path: string, body?: unknown): Promise<any> {
  const answer = await call(station, method, `/__demo${path}`, { key: null, body });
  if (answer.status >= 300) throw new Error(`control ${method} ${path}: ${answer.status} ${answer.text}`);
  return answer.json;
}

/** A request with a bearer credential of one's own: answers the status. */
export async function statusWith(station: DemoStation, key: string, method: string, path: string): Promise<number> {
  return (await call(station, method, path, { key })).status;
}
