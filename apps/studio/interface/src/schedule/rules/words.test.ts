import { describe, expect, test } from 'vitest';
import type { Clash, PreviewAnswer, PreviewDate } from '../../lib/records';
import { instantOf } from '../../lib/zone';
import { readPreview, refusalPreview, type Preview } from './answer';
import { newForm, type RuleForm } from './form';
import { OWN_MS, OwnChanges, changeId } from './own';
import {
  afterList, airedLead, clashWarning, countHint, countSoFar, dayMarks, droppedWords, heldReason, HELD,
  heldReasonWeekly, keyRow, lengthWords, notMoved, overlapWords, planMove, planSaveLabel, planTitle, rowState,
} from './words';

const ZONE = 'Europe/London';
const weekly: RuleForm = { ...newForm('2026-03-06'), kind: 'weekly' };

function date(on: string, changes: Partial<PreviewDate> = {}): PreviewDate {
  return { on, start: instantOf(on, 1200, ZONE) / 1000, minutes: 60, state: 'airs', ...changes };
}

const night: Clash = { show: 'Night Owls', slug: 'night-owls', start: instantOf('2026-03-06', 1230, ZONE) / 1000, minutes: 90, overlap_minutes: 30, with: ['Ada', 'Bo'] };

function preview(dates: PreviewDate[], more: Partial<PreviewAnswer> = {}, form = weekly): Preview {
  return readPreview({ sentence: 'Every week on Friday, 20:00–21:00', dates, ...more }, form, ZONE);
}

const fridays = ['2026-03-06', '2026-03-13', '2026-03-20', '2026-03-27'];

describe('lengths', () => {
  test.each([[60, '1 hour'], [120, '2 hours'], [45, '45 min'], [90, '1 h 30 min'], [240, '4 hours']])('editor: %i', (m, words) => {
    expect(lengthWords(m)).toBe(words);
  });
  test.each([[45, '45 minutes'], [1, '1 minute'], [60, 'an hour'], [120, '2 hours'], [90, '90 minutes']])('overlap: %i', (m, words) => {
    expect(overlapWords(m)).toBe(words);
  });
});

describe('the clash warning', () => {
  const clear = { clear: { start: 1290, minutes: 60 } };

  test('the first date against a refused show: its times, its people, and the clear time offered', () => {
    const w = clashWarning(preview([date(fridays[0], { clashes: [{ ...night, refused: true }] }), date(fridays[1])], clear), 'producer', ZONE);
    expect(w).toEqual({
      text: 'Night Owls has that time (20:30 to 22:00), with Ada and Bo. Pick another time, or choose No dates yet and ask the station.',
      advice: null, offer: true, refused: true,
    });
    const own = clashWarning(preview([date(fridays[0], { clashes: [{ name: 'Drive', when: 'Fri 19:00–20:30', refused: true }] })]), 'admin', ZONE);
    expect(own?.text).toBe('Drive has that time (Fri 19:00–20:30). Pick another time, or choose No dates yet and ask the station.');
  });

  test.each([
    ['presenter', [true, false, false, false], '1 of the next 4 dates clashes.', 'You can save your show; ask the station about that date before you draft it.'],
    ['screener', [true, true, false, false], '2 of the next 4 dates clash.', 'You can save your show; ask the station about those dates before you draft them.'],
    ['presenter', [true], 'This date clashes.', 'You can save your show; ask the station about that date before you draft it.'],
  ] as const)('a %s is told to ask the station', (role, clashing, text, advice) => {
    const dates = clashing.map((c, i) => date(fridays[i], c ? { clashes: [night] } : {}));
    expect(clashWarning(preview(dates, clear), role, ZONE)).toEqual({ text, advice, offer: false, refused: false });
  });

  test('a refused clash past the first date also asks the station, whoever edits', () => {
    const dates = [date(fridays[0]), date(fridays[1], { clashes: [{ ...night, refused: true }] })];
    expect(clashWarning(preview(dates), 'admin', ZONE)?.text).toBe('1 of the next 2 dates clashes.');
  });

  test('every date over the same show: the overlap in words, and the clear time', () => {
    const dates = fridays.map((on) => date(on, { clashes: [night] }));
    expect(clashWarning(preview(dates, clear), 'producer', ZONE)).toEqual({
      text: 'Every date overlaps Night Owls (20:30 to 22:00) by 30 minutes.',
      advice: 'Where two shows overlap, the one that starts later is on air by the schedule: its presenter is named to callers and its step shapes the studio.',
      offer: true, refused: false,
    });
  });

  test('some dates clash for a producer: the count, and no clear time', () => {
    const dates = fridays.map((on, i) => date(on, i % 2 ? {} : { clashes: [night] }));
    expect(clashWarning(preview(dates, clear), null, ZONE)).toMatchObject({ text: '2 of the next 4 dates clash.', offer: false });
  });

  test('skipped dates do not count, and no clash says nothing', () => {
    const dates = [date(fridays[0], { state: 'skipped', clashes: [{ ...night, refused: true }] }), date(fridays[1])];
    expect(clashWarning(preview(dates), 'producer', ZONE)).toBeNull();
  });
});

