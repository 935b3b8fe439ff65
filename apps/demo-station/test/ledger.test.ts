import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import type { DemoStation } from '../src/station.ts';
import { start } from './support.ts';

interface Row { method: string; path: string; module: string; served: boolean }

const ROW = /^\| (GET|HEAD|POST|PUT|PATCH|DELETE)(?: \([^)]*\))? \| `([^`]+)` \| `([^`]+)` \| (yes|no) \|$/;

function ledger(): Row[] {
  const text = readFileSync(new URL('../README.md', import.meta.url), 'utf8');
  const section = text.split('## Endpoint ledger')[1]?.split('\n## ')[0] ?? '';
  const lines = section.split('\n').filter((l) => l.startsWith('| ') && !l.startsWith('| Method') && !l.startsWith('|---'));
  return lines.map((line) => {
    const m = ROW.exec(line);
    assert.ok(m, `a ledger row the test does not read: ${line}`);
    return { method: m[1], path: m[2], module: m[3], served: m[4] === 'yes' };
  });
}

/** `{slug}` and `{key_id}` name the same kind of part. */
const shape = (method: string, path: string) => `${method} ${path.replace(/\{[a-z_]+\}/g, '{}')}`;

describe('the endpoint ledger in the README', () => {
  let station: DemoStation;
  before(async () => { station = await start(); });
  after(() => station.close());

  test('every served row is a route of its module, and every API route is a served row', () => {
    const rows = ledger();
    assert.ok(rows.length > 100, 'the ledger lists the program’s calls');
    const seen = new Set<string>();
    for (const r of rows) {
      assert.ok(!seen.has(shape(r.method, r.path)), `${r.method} ${r.path} is in the ledger twice`);
      seen.add(shape(r.method, r.path));
    }
    const routes = station.routes.filter((r) => r.access !== 'control' && r.method !== 'HEAD');
    for (const r of rows.filter((row) => row.served)) {
      const route = routes.find((x) => shape(x.method, x.path) === shape(r.method, r.path));
      assert.ok(route, `the ledger says ${r.method} ${r.path} is served, but no route answers it`);
      assert.equal(route.area, r.module, `${r.method} ${r.path}`);
    }
    for (const route of routes) {
      const row = rows.find((r) => shape(r.method, r.path) === shape(route.method, route.path));
      assert.ok(row?.served, `${route.method} ${route.path} (${route.area}) is served but not a served row of the ledger`);
    }
  });

  test('each module named is an area of its own file, or one still to come', () => {
    const areas = new Set(station.routes.map((r) => r.area));
    for (const { module } of ledger()) {
      assert.match(module, /^[a-z]+(-[a-z]+)*$/, module);
      const file = new URL(`../src/areas/${module}.ts`, import.meta.url);
      assert.equal(existsSync(file), areas.has(module), `${module}: a file exactly when it is registered`);
    }
  });
});
