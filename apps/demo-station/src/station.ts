// The demo station: an HTTP server on loopback that answers what the studio
// program asks of a station, over an in-memory "Demo FM". This puts the
// parts together: the one store seeded by every area, the clock, the router
// over every area's route tables, and what the areas run while it is up.
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { AREAS, type StationState } from './areas.ts';
import { bearer, identify, type Who } from './areas/sign-in.ts';
import { hubOf } from './areas/studio-events.ts';
import type { Area, Config, Core, Ctx, SeedAt, Started } from './core/area.ts';
import { Clock } from './core/clock.ts';
import { Faults } from './core/faults.ts';
import { Router } from './core/router.ts';
import { listen } from './core/server.ts';
import { Store } from './core/store.ts';
import { STATION_NAME } from './seed.ts';

export type { StationState };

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
  /** Every route the station answers: its area, who may call it, method and path. */
  readonly routes: { area: string; access: string; method: string; path: string }[];
  close(): Promise<void>;
}

/** The whole state as the station starts or is reset: each area's slice in turn. */
export function seedState(now: number, name = STATION_NAME): StationState {
  const at: SeedAt = { now, name };
  const state = {} as Record<string, unknown>;
  for (const area of AREAS as readonly Area<object, object, Who>[]) {
    if (area.seed) Object.assign(state, area.seed(at, state));
  }
  return state as StationState;
}

export async function startDemoStation(options: DemoStationOptions = {}): Promise<DemoStation> {
  const config: Config = {
    stationKey: options.stationKey ?? DEFAULT_STATION_KEY,
    sessionTtlMs: options.sessionTtlMs ?? 30 * 86_400_000,
    interfaceDir: resolve(options.interfaceDir ?? DEFAULT_INTERFACE_DIR),
    log: options.log ?? ((line) => console.log(line)),
  };
  const store = new Store<StationState>((now) => seedState(now, options.name), options.statePath, config.log);
  const clock = new Clock(store, options.tickMs ?? 1000);
  const faults = new Faults();
  const core: Core<StationState> = { store, clock, config };
  const started: Started[] = [];
  for (const area of AREAS as readonly Area<object, object, Who>[]) {
    if (area.start) started.push(area.start(core) ?? {});
  }
  const router = new Router<Who>([...AREAS], (ctx: Ctx<unknown>) => identify(ctx as Ctx<never>, bearer(ctx.req)));
  const reports = () => Object.assign({}, ...started.map((s) => s.report?.() ?? {}));
  const upgrades = started.flatMap((s) => (s.upgrade ? [s.upgrade.bind(s)] : []));
  const { server, port } = await listen({ store, clock, faults, config, router, reports, upgrades }, options.port ?? 0);

  return {
    url: `http://127.0.0.1:${port}`,
    port,
    stationKey: config.stationKey,
    get state() {
      return store.state;
    },
    get streams() {
      return hubOf(store).size;
    },
    routes: router.entries.map(({ area, access, method, path }) => ({ area, access, method, path })),
    close: () => new Promise<void>((done) => {
      for (const s of started) s.close?.();
      clock.close();
      server.close(() => done());
      server.closeAllConnections();
      store.save();
    }),
  };
}
