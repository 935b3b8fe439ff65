// The chat room in a plain browser tab against the demo station: the room
// filling by itself, ⌃4 to the room, keys and the composer, a picture and a
// document, a line hidden by another moderator, the link cut and back (a
// recovered welcome keeps marks and featured times, a rebuilt one does not),
// a station without chat, and a Greek staff name reaching the station
// percent-encoded. Each screen is audited in the three themes, with
// screenshots of the column and the glance.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { setUp, shootThemes, signIn, until, type Setup } from './support.ts';
import { stationSetsStep } from '../e2e/demo.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');
const ROOM = '[data-panel="screener.room"]';
const LIVE_ROOM = `${ROOM}[data-chat-state="live"]`;
const line = (id: number) => `${ROOM} [data-line="${id}"]`;

let s: Setup;
let page: Page;

const chatControl = (path: string, body: unknown = {}) => s.control('POST', `/chat${path}`, body);
const ops = async () => (await s.control('GET', '/chat/ops')).ops as { op: Record<string, unknown>; actor: string | null }[];

async function open(token: string): Promise<void> {
  await page?.close();
  page = await s.context.newPage();
  await page.goto(`${s.station.url}/?token=${token}`);
  await page.waitForSelector('[data-link="live"]');
}

async function toRoom(): Promise<void> {
  await page.keyboard.press('Control+Digit4');
  await page.waitForSelector(LIVE_ROOM);
}

const lineIds = () => page.$$eval(`${ROOM} [data-line]`, (els) => els.map((e) => Number(e.getAttribute('data-line'))));
const focusedLine = () => page.evaluate(() => Number(document.activeElement?.getAttribute('data-line') ?? NaN));

const shoot = (name: string) => shootThemes(page, (theme) => join(shots, `${name}-${theme}.png`));

