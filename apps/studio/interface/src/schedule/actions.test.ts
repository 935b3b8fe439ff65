import { afterEach, describe, expect, test } from 'vitest';
import { closeEditor, registerEditor, toasts } from './actions.svelte';
import { schedule } from './schedule.svelte';

describe('closing the editor', () => {
  afterEach(() => {
    schedule.selected = null;
    schedule.editShow = null;
    toasts.shown = null;
  });

  test('an editor holding unsaved changes keeps it open with "Not closed."; once it holds none, it closes', () => {
    schedule.selected = 'ep:brew-s1-e4';
    schedule.pane = 'episode';
    let holds: string | null = 'The episode';
    const unregister = registerEditor('episode', () => holds);
    expect(closeEditor()).toBe(true);
    expect(schedule.selected).toBe('ep:brew-s1-e4');
    expect([toasts.shown?.title, toasts.shown?.message])
      .toEqual(['Not closed.', 'The episode has changes that are not saved. Save or discard them first.']);
    holds = null;
    expect(closeEditor()).toBe(true);
    expect([schedule.selected, schedule.pane]).toEqual([null, null]);
    unregister();
  });

  test('with nothing selected and no show open, Esc goes on down the chain', () => {
    expect(closeEditor()).toBe(false);
  });
});
