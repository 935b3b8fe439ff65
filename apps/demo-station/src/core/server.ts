// The HTTP server and the road of every request: the loopback Host check,
// the body-size gate, the control API's cross-site check, armed faults, the
// router, and the built interface for every other path. A request that
// cannot be answered gets the station's refusal, never a stack trace; only a
// fault of the station itself is logged with one, and answers 500.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Duplex } from 'node:stream';
import { isControlPath, type Config, type Ctx } from './area.ts';
import type { Clock } from './clock.ts';
import type { Faults } from './faults.ts';
import { allowLoopbackOrigin, loopbackHost, refuseCrossSite } from './guard.ts';
import { bodyLimit, isLoopback, readJson, Refusal, sendEmpty, sendRefusal, tooLarge } from './http.ts';
import type { Router } from './router.ts';
import { serveInterface } from './static.ts';
import type { Store } from './store.ts';

export interface Parts {
  store: Store<unknown>;
  clock: Clock;
  faults: Faults;
  config: Config;
  router: Router<unknown>;
  reports(): Record<string, unknown>;
  /** The areas' WebSocket upgrades, tried in turn. */
  upgrades?: ((req: IncomingMessage, socket: Duplex, head: Buffer) => boolean)[];
}

function target(req: IncomingMessage): URL {
  const host = loopbackHost(req.headers.host);
  // Only a path: an absolute address would name a host of its own.
  const path = req.url ?? '';
  if (!path.startsWith('/')) throw new Refusal(400, 'That address is not understood.');
  try {
    return new URL(`http://${host}${path}`);
  } catch {
    throw new Refusal(400, 'That address is not understood.');
  }
}

async function handle(parts: Parts, req: IncomingMessage, res: ServerResponse): Promise<void> {
  if (!isLoopback(req.socket.remoteAddress)) throw new Refusal(403, 'This station answers this computer only.');
  const url = target(req);
  const length = req.headers['content-length'];
  const limit = bodyLimit(url.pathname);
  if (length !== undefined && Number(length) > limit) throw tooLarge();
  const control = isControlPath(url.pathname);
  if (control) refuseCrossSite(req, url.origin);
  else allowLoopbackOrigin(req, res);
  if (req.method === 'OPTIONS' && !control) return sendEmpty(res);

  let body: Promise<Record<string, unknown>> | null = null;
  const ctx: Ctx<unknown> = {
    req, res, url, params: {},
    store: parts.store, clock: parts.clock, faults: parts.faults, config: parts.config,
    body: () => (body ??= readJson(req, limit)),
    reports: parts.reports,
  };
  if (!control && await parts.faults.apply(url, res)) return;
  if (await parts.router.answer(ctx)) return;
  serveInterface(ctx);
}

/** Listens on 127.0.0.1 only: the station has a fixed key and an open control API. */
export async function listen(parts: Parts, port: number): Promise<{ server: Server; port: number }> {
  const server = createServer((req, res) => {
    handle(parts, req, res).catch((e: unknown) => {
      const refusal = e instanceof Refusal ? e : new Refusal(500, 'The demo station failed on that request.');
      if (!(e instanceof Refusal)) parts.config.log(`error on ${req.method} ${req.url}: ${(e as Error)?.stack ?? e}`);
      if (res.headersSent) res.destroy();
      else sendRefusal(res, refusal);
    });
  });
  // An idle connection is left for the client to close. Closing it here after
  // Node's 5 s races a client on a loaded machine that sends its next request
  // on it as it goes, which fails that request with nothing received.
  server.keepAliveTimeout = 65_000;
  // An upgrade passes the same loopback checks as any request; one no area takes is refused.
  server.on('upgrade', (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    socket.on('error', () => socket.destroy());
    try {
      if (!isLoopback(req.socket.remoteAddress)) throw new Refusal(403, 'This station answers this computer only.');
      loopbackHost(req.headers.host);
      if ((parts.upgrades ?? []).some((take) => take(req, socket, head))) return;
    } catch {
      // Refused below.
    }
    socket.end('HTTP/1.1 400 Bad Request\r\nconnection: close\r\ncontent-length: 0\r\n\r\n');
  });
  await new Promise<void>((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done());
  });
  return { server, port: (server.address() as AddressInfo).port };
}
