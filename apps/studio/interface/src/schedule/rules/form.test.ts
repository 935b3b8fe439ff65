import { describe, expect, test } from 'vitest';
import { chooseQuick, fewerChoices, fitsQuickChoice, quickChoiceOf, quickChoices, setFirst } from './choices';
import { formToRule, newForm, readTime, ruleToForm, validate, type RuleForm } from './form';
import { backToRule, fitsSlot, moveDate, moveProblem, MOVE_MISSING, putBack, ruleToSlot, skipDate, slotToRule } from './single';

const form = (changes: Partial<RuleForm> = {}, date = '2026-03-06') => ({ ...newForm(date), ...changes });

describe('times and spans', () => {
  test.each([
    ['20:00', 1200], ['9:05', 545], ['09.30', 570], ['23:59', 1439], ['0:00', 0],
    ['24:00', null], ['12:60', null], ['1200', null], ['', null], ['8 pm', null],
  ])('%s reads as %s', (text, minutes) => {
    expect(readTime(text)).toBe(minutes);
  });

  test('22:00 to 02:00 needs the box, then runs 240 minutes', () => {
    const late = form({ from: '22:00', until: '02:00', overnight: false });
    expect(validate(late)).toEqual([{
      field: 'overnight', message: 'It ends before it starts, so it runs past midnight. Tick the box if it does, or change the times.',
    }]);
    const ticked = { ...late, overnight: true };
    expect(validate(ticked)).toEqual([]);
    expect(formToRule(ticked)).toMatchObject({ start: 1320, minutes: 240 });
    expect(ruleToForm(formToRule(ticked), fitsQuickChoice)).toMatchObject({ from: '22:00', until: '02:00', overnight: true });
  });
});

describe('a new form for a date', () => {
  test.each([
    // date, weekday, nth, day, year month, quick choices offered
    ['2026-03-06', 5, 1, 6, 3, ['once', 'weekly', 'monthly_nth', 'yearly', 'dates']],
    ['2026-03-25', 3, 4, 25, 3, ['once', 'weekly', 'monthly_nth', 'monthly_last', 'yearly', 'dates']],
    ['2026-03-31', 2, -1, 31, 3, ['once', 'weekly', 'monthly_last', 'yearly', 'dates']],
    ['2026-01-29', 4, -1, 29, 1, ['once', 'weekly', 'monthly_last', 'yearly', 'dates']],
    ['2028-02-29', 2, -1, 29, 2, ['once', 'weekly', 'monthly_last', 'yearly', 'dates']],
  ])('%s', (date, weekday, nth, day, month, offered) => {
    const f = newForm(date);
    expect(f).toMatchObject({
      first: date, from: '20:00', until: '21:00', kind: 'once', every: 1, weekday, weekdays: [weekday], nth, day,
      yearDay: day, yearMonth: month, end: { kind: 'never', count: 10 }, mode: 'list',
    });
    expect(quickChoices(f).map((c) => c.id)).toEqual(offered);
  });

  test('the choices read as the person sees them', () => {
    expect(quickChoices(newForm('2026-03-25')).map((c) => c.label)).toEqual([
      'Once only', 'Every week on Wednesday', 'Every month on the fourth Wednesday',
      'Every month on the last Wednesday', 'Every year on 25 March', 'On dates I choose…',
    ]);
  });
});

