import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SessionRecord } from '../../lib/records';
import { station as current } from '../../lib/station.svelte';
import { installRelay, stubPage } from '../../lib/test-support';
import { studio } from '../studio.svelte';
import { arriveAtStation, noteStationName, whoText } from './arrival.svelte';
import { setFrameHooks } from './hooks';
import { changePassword, type PasswordRefusal } from './password';
import { switcher } from './switcher.svelte';
import { setUp, type Fixture } from './test-fixture';

const PAT: SessionRecord = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat Quill', username: 'pat' } };
const KEY: SessionRecord = { kind: 'station', role: 'admin' };

let f: Fixture | null = null;
afterEach(() => {
  f?.done();
  f = null;
  vi.unstubAllGlobals();
});

function arriving(arrived: object | null) {
  f = setUp();
  current.record = { id: 's1', url: 'http://127.0.0.1:8101' };
  if (arrived) f.page.session.setItem('quillfern.arrived', JSON.stringify(arrived));
  const notes: unknown[][] = [];
  setFrameHooks({ notify: (...args) => void notes.push(args) });
  f.host.on('stations_note', ({ id, name, who, version }) => {
    const s = f!.listed.stations.find((x) => x.id === id)!;
    Object.assign(s, Object.fromEntries(Object.entries({ name, who, version }).filter(([, v]) => v !== null)));
    return f!.listed;
  });
  return { f, notes };
}

describe('who this window runs as', () => {
  it.each<[string, SessionRecord | null, string | null]>([
    ['staff by name and role', PAT, 'Pat Quill, presenter'],
    ['staff without a name by username', { ...PAT, role: 'screener', account: { id: 'a', name: '', username: 'sky' } }, 'sky, screener'],
    ['the station key', KEY, 'the station key'],
    ['nobody known yet', null, null],
  ])('%s', (_what, me, who) => {
    expect(whoText(me)).toBe(who);
  });
});

describe('arriving at a station', () => {
  it.each<[string, object | null, SessionRecord | null, string, string | null]>([
    ['after a switch from a live station, with an older station', { from: 'Night Shift', leftLive: true }, PAT, '1.0.5',
      'Signed in as Pat Quill, presenter. Night Shift carries on without this window. '
      + 'It runs 1.0.5, older than this app (1.1.0): what it does not have yet is hidden or switched off here.'],
    ['on the station key, from a station that was not live', { from: 'Night Shift', leftLive: false }, KEY, '1.1.0',
      'Signed in with the station key.'],
    ['from the sign-in screen, with no account known', { from: null, leftLive: false }, null, '2.0.0',
      'It runs 2.0.0, a different major version from this app (1.1.0): some screens may not work until the two match.'],
    ['without a switch: notes only', null, PAT, '1.1.0', null],
  ])('%s', async (_what, arrived, me, version, message) => {
    const { f, notes } = arriving(arrived);
    studio.view = { station: 'Demo FM' } as never;
    await arriveAtStation(version, me, 'Demo FM');
    expect(f.args('stations_note')).toEqual([{ id: 's1', name: 'Demo FM', who: whoText(me), version }]);
    expect(switcher.list?.stations[0]).toMatchObject({ name: 'Demo FM', version });
    expect(notes).toEqual(message === null ? [] : [['good', 'You are on Demo FM', message, 8000]]);
    expect(f.page.session.getItem('quillfern.arrived')).toBeNull();
  });

  it('happens once per document, and re-reads the list when the note fails', async () => {
    const { f, notes } = arriving({ from: 'Night Shift', leftLive: true });
    f.host.on('stations_note', () => {
      throw 'This window has moved to another station.';
    });
    await arriveAtStation('1.1.0', PAT, null);
    await arriveAtStation('1.1.0', PAT, null);
    expect(f.names()).toEqual(['stations_note', 'stations_list']);
    expect(notes).toHaveLength(1);
  });

  it('does nothing in a plain browser tab', async () => {
    const { f, notes } = arriving({ from: 'x', leftLive: true });
    stubPage('http://127.0.0.1:8101/');
    await arriveAtStation('1.1.0', PAT, 'Demo FM');
    expect(f.names()).toEqual([]);
    expect(notes).toEqual([]);
  });

  it('notes a new station name from the studio view, once, and only after arriving', async () => {
    const { f } = arriving(null);
    noteStationName('Early FM');
    expect(f.names()).toEqual([]);
    await arriveAtStation('1.1.0', PAT, null);
    // The list already holds this name: nothing to note.
    noteStationName('Demo FM');
    noteStationName('Relay FM');
    await vi.waitFor(() => expect(f.args('stations_note')).toHaveLength(2));
    noteStationName('Relay FM');
    noteStationName('  Relay FM ');
    expect(f.args('stations_note')).toHaveLength(2);
    expect(f.args('stations_note')[1]).toEqual({ id: 's1', name: 'Relay FM', who: null, version: null });
    expect(switcher.list?.stations[0].name).toBe('Relay FM');
  });
});

describe('changing one’s own password', () => {
  function station(answer: { status: number; body?: object }) {
    stubPage();
    current.record = { id: 's1', url: 'http://127.0.0.1:8101' };
    return installRelay(() => ({
      status: answer.status,
      content_type: 'application/json',
      pieces: answer.body ? [JSON.stringify(answer.body)] : [],
    }));
  }

  it.each<[string, string, string, PasswordRefusal]>([
    ['an empty current password', '', 'a long new password', { field: 'current', message: 'Enter your current password.' }],
    ['a short new one', 'old', 'short', { field: 'new', message: 'A password is at least 10 characters. Any characters count; a few words work well.' }],
    ['the username', 'old', 'PAT-QUILL-1', { field: 'new', message: 'The password cannot be the username.' }],
  ])('is checked before it is sent: %s', async (_what, now, next, refusal) => {
    const host = station({ status: 204 });
    expect(await changePassword(now, next, 'pat-quill-1')).toEqual(refusal);
    expect(host.fetches).toEqual([]);
    host.restore();
  });

  it('posts both passwords and answers null when the station took it', async () => {
    const host = station({ status: 204 });
    expect(await changePassword('old password', 'a brand new one', 'pat')).toBeNull();
    expect(host.fetches.map((x) => [x.headers['x-station-method'], x.headers['x-station-path']])).toEqual([['POST', '/api/v1/sessions/me/password']]);
    expect(JSON.parse(new TextDecoder().decode(host.fetches[0].body))).toEqual({ current: 'old password', new: 'a brand new one' });
    host.restore();
  });

  it.each<[string, { status: number; body?: object }, PasswordRefusal]>([
    ['the station blames the current password', { status: 403, body: { error: 'That is not your current password.', field: 'current' } },
      { field: 'current', message: 'That is not your current password.' }],
    ['the station blames a field the form does not have', { status: 422, body: { error: 'Too common.', field: 'password' } },
      { field: null, message: 'Too common.' }],
    ['the station says nothing', { status: 500 }, { field: null, message: '500 ' }],
  ])('shows a refusal: %s', async (_what, answer, refusal) => {
    const host = station(answer);
    expect(await changePassword('old password', 'a brand new one', 'pat')).toEqual(refusal);
    host.restore();
  });
});
