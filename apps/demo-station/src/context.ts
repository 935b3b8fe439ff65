// What every route is handed.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Who } from './auth.ts';
import type { Hub } from './events.ts';
import type { Model } from './model.ts';

export interface Config {
  stationKey: string;
  sessionTtlMs: number;
  interfaceDir: string;
  log: (line: string) => void;
}

export interface Ctx {
  req: IncomingMessage;
  res: ServerResponse;
  url: URL;
  model: Model;
  hub: Hub;
  config: Config;
}

export interface Route {
  method: string;
  path: RegExp;
  run(ctx: Ctx, who: Who, match: RegExpMatchArray): void | Promise<void>;
}