describe('quick choices and the full mode', () => {
  test.each([
    ['weekly', { kind: 'weekly', every: 1, weekdays: [5] }],
    ['monthly_nth', { kind: 'monthly_nth', every: 1, nth: 1, weekday: 5 }],
    ['yearly', { kind: 'yearly', yearMonth: 3, yearDay: 6 }],
    ['once', { kind: 'once' }],
  ] as const)('choosing %s fits it again', (id, expected) => {
    const chosen = chooseQuick(form(), id);
    expect(chosen).toMatchObject(expected);
    expect(quickChoiceOf(chosen)).toBe(id);
  });

  test.each([
    ['every 2 weeks', { kind: 'weekly', every: 2, weekdays: [5] }],
    ['two weekdays', { kind: 'weekly', every: 1, weekdays: [1, 5] }],
    ['another weekday than the first date', { kind: 'weekly', every: 1, weekdays: [1] }],
    ['the second Friday from a first Friday', { kind: 'monthly_nth', every: 1, nth: 2, weekday: 5 }],
    ['the last Friday from a first Friday', { kind: 'monthly_nth', every: 1, nth: -1, weekday: 5 }],
    ['a day of the month', { kind: 'monthly_day', every: 1, day: 6 }],
    ['chosen dates', { kind: 'dates', dates: ['2026-03-06'] }],
  ] as const)('%s fits no quick choice, so the full mode shows', (_, repeat) => {
    const f = form(repeat as Partial<RuleForm>);
    expect(fitsQuickChoice(f)).toBe(false);
    expect(ruleToForm(formToRule(f), fitsQuickChoice).mode).toBe('full');
  });

  test('On dates I choose… switches to the full mode with the first date chosen', () => {
    expect(chooseQuick(form(), 'dates')).toMatchObject({ kind: 'dates', mode: 'full', dates: ['2026-03-06'] });
  });

  test.each([
    // first date, the full form, what Fewer choices gives
    ['2026-01-29', { kind: 'monthly_day', day: 29, every: 3 }, { kind: 'monthly_nth', nth: -1, weekday: 4, every: 1 }],
    ['2026-01-29', { kind: 'monthly_nth', nth: 2, weekday: 1 }, { kind: 'monthly_nth', nth: -1, weekday: 4 }],
    ['2026-03-25', { kind: 'monthly_nth', nth: -1, weekday: 3 }, { kind: 'monthly_nth', nth: -1 }],
    ['2026-03-25', { kind: 'monthly_day', day: 25 }, { kind: 'monthly_nth', nth: 4 }],
    ['2026-03-06', { kind: 'weekly', every: 3, weekdays: [1, 2] }, { kind: 'weekly', every: 1, weekdays: [5] }],
    ['2026-03-06', { kind: 'yearly', yearMonth: 7, yearDay: 1 }, { kind: 'yearly', yearMonth: 3, yearDay: 6 }],
    ['2026-03-06', { kind: 'dates', dates: ['2026-03-06', '2026-03-09'] }, { kind: 'once' }],
  ] as const)('Fewer choices from %s %j', (date, full, expected) => {
    const f = fewerChoices({ ...newForm(date), ...(full as Partial<RuleForm>), mode: 'full' });
    expect(f).toMatchObject({ ...expected, mode: 'list' });
    expect(fitsQuickChoice(f)).toBe(true);
  });

  test('a new first date in the list moves the weekday and the week, and a last stays the last', () => {
    const last = chooseQuick(newForm('2026-03-25'), 'monthly_last');
    expect(setFirst(last, '2026-04-30')).toMatchObject({ nth: -1, weekday: 4, day: 30, yearMonth: 4 });
    expect(setFirst(last, '2026-04-09')).toMatchObject({ nth: 2, weekday: 4 });
    const weekly = chooseQuick(newForm('2026-03-06'), 'weekly');
    expect(setFirst(weekly, '2026-03-10')).toMatchObject({ weekdays: [2], first: '2026-03-10' });
    expect(setFirst({ ...weekly, mode: 'full' }, '2026-03-10')).toMatchObject({ weekdays: [5] });
  });
});

describe('validation', () => {
  test.each([
    ['no first date', { first: '' }, 'first', 'Give the first date.'],
    ['a date that does not exist', { first: '2026-02-30' }, 'first', 'Give the first date.'],
    ['a start that is no time', { from: '25:00' }, 'from', 'The start is a time, such as 20:00.'],
    ['an end that is no time', { until: 'nine' }, 'until', 'The end is a time, such as 21:00.'],
    ['weekly with no day', { kind: 'weekly', weekdays: [] }, 'repeat', 'Press at least one day.'],
    ['chosen dates with none', { kind: 'dates', dates: [] }, 'repeat', 'Pick at least one date in the calendar.'],
    ['every 13 weeks', { kind: 'weekly', every: 13 }, 'repeat', 'Every 1 to 12.'],
    ['every 0 months', { kind: 'monthly_day', every: 0 }, 'repeat', 'Every 1 to 12.'],
    ['an empty every', { kind: 'monthly_nth', every: null }, 'repeat', 'Every 1 to 12.'],
    ['an end date missing', { kind: 'weekly', end: { kind: 'until', until: '', count: 10 } }, 'end', 'Give the date it ends on.'],
    ['521 episodes', { kind: 'weekly', end: { kind: 'count', until: '', count: 521 } }, 'end', 'Between 1 and 520 episodes.'],
    ['no episodes', { kind: 'yearly', end: { kind: 'count', until: '', count: 0 } }, 'end', 'Between 1 and 520 episodes.'],
  ] as const)('%s', (_, changes, field, message) => {
    expect(validate(form(changes as Partial<RuleForm>))).toEqual([{ field, message }]);
  });

  test('a once-only rule has no end to check', () => {
    expect(validate(form({ kind: 'once', end: { kind: 'count', until: '', count: 0 } }))).toEqual([]);
  });
});