describe('why saving is held', () => {
  const good = preview([date(fridays[0])]);
  test.each([
    ['form problems come first', { formProblems: 1, unreachable: true, preview: null, stale: true }, HELD.problems],
    ['then the station out of reach', { formProblems: 0, unreachable: true, preview: good, stale: false }, HELD.unreachable],
    ['then no answer yet', { formProblems: 0, unreachable: false, preview: null, stale: false }, HELD.working],
    ['or a stale one', { formProblems: 0, unreachable: false, preview: good, stale: true }, HELD.working],
    ['then the answer\'s first problem', { formProblems: 0, unreachable: false, stale: false, preview: refusalPreview('Start after 06:00.', 'start') }, 'Start after 06:00.'],
    ['then no dates', { formProblems: 0, unreachable: false, stale: false, preview: preview([date(fridays[0], { state: 'skipped' })]) }, HELD.noDates],
    ['then a refused first date', { formProblems: 0, unreachable: false, stale: false, preview: preview([date(fridays[0], { clashes: [{ ...night, refused: true }] })]) }, HELD.taken],
    ['else nothing', { formProblems: 0, unreachable: false, preview: good, stale: false }, null],
  ])('%s', (_, state, reason) => {
    expect(heldReason(state)).toBe(reason);
  });

  test('on a station that keeps a weekly time only', () => {
    expect([heldReasonWeekly(2, false), heldReasonWeekly(0, false), heldReasonWeekly(0, true)])
      .toEqual([HELD.problems, 'This station keeps a weekly time only.', null]);
  });
});

describe('reading the answer', () => {
  test('older spellings, times in milliseconds, lengths from the end', () => {
    const p = readPreview({
      words: { sentence: 'Every Friday', short: 'Fri 20:00', notes: ['Good Friday falls in it.'] },
      last: { words: 'Last on Fri 27 Mar' },
      dates: [{ on: '2026-03-06', start_ms: 1_772_827_200_000, end: 1_772_832_600, state: 'filled', under_way: true, clashes: [{ name: 'Drive', hosts: ['Cy'], overlap: 15 }] }],
      offered: { start: 1290 },
      notes: ['The first Friday is a holiday.'],
    } as unknown as PreviewAnswer, weekly, ZONE);
    expect(p).toMatchObject({
      sentence: 'Every Friday', short: 'Fri 20:00', last: 'Last on Fri 27 Mar', clear: { start: 1290, minutes: 60 },
      hints: [{ field: 'first', message: 'The first Friday is a holiday.' }, { field: 'repeat', message: 'Good Friday falls in it.' }],
    });
    expect(p.rows[0]).toMatchObject({ startMs: 1_772_827_200_000, minutes: 90, now: true, state: 'filled' });
    expect(p.rows[0].clashes[0]).toMatchObject({ show: 'Drive', names: ['Cy'], overlap: 15 });
  });

  test('problems go to their fields; one that says a skipped or moved date gives no date is that date dropped', () => {
    const form = { ...weekly, skip: ['2026-03-13'], moves: [{ from: '2026-03-20', to: '2026-03-21T20:00:00', minutes: null }] };
    const p = readPreview({
      dates: [],
      problems: [
        { field: 'starts_on', message: 'Pick a date still to come.' },
        { field: 'minutes', message: 'At most 12 hours.' },
        { field: 'skip', message: 'The skipped 2026-03-13 gives no date.' },
        { field: 'moves', message: 'The moved 2026-03-20 gives no date.' },
        { field: 'colour', message: 'Something else.' },
      ],
      dropped: { skip: [], moves: [] },
    }, form, ZONE);
    expect(p.problems).toEqual([
      { field: 'first', message: 'Pick a date still to come.' },
      { field: 'until', message: 'At most 12 hours.' },
      { field: null, message: 'Something else.' },
    ]);
    expect(p.dropped).toEqual({ skip: ['2026-03-13'], moves: ['2026-03-20'] });
  });

  test('a change plan lists drafted, moved and dateless episodes together in order', () => {
    const p = readPreview({
      dates: [],
      change: {
        aired: 3, since: '2026-01-02',
        drafted: [{ series: 1, number: 5, from: '2026-03-06T20:00:00', to: '2026-03-07T20:00:00' }],
        moved: [{ series: 1, number: 4, from: '2026-03-05T20:00:00', to: '2026-03-05T21:00:00' }],
        no_date: [{ series: 1, number: 6, start: '2026-03-13T20:00:00' }],
        by_hand: [{ series: 1, number: 7, at: '2026-03-21T18:30:00' }],
      },
    }, weekly, ZONE);
    expect(p.plan?.drafted.map((r) => [r.number, planMove(r.from, r.to)])).toEqual([
      [4, 'Thu 5 Mar, 20:00 → 21:00'],
      [5, 'Fri 6 Mar → Sat 7 Mar'],
      [6, 'has no date under the new rule. It stays on Fri 13 Mar.'],
    ]);
    expect(p.plan && [planSaveLabel(p.plan, 'move'), planSaveLabel(p.plan, 'leave')]).toEqual(['Save and move 2 episodes', 'Save, and leave them']);
    expect(p.plan?.byHand).toEqual([{ series: 1, number: 7, at: { date: '2026-03-21', minutes: 1110 } }]);
  });
});

