import { describe, expect, test } from 'vitest';
import type { Rule } from '../../lib/records';
import { instantOf } from '../../lib/zone';
import type { PreviewRow } from '../rules/answer';
import {
  andMore, buildRows, countLine, countsOf, draftAllCount, draftNextLabel, draftedWords, rowActions, rowDate, rowLabel,
  type DateRow, type EpisodeInfo,
} from './dates';
import { readEpisodes } from './dates.svelte';

const ZONE = 'Europe/London';
const at = (date: string, hhmm = '20:00') => instantOf(date, Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3)), ZONE);
const NOW = at('2026-03-01', '12:00');

const date = (on: string, over: Partial<PreviewRow> = {}): PreviewRow => ({
  on, number: null, startMs: at(on), minutes: 60, state: 'airs', now: false, movedFrom: null, clock: null, episode: null, clashes: [], ...over,
});
const ep = (number: number, over: Partial<EpisodeInfo> = {}): EpisodeInfo => ({
  id: `fern-s1-e${number}`, series: 1, number, title: `Episode ${number}`, startMs: null, minutes: 60, airedAt: null, occurrence: null, ...over,
});
const rule = (over: Partial<Rule> = {}): Rule => ({
  starts_on: '2026-02-02', start: 1200, minutes: 60, repeat: { kind: 'weekly', every: 1, weekdays: [2] },
  end: { kind: 'never' }, skip: [], moves: [], ...over,
});

/** Tuesdays in March 2026: 3, 10, 17, 24, 31. */
const weeks = ['2026-03-03', '2026-03-10', '2026-03-17', '2026-03-24', '2026-03-31'];

describe('the rows', () => {
  test('a filled date is its episode, a skipped one skipped, the rest open; the first open one alone offers Draft', () => {
    const rows = buildRows([
      date(weeks[0], { number: 5, state: 'filled', episode: { series: 1, number: 5, aired: false } }),
      date(weeks[1], { state: 'skipped' }),
      date(weeks[2], { number: 6 }),
      date(weeks[3], { number: 7 }),
    ], [ep(5, { occurrence: weeks[0], startMs: at(weeks[0]) })], ZONE, NOW);
    expect(rows.map((r) => [r.kind, r.number, r.title, r.first, rowActions(r)])).toEqual([
      ['drafted', 5, 'Episode 5', false, ['move']],
      ['skipped', null, null, false, ['put-back']],
      ['open', 6, null, true, ['draft', 'skip', 'move']],
      ['open', 7, null, false, ['skip', 'move']],
    ]);
  });

  test('an aired episode on a listed date is left out; one found by number when its date is not kept', () => {
    const rows = buildRows([
      date(weeks[0], { number: 1, state: 'filled', episode: { series: 1, number: 1, aired: true } }),
      date(weeks[1], { number: 2, state: 'filled', episode: { series: 1, number: 2, aired: false } }),
    ], [ep(1, { occurrence: weeks[0], airedAt: at(weeks[0]) }), ep(2, { startMs: at(weeks[1]) })], ZONE, NOW);
    expect(rows.map((r) => [r.kind, r.number])).toEqual([['drafted', 2]]);
  });

  test('a date an episode fills by its occurrence is that episode, whatever number the preview expected', () => {
    const rows = buildRows([date(weeks[0], { number: 2 }), date(weeks[1], { number: 3 })], [ep(3, { occurrence: weeks[0], startMs: at(weeks[0]) })], ZONE, NOW);
    expect(rows.map((r) => [r.kind, r.number])).toEqual([['drafted', 3], ['open', 3]]);
  });

  test('one made by hand between two rule dates is listed between them, made by hand, and offers Move… only', () => {
    const hand = ep(9, { startMs: at('2026-03-12', '18:00'), title: 'Live at the fair' });
    const gone = ep(8, { startMs: at('2026-02-20') });
    const rows = buildRows([date(weeks[0], { number: 5 }), date(weeks[1], { number: 6 }), date(weeks[2], { number: 7 })], [hand, gone], ZONE, NOW);
    expect(rows.map((r) => [r.kind, r.on])).toEqual([
      ['open', weeks[0]], ['open', weeks[1]], ['hand', '2026-03-12'], ['open', weeks[2]],
    ]);
    expect(rowActions(rows[2])).toEqual(['move']);
    expect(rowLabel(rows[2], ZONE, true)).toBe('Episode 9, Thursday, 18:00 to 19:00, drafted, made by hand. Space shows it in the week.');
  });

  test('a station that keeps a weekly time only lists its drafted episodes, in order', () => {
    const rows = buildRows([], [ep(4, { startMs: at(weeks[1]) }), ep(3, { startMs: at(weeks[0]) })], ZONE, NOW, false);
    expect(rows.map((r) => [r.kind, r.number, rowActions(r)])).toEqual([['drafted', 3, ['move']], ['drafted', 4, ['move']]]);
  });

  test.each([
    ['moved to another date', at('2026-03-04', '20:00'), 'was Tue 3 Mar', ['back']],
    ['moved to another time', at(weeks[0], '21:30'), 'was 20:00', ['back']],
    ['where the rule puts it', at(weeks[0]), null, ['move']],
  ])('a drafted episode %s', (_, startMs, moved, actions) => {
    const [row] = buildRows([date(weeks[0], { number: 5, state: 'filled', episode: { series: 1, number: 5, aired: false } })],
      [ep(5, { occurrence: weeks[0], startMs })], ZONE, NOW);
    expect([row.moved, rowActions(row), row.ruleStartMs]).toEqual([moved, actions, at(weeks[0])]);
  });

  test('an open date the rule moves names the rule’s own date and offers Back to the rule (and Draft when first)', () => {
    const [row] = buildRows([date('2026-03-05', { number: 5, movedFrom: weeks[0], startMs: at('2026-03-05', '19:00') })], [], ZONE, NOW);
    expect([row.ruleDate, row.moved, rowActions(row)]).toEqual([weeks[0], 'was Tue 3 Mar', ['draft', 'back']]);
  });

  test('the year shows where it changes from the row before, or from this year', () => {
    const rows = buildRows(['2026-12-29', '2027-01-05', '2027-01-12'].map((d) => date(d)), [], ZONE, NOW);
    expect(rows.map((_, i) => rowDate(rows, i, '2026'))).toEqual(['Tue 29 Dec', 'Tue 5 Jan 2027', 'Tue 12 Jan']);
    expect(rowDate(rows, 0, '2025')).toBe('Tue 29 Dec 2026');
  });
});

