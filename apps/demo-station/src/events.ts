// The studio events streams: each open stream gets the whole view, as seen by
// its own sign-in, whenever the studio changes and on every tick of the clock.
import type { ServerResponse } from 'node:http';
import { identify, type Who } from './auth.ts';
import type { Config } from './context.ts';
import { Refusal } from './http.ts';
import type { Model } from './model.ts';
import { viewFor } from './view.ts';

interface Stream {
  res: ServerResponse;
  token: string | null;
}

export class Hub {
  private streams = new Set<Stream>();
  private timer: NodeJS.Timeout | null = null;

  constructor(private model: Model, private config: Config, tickMs: number) {
    model.onStudioChange(() => this.broadcast());
    if (tickMs > 0) {
      this.timer = setInterval(() => this.broadcast(), tickMs);
      this.timer.unref();
    }
  }

  get size(): number {
    return this.streams.size;
  }

  open(res: ServerResponse, who: Who, token: string | null): void {
    res.writeHead(200, {
      'content-type': 'text/event-stream; charset=utf-8',
      'cache-control': 'no-store',
      connection: 'keep-alive',
      'x-accel-buffering': 'no',
    });
    res.socket?.setTimeout(0);
    res.socket?.setNoDelay(true);
    const stream = { res, token };
    this.streams.add(stream);
    res.on('close', () => this.streams.delete(stream));
    this.write(stream, who);
  }

  /** Sends the current view to every stream whose sign-in still holds. */
  broadcast(): void {
    for (const s of this.streams) {
      const who = this.check(s);
      if (who) this.write(s, who);
    }
  }

  /** Ends the streams of sign-ins that were given back, revoked or ran out. */
  prune(): void {
    for (const s of this.streams) this.check(s);
  }

  /**
   * Ends every stream: cleanly, as a station that closes it would, or cut
   * mid-stream, as a lost link would.
   */
  dropAll(cut = false): number {
    const n = this.streams.size;
    for (const s of this.streams) {
      if (cut) s.res.destroy();
      else s.res.end();
    }
    this.streams.clear();
    return n;
  }

  close(): void {
    if (this.timer) clearInterval(this.timer);
    this.dropAll(true);
  }

  private check(s: Stream): Who | null {
    try {
      return identify(this.model, this.config, s.token);
    } catch (e) {
      if (!(e instanceof Refusal)) throw e;
      this.streams.delete(s);
      s.res.end();
      return null;
    }
  }

  private write(s: Stream, who: Who): void {
    s.res.write(`data: ${JSON.stringify(viewFor(this.model, who))}\n\n`);
  }
}
