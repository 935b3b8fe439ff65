import { describe, expect, test } from 'vitest';
import type { Rule } from '../../lib/records';
import { cardBody, fieldLines, latestOnly, refusedField, refusedTitle, seriesOf, sizeLine, sizeWords, slotOf, stillWords } from './card';

const weekly = (weekdays: number[], start: number, minutes: number): Rule => ({
  starts_on: '2026-03-06', start, minutes, repeat: { kind: 'weekly', every: 1, weekdays }, end: { kind: 'never' }, skip: [], moves: [],
});

describe('sizes', () => {
  test('KB at least 1, MB with one decimal from 1,048,576 bytes', () => {
    for (const [bytes, words] of [
      [0, '1 KB'], [1, '1 KB'], [511, '1 KB'], [1536, '2 KB'], [421_888, '412 KB'], [1_048_575, '1024 KB'],
      [1_048_576, '1.0 MB'], [1_572_864, '1.5 MB'], [25_165_824, '24.0 MB'],
    ] as const) expect(sizeWords(bytes), String(bytes)).toBe(words);
    expect(stillWords(1920, 1080, 421_888)).toBe('1920 × 1080, 412 KB');
  });

  test('the size line of each output, and while drawing', () => {
    expect(sizeLine('link', false)).toBe('1,200 × 630 · link preview');
    expect(sizeLine('post', true)).toBe('1,600 × 900 · post image · drawing…');
    expect(sizeLine('square', false)).toBe('3,000 × 3,000 · podcast square');
  });
});

describe('refusals name their field', () => {
  test('by the station’s field, else by its words, else none', () => {
    const cases: [string | null, string, string | null][] = [
      ['show.name', 'Too long.', 'show name'],
      ['name', 'Too long.', 'show name'],
      ['episode.title', 'x', 'episode title'],
      ['series.title', 'x', 'series title'],
      ['hosts', 'x', 'host'],
      ['guests', 'x', 'guest'],
      ['tags', 'x', 'tag'],
      ['show.description', 'x', 'description'],
      [null, 'The episode title “Frost” does not fit the card.', 'episode title'],
      [null, 'A guest’s name is too long.', 'guest'],
      [null, 'The person’s name does not fit.', 'person’s name'],
      [null, 'The station address cannot be read.', 'address'],
      ['layout', 'The layout is poster or slate.', null],
      [null, 'The card could not be drawn.', null],
    ];
    for (const [field, words, named] of cases) expect(refusedField(field, words), `${field} ${words}`).toBe(named);
    expect(refusedTitle('show name')).toBe('Refused · show name');
    expect(refusedTitle(null)).toBe('Refused');
  });
});

describe('the card body', () => {
  const show = { name: 'Night Shift', slug: 'night-shift', description: 'Late.', colour_slot: 4, rule: weekly([5], 22 * 60, 120), slot: null };

  test('the weekly slot wraps past midnight; other rules have none; an older station’s slot is read', () => {
    expect(slotOf(show.rule)).toEqual({ weekday: 'friday', start: '22:00', end: '00:00' });
    expect(slotOf(weekly([7, 2], 20 * 60, 60))).toEqual({ weekday: 'tuesday', start: '20:00', end: '21:00' });
    expect(slotOf({ ...show.rule, repeat: { kind: 'monthly_day', every: 1, day: 3 } })).toBeNull();
    expect(slotOf(null, { weekday: 1, start: 6 * 60 + 30, minutes: null })).toEqual({ weekday: 'monday', start: '06:30' });
    expect(slotOf(null, null)).toBeNull();
  });

  test('a show’s body and an episode’s, with their lines', () => {
    const own = cardBody(show, 'slate', ['Sam']);
    expect(own).toEqual({
      layout: 'slate', colour_slot: 4, show: { name: 'Night Shift', slug: 'night-shift', description: 'Late.', slot: { weekday: 'friday', start: '22:00', end: '00:00' } },
      hosts: ['Sam'], guests: [],
    });
    expect(fieldLines(own)).toEqual(['bank 4', '1 host', 'friday 22:00–00:00']);
    const series = seriesOf(2, { title: 'Winter', planned_episodes: null }, [3, 1, 2]);
    expect(series).toEqual({ number: 2, title: 'Winter', first: 1, last: 3, episodes: 3 });
    const ep = cardBody({ ...show, rule: null }, 'poster', ['Sam', 'Jo'], {
      series, episode: { number: 3, title: 'Frost', air: '2026-03-06T22:00:00+00:00[Europe/London]' }, guests: [],
    });
    expect([ep.series?.number, ep.episode?.title, ep.show.slot]).toEqual([2, 'Frost', null]);
    expect(fieldLines(ep)).toEqual(['bank 4', '2 hosts', '0 guests']);
  });
});

describe('only the latest answer counts', () => {
  function deferred<T>() {
    let resolve!: (v: T) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<T>((a, b) => { resolve = a; reject = b; });
    return { promise, resolve, reject };
  }

  test('an earlier answer arriving after a later one is dropped, a failure too; stop drops everything', async () => {
    const pending = new Map<string, ReturnType<typeof deferred<string>>>();
    const taken: string[] = [];
    const asker = latestOnly<string, string>(
      (key) => { const d = deferred<string>(); pending.set(key, d); return d.promise; },
      (result, key) => taken.push(result.ok ? `${key}=${result.value}` : `${key}!${String(result.failure)}`),
    );
    const settle = () => new Promise((r) => setTimeout(r, 0));
    asker.ask('link');
    asker.ask('square');
    pending.get('square')!.resolve('3000');
    await settle();
    pending.get('link')!.resolve('1200');
    await settle();
    expect(taken).toEqual(['square=3000']);

    asker.ask('post');
    asker.ask('link');
    pending.get('post')!.reject('refused');
    await settle();
    expect(taken).toEqual(['square=3000']);
    pending.get('link')!.reject('gone');
    await settle();
    expect(taken).toEqual(['square=3000', 'link!gone']);

    asker.ask('post');
    asker.stop();
    pending.get('post')!.resolve('1600');
    await settle();
    expect(taken).toHaveLength(2);
  });
});
