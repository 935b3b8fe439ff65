import { describe, expect, test } from 'vitest';
import type { Show } from '../../lib/records';
import { deleteWords, formOf, nameProblem, saveBody } from './details';
import { byName, countLine, findShows, finishedWhy, firstFreeColour, groups, initials, sizeText } from './list';
import { markerOf, markerWords, offersOf } from './markers';
import { aboutProblems, refusalPlace, setupRecord, showProblems, splitLinks } from './setup';
import { freeSlug, slugOf } from './slugs';

const show = (over: Partial<Show> = {}): Show => ({
  slug: 'night-shift', name: 'Night Shift', description: '', tags: [], explicit: false, colour_slot: 7, layout: 'poster',
  step: 'solo', presenter: 'Kit Vale', contact: '', links: [], commercial_music: false, presenter_account: 'acc-kit',
  rule: null, rule_words: null, next_on: { on: '2026-03-06', start: 0, minutes: 60 }, cards: { alt: '' }, ...over,
});

describe('slugs', () => {
  const taken = (...s: string[]) => new Set(s);
  test.each([
    ['a second Night Shift', 'Night Shift', taken('night-shift'), 'night-shift-2'],
    ['the next free number', 'Night Shift', taken('night-shift', 'night-shift-2', 'night-shift-3'), 'night-shift-4'],
    ['accents dropped', 'Café Élan: Ñu', taken(), 'cafe-elan-nu'],
    ['nothing of a name', '!!!', taken(), 'show'],
    ['70 characters cut to 60', `${'a'.repeat(30)} ${'b'.repeat(39)}`, taken(), `${'a'.repeat(30)}-${'b'.repeat(29)}`],
    ['a taken long name numbers on its first 57', 'x'.repeat(70), taken('x'.repeat(60)), `${'x'.repeat(57)}-2`],
    ['all of -2 to -99 taken', 'Night Shift', taken('night-shift', ...Array.from({ length: 98 }, (_, i) => `night-shift-${i + 2}`)),
      `night-shift-${(1_765_000_000_000).toString(36)}`],
  ])('%s', (_, name, used, slug) => {
    expect(freeSlug(name, used, 1_765_000_000_000)).toBe(slug);
  });

  test('a cut never leaves a hyphen at the end', () => {
    expect(slugOf(`${'a'.repeat(59)} b`)).toBe('a'.repeat(59));
  });

  test.each([
    ['', 'Give the show a name.'], ['   ', 'Give the show a name.'], ['!!!', 'The name needs at least one letter or digit.'],
    ['x'.repeat(161), 'At most 160 characters.'], ['Night Shift', null],
  ])('the name %j', (name, problem) => {
    expect(nameProblem(name, slugOf(name))).toBe(problem);
  });
});

