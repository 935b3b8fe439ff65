import { describe, expect, test } from 'vitest';
import { replacementFor } from './focus';

describe('the control that takes the place of a vanished one', () => {
  test.each([
    // A row's "Sign out" became "Sign in…": the new button in the same place.
    ['replaced in place', 'out', ['name', 'save', 'out', 'remove', 'close'], ['name', 'save', 'in', 'remove', 'close'], 'in'],
    // A removed row: the next row's first control.
    ['row removed', 'remove', ['s1', 'm1', 's2', 'keep', 'remove', 's3', 'close'], ['s1', 'm1', 's3', 'close'], 's3'],
    // A form swapped for the view it came from: the view's first control.
    ['form swapped', 'keep', ['current', 'new', 'keep', 'change'], ['change-password', 'sign-out', 'close'], 'change-password'],
    // Nothing after the anchor: the anchor itself.
    ['last gone', 'b', ['a', 'b'], ['a'], 'a'],
    ['still there', 'b', ['a', 'b'], ['b', 'a'], 'b'],
    ['never seen', 'x', ['a'], ['a', 'c'], 'c'],
  ])('%s', (_, lost, before, after, wanted) => {
    expect(replacementFor(lost, before, after)).toBe(wanted);
  });

  test('no control left answers nothing', () => {
    expect(replacementFor('a', ['a'], [])).toBeNull();
  });
});
