import { beforeEach, describe, expect, it } from 'vitest';
import { account } from '../../frame/account.svelte';
import { runStationResets } from '../../lib/lifecycle';
import { call } from '../../../../../demo-station/test/support.ts';
import { control, withStation } from '../shared/test-station';
import { KeyDialogs } from './dialogs.svelte';
import { heldLinks } from './held.svelte';
import { fullLoad, hosts, poll, rowsNow } from './hosts.svelte';

const notes: string[] = [];
let changed = 0;
const place = () => new KeyDialogs({
  shows: () => hosts.shows.map((s) => ({ slug: s.slug, name: s.name, holders: [] })),
  staff: () => null,
  onChanged: () => {
    changed++;
  },
  onNote: (t) => notes.push(t),
});
const refusing = { writeText: () => Promise.reject(new Error('no clipboard here')) };

describe('own studios against the demo station', () => {
  const at = withStation();
  const api = (method: string, path: string, body?: unknown) => call(at.station, method, path, { body });

  beforeEach(async () => {
    notes.length = 0;
    changed = 0;
    await control(at.station, 'POST', '/chat/settings', { public_url: 'https://radio.example.org' });
    account.me = { kind: 'staff', role: 'admin', account: { id: 'acc-ada', name: 'Ada Fenwick', username: 'ada' } } as never;
    Object.assign(hosts, { hidden: false, loaded: false, cannotKeep: null, loadError: null, lists: [], sources: [] });
  });

  it('the first load: 404 hides the panel, 503 says the station cannot keep keys; a failure after a good load is a callout', async () => {
    await control(at.station, 'POST', '/next', { status: 404, path: '/api/v1/sources' });
    await fullLoad();
    expect(hosts.hidden).toBe(true);
    Object.assign(hosts, { hidden: false });
    await control(at.station, 'POST', '/next', { status: 503, error: 'No source service.', path: '/api/v1/sources' });
    await fullLoad();
    expect([hosts.cannotKeep, hosts.loaded]).toEqual(['No source service.', true]);
    await fullLoad();
    expect(hosts.cannotKeep).toBeNull();
    await control(at.station, 'POST', '/next', { status: 404, error: 'Gone.', path: '/api/v1/sources' });
    await fullLoad();
    expect([hosts.hidden, hosts.loadError]).toEqual([false, 'Gone.']);
  });

  it('a poll that meets a key made elsewhere loads everything; a failed poll changes nothing', async () => {
    await fullLoad();
    const made = (await api('POST', '/api/v1/shows/night-shift/keys', { label: 'Kit Vale', hint: 'srt' })).json;
    await poll();
    expect(rowsNow().working).toEqual([]);
    await control(at.station, 'POST', '/sources/connect', { key_id: made.key.key_id, secret: made.secret });
    await poll();
    expect(rowsNow().working.map((r) => [r.key.label, r.status.chip])).toEqual([['Kit Vale', 'test']]);
    await control(at.station, 'POST', '/next', { status: 500, path: '/api/v1/sources' });
    await poll();
    expect(rowsNow().working).toHaveLength(1);
  });

  it('setting up: one key for two presses, its secrets only in the open details, its monitor link held for one’s own key', async () => {
    await fullLoad();
    const d = place();
    d.setup({ show: 'night-shift', label: 'Ada Fenwick', staffId: 'acc-ada' });
    expect(d.setupFocus()).toBe('label');
    const [first, second] = await Promise.all([d.submitSetup(), d.submitSetup()]);
    expect([first, second]).toEqual([null, null]);
    expect(at.station.state.own_studios.keys).toHaveLength(1);
    const shown = d.shown!;
    expect(shown.made && shown.mine).toBe(true);
    expect(shown.link).toMatch(/^https:\/\/radio\.example\.org\/monitor\/#/);
    expect(heldLinks.byKey[shown.key.key_id]).toBe(shown.link);
    expect(d.everything()).toContain(shown.secret!);
    expect(changed).toBe(1);

    // The clipboard refuses: a field says so, everything goes to a text area.
    expect(await d.copyField('hk-srt-3', shown.secret!, refusing)).toBe(false);
    expect(d.shown!.note).toBe('Could not copy from here. The value is selected in its box: copy it from there.');
    expect(await d.copyEverything(refusing)).toBe(false);
    expect(d.shown!.area).toBe(d.everything());

    d.closeDetails();
    expect(d.shown).not.toBeNull();
    d.sent();
    expect(d.shown).toBeNull();
    expect(d.everything()).toBe('');
    expect(notes).toEqual(['Ada Fenwick’s key for Night Shift is ready. Its secret is not kept anywhere you can read it again: make a new key if it is lost.']);
    expect(JSON.stringify(at.station.state)).not.toContain(shown.secret);

    // A new key for a key that is not connected ends the old one now, and lets its held link go.
    await fullLoad();
    const row = rowsNow().working[0];
    d.renew(row.key, row.show, row.status);
    await d.submitRenew();
    expect(at.station.state.own_studios.keys[0].revoked_ms).not.toBeNull();
    expect(heldLinks.byKey[row.key.key_id]).toBeUndefined();
    expect(Object.keys(heldLinks.byKey)).toHaveLength(1);
    d.sent();
    runStationResets();
    expect(heldLinks.byKey).toEqual({});
  });

  it('refusals: the show and the name checked before sending, the station’s label refusal at the name, an end that fails keeps its dialog', async () => {
    await fullLoad();
    const d = place();
    d.setup();
    d.setupForm.label = 'Kit\tVale';
    expect(await d.submitSetup()).toBe('show');
    expect(d.setupForm.messages).toEqual({
      show: 'Choose the show the key is for. A key works for one show only.', label: 'A name is plain text, on one line.',
    });
    d.chooseShow('night-shift');
    expect(d.setupForm.messages.show).toBeUndefined();
    d.typeLabel('Kit Vale');
    await control(at.station, 'POST', '/next', {
      status: 400, content_type: 'application/json', body: JSON.stringify({ error: 'Taken.', field: 'label' }), path: '/api/v1/shows/night-shift/keys',
    });
    expect(await d.submitSetup()).toBe('label');
    expect([d.setupForm.messages.label, d.setupForm.label, d.setupForm.open]).toEqual(['Taken.', 'Kit Vale', true]);
    expect(await d.submitSetup()).toBeNull();
    d.sent();
    await fullLoad();
    const row = rowsNow().working[0];
    d.end(row.key, row.show, row.status, row.last);
    await control(at.station, 'POST', '/next', { status: 409, error: 'Not now.', path: '/api/v1/shows/night-shift/keys' });
    await d.submitEnd();
    expect([d.ending?.message, d.ending?.busy]).toEqual(['Not now.', false]);
    await d.submitEnd();
    expect(d.ending).toBeNull();
    expect(notes.at(-1)).toBe('Kit Vale’s key for Night Shift has ended. Their software is refused from now on. Night Shift comes from the station’s room again.');
  });
});
