import { describe, expect, test } from 'vitest';
import type { ChatLine } from '../lib/records';
import {
  actorHeader, ageWords, attributeMarks, backOffMs, candidates, feedArrived, letterGround, markHidden, moveSelection,
  pickCandidate, plainFileName, publicAddress, putLine, raisedOffset, rateWords, readLine, sizeWords, socketAddress,
  type HiddenMark,
} from './rules';

const line = (id: number, extra: Partial<ChatLine> = {}): ChatLine => ({
  id, server_ms: id * 1000, body: `line ${id}`, author: { id: 'a', name: 'Maya', avatar: null, standing: 'member', guest: false },
  kind: null, featured: false, pinned: false, reply_to: null, state: 'visible', attachment: null, ...extra,
});

describe('words', () => {
  const now = 100_000;
  test.each([
    [[], 'quiet'],
    [[now - 59_000], '1 a minute'],
    [[now - 61_000], 'quiet'],
    [Array.from({ length: 9 }, (_, i) => now - i * 1000), '9 a minute'],
    [Array.from({ length: 10 }, (_, i) => now - i * 900), '1 a second'],
    [Array.from({ length: 25 }, (_, i) => now - i * 300), '3 a second'],
  ])('rate of %j', (arrivals, words) => expect(rateWords(arrivals, now)).toBe(words));

  test.each([
    [0, '0 s'], [45_900, '45 s'], [60_000, '1 min'], [12 * 60_000 + 59_000, '12 min'], [3 * 3600_000 + 10, '3 h'],
    [86_400_000, '1 day'], [86_400_000 * 2 - 1, '1 day'], [86_400_000 * 9, '9 days'],
  ])('age %d ms is %s', (ms, words) => expect(ageWords(ms)).toBe(words));

  test.each([
    [0, '0 bytes'], [1023, '1023 bytes'], [1024, '1 KB'], [1535, '1 KB'], [1536, '2 KB'], [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'], [5_400_000, '5.1 MB'],
  ])('size %d is %s', (bytes, words) => expect(sizeWords(bytes)).toBe(words));

  test.each([
    // h = h × 31 + code point, as an unsigned 32-bit number, of the trimmed lower-cased name
    ['a', 97 % 8], ['Ab', (97 * 31 + 98) % 8], ['  AB  ', (97 * 31 + 98) % 8], ['', 0],
    ['Ελένη', [...'ελένη'].reduce((h, c) => (Math.imul(h, 31) + c.codePointAt(0)!) >>> 0, 0) % 8],
    ['a very long name that overflows thirty two bits', [...'a very long name that overflows thirty two bits'].reduce((h, c) => Number((BigInt(h) * 31n + BigInt(c.codePointAt(0)!)) % 2n ** 32n), 0) % 8],
  ])('the ground of %j is %d', (name, ground) => expect(letterGround(name)).toBe(ground));
});

describe('where the socket goes', () => {
  const origin = 'http://page.example';
  test.each([
    ['the chat parameter alone', { chat: 'https://chat.example/', base: 'https://radio.example', publicUrl: 'https://x.example' }, ['https://chat.example']],
    ['no base: the page’s own origin', { chat: null, base: '', publicUrl: null }, [origin]],
    ['public equal to the base, ignoring trailing slashes', { chat: null, base: 'https://radio.example/', publicUrl: 'https://radio.example//' }, ['https://radio.example']],
    ['a different public address first', { chat: null, base: 'http://127.0.0.1:8000', publicUrl: 'https://listen.example/' }, ['https://listen.example', 'http://127.0.0.1:8000']],
    ['no public address', { chat: null, base: 'https://radio.example', publicUrl: null }, ['https://radio.example']],
  ])('%s', (_what, places, expected) => expect(candidates({ origin, ...places })).toEqual(expected));

  test('rotation after sockets that never opened, and the socket address', () => {
    const list = ['https://listen.example', 'http://127.0.0.1:8000'];
    expect([0, 1, 2, 3].map((n) => socketAddress(pickCandidate(list, n)))).toEqual([
      'wss://listen.example/api/v1/chat/socket', 'ws://127.0.0.1:8000/api/v1/chat/socket',
      'wss://listen.example/api/v1/chat/socket', 'ws://127.0.0.1:8000/api/v1/chat/socket',
    ]);
  });

  test.each([
    ['https://listen.example///', 'https://listen.example'], ['ftp://files.example', null], ['javascript:alert(1)', null],
    [42, null], ['  http://x.example/  ', 'http://x.example'],
  ])('public address %j', (raw, expected) => expect(publicAddress(raw)).toBe(expected));

  test('the back-off: 1, 2, 4, 8, 16, then 30 s', () => {
    expect([0, 1, 2, 3, 4, 5, 6, 50].map(backOffMs)).toEqual([1000, 2000, 4000, 8000, 16_000, 30_000, 30_000, 30_000]);
  });

  test.each([
    ['Ria Moss', 'Ria Moss'], ['Zoë Ørsted', 'Zoë Ørsted'], ['Ελένη', '%CE%95%CE%BB%CE%AD%CE%BD%CE%B7'],
    ['Tab\there', 'Tab%09here'], ['Chloé 😀', 'Chlo%C3%A9%20%F0%9F%98%80'],
  ])('actor header for %j', (name, header) => expect(actorHeader(name)).toBe(header));

  test.each([
    [null, 5, 5], [7, 5, 7], [7, 9, 9], [7, 'x', 7], [null, undefined, null],
  ])('resume offset %j raised by %j is %j', (current, offset, expected) => expect(raisedOffset(current, offset)).toBe(expected));
});

describe('the room', () => {
  test('the 501st line drops the oldest; a known id is replaced in place; a late id goes in its place', () => {
    const room: ChatLine[] = [];
    for (let id = 1; id <= 500; id++) putLine(room, line(id));
    const { dropped, added } = putLine(room, line(501));
    expect([added, dropped.map((l) => l.id), room.length, room[0].id]).toEqual([true, [1], 500, 2]);
    expect(putLine(room, line(300, { body: 'edited' })).added).toBe(false);
    expect(room.find((l) => l.id === 300)?.body).toBe('edited');
    expect(room.length).toBe(500);
    room.splice(200, 1);
    putLine(room, line(202));
    expect(room.map((l) => l.id)).toEqual([...room.map((l) => l.id)].sort((a, b) => a - b));
  });

  test.each([
    ['no id', { server_ms: 1, body: '', author: { name: 'x' } }],
    ['no author', { id: 1, server_ms: 1, body: '' }],
    ['a body that is not text', { id: 1, server_ms: 1, body: 3, author: { name: 'x' } }],
    ['not an object', 'hello'],
  ])('a line with %s is skipped', (_what, raw) => expect(readLine(raw)).toBeNull());

  test('hidden marks: this window’s hide is "you" at once; another’s is named by a mod_done within 3 s only', () => {
    const marks: Record<number, HiddenMark> = {};
    const inRoom = (id: number) => id !== 99;
    markHidden(marks, [1, 2, 99], inRoom, new Map([[1, 'spam or scam']]), 10_000);
    markHidden(marks, [3], inRoom, new Map(), 12_000);
    markHidden(marks, [1], inRoom, new Map(), 12_500);
    expect(marks).toEqual({
      1: { at_ms: 10_000, by: 'you', why: 'spam or scam' },
      2: { at_ms: 10_000, by: null, why: null },
      3: { at_ms: 12_000, by: null, why: null },
    });
    attributeMarks(marks, 'Ade', 'hid a message', 13_500);
    expect([marks[1].by, marks[2].by, marks[3].by, marks[3].why]).toEqual(['you', null, 'Ade', 'hid a message']);
  });

  test.each([
    ['↑ with nothing selected in the room takes the newest', [1, 2, 3], null, -1, true, 3],
    ['↓ with nothing selected takes the first', [1, 2, 3], null, 1, true, 1],
    ['↑ with nothing selected in To the studio takes the first', [1, 2, 3], null, -1, false, 1],
    ['held at the top', [1, 2, 3], 1, -1, true, 1],
    ['held at the bottom', [1, 2, 3], 3, 1, true, 3],
    ['one step', [1, 2, 3], 2, 1, true, 3],
    ['a selection no longer listed counts as none', [1, 2, 3], 9, -1, true, 3],
    ['an empty list', [], null, 1, true, null],
  ])('%s', (_what, list, selected, by, room, expected) => expect(moveSelection(list, selected, by, room)).toBe(expected));

  test('"new below": a feed at the bottom follows; one scrolled up counts the new lines', () => {
    const feed = { seen: 5, newBelow: 0 };
    expect(feedArrived(feed, [4, 5, 6], true)).toBe(true);
    expect(feed).toEqual({ seen: 6, newBelow: 0 });
    expect(feedArrived(feed, [5, 6, 7, 8], false)).toBe(false);
    expect(feedArrived(feed, [6, 7, 8, 9], false)).toBe(false);
    expect(feed).toEqual({ seen: 9, newBelow: 3 });
    expect(feedArrived(feed, [7, 8, 9], false)).toBe(false);
    expect(feed.newBelow).toBe(3);
  });

  test.each([
    ['setlist.txt', 'setlist.txt'], ['../x', 'x'], ['..\\..\\evil.exe', 'evil.exe'], ['.bashrc', 'bashrc'],
    ['a\u0000b\u001fc.pdf', 'abc.pdf'], ['', 'chat-document-abcdef12'], ['../', 'chat-document-abcdef12'], ['...', 'chat-document-abcdef12'],
  ])('a saved document named %j is %j', (name, saved) => expect(plainFileName(name, 'abcdef1234')).toBe(saved));
});

describe('a saved document’s name from the station’s answer', async () => {
  const { dispositionName } = await import('./address');
  test.each([
    ['attachment; filename="setlist.txt"', 'setlist.txt'],
    ["attachment; filename*=UTF-8''%CE%B1%CE%B2.pdf; filename=\"ab.pdf\"", 'αβ.pdf'],
    ['attachment; filename=plain.txt', 'plain.txt'],
    ['attachment', null],
    [null, null],
  ])('%j gives %j', (header, name) => expect(dispositionName(header)).toBe(name));
});

describe('the feed draws what is in view', async () => {
  const { inView, place } = await import('./window');
  const heights = Array.from({ length: 500 }, (_, i) => (i % 10 === 0 ? 150 : 50));
  const p = place(heights);
  test('offsets add up; only the lines near the view are drawn, with the selected and focused ones', () => {
    expect([p.tops[0], p.tops[1], p.tops[11], p.total]).toEqual([0, 150, 750, 50 * 450 + 150 * 50]);
    const bottom = inView(p, heights, p.total - 400, 400, 100, []);
    expect(bottom.at(-1)).toBe(499);
    expect(bottom.length).toBeLessThan(20);
    const top = inView(p, heights, 0, 400, 100, [499, 250]);
    expect(top.slice(0, 3)).toEqual([0, 1, 2]);
    expect(top.slice(-2)).toEqual([250, 499]);
    expect(inView(place([]), [], 0, 400, 100, [3])).toEqual([]);
  });
});
