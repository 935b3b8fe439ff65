// The rule dialog as a person uses it, written once against the flows'
// driver: in Chromium the test page opens the dialog; in the real program
// the Schedule tab will, and until it is built those runs skip.
import assert from 'node:assert/strict';
import type { DemoStation } from '../../../demo-station/src/station.ts';
import { episode, weekly } from '../../../demo-station/test/fixtures.ts';
import { control, fill, untilGone, untilShown, untilText, type Driver } from './connect-flows.ts';

/** Opens the rule dialog of a show, as the window at hand does. */
export type Opener = (slug: string) => Promise<void>;

const DIALOG = '[data-dialog="rule"]';
const row = (on: string) => `[data-row="${on}"]`;
const rowText = (d: Driver, on: string) =>
  d.run<string>('return document.querySelector(arguments[0])?.innerText.replace(/\\s+/g, " ").trim() ?? ""', row(on));


/** The station at a moment, in a zone, with the given shows' rules and episodes. */
async function station(s: DemoStation, at: number, zone: string, shows: unknown[]): Promise<void> {
  await control(s, 'POST', '/reset');
  await control(s, 'POST', '/clock', { advance_ms: at - Date.now() });
  await control(s, 'POST', '/station', { zone: { zone, set: true } });
  await control(s, 'POST', '/schedule', { shows });
}

/** A Sunday show at 01:00 in London: the last Sunday of March has its clock row. */
export async function clockRow(d: Driver, s: DemoStation, open: Opener): Promise<void> {
  await station(s, Date.UTC(2026, 2, 1, 12), 'Europe/London', [{ slug: 'sunday-archive', rule: weekly(7, '2026-03-08', 60, 120), episodes: [] }]);
  await open('sunday-archive');
  await untilShown(d, row('2026-03-29'));
  assert.match(await rowText(d, '2026-03-29'), /CLOCKS FORWARD · 01:00 does not happen/);
  assert.match(await rowText(d, '2026-03-22'), /Sun 22 Mar 01:00–03:00/);
}

/** A station in Cairo: 20:00 on 15 July 2026 is 17:00 UTC (+03:00), whatever the webview's own zone rules say. */
export async function cairoSummer(d: Driver, s: DemoStation, open: Opener): Promise<void> {
  await station(s, Date.UTC(2026, 6, 1, 12), 'Africa/Cairo', [{ slug: 'live-from-the-fern', rule: weekly(3, '2026-07-15', 20 * 60), episodes: [] }]);
  await open('live-from-the-fern');
  await untilShown(d, row('2026-07-15'));
  assert.match(await rowText(d, '2026-07-15'), /Wed 15 Jul 20:00–21:00/);
  const answer = await fetch(`${s.url}/api/v1/schedule/rule/preview`, {
    method: 'POST',
    headers: { authorization: `Bearer ${s.stationKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({ rule: weekly(3, '2026-07-15', 20 * 60), limit: 1 }),
  });
  const { dates } = await answer.json() as { dates: { start: number }[] };
  assert.equal(dates[0].start * 1000, Date.UTC(2026, 6, 15, 17), 'the station puts 20:00 in Cairo at 17:00 UTC');
}

/** Fridays to Saturdays, the drafted episodes moved: checked in the station's state. */
export async function saveMoving(d: Driver, s: DemoStation, open: Opener): Promise<void> {
  const ep = (n: number, on: string, aired: boolean) => episode(n, on, `${on}T20:00:00`, aired);
  await station(s, Date.UTC(2026, 2, 1, 12), 'Europe/London', [{
    slug: 'live-from-the-fern', rule: weekly(5, '2026-02-20', 20 * 60),
    episodes: [ep(1, '2026-02-20', true), ep(2, '2026-02-27', true), ep(3, '2026-03-06', false)],
  }]);
  await open('live-from-the-fern');
  await fill(d, `${DIALOG} [data-panel="calendar.rule"] input`, '2026-03-07');
  // The plan lists the drafted episode, so saving asks first.
  await untilText(d, `${DIALOG} [data-save]:not([disabled])`, 'Save…');
  await d.click(`${DIALOG} [data-save]`);
  await untilShown(d, '[data-stage="before"]');
  await d.click('[data-stage="before"] [data-save]');
  await untilGone(d, DIALOG);
  const state = await control(s, 'GET', '/state');
  assert.deepEqual(state.episodes['live-from-the-fern'].map((e: any) => e.air_at), [
    '2026-02-20T20:00:00', '2026-02-27T20:00:00', '2026-03-07T20:00:00',
  ]);
}

export const RULE_FLOWS = { clockRow, cairoSummer, saveMoving };
