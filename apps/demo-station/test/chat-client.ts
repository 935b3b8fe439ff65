// A chat socket client for the chat area's tests: a staff session, a hello,
// and the messages as they arrive, taken one type at a time.
import assert from 'node:assert/strict';
import { WebSocket } from 'ws';
import type { DemoStation } from '../src/station.ts';
import { call } from './support.ts';

export class Client {
  ws: WebSocket;
  got: any[] = [];
  closed: Promise<{ code: number; reason: string }>;
  private waiters: (() => void)[] = [];

  constructor(station: DemoStation) {
    this.ws = new WebSocket(`${station.url.replace('http', 'ws')}/api/v1/chat/socket`);
    this.ws.on('message', (d) => {
      this.got.push(JSON.parse(String(d)));
      for (const w of this.waiters.splice(0)) w();
    });
    this.closed = new Promise((done) => this.ws.on('close', (code, reason) => done({ code, reason: String(reason) })));
  }

  opened(): Promise<void> {
    return new Promise((done, fail) => {
      this.ws.once('open', () => done());
      this.ws.once('error', fail);
    });
  }

  async next(t: string): Promise<any> {
    for (;;) {
      const found = this.got.find((m) => m.t === t);
      if (found) {
        this.got.splice(this.got.indexOf(found), 1);
        return found;
      }
      await new Promise<void>((done) => this.waiters.push(done));
    }
  }
}

/** Sessions and welcomed sockets on the station the getter gives (it changes between suites). */
export function chatClients(station: () => DemoStation) {
  async function session(name = 'Ria'): Promise<string> {
    const a = await call(station(), 'POST', '/api/v1/chat/staff/session', { body: { name, role: 'screener' } });
    assert.equal(a.status, 200, a.text);
    return a.json.session;
  }

  async function welcomed(since?: unknown): Promise<{ client: Client; welcome: any }> {
    const client = new Client(station());
    await client.opened();
    client.ws.send(JSON.stringify({ t: 'hello', session: await session(), since }));
    return { client, welcome: await client.next('welcome') };
  }

  return { session, welcomed };
}
