// The demo station: an HTTP server on loopback that answers what the studio
// program asks of a station, over an in-memory "Demo FM".
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { HealthAnswer } from '../../studio/interface/src/lib/records.ts';
import { bearer, identify, sessionRoutes, signIn } from './auth.ts';
import type { Config, Ctx, Route } from './context.ts';
import { api, contract } from './contract.ts';
import { control } from './control.ts';
import { Hub } from './events.ts';
import { Faults } from './faults.ts';
import { isLoopback, Refusal, sendEmpty, sendJson, sendRefusal } from './http.ts';
import { Model } from './model.ts';
import type { StationState } from './state.ts';
import { serveInterface } from './static.ts';
import { studioRoutes } from './studio.ts';

export const DEFAULT_STATION_KEY = 'demo-fm-station-key';
export const DEFAULT_INTERFACE_DIR = fileURLToPath(new URL('../../studio/interface/dist', import.meta.url));

export interface DemoStationOptions {
  /** 0, the default, takes any free port. */
  port?: number;
  stationKey?: string;
  /** The station's name, "Demo FM" unless given; a second station for switching takes another. */
  name?: string;
  /** A JSON file that keeps the state across restarts. */
  statePath?: string;
  /** How often the clock pushes a fresh view to every stream; 0 never. */
  tickMs?: number;
  /** How long an issued key lasts. */
  sessionTtlMs?: number;
  interfaceDir?: string;
  log?: (line: string) => void;
}

export interface DemoStation {
  url: string;
  port: number;
  stationKey: string;
  readonly state: StationState;
  /** Number of open studio events streams. */
  readonly streams: number;
  close(): Promise<void>;
}

const ROUTES: Route[] = [...sessionRoutes, ...studioRoutes];
const SIGN_INS: Record<string, 'password' | 'code' | 'finish'> = {
  '/sessions': 'password', '/sessions/code': 'code', '/sessions/code/finish': 'finish',
};

async function answerApi(ctx: Ctx, sub: string): Promise<void> {
  if (ctx.req.method === 'POST' && SIGN_INS[sub]) return signIn(ctx, SIGN_INS[sub]);
  const who = identify(ctx.model, ctx.config, bearer(ctx.req));
  let pathKnown = false;
  for (const route of ROUTES) {
    const m = route.path.exec(sub);
    if (!m) continue;
    pathKnown = true;
    if (route.method === ctx.req.method) return route.run(ctx, who, m);
  }
  if (pathKnown || SIGN_INS[sub]) throw new Refusal(405, `${ctx.req.method} is not answered at ${ctx.url.pathname}.`);
  throw new Refusal(404, `This station has no ${ctx.url.pathname}.`);
}

/** Lets a page served from another loopback port (a dev server) call the station. */
function allowLoopbackOrigin(req: IncomingMessage, res: ServerResponse): void {
  const origin = req.headers.origin;
  if (!origin) return;
  try {
    const host = new URL(origin).hostname;
    if (!['127.0.0.1', 'localhost', '[::1]'].includes(host)) return;
  } catch {
    return;
  }
  res.setHeader('access-control-allow-origin', origin);
  res.setHeader('access-control-allow-headers', 'authorization, content-type, x-quillfern-actor');
  res.setHeader('access-control-allow-methods', 'GET, POST, PUT, PATCH, DELETE');
  res.setHeader('vary', 'origin');
}

export async function startDemoStation(options: DemoStationOptions = {}): Promise<DemoStation> {
  const config: Config = {
    stationKey: options.stationKey ?? DEFAULT_STATION_KEY,
    sessionTtlMs: options.sessionTtlMs ?? 30 * 86_400_000,
    interfaceDir: resolve(options.interfaceDir ?? DEFAULT_INTERFACE_DIR),
    log: options.log ?? ((line) => console.log(line)),
  };
  const model = new Model(options.statePath, options.name);
  const hub = new Hub(model, config, options.tickMs ?? 1000);
  const faults = new Faults();

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', `http://${req.headers.host ?? '127.0.0.1'}`);
    const ctx: Ctx = { req, res, url, model, hub, config };
    allowLoopbackOrigin(req, res);
    if (req.method === 'OPTIONS') return sendEmpty(res);
    if (url.pathname.startsWith('/__demo/')) {
      if (!isLoopback(req.socket.remoteAddress)) throw new Refusal(403, 'The control API answers this computer only.');
      return control(ctx, faults);
    }
    if (await faults.apply(ctx)) return;
    if (url.pathname === contract.health_path) {
      const health: HealthAnswer = { version: model.state.version, station: model.state.view.station };
      return sendJson(res, 200, health);
    }
    if (url.pathname === api || url.pathname.startsWith(`${api}/`)) return answerApi(ctx, url.pathname.slice(api.length));
    return serveInterface(ctx);
  }

  const server = createServer((req, res) => {
    handle(req, res).catch((e: unknown) => {
      const refusal = e instanceof Refusal ? e : new Refusal(500, 'The demo station failed on that request.');
      if (!(e instanceof Refusal)) config.log(`error on ${req.method} ${req.url}: ${(e as Error)?.stack ?? e}`);
      if (res.headersSent) res.destroy();
      else sendRefusal(res, refusal);
    });
  });

  await new Promise<void>((done, fail) => {
    server.once('error', fail);
    // Loopback only: the station has a fixed key and an open control API.
    server.listen(options.port ?? 0, '127.0.0.1', () => done());
  });
  const { port } = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${port}`,
    port,
    stationKey: config.stationKey,
    get state() {
      return model.state;
    },
    get streams() {
      return hub.size;
    },
    close: () => new Promise<void>((done) => {
      hub.close();
      server.close(() => done());
      server.closeAllConnections();
      model.save();
    }),
  };
}
