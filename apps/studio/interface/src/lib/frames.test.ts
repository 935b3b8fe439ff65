import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { afterThisFrame } from './frames';

// Frames are drawn when the test says so: `frame()` runs the callbacks
// asked for so far, as the browser does before it draws.
let asked: Map<number, FrameRequestCallback>;
let next = 0;
function frame() {
  const now = [...asked.values()];
  asked.clear();
  for (const cb of now) cb(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  asked = new Map();
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => (asked.set(++next, cb), next));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => asked.delete(id));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('work after the frame that shows a change', () => {
  test('runs in the task after the frame, once, and not again at the fallback', () => {
    const work = vi.fn();
    afterThisFrame(work);
    vi.advanceTimersByTime(10);
    expect(work).not.toHaveBeenCalled();
    frame();
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(work).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(100);
    frame();
    expect(work).toHaveBeenCalledTimes(1);
  });

  test('a window that draws no frames runs it at the fallback, once', () => {
    const work = vi.fn();
    afterThisFrame(work, 50);
    vi.advanceTimersByTime(49);
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(work).toHaveBeenCalledTimes(1);
    frame();
    vi.advanceTimersByTime(100);
    expect(work).toHaveBeenCalledTimes(1);
  });

  test.each([['before the frame', false], ['between the frame and its task', true]])('cancelled %s, it never runs', (_, framed) => {
    const work = vi.fn();
    const cancel = afterThisFrame(work);
    if (framed) frame();
    cancel();
    frame();
    vi.advanceTimersByTime(200);
    expect(work).not.toHaveBeenCalled();
  });
});
