// A stand-in for the program's host, for the interface in Chromium: the
// station shelf in memory, sign-in against a real (demo) station, and the
// relay that streams each answer's body back over a channel. It answers the
// page's bridge requests (POST /__ipc/{command}) exactly where the program
// would, so the interface runs as it does inside the program.
import type { Page, Route } from 'playwright-core';
import { contract } from '../../../demo-station/src/contract.ts';
import { checkAddress } from '../src/frame/connect/address.ts';

interface Shelved {
  id: string;
  url: string;
  label: string | null;
  name: string | null;
  who: string | null;
  version: string | null;
  kept: 'keychain' | null;
}

type Args = Record<string, any>;
type Raw = { body: Buffer; headers: Record<string, string> };

const NOT_LISTED = 'That station is not in the list.';
const NO_ANSWER = 'No station answered at that address.';
const MOVED = 'This window has moved to another station.';

class Failure {
  constructor(readonly text: string) {}
}

function clean(url: unknown): string {
  const check = checkAddress(String(url ?? ''));
  if (!check.ok) throw new Failure(check.message);
  return check.base;
}

function refusalText(status: number, body: string): string {
  try {
    const answer = JSON.parse(body);
    if (answer && typeof answer.error === 'string') return answer.error;
  } catch {
    // Not JSON: the status says it.
  }
  if (status === 404 || status === 405) return 'That station does not offer staff sign-in yet: use its station key.';
  return `The station answered ${status}.`;
}

export class EmulatedHost {
  next = 1;
  current: string | null = null;
  stations: Shelved[] = [];
  private keys = new Map<string, string>();
  private open = new Map<number, AbortController>();
  private nextRequest = 1;
  /** Every command the page called, in order. */
  readonly calls: string[] = [];

  constructor(private page: Page) {}

  private listed() {
    return { app_version: '1.1.0', current: this.current, stations: this.stations.map((s) => ({ ...s })) };
  }

  private find(id: unknown): Shelved {
    const s = this.stations.find((x) => x.id === id);
    if (!s) throw new Failure(NOT_LISTED);
    return s;
  }

  private here(): Shelved | null {
    return this.stations.find((s) => s.id === this.current) ?? null;
  }

  private keep(url: string, key: string) {
    if (!key) throw new Failure('The key is empty.');
    let s = this.stations.find((x) => x.url === url);
    if (!s) {
      s = { id: `s${this.next++}`, url, label: null, name: null, who: null, version: null, kept: null };
      this.stations.push(s);
    }
    this.keys.set(s.id, key);
    const here = this.here();
    if (!here || !here.kept || here === s) this.current = s.id;
    s.kept = 'keychain';
    s.who = null;
    return { id: s.id, url: s.url, kept: s.kept, current: this.current === s.id };
  }

  private stopAll(): void {
    for (const c of this.open.values()) c.abort();
    this.open.clear();
  }

  private async leave(id: unknown, remove: boolean) {
    if (id === this.current) this.stopAll();
    const s = this.find(id);
    const key = s.kept ? this.keys.get(s.id) : undefined;
    this.keys.delete(s.id);
    s.kept = null;
    s.who = null;
    if (remove) {
      this.stations = this.stations.filter((x) => x !== s);
      if (this.current === s.id) this.current = null;
    }
    if (key && key.length >= 4 && key.startsWith(contract.sign_in_key_prefix)) {
      await fetch(`${s.url}/api/v1/sessions/me`, {
        method: 'DELETE', headers: { authorization: `Bearer ${key}` }, signal: AbortSignal.timeout(5000),
      }).catch(() => undefined);
    }
    return this.listed();
  }

  private async signInRequest(url: string, path: string, body: object): Promise<Response> {
    try {
      return await fetch(url + path, {
        method: 'POST',
        redirect: 'manual',
        headers: { authorization: `Bearer ${contract.sign_in_word}`, 'content-type': 'application/json' },
        body: JSON.stringify(body),
      });
    } catch {
      throw new Failure(NO_ANSWER);
    }
  }

