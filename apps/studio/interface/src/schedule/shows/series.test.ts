import { describe, expect, test } from 'vitest';
import { episodesLine, runs, seasonDraft, seriesBody, seriesForm, whenWords, type SeriesAnswer } from './series';

/** Episodes numbered as given, the first `aired` of them aired. */
const eps = (numbers: number[], aired = 0): SeriesAnswer['episodes'] =>
  numbers.map((number, i) => ({ episode: { number, aired_at: i < aired ? 1_700_000_000_000 : null } }));

describe('the episodes line', () => {
  test.each([
    ['none yet', [], 0, null, { aired: null, drafted: null, next: null }],
    ['aired, drafted, and the next three of a plan with more', [1, 2, 3, 4, 5, 6], 4, 12, { aired: '1–4 aired', drafted: '5–6 drafted', next: '7, 8, 9… not yet drafted' }],
    ['the last two of a plan, no "…"', [1, 2, 3], 1, 5, { aired: '1 aired', drafted: '2–3 drafted', next: '4, 5 not yet drafted' }],
    ['exactly three left', [1], 0, 4, { aired: null, drafted: '1 drafted', next: '2, 3, 4 not yet drafted' }],
    ['no plan: nothing not yet drafted', [1, 2], 2, null, { aired: '1–2 aired', drafted: null, next: null }],
    ['all made', [1, 2], 0, 2, { aired: null, drafted: '1–2 drafted', next: null }],
    ['a plan and nothing made', [], 0, 10, { aired: null, drafted: null, next: '1, 2, 3… not yet drafted' }],
    ['drafted with a gap', [1, 2, 4, 7, 8, 9], 1, null, { aired: '1 aired', drafted: '2, 4, 7–9 drafted', next: null }],
  ])('%s', (_, numbers, aired, planned, line) => {
    expect(episodesLine(eps(numbers, aired), planned)).toEqual(line);
  });

  test('runs of numbers, unsorted and repeated', () => {
    expect(runs([9, 1, 2, 3, 3, 5])).toBe('1–3, 5, 9');
    expect(runs([])).toBe('');
  });
});

describe('draft the season', () => {
  test.each([
    ['from the next number to the plan', [1, 2, 3, 4, 5, 6, 7], 10, { count: 3, words: 'episodes 8 to 10' }],
    ['one left: no "to"', [1, 2], 3, { count: 1, words: 'episodes 3' }],
    ['nothing made yet', [], 6, { count: 6, words: 'episodes 1 to 6' }],
    ['all drafted', [1, 2, 3], 3, { count: 0, words: 'all drafted' }],
    ['a plan lowered below what is made', [1, 2, 3, 4], 2, { count: 0, words: 'all drafted' }],
    ['no plan', [1], null, { count: 0, words: 'no plan on the series' }],
  ])('%s', (_, numbers, planned, draft) => {
    expect(seasonDraft(eps(numbers), planned)).toEqual(draft);
  });
});

describe('when it airs, in short', () => {
  test.each([
    ['Fri 20:00', '2026-03-06', 10, 'Fri 20:00, from 6 March · 10 episodes planned'],
    ['Fri 20:00', null, 1, 'Fri 20:00 · 1 episode planned'],
    [null, '2026-12-01', null, 'No dates yet, from 1 December'],
    ['', null, null, 'No dates yet'],
  ])('%s from %s, %s planned', (short, starts, planned, words) => {
    expect(whenWords(short, starts, planned)).toBe(words);
  });
});

describe('the form and what "Save series" sends', () => {
  const read: SeriesAnswer['series'] = {
    number: 1, title: null, description: null, hosts: ['Kit Vale', 'Dr Ada Quill'], tags: null,
    starts_on: null, planned_episodes: 8, rule: null, rule_words: null,
  };

  test('inherited fields stay null; set ones are trimmed with the empty ones dropped; blanks go as null', () => {
    const form = seriesForm(read);
    expect(form).toEqual({ title: '', starts_on: '', planned: 8, hosts: 'Kit Vale, Dr Ada Quill', description: null, tags: null });
    expect(seriesBody({ ...form, title: '  ', hosts: ' Kit Vale , , Jo ', tags: '' })).toEqual({
      title: null, description: null, hosts: ['Kit Vale', 'Jo'], tags: [], starts_on: null, planned_episodes: 8,
    });
    expect(seriesBody({ ...form, title: ' autumn 2026 ', starts_on: '2026-09-04', planned: null, hosts: null }))
      .toMatchObject({ title: 'autumn 2026', starts_on: '2026-09-04', planned_episodes: null, hosts: null });
    // Out of range goes to the station, which refuses it in its own words.
    expect(seriesBody({ ...form, planned: 600 }).planned_episodes).toBe(600);
  });
});
