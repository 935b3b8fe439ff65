// The connection screens as a person uses them: signing in three ways,
// adding and switching stations, managing them, and a sign-in the station
// ends. Written once against a small driver, so the same flows run in the
// real program (WebKitWebDriver) and in Chromium on an emulated host.
import assert from 'node:assert/strict';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import type { DemoStation } from '../../../demo-station/src/station.ts';

export interface Driver {
  /** Runs a function body in the page (arguments as `arguments[i]`); a returned promise is awaited. */
  run<T = unknown>(body: string, ...args: unknown[]): Promise<T>;
  /** A real click on the first element the selector finds. */
  click(css: string): Promise<void>;
}

export interface Stations {
  /** "Demo FM", live: a show on air with two strips open. */
  a: DemoStation;
  /** "Riverside Radio". */
  b: DemoStation;
}

export const WRONG_PASSWORD = 'That username and password do not match an account here.';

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

/**
 * Waits until the body answers something truthy. Errors count as not yet:
 * the document reloads under the flows, and a script run while it does fails.
 */
export async function until<T>(d: Driver, body: string, what: string, timeoutMs = 15000, ...args: unknown[]): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown = null;
  for (;;) {
    try {
      const value = await d.run<T>(body, ...args);
      if (value) return value;
      last = value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export const text = (d: Driver, css: string) =>
  d.run<string | null>(`return document.querySelector(arguments[0])?.textContent?.replace(/\\s+/g, ' ').trim() ?? null`, css);

/** Waits until the element's text (white space collapsed) is exactly `expected`. */
export function untilText(d: Driver, css: string, expected: string, timeoutMs?: number): Promise<unknown> {
  return until(d, `return document.querySelector(arguments[0])?.textContent?.replace(/\\s+/g, ' ').trim() === arguments[1]`,
    `${css} to read ${JSON.stringify(expected)}`, timeoutMs, css, expected);
}

export function untilShown(d: Driver, css: string, timeoutMs?: number): Promise<unknown> {
  return until(d, 'return !!document.querySelector(arguments[0])', `${css} to show`, timeoutMs, css);
}

export function untilGone(d: Driver, css: string, timeoutMs?: number): Promise<unknown> {
  return until(d, 'return !document.querySelector(arguments[0])', `${css} to go`, timeoutMs, css);
}

/** Types into a field as the person would, so the screens hear every change. */
export async function fill(d: Driver, css: string, value: string): Promise<void> {
  const found = await d.run<boolean>(`
    const el = document.querySelector(arguments[0]);
    if (!el) return false;
    el.focus();
    el.value = arguments[1];
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return true;`, css, value);
  assert.ok(found, `no field ${css}`);
}

/** A host command, called from the page the way the interface calls it. */
export function hostCommand<T = any>(d: Driver, name: string, args: Record<string, unknown> = {}): Promise<T> {
  return d.run<T>(`
    const r = await fetch('/__ipc/' + arguments[0], { method: 'POST', body: JSON.stringify(arguments[1]),
      headers: { 'content-type': 'application/json', 'x-quillfern-bridge': window.__quillfern_bridge ?? '' } });
    const text = await r.text();
    if (!r.ok) throw new Error(text);
    return text ? JSON.parse(text) : null;`, name, args);
}

const SIGN_IN = '[data-panel="setup.sign-in"]';
const FRAME = '[data-panel="studio.frame"]';
const LIVE = '[data-link="live"]';
const STATIONS = '[data-panel="studio.stations"]';
const LEAVE = '[data-panel="studio.stations.leave"]';

const pageText = (d: Driver) => d.run<string>('return document.body.innerText.replace(/\\s+/g, " ")');

export async function signInWithPassword(d: Driver, url: string, username: string, password: string): Promise<void> {
  await untilShown(d, `${SIGN_IN} #cn-password`);
  await fill(d, '#cn-url', url);
  await fill(d, '#cn-username', username);
  await fill(d, '#cn-password', password);
  await d.click(`${SIGN_IN} [data-action="submit"]`);
}

/** Waits for the studio frame on the given station, its events stream live. */
export async function inStudio(d: Driver, name: string): Promise<void> {
  await untilShown(d, `${FRAME} ${LIVE}`);
  await untilText(d, '[data-panel="studio.station"] [data-station]', name);
}

async function signOutHere(d: Driver, heading: string, url: string): Promise<void> {
  await untilShown(d, '[data-panel="studio.account"] button');
  await d.click('[data-panel="studio.account"] button');
  await d.click('[data-panel="studio.account"] [data-action="sign-out"]');
  await untilText(d, `${SIGN_IN} h1`, heading);
  await until(d, 'return document.querySelector("#cn-url")?.value === arguments[0]', 'the address to be offered again', 15000, url);
}

/** Signs in with a wrong password, then a right one, a code from the outbox, and the station key. */
export async function signInThreeWays(d: Driver, { a }: Stations): Promise<void> {
  await untilText(d, `${SIGN_IN} h1`, 'Sign in');

  await signInWithPassword(d, `${a.url}/`, 'pat', 'not the password');
  await untilText(d, `${SIGN_IN} [data-message="form"]`, WRONG_PASSWORD);
  assert.equal(await d.run('return document.querySelector("#cn-password").value'), 'not the password');

  await fill(d, '#cn-password', DEMO_PASSWORD);
  await d.click(`${SIGN_IN} [data-action="submit"]`);
  await inStudio(d, 'Demo FM');
  await untilText(d, '[data-panel="studio.account"] button', 'Signed in as Pat Quill · presenter');
  const listed = await until<any>(d, `
    const r = await fetch('/__ipc/stations_list', { method: 'POST', body: '{}',
      headers: { 'content-type': 'application/json', 'x-quillfern-bridge': window.__quillfern_bridge ?? '' } });
    const list = await r.json();
    return list.stations[0]?.who ? list : null;`, 'the station to be noted');
  assert.deepEqual(
    listed.stations.map((s: any) => [s.url, s.name, s.who, s.version, s.kept === null]),
    [[a.url, 'Demo FM', 'Pat Quill, presenter', '1.1.0', false]],
  );

  await signOutHere(d, 'Sign in to Demo FM', a.url);

  await d.click(`${SIGN_IN} [data-action="mode-code"]`);
  await fill(d, '#cn-username', 'pat');
  await fill(d, '#cn-email', 'pat@demo-fm.test');
  await d.click(`${SIGN_IN} [data-action="submit"]`);
  await untilShown(d, `${SIGN_IN}[data-asked] #cn-code`);
  const { mails } = await control(a, 'GET', '/outbox');
  const code: string = mails.at(-1).code;
  await fill(d, '#cn-code', `${code.slice(0, 3)} ${code.slice(3)}`);
  await d.click(`${SIGN_IN} [data-action="submit"]`);
  await inStudio(d, 'Demo FM');

  await signOutHere(d, 'Sign in to Demo FM', a.url);

  await d.click(`${SIGN_IN} [data-action="mode-key"]`);
  await untilText(d, `${SIGN_IN} h1`, 'Connect with the station key');
  await fill(d, '#cn-key', 'not the key');
  await d.click(`${SIGN_IN} [data-action="submit"]`);
  await untilText(d, `${SIGN_IN} [data-message="key"]`, 'The station refused that key.');
  await fill(d, '#cn-key', a.stationKey);
  await d.click(`${SIGN_IN} [data-action="submit"]`);
  await inStudio(d, 'Demo FM');
  await untilText(d, '[data-panel="studio.account"] button', 'Signed in as Station key · admin');
}

/** Adds a second station beside a live one, stays, switches, then renames, signs out of and removes the first. */
export async function twoStations(d: Driver, { a, b }: Stations): Promise<void> {
  await signInWithPassword(d, a.url, 'pat', DEMO_PASSWORD);
  await inStudio(d, 'Demo FM');

  await d.click('[data-station-button]');
  await untilShown(d, `${STATIONS} [data-row="s1"]`);
  await d.click(`${STATIONS} [data-action="add"]`);
  await untilText(d, `${SIGN_IN} h1`, 'Add a station');
  await untilText(d, `${SIGN_IN} [data-action="submit"]`, 'Sign in and add');
  await signInWithPassword(d, b.url, 'rowan', DEMO_PASSWORD);

  // Demo FM is on air: the window asks before it lets go.
  await untilText(d, `${LEAVE} h2`, 'Leave Demo FM while it is on air?');
  assert.equal(await text(d, `${LEAVE} strong`), 'Demo FM is on air: 2 strips are open on the desk.');
  // This window has never been on Riverside Radio, so it knows it by its address only.
  assert.equal(await text(d, `${LEAVE} [data-action="leave"]`), `Switch to ${b.url.replace('http://', '')}⏎`);
  await d.click(`${LEAVE} [data-action="stay"]`);
  await untilShown(d, `${STATIONS} [data-row="s2"]`);
  assert.match((await text(d, `${STATIONS} [data-row="s2"]`)) ?? '', /127\.0\.0\.1:\d+ · signed in/);
  await inStudio(d, 'Demo FM');

  await d.click(`${STATIONS} [data-row="s2"] [data-station-id]`);
  await untilShown(d, LEAVE);
  await d.click(`${LEAVE} [data-action="leave"]`);
  await inStudio(d, 'Riverside Radio');
  await until(d, 'return document.body.innerText.includes("You are on Riverside Radio")', 'the arrival note');
  assert.match(await pageText(d), /Signed in as Rowan Hale, producer\. Demo FM carries on without this window\./);

  await d.click('[data-station-button]');
  await untilShown(d, `${STATIONS} [data-row="s1"]`);
  await d.click(`${STATIONS} [data-row="s1"] [data-action="manage"]`);
  await fill(d, '#cn-label-s1', 'Late desk');
  await d.click(`${STATIONS} [data-row="s1"] [data-action="save"]`);
  await untilText(d, `${STATIONS} [data-row="s1"] [data-said]`, 'Saved.');
  assert.match((await text(d, `${STATIONS} [data-row="s1"]`)) ?? '', /^LD Late desk Demo FM 127\.0\.0\.1/);

  await d.click(`${STATIONS} [data-row="s1"] [data-action="sign-out"]`);
  await until(d, `return document.querySelector('${STATIONS} [data-row="s1"]')?.textContent.includes('signed out')`, 'Late desk to read signed out');
  await d.click(`${STATIONS} [data-row="s1"] [data-action="ask-remove"]`);
  await untilText(d, `${STATIONS} [data-row="s1"] .question`, 'Remove Late desk from this computer?');
  await d.click(`${STATIONS} [data-row="s1"] [data-action="remove"]`);
  await untilGone(d, `${STATIONS} [data-row="s1"]`);
  // Nothing of that left this window: it is still on Riverside Radio.
  await inStudio(d, 'Riverside Radio');
  const listed = await hostCommand(d, 'stations_list');
  assert.deepEqual(listed.stations.map((s: any) => [s.id, s.url]), [['s2', b.url]]);
  assert.equal(listed.current, 's2');
}

/** The station ends the sign-in: the window says so and signs in again at the same address. */
export async function signInEnds(d: Driver, { a }: Stations): Promise<void> {
  await signInWithPassword(d, a.url, 'sky', DEMO_PASSWORD);
  await inStudio(d, 'Demo FM');
  await control(a, 'POST', '/sign-ins/end', { username: 'sky' });
  const ended = '[data-panel="studio.session-ended"]';
  await untilText(d, `${ended} h2`, 'Your sign-in has ended');
  assert.equal(await text(d, `${ended} [data-ended-message]`), 'This sign-in was ended. Sign in again.');
  assert.match(await text(d, ended) ?? '', /Sign in again to carry on\. Nothing here is lost, and the station’s address is kept\./);
  await d.click(`${ended} [data-action="sign-in-again"]`);
  await untilText(d, `${SIGN_IN} h1`, 'Sign in to Demo FM');
  await until(d, 'return document.querySelector("#cn-url")?.value === arguments[0]', 'the same address', 15000, a.url);
}
