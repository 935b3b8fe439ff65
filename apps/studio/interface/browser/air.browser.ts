// The air in a plain browser tab against the demo station: handing the air
// to automation and taking it back, ending the show and automation taking
// the air as the clock moves, a host losing their link and the place let go,
// the host reconnecting while a presenter keeps the air, Hold and Let it run,
// the handover by ⇧⏎ with a DJ, the grace and late counts, the next seat at
// Solo, the link dropped and back, and screenshots in the three themes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { buttonsNotReachedByTab, deskFileHooks, openDesk, shootThemes, signIn, type Setup } from './support.ts';
import { stationSetsStep } from '../e2e/demo.ts';

const LIVE = '[data-link="live"]';
const shots = resolve(import.meta.dirname, '../../../../build/screenshots');
const TOAST = '[data-panel="desk.toast"]';
const QUESTION = '[data-panel="desk.end-show"]';
const lamp = (state: string) => `[data-panel="desk.lamp"][data-lamp="${state}"]`;
const KIT = { identity: 'src-kit', name: 'Kit Vale', role: 'source', slot: 3, on_air: false, source: { key: 'k-kit', show: 'night-shift' } };

let s: Setup;
let page: Page;

async function open(token: string): Promise<Page> {
  await page?.close();
  page = await openDesk(s, token);
  return page;
}

const clock = (ms: number) => s.control('POST', '/clock', { advance_ms: ms });
const view = async () => (await s.control('GET', '/state')).view;
const desk = (body: object) => fetch(`${s.station.url}/api/v1/desk/commands`, {
  method: 'POST', headers: { authorization: `Bearer ${s.station.stationKey}`, 'content-type': 'application/json' }, body: JSON.stringify(body),
});

const shoot = (name: string) => shootThemes(page, (theme) => join(shots, `air-${name}-${theme}.png`));