describe('form to rule and back', () => {
  test.each([
    ['weekly', { kind: 'weekly', every: 2, weekdays: [5, 1], end: { kind: 'count', until: '', count: 12 }, skip: ['2026-03-20'] }],
    ['monthly on day 31', { kind: 'monthly_day', every: 1, day: 31, end: { kind: 'until', until: '2026-12-31', count: 10 } }],
    ['the last Friday', { kind: 'monthly_nth', every: 1, nth: -1, weekday: 5 }],
    ['yearly', { kind: 'yearly', yearMonth: 2, yearDay: 29 }],
  ] as const)('%s', (_, changes) => {
    const f = form(changes as Partial<RuleForm>);
    const rule = formToRule(f);
    expect(formToRule(ruleToForm(rule, fitsQuickChoice))).toEqual(rule);
  });

  test('chosen dates start on the earliest, never end and skip nothing', () => {
    const rule = formToRule(form({ kind: 'dates', dates: ['2026-04-01', '2026-03-10'], skip: ['2026-03-10'], end: { kind: 'count', until: '', count: 3 } }));
    expect(rule).toMatchObject({ starts_on: '2026-03-10', repeat: { kind: 'dates', dates: ['2026-03-10', '2026-04-01'] }, end: { kind: 'never' }, skip: [] });
  });

  test('once keeps no skips or moves', () => {
    const rule = formToRule(form({ kind: 'once', skip: ['2026-03-06'], moves: [{ from: '2026-03-06', to: '2026-03-07T20:00:00', minutes: null }] }));
    expect(rule).toMatchObject({ end: { kind: 'never' }, skip: [], moves: [] });
  });

  test('a rule without a length reads as an hour', () => {
    const rule = { ...formToRule(form({ kind: 'weekly' })), minutes: undefined as unknown as number };
    expect(ruleToForm(rule, fitsQuickChoice)).toMatchObject({ from: '20:00', until: '21:00' });
  });
});

describe('single dates', () => {
  const weekly = form({ kind: 'weekly', weekdays: [5] });

  test('skipping a moved date drops the move; putting it back restores the rule\'s own date', () => {
    const moved = moveDate(weekly, '2026-03-13', '2026-03-14', 1200);
    expect(moved.moves).toEqual([{ from: '2026-03-13', to: '2026-03-14T20:00:00', minutes: null }]);
    const skipped = skipDate(moved, '2026-03-13');
    expect(skipped).toMatchObject({ skip: ['2026-03-13'], moves: [] });
    expect(putBack(skipped, '2026-03-13')).toMatchObject({ skip: [], moves: [] });
  });

  test('moves stay in order of their dates and a new move replaces the old one', () => {
    let f = moveDate(weekly, '2026-03-27', '2026-03-26', 1260);
    f = moveDate(f, '2026-03-13', '2026-03-12', 1200);
    f = moveDate(f, '2026-03-27', '2026-03-28', 600);
    expect(f.moves.map((m) => `${m.from}>${m.to}`)).toEqual(['2026-03-13>2026-03-12T20:00:00', '2026-03-27>2026-03-28T10:00:00']);
    expect(backToRule(f, '2026-03-13').moves).toHaveLength(1);
  });

  test('skips stay sorted and single', () => {
    expect(skipDate(skipDate(skipDate(weekly, '2026-03-20'), '2026-03-13'), '2026-03-20').skip).toEqual(['2026-03-13', '2026-03-20']);
  });

  test.each([
    ['2026-03-10', '20:00', { previous: '2026-03-03', first: '2026-03-03', next: '2026-03-17' }, null],
    ['2026-03-17', '20:00', { previous: '2026-03-03', first: '2026-03-03', next: '2026-03-17' }, 'Keep it between 3 March and 17 March, so the episodes stay in order.'],
    ['2026-03-03', '21:00', { previous: '2026-03-03', first: '2026-03-03', next: '2026-03-17' }, 'Keep it between 3 March and 17 March, so the episodes stay in order.'],
    ['2026-03-03', '21:00', { previous: null, first: '2026-03-03', next: '2026-03-10' }, null],
    ['2026-03-02', '21:00', { previous: null, first: '2026-03-03', next: '2026-03-10' }, 'Keep it between 3 March and 10 March, so the episodes stay in order.'],
    ['2026-05-01', '20:00', { previous: '2026-03-03', first: '2026-03-03', next: null }, null],
    ['2026-03-01', '20:00', { previous: '2026-03-03', first: '2026-03-03', next: null }, 'Keep it after 3 March, so the episodes stay in order.'],
    ['', '20:00', { previous: null, first: '2026-03-03', next: null }, MOVE_MISSING],
    ['2026-03-05', '', { previous: null, first: '2026-03-03', next: null }, MOVE_MISSING],
  ])('Move… to %s %s', (date, time, bounds, expected) => {
    expect(moveProblem(date, time, bounds)).toBe(expected);
  });
});

describe('weekly slots', () => {
  const rule = formToRule(form({ kind: 'weekly', weekdays: [5] }));

  test('a slot is weekly every week on one day with no end, skip or move', () => {
    expect(ruleToSlot(rule)).toEqual({ weekday: 5, start: 1200, minutes: 60 });
    expect(slotToRule({ weekday: 5, start: 1200, minutes: null })).toEqual({ ...rule, starts_on: '' });
    for (const other of [
      { ...rule, repeat: { kind: 'weekly' as const, every: 2, weekdays: [5] } },
      { ...rule, repeat: { kind: 'weekly' as const, every: 1, weekdays: [1, 5] } },
      { ...rule, end: { kind: 'count' as const, count: 3 } },
      { ...rule, skip: ['2026-03-13'] },
      { ...rule, moves: [{ from: '2026-03-13', to: '2026-03-14T20:00:00', minutes: null }] },
      { ...rule, repeat: { kind: 'once' as const } },
    ]) expect(fitsSlot(other)).toBe(false);
  });
});
