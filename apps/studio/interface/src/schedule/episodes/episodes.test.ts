import { describe, expect, test } from 'vitest';
import type { EpisodeAnswer, EpisodePublic } from '../../lib/records';
import { instantOf } from '../../lib/zone';
import {
  correctionChanges, correctionFormOf, correctionLines, madeAtText, mayPublish, outcomeText, valueText,
} from './corrections';
import { changedBody, dateHint, formOf, moveOf, onItsRule, seasonWords, stateChip, upNext, type EpisodeForm } from './episode';

const LONDON = 'Europe/London';
const at = (date: string, hhmm: string) => instantOf(date, Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3)), LONDON);

const inForce: EpisodePublic = { title: 'Spring', description: null, hosts: ['Jo Bright'], guests: [], tags: ['folk', 'Fife'] };

describe('a correction', () => {
  const form = (over: Partial<ReturnType<typeof correctionFormOf>> = {}) => ({ ...correctionFormOf(inForce), ...over });

  test.each([
    ['nothing changed', {}, {}],
    ['a title', { title: 'Spring Songs' }, { title: 'Spring Songs' }],
    ['spaces and stray commas are the same list', { hosts: ' Jo Bright ,', tags: 'folk,Fife' }, {}],
    ['a list in another order differs', { tags: 'Fife, folk' }, { tags: ['Fife', 'folk'] }],
    ['a guest added', { guests: 'Ann Lee' }, { guests: ['Ann Lee'] }],
    ['a list emptied', { tags: '' }, { tags: [] }],
    ['a text emptied', { title: '  ' }, { title: null }],
    ['a description given', { description: 'New words' }, { description: 'New words' }],
  ])('%s: only what differs is sent', (_, over, sent) => {
    expect(correctionChanges(form(over), inForce)).toEqual(sent);
  });

  test.each([
    ['a change and a reason of 3', { title: 'X', why: 'typ' }, true],
    ['a reason of 2 characters', { title: 'X', why: 'ty' }, false],
    ['a reason of spaces round 2', { title: 'X', why: '  ty  ' }, false],
    ['a reason but no change', { why: 'a typo' }, false],
    ['a list reordered only by spaces', { hosts: 'Jo Bright ', why: 'a typo' }, false],
  ])('publish: %s', (_, over, may) => {
    expect(mayPublish(form(over), inForce)).toBe(may);
  });

  test('the log: old → new per field in order, lists joined, "none" and "empty"', () => {
    expect(correctionLines({
      old_values: { tags: ['folk'], title: 'Sprng', guests: [], description: null },
      new_values: { tags: [], title: 'Spring', guests: ['Ann Lee', 'Bo Kay'], description: 'Words' },
    })).toEqual([
      'Title: Sprng → Spring', 'Description: empty → Words', 'Guests: none → Ann Lee, Bo Kay', 'Tags: folk → none',
    ]);
    expect([valueText(''), valueText(null), valueText([]), valueText(['a', 'b'])]).toEqual(['empty', 'empty', 'none', 'a, b']);
    expect(madeAtText(at('2026-03-02', '20:05') / 1000, LONDON)).toBe('Mon 2 Mar 20:05');
  });

  test.each([
    ['retagged', { files_retagged: true }, 'Corrected. The cards were drawn again, the feed now says the new text, and the published files were tagged again.'],
    ['a problem', { files_problem: 'the store is read-only' }, 'Corrected, cards and feed. The published files could not be tagged again: the store is read-only'],
    ['no files', {}, 'Corrected. The cards were drawn again and the feed now says the new text.'],
  ])('the outcome: %s', (_, answer, words) => {
    expect(outcomeText(answer)).toBe(words);
  });
});

describe('the head and the hints', () => {
  const start = at('2026-03-07', '20:00');
  const end = start + 3_600_000;
  test.each([
    ['later today', at('2026-03-07', '12:00'), null, 'Tonight'],
    ['inside it', at('2026-03-07', '20:30'), null, 'On air'],
    ['inside it, put on air', at('2026-03-07', '20:30'), start, 'On air'],
    ['over', at('2026-03-07', '21:00'), null, 'Aired'],
    ['aired early, now after', at('2026-03-07', '21:30'), start, 'Aired'],
    ['another day', at('2026-03-06', '20:30'), null, null],
  ])('the chip: %s', (_, now, aired, chip) => {
    expect(stateChip(start, end, aired, now, LONDON)).toBe(chip);
  });

  test.each([
    ['the series’ rule first', { series: 'Saturdays 20:00–21:00', show: 'Fridays 19:00–20:00' }, 'Saturdays 20:00–21:00, Europe/London. A move is saved as you make it.'],
    ['else the show’s', { series: null, show: 'Fridays 19:00–20:00' }, 'Fridays 19:00–20:00, Europe/London. A move is saved as you make it.'],
    ['else the weekly time', { weekly: 'Fri, 19:00–20:00' }, 'Fri, 19:00–20:00, Europe/London. A move is saved as you make it.'],
    ['no dates', {}, 'The show has no dates of its own; the time is this episode’s own. A move is saved as you make it.'],
  ])('the date hint: %s', (_, f, words) => {
    expect(dateHint({ ...f, zone: LONDON })).toBe(words);
  });

  test('the date inherits only while the episode sits where the rule puts it', () => {
    const e = (airAt: number, occurrence: string | null) => ({
      episode: { air_at: airAt / 1000, occurrence }, series: { number: 1, rule: null }, resolved: { rule: { start: 1200, minutes: 60 } },
    }) as unknown as EpisodeAnswer;
    expect(onItsRule(e(start, '2026-03-07'), LONDON)).toBe(true);
    expect(onItsRule(e(start + 1_800_000, '2026-03-07'), LONDON)).toBe(false);
    expect(onItsRule(e(start, null), LONDON)).toBe(false);
  });

  test.each([
    [null, 4, '· no plan on the series', 0],
    [6, 6, '· all drafted', 0],
    [6, 2, '· 4 more, to Ep 6', 4],
  ])('the season: planned %s, last %s', (planned, last, words, count) => {
    expect(seasonWords(planned, last)).toEqual({ words, count });
  });

  test('up next is on only for a station known not to be a US webcaster', () => {
    expect([upNext(null), upNext(true), upNext(false)].map((u) => [u.on, u.kind])).toEqual([[false, 'unknown'], [false, 'us'], [true, 'other']]);
  });
});

