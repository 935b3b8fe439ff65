// Shared helpers: an in-process station, requests to it (through fetch, or
// with headers fetch will not send), and a reader of the studio events stream
// that keeps the raw text for framing checks.
import { request } from 'node:http';
import { contract } from '../src/contract.ts';
import { startDemoStation, type DemoStation, type DemoStationOptions } from '../src/station.ts';

export { contract };
export const WORD = contract.sign_in_word;

export function start(options: DemoStationOptions = {}): Promise<DemoStation> {
  return startDemoStation({ tickMs: 0, log: () => {}, interfaceDir: '/nonexistent/interface', ...options });
}

export interface Answer {
  status: number;
  headers: Headers;
  text: string;
  json: any;
}

export async function call(
  station: DemoStation, method: string, path: string,
  opts: { key?: string | null; body?: unknown; headers?: Record<string, string> } = {},
): Promise<Answer> {
  const headers: Record<string, string> = { ...opts.headers };
  const key = opts.key === undefined ? station.stationKey : opts.key;
  if (key !== null) headers.authorization = `Bearer ${key}`;
  if (opts.body !== undefined) headers['content-type'] = 'application/json';
  const res = await fetch(station.url + path, {
    method, headers, redirect: 'manual',
    body: opts.body === undefined ? undefined : JSON.stringify(opts.body),
  });
  const text = await res.text();
  let json: any = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch { /* not JSON: left null */ }
  return { status: res.status, headers: res.headers, text, json };
}

/**
 * A request with exactly the headers given: a Host of its own (or none),
 * Origin, Sec-Fetch-Site. Answers as `call` does, with the `Allow` header.
 */
export function rawCall(
  station: DemoStation, method: string, path: string,
  headers: Record<string, string | undefined>, body?: string,
): Promise<Answer> {
  return new Promise((done, fail) => {
    const sent = Object.fromEntries(Object.entries(headers).filter(([, v]) => v !== undefined)) as Record<string, string>;
    const req = request({ host: '127.0.0.1', port: station.port, method, path, headers: sent, setHost: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d: string) => { text += d; });
      res.on('end', () => {
        let json: any = null;
        try {
          json = text ? JSON.parse(text) : null;
        } catch { /* not JSON: left null */ }
        const h = new Headers();
        for (const [k, v] of Object.entries(res.headers)) if (typeof v === 'string') h.set(k, v);
        done({ status: res.statusCode ?? 0, headers: h, text, json });
      });
    });
    req.on('error', fail);
    req.end(body);
  });
}

/** Password sign-in; answers the issued key. */
export async function signIn(station: DemoStation, username: string, password: string): Promise<string> {
  const a = await call(station, 'POST', '/api/v1/sessions', { key: WORD, body: { password, username } });
  if (a.status !== 201) throw new Error(`sign-in of ${username} answered ${a.status}: ${a.text}`);
  return a.json.token;
}

export class EventReader {
  raw = '';
  ended: 'open' | 'end' | 'error' = 'open';
  readonly status: number;
  readonly contentType: string | null;
  private buffer = '';
  private events: any[] = [];
  private waiters: (() => void)[] = [];
  private controller: AbortController;

  private constructor(res: Response, controller: AbortController) {
    this.status = res.status;
    this.contentType = res.headers.get('content-type');
    this.controller = controller;
    void this.pump(res.body!.getReader());
  }

  static async open(station: DemoStation, key: string = station.stationKey): Promise<EventReader> {
    const controller = new AbortController();
    const res = await fetch(`${station.url}/api/v1/studio/events`, {
      headers: { authorization: `Bearer ${key}` }, signal: controller.signal,
    });
    return new EventReader(res, controller);
  }

  private async pump(reader: ReadableStreamDefaultReader<Uint8Array>): Promise<void> {
    const decoder = new TextDecoder();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        const chunk = decoder.decode(value, { stream: true });
        this.raw += chunk;
        this.buffer += chunk;
        let cut: number;
        while ((cut = this.buffer.indexOf('\n\n')) >= 0) {
          const event = this.buffer.slice(0, cut);
          this.buffer = this.buffer.slice(cut + 2);
          const data = event.split('\n').filter((l) => l.startsWith('data:')).map((l) => l.slice(5).trimStart());
          if (data.length) this.events.push(JSON.parse(data.join('\n')));
        }
        this.wake();
      }
      this.ended = 'end';
    } catch {
      this.ended = this.ended === 'open' ? 'error' : this.ended;
    }
    this.wake();
  }

  private wake(): void {
    for (const w of this.waiters.splice(0)) w();
  }

  /** The next event that satisfies `test`, skipping others; fails after `ms`. */
  async next(test: (view: any) => boolean = () => true, ms = 2000): Promise<any> {
    const deadline = Date.now() + ms;
    for (;;) {
      const i = this.events.findIndex(test);
      if (i >= 0) return this.events.splice(0, i + 1)[i];
      this.events.length = 0;
      if (this.ended !== 'open') throw new Error(`the stream ended (${this.ended}) before the event came`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error('no such event in time');
      await new Promise<void>((r) => {
        const t = setTimeout(r, left);
        this.waiters.push(() => { clearTimeout(t); r(); });
      });
    }
  }

  /** Resolves once the stream has ended, whichever way. */
  async closed(ms = 2000): Promise<'end' | 'error'> {
    const deadline = Date.now() + ms;
    while (this.ended === 'open') {
      if (Date.now() > deadline) throw new Error('the stream stayed open');
      await new Promise<void>((r) => { this.waiters.push(r); setTimeout(r, 50); });
    }
    return this.ended;
  }

  stop(): void {
    this.controller.abort();
  }
}