describe('the chat room in a plain browser', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 800 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(async () => {
    await s.control('POST', '/reset');
    await stationSetsStep(s.station, 'full');
  });
  afterEach(async () => {
    await chatControl('/rate', { per_second: 0 });
    await page?.close();
  });

  test('the room fills by itself; ⌃4, ↑, F, ⇧P and ⌃⏎ work from the keyboard; pictures, documents and a hidden line show', async () => {
    await open(s.station.stationKey);
    await page.waitForSelector('[data-panel="desk.chat"][data-chat-state="live"]');
    await page.waitForSelector('[data-panel="desk.chat"] li');
    await toRoom();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'chat-room-heading', '⌃4 puts the focus in the room');

    await chatControl('/rate', { per_second: 25 });
    const count = () => page.getAttribute('[data-feed]', 'data-count').then(Number);
    await until(count, (n) => n >= 60, 'the room fills by itself');
    await chatControl('/rate', { per_second: 0 });
    const ids = await lineIds();
    assert.deepEqual(ids, [...ids].sort((a, b) => a - b), 'lines in id order');
    assert.ok(ids.length < (await count()), 'only the lines in view are drawn');

    // ↑ with nothing selected takes the newest; ↑ again the one before.
    await page.keyboard.press('ArrowUp');
    const newest = (await lineIds()).at(-1)!;
    await until(focusedLine, (id) => id === newest, 'the newest line takes the focus');
    await page.keyboard.press('ArrowUp');
    const chosen = await until(focusedLine, (id) => id < newest, 'the line before');
    await page.keyboard.press('KeyF');
    await page.waitForSelector(`${line(chosen)}.feat`);
    await page.keyboard.press('Shift+KeyP');
    await page.waitForSelector(`${ROOM} [data-pinned="${chosen}"]`);
    assert.deepEqual((await ops()).map((o) => o.op), [{ op: 'feature', id: chosen }, { op: 'pin', id: chosen }]);

    // ⌃⏎ from the composer posts the trimmed text and clears it.
    await page.click('[data-composer]');
    await page.keyboard.type('  Lines are open after the news  ');
    await page.keyboard.press('Control+Enter');
    await until(ops, (o) => o.length === 3, 'the post reaches the station');
    assert.deepEqual((await ops())[2].op, { op: 'post', body: 'Lines are open after the news' });
    await page.waitForFunction(() => (document.querySelector('[data-composer]') as HTMLTextAreaElement).value === '');

    const picture = (await chatControl('/post', { name: 'Bea', attachment: 'picture', body: 'Our studio cat', upload: true })).m;
    const doc = (await chatControl('/post', { name: 'Hugo', attachment: 'document', body: '' })).m;
    const hidden = (await chatControl('/post', { body: 'buy cheap followers here', name: 'Spam Bot' })).m;
    await chatControl('/hide', { ids: [hidden.id], by: 'Ade', what: 'hid a message as spam' });
    await page.waitForSelector(`${line(hidden.id)}[data-hidden]`);
    await until(() => page.textContent(line(hidden.id)), (t) => !!t?.includes('Hidden by Ade'), 'the other moderator is named');
    await page.waitForSelector(`${line(picture.id)} [data-attachment="picture"] img`);
    await page.waitForSelector(`${line(doc.id)} [data-attachment="document"]`);
    await page.click(line(picture.id));
    await page.keyboard.press('End');
    await audit(page, 'the chat column with pictures, a hidden line and the pinned bar');
    await shoot('chat-column');

    await page.click(`${line(picture.id)} [data-attachment="picture"]`);
    await page.waitForSelector('[data-panel="screener.attachment"] img[alt="The picture photo-' + (picture.attachment.name.match(/\d+/)[0]) + '.png, full size"]');
    await audit(page, 'the attachment view');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-panel="screener.attachment"]', { state: 'detached' });

    await page.keyboard.press('Control+Digit1');
    await page.waitForSelector('[data-panel="desk.chat"] li');
    assert.match(await page.textContent('[data-panel="desk.chat"]') ?? '', /Hugo sent a document/);
    await audit(page, 'the desk with the chat glance');
    await shoot('chat-glance');
  });

  test('a cut link says so and comes back by itself: recovered keeps marks and featured times, rebuilt forgets them', async () => {
    await open(s.station.stationKey);
    await toRoom();
    const [first] = await lineIds();
    await page.click(line(first));
    await page.keyboard.press('KeyF');
    await page.waitForSelector(`${line(first)}.feat`);
    const hidden = (await chatControl('/post', { body: 'to be hidden' })).m;
    await page.waitForSelector(line(hidden.id));
    await chatControl('/hide', { ids: [hidden.id] });
    await page.waitForSelector(`${line(hidden.id)}[data-hidden]`);

    await chatControl('/drop', { cut: true });
    await page.waitForSelector(`${ROOM}[data-chat-state="lost"]`);
    assert.match(await page.textContent(`${ROOM} [data-chat-link="lost"]`) ?? '', /^The chat is not connected.*What shows may be out of date\. Trying again (in \d+ s|now)\.$/);
    // The composer still works while the link is lost, and a message arrives after.
    await page.fill('[data-composer]', 'typed while away');
    const missed = (await chatControl('/post', { body: 'written while away' })).m;
    await page.waitForSelector(LIVE_ROOM);
    await page.waitForSelector(line(missed.id));
    assert.equal(await page.inputValue('[data-composer]'), 'typed while away');
    assert.ok(await page.$(`${line(hidden.id)}[data-hidden]`), 'a recovered welcome keeps the hidden mark');
    assert.ok(await page.$(`${line(first)}.feat`), 'and the featured time');

    await chatControl('/settings', { forget_log: true });
    await chatControl('/drop', {});
    await page.waitForSelector(`${ROOM}[data-chat-state="lost"]`);
    await page.waitForSelector(LIVE_ROOM);
    await page.waitForSelector(`${line(hidden.id)}`, { state: 'detached' });
    assert.equal(await page.$(`${ROOM} [data-hidden]`), null, 'a rebuilt room has no marks');
  });

  test('a station without chat says so on the desk and the Screener tab', async () => {
    await chatControl('/settings', { enabled: false });
    await open(s.station.stationKey);
    await page.waitForSelector('[data-panel="desk.chat"] [data-chat-link="none"]');
    assert.equal(await page.textContent('[data-panel="desk.chat"] [data-chat-link="none"]'), 'This station has no chat.');
    await page.keyboard.press('Control+Digit4');
    await page.waitForSelector(`${ROOM} [data-chat-link="none"]`);
    assert.equal(await page.textContent(`${ROOM} [data-chat-link="none"]`),
      'This station has no chat. Callers and the room are on the desk as usual.');
    await audit(page, 'the Screener tab of a station without chat');
  });

  test('a Greek staff name reaches the station percent-encoded; To the studio: reply and pass', async () => {
    const create = await fetch(`${s.station.url}/api/v1/staff`, {
      method: 'POST',
      headers: { authorization: `Bearer ${s.station.stationKey}`, 'content-type': 'application/json' },
      body: JSON.stringify({ name: 'Ελένη Παππά', username: 'eleni', password: 'a long enough password', role: 'screener' }),
    });
    assert.equal(create.status, 201, await create.text());
    await open(await signIn(s.station, 'eleni', 'a long enough password'));
    await toRoom();
    const entry = '[data-panel="screener.studio"] [data-studio]';
    await page.waitForSelector(entry);
    await page.click(`${entry} [data-reply]`);
    await page.waitForSelector('[data-reply-field]:focus');
    await page.keyboard.type('Happy birthday to Ruth!');
    await page.keyboard.press('Enter');
    await page.waitForSelector(`${entry} [data-reply]:focus`);
    await until(() => page.textContent(entry), (t) => !!t?.includes('You replied: Happy birthday to Ruth!'), 'the reply shows');
    await page.keyboard.press('Shift+KeyM');
    await until(() => page.textContent(entry), (t) => !!t?.includes('Passed to'), 'passed');
    const received = await ops();
    assert.deepEqual(received.map((o) => o.op.op), ['reply', 'pass']);
    assert.ok(received.every((o) => o.actor === encodeURIComponent('Ελένη Παππά')), JSON.stringify(received));
  });
});