describe('row labels', () => {
  const clash = { show: 'Night Shift', slug: 'night-shift', startMs: at(weeks[0], '19:30'), minutes: 60, overlap: 30, when: null, names: [], refused: false };
  test.each([
    ['an open date', date(weeks[0], { number: 6 }), true, 'Episode 6, Tuesday, 20:00 to 21:00, not drafted. Space shows it in the week.'],
    ['a skipped date', date(weeks[0], { number: 6, state: 'skipped' }), false, 'Tuesday, 20:00 to 21:00, skipped.'],
    ['a moved date in a clash, on air', date('2026-03-04', { number: 6, movedFrom: weeks[0], now: true, clashes: [clash] }), false,
      'Episode 6, Wednesday, 20:00 to 21:00, not drafted, moved, was Tue 3 Mar, conflict: Night Shift, 19:30 to 20:30 · overlaps 30 minutes, on air.'],
  ])('%s', (_, d, inWeek, label) => {
    const [row] = buildRows([d], [], ZONE, NOW);
    expect(rowLabel(row, ZONE, inWeek)).toBe(label);
  });

  test('a refused clash is said as the station’s time', () => {
    const [row] = buildRows([date(weeks[0], { clashes: [{ ...clash, refused: true }] })], [], ZONE, NOW);
    expect(row.refused).toBe('Night Shift has that time.');
  });
});

