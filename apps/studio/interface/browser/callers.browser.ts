// Callers in a plain browser tab against the demo station: the desk's
// callers panel at Callers and P taking the next caller (a dropped link
// skipped); at Full the screener's queue by keys, talk held on a waiting
// caller, a line typed and saved, the send, the presenter's toast and
// Escape's decline, the decline seen by the screener, ⌃D twice, a caller
// without consent kept off the desk by button and key; a lost link with
// unsaved words; the accessible names, and screenshots of the panel and the
// tab in the three themes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import type { Page, Request } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { deskFileHooks, openDesk, shootThemes, signIn, type Setup } from './support.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;
let sent: { path: string; body: any }[] = [];

const state = () => s.control('GET', '/state');
const callerOf = async (identity: string) => (await state()).view.callers.find((c: { identity: string }) => c.identity === identity);
const screenerSent = () => sent.filter((x) => x.path.endsWith('/screener/commands')).map((x) => x.body);

async function until<T>(read: () => Promise<T>, ok: (v: T) => boolean, what: string): Promise<T> {
  let v = await read();
  for (let i = 0; i < 100 && !ok(v); i++) {
    await new Promise((r) => setTimeout(r, 50));
    v = await read();
  }
  assert.ok(ok(v), `${what}: ${JSON.stringify(v)}`);
  return v;
}

async function atStep(step: 'callers' | 'full'): Promise<void> {
  const { view } = await state();
  await s.control('POST', '/view', { step: { ...view.step, step } });
}

async function open(username: string): Promise<Page> {
  await page?.close();
  page = await openDesk(s, await signIn(s.station, username, DEMO_PASSWORD));
  sent = [];
  page.on('request', (r: Request) => {
    if (r.method() === 'POST' && r.url().includes('/api/v1/')) sent.push({ path: r.url(), body: r.postDataJSON() });
  });
  return page;
}

/** Lets a key's request, if any, leave the page. */
const settle = () => page.evaluate(() => new Promise((done) => setTimeout(done, 300)));