describe('the air in a plain browser', () => {
  deskFileHooks(shots, (setup) => (s = setup), () => page);

  test('hand to automation and take the air back: asked while someone is open, at once when nobody is', async () => {
    await open(s.station.stationKey);
    await page.getByRole('button', { name: 'Hand to automation' }).click();
    const q = page.locator(QUESTION);
    await q.waitFor();
    assert.match((await q.textContent()) ?? '', /Hand the air to automation\?\s*Listeners stop hearing Pat and Ria at once/);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-action')), 'confirm', 'the confirm button is focused first');
    await audit(page, 'the air question, auto');
    await shoot('question-auto');
    await page.keyboard.press('Escape');
    await q.waitFor({ state: 'detached' });
    assert.equal((await view()).mode, 'live');
    await page.getByRole('button', { name: 'Hand to automation' }).click();
    await q.waitFor();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.waitForSelector(lamp('auto'));
    await page.waitForSelector(`${TOAST}:has-text("Automation holds the air")`);

    // Nobody open: the air comes back at once.
    await desk({ op: 'on_air', identity: 'pat-quill', on: false });
    await desk({ op: 'on_air', identity: 'guest-ria', on: false });
    await page.waitForSelector('[data-tiles="waiting"] [data-panel="desk.tile.1"]');
    await page.getByRole('button', { name: 'Take the air back' }).click();
    await page.waitForSelector(`${TOAST}:has-text("You have the air")`);
    assert.equal(await page.$(QUESTION), null);
    assert.equal((await view()).mode, 'live');

    await s.control('POST', '/view', { mode: null });
    await page.waitForSelector('[data-air-button="no-playout"]');
    await page.getByRole('button', { name: 'Hand to automation' }).click();
    await page.waitForSelector(`${TOAST}:has-text("No automation here")`);
  });

  test('End show by key with the delay full: the note, and automation takes the air as the clock moves', async () => {
    await open(s.station.stationKey);
    await page.keyboard.press('Control+Shift+KeyE');
    const q = page.locator(QUESTION);
    await q.waitFor();
    const text = (await q.textContent()) ?? '';
    assert.match(text, /End the show\?/);
    assert.match(text, /Listeners hear the last 20 s of the show, which the profanity delay still holds, and then automation takes the air\./);
    await audit(page, 'the air question, end');
    await shoot('question-end');
    await page.keyboard.press('Enter');
    await q.waitFor({ state: 'detached' });
    await page.waitForSelector(`${TOAST}:has-text("Automation takes the air in 20 s, when the last of the delay has played out.")`);
    assert.equal((await view()).mode, 'live');
    await clock(20_000);
    await page.waitForSelector(lamp('auto'));
  });

  test('a host standing by: the post line, the grace count with Hold for a producer, Let it run, and End show passing the air', async () => {
    await s.control('POST', '/sources', KIT);
    await s.control('POST', '/air/post', { source: 'k-kit', source_name: 'Kit Vale', standing_since_in_ms: -5000, grace_in_ms: 45_000 });
    const rowan = await signIn(s.station, 'rowan', DEMO_PASSWORD);
    await open(rowan);
    await page.waitForSelector('[data-post="count"]:has-text("Night Shift takes the air")');
    await page.waitForSelector(`${TOAST} [data-note="grace"]:has-text("Kit goes on air in")`);
    await audit(page, 'the grace toast and the post line');
    await shoot('grace');
    await page.getByRole('button', { name: 'Hold', exact: true }).click();
    await page.waitForSelector('[data-post="held"]:has-text("Handover held by you")');
    await page.getByRole('button', { name: 'Let it run' }).click();
    await page.waitForSelector('[data-post="count"]');
    await page.keyboard.press('Control+Shift+KeyE');
    const q = page.locator(QUESTION);
    await q.waitFor();
    assert.match((await q.textContent()) ?? '', /Kit is standing by: Night Shift starts as you end\.[\s\S]*End show passes the air to Kit, at once\. Nothing goes to automation\./);
    await audit(page, 'the air question, passing the air');
    await shoot('question-pass');
    await page.keyboard.press('Enter');
    await page.waitForSelector(`${TOAST}:has-text("Kit has the air")`);

    // A presenter has no Hold.
    await s.control('POST', '/air/post', { source: 'k-kit', source_name: 'Kit Vale', grace_in_ms: 45_000 });
    const pat = await signIn(s.station, 'pat', DEMO_PASSWORD);
    await open(pat);
    await page.waitForSelector('[data-post="count"]');
    assert.equal(await page.getByRole('button', { name: 'Hold', exact: true }).count(), 0);
  });

  test('a host losing their link: the held place, the toast, Off air and the let-go note; reconnecting while Pat keeps the air', async () => {
    await s.control('POST', '/sources', { ...KIT, on_air: true });
    await desk({ op: 'on_air', identity: 'pat-quill', on: false });
    await desk({ op: 'on_air', identity: 'guest-ria', on: false });
    await s.control('POST', '/air/post', { source: 'k-kit', source_name: 'Kit Vale', state: 'on_air' });
    await open(s.station.stationKey);
    await s.control('POST', '/air/lose', { key: 'k-kit', keep_ms: 120_000 });
    await page.waitForSelector('[data-held-place="k-kit"]');
    await page.waitForSelector(`${TOAST} [data-note="lost"]:has-text("Kit’s link is lost")`);
    assert.match((await page.textContent('[data-held-line]')) ?? '', /^0:0\d · place kept until \d\d:\d\d$/);
    await page.waitForSelector('[data-panel="desk.status"]:has-text("1 link lost")');
    await audit(page, 'the held place and the lost toast');
    await shoot('held-place');
    await clock(95_000);
    await page.waitForSelector('[data-held-count].amber');
    await page.locator(TOAST).getByRole('button', { name: 'Off air' }).click();
    await page.waitForSelector(`${TOAST}:has-text("Kit’s place is let go")`);
    await page.waitForSelector(`${TOAST}:has-text("Automation has taken the air. If Kit reconnects, they stand by.")`);
    assert.equal(await page.$('[data-held-place]'), null);

    // Lost again, and back while Pat keeps the air.
    await s.control('POST', '/sources', { ...KIT, on_air: true });
    await s.control('POST', '/air/post', { source: 'k-kit', source_name: 'Kit Vale', state: 'on_air' });
    await s.control('POST', '/air/lose', { key: 'k-kit' });
    await page.waitForSelector('[data-held-place="k-kit"]');
    await desk({ op: 'on_air', identity: 'pat-quill', on: true });
    await s.control('POST', '/air/reconnect', { key: 'k-kit', slot: 3 });
    await page.waitForSelector('[data-panel="desk.tile.3"]:not([data-held-place])');
    assert.equal((await view()).post.state, 'standing_by');
  });

  test('⇧⏎ twice with a DJ in the room: the overlap, then the handover; a guest stays on', async () => {
    await stationSetsStep(s.station, 'full');
    await s.control('POST', '/sources', { identity: 'dj-jo', name: 'Jo Lane', role: 'dj', slot: 3, on_air: false });
    await open(s.station.stationKey);
    await page.waitForSelector('[data-handover]:has-text("Bring Jo on air")');
    await page.keyboard.press('Shift+Enter');
    await page.waitForSelector(`${TOAST}:has-text("Jo is on air with you")`);
    await page.waitForSelector('[data-handover]:has-text("Hand over to Jo")');
    await page.keyboard.press('Shift+Enter');
    await page.waitForSelector(`${TOAST}:has-text("Handed over to Jo")`);
    const v = await view();
    assert.deepEqual(v.sources.map((x: { identity: string; on_air: boolean }) => [x.identity, x.on_air]),
      [['pat-quill', false], ['guest-ria', true], ['dj-jo', true]]);
  });

  test('the late count and Not yet; the next seat at Solo has no On key', async () => {
    await s.control('POST', '/sources', KIT);
    await s.control('POST', '/air/post', { source: 'k-kit', source_name: 'Kit Vale', late_in_ms: 60_000 });
    await desk({ op: 'on_air', identity: 'pat-quill', on: false });
    await desk({ op: 'on_air', identity: 'guest-ria', on: false });
    await stationSetsStep(s.station, 'solo');
    await open(s.station.stationKey);
    const next = page.locator('[data-panel="desk.next"]');
    await next.waitFor();
    assert.match((await next.textContent()) ?? '', /Night Shift · Kit Vale[\s\S]*On air in \d:\d\d · by the schedule/);
    assert.equal(await page.$('[data-tiles="stage"] [data-identity="src-kit"]'), null, 'the host is not on the stage');
    await audit(page, 'the next seat at Solo');
    await shoot('next-seat');
    await page.keyboard.press('Escape');
    await page.waitForSelector(`${TOAST}:has-text("The count is stopped")`);
    assert.equal((await view()).post.late_ends_ms, undefined);
  });

  test('at Full the late count sits on the host’s tile with Not yet; Tab reaches every air control', async () => {
    await stationSetsStep(s.station, 'full');
    await s.control('POST', '/sources', KIT);
    await s.control('POST', '/air/post', { source: 'k-kit', source_name: 'Kit Vale', late_in_ms: 95_000 });
    const rowan = await signIn(s.station, 'rowan', DEMO_PASSWORD);
    await open(rowan);
    const tile = page.locator('[data-panel="desk.tile.3"]');
    await tile.locator('.late').waitFor();
    assert.match((await tile.locator('.late').textContent()) ?? '', /^On air in 1:3\d · by the schedule$/);
    await clock(70_000);
    await tile.locator('.late .count.amber').waitFor();
    assert.match((await tile.getByRole('timer').getAttribute('aria-label')) ?? '', /^On air in 0:2\d by the schedule, Last 30 seconds$/);
    const notYet = tile.getByRole('button', { name: 'Not yet' });
    assert.equal(await notYet.getAttribute('title'), 'Stops the count. They stay standing by, and go on air by a press.');

    const missed = await buttonsNotReachedByTab(page, '[data-desk]');
    assert.deepEqual(missed, [], 'every button of the desk is reached by Tab');
    assert.ok(await page.getByRole('button', { name: /End show/ }).count() >= 1);

    await notYet.focus();
    await page.keyboard.press('Enter');
    await page.waitForSelector(`${TOAST}:has-text("The count is stopped")`);
    await tile.locator('.late').waitFor({ state: 'detached' });
    assert.equal((await view()).post.late_ends_ms, undefined);
  });

  test('the link dropped: the counts keep ticking, Hold still sends, and the desk follows the station again', async () => {
    await s.control('POST', '/sources', KIT);
    await s.control('POST', '/air/post', { source: 'k-kit', source_name: 'Kit Vale', grace_in_ms: 45_000 });
    const rowan = await signIn(s.station, 'rowan', DEMO_PASSWORD);
    await open(rowan);
    await page.waitForSelector('[data-post="count"]');
    await s.control('POST', '/streams/drop', { cut: true });
    await page.waitForSelector('[data-link="lost"]');
    await page.getByRole('button', { name: 'Hold', exact: true }).click();
    await page.waitForSelector(LIVE, { timeout: 10_000 });
    await page.waitForSelector('[data-post="held"]:has-text("Handover held by you")');
    assert.equal((await view()).post.held_by, 'rowan');
  });
});