describe('the count line', () => {
  const row = (kind: DateRow['kind'], clash: string | null = null) => ({ kind, clash }) as DateRow;
  const rows = [row('drafted'), row('drafted', 'X'), row('open'), row('open', 'Y'), row('hand'), row('skipped', 'Z')];
  const counts = countsOf(rows, rule({ skip: ['2026-02-10', '2026-03-10', '2026-04-07'] }), '2026-03-01');

  test('counts: rule rows, drafted, by hand, skips from today on, clashes', () => {
    expect(counts).toEqual({ s: 4, d: 2, h: 1, k: 2, c: 2 });
  });

  test.each([
    ['more follow with no end', true, true, '2 drafted', 'of the next 4; the dates go on with no end.', '2 of the next 4 clash with another show.'],
    ['more follow', true, false, '2 drafted', 'of the next 4; more follow.', '2 of the next 4 clash with another show.'],
    ['all listed', false, false, '4 to come:', '2 drafted, 2 not drafted.', '2 clash with another show.'],
  ])('%s', (_, more, endless, bold, rest, clashes) => {
    expect(countLine(counts, more, endless)).toEqual({ bold, rest, after: ['1 made by hand.', '2 skipped.', clashes] });
  });

  test('one clash “clashes”; nothing made by hand, skipped or clashing says nothing', () => {
    expect(countLine({ s: 3, d: 0, h: 0, k: 0, c: 1 }, false, false).after).toEqual(['1 clashes with another show.']);
    expect(countLine({ s: 3, d: 3, h: 0, k: 0, c: 0 }, false, false)).toEqual({ bold: '3 to come:', rest: '3 drafted, 0 not drafted.', after: [] });
  });
});

describe('the line after the rows', () => {
  const open = (n: number) => Array.from({ length: n }, (_, i) => ({ kind: 'open', key: `${i}` }) as DateRow);
  test.each([
    ['a rule with no end', open(10), open(60), true, null, true, null, 'and more after, with no end'],
    ['a count rule: how many more, to its last date', open(10), open(25), false, 25, false, '2026-07-03', 'and 15 more, to Friday 3 July'],
    ['more may follow the listed ones', open(10), open(60), true, null, false, null, 'and 50 or more'],
    ['more follow and none is left unshown', open(8), open(8), true, null, false, '2026-07-03', 'and more after, to Friday 3 July'],
    ['all shown', open(8), open(8), false, 8, false, null, 'Those are all 8.'],
  ])('%s', (_, shown, rows, more, total, endless, lastOn, words) => {
    expect(andMore({ shown, rows, more, total, endless, lastOn })).toBe(words);
  });
});

describe('the foot and the drafted toast', () => {
  const rows = buildRows([date(weeks[0], { state: 'skipped' }), date(weeks[1], { number: 6 }), date(weeks[2], { number: 7 })], [], ZONE, NOW);
  test('Draft the next names the first open date; Draft all only for a count rule with nothing after', () => {
    expect(draftNextLabel(rows)).toBe('Draft the next · Ep 6, Tue 10 Mar');
    expect(draftAllCount(rows, rule({ end: { kind: 'count', count: 8 } }), false)).toBe(2);
    expect(draftAllCount(rows, rule({ end: { kind: 'count', count: 8 } }), true)).toBeNull();
    expect(draftAllCount(rows, rule(), false)).toBeNull();
    expect(draftAllCount(rows.slice(0, 2), rule({ end: { kind: 'count', count: 8 } }), false)).toBeNull();
  });
  test.each([
    [[6], 'Episode 6, Tuesday 10 March.'],
    [[6, 7, 8], 'Episodes 6 to 8, the last on Tuesday 10 March.'],
  ])('drafted %j', (numbers, words) => {
    expect(draftedWords(numbers, '2026-03-10')).toBe(words);
  });
});

describe('reading a series’ episodes', () => {
  test('station times and epoch seconds are read; what a series read leaves out comes from the week', () => {
    const week = [{
      episode: { id: 'fern-s1-e4', air_at: at(weeks[0]) / 1000, minutes: 90, number: 4, title: 'Four', aired_at: null, occurrence: weeks[0] },
      series: { number: 1 }, show: { slug: 'fern' }, resolved: { slug: 'fern' },
    }];
    const read = readEpisodes('fern', 1, [
      { episode: { number: 4, aired_at: null } },
      { episode: { id: 'x', number: 5, air_at: '2026-03-10T21:00:00', minutes: 30, title: null, aired_at: null, occurrence: null } },
    ], week, ZONE);
    expect(read).toEqual([
      { id: 'fern-s1-e4', series: 1, number: 4, title: 'Four', startMs: at(weeks[0]), minutes: 90, airedAt: null, occurrence: weeks[0] },
      { id: 'x', series: 1, number: 5, title: null, startMs: at(weeks[1], '21:00'), minutes: 30, airedAt: null, occurrence: null },
    ]);
  });
});
