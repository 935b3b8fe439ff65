// Chat pictures in Settings, in a plain browser tab against the demo
// station: the install wording lost after a change, deleting evidence
// without the box ticked, no View or Export for someone who is not the
// evidence viewer, and for the viewer the look dialog and the export. The
// section and its dialogs are audited and photographed in the three themes.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { setUp, shootThemes, signIn, type Setup } from './support.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');
const SECTION = '[data-panel="settings.chat-pictures"]';
const kept = (id: string) => `${SECTION} [data-kept="${id}"]`;

let s: Setup;
let page: Page;

async function openSettings(token: string): Promise<void> {
  page = await s.context.newPage();
  await page.goto(`${s.station.url}/?token=${token}`);
  await page.waitForSelector('[data-link="live"]');
  await page.click('[data-tab="settings"]');
  await page.waitForSelector(`${SECTION} [data-kept]`);
}

const keptIds = async () => ((await (await fetch(`${s.station.url}/api/v1/chat/mod/kept-pictures`, {
  headers: { authorization: `Bearer ${s.station.stationKey}` },
})).json()) as { pictures: { id: string }[] }).pictures.map((p) => p.id);

describe('chat pictures in Settings', () => {
  before(async () => {
    s = await setUp({ width: 1280, height: 900 });
    mkdirSync(shots, { recursive: true });
  });
  after(() => s?.close());
  beforeEach(() => s.control('POST', '/reset'));
  afterEach(() => page?.close());

  test('the station key: the install wording goes after a change; evidence is not deleted unticked; no View or Export', async () => {
    await openSettings(s.station.stationKey);
    const words = `${SECTION} [data-cp-words="uploads"]`;
    assert.match(await page.textContent(words) ?? '', /, as the station was installed\./);
    assert.equal(await page.getAttribute('[data-chat="uploads-switch"]', 'aria-checked'), 'true');
    assert.match(await page.textContent(`${SECTION} [data-cp-viewer]`) ?? '', /is the one person who can see pictures kept as evidence\.$/);
    assert.equal(await page.$(`${kept('kept-1')} [data-cp-view]`), null, 'no View for someone else');
    assert.equal(await page.$(`${kept('kept-1')} [data-cp-export]`), null, 'no Export for someone else');
    assert.match(await page.textContent(kept('kept-2')) ?? '', /Kept until its evidence hold is released\./);
    await audit(page, 'the Chat pictures section');
    await page.locator(SECTION).scrollIntoViewIfNeeded();
    await shootThemes(page, (theme) => join(shots, `chat-pictures-${theme}.png`));

    await page.click('[data-chat="uploads-switch"]');
    await page.waitForSelector('[data-chat="uploads-switch"][aria-checked="false"]');
    assert.equal(await page.textContent(words), 'Uploads are off. Chatters choose from the avatars that come with the station; pictures already waiting or showing stay as they are.');

    await page.click(`${kept('kept-1')} [data-cp-delete]`);
    await page.waitForSelector('dialog[data-panel="settings.chat-pictures.delete"]');
    await page.fill('[data-cp-why]', 'Reported, and the police have a copy');
    await page.click('[data-cp-confirm-delete]');
    assert.equal(await page.textContent('[data-cp-problem]'), 'Tick the box to confirm.');
    assert.deepEqual(await keptIds(), ['kept-1', 'kept-2'], 'nothing was sent');
    await audit(page, 'the delete dialog for evidence');
    await shootThemes(page, (theme) => join(shots, `chat-pictures-delete-${theme}.png`));
    await page.check('[data-cp-confirm]');
    await page.click('[data-cp-confirm-delete]');
    await page.waitForSelector('dialog[data-panel="settings.chat-pictures.delete"]', { state: 'detached' });
    assert.equal(await page.textContent(`${SECTION} [data-cp-status]`), 'Deleted from the server, and recorded.');
    assert.deepEqual(await keptIds(), ['kept-2']);
  });

  test('the evidence viewer: View shows the picture until closed, Export saves evidence-{id}.zip', async () => {
    await openSettings(await signIn(s.station, 'ada', DEMO_PASSWORD));
    assert.equal(await page.textContent(`${SECTION} [data-cp-viewer]`), 'You are the one person who can see pictures kept as evidence.');
    await page.click(`${kept('kept-1')} [data-cp-view]`);
    await page.waitForSelector('dialog[data-panel="settings.chat-pictures.look"] img[alt="Kept as evidence, as the chat shows it"]');
    await audit(page, 'the look dialog');
    const url = await page.getAttribute('[data-cp-look]', 'src');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog[data-panel="settings.chat-pictures.look"]', { state: 'detached' });
    assert.equal(await page.evaluate((u) => fetch(u!).then(() => 'kept', () => 'released'), url), 'released', 'the picture is let go');

    const [download] = await Promise.all([page.waitForEvent('download'), page.click(`${kept('kept-1')} [data-cp-export]`)]);
    assert.equal(download.suggestedFilename(), 'evidence-kept-1.zip');
    assert.match(await page.textContent(`${SECTION} [data-cp-status]`) ?? '', /^The evidence is saved\./);
  });
});
