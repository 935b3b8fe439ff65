// Shows on the Schedule tab in a plain browser tab against the demo
// station: the list of shows by keyboard, the show editor's Details saved
// and a refusal shown at its field, New show through its three parts (and
// a show made meanwhile by someone else left standing), deleting a show
// that has aired, and a presenter's choice of account; axe in three themes
// and screenshots of the list, Details and New show's parts.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { audit } from './axe.ts';
import { onAirOnceToday } from '../e2e/demo.ts';
import { deskFileHooks, openDesk, shootThemes, signIn, until, type Setup, stationCall } from './support.ts';
import { DEMO_PASSWORD } from '../../../demo-station/src/seed.ts';
import { addDays, wallTime } from '../src/lib/zone.ts';

const shots = resolve(import.meta.dirname, '../../../../build/screenshots');

let s: Setup;
let page: Page;

const list = () => page.locator('[data-panel="calendar.shows"]');
const editor = () => page.locator('[data-panel="calendar.show-editor"]');
const dialog = () => page.locator('[data-panel="calendar.new-show"]');
const focusedRow = () => page.evaluate(() => document.activeElement?.getAttribute('data-show-row') ?? null);
const toastText = async () => (await page.locator('[data-panel="schedule-toast"]').innerText()).replace(/\s+/g, ' ').trim();

/** A station API call with the station key. */
const api = (method: string, path: string, body?: unknown) => stationCall(s, method, path, body);

async function openSchedule(token = s.station.stationKey): Promise<void> {
  page = await openDesk(s, token);
  page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
  await page.keyboard.press('Control+Digit5');
  await list().waitFor();
}

