import { describe, expect, test } from 'vitest';
import { alike, SameItems } from './same';

describe('alike: the same as JSON would tell it', () => {
  test.each([
    ['equal nested records', { a: 1, b: [1, { c: 'x' }] }, { a: 1, b: [1, { c: 'x' }] }, true],
    ['members in another order', { a: 1, b: 2 }, { b: 2, a: 1 }, true],
    ['an undefined member and a missing one', { a: 1, b: undefined }, { a: 1 }, true],
    ['a function member and a missing one', { a: 1, f: () => 1 }, { a: 1 }, true],
    ['numbers that are not finite (both null in JSON)', [NaN], [Infinity], true],
    ['a changed deep member', { a: { b: [1, 2] } }, { a: { b: [1, 3] } }, false],
    ['an extra member', { a: 1 }, { a: 1, b: null }, false],
    ['arrays of other lengths', [1, 2], [1, 2, 3], false],
    ['an array and a record', [], {}, false],
    ['null and a record', null, {}, false],
    ['a number and its text', 1, '1', false],
  ])('%s', (_, a, b, same) => {
    expect(alike(a, b)).toBe(same);
    expect(alike(b, a)).toBe(same);
  });
});

test('SameItems keeps the object of an item that says the same, and takes a changed one', () => {
  const same = new SameItems<{ id: number; text: string }>((i) => i.id);
  const first = same.keep([{ id: 1, text: 'a' }, { id: 2, text: 'b' }]);
  const second = same.keep([{ id: 1, text: 'a' }, { id: 2, text: 'c' }, { id: 3, text: 'd' }]);
  expect(second[0]).toBe(first[0]);
  expect(second[1]).not.toBe(first[1]);
  expect(second[1].text).toBe('c');
  // An item gone is forgotten: it comes back as drawn anew.
  const third = same.keep([{ id: 3, text: 'd' }]);
  expect(third[0]).toBe(second[2]);
});