describe('a move', () => {
  const start = at('2026-03-07', '20:00');
  const was = { start, minutes: 60, own: 60 };
  test.each([
    ['no date', { date: '', time: '20:00', minutes: '60' }, 'Give a date and a time, such as 20:00.'],
    ['no such date', { date: '2026-02-30', time: '20:00', minutes: '60' }, 'Give a date and a time, such as 20:00.'],
    ['no such time', { date: '2026-03-08', time: '24:10', minutes: '60' }, 'Give a date and a time, such as 20:00.'],
    ['no length', { date: '2026-03-08', time: '20:00', minutes: '' }, 'Give a length in whole minutes, from 1 to 1,440.'],
    ['a length of 0', { date: '2026-03-08', time: '20:00', minutes: '0' }, 'Give a length in whole minutes, from 1 to 1,440.'],
    ['a length of 1441', { date: '2026-03-08', time: '20:00', minutes: '1441' }, 'Give a length in whole minutes, from 1 to 1,440.'],
    ['half a minute', { date: '2026-03-08', time: '20:00', minutes: '30.5' }, 'Give a length in whole minutes, from 1 to 1,440.'],
  ])('is checked first: %s', (_, form, text) => {
    expect(moveOf(form, was, LONDON)).toEqual({ kind: 'problem', text });
  });

  test('unchanged just closes; minutes go only when the length changed, and Undo sends back only what changed', () => {
    expect(moveOf({ date: '2026-03-07', time: '20:00', minutes: '60' }, was, LONDON)).toEqual({ kind: 'unchanged' });
    const later = moveOf({ date: '2026-03-08', time: '21:30', minutes: '60' }, was, LONDON);
    expect(later).toMatchObject({ kind: 'send', body: { air_at: '2026-03-08T21:30:00+00:00[Europe/London]' }, undo: { air_at: '2026-03-07T20:00:00+00:00[Europe/London]' } });
    expect(later.kind === 'send' && 'minutes' in later.body).toBe(false);
    expect(later.kind === 'send' && 'minutes' in later.undo).toBe(false);
    const longer = moveOf({ date: '2026-03-07', time: '20:00', minutes: '90' }, { ...was, own: null }, LONDON);
    expect(longer).toMatchObject({ kind: 'send', minutes: 90, body: { minutes: 90 }, undo: { minutes: null } });
    // Over the spring change: 20:00 on 29 March is BST.
    expect(moveOf({ date: '2026-03-29', time: '20:00', minutes: '60' }, was, LONDON)).toMatchObject({ body: { air_at: '2026-03-29T20:00:00+01:00[Europe/London]' } });
  });
});

describe('a save', () => {
  const was: EpisodeForm = { title: 'Spring', description: '', hosts: null, tags: 'folk, Fife', guests: ['Ann Lee'], kind: 'live' };
  test.each([
    ['nothing', {}, {}],
    ['a title trimmed', { title: ' Summer ' }, { title: 'Summer' }],
    ['a title cleared', { title: '' }, { title: null }],
    ['hosts set here', { hosts: 'Jo, Sam' }, { hosts: ['Jo', 'Sam'] }],
    ['tags the same list', { tags: 'folk ,Fife,' }, {}],
    ['tags back to the series', { tags: null }, { tags: null }],
    ['a guest more', { guests: ['Ann Lee', 'Bo Kay'] }, { guests: ['Ann Lee', 'Bo Kay'] }],
    ['pre-recorded', { kind: 'prerecorded' as const }, { kind: 'prerecorded' }],
  ])('sends only what changed: %s', (_, over, body) => {
    expect(changedBody({ ...was, ...over }, was)).toEqual(body);
  });

  test('the form reads inherited lists as null', () => {
    const e = { episode: { title: null, description: null, hosts: null, tags: ['a'], guests: [], kind: 'prerecorded' } } as unknown as EpisodeAnswer;
    expect(formOf(e)).toEqual({ title: '', description: '', hosts: null, tags: 'a', guests: [], kind: 'prerecorded' });
  });
});
