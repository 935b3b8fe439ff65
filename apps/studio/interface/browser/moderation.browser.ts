// The moderation queue in a plain browser tab against the demo station:
// a reported message hidden with its statement stored as the preview said,
// O and ⇧B on a report and on a room line, ⇧X over three held messages, a
// flagged message's locked box, C doing nothing for a message, ⏎ on a
// focused "Leave it", and the chat modes. Needs you with every kind of
// entry and the two statements are audited and photographed in the three
// themes.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { setUp, shootThemes, until, type Setup } from './support.ts';
import { stationSetsStep } from '../e2e/demo.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');
const NEEDS = '[data-panel="screener.needs"]';
const ROOM = '[data-panel="screener.room"]';
const SOR = '[data-chat="sor"]';
const entry = (key: string) => `${NEEDS} [data-chat-key="${key}"]`;
const line = (id: number) => `${ROOM} [data-line="${id}"]`;

let s: Setup;
let page: Page;

const chatControl = (path: string, body: unknown = {}) => s.control('POST', `/chat${path}`, body);
const ops = async () => ((await s.control('GET', '/chat/ops')).ops as { op: Record<string, unknown> }[]).map((o) => o.op);
const statements = async () => (await s.control('GET', '/chat/statements')).statements as Record<string, unknown>[];

async function open(): Promise<void> {
  await page?.close();
  page = await s.context.newPage();
  await page.goto(`${s.station.url}/?token=${s.station.stationKey}`);
  await page.waitForSelector('[data-link="live"]');
  await page.keyboard.press('Control+Digit4');
  await page.waitForSelector(`${ROOM}[data-chat-state="live"]`);
}

const post = async (body: Record<string, unknown>) => (await chatControl('/post', body)).m as { id: number; attachment: { id: string } | null };
const pressed = (css: string) => page.$$eval(css, (els) => els.filter((e) => e.getAttribute('aria-pressed') === 'true').map((e) => e.textContent?.trim()));
const shoot = (name: string) => shootThemes(page, (theme) => join(shots, `${name}-${theme}.png`));

