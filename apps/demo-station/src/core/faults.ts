// Faults armed through the control API: the next matching request is delayed,
// answered with a given status, or sent to the station's login page.
import type { ServerResponse } from 'node:http';
import { contract } from '../contract.ts';
import { Refusal, sendJson } from './http.ts';

export interface Fault {
  /** Only requests whose path begins with this; any request when absent. */
  path?: string;
  delay_ms?: number;
  status?: number;
  /** The `error` of the JSON answer for `status`. */
  error?: string;
  /** A body sent as it is instead of the JSON answer, for non-JSON failures. */
  body?: string;
  content_type?: string;
  /** Answer 302 to the login page. */
  login?: boolean;
}

export function checkFault(raw: Record<string, unknown>): Fault {
  const f = raw as Fault;
  const num = (v: unknown, lo: number, hi: number) => v === undefined || (Number.isInteger(v) && (v as number) >= lo && (v as number) <= hi);
  if (!num(f.status, 100, 599)) throw new Refusal(400, 'status is an HTTP status from 100 to 599.', 'status');
  if (!num(f.delay_ms, 0, 600_000)) throw new Refusal(400, 'delay_ms is a whole number of milliseconds.', 'delay_ms');
  for (const k of ['path', 'error', 'body', 'content_type'] as const) {
    if (f[k] !== undefined && typeof f[k] !== 'string') throw new Refusal(400, `${k} is text.`, k);
  }
  if (f.login !== undefined && typeof f.login !== 'boolean') throw new Refusal(400, 'login is true or false.', 'login');
  if (f.status === undefined && f.delay_ms === undefined && !f.login) {
    throw new Refusal(400, 'Give status, delay_ms or login.');
  }
  return f;
}

export class Faults {
  private queue: Fault[] = [];

  get pending(): Fault[] {
    return [...this.queue];
  }

  add(f: Fault): void {
    this.queue.push(f);
  }

  clear(): void {
    this.queue = [];
  }

  /** Applies the first fault that matches; true when it answered the request. */
  async apply(url: URL, res: ServerResponse): Promise<boolean> {
    const i = this.queue.findIndex((f) => !f.path || url.pathname.startsWith(f.path));
    if (i < 0) return false;
    const [f] = this.queue.splice(i, 1);
    if (f.delay_ms) await new Promise((r) => setTimeout(r, f.delay_ms));
    if (f.login) {
      const back = encodeURIComponent(url.pathname + url.search);
      res.writeHead(302, { location: `${url.origin}${contract.login_marker}?next=${back}` }).end();
      return true;
    }
    if (f.status === undefined) return false;
    if (f.status === 204 || f.status === 304) {
      res.writeHead(f.status).end();
    } else if (f.body !== undefined) {
      res.writeHead(f.status, { 'content-type': f.content_type ?? 'text/plain; charset=utf-8' }).end(f.body);
    } else {
      sendJson(res, f.status, { error: f.error ?? `The demo station was told to answer ${f.status}.` });
    }
    return true;
  }
}
