// The station's clock: the computer's, moved on by the control API, so a test
// can let keys, codes and shows run out without waiting. Every area reads the
// time here, never from Date.now(). Its ticks let the live streams send a
// fresh view now and then.
import { Refusal } from './http.ts';
import type { CoreState, Store } from './store.ts';

/** The news sent when the clock is moved. */
export const CLOCK = 'clock';

/** How far the station's clock may stand from the computer's, either way. */
const REACH_MS = 100 * 365 * 86_400_000;

export class Clock {
  private timer: NodeJS.Timeout | null = null;
  private tickers = new Set<() => void>();

  constructor(private store: Store<CoreState>, tickMs: number) {
    if (tickMs > 0) {
      this.timer = setInterval(() => {
        for (const fn of this.tickers) fn();
      }, tickMs);
      this.timer.unref();
    }
  }

  now(): number {
    return Date.now() + this.store.state.clock_offset_ms;
  }

  /** Moves the clock on (or back) by `ms`; answers the new time. */
  advance(ms: unknown): number {
    if (!Number.isSafeInteger(ms)) throw new Refusal(400, 'advance_ms is a whole number of milliseconds.', 'advance_ms');
    const offset = this.store.state.clock_offset_ms + (ms as number);
    if (Math.abs(offset) > REACH_MS) {
      throw new Refusal(400, 'The station’s clock stays within a hundred years of this computer’s.', 'advance_ms');
    }
    this.store.state.clock_offset_ms = offset;
    this.store.changed(CLOCK);
    return this.now();
  }

  onTick(fn: () => void): void {
    this.tickers.add(fn);
  }

  close(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }
}