describe('the list of shows', () => {
  test('sorted ignoring a leading "The ", case and accents', () => {
    const names = ['the Sunday Archive', 'Zebra Hour', 'Éclair Time', 'apple Jam', 'The Breakfast', 'Theatre Now', 'eagle Eye'];
    expect(byName(names.map((name) => ({ name }))).map((s) => s.name))
      .toEqual(['apple Jam', 'The Breakfast', 'eagle Eye', 'Éclair Time', 'the Sunday Archive', 'Theatre Now', 'Zebra Hour']);
  });

  test('groups and the count line, only the parts that are not 0', () => {
    const list = [
      show({ name: 'A' }), show({ name: 'B' }),
      show({ name: 'C', next_on: { on: null, start: null, minutes: null, reason: 'none' } }),
      show({ name: 'D', next_on: { on: null, start: null, minutes: null, reason: 'ended', last_on: '2026-03-03' } }),
    ];
    expect(countLine(groups(list, true))).toBe('2 with dates to come · 1 with none yet · 1 finished');
    expect(countLine(groups([show({ slot: { weekday: 1, start: 1200, minutes: 60 } }), show()], false))).toBe('1 with none yet · 1 with a weekly time');
    expect(countLine(groups([], true))).toBe('');
  });

  test('the find filter ignores case and keeps the order', () => {
    const list = [{ name: 'Night Shift' }, { name: 'Morning Brew' }, { name: 'The Late SHIFT' }];
    expect(findShows(list, ' shift ').map((s) => s.name)).toEqual(['Night Shift', 'The Late SHIFT']);
    expect(findShows(list, 'zz')).toEqual([]);
    expect(findShows(list, '')).toHaveLength(3);
  });

  test.each([
    ['once_passed', '2026-03-03', undefined, 'was once, on 3 March'],
    ['once_passed', null, undefined, 'was once, and has aired'],
    ['complete', null, 10, 'its 10 episodes are made'],
    ['complete', null, 1, 'its 1 episode is made'],
    ['complete', null, undefined, 'its episodes are made'],
    ['ended', '2026-12-01', undefined, 'ended 1 December'],
    ['ended', null, undefined, 'its dates have ended'],
  ] as const)('finished %s (last %s, count %s)', (reason, last, count, words) => {
    const rule = count === undefined ? null : {
      starts_on: '2026-01-01', start: 0, minutes: 60, repeat: { kind: 'once' }, end: { kind: 'count', count }, skip: [], moves: [],
    } as unknown as Show['rule'];
    expect(finishedWhy(show({ rule, next_on: { on: null, start: null, minutes: null, reason, last_on: last } }))).toBe(words);
  });

  test('the colour: the first free slot, else the count of shows modulo 12 plus 1', () => {
    expect(firstFreeColour([1, 2, 4].map((colour_slot) => ({ colour_slot })))).toBe(3);
    expect(firstFreeColour(Array.from({ length: 12 }, (_, i) => ({ colour_slot: i + 1 })))).toBe(1);
    expect(firstFreeColour(Array.from({ length: 14 }, (_, i) => ({ colour_slot: (i % 12) + 1 })))).toBe(3);
    expect(firstFreeColour([])).toBe(1);
  });

  test.each([
    ['Dr Ada Fenwick', 'AF'], ['Prof. Kit Vale', 'KV'], ['mrs jo', 'J'], ['Cher', 'C'], ['Dr', 'D'], ['', '?'], ['  ', '?'], ['Ólafur Arnalds', 'ÓA'],
  ])('initials of %j', (name, chip) => expect(initials(name)).toBe(chip));

  test.each([[0, '1 KB'], [400, '1 KB'], [421_888, '412 KB'], [1_048_575, '1024 KB'], [1_048_576, '1.0 MB'], [5_400_000, '5.1 MB']])(
    'a picture of %d bytes', (bytes, words) => expect(sizeText(bytes)).toBe(words));
});

describe('field markers', () => {
  test.each([
    ['a series field that inherits', { inherits: true, own: null }, 'inherited', 'from the series', ['set-here']],
    ['a series field set here', { inherits: true, own: ['Kit'] }, 'set', 'set here', ['reset', 'clear']],
    ['a series field set to empty stays set', { inherits: true, own: '' }, 'set', 'set here', ['reset', 'clear']],
    ['an aired episode', { inherits: true, own: 'x', aired: true }, 'aired', 'as aired', []],
    ['an empty contact falls to the station', { inherits: false, own: '', station: true }, 'station', 'station setting', []],
    ['a show field of its own', { inherits: false, own: 'Night Shift' }, 'own', '', []],
  ] as const)('%s', (_, facts, marker, words, offers) => {
    const m = markerOf(facts);
    expect(m).toBe(marker);
    expect(markerWords(m, 'series')).toBe(words);
    expect(offersOf(m)).toEqual(offers);
  });
});

describe('what a save sends', () => {
  test('no step when unchanged; the account only when changed, emptied as null; hosts trimmed', () => {
    const read = show({ rule: null, slot: null });
    const form = { ...formOf(read), hosts: ' Kit , , Dee ', tags: 'late, , records' };
    const body = saveBody(form, read, true);
    expect(body).not.toHaveProperty('step');
    expect(body).not.toHaveProperty('presenter_account');
    expect(body.hosts).toEqual(['Kit', 'Dee']);
    expect(body.tags).toEqual(['late', 'records']);
    expect(body).toHaveProperty('rule', null);
    expect(saveBody({ ...form, step: 'full', account: '' }, read, true)).toMatchObject({ step: 'full', presenter_account: null });
    const older = saveBody(form, show({ slot: { weekday: 2, start: 1200, minutes: 60 } }), false);
    expect(older).not.toHaveProperty('rule');
    expect(older.slot).toEqual({ weekday: 2, start: 1200, minutes: 60 });
  });

  test.each([
    [null, null, 'Its series, drafted episodes, cart banks and cards go with it.'],
    [0, 0, 'Its cart banks and cards go with it.'],
    [1, 0, 'Its 1 series goes with it, and its cart banks and cards.'],
    [3, 0, 'Its 3 series go with it, and its cart banks and cards.'],
    [2, 1, 'Its 2 series and 1 drafted episode go with it, and its cart banks and cards.'],
    [1, 2, 'Its 1 series and 2 drafted episodes go with it, and its cart banks and cards.'],
  ])('deleting with %s series and %s drafted', (series, drafted, words) => expect(deleteWords(series, drafted)).toBe(words));
});