  private async keepSignIn(url: string, res: Response, refusal: string) {
    const body = await res.text().catch(() => '');
    const location = res.headers.get('location');
    if (res.status >= 300 && res.status <= 399 && location) {
      throw new Failure(location.includes(contract.login_marker) ? refusal : refusalText(res.status, body));
    }
    if (res.status !== 201) throw new Failure(refusalText(res.status, body));
    let answer: any;
    try {
      answer = JSON.parse(body);
    } catch {
      throw new Failure('The station\'s answer was not understood.');
    }
    const token = answer?.token;
    if (typeof token !== 'string' || token.length < 4 || !token.startsWith(contract.sign_in_key_prefix)) {
      throw new Failure('The station\'s answer had no sign-in in it.');
    }
    const expires = answer.expires_ms;
    return {
      station: this.keep(url, token),
      account: answer.account ?? null,
      expires_ms: Number.isInteger(expires) && expires >= 0 ? expires : 0,
    };
  }

  private async relay(raw: Raw) {
    const h = raw.headers;
    const id = h['x-station-id'];
    if (!id) throw new Failure('The request names no station.');
    if (id !== this.current) throw new Failure(MOVED);
    const here = this.here();
    const key = here && here.kept ? this.keys.get(here.id) : undefined;
    if (!here || !key) throw new Failure('no station is set up');
    const path = h['x-station-path'] ?? '';
    if (!path.startsWith('/')) throw new Failure(`not a station path: ${path}`);
    const method = (h['x-station-method'] ?? 'GET').toUpperCase();
    const channel = Number(/^__CHANNEL__:(\d+)$/.exec(h['x-station-channel'] ?? '')?.[1]);
    const headers: Record<string, string> = { authorization: `Bearer ${key}` };
    if (h['x-station-content-type']) headers['content-type'] = h['x-station-content-type'];
    const controller = new AbortController();
    const requestId = this.nextRequest++;
    let res: Response;
    try {
      res = await fetch(here.url + path, {
        method, headers, redirect: 'manual', signal: controller.signal,
        body: method === 'GET' || method === 'HEAD' || raw.body.length === 0 ? undefined : new Uint8Array(raw.body),
      });
    } catch {
      throw new Failure('The station did not answer.');
    }
    this.open.set(requestId, controller);
    void this.pump(requestId, channel, res, controller);
    return { id: requestId, status: res.status, status_text: res.statusText, content_type: res.headers.get('content-type') };
  }