describe('words around the dates', () => {
  test.each([
    [0, 0, null],
    [1, 0, '1 skipped date no longer applies.'],
    [0, 2, '2 moved dates no longer apply.'],
    [1, 2, '1 skipped date and 2 moved dates no longer apply.'],
  ])('dropped: %i skipped, %i moved', (s, m, words) => {
    expect(droppedWords(s, m)).toBe(words);
  });

  test('a refused move', () => {
    expect(notMoved('Keep it after 3 March, so the episodes stay in order.')).toBe('Not moved: keep it after 3 March, so the episodes stay in order.');
    expect(notMoved('That day is full')).toBe('Not moved: that day is full.');
  });

  test.each([
    ['once', { kind: 'once' }, {}, 'It airs once, so this is the only date.'],
    ['weekly for ever', { kind: 'weekly', every: 1 }, { more: true }, 'and every week after, with no end'],
    ['every 2 weeks', { kind: 'weekly', every: 2 }, { more: true }, 'and every 2 weeks after, with no end'],
    ['every 3 months', { kind: 'monthly_day', every: 3 }, { more: true }, 'and every 3 months after, with no end'],
    ['yearly', { kind: 'yearly' }, { more: true }, 'and every year after, with no end'],
    ['a count, all shown', { kind: 'weekly', end: { kind: 'count', until: '', count: 4 } }, { more: false, total: 4 }, 'Those are all 4.'],
    ['one chosen date', { kind: 'dates', dates: ['2026-03-06'] }, { more: false, total: 1 }, 'That is the only date.'],
    ['more to come', { kind: 'weekly', end: { kind: 'count', until: '', count: 40 } }, { more: true }, null],
  ] as const)('after the list: %s', (_, changes, answer, line) => {
    const form = { ...newForm('2026-03-06'), ...(changes as Partial<RuleForm>) };
    expect(afterList(form, preview([date(fridays[0])], answer as Partial<PreviewAnswer>, form))).toBe(line);
  });

  test('the count hint: skipped dates do not count', () => {
    const counted = { ...weekly, end: { kind: 'count' as const, until: '', count: 8 } };
    expect(countHint(counted, '8 Fridays, to 24 April')).toBe('8 Fridays, to 24 April');
    expect(countHint({ ...counted, skip: ['2026-03-13', '2026-03-20'] }, '8 Fridays')).toBe('Skipped dates do not count: the show runs until it has made 8 episodes.');
    expect(countSoFar(10, 3, 2)).toBe('for 10 episodes in all: 3 aired, 2 drafted, 5 to come');
    expect(countSoFar(4, 3, 2)).toBe('for 4 episodes in all: 3 aired, 2 drafted, 0 to come');
  });

  test.each([
    [0, null, 'Give one date and time, then say whether it comes back.'],
    [1, null, '1 episode has aired. It is not changed.'],
    [3, '2026-03-03', '3 episodes have aired since 3 March. They are not changed.'],
  ])('the lead with %i aired', (aired, since, lead) => {
    expect(airedLead(aired, since)).toBe(lead);
  });

  test('rows say their state, their clashes and the clock', () => {
    const p = preview([
      date('2026-03-29', { clock: 'forward', moved_from: '2026-03-27', clashes: [night] }),
      date('2026-10-25', { clock: 'back', episode: { series: 1, number: 4, aired: false } }),
      date('2026-11-01', { state: 'skipped' }),
    ]);
    expect(rowState(p.rows[0], ZONE, '01:30')).toEqual([
      'Moved · was Fri 27 Mar', 'Conflict Night Owls 20:30 to 22:00 · overlaps 30 minutes', 'CLOCKS FORWARD · 01:30 does not happen',
    ]);
    expect(rowState(p.rows[1], ZONE, '01:30')).toEqual(['Ep 4 · drafted', 'CLOCKS BACK · the first 01:30 to the second']);
    expect(rowState(p.rows[2], ZONE, '01:30')).toEqual(['Skipped']);
  });

  test('days of the small months and the key row', () => {
    const p = preview([
      date('2026-03-06'), date('2026-03-13', { state: 'skipped' }), date('2026-03-21', { moved_from: '2026-03-20' }),
      date('2026-03-27', { clashes: [night] }), date('2026-04-03', { episode: { series: 1, number: 2, aired: true } }),
    ]);
    const marks = dayMarks(p, weekly);
    expect([...marks].map(([d, m]) => `${d} ${m.state} ${m.label}`)).toEqual([
      '2026-03-06 air Friday 6 March: airs',
      '2026-03-13 skip Friday 13 March: skipped',
      '2026-03-21 air Saturday 21 March: airs',
      '2026-03-20 from Friday 20 March: moved to 21 March',
      '2026-03-27 clash Friday 27 March: clashes with Night Owls',
      '2026-04-03 filled Friday 3 April: episode 2 aired',
    ]);
    expect(keyRow(marks, false).map((k) => k.words)).toEqual(['airs', 'skipped', 'clashes', 'an episode already']);
    const chosen = { ...weekly, kind: 'dates' as const, dates: ['2026-03-06', '2026-03-09'] };
    const chosenMarks = dayMarks(preview([date('2026-03-06')], {}, chosen), chosen);
    expect([...chosenMarks.values()].map((m) => m.label)).toEqual(['Friday 6 March: chosen', 'Monday 9 March: chosen']);
    expect(keyRow(chosenMarks, true).map((k) => k.words)).toEqual(['chosen']);
  });

  test('the heading of Before you save', () => {
    expect(planTitle('Night Owls', null, false, 'Every week on Friday, 20:00–21:00')).toBe('Night Owls: Every week on Friday, 20:00–21:00');
    expect(planTitle('Night Owls', 2, true, '')).toBe('Night Owls, series 2 follows the show again.');
    expect(planTitle('Night Owls', 2, false, '')).toBe('Night Owls, series 2.');
  });
});

