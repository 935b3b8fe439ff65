import { describe, expect, test } from 'vitest';
import type { LibraryTrack, LogItem } from '../../lib/records';
import { breachCount, gapsLine, generateSpan, itemLine, mentionsForce, trackGroups } from './rules';

// 20:00 on 7 March 2026 in London (GMT) and in New York (EST, five hours behind).
const AT = Date.UTC(2026, 2, 7, 20);
const item = (over: Partial<LogItem>): LogItem => ({
  id: 'log-1', planned_at_ms: AT, title: 'Low Tide', artist: 'The Marsh Lights', kind: 'track', category: 'Current',
  duration_ms: 207_000, status: 'planned', breaches: [], note: null, ...over,
});

describe('what an item of the log says', () => {
  test.each([
    ['a planned track', item({}), 'Europe/London',
      { time: '20:00', title: 'Low Tide', artist: 'The Marsh Lights', facts: 'Current · 3:27', us: [], others: [], note: null, swappable: true }],
    ['in the station’s zone, a played track with its status', item({ status: 'played', duration_ms: 59_600 }), 'America/New_York',
      { time: '15:00', facts: 'Current · 1:00 · played', swappable: false }],
    ['a cart without a title or category', item({ kind: 'cart', title: null, artist: null, category: null, duration_ms: 11_000 }), 'Europe/London',
      { title: 'a cart', artist: null, facts: 'cart · 0:11', swappable: false }],
    ['a track without a title', item({ title: '', kind: 'track' }), 'Europe/London', { title: 'a track' }],
    ['another kind the station names', item({ kind: 'voice track', category: null, title: 'Link' }), 'Europe/London',
      { facts: 'voice track · 3:27', swappable: false }],
    ['US breaches apart from the separations, and the note', item({
      breaches: ['Artist separation (20 min)', 'More than 2 in a row from one album (US)'], note: 'Swapped by Rowan',
    }), 'Europe/London', { us: ['More than 2 in a row from one album (US)'], others: ['Artist separation (20 min)'], note: 'Swapped by Rowan' }],
  ])('%s', (_, it, zone, expected) => {
    expect(itemLine(it, zone)).toMatchObject(expected);
  });
});

describe('the "Another track" list', () => {
  const t = (id: string, title: string, artist: string, category: string, enabled = true): LibraryTrack => ({ id, title, artist, category, enabled });
  test('enabled tracks only, categories and titles in name order, each its title, a dash and its artist', () => {
    expect(trackGroups([
      t('1', 'Saltings', 'The Marsh Lights', 'Recurrent'),
      t('2', 'Heron Hour', 'The Marsh Lights', 'Current'),
      t('3', 'Breakwater', 'Old Harbour', 'Gold', false),
      t('4', 'attic', 'Tamsin Roe', 'Current'),
      t('5', 'Brackish', 'The Marsh Lights', 'Recurrent'),
    ])).toEqual([
      { category: 'Current', tracks: [{ id: '4', label: 'attic — Tamsin Roe' }, { id: '2', label: 'Heron Hour — The Marsh Lights' }] },
      { category: 'Recurrent', tracks: [{ id: '5', label: 'Brackish — The Marsh Lights' }, { id: '1', label: 'Saltings — The Marsh Lights' }] },
    ]);
    expect(trackGroups([t('3', 'Breakwater', 'Old Harbour', 'Gold', false)])).toEqual([]);
  });
});

describe('the count, the gaps, force and what generating covers', () => {
  test.each([
    [[], 'Rules kept'],
    [[item({ breaches: ['Song separation (2 h)'] }), item({})], '1 breaks a rule'],
    [[item({ breaches: ['a'] }), item({ breaches: ['b', 'c (US)'] }), item({ breaches: ['d'] })], '3 break a rule'],
  ])('%#: %s', (items, words) => expect(breachCount(items)).toBe(words));

  test('gaps: the station time, the slot counted from 1, the reason, joined by "; "', () => {
    expect(gapsLine([], 'Europe/London')).toBeNull();
    expect(gapsLine([
      { at_ms: AT + 20 * 60_000, slot: 7, reason: 'The library has no New music tracks.' },
      { at_ms: AT + 3_600_000, slot: 0, reason: 'No clock plays at 21:00.' },
    ], 'Europe/London')).toBe('Slots the generator could not fill: 20:20 slot 8: The library has no New music tracks.; 21:00 slot 1: No clock plays at 21:00.');
  });

  test.each([
    ['Twin by X breaks the artist separation (20 min) here. Send force to accept the break.', true],
    ['Twin by X would break the US statutory licence here. That rule is never relaxed; choose another track.', false],
    ['The station enforces its rules.', false],
  ])('%s → offers "Accept the break": %s', (text, offered) => expect(mentionsForce(text)).toBe(offered));

  test.each([
    ['to come', AT, AT + 3_600_000, AT - 60_000, { from_ms: AT, to_ms: AT + 3_600_000 }],
    ['under way: from now', AT, AT + 3_600_000, AT + 600_000, { from_ms: AT + 600_000, to_ms: AT + 3_600_000 }],
    ['ended', AT, AT + 3_600_000, AT + 3_600_000, null],
  ])('%s', (_, start, end, now, span) => expect(generateSpan(start, end, now)).toEqual(span));
});
