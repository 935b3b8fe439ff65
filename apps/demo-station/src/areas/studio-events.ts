// The studio events streams: each open stream gets the whole view, as seen by
// its own sign-in, whenever the studio changes, when the clock is moved and
// on every tick. A stream whose sign-in ended is closed.
import type { ServerResponse } from 'node:http';
import type { Core } from '../core/area.ts';
import { CLOCK } from '../core/clock.ts';
import { Refusal } from '../core/http.ts';
import { RESET } from '../core/store.ts';
import { SCHEDULE } from './schedule.ts';
import { identify, SIGN_INS, type SignInState, type Who } from './sign-in.ts';
import { STUDIO, viewFor, type State as ViewState } from './studio-view.ts';

type State = ViewState & SignInState;

interface Stream {
  res: ServerResponse;
  token: string | null;
}

const hubs = new WeakMap<object, Hub>();

/** The hub of the station whose store this is. */
export function hubOf(store: object): Hub {
  const hub = hubs.get(store);
  if (!hub) throw new Error('the studio area has not started on this station');
  return hub;
}

export class Hub {
  private streams = new Set<Stream>();

  constructor(private core: Core<State>) {
    hubs.set(core.store, this);
    core.store.listen((news) => {
      if (news.has(STUDIO) || news.has(SCHEDULE) || news.has(CLOCK) || news.has(RESET)) this.broadcast();
      else if (news.has(SIGN_INS)) this.prune();
    });
    core.clock.onTick(() => this.broadcast());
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
    this.dropAll(true);
  }

  private check(s: Stream): Who | null {
    try {
      return identify(this.core, s.token);
    } catch (e) {
      if (!(e instanceof Refusal)) throw e;
      this.streams.delete(s);
      s.res.end();
      return null;
    }
  }

  private write(s: Stream, who: Who): void {
    s.res.write(`data: ${JSON.stringify(viewFor(this.core.store, this.core.clock.now(), who))}\n\n`);
  }
}
