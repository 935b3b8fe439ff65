import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { cycles, importGraph } from '../tools/imports.ts';

const src = fileURLToPath(new URL('../src', import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), 'demo-imports-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function tree(name: string, files: Record<string, string>): string {
  const root = join(scratch, name);
  for (const [file, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, file)), { recursive: true });
    writeFileSync(join(root, file), text);
  }
  return root;
}

describe('import cycles', () => {
  test('the scan finds cycles made by type imports, re-exports and deeper folders', () => {
    const cases: [string, Record<string, string>, string[][]][] = [
      ['none', {
        'a.ts': "import { b } from './b.ts';\nimport { readFileSync } from 'node:fs';",
        'b.ts': "export const b = 1;\n// import { a } from './a.ts'",
      }, []],
      ['through a type import', {
        'a.ts': "import type { B } from './b.ts';\nexport type A = 1;",
        'b.ts': "import { type A } from './a.ts';\nexport type B = A;",
      }, [['a.ts', 'b.ts', 'a.ts']]],
      ['through a re-export and a folder', {
        'core/x.ts': "export * from '../areas/y.ts';",
        'areas/y.ts': "export type { X } from '../core/x.ts';",
        'z.ts': "import '../z-outside.ts';\nimport './core/x.ts';",
      }, [['areas/y.ts', 'core/x.ts', 'areas/y.ts']]],
      ['three modules and one importing itself', {
        'a.ts': "import './b.ts';", 'b.ts': "import './c.ts';", 'c.ts': "import('./a.ts');",
        's.ts': "import type { S } from './s.ts';",
      }, [['a.ts', 'b.ts', 'c.ts', 'a.ts'], ['s.ts', 's.ts']]],
    ];
    for (const [what, files, expected] of cases) {
      const found = cycles(importGraph(tree(what.replaceAll(' ', '-'), files)));
      assert.deepEqual(found.sort(), expected.sort(), what);
    }
  });

  test('the demo station has none, and its layers point one way', () => {
    const graph = importGraph(src);
    assert.ok(graph.size > 15 && graph.has('areas/studio.ts'), 'the scan sees the sources');
    assert.deepEqual(cycles(graph), []);
    for (const [file, targets] of graph) {
      // The core serves every area and knows none; the areas know nothing of how they are put together.
      if (file.startsWith('core/')) {
        for (const t of targets) assert.ok(t.startsWith('core/') || t === 'contract.ts', `${file} imports ${t}`);
      }
      if (file.startsWith('areas/')) {
        for (const t of targets) assert.ok(!['areas.ts', 'station.ts', 'main.ts'].includes(t), `${file} imports ${t}`);
      }
    }
  });
});
