// What an area is, and what each of its routes is handed. An area is one part
// of the station (sign-in, the studio, carts …): its slice of the state with
// its seed, its routes in tables, the control requests that steer it, and
// anything it runs while the station is up. `areas.ts` lists them.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Duplex } from 'node:stream';
import type { Clock } from './clock.ts';
import type { Faults } from './faults.ts';
import type { Store } from './store.ts';

export interface Config {
  stationKey: string;
  sessionTtlMs: number;
  interfaceDir: string;
  log: (line: string) => void;
}

export type Method = 'GET' | 'HEAD' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

/** What every route is handed. */
export interface Ctx<S> {
  req: IncomingMessage;
  res: ServerResponse;
  url: URL;
  /** The `{name}` parts of the route's path, percent-decoded. */
  params: Record<string, string>;
  store: Store<S>;
  clock: Clock;
  faults: Faults;
  config: Config;
  /** The request body as a JSON object (an empty body is `{}`). */
  body(): Promise<Record<string, unknown>>;
  /** What the areas add to the control API's picture of the state. */
  reports(): Record<string, unknown>;
}

/**
 * One row of a route table: a method and a path, whose `{name}` segments
 * (or parts of one, as in `{slug}.ics`) match any text but "/".
 */
export interface Route<S, Args extends unknown[] = []> {
  method: Method;
  path: string;
  run(ctx: Ctx<S>, ...args: Args): void | Promise<void>;
}

/** Where the area's state starts: the moment of seeding and the station's name. */
export interface SeedAt {
  now: number;
  name: string;
}

/** What the station hands an area that runs something of its own. */
export interface Core<S> {
  store: Store<S>;
  clock: Clock;
  config: Config;
}

export interface Started {
  /** Added to GET /__demo/state. */
  report?(): Record<string, unknown>;
  /** An HTTP upgrade (a WebSocket) for this area: answers true when it took the request. */
  upgrade?(req: IncomingMessage, socket: Duplex, head: Buffer): boolean;
  close?(): void;
}

/**
 * `Own` is the area's slice; `Needs` the slices of earlier areas it reads;
 * `W` who is asking, as the sign-in area tells it.
 */
export interface Area<Own extends object = object, Needs extends object = object, W = unknown> {
  name: string;
  /** The area's slice as the station starts or is reset; earlier areas' slices are there. */
  seed?(at: SeedAt, earlier: Needs): Own;
  /** Routes anyone may call: `/health` and the sign-in requests. */
  open?: Route<Own & Needs>[];
  /** API routes that need a key; the router has checked it and says who holds it. */
  api?: Route<Own & Needs, [who: W]>[];
  /** The area's requests under /__demo/, for tests and demos. */
  controls?: Route<Own & Needs>[];
  /** Runs while the station is up (a hub of streams, a timer). */
  start?(core: Core<Own & Needs>): Started | void;
}

/** Where the control API lives. */
export const CONTROL = '/__demo';

export function isControlPath(path: string): boolean {
  return path === CONTROL || path.startsWith(`${CONTROL}/`);
}
