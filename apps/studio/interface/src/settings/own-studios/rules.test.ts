import { describe, expect, it } from 'vitest';
import type { KeyDetails, KeySource, ShowKey, ShowKeyList } from '../../lib/records';
import {
  connectionDetails, dbText, everythingText, holderNameProblem, keyRows, keyStatus, keySummary, monitorLink, nextText,
  rulesProblems, whenText,
} from './rules';

// Friday 3 March 2028, 12:00 in Paris (UTC+1 in March).
const ZONE = 'Europe/Paris';
const NOW = Date.UTC(2028, 2, 3, 11); // 12:00 in Paris
const H = 3_600_000;

const DETAILS: KeyDetails = {
  host: 'live.example.org',
  icecast: { port: 8010, mount: '/live/k1', user: 'source' },
  srt: { port: 9010, streamid: 'k1', pbkeylen: 16 },
};

const key = (extra: Partial<ShowKey> = {}): ShowKey => ({
  id: 'r1', key_id: 'k1', label: 'Kit Vale', hint: 'icecast', staff_id: null, created_ms: NOW - 48 * H, created_by: 'Ada Fenwick',
  revoked_ms: null, last_used_ms: null, last_refusal: null, turned_away_until_ms: null, turned_away_by: null,
  ends_on_disconnect: false, details: DETAILS, ...extra,
});

const source = (extra: Partial<KeySource> = {}): KeySource => ({
  key_id: 'k1', state: 'standby', steady_ms: null, level: null, leveller_db: null, monitor_open: false, way: 'srt',
  format: 'AAC 128k', slot: null, title: null, door_closes_ms: null, ...extra,
});

describe('times and numbers', () => {
  it.each<[string, number, string, string]>([
    ['today', NOW + 2 * H, ZONE, 'today 14:00'],
    ['yesterday, just before midnight', Date.UTC(2028, 2, 2, 22, 59), ZONE, 'yesterday 23:59'],
    ['tomorrow, just after midnight', Date.UTC(2028, 2, 3, 23, 0), ZONE, 'tomorrow 00:00'],
    ['two days on', NOW + 48 * H, ZONE, 'Sunday 5 March, 12:00'],
    ['a week back', NOW - 7 * 24 * H, ZONE, 'Friday 25 February, 12:00'],
    ['no zone reads UTC', NOW, '', 'today 11:00'],
    ['UTC, the day before in UTC but today in Paris', Date.UTC(2028, 2, 2, 23, 30), '', 'yesterday 23:30'],
    ['an unknown zone reads UTC', NOW, 'Mars/Olympus', 'today 11:00'],
  ])('{when}: %s', (_what, ms, zone, text) => expect(whenText(ms, NOW, zone)).toBe(text));

  it.each<[number, string]>([[-3.25, '\u22123.3'], [0.04, '0.0'], [-0.04, '0.0'], [2.5, '+2.5'], [0, '0.0']])(
    'dB %s', (db, text) => expect(dbText(db)).toBe(text));

  it('a show’s next date', () => {
    expect(nextText((NOW + 2 * H) / 1000, NOW, ZONE)).toBe('next today 14:00');
    expect(nextText(null, NOW, ZONE)).toBe('no date to come: a key works only around the show’s times');
  });
});

