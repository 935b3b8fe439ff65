// Shared by the settings sections' unit tests: the demo station, in this
// process on loopback, as the peer, and this page as a plain browser tab
// signed in to it with the station key or someone's sign-in.
import { vi } from 'vitest';
import { DEMO_PASSWORD } from '../../../../../demo-station/src/seed.ts';
import { startDemoStation, type DemoStation } from '../../../../../demo-station/src/station.ts';
import { contract } from '../../../../../demo-station/src/contract.ts';
import { runStationResets } from '../../lib/lifecycle';
import { stubPage, type Page } from '../../lib/test-support';

export { DEMO_PASSWORD };

export function startStation(): Promise<DemoStation> {
  return startDemoStation({ port: 0, tickMs: 0, interfaceDir: '/nonexistent', log: () => {} });
}

/** This page as a browser tab on the station, holding `token` (the station key unless given). */
export function openOn(station: DemoStation, token = station.stationKey): Page {
  runStationResets();
  vi.unstubAllGlobals();
  return stubPage(`http://127.0.0.1:1/?control=${encodeURIComponent(station.url)}&token=${encodeURIComponent(token)}`);
}

/** A staff member's sign-in key. */
export async function signIn(station: DemoStation, username: string): Promise<string> {
  const res = await fetch(`${station.url}/api/v1/sessions`, {
    method: 'POST',
    headers: { authorization: `Bearer ${contract.sign_in_word}`, 'content-type': 'application/json' },
    body: JSON.stringify({ username, password: DEMO_PASSWORD }),
  });
  if (res.status !== 201) throw new Error(`sign-in of ${username}: ${res.status}`);
  return ((await res.json()) as { token: string }).token;
}

/** Calls the demo station's control API. */
export async function control(station: DemoStation, method: string, path: string, body?: unknown): Promise<any> {
  const res = await fetch(`${station.url}/__demo${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/** A request with a bearer credential of one's own: answers the status. */
export async function statusWith(station: DemoStation, key: string, method: string, path: string): Promise<number> {
  const res = await fetch(station.url + path, { method, headers: { authorization: `Bearer ${key}` } });
  await res.text();
  return res.status;
}