  /** Streams a body to the page's channel, as the host does after answering with the head. */
  private async pump(requestId: number, channel: number, res: Response, controller: AbortController): Promise<void> {
    const deliver = (kind: number, data: string) => this.page.evaluate(
      ([c, k, d]) => (window as any).__quillfern_deliver?.(c, k, d) ?? false, [channel, kind, data] as const,
    );
    let last: object = { end: true };
    try {
      // Let the page take the head before the first piece arrives.
      await new Promise((r) => setTimeout(r, 0));
      if (res.body) {
        const reader = res.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          if (!(await deliver(1, Buffer.from(value).toString('base64')))) {
            controller.abort();
            return;
          }
        }
      }
    } catch (e) {
      if (controller.signal.aborted) return;
      last = { error: `the station's answer broke off: ${(e as Error).message}` };
    } finally {
      this.open.delete(requestId);
    }
    await deliver(0, JSON.stringify(last)).catch(() => false);
  }

  /** Runs one host command; `raw` matters only for station_fetch. */
  async command(name: string, args: Args, raw: Raw = { body: Buffer.alloc(0), headers: {} }): Promise<unknown> {
    switch (name) {
      case 'station_info': {
        const here = this.here();
        return here?.kept ? { id: here.id, url: here.url, kept: here.kept, current: true } : null;
      }
      case 'station_last': {
        const here = this.here();
        return here && !here.kept ? here.url : null;
      }
      case 'station_save':
        return this.keep(clean(args.url), String(args.key ?? '').trim());
      case 'station_check': {
        const url = clean(args.url);
        try {
          const res = await fetch(`${url}/api/v1/carts`, {
            redirect: 'manual', headers: { authorization: `Bearer ${String(args.key ?? '').trim()}` },
          });
          await res.body?.cancel();
          const location = res.headers.get('location') ?? '';
          return res.status >= 300 && res.status <= 399 && location.includes(contract.login_marker) ? 401 : res.status;
        } catch {
          throw new Failure(NO_ANSWER);
        }
      }
      case 'stations_list':
        return this.listed();
      case 'stations_switch':
        this.stopAll();
        this.find(args.id);
        this.current = args.id;
        return this.listed();
      case 'stations_rename': {
        const s = this.find(args.id);
        const label = String(args.label ?? '').split(/\s+/).filter(Boolean).join(' ');
        if ([...label].length > 60) throw new Failure('A name here is at most 60 characters.');
        s.label = label || null;
        return this.listed();
      }
      case 'stations_note': {
        if (this.current !== args.id) throw new Failure(MOVED);
        const s = this.find(args.id);
        for (const member of ['name', 'who', 'version'] as const) {
          const value = args[member];
          if (typeof value !== 'string') continue;
          const kept = [...value.trim()].slice(0, 120).join('');
          if (kept) s[member] = kept;
        }
        return this.listed();
      }
      case 'stations_sign_out':
        return this.leave(args.id, false);
      case 'stations_remove':
        return this.leave(args.id, true);
      case 'station_sign_out':
      case 'station_forget':
        if (this.current) await this.leave(this.current, name === 'station_forget');
        return null;
      case 'station_sign_in': {
        const url = clean(args.url);
        const res = await this.signInRequest(url, '/api/v1/sessions', { password: args.password, username: String(args.username).trim() });
        return this.keepSignIn(url, res, 'That username and password do not match an account here.');
      }
      case 'station_code_ask': {
        const url = clean(args.url);
        const res = await this.signInRequest(url, '/api/v1/sessions/code', {
          email: String(args.email).trim(), username: String(args.username).trim(),
        });
        const body = await res.text().catch(() => '');
        if (res.status === 202) return null;
        if (res.status >= 300 && res.status <= 399 && (res.headers.get('location') ?? '').includes(contract.login_marker)) {
          throw new Failure('The station refused that. Check the address and try again.');
        }
        throw new Failure(refusalText(res.status, body));
      }
      case 'station_code_finish': {
        const url = clean(args.url);
        const res = await this.signInRequest(url, '/api/v1/sessions/code/finish', {
          code: String(args.code).trim(), email: String(args.email).trim(), username: String(args.username).trim(),
        });
        return this.keepSignIn(url, res, 'That code does not match, or has run out. Ask for a new one.');
      }
      case 'station_fetch':
        return this.relay(raw);
      case 'station_stop':
        this.open.get(Number(args.id))?.abort();
        this.open.delete(Number(args.id));
        return null;
      case 'open_link':
        return null;
      case 'update_check':
        if (this.updateOffer === null) throw new Failure('not built yet: update_check');
        return this.updateOffer;
      default:
        throw new Failure(`not built yet: ${name}`);
    }
  }

  /** Answers one bridge request. */
  async answer(route: Route, name: string): Promise<void> {
    const request = route.request();
    const headers = request.headers();
    const body = request.postDataBuffer() ?? Buffer.alloc(0);
    this.calls.push(name);
    let args: Args = {};
    if (headers['content-type'] === 'application/json') {
      try {
        args = JSON.parse(body.toString('utf8') || '{}');
      } catch {
        return route.fulfill({ status: 400, body: 'the arguments are not JSON' });
      }
    }
    try {
      const result = await this.command(name, args, { body, headers });
      await route.fulfill({ status: 200, contentType: 'application/json', body: result === null ? '' : JSON.stringify(result) });
    } catch (e) {
      const text = e instanceof Failure ? e.text : `the emulated host failed: ${(e as Error)?.message ?? e}`;
      await route.fulfill({ status: 400, contentType: 'text/plain; charset=utf-8', body: text });
    }
  }

  /** What `update_check` answers; none answers "not built yet", as a host without the updater would. */
  updateOffer: unknown = null;

  /** Changes what the shelf holds of a station, as notes from earlier windows would have. */
  shelve(id: string, values: Partial<Omit<Shelved, 'id' | 'kept'>>): void {
    Object.assign(this.find(id), values);
  }

  /** Ends every relayed answer (the page is going away). */
  close(): void {
    this.stopAll();
  }
}