describe('the show setup', () => {
  test.each([
    ['an empty on-air name', { presenter: '  ', contact: '' }, { presenter: 'Add the name you go by on air.' }],
    ['121 characters', { presenter: 'p'.repeat(121), contact: '' }, { presenter: 'At most 120 characters.' }],
    ['a control character', { presenter: 'Pat\tQuill', contact: 'a\u0007b' }, { presenter: 'One line, please.', contact: 'One line, please.' }],
    ['a contact of 201', { presenter: 'Pat', contact: 'c'.repeat(201) }, { contact: 'At most 200 characters.' }],
    ['both fine, trimmed first', { presenter: ' Pat \n', contact: '' }, {}],
  ])('about you: %s', (_, form, messages) => expect(aboutProblems(form)).toEqual(messages));

  const link40 = 'https://rumble.com/c/a very long channel name indeed';
  test.each([
    ['a punctuation-only name', { show: '!?!', links: '' }, { show: 'The name needs at least one letter or digit.' }],
    ['no name', { show: ' ', links: '' }, { show: 'Add your show\'s name.' }],
    ['11 links', { show: 'Pat', links: Array.from({ length: 11 }, (_, i) => `https://x.test/${i}`).join('\n') }, { links: 'At most 10 links.' }],
    ['a link with a space, quoted to 40 characters', { show: 'Pat', links: `https://ok.test\n${link40}` },
      { links: `“${link40.slice(0, 40)}” is not a link: one address per line, with no spaces.` }],
    ['a link of 401', { show: 'Pat', links: `https://x.test/${'a'.repeat(390)}` }, { links: `“https://x.test/${'a'.repeat(25)}” is not a link: one address per line, with no spaces.` }],
    ['ten links by comma and semicolon', { show: 'Pat', links: Array.from({ length: 10 }, (_, i) => `https://x.test/${i}`).join(' ,; ') }, {}],
  ])('your show: %s', (_, form, messages) => expect(showProblems(form)).toEqual(messages));

  test('links split at new lines, commas and semicolons, trimmed, empties dropped', () => {
    expect(splitLinks(' a.test/1 \n\n b.test;c.test , ,d.test\r\n')).toEqual(['a.test/1', 'b.test', 'c.test', 'd.test']);
  });

  test.each([
    ['presenter', 1, 'presenter'], ['contact', 1, 'contact'], ['name', 2, 'show'], ['links', 2, 'links'], ['colour_slot', null, 'form'], [null, null, 'form'],
  ] as const)('a refusal on %s goes to part %s', (field, part, at) => expect(refusalPlace(field)).toEqual({ part, field: at }));

  test('a new show takes the count of shows modulo 12 plus 1; an existing one keeps its own fields', () => {
    const form = { presenter: ' Pat ', contact: '', show: ' Pat’s Hour ', links: 'a.test\nb.test', commercial_music: true, step: 'guests' as const };
    expect(setupRecord(form, null, 13, 'acc-pat')).toEqual({
      name: 'Pat’s Hour', description: '', colour_slot: 2, layout: 'poster', hosts: [], tags: [], explicit: false,
      presenter: 'Pat', contact: '', links: ['a.test', 'b.test'], commercial_music: true, presenter_account: 'acc-pat', step: 'guests',
    });
    expect(setupRecord(form, show({ colour_slot: 9, tags: ['late'], layout: 'slate' }), 13, 'acc-pat')).toMatchObject({ colour_slot: 9, tags: ['late'], layout: 'slate' });
  });
});
