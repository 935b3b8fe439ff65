import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import type { Rule } from '../../studio/interface/src/lib/records.ts';
import { Refusal } from '../src/core/http.ts';
import { checkRule, expand, ruleWords } from '../src/areas/schedule-rules.ts';

const LONDON = 'Europe/London';

function rule(repeat: Rule['repeat'], end: Rule['end'] = { kind: 'never' }, startsOn = '2026-03-02', more: Partial<Rule> = {}): Rule {
  return { starts_on: startsOn, start: 20 * 60, minutes: 60, repeat, end, skip: [], moves: [], ...more };
}

/** The first `n` dates as "2026-03-06", with "s" for skipped and the clock after. */
function dates(r: Rule, n = 8, zone = LONDON): string[] {
  return expand(r, zone, (ds) => ds.length >= n).dates.map((d) => `${d.on}${d.skipped ? ' skipped' : ''}${d.clock ? ` ${d.clock}` : ''}`);
}

describe('the expander, by kind and end', () => {
  const cases: [string, Rule, string[]][] = [
    ['once', rule({ kind: 'once' }), ['2026-03-02']],
    ['every 2 weeks on Mon, Wed, Fri, 6 times',
      rule({ kind: 'weekly', every: 2, weekdays: [1, 3, 5] }, { kind: 'count', count: 6 }),
      ['2026-03-02', '2026-03-04', '2026-03-06', '2026-03-16', '2026-03-18', '2026-03-20']],
    ['Fridays until 20 March, from a Monday: episode 1 is the first date on or after it',
      rule({ kind: 'weekly', every: 1, weekdays: [5] }, { kind: 'until', until: '2026-03-20' }),
      ['2026-03-06', '2026-03-13', '2026-03-20']],
    ['the first Monday', rule({ kind: 'monthly_nth', every: 1, nth: 1, weekday: 1 }, { kind: 'count', count: 3 }),
      ['2026-03-02', '2026-04-06', '2026-05-04']],
    ['the last Friday', rule({ kind: 'monthly_nth', every: 1, nth: -1, weekday: 5 }, { kind: 'count', count: 3 }),
      ['2026-03-27', '2026-04-24', '2026-05-29']],
    ['day 31 skips short months', rule({ kind: 'monthly_day', every: 1, day: 31 }, { kind: 'count', count: 4 }, '2026-01-31'),
      ['2026-01-31', '2026-03-31', '2026-05-31', '2026-07-31']],
    ['day -1 is the last day', rule({ kind: 'monthly_day', every: 1, day: -1 }, { kind: 'count', count: 3 }, '2026-01-31'),
      ['2026-01-31', '2026-02-28', '2026-03-31']],
    ['every 3 months', rule({ kind: 'monthly_day', every: 3, day: 15 }, { kind: 'count', count: 3 }, '2026-01-15'),
      ['2026-01-15', '2026-04-15', '2026-07-15']],
    ['29 February only in leap years', rule({ kind: 'yearly', month: 2, day: 29 }, { kind: 'count', count: 2 }, '2026-01-01'),
      ['2028-02-29', '2032-02-29']],
    ['chosen dates', rule({ kind: 'dates', dates: ['2026-03-02', '2026-03-10', '2026-04-01'] }),
      ['2026-03-02', '2026-03-10', '2026-04-01']],
  ];
  for (const [what, r, expected] of cases) {
    test(what, () => assert.deepEqual(dates(r, 12), expected));
  }

  test('a count rule with two skips ends two dates later: skipped dates do not count', () => {
    const r = rule({ kind: 'weekly', every: 1, weekdays: [5] }, { kind: 'count', count: 4 }, '2026-03-06', { skip: ['2026-03-13', '2026-03-20'] });
    const x = expand(r, LONDON);
    assert.deepEqual(x.dates.map((d) => [d.on, d.place]), [
      ['2026-03-06', 1], ['2026-03-13', null], ['2026-03-20', null], ['2026-03-27', 2], ['2026-04-03', 3], ['2026-04-10', 4],
    ]);
    assert.equal(x.more, false);
  });

  test('a move keeps its place; one out of order is kept out with the reason; unknown dates are dropped', () => {
    const weekly = rule({ kind: 'weekly', every: 1, weekdays: [5] }, { kind: 'never' }, '2026-03-06');
    const moved = expand({ ...weekly, moves: [{ from: '2026-03-13', to: '2026-03-14T18:30:00', minutes: 90 }] }, LONDON, (ds) => ds.length >= 3);
    assert.deepEqual(moved.dates.map((d) => [d.on, d.moved_from, d.place, d.minutes]), [
      ['2026-03-06', null, 1, 60], ['2026-03-14', '2026-03-13', 2, 90], ['2026-03-20', null, 3, 60],
    ]);
    const late = expand({ ...weekly, moves: [{ from: '2026-03-13', to: '2026-03-21T20:00:00', minutes: null }] }, LONDON, (ds) => ds.length >= 3);
    assert.deepEqual(late.refusedMove, { from: '2026-03-13', message: 'Keep it between 6 March and 20 March, so the episodes stay in order.' });
    assert.equal(late.dates[1].on, '2026-03-13');
    const gone = expand({ ...weekly, skip: ['2026-03-12', '2026-03-13'], moves: [{ from: '2026-03-19', to: '2026-03-19T21:00:00', minutes: null }] }, LONDON, (ds) => ds.length >= 3);
    assert.deepEqual(gone.dropped, { skip: ['2026-03-12'], moves: ['2026-03-19'] });
  });
});