describe('callers in a plain browser', () => {
  deskFileHooks(shots, (setup) => (s = setup), () => page);

  test('at Callers the desk panel lists who waits, and P takes the next caller with consent, skipping a dropped link', async () => {
    const dot = (await s.control('POST', '/callers', { name: 'Dot Ray', topic: 'Bin day', waited_ms: 500_000 })).caller;
    await s.control('POST', `/callers/${dot.identity}`, { dropped: true });
    await s.control('POST', '/callers', { name: 'Ned Ash', consent: false, waited_ms: 400_000 });
    await s.control('POST', '/callers', { name: 'Eve Orr', topic: 'The night bus' });
    await open('pat');
    const panel = page.locator('[data-panel="desk.callers"]');
    await panel.getByText('4 waiting · lines open').waitFor();
    assert.deepEqual(await panel.locator('li .name').allTextContents(), ['Dot Ray', 'Ned Ash', 'Sam from Leeds']);
    assert.equal(await panel.locator('[data-more]').textContent(), 'and 1 more waiting');
    assert.match(await panel.locator('li').first().textContent() ?? '', /link lost/);
    await panel.getByRole('button', { name: 'Take Sam from Leeds to strip 4' }).waitFor();
    await audit(page, 'the desk’s callers panel');
    await shootThemes(page, (t) => resolve(shots, `callers-desk-panel-${t}.png`));

    await page.keyboard.press('KeyP');
    await until(() => callerOf('caller-sam'), (c) => c?.slot === 4, 'Sam on strip 4');
    await panel.getByText('3 waiting · strip 4 taken').waitFor();
    await page.locator('[data-panel="desk.tile.4"]').getByText('Caller · you took the call').waitFor();
    // The strip is taken: P says so and sends nothing.
    sent = [];
    await page.keyboard.press('KeyP');
    await page.locator('[data-panel="desk.toast"]').getByText('Strip 4 is taken').waitFor();
    await settle();
    assert.deepEqual(screenerSent(), []);
  });

  test('at Full a screener screens, talks, writes and sends; the desk declines on Escape; ⌃D twice drops; no consent stays off the desk', async () => {
    await atStep('full');
    await s.control('POST', '/screener', { identity: 'sky-screener', name: 'Sky Reed' });
    const ned = (await s.control('POST', '/callers', { name: 'Ned Ash', consent: false, topic: 'Potholes' })).caller;
    const tia = (await s.control('POST', '/callers', { name: 'Tia Moor', topic: 'A song for my mum', banned_before: { date: '2026-03-14', reason: 'Abuse of another caller' } })).caller;
    await s.control('POST', `/callers/${tia.identity}`, { dropped: true });

    // The presenter's desk at Full: P does nothing.
    const desk = await open('pat');
    assert.equal(await desk.locator('[data-panel="desk.callers"]').count(), 0);
    await desk.keyboard.press('KeyP');
    await settle();
    assert.deepEqual(screenerSent(), []);

    // The screener's window.
    const screener = await s.context.newPage();
    const screenerRequests: any[] = [];
    screener.on('request', (r: Request) => {
      if (r.method() === 'POST' && r.url().endsWith('/screener/commands')) screenerRequests.push(r.postDataJSON());
    });
    await screener.goto(`${s.station.url}/?token=${await signIn(s.station, 'sky', DEMO_PASSWORD)}`);
    await screener.waitForSelector('[data-link="live"]');
    await screener.keyboard.press('Control+Digit2');
    const queue = screener.getByRole('listbox', { name: 'Caller queue' });
    await queue.waitFor();
    // The first caller is selected of itself; ↓ and 3 move the selection.
    await screener.locator('[aria-selected="true"][data-caller="caller-sam"]').waitFor();
    await screener.keyboard.press('ArrowDown');
    await screener.locator(`[aria-selected="true"][data-caller="${ned.identity}"]`).waitFor();
    await screener.getByRole('region', { name: 'Screening Ned Ash' }).waitFor();
    // No consent: the button is off with its reason, and P only says why.
    const sendButton = screener.locator('[data-panel="screener.screening"] .foot button.primary');
    assert.equal(await sendButton.isDisabled(), true);
    assert.equal(await sendButton.getAttribute('title'), 'No consent to record on file');
    await screener.keyboard.press('KeyP');
    await screener.locator('[data-panel="screener.toast"]').getByText('No consent to record on file').waitFor();
    await screener.keyboard.press('Escape');
    await screener.keyboard.press('Digit3');
    await screener.getByRole('region', { name: 'Screening Tia Moor' }).waitFor();
    await screener.locator('[data-block="banned"]').getByText('Banned before, 2026-03-14').waitFor();
    await audit(screener, 'the Screener tab with a full queue');
    await shootThemes(screener, (t) => resolve(shots, `callers-screener-${t}.png`));

    // Sam: T held screens them, then opens the talk from the screener's seat.
    await screener.keyboard.press('Digit1');
    await screener.getByRole('region', { name: 'Screening Sam from Leeds' }).waitFor();
    await screener.keyboard.down('KeyT');
    await until(async () => (await state()).desk_sim.talk.map((t: any) => `${t.from}>${t.to}`), (t) => t.includes('sky-screener>caller-sam'), 'the talk path');
    assert.equal((await callerOf('caller-sam')).state, 'screening');
    await screener.getByRole('button', { name: 'Talk to Sam from Leeds, held' }).and(screener.locator('.lit')).waitFor();
    await screener.keyboard.up('KeyT');
    await until(async () => (await state()).desk_sim.talk.length, (n) => n === 0, 'the talk closed');
    assert.deepEqual(screenerRequests.slice(0, 1), [{ op: 'screen', identity: 'caller-sam' }]);

    // A line typed is saved after the pause and kept while views tick.
    const line = screener.getByLabel('One line for Pat');
    await line.fill('Bins moved to Tuesdays');
    await until(async () => (await callerOf('caller-sam')).line, (l) => l === 'Bins moved to Tuesdays', 'the saved line');
    await s.control('POST', '/clock', { advance_ms: 2000 });
    assert.equal(await line.inputValue(), 'Bins moved to Tuesdays');
    await screener.keyboard.press('Escape');
    await screener.keyboard.press('KeyP');
    await until(() => callerOf('caller-sam'), (c) => c.state === 'ready' && c.slot === 4, 'Sam sent');

    // The presenter: Ready on strip 4 and the toast; Escape declines.
    const toast = desk.locator('[data-panel="desk.toast"]');
    await toast.getByText('Sam is ready for you · strip 4').waitFor();
    await toast.getByText('Bins moved to Tuesdays').waitFor();
    await desk.locator('[data-panel="desk.tile.4"] [data-chip="ready"]').first().waitFor();
    await desk.keyboard.press('Escape');
    await until(() => callerOf('caller-sam'), (c) => c.declined?.reason === 'not now', 'the decline');
    assert.equal((await state()).view.desk_taking_callers, false);
    await screener.locator('[data-panel="screener.status"] [data-taking="false"]').waitFor();
    await screener.locator('[data-declined]').getByText(/^Declined Sam from Leeds at \d\d:\d\d:\d\d: “not now”\./).waitFor();

    // ⌃D twice drops the selected caller.
    await screener.keyboard.press('Control+KeyD');
    await screener.locator('[data-panel="screener.screening"] [data-two-press="drop"][data-armed]').waitFor();
    await screener.keyboard.press('Control+KeyD');
    await until(() => callerOf('caller-sam'), (c) => c === undefined, 'Sam dropped');
    await screener.close();
  });

  test('a lost link keeps the queue and the typed words; the tab follows the station again when it returns', async () => {
    await atStep('full');
    await s.control('POST', '/screener', { identity: 'sky-screener', name: 'Sky Reed' });
    page = await s.context.newPage();
    await page.goto(`${s.station.url}/?token=${await signIn(s.station, 'sky', DEMO_PASSWORD)}`);
    await page.waitForSelector('[data-link="live"]');
    await page.keyboard.press('Control+Digit2');
    await page.getByRole('region', { name: 'Screening Sam from Leeds' }).waitFor();
    // Words typed while the station cannot be reached stay, unsaved, with their caller.
    await s.control('POST', '/next', { status: 503, error: 'The desk is not answering.', path: '/api/v1/screener/commands' });
    const note = page.getByLabel('Note Pat sees, listeners do not');
    await note.fill('Sounds nervous');
    await page.keyboard.press('Escape');
    await page.locator('[data-panel="screener.toast"]').getByText('Not saved').waitFor();
    await s.control('POST', '/streams/drop', { cut: true });
    await s.control('POST', '/callers', { name: 'Una Bell' });
    assert.equal(await page.getByRole('listbox', { name: 'Caller queue' }).getByRole('option').count() >= 1, true);
    assert.equal(await note.inputValue(), 'Sounds nervous');
    await page.locator('[data-caller^="caller-"]', { hasText: 'Una Bell' }).waitFor();
    assert.equal(await note.inputValue(), 'Sounds nervous');
    assert.equal((await callerOf('caller-sam')).note, '');
    // The next leaving of the field sends them.
    await note.focus();
    await page.keyboard.press('Escape');
    await until(async () => (await callerOf('caller-sam')).note, (n) => n === 'Sounds nervous', 'the words saved once the station answers');
  });
});
