// Reading a section's state again and again while it shows, without ever
// letting an older read undo a write: a read answers only when no write was
// made while it was out, so a mode just chosen never flicks back.
import { onStationStop } from '../../lib/lifecycle';

export class Poll {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running = false;
  private unregister: (() => void) | null = null;
  // Moves on when a write starts and when it ends; a read carries the value it left with.
  private epoch = 0;
  private writes = 0;

  /** `read` is handed a check that says whether its answer may still be applied. */
  constructor(
    private readonly name: string,
    private readonly everyMs: number,
    private readonly read: (current: () => boolean) => Promise<void>,
  ) {}

  /** Reads now, then `everyMs` after each answer, until stopped; a station change stops it too. */
  start(): () => void {
    if (!this.running) {
      this.running = true;
      this.unregister = onStationStop(this.name, () => this.stop());
      void this.tick();
    }
    return () => this.stop();
  }

  stop(): void {
    this.running = false;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.unregister?.();
    this.unregister = null;
  }

  get polling(): boolean {
    return this.running;
  }

  /** One read out of turn (after a write, or "Try again"). */
  readNow(): Promise<void> {
    return this.read(this.ticket());
  }

  /** Runs a write; reads that were out meanwhile are dropped when they answer. */
  async write<T>(run: () => Promise<T>): Promise<T> {
    this.writes++;
    this.epoch++;
    try {
      return await run();
    } finally {
      this.writes--;
      this.epoch++;
    }
  }

  private ticket(): () => boolean {
    const at = this.epoch;
    return () => this.writes === 0 && this.epoch === at;
  }

  private async tick(): Promise<void> {
    if (!this.running) return;
    try {
      await this.read(this.ticket());
    } finally {
      if (this.running) this.timer = setTimeout(() => void this.tick(), this.everyMs);
    }
  }
}