describe('key status', () => {
  const status = (k: Partial<ShowKey>, s: Partial<KeySource> | null) => keyStatus(key(k), s ? source(s) : null, NOW, ZONE);

  it.each<[string, Partial<ShowKey>, Partial<KeySource> | null, string[], string | null]>([
    ['no source, never used', {}, null, ['never connected yet'], null],
    ['no source, used yesterday', { last_used_ms: NOW - 24 * H }, null, ['last connected yesterday 12:00'], null],
    ['on air, steady', {}, { state: 'on_air', steady_ms: 30 * 60_000, leveller_db: 3, monitor_open: true, slot: 2, title: 'Night Drive' },
      ['on air · connected since 11:30 · level in range · monitor open', 'SRT · AAC 128k · strip 2', 'playing: Night Drive'], 'on_air'],
    ['on air, not yet steady', {}, { state: 'on_air', format: '' }, ['on air', 'SRT'], 'on_air'],
    ['standing by since', {}, { state: 'standby', steady_ms: 60_000 }, ['standing by since 11:59', 'SRT · AAC 128k'], 'standby'],
    ['a test without sound', {}, { state: 'test' }, ['a private test · no sound yet', 'SRT · AAC 128k'], 'test'],
    ['a test with a level', {}, { state: 'test', level: -3.25, steady_ms: 0 }, ['a private test since 12:00 · level \u22123.3 dBFS', 'SRT · AAC 128k'], 'test'],
    ['the leveller at +11.95', {}, { leveller_db: 11.95 }, ['standing by · too quiet for the leveller', 'SRT · AAC 128k'], 'standby'],
    ['the leveller at −11.95', {}, { leveller_db: -11.95 }, ['standing by · too loud for the leveller', 'SRT · AAC 128k'], 'standby'],
    ['the leveller at +11.94', {}, { leveller_db: 11.94 }, ['standing by · level in range', 'SRT · AAC 128k'], 'standby'],
    ['the leveller at −11.94', {}, { leveller_db: -11.94 }, ['standing by · level in range', 'SRT · AAC 128k'], 'standby'],
    ['the slot open', {}, { state: 'not_connected' }, ['its slot is open', 'never connected yet'], 'not_connected'],
    ['the slot open until later today, "today" removed', {}, { state: 'not_connected', door_closes_ms: NOW + 3 * H },
      ['its slot is open until 15:00', 'never connected yet'], 'not_connected'],
    ['the slot open until tomorrow', {}, { state: 'not_connected', door_closes_ms: NOW + 13 * H },
      ['its slot is open until tomorrow 01:00', 'never connected yet'], 'not_connected'],
    ['ends on disconnect', { ends_on_disconnect: true }, { state: 'on_air' }, ['on air', 'SRT · AAC 128k', 'ends when this connection closes: a new key was made'], 'on_air'],
  ])('%s', (_what, k, s, lines, chip) => {
    const st = status(k, s);
    expect(st.lines).toEqual(lines);
    expect(st.chip).toBe(chip);
    expect(st.connected).toBe(!!s && s.state !== 'not_connected');
    expect(st.onAir).toBe(chip === 'on_air');
  });

  it.each<[string, { reason: string | null; detail: string | null }, string]>([
    ['a known reason', { reason: 'in_use', detail: 'ignored' }, 'refused today 11:00: another connection was using the key'],
    ['an unknown reason with a detail', { reason: 'cosmic', detail: 'a cosmic ray' }, 'refused today 11:00: a cosmic ray'],
    ['an unknown reason alone', { reason: 'cosmic', detail: null }, 'refused today 11:00: cosmic'],
    ['nothing', { reason: null, detail: null }, 'refused today 11:00: the station gave no reason'],
  ])('refusal: %s', (_what, r, text) => {
    expect(status({ last_refusal: { at_ms: NOW - H, ...r } }, null).refusal).toBe(text);
  });

  it('an ended key: chip, its line and its refusal, nothing else', () => {
    const st = status({ revoked_ms: NOW - 50 * H, last_refusal: { at_ms: NOW - H, reason: 'ended', detail: null },
      turned_away_until_ms: NOW + H }, { state: 'on_air' });
    expect(st).toEqual({ chip: 'ended', lines: ['ended Wednesday 1 March, 10:00'], refusal: 'refused today 11:00: the key has ended',
      turnedAway: null, connected: false, onAir: false, ended: true });
  });

  it.each<[string, Partial<ShowKey>, string | null]>([
    ['until later today, by whom', { turned_away_until_ms: NOW + 2 * H, turned_away_by: 'Rowan Ash' }, 'turned away by Rowan Ash until 14:00'],
    ['until tomorrow, nobody named', { turned_away_until_ms: NOW + 20 * H }, 'turned away until tomorrow 08:00'],
    ['a time already past', { turned_away_until_ms: NOW - 1, turned_away_by: 'Rowan Ash' }, null],
  ])('turned away %s', (_what, k, text) => expect(status(k, null).turnedAway).toBe(text));
});