describe('the moderation queue in a plain browser', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 900 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(async () => {
    await s.control('POST', '/reset');
    await stationSetsStep(s.station, 'full');
  });
  afterEach(() => page?.close());

  test('a reported message hidden with a time-out: the stored statement is what the preview said', async () => {
    await open();
    const m = await post({ name: 'Rex', body: 'You are all idiots' });
    const { item } = await chatControl('/report', { id: m.id, reason: 'abuse', detail: 'Rude to everyone', count: 2 });
    await page.waitForSelector(entry(`item:${item.id}`));
    assert.match(await page.textContent(`${NEEDS} [data-needs-count]`) ?? '', /^1$/);
    await page.click(`${entry(`item:${item.id}`)} button:has-text("Hide and tell them why")`);
    await page.waitForSelector(SOR);
    assert.equal(await page.textContent(`${SOR} h2`), "Hide Rex's message and tell them why");
    assert.deepEqual(await pressed(`${SOR} [data-reason]`), ['Abuse or harassment A'], 'the report’s reason is chosen');
    await page.keyboard.press('Digit2');
    await page.click('[data-sor-note]');
    await page.keyboard.type('  second time tonight ');
    await page.keyboard.press('Escape');
    assert.ok(await page.$(SOR), 'the first Esc only leaves the note');
    const words = (await page.textContent('[data-sor-words]')) ?? '';
    assert.match(words, /^Demo FM hid your message of \d\d:\d\d in .+ because it broke our terms \(abuse, threats or bullying\)\. A moderator decided\. You cannot post for 10 minutes\. You can ask for a review within 14 days\. Demo FM keeps moderation records for six months\.$/);
    assert.match(await page.textContent(`${SOR} [data-sor-send]`) ?? '', /^Hide, time out and send/);
    await audit(page, 'the statement for a reported message');
    await shoot('moderation-statement-message');

    await page.keyboard.press('Enter');
    await page.waitForSelector(SOR, { state: 'detached' });
    const [stored] = (await statements()).slice(-1);
    assert.deepEqual(
      [stored.op, stored.reason, stored.then, stored.note, stored.automated_disclosed, stored.report, stored.target],
      ['hide', 'abuse', 'timeout', 'second time tonight', false, item.id, m.id],
    );
    await until(() => page.textContent(line(m.id)), (t) => !!t?.includes('Hidden by you') && !!t.includes('abuse or harassment'), 'the room says who hid it and why');
    await page.waitForSelector(entry(`item:${item.id}`), { state: 'detached' });
    // The chatter is timed out: their next post is refused.
    await assert.rejects(post({ name: 'Rex', body: 'again' }), /403/);
  });

  test('O on a report acts at once, O on a line opens the statement; ⇧B twice, and again after 3 s', async () => {
    await open();
    const m = await post({ name: 'Rex', body: 'spam spam spam' });
    const { item } = await chatControl('/report', { id: m.id, reason: 'spam' });
    await page.click(`${entry(`item:${item.id}`)} p.top`);
    await page.keyboard.press('KeyO');
    await until(ops, (o) => o.some((x) => x.op === 'timeout'), 'the time-out is sent');
    assert.deepEqual((await ops()).at(-1), { op: 'timeout', account: 'acct-rex', minutes: 10, reason: 'spam', report: item.id });
    assert.equal(await page.$(SOR), null, 'no statement for a report’s time-out');

    const other = await post({ name: 'Mo', body: 'hello' });
    await page.click(line(other.id));
    await page.keyboard.press('KeyO');
    await page.waitForSelector(SOR);
    assert.deepEqual(await pressed(`${SOR} [data-then]`), ['Hide and time out 2']);
    await page.keyboard.press('Escape');
    await page.waitForSelector(SOR, { state: 'detached' });
    await page.waitForFunction((id) => document.activeElement?.getAttribute('data-line') === String(id), other.id);

    const ban = `${ROOM} [data-line-actions="${other.id}"] [data-act="ban"]`;
    await page.keyboard.press('Shift+KeyB');
    await page.waitForSelector(`${ban}:has-text("Press again")`);
    await page.keyboard.press('Shift+KeyB');
    await page.waitForSelector(SOR);
    assert.deepEqual(await pressed(`${SOR} [data-then]`), ['Hide and ban 3']);
    await page.keyboard.press('Escape');
    await page.waitForSelector(SOR, { state: 'detached' });
    await page.keyboard.press('Shift+KeyB');
    await page.waitForSelector(`${ban}:has-text("Press again")`);
    await page.waitForTimeout(3200);
    await page.keyboard.press('Shift+KeyB');
    await page.waitForSelector(`${ban}:has-text("Press again")`);
    assert.equal(await page.$(SOR), null, 'a second press after 3 s arms again');
  });

  test('⇧X over three held, a flagged message’s locked box, C does nothing for a message, ⏎ on "Leave it"', async () => {
    await open();
    for (const name of ['Ann', 'Ben', 'Cy']) await post({ name, body: `win at the casino, says ${name}` });
    await page.waitForSelector(`${NEEDS} [data-held-bar]:has-text("3 held")`);

    await page.click(`${entry('held:' + (await page.getAttribute(`${NEEDS} [data-chat="held"]`, 'data-id')))} button:has-text("Hide")`);
    await page.waitForSelector(SOR);
    assert.equal(await page.isChecked('[data-sor-disclose]'), true);
    assert.equal(await page.isDisabled('[data-sor-disclose]'), true, 'the box is locked when a filter flagged it');
    assert.match(await page.textContent(`${SOR} label:has([data-sor-disclose])`) ?? '', /\(it was: casino\)/);
    await page.keyboard.press('KeyC');
    assert.deepEqual(await pressed(`${SOR} [data-reason]`), [], 'C chooses nothing for a message');
    assert.equal(await page.$('[data-evidence-note]'), null);
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('[data-sor-problem]'), 'Choose why first: A S T I M E.');
    await page.keyboard.press('KeyA');
    assert.equal(await page.$('[data-sor-problem]'), null, 'choosing clears the problem');
    assert.match(await page.textContent('[data-sor-words]') ?? '', /An automatic filter flagged it and a moderator decided\./);
    await page.keyboard.press('Escape');
    await page.waitForSelector(SOR, { state: 'detached' });

    await page.locator(`${NEEDS} h2`).focus();
    await page.keyboard.press('Shift+KeyX');
    await page.waitForSelector(SOR);
    assert.equal(await page.textContent(`${SOR} h2`), 'Hide all 3 held messages and tell them why');
    assert.deepEqual(await pressed(`${SOR} [data-reason]`), ['Spam or scam S']);
    assert.equal(await page.$('[data-sor-note]'), null, 'no note in bulk');
    assert.match(await page.textContent('[data-sor-words]') ?? '', /\(spam, scams or adverts\)/);
    await page.keyboard.press('Enter');
    await page.waitForSelector(`${NEEDS} [data-held-bar]`, { state: 'detached' });
    assert.deepEqual((await ops()).at(-1), { op: 'hide_all_held', reason: 'spam' });
    await page.waitForFunction(() => document.activeElement?.closest('[data-panel="screener.needs"]'));

    const m = await post({ name: 'Rex', body: 'meh' });
    const { item } = await chatControl('/report', { id: m.id, reason: 'off_topic' });
    await post({ name: 'Dee', body: 'the casino again' });
    await page.waitForSelector(`${NEEDS} [data-chat="held"]`);
    await page.locator(`${entry(`item:${item.id}`)} button:has-text("Leave it")`).focus();
    await page.keyboard.press('Enter');
    await until(ops, (o) => o.at(-1)?.op === 'dismiss', 'the focused button is pressed');
    assert.deepEqual((await ops()).at(-1), { op: 'dismiss', report: item.id });
  });

  test('the chat modes and influx follow the studio view; Needs you with every kind of entry; a suspected picture', async () => {
    await open();
    await page.click(`${NEEDS} [data-mode="slow"]`);
    await page.waitForSelector(`${NEEDS} [data-mode="slow"][aria-pressed="true"]`);
    await page.locator(`${NEEDS} h2`).focus();
    await page.keyboard.press('KeyK');
    await page.waitForSelector(`${NEEDS} [data-mode="hold_new"][aria-pressed="true"]`);
    await page.keyboard.press('KeyG');
    await page.waitForSelector(`${NEEDS} [data-mode="influx"]:has-text("Press G again")`);
    await page.keyboard.press('KeyG');
    await page.waitForSelector(`${NEEDS} [data-mode="influx"]:has-text("Influx on ·")`);
    await page.waitForSelector('[data-influx-banner]:has-text("Influx mode on since")');

    // Tall enough for every kind of entry to be drawn at once.
    await page.setViewportSize({ width: 1280, height: 2600 });
    const rex = await post({ name: 'Rex', body: 'Nobody asked you' });
    const pic = await post({ name: 'Bea', body: 'My cat', attachment: 'picture', upload: true });
    await chatControl('/report', { id: rex.id, reason: 'threat_to_life', detail: 'He said he knows where I live', automated: 'threats' });
    await chatControl('/report', { id: pic.id, reason: 'intimate_image', attachment: true, due_in_ms: 48 * 3600_000, count: 3 });
    await chatControl('/item', { kind: 'notice', reason: 'illegal', detail: 'A stolen song is being shared', email: 'rights@example.org', name: 'Lee', location: 'the room, 21:00' });
    await chatControl('/item', { kind: 'review', id: rex.id, reason: 'abuse', detail: 'I was joking', restricted: 'banned', location: 'banned for abuse' });
    await post({ name: 'Gus', body: 'cheap casino chips', release_s: 90 });
    await post({ name: 'Hal', body: 'casino night!' });
    await post({ name: 'Ivy', body: 'Look at this', attachment: 'picture', wait: true });
    await chatControl('/avatar', { name: 'Jo', trusted: true });
    await page.waitForSelector(`${NEEDS} [data-needs-list][data-count="8"]`);
    await page.waitForSelector(`${NEEDS} [data-chat="avatar"]:has-text("Jo wants this as their avatar")`);
    const kinds = await page.$$eval(`${NEEDS} [data-chat-key]`, (els) => els.map((e) => e.getAttribute('data-kind')));
    assert.deepEqual([...kinds].sort(), ['avatar', 'avatar', 'held', 'held', 'notice', 'report', 'report', 'review']);
    const first = await page.getAttribute(`${NEEDS} [data-chat-key]`, 'data-chat-key');
    assert.match(await page.textContent(entry(first!)) ?? '', /Take it down by .*: the 48-hour clock for an intimate image\./, 'the report with a deadline leads');
    await page.locator(`${NEEDS} h2`).focus();
    await audit(page, 'Needs you with every kind of entry, the modes on and the influx banner');
    await shoot('moderation-needs');

    await page.click(`${NEEDS} [data-chat="avatar"]:has-text("Ivy posted a picture") button:has-text("Refuse and tell them why")`);
    await page.waitForSelector(SOR);
    await page.keyboard.press('KeyC');
    await page.waitForSelector('[data-evidence-note]');
    assert.match(await page.textContent(`${SOR} h2`) ?? '', /^Refuse Ivy's picture and tell them why$/);
    assert.match(await page.textContent('[data-sor-words]') ?? '', /^Demo FM removed the picture you posted for breaking the station's rules on illegal content\./);
    await audit(page, 'the statement for a suspected picture');
    await shoot('moderation-statement-picture');
    await page.keyboard.press('Enter');
    await page.waitForSelector(SOR, { state: 'detached' });
    assert.equal((await statements()).at(-1)?.op, 'avatar_refuse');
  });
});