describe('shows on the Schedule tab', () => {
  deskFileHooks(shots, (made) => (s = made), () => page);

  test('the list by keyboard: sorted, one Tab stop, ↑ ↓ Home End; Details edited and saved; a refusal at its field', async () => {
    await openSchedule();
    // The panel is drawn before the shows are read.
    await until(() => list().locator('[data-show-row]').count(), (n) => n === 4, 'the four shows');
    const names = await list().locator('[data-show-row]').allInnerTexts();
    assert.deepEqual(names.map((n) => n.split('\n')[0].trim()),
      ['Live from the Fern', 'Morning Brew', 'Night Shift', 'The Sunday Archive']);
    assert.match(await list().locator('[data-count]').innerText(), /^4 with dates to come$/);
    assert.equal(await list().locator('[data-show-row][tabindex="0"]').count(), 1);
    await list().locator('[data-show-row]').first().focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedRow(), 'morning-brew');
    await page.keyboard.press('End');
    assert.equal(await focusedRow(), 'sunday-archive');
    await page.keyboard.press('Home');
    assert.equal(await focusedRow(), 'live-from-the-fern');
    await page.keyboard.press('ArrowDown');
    assert.equal(await list().locator('[data-show-row][tabindex="0"]').getAttribute('data-show-row'), 'morning-brew');
    await audit(page, 'the list of shows');
    await shootThemes(page, (t) => join(shots, `shows-list-${t}.png`));

    await page.keyboard.press('Enter');
    await editor().waitFor();
    assert.equal(await editor().locator('[data-path]').innerText(), '/morning-brew');
    await editor().getByRole('tab', { name: 'Details' }).click();
    const name = editor().getByLabel('Name', { exact: true });
    await name.waitFor();
    await editor().getByLabel('Hosts').fill(' Jo Bright , , Sam ');
    await editor().getByRole('radio', { name: 'Bank 5' }).check();
    // Unsaved Details hold Esc.
    await editor().getByRole('radio', { name: 'Bank 5' }).press('Escape');
    assert.match(await toastText(), /^Not closed\. The show has changes that are not saved\./);
    await audit(page, 'the show editor’s Details');
    await shootThemes(page, (t) => join(shots, `shows-details-${t}.png`));
    await editor().getByRole('button', { name: 'Save show' }).click();
    await until(toastText, (t) => t.startsWith('Show saved.'), 'the save is told');
    assert.equal(await toastText(), 'Show saved. Morning Brew is up to date. ×');
    const saved = (await api('GET', '/shows/morning-brew')).json;
    assert.deepEqual([saved.show.colour_slot, saved.show.step, saved.resolved.hosts], [5, 'guests', ['Jo Bright', 'Sam']]);

    // The show's own calendar file from When it airs: its link and its download.
    await s.control('POST', '/chat/settings', { public_url: 'https://radio.example.org/' });
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowLeft');
    const subscribe = page.locator('[data-panel="calendar.subscribe"]');
    await until(async () => {
      await editor().getByRole('button', { name: 'Subscribe…' }).click();
      await subscribe.waitFor();
      const n = await subscribe.locator('[data-webcal]').count();
      if (!n) await page.keyboard.press('Escape');
      return n;
    }, (n) => n === 1, 'the show’s link once the public address is read');
    assert.equal(await subscribe.locator('[data-web]').inputValue(), 'https://radio.example.org/api/v1/public/shows/morning-brew.ics');
    const [download] = await Promise.all([page.waitForEvent('download'), subscribe.locator('[data-download]').click()]);
    assert.equal(download.suggestedFilename(), 'morning-brew.ics');
    await page.keyboard.press('Escape');
    await subscribe.waitFor({ state: 'detached' });

    // A name that cannot fit the card is refused at the name, and nothing typed is lost.
    const long = 'Morning Brew With The Whole Breakfast Team And Their Friends From The Harbour Wall Every Weekday';
    await name.fill(long);
    await editor().getByRole('button', { name: 'Save show' }).click();
    const problem = editor().locator('[data-problem="name"]');
    await problem.waitFor();
    assert.match(await problem.innerText(), /does not fit the card/);
    assert.equal(await name.getAttribute('aria-invalid'), 'true');
    assert.equal(await name.inputValue(), long);
  });
  test('New show through its three parts, found in the week; a show made meanwhile is not overwritten', async () => {
    await openSchedule();
    await page.getByRole('button', { name: 'New show' }).first().click();
    await dialog().waitFor();
    assert.equal(await dialog().locator('[data-part-line]').innerText(), 'Part 1 of 3: The show.');
    // "!!!" is refused, the name field takes the focus.
    await dialog().getByLabel('Name', { exact: true }).fill('!!!');
    await dialog().getByRole('button', { name: 'Next: when it airs' }).click();
    assert.equal(await dialog().locator('[data-problem="name"]').innerText(), 'The name needs at least one letter or digit.');
    // The first colour no show uses is offered: the seed uses 1, 3, 7 and 11.
    assert.equal(await dialog().getByRole('radio', { name: 'Bank 2' }).isChecked(), true);
    await dialog().getByLabel('Name', { exact: true }).fill('Late Show');
    await dialog().getByRole('radio', { name: /^Guests/ }).check();
    await audit(page, 'New show, part 1');
    await shootThemes(page, (t) => join(shots, `shows-new-1-${t}.png`));
    // Someone else makes a Late Show after the list was read.
    const theirs = await api('PUT', '/shows/late-show', { name: 'Late Show', step: 'full', colour_slot: 9 });
    assert.equal(theirs.status, 201);
    await dialog().getByRole('button', { name: 'Next: when it airs' }).click();
    assert.equal(await dialog().locator('[data-part-line]').innerText(), 'Part 2 of 3: When it airs.');
    assert.equal(await dialog().locator('h2').first().innerText(), 'New show · Late Show');
    // Tomorrow: the first date offered is today at 20:00, which has passed late in the evening.
    await dialog().getByLabel('First on').fill(addDays(wallTime(Date.now(), s.station.state.zone.zone).date, 1));
    const make = dialog().locator('[data-make]');
    await page.waitForFunction(() => !document.querySelector('[data-panel="calendar.new-show"] [data-make]')?.hasAttribute('disabled'));
    await audit(page, 'New show, part 2');
    await shootThemes(page, (t) => join(shots, `shows-new-2-${t}.png`));
    await make.click();
    await dialog().locator('[data-made]').waitFor();
    assert.equal(await dialog().locator('[data-part-line]').innerText(), 'Part 3 of 3: Done.');
    assert.match(await dialog().locator('[data-drafted]').innerText(), /^Episode 1 is drafted for .+, \d\d:\d\d to \d\d:\d\d\. Give it a title and guests when you know them\.$/);
    await audit(page, 'New show, part 3');
    await shootThemes(page, (t) => join(shots, `shows-new-3-${t}.png`));
    const shows = (await api('GET', '/shows')).json.shows;
    const late = shows.filter((x: any) => x.name === 'Late Show').map((x: any) => [x.slug, x.step]);
    assert.deepEqual(late.sort(), [['late-show', 'full'], ['late-show-2', 'guests']], 'two shows, theirs untouched');
    await dialog().getByRole('button', { name: 'Open episode 1' }).click();
    await page.locator('.ev.sel', { hasText: 'Late Show' }).waitFor();
  });

  test('a show that has aired cannot be deleted: the station’s words, and the button disabled', async () => {
    await openSchedule();
    await list().locator('[data-show-row="night-shift"]').click();
    await editor().getByRole('tab', { name: 'Details' }).click();
    await editor().getByRole('button', { name: 'Delete show…' }).click();
    const del = page.locator('[data-panel="calendar.show-delete"]');
    await del.waitFor();
    assert.equal(await del.locator('h2').innerText(), 'Delete Night Shift?');
    await until(() => del.locator('[data-delete-words]').innerText(), (t) => /series and \d+ drafted episodes? go with it/.test(t), 'the counts');
    await del.getByRole('button', { name: 'Delete show' }).click();
    await del.locator('[data-refused]').waitFor();
    assert.match(await del.locator('[data-refused]').innerText(), /^Night Shift has aired/);
    assert.equal(await del.getByRole('button', { name: 'Delete show' }).isDisabled(), true);
    await del.getByRole('button', { name: 'Keep it' }).click();
    assert.equal(await editor().getByRole('button', { name: 'Delete show…' }).isDisabled(), true);
    assert.equal((await api('GET', '/shows/night-shift')).status, 200);
  });

  test('a presenter sees only themselves to choose, and the account already named disabled', async () => {
    await api('PUT', '/shows/morning-brew', { presenter_account: 'acc-rowan' });
    const pat = await signIn(s.station, 'pat', DEMO_PASSWORD);
    await openSchedule(pat);
    await list().locator('[data-show-row="morning-brew"]').click();
    await editor().getByRole('tab', { name: 'Details' }).click();
    const options = editor().locator('#sh-account option');
    await until(() => options.count(), (n) => n === 3, 'three choices');
    const seen = await options.evaluateAll((os) => os.map((o) => [o.textContent, (o as HTMLOptionElement).disabled]));
    assert.deepEqual(seen, [['No account: just a name', false], ['Pat Quill · Presenter (you)', false], ['Another member of staff', true]]);
    assert.match(await editor().locator('#sh-account-hint').innerText(), /^Only an admin names another member of staff/);
  });
  test('a new presenter goes through the show setup to part 4; their show is in the week, and the setup does not open again', async () => {
    await onAirOnceToday(s.station);
    const made = await api('POST', '/staff', { name: 'Sam Reed', username: 'sam', role: 'presenter', password: 'a long pass phrase 42' });
    assert.equal(made.status, 201, JSON.stringify(made.json));
    const sam = await signIn(s.station, 'sam', 'a long pass phrase 42');
    page = await openDesk(s, sam);
    const setup = page.locator('[data-panel="studio.show-setup"]');
    await setup.waitFor();
    const line = () => setup.locator('[data-part-line]').innerText();
    assert.equal(await line(), 'Part 1 of 4: About you.');
    assert.equal(await setup.getByLabel('Your on-air name').inputValue(), 'Sam Reed');
    await audit(page, 'the show setup, part 1');
    await shootThemes(page, (t) => join(shots, `setup-1-${t}.png`));
    await setup.getByRole('button', { name: 'Next: your show' }).click();
    assert.equal(await line(), 'Part 2 of 4: Your show.');
    await setup.getByLabel('Show name').fill('Night Shift');
    await setup.getByLabel('Links to your channels').fill('https://rumble.com/c/sam\nhttps://odysee.com/@sam sessions');
    await setup.getByRole('button', { name: 'Next: when it is on' }).click();
    assert.equal(await setup.locator('[data-problem="links"]').innerText(),
      '“https://odysee.com/@sam sessions” is not a link: one address per line, with no spaces.');
    await setup.getByLabel('Links to your channels').fill('https://rumble.com/c/sam\nhttps://odysee.com/@sam');
    await setup.getByRole('radio', { name: /^Callers/ }).check();
    await audit(page, 'the show setup, part 2');
    await shootThemes(page, (t) => join(shots, `setup-2-${t}.png`));
    await setup.getByRole('button', { name: 'Next: when it is on' }).click();
    assert.equal(await line(), 'Part 3 of 4: When it is on.');
    // Tomorrow: today the seed's on-air show may hold the hour the setup offers first.
    await setup.getByLabel('First on').fill(addDays(wallTime(Date.now(), s.station.state.zone.zone).date, 1));
    await page.waitForFunction(() => !document.querySelector('[data-panel="studio.show-setup"] [data-save]')?.hasAttribute('disabled'));
    await audit(page, 'the show setup, part 3');
    await shootThemes(page, (t) => join(shots, `setup-3-${t}.png`));
    await setup.getByRole('button', { name: 'Save my show' }).click();
    await setup.locator('[data-set-up]').waitFor();
    assert.equal(await line(), 'Part 4 of 4: Done.');
    assert.equal(await setup.locator('[data-set-up]').innerText(), 'Night Shift is set up as your show.');
    assert.match(await setup.locator('[data-drafted]').innerText(), /^Episode 1 is drafted for \w+day \d+ \w+, \d\d:\d\d to \d\d:\d\d\./);
    await audit(page, 'the show setup, part 4');
    await shootThemes(page, (t) => join(shots, `setup-4-${t}.png`));
    await setup.getByRole('button', { name: 'Done' }).click();
    await setup.waitFor({ state: 'detached' });
    // The seed's Night Shift stands: Sam's show took the next free path.
    const mine = (await api('GET', '/shows')).json.shows.filter((x: any) => x.presenter_account === made.json.id);
    assert.deepEqual(mine.map((x: any) => [x.slug, x.step, x.links.length]), [['night-shift-2', 'callers', 2]]);
    assert.equal((await api('GET', '/shows/night-shift')).json.show.presenter, 'Kit Vale');
    await page.keyboard.press('Control+Digit5');
    await page.locator('.ev:not(.rule):not(.auto)', { hasText: 'Night Shift' }).first().waitFor();
    await page.reload();
    await page.waitForSelector('[data-link="live"]');
    await page.waitForTimeout(500);
    assert.equal(await setup.count(), 0, 'a presenter with a show is not asked again');
  });

  test('Skip for now keeps the setup closed after a reload', async () => {
    await api('POST', '/staff', { name: 'Lee Moss', username: 'lee', role: 'presenter', password: 'a long pass phrase 42' });
    page = await openDesk(s, await signIn(s.station, 'lee', 'a long pass phrase 42'));
    const setup = page.locator('[data-panel="studio.show-setup"]');
    await setup.waitFor();
    await setup.getByRole('button', { name: 'Skip for now' }).click();
    await setup.waitFor({ state: 'detached' });
    await page.reload();
    await page.waitForSelector('[data-link="live"]');
    await page.waitForTimeout(500);
    assert.equal(await setup.count(), 0);
  });
});
