// The one router: every area's route tables in one list, matched by path and
// method. A path that has routes, but none for this method, answers 405 with
// `Allow`; an API path with none answers 404, after the key is checked, so
// nobody learns the station's paths without one. `{name}` parts are
// percent-decoded, and one that does not decode is refused with 400.
import { api } from '../contract.ts';
import { isControlPath, type Area, type Ctx, type Method } from './area.ts';
import { Refusal } from './http.ts';

/** Who may call a route: anyone, a key holder, or this computer's tools (the control API). */
export type Access = 'open' | 'key' | 'control';

export interface Entry {
  area: string;
  access: Access;
  method: Method;
  path: string;
  pattern: RegExp;
  names: string[];
  run(ctx: Ctx<unknown>, who?: unknown): void | Promise<void>;
}

function compile(path: string): { pattern: RegExp; names: string[] } {
  const names: string[] = [];
  const source = path.split(/(\{[a-z_]+\})/).map((part) => {
    const name = /^\{([a-z_]+)\}$/.exec(part)?.[1];
    if (!name) return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    names.push(name);
    return '([^/]+?)';
  }).join('');
  return { pattern: new RegExp(`^${source}$`), names };
}

function decodeParams(names: string[], match: RegExpExecArray): Record<string, string> {
  const params: Record<string, string> = {};
  names.forEach((name, i) => {
    try {
      params[name] = decodeURIComponent(match[i + 1]);
    } catch {
      throw new Refusal(400, 'That address is not understood.');
    }
  });
  return params;
}

export const isApiPath = (path: string) => path === api || path.startsWith(`${api}/`);

export class Router<W> {
  readonly entries: Entry[] = [];

  constructor(areas: Area<any, any, W>[], private identify: (ctx: Ctx<unknown>) => W) {
    for (const area of areas) {
      this.add(area.name, 'open', area.open);
      this.add(area.name, 'key', area.api);
      this.add(area.name, 'control', area.controls);
    }
  }

  private add(area: string, access: Access, table: { method: Method; path: string; run: Function }[] | undefined): void {
    for (const route of table ?? []) {
      if ((access === 'control') !== isControlPath(route.path)) {
        throw new Error(`${area}: ${route.method} ${route.path} is in the wrong table`);
      }
      const twin = this.entries.find((e) => e.method === route.method && e.path === route.path);
      if (twin) throw new Error(`${route.method} ${route.path} is answered by both ${twin.area} and ${area}`);
      this.entries.push({ area, access, method: route.method, path: route.path, ...compile(route.path), run: route.run as Entry['run'] });
    }
  }

  /** Answers the request when it is for a route, the API or the control API; false otherwise. */
  async answer(ctx: Ctx<unknown>): Promise<boolean> {
    const path = ctx.url.pathname;
    const method = ctx.req.method ?? '';
    const here: [Entry, RegExpExecArray][] = [];
    for (const e of this.entries) {
      const m = e.pattern.exec(path);
      if (m) here.push([e, m]);
    }
    const hit = here.find(([e]) => e.method === method);
    if (hit) {
      const [entry, match] = hit;
      const who = entry.access === 'key' ? this.identify(ctx) : undefined;
      ctx.params = decodeParams(entry.names, match);
      await entry.run(ctx, who);
      return true;
    }
    const control = isControlPath(path);
    if (!here.length && !control && !isApiPath(path)) return false;
    if (!control && isApiPath(path)) this.identify(ctx);
    const said = control ? `The control API has no ${method} ${path}.` : null;
    if (here.length) {
      const allow = [...new Set(here.map(([e]) => e.method))].join(', ');
      throw new Refusal(405, said ?? `${method} is not answered at ${path}.`, undefined, { allow });
    }
    throw new Refusal(404, said ?? `This station has no ${path}.`);
  }
}
