import { describe, expect, it } from 'vitest';
import type { Station } from '../../lib/host-commands';
import type { Caller, Source, StudioView } from '../../lib/records';
import { leaveWords } from './leave';
import {
  arrivalVersionWords, badges, displayName, frameName, hiddenName, listVersionWords, stationLine, versionRelation,
} from './names';

const at = (url: string, more: Partial<Station> = {}): Station => ({
  id: 's1', url, label: '', name: '', who: '', version: '', kept: 'keychain', ...more,
});

describe('station names', () => {
  it.each<[string, Partial<Station>, string]>([
    ['the label first', { label: 'Late desk', name: 'Demo FM' }, 'Late desk'],
    ['then the station’s own name', { name: 'Demo FM' }, 'Demo FM'],
    ['then the address without its scheme', {}, '127.0.0.1:8123'],
    ['null members count as none', { label: null as unknown as string, name: null as unknown as string }, '127.0.0.1:8123'],
  ])('%s', (_what, more, name) => {
    expect(displayName(at('http://127.0.0.1:8123', more))).toBe(name);
  });

  it('names the current station in the frame by label, then the studio’s name, then its display name, then the app', () => {
    expect(frameName(at('https://a.example', { label: 'Mine', name: 'Theirs' }), 'Studio FM')).toBe('Mine');
    expect(frameName(at('https://a.example', { name: 'Theirs' }), 'Studio FM')).toBe('Studio FM');
    expect(frameName(at('https://a.example', { name: 'Theirs' }), null)).toBe('Theirs');
    expect(frameName(at('HTTPS://A.example'), undefined)).toBe('A.example');
    expect(frameName(null, null)).toBe('Quillfern');
  });

  it('shows the station’s own name only when a label hides a different one', () => {
    expect(hiddenName(at('https://a', { label: 'Mine', name: 'Demo FM' }))).toBe('Demo FM');
    expect(hiddenName(at('https://a', { label: 'Demo FM', name: 'Demo FM' }))).toBeNull();
    expect(hiddenName(at('https://a', { name: 'Demo FM' }))).toBeNull();
  });
});

describe('station badges', () => {
  const named = (...names: string[]) => badges(names.map((name, i) => at(`https://s${i}.example`, { name })));

  it.each<[string, string[], string[]]>([
    ['two stations both named Night Shift, then Nova', ['Night Shift', 'Night Shift', 'Nova'], ['NS', 'NI', 'NO']],
    ['first and last words when the first two are taken', ['Night Shift', 'Night Owl', 'Night Owl Shift'], ['NS', 'NO', 'NI']],
    ['a digit once the letters run out', ['Nova', 'Nova', 'Nova'], ['NO', 'N2', 'N3']],
    ['lower case is raised', ['radio quill'], ['RQ']],
    ['words are runs of letters and digits', ['  --Kiss   100--  '], ['K1']],
    ['letters of any script', ['Ünder Öl'], ['ÜÖ']],
    ['no word counts as “S”', ['!!!', '—'], ['S', 'S2']],
    ['the address when there is no name', [''], ['SE']],
  ])('%s', (_what, names, expected) => {
    expect(named(...names)).toEqual(expected);
  });

  it('falls back to the first letter when every mark is taken', () => {
    const marks = named(...new Array(11).fill('Xy'));
    expect(marks).toEqual(['XY', 'X2', 'X3', 'X4', 'X5', 'X6', 'X7', 'X8', 'X9', 'X', 'X']);
  });

  it('goes by the display name, so a label changes the badge', () => {
    expect(badges([at('https://a', { name: 'Demo FM', label: 'Late desk' }), at('https://b', { name: 'Demo FM' })])).toEqual(['LD', 'DF']);
  });
});

describe('versions', () => {
  it.each<[string, string | null, string | null, string | null]>([
    ['2.0.1', 'major', '2.0.1, a different major version',
      'It runs 2.0.1, a different major version from this app (1.1.0): some screens may not work until the two match.'],
    ['1.0.5', 'older', '1.0.5, older than this app',
      'It runs 1.0.5, older than this app (1.1.0): what it does not have yet is hidden or switched off here.'],
    ['1.1.0', 'same', null, null],
    ['1.1.0-rc2', 'same', null, null],
    ['1.1.1', 'newer', '1.1.1, newer than this app',
      'It runs 1.1.1, newer than this app (1.1.0): update the app to use everything there.'],
    ['1.2.0', 'newer', '1.2.0, newer than this app',
      'It runs 1.2.0, newer than this app (1.1.0): update the app to use everything there.'],
    ['0.9.9', 'major', '0.9.9, a different major version',
      'It runs 0.9.9, a different major version from this app (1.1.0): some screens may not work until the two match.'],
    ['1.10', null, null, null],
    ['', null, null, null],
  ])('a station at %j seen from 1.1.0', (version, relation, listed, arrival) => {
    expect(versionRelation('1.1.0', version)).toBe(relation);
    expect(listVersionWords('1.1.0', version)).toBe(listed);
    expect(arrivalVersionWords('1.1.0', version)).toBe(arrival);
  });

  it('compares numbers, not text', () => {
    expect(versionRelation('1.9.0', '1.10.0')).toBe('newer');
    expect(versionRelation('1.10.0', '1.9.9')).toBe('older');
  });

  it('writes a row’s line with who and the version when it differs', () => {
    expect(stationLine(at('https://radio.example.org', { who: 'Pat Quill, presenter', version: '1.0.5' }), '1.1.0'))
      .toBe('radio.example.org · Pat Quill, presenter · 1.0.5, older than this app');
    expect(stationLine(at('http://127.0.0.1:9', { version: '1.1.0' }), '1.1.0')).toBe('127.0.0.1:9 · signed in');
    expect(stationLine(at('http://127.0.0.1:9', { kept: null, who: 'Pat Quill, presenter', version: '2.0.0' }), '1.1.0'))
      .toBe('127.0.0.1:9 · signed out · 2.0.0, a different major version');
  });
});

