import { describe, expect, it } from 'vitest';
import { CommandError, StationError } from '../../lib/errors';
import type { ImportItem, Rule } from '../../lib/records';
import {
  fileText, isCalendarText, makeHold, nameChecks, pickDropped, placeRefusal, reasonOf, sentItems, subscribeLinks, tickAll,
} from './rules';
import { REASONS } from './texts';

const refusal = (status: number, message: string) => new StationError(status, message, null, {});

describe('the reason of a failed read or preview', () => {
  it.each([
    [refusal(413, '413 Payload Too Large'), REASONS[413]],
    [refusal(413, 'Your file is too big.'), 'Your file is too big.'],
    [refusal(422, '422 Unprocessable Entity'), REASONS[422]],
    [refusal(403, '403 Forbidden'), REASONS[403]],
    [refusal(404, 'There is no such path.'), REASONS.older],
    [refusal(405, '405 Method Not Allowed'), REASONS.older],
    [new CommandError(503, '503 Service Unavailable'), REASONS[503]],
    [refusal(500, '500 Internal Server Error'), REASONS.other],
    ['The station did not answer.', REASONS.network],
    [new TypeError('Failed to fetch'), REASONS.network],
    ['No file is at that path.', 'No file is at that path.'],
    [{}, REASONS.something],
  ])('%s', (failure, words) => expect(reasonOf(failure)).toBe(words));
});

describe('a file before any request', () => {
  const bytes = (n: number) => new Uint8Array(n).fill(0x41);
  it.each([
    ['big.ics', bytes(2 * 1_048_576), 'big.ics is larger than 1 MB. Export a shorter range of dates, or one calendar at a time.'],
    ['empty.ics', bytes(0), 'empty.ics is empty.'],
    ['latin.ics', new Uint8Array([0x42, 0xe9, 0x42]), 'latin.ics was not read. The file is not text in UTF-8, so it is not a calendar file we can read.'],
  ])('%s is refused', (name, b, problem) => expect(fileText(name, b)).toEqual({ problem }));
  it('a file of exactly 1 MB with a byte-order mark is read whole', () => {
    const b = bytes(1_048_576);
    b.set([0xef, 0xbb, 0xbf]);
    const read = fileText('x.ics', b) as { text: string };
    expect(read.text.startsWith('\uFEFF')).toBe(true);
  });
});

describe('dropped items', () => {
  it.each([
    [[], { problem: 'Nothing that was dropped is a file.' }],
    [['/home/a/notes.txt'], { problem: 'notes.txt is not a calendar file: its name does not end in .ics.' }],
    [['a.txt', 'b.png', 'c'], { problem: 'None of those is a calendar file: a calendar file’s name ends in .ics.' }],
    [['a.txt', '/x/Shows.ICAL', '/y/b.ics'], { item: '/x/Shows.ICAL' }],
  ])('%j', (paths, outcome) => expect(pickDropped(paths, (p) => p.split('/').pop()!)).toEqual(outcome));
});

const rule: Rule = { starts_on: '2026-03-02', start: 600, minutes: 60, repeat: { kind: 'once' }, end: { kind: 'never' }, skip: [], moves: [] };
const item = (over: Partial<ImportItem> = {}): ImportItem => ({ name: 'A', mapping: 'exact', rule, ...over });
const THERE = { already: { slug: 'x', name: 'X' } };

describe('names', () => {
  it('checks ticked rows only, and hints at the second of two the same but for case', () => {
    const items = [item(), item(), item(), item(), item(), item({ mapping: 'refused', rule: null })];
    const checks = nameChecks(['Night Shift', ' night shift ', '', '¿?', 'x'.repeat(161), ''], [true, true, true, true, false, true], items);
    expect(checks.map((c) => c.problem)).toEqual([null, null, 'Give the show a name.', 'The name needs at least one letter or digit.', null, null]);
    expect(checks[1].hint).toBe('Another ticked show is named night shift too. Both are made; their paths are told apart by a number. Rename one to tell them apart in the lists.');
    expect(nameChecks(['y'.repeat(161)], [true], [item()])[0].problem).toBe('At most 160 characters.');
  });
});

describe('ticks and the make button', () => {
  const items = [item(), item(THERE), item({ mapping: 'refused', rule: null }), item(THERE)];
  it('Tick all leaves the items already there as they were', () => {
    expect(tickAll(items, [false, true, false, false])).toEqual([true, true, false, false]);
  });
  it.each([
    [[item()], [false], [{ problem: 'x', hint: null }], 'Put right the names marked first.'],
    [[item({ mapping: 'refused', rule: null })], [false], [], 'Nothing in this file can be made into a show.'],
    [[item(THERE)], [false], [], 'Every show in this file is already on the station.'],
    [[item(), item(THERE)], [false, false], [], 'Tick at least one show.'],
    [[item()], [true], [], null],
  ])('held: %#', (its, ticks, checks, hold) => expect(makeHold(its, ticks, checks)).toBe(hold));
});

describe('a refusal goes to the item sent at its index', () => {
  // The first row is unticked and the third refused: items[1] is the fourth row.
  const items = [item({ name: 'One' }), item({ name: 'Two' }), item({ mapping: 'refused', rule: null }), item({ name: 'Four' })];
  const sent = sentItems(items, [false, true, true, true], ['One', ' Two ', '', 'Four']);
  it('sends only ticked rows with rules, names trimmed', () => {
    expect(sent.map((s) => [s.row, s.ask.name])).toEqual([[1, 'Two'], [3, 'Four']]);
  });
  it.each([
    ['items[1].name', { row: 3, at: 'name' }],
    ['items[0].rule', { row: 1, at: 'dates' }],
    ['items[1].description', { row: 3, at: 'dates' }],
    ['items[2].name', null],
    ['name', null],
    [null, null],
  ])('%s', (field, place) => expect(placeRefusal(field, sent)).toEqual(place));
});

describe('subscribing', () => {
  it.each([
    ['https://radio.example.org/', undefined, { web: 'https://radio.example.org/api/v1/public/schedule.ics', webcal: 'webcal://radio.example.org/api/v1/public/schedule.ics' }],
    ['http://127.0.0.1:8080//', 'late show', { web: 'http://127.0.0.1:8080/api/v1/public/shows/late%20show.ics', webcal: 'webcal://127.0.0.1:8080/api/v1/public/shows/late%20show.ics' }],
    ['radio.example.org', undefined, null],
    [null, undefined, null],
  ])('%s %s', (url, slug, links) => expect(subscribeLinks(url, slug)).toEqual(links));

  it.each([
    ['\uFEFF\r\n  begin:vcalendar\r\n', true],
    ['BEGIN:VCALENDAR', true],
    ['<html>BEGIN:VCALENDAR', false],
    ['', false],
  ])('%j is a calendar: %s', (text, yes) => expect(isCalendarText(text)).toBe(yes));
});
