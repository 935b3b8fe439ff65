// The cards and the slate picture on the Schedule tab in a plain browser tab
// against the demo station: a show's card through its outputs and layouts,
// the layout kept for the show (its other fields untouched), an earlier
// answer that arrives late left unshown, a refusal naming its field; an
// episode's card from a date of the rule, its link dropping and coming
// back; a slate picture chosen, replaced, refused and removed through the
// file chooser. Axe in three themes and screenshots of each.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { deskFileHooks, openDesk, shootThemes, until, type Setup, stationCall } from './support.ts';
import { indexedPng } from '../../../demo-station/src/areas/cards-png.ts';
import { THUMBS } from '../../../demo-station/src/areas/desk-pictures.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

const list = () => page.locator('[data-panel="calendar.shows"]');
const editor = () => page.locator('[data-panel="calendar.show-editor"]');
const card = () => page.locator('[data-panel="calendar.card-editor"]');
const text = async (l: ReturnType<Page['locator']>) => (await l.innerText()).replace(/\s+/g, ' ').trim();

const api = (method: string, path: string, body?: unknown) => stationCall(s, method, path, body);

/** Whether an object address still answers in the page (a revoked one does not). */
const alive = (url: string | null) => page.evaluate((u) => fetch(u!).then(() => true, () => false), url);

/** The card image's natural size once the shown image is of that output. */
const natural = () => card().locator('[data-card-image]').evaluate((img: HTMLImageElement) =>
  img.complete && img.naturalWidth ? `${img.naturalWidth}×${img.naturalHeight}` : '');

async function openShowDetails(slug: string): Promise<void> {
  page = await openDesk(s, s.station.stationKey);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.keyboard.press('Control+Digit5');
  await until(() => list().locator('[data-show-row]').count(), (n) => n === 4, 'the four shows');
  await list().locator(`[data-show-row="${slug}"]`).click();
  await editor().getByRole('tab', { name: 'Details' }).click();
  await editor().getByLabel('Name', { exact: true }).waitFor();
}