describe('the leave question’s words', () => {
  const source = (name: string, on_air: boolean, mute = false) => ({ identity: name, name, on_air, mute } as Source);
  const caller = (name: string, state: Caller['state'], name_on_air = '') => ({ identity: name, name, name_on_air, state } as Caller);
  const view = (sources: Source[], callers: Caller[], reachable = true, connected = true) => ({
    station: 'Demo FM', sources, callers, desk: { reachable, error: null, playout: { connected, for_ms: 0 } },
  } as unknown as StudioView);
  const base = { station: 'Demo FM', link: 'live' as const, preparing: false };
  const controlling = 'This window stops controlling it. Nobody here can mute, dump or take a call on Demo FM until you switch back.';

  it('asks nothing from a preparing window, even when it cannot see the desk', () => {
    expect(leaveWords({ ...base, view: null, link: 'lost', preparing: true })).toBeNull();
    expect(leaveWords({ ...base, view: view([source('Pat', true)], []), preparing: true })).toBeNull();
  });

  it.each([['no view yet', null, 'live'], ['the link is down', 'view', 'lost'], ['the link is connecting', 'view', 'connecting']] as const)(
    'cannot see the desk when %s',
    (_what, v, link) => {
      expect(leaveWords({ ...base, view: v ? view([], []) : null, link })).toEqual({
        heading: 'Leave Demo FM?',
        lead: 'This window cannot see Demo FM’s desk, so it cannot tell whether a show is on air.',
        lines: ['If a show is on, it stays on. Switching changes nothing there.', controlling],
        live: false,
      });
    },
  );

  it('asks nothing when no strip is open and nobody is in screening', () => {
    expect(leaveWords({ ...base, view: view([source('Pat', true, true), source('Ria', false)], [caller('Sam', 'waiting')]) })).toBeNull();
  });

  it.each<[string, Caller[], string]>([
    ['one caller, by on-air name', [caller('Sam Jones', 'screening', 'Sam from Leeds'), caller('Jo', 'ready')], 'Sam from Leeds is in screening on Demo FM.'],
    ['several callers', [caller('Sam', 'screening'), caller('Jo', 'screening')], '2 callers are in screening on Demo FM.'],
  ])('names the callers in screening: %s', (_what, callers, lead) => {
    expect(leaveWords({ ...base, view: view([], callers) })).toEqual({
      heading: 'Leave Demo FM?', lead, lines: ['They stay in screening. Switching changes nothing there.', controlling], live: true,
    });
  });

  it.each<[string, StudioView, string, string, string]>([
    ['on air with one strip', view([source('Pat', true), source('Ria', true, true)], []),
      'Leave Demo FM while it is on air?', 'Demo FM is on air: 1 strip is open on the desk.', 'It stays on air. Switching changes nothing there.'],
    ['on air with strips and callers', view([source('Pat', true), source('Ria', true)], [caller('Sam', 'screening'), caller('Jo', 'screening')]),
      'Leave Demo FM while it is on air?', 'Demo FM is on air: 2 strips are open on the desk. 2 callers are in screening.',
      'It stays on air. Switching changes nothing there.'],
    ['playout not connected: the room is open', view([source('Pat', true)], [caller('Sam', 'screening')], true, false),
      'Leave Demo FM while its room is open?', 'Demo FM has its room open: 1 strip is open on the desk. Sam is in screening.',
      'The room stays open. Switching changes nothing there.'],
    ['the desk does not answer', view([source('Pat', true), source('Ria', true)], [], false, true),
      'Leave Demo FM while its room is open?', 'Demo FM has its room open: 2 strips are open on the desk.',
      'The room stays open. Switching changes nothing there.'],
  ])('counts open strips: %s', (_what, v, heading, lead, line) => {
    expect(leaveWords({ ...base, view: v })).toEqual({ heading, lead, lines: [line, controlling], live: true });
  });
});