describe('own changes', () => {
  function own() {
    let now = 1_000_000;
    const changes = new OwnChanges(() => now);
    return { changes, later: (ms: number) => (now += ms) };
  }
  const notice = (over: Partial<{ title: string; subject: string; change: string }>) => ({
    kind: 'rule.changed', title: 'Ada changed when Night Owls airs.', subject: 'night-owls', ...over,
  });

  test('by change id: only that id, and used up once', () => {
    const { changes } = own();
    changes.record('night-owls', 'Night Owls', 'id-1');
    expect(changes.claim(notice({ change: 'id-2' }))).toBe(false);
    expect(changes.claim(notice({}))).toBe(false);
    expect(changes.claim(notice({ change: 'id-1' }))).toBe(true);
    expect(changes.claim(notice({ change: 'id-1' }))).toBe(false);
  });

  test('without ids: by subject, or by the end of the title', () => {
    const { changes } = own();
    changes.record('night-owls', 'Night Owls', null);
    changes.record('drive', 'Drive Time', null);
    expect(changes.claim(notice({ subject: 'night-owls' }))).toBe(true);
    expect(changes.claim({ kind: 'rule.changed', title: 'Pat changed when Drive Time airs.' })).toBe(true);
    expect(changes.claim(notice({}))).toBe(false);
  });

  test('forgotten after 20 s, and after a failed save', () => {
    const { changes, later } = own();
    changes.record('night-owls', 'Night Owls', 'a');
    later(OWN_MS + 1);
    expect(changes.claim(notice({ change: 'a' }))).toBe(false);
    const failed = changes.record('night-owls', 'Night Owls', 'b');
    changes.drop(failed);
    expect(changes.claim(notice({ change: 'b' }))).toBe(false);
    expect(changes.claim({ ...notice({ change: 'b' }), kind: 'desk.note' })).toBe(false);
  });

  test('change ids are UUIDs, and something unique where the page has none', () => {
    expect(changeId()).toMatch(/^[0-9a-f-]{36}$/);
    const saved = globalThis.crypto;
    Object.defineProperty(globalThis, 'crypto', { value: { getRandomValues: saved.getRandomValues.bind(saved) }, configurable: true });
    try {
      const [a, b] = [changeId(), changeId()];
      expect(a).toMatch(/^[0-9a-z]+-[0-9a-f]{16}$/);
      expect(a).not.toBe(b);
    } finally {
      Object.defineProperty(globalThis, 'crypto', { value: saved, configurable: true });
    }
  });
});
