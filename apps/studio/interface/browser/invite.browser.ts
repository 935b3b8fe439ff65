// Invitations in a plain browser tab against the demo station: at Guests the
// form offers no DJ, a guest's link is made and opened in a second tab,
// where Join the studio brings them onto the desk; one's own microphone
// link; the accessible names, and screenshots of the form and the result in
// the three themes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { audit } from './axe.ts';
import { deskFileHooks, openDesk, shootThemes, signIn, type Setup } from './support.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

describe('invitations in a plain browser', () => {
  deskFileHooks(shots, (setup) => (s = setup), () => page);

  test('invite a guest at Guests, open the link in a second tab, join, and see their tile', async () => {
    const { view } = await s.control('GET', '/state');
    await s.control('POST', '/view', { step: { ...view.step, step: 'guests' } });
    page = await openDesk(s, await signIn(s.station, 'pat', DEMO_PASSWORD));
    await page.locator('[data-invite]').first().click();
    const dialog = page.locator('[data-panel="desk.invite"]');
    await dialog.getByRole('heading', { name: 'Invite someone to the room' }).waitFor();
    assert.equal(await dialog.getByRole('radio', { name: /^DJ/ }).count(), 0);
    assert.equal(await dialog.getByRole('radio', { name: /^Guest/ }).isChecked(), true);
    await dialog.getByText('An invitation for the next show’s DJ comes with Full.').waitFor();
    // An empty name is refused, and the field takes the focus.
    await page.keyboard.press('Enter');
    await dialog.getByText('Enter their name: the desk shows it on their tile.').waitFor();
    assert.equal(await page.evaluate(() => (document.activeElement as HTMLInputElement)?.type), 'text');
    await page.keyboard.type('Ana Lima');
    await audit(page, 'the invitation form');
    await shootThemes(page, (t) => resolve(shots, `invite-form-${t}.png`));
    await page.keyboard.press('Enter');
    await dialog.getByRole('heading', { name: 'Send Ana Lima this link' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), 'Copy link');
    const box = dialog.getByRole('textbox', { name: 'The invitation link for Ana Lima' });
    const link = await box.inputValue();
    assert.ok(link.startsWith(`${s.station.url}/__demo/join/`), link);
    await dialog.getByText(/^The link works for 2 hours, until \d\d:\d\d\. Anyone who has it can join as Ana Lima/).waitFor();
    await audit(page, 'the invitation’s link');
    await shootThemes(page, (t) => resolve(shots, `invite-result-${t}.png`));
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    const guest = await s.context.newPage();
    await guest.goto(link);
    await guest.getByRole('button', { name: 'Join the studio' }).click();
    await guest.getByText(/You are on strip 3, on air/).waitFor();
    await guest.close();
    await page.locator('[data-desk] [data-tiles="stage"]').getByText('Ana Lima').waitFor();
  });

  test('one’s own microphone link: made by the offer’s button, shown with Open in browser', async () => {
    // Nobody is in the room: the offer stands on the empty stage.
    const { view } = await s.control('GET', '/state');
    await s.control('POST', '/view', {
      sources: [], step: { ...view.step, step: 'solo' },
    });
    page = await s.context.newPage();
    await page.goto(`${s.station.url}/?token=${await signIn(s.station, 'pat', DEMO_PASSWORD)}`);
    await page.locator('[data-join]').first().click();
    const dialog = page.locator('[data-panel="desk.invite"]');
    await dialog.getByRole('heading', { name: 'Your microphone link' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), 'Open in browser');
    const link = await dialog.getByRole('textbox', { name: 'Your microphone link' }).inputValue();
    const tab = s.context.waitForEvent('page');
    await dialog.getByRole('button', { name: 'Open in browser' }).click();
    const opened = await tab;
    await opened.waitForLoadState();
    assert.equal(opened.url(), link);
    await opened.getByRole('button', { name: 'Join the studio' }).click();
    await opened.close();
    await dialog.getByText(/^Opened in your browser\./).waitFor();
    await page.keyboard.press('Escape');
    await page.locator('[data-desk] [data-tiles="stage"]').getByText('Pat Quill').waitFor();
  });
});