describe('rows', () => {
  const shows = [
    { slug: 'a-show', name: 'A Show', colour_slot: 2, next: null },
    { slug: 'b-show', name: 'B Show', colour_slot: 3, next: null },
  ];
  const list = (show: string, keys: ShowKey[], source: 'room' | 'push' = 'push'): ShowKeyList => ({ show, source, keys });

  it('order: on air before standby of an earlier show; newest first without sources; ended apart; last', () => {
    const lists = [
      list('a-show', [key({ id: 'a1', key_id: 'a1', created_ms: NOW - 5 * H }), key({ id: 'a2', key_id: 'a2', created_ms: NOW - H }),
        key({ id: 'a3', key_id: 'a3', created_ms: NOW - 9 * H })]),
      list('b-show', [key({ id: 'b1', key_id: 'b1' }), key({ id: 'b2', key_id: 'b2', revoked_ms: NOW - 2 * H }),
        key({ id: 'b3', key_id: 'b3', revoked_ms: NOW - H })]),
      list('lost-show', [key({ id: 'l1', key_id: 'l1' })]),
    ];
    const sources = [source({ key_id: 'a3', state: 'standby' }), source({ key_id: 'b1', state: 'on_air' })];
    const { working, ended } = keyRows(lists, shows, sources, NOW, ZONE);
    expect(working.map((r) => r.key.id)).toEqual(['b1', 'a3', 'a2', 'a1', 'l1']);
    expect(working.map((r) => r.last)).toEqual([true, false, false, false, true]);
    expect(ended.map((r) => r.key.id)).toEqual(['b3', 'b2']);
    expect(working[4].show).toEqual({ slug: 'lost-show', name: 'lost-show', colour_slot: 13, next: null });
    expect(keySummary(working)).toBe('5 keys work · 1 on air · 1 standing by');
    expect(keySummary(working.slice(4))).toBe('1 key works');
  });
});

describe('holder names and the rules check', () => {
  it.each<[string, string, string | null]>([
    ['a name', ' Kit Vale ', null],
    ['120 characters', 'x'.repeat(120), null],
    ['121 characters', 'x'.repeat(121), 'A name is up to 120 characters.'],
    ['120 astral letters', '𝒜'.repeat(120), null],
    ['a tab', 'Kit\tVale', 'A name is plain text, on one line.'],
    ['a delete', 'Kit\u007f', 'A name is plain text, on one line.'],
    ['spaces only', '   ', 'Say who the key is for: their name, as it will read on the desk.'],
  ])('%s', (_what, label, problem) => expect(holderNameProblem(label)).toBe(problem));

  it.each<[string, Record<string, unknown>, Record<string, string>]>([
    ['all good', { door_before_min: '30', test_max_min: '20', late_count_s: '0' }, {}],
    ['edges', { door_before_min: '240', test_max_min: '60', late_count_s: '120' }, {}],
    ['0 as the test length', { door_before_min: '30', test_max_min: '0', late_count_s: '0' }, { test_max_min: 'Whole minutes, 1 to 60.' }],
    ['empty minutes and a fraction', { door_before_min: '', test_max_min: '1.5', late_count_s: '121' },
      { door_before_min: 'Whole minutes, 0 to 240.', test_max_min: 'Whole minutes, 1 to 60.', late_count_s: 'Whole seconds, 0 (off) to 120.' }],
    ['a negative number', { door_before_min: '-1', test_max_min: 5, late_count_s: 3 }, { door_before_min: 'Whole minutes, 0 to 240.' }],
  ])('rules: %s', (_what, entries, problems) => expect(rulesProblems(entries as never)).toEqual(problems));
});

