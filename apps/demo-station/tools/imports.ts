// The import graph of a folder of TypeScript modules, type imports and
// re-exports included, and the cycles in it. The demo station's modules must
// form none: `npm run imports -w apps/demo-station` prints any it finds.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import ts from 'typescript';

/** Every module under `root`, by its path relative to `root`, with the modules under `root` it imports. */
export function importGraph(root: string): Map<string, string[]> {
  const base = resolve(root);
  const files = (readdirSync(base, { recursive: true }) as string[])
    .filter((f) => /\.(ts|mts)$/.test(f) && !f.endsWith('.d.ts'))
    .map((f) => f.split(sep).join('/'))
    .sort();
  const known = new Set(files);
  const graph = new Map<string, string[]>();
  for (const file of files) {
    const { importedFiles } = ts.preProcessFile(readFileSync(join(base, file), 'utf8'), true, true);
    const targets = importedFiles
      .map((f) => f.fileName)
      .filter((name) => name.startsWith('.'))
      .map((name) => relative(base, resolve(base, dirname(file), name)).split(sep).join('/'))
      .filter((target) => known.has(target));
    graph.set(file, [...new Set(targets)]);
  }
  return graph;
}

/** Each cycle of the graph once, as the modules around it with the first again at the end. */
export function cycles(graph: Map<string, string[]>): string[][] {
  // Tarjan's strongly connected components; each component of more than one
  // module, or a module that imports itself, holds a cycle.
  let next = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[][] = [];

  const visit = (v: string): void => {
    index.set(v, next);
    low.set(v, next++);
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) {
        low.set(v, Math.min(low.get(v)!, index.get(w)!));
      }
    }
    if (low.get(v) !== index.get(v)) return;
    const component: string[] = [];
    let w: string;
    do {
      w = stack.pop()!;
      onStack.delete(w);
      component.push(w);
    } while (w !== v);
    if (component.length > 1 || graph.get(v)?.includes(v)) found.push(loopThrough(graph, new Set(component)));
  };
  for (const v of graph.keys()) if (!index.has(v)) visit(v);
  return found;
}

/** One cycle inside a strongly connected component, from its first module in name order. */
function loopThrough(graph: Map<string, string[]>, component: Set<string>): string[] {
  const start = [...component].sort()[0];
  const path = [start];
  const seen = new Set(path);
  for (;;) {
    const here = path.at(-1)!;
    const onward = (graph.get(here) ?? []).filter((w) => component.has(w)).sort();
    if (onward.includes(start)) return [...path, start];
    const step = onward.find((w) => !seen.has(w)) ?? onward[0];
    if (seen.has(step)) return [...path.slice(path.indexOf(step)), step];
    path.push(step);
    seen.add(step);
  }
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(import.meta.filename)) {
  const root = process.argv[2] ?? join(import.meta.dirname, '..', 'src');
  const found = cycles(importGraph(root));
  for (const cycle of found) console.log(cycle.join(' → '));
  console.log(found.length ? `${found.length} import cycle(s) in ${root}` : `no import cycles in ${root}`);
  process.exit(found.length ? 1 : 0);
}