describe('clock changes', () => {
  test('London\'s change Sundays: 01:30 skipped in spring airs at 02:30 BST, doubled in autumn airs the first time', () => {
    const sundays = { ...rule({ kind: 'weekly', every: 1, weekdays: [7] }, { kind: 'never' }, '2026-03-22'), start: 90 };
    const spring = expand(sundays, LONDON, (ds) => ds.length >= 3).dates;
    assert.deepEqual(spring.map((d) => [d.on, new Date(d.start_ms).toISOString(), d.clock]), [
      ['2026-03-22', '2026-03-22T01:30:00.000Z', null],
      ['2026-03-29', '2026-03-29T01:30:00.000Z', 'forward'],
      ['2026-04-05', '2026-04-05T00:30:00.000Z', null],
    ]);
    const autumn = expand({ ...sundays, starts_on: '2026-10-25' }, LONDON, (ds) => ds.length >= 1).dates;
    assert.deepEqual([new Date(autumn[0].start_ms).toISOString(), autumn[0].clock], ['2026-10-25T00:30:00.000Z', 'back']);
    const allNight = expand({ ...sundays, start: 0, minutes: 240, starts_on: '2026-10-25' }, LONDON, (ds) => ds.length >= 2).dates;
    assert.deepEqual(allNight.map((d) => d.clock), ['back', null]);
    // The show after the change is not touched by it.
    const after = expand({ ...sundays, start: 180, starts_on: '2026-03-29' }, LONDON, (ds) => ds.length >= 1).dates;
    assert.equal(after[0].clock, null);
  });

  test('Santiago\'s skipped midnight stays on its own day', () => {
    const daily = { ...rule({ kind: 'weekly', every: 1, weekdays: [1, 2, 3, 4, 5, 6, 7] }, { kind: 'never' }, '2026-09-05'), start: 0 };
    const d = expand(daily, 'America/Santiago', (ds) => ds.length >= 2).dates;
    assert.deepEqual(d.map((x) => [x.on, new Date(x.start_ms).toISOString(), x.clock]), [
      ['2026-09-05', '2026-09-05T04:00:00.000Z', null],
      ['2026-09-06', '2026-09-06T04:00:00.000Z', 'forward'],
    ]);
  });
});

describe('checking a rule', () => {
  const good = rule({ kind: 'weekly', every: 1, weekdays: [5] });
  const cases: [string, unknown, string][] = [
    ['an unknown kind', { ...good, repeat: { kind: 'fortnightly' } }, 'repeat'],
    ['unsorted weekdays', { ...good, repeat: { kind: 'weekly', every: 1, weekdays: [5, 1] } }, 'repeat'],
    ['every 13', { ...good, repeat: { kind: 'weekly', every: 13, weekdays: [5] } }, 'repeat'],
    ['count 521', { ...good, end: { kind: 'count', count: 521 } }, 'end'],
    ['until before the first date', { ...good, end: { kind: 'until', until: '2026-03-01' } }, 'end'],
    ['30 February', { ...good, starts_on: '2026-02-30' }, 'starts_on'],
    ['start 1440', { ...good, start: 1440 }, 'start'],
    ['no length', { ...good, minutes: 0 }, 'minutes'],
    ['a move to no time', { ...good, moves: [{ from: '2026-03-06', to: '2026-03-07', minutes: null }] }, 'moves'],
    ['30 February every year', { ...good, repeat: { kind: 'yearly', month: 2, day: 30 } }, 'repeat'],
    ['not an object', 'weekly', 'repeat'],
  ];
  for (const [what, body, field] of cases) {
    test(`${what} is refused with 422 at ${field}`, () => {
      assert.throws(() => checkRule(body), (e: unknown) => e instanceof Refusal && e.status === 422 && e.field === field);
    });
  }
  test('a good rule passes whole', () => assert.deepEqual(checkRule(good), good));
});

describe('a rule in words', () => {
  const cases: [Rule, string, string][] = [
    [rule({ kind: 'weekly', every: 1, weekdays: [1, 2, 3, 4, 5, 6, 7] }), 'Every day, 20:00–21:00', 'Daily 20:00'],
    [rule({ kind: 'weekly', every: 2, weekdays: [1, 3, 5] }, { kind: 'count', count: 6 }), 'Every 2 weeks on Monday, Wednesday and Friday, 20:00–21:00, for 6 episodes', 'Every 2 wks Mon, Wed, Fri 20:00'],
    [rule({ kind: 'monthly_nth', every: 1, nth: -1, weekday: 5 }), 'Every month on the last Friday, 20:00–21:00', 'Last Fri 20:00'],
    [rule({ kind: 'monthly_day', every: 3, day: 31 }, { kind: 'until', until: '2026-12-31' }), 'Every 3 months on day 31, 20:00–21:00, until Thursday 31 December 2026', 'Day 31 20:00'],
    [rule({ kind: 'yearly', month: 2, day: 29 }), 'Every year on 29 February, 20:00–21:00', '29 Feb 20:00'],
    [{ ...rule({ kind: 'once' }), start: 22 * 60, minutes: 240 }, 'Once, on Monday 2 March 2026, 22:00–02:00', 'Mon 2 Mar 22:00'],
    [rule({ kind: 'dates', dates: ['2026-03-02', '2026-03-09'] }), 'On 2 chosen dates, 20:00–21:00', '2 dates 20:00'],
  ];
  for (const [r, sentence, short] of cases) {
    test(sentence, () => assert.deepEqual([ruleWords(r).sentence, ruleWords(r).short], [sentence, short]));
  }
});
