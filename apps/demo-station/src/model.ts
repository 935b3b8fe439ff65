// The station's state with its clock, its file and the news of a change.
import { seed } from './seed.ts';
import { loadState, saveState, type StationState } from './state.ts';

export class Model {
  state: StationState;
  private studioListeners = new Set<() => void>();

  constructor(readonly statePath?: string, readonly stationName?: string) {
    this.state = (statePath && loadState(statePath)) || seed(Date.now(), stationName);
    this.save();
  }

  /** The station's clock: the computer's, moved on by the control API. */
  now(): number {
    return Date.now() + this.state.clock_offset_ms;
  }

  nextId(prefix: string): string {
    return `${prefix}-${this.state.counter++}`;
  }

  /** Keeps a change; when the studio changed, every events stream hears of it. */
  changed(studio = true): void {
    this.save();
    if (studio) for (const fn of this.studioListeners) fn();
  }

  onStudioChange(fn: () => void): void {
    this.studioListeners.add(fn);
  }

  reset(): void {
    this.state = seed(Date.now(), this.stationName);
    this.changed();
  }

  save(): void {
    if (this.statePath) saveState(this.statePath, this.state);
  }
}