describe('connection details and the monitor link', () => {
  const row = (f: { label: string; value: string; secret: boolean; words: boolean }) =>
    `${f.label}=${f.value}${f.secret ? ' (secret)' : ''}${f.words ? ' (words)' : ''}`;

  it.each<[string, 'icecast' | 'srt', string, string | null, string[]]>([
    ['Icecast with server and secret', 'icecast', 'live.example.org', 's3cr3t',
      ['Server=live.example.org', 'Port=8010', 'Mount=/live/k1', 'User=source', 'Password=k1-s3cr3t (secret)']],
    ['Icecast without either', 'icecast', '', null,
      ['Server=the station’s address (words)', 'Port=8010', 'Mount=/live/k1', 'User=source',
        'Password=k1- then the secret (shown once, when the key was made) (words)']],
    ['SRT with server and secret', 'srt', 'live.example.org', 's3cr3t',
      ['Server=live.example.org', 'Port=9010', 'Stream ID=k1', 'Passphrase=s3cr3t (secret)', 'Key length=16 (AES-128) (words)',
        'As one address=srt://live.example.org:9010?streamid=k1&passphrase=s3cr3t&pbkeylen=16 (secret)']],
    ['SRT with a secret but no server: no one address', 'srt', '', 's3cr3t',
      ['Server=the station’s address (words)', 'Port=9010', 'Stream ID=k1', 'Passphrase=s3cr3t (secret)', 'Key length=16 (AES-128) (words)']],
    ['SRT without the secret', 'srt', 'live.example.org', null,
      ['Server=live.example.org', 'Port=9010', 'Stream ID=k1', 'Passphrase=the secret (shown once, when the key was made) (words)',
        'Key length=16 (AES-128) (words)']],
  ])('%s', (_what, way, server, secret, rows) => expect(connectionDetails(way, DETAILS, server, secret).map(row)).toEqual(rows));

  it.each<[string, string | null, string | null]>([
    ['an address', 'https://radio.example.org/', 'https://radio.example.org/monitor/#m0n'],
    ['any case, spaces round it', '  HTTP://radio.example.org//  ', 'HTTP://radio.example.org/monitor/#m0n'],
    ['only the scheme', 'https://', null],
    ['a slash for a host', 'https:///x', null],
    ['a quote', 'https://"onmouseover=x', null],
    ['a quote further on', 'https://radio.example.org/"x', null],
    ['another scheme', 'ftp://radio.example.org', null],
    ['none', null, null],
  ])('monitor link: %s', (_what, address, link) => expect(monitorLink(address, 'm0n')).toBe(link));
});

describe('everything as text', () => {
  it('an SRT key with a monitor link, then an Icecast key without one', () => {
    const base = { label: 'Kit Vale', show: 'Night Shift', details: DETAILS, server: 'live.example.org', secret: 'S', monitorSecret: 'M' };
    expect(everythingText({ ...base, hint: 'srt', link: 'https://radio.example.org/monitor/#M' })).toBe(
      'Kit Vale’s details for Night Shift\n\n'
      + 'SRT (OBS and other software that offers it; needed for callers or a co-host)\n'
      + '  Server: live.example.org\n  Port: 9010\n  Stream ID: k1\n  Passphrase: S\n  Key length: 16 (AES-128)\n'
      + '  As one address: srt://live.example.org:9010?streamid=k1&passphrase=S&pbkeylen=16\n\n'
      + 'Icecast (most radio software; about 2 s to the station)\n'
      + '  Server: live.example.org\n  Port: 8010\n  Mount: /live/k1\n  User: source\n  Password: k1-S\n\n'
      + 'Monitor link (open it in a browser, and keep it open beside your software)\n  https://radio.example.org/monitor/#M\n\n'
      + 'Put these into your software, open the monitor link, and press connect. You can test at any time: outside your show’s slot nobody hears you. You go on air at your show’s time, not when you connect.\n');
    const bare = everythingText({ ...base, hint: 'icecast', link: null });
    expect(bare.startsWith('Kit Vale’s details for Night Shift\n\nIcecast (')).toBe(true);
    expect(bare).toContain('\nMonitor link\n  The monitor link is the station’s public address, then /monitor/# and this secret.\n  Secret: M\n\nPut these');
  });
});