describe('cards and slate pictures', () => {
  deskFileHooks(shots, (made) => (s = made), () => page);

  test('a show’s card: outputs, layouts kept for the show, the latest answer alone, a refusal at its field', async () => {
    const before = (await api('GET', '/shows/night-shift')).json.show;
    await openShowDetails('night-shift');
    await editor().getByRole('button', { name: 'Card…' }).click();
    await card().waitFor();
    // The crumbs name the show once the editor's own read of it is in.
    await until(() => text(card().locator('nav')), (t) => t === '‹ Shows › Night Shift › card', 'the crumbs with the show’s name');
    assert.equal(await text(card().locator('h2')), 'Card · Poster');
    await until(natural, (n) => n === '1200×630', 'the link preview at its size');
    assert.equal(await text(card().locator('[data-size]')), '1,200 × 630 · link preview');
    assert.equal(await text(card().locator('[data-layout-marker]')), 'the show’s');
    const alt = await text(card().locator('[data-alt]'));
    assert.match(alt, /^Night Shift/);
    assert.equal(await card().locator('[data-card-image]').getAttribute('alt'), alt);
    assert.equal(await text(card().locator('[data-links]')), `links to ${s.station.url}/shows/night-shift`);
    assert.match(await text(card().locator('[data-card-fields]')), /^Fields on the card from the show bank \d+ \d+ hosts? \w+day \d\d:\d\d–\d\d:\d\d Fitted, never cropped/);

    // Every control by keyboard, in order; an arrow key changes the output.
    await card().getByRole('button', { name: '‹ Shows' }).focus();
    const reached: string[] = [];
    for (let i = 0; i < 20; i++) {
      const at = await page.evaluate(() => {
        const el = document.activeElement as HTMLElement | null;
        if (!el?.closest('[data-panel="calendar.card-editor"]')) return null;
        return `${el.textContent?.trim() ?? ''}${el.getAttribute('aria-pressed') === 'true' ? ' (pressed)' : ''}`;
      });
      if (at === null) break;
      reached.push(at);
      await page.keyboard.press('Tab');
    }
    assert.deepEqual(reached, ['‹ Shows', 'Night Shift', 'Poster (pressed)', 'Slate', 'Link (pressed)', 'Post', 'Square', 'Back to the editor'],
      '“Keep for the show” waits, disabled, until a layout is tried');
    await card().getByRole('button', { name: 'Post', exact: true }).press('Enter');
    await until(natural, (n) => n === '1600×900', 'the post image, chosen by the keyboard');
    assert.equal(await card().getByRole('button', { name: 'Post', exact: true }).getAttribute('aria-pressed'), 'true');

    // Square, then Slate: the image follows, the layout is only being tried. The link image's address is given back.
    const linkImage = await card().locator('[data-card-image]').getAttribute('src');
    assert.equal(await alive(linkImage), true);
    await card().getByRole('button', { name: 'Square', exact: true }).click();
    await until(natural, (n) => n === '3000×3000', 'the podcast square');
    assert.equal(await alive(linkImage), false, 'a replaced image’s address is revoked');
    assert.equal(await text(card().locator('[data-size]')), '3,000 × 3,000 · podcast square');
    await card().getByRole('button', { name: 'Slate', exact: true }).click();
    assert.equal(await text(card().locator('[data-layout-marker]')), 'trying');
    assert.equal(await text(card().locator('h2')), 'Card · Slate');
    await until(() => text(card().locator('[data-size]')), (t) => !t.endsWith('drawing…'), 'the slate drawn');
    await audit(page, 'the show’s card editor');
    await card().evaluate((e) => e.closest('[data-editor-column]')?.scrollTo(0, 0));
    await shootThemes(page, (t) => join(shots, `cards-show-${t}.png`));

    // Kept for the show: only the layout changes there.
    await card().getByRole('button', { name: 'Keep for the show' }).click();
    await until(() => text(card().locator('[data-layout-marker]')), (t) => t === 'the show’s', 'kept');
    const after = (await api('GET', '/shows/night-shift')).json.show;
    assert.deepEqual({ ...after, next_on: null, cards: null }, { ...before, layout: 'slate', next_on: null, cards: null });
    assert.equal(await card().getByRole('button', { name: 'Keep for the show' }).isDisabled(), true);

    // Post is asked for and held back; Link is asked for after it and answers first. Post's late answer is not shown.
    await s.control('POST', '/next', { path: '/api/v1/cards/preview', delay_ms: 1500 });
    const late = page.waitForResponse((r) => r.url().includes('output=post'));
    await card().getByRole('button', { name: 'Post', exact: true }).click();
    await card().getByRole('button', { name: 'Link', exact: true }).click();
    await until(natural, (n) => n === '1200×630', 'the later answer shown');
    await late;
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await natural(), '1200×630', 'the earlier answer that came late is not shown');
    assert.equal(await text(card().locator('[data-size]')), '1,200 × 630 · link preview');

    const lastImage = await card().locator('[data-card-image]').getAttribute('src');
    // A host's name the card cannot hold: refused, with the field named.
    await api('PUT', '/shows/night-shift', { hosts: ['Bartholomew Featherstonehaugh-Cholmondeley of the Harbour Wall Radio Club'] });
    await card().getByRole('button', { name: 'Night Shift' }).click();
    await editor().getByRole('button', { name: 'Card…' }).click();
    await card().locator('[data-refused]').waitFor();
    assert.equal(await text(card().locator('[data-refused]')), 'Refused · host');
    assert.match(await text(card().locator('[data-refused-words]')), /^The host’s name “.+” does not fit the card: at most 56 characters\. The save would be refused the same way; shorten the field named\.$/);
    await audit(page, 'a refused card');
    await card().getByRole('button', { name: 'Back to the editor' }).click();
    await editor().getByLabel('Name', { exact: true }).waitFor();
    assert.equal(await alive(lastImage), false, 'the image’s address is revoked when the editor goes');
    assert.equal(await editor().getByRole('radio', { name: 'Slate', exact: true }).isChecked(), true, 'the Details show the layout kept');
  });

  test('an episode’s card from a date of the rule; a dropped link and the card drawn again by itself', async () => {
    page = await openDesk(s, s.station.stationKey);
    page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
    await page.keyboard.press('Control+Digit5');
    await page.locator('.ev').first().waitFor();
    await page.keyboard.press('ArrowRight');
    const rules = page.locator('.ev.rule');
    await rules.first().waitFor();
    await rules.first().focus();
    await page.keyboard.press('Enter');
    const panel = page.locator('[data-panel="calendar.episode-editor"]');
    await panel.waitFor();
    const show = (await text(panel.locator('h2'))).replace(/ · not drafted$/, '');
    await panel.getByRole('button', { name: 'Card…' }).click();
    await card().waitFor();
    assert.match(await text(card().locator('nav')), new RegExp(`^‹ Shows › ${show} › Series \\d+ › Episode \\d+ › card$`));
    await until(natural, (n) => n === '1200×630', 'the episode’s link preview');
    assert.match(await text(card().locator('[data-links]')), /^links to http:\/\/127\.0\.0\.1:\d+\/shows\/[a-z-]+\/\d+\/\d+$/);
    assert.match(await text(card().locator('[data-card-fields]')), /^Fields on the card from the episode and above bank \d+ \d+ hosts? 0 guests /);
    await audit(page, 'an episode’s card');
    await shootThemes(page, (t) => join(shots, `cards-episode-${t}.png`));

    // The station goes away while the card is asked for; when the link comes back the card is drawn by itself.
    await s.control('POST', '/next', { path: '/api/v1/cards/', status: 503, error: 'The station is restarting.' });
    await card().getByRole('button', { name: 'Post', exact: true }).click();
    await card().locator('[data-failed]').waitFor();
    assert.equal(await text(card().locator('[data-failed]')), 'The station is restarting.');
    await audit(page, 'a card that could not be drawn');
    await s.control('POST', '/streams/drop');
    await until(natural, (n) => n === '1600×900', 'drawn again once the link is back');
    assert.equal(await card().locator('[data-failed]').count(), 0);
    await card().getByRole('button', { name: 'Back to the editor' }).click();
    await panel.waitFor();
  });

  test('the slate picture: chosen, replaced, refused, too large, removed', async () => {
    await openShowDetails('morning-brew');
    const still = editor().locator('[data-panel="calendar.show-still"]');
    const status = () => text(still.locator('[data-still-status]'));
    await until(status, (t) => t === 'No picture of its own.', 'no picture at first');
    const choose = async (name: string, mimeType: string, buffer: Buffer) => {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), still.getByRole('button', { name: /^(Choose|Replace)…$/ }).click()]);
      await chooser.setFiles({ name, mimeType, buffer });
    };
    const png = indexedPng(640, 360, [[20, 30, 40], [57, 135, 229], [240, 240, 240], [120, 120, 120]], (y) => [[40, 600, y < 60 ? 1 : y > 300 ? 2 : 0]]);
    await choose('slate.png', 'image/png', png);
    await until(status, (t) => t === '640 × 360, 1 KB', 'its size and bytes');
    const size = () => still.locator('[data-still-picture]').evaluate((img: HTMLImageElement) => (img.complete ? `${img.naturalWidth}×${img.naturalHeight}` : ''));
    await until(size, (n) => n === '640×360', 'the picture shown');
    assert.equal(await still.locator('[data-still-picture]').getAttribute('alt'), "This show's slate still, as the slate shows it");
    assert.equal((await api('GET', '/shows/morning-brew/still')).json.width, 640);
    await audit(page, 'the slate picture');
    await still.scrollIntoViewIfNeeded();
    await shootThemes(page, (t) => join(shots, `cards-still-${t}.png`));

    const first = await still.locator('[data-still-picture]').getAttribute('src');
    await choose('thumb.jpg', 'image/jpeg', Buffer.from(THUMBS[2], 'base64'));
    await until(status, (t) => t === '32 × 18, 1 KB', 'replaced by a JPEG');
    assert.equal(await alive(first), false, 'the replaced picture’s address is revoked');
    const second = await still.locator('[data-still-picture]').getAttribute('src');
    await choose('notes.png', 'image/png', Buffer.from('these are notes, not a picture'));
    await until(() => text(still.locator('[data-still-problem]')), (t) => t === 'Refused: The slate picture is a PNG or a JPEG; this is neither.', 'the station’s words');
    assert.equal(await status(), '32 × 18, 1 KB', 'the picture before stays');
    await s.control('POST', '/cards', { still_limit_bytes: 64 });
    await choose('slate.png', 'image/png', png);
    await until(() => text(still.locator('[data-still-problem]')), (t) => t === 'The picture is too large; the station takes up to 24 MB unless set otherwise.', 'the 413 sentence');
    await audit(page, 'a slate picture too large');

    await still.getByRole('button', { name: 'Remove' }).click();
    await until(status, (t) => t === 'No picture of its own.', 'taken away');
    assert.equal(await still.locator('[data-still-picture]').count(), 0);
    assert.equal(await alive(second), false, 'the removed picture’s address is revoked');
    assert.equal(await still.getByRole('button', { name: 'Choose…' }).count(), 1);
    assert.equal((await api('GET', '/shows/morning-brew/still')).json.present, false);
  });
});
