// Test-only pages: the interface built again with pages that mount parts
// whose places in the app are not built yet (the rule dialog), into a
// folder of their own, so nothing of them reaches the program.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

const root = resolve(import.meta.dirname, '..');

let built: Promise<string> | null = null;

/** Builds the app with its test pages, once a run; answers the folder. */
export function buildTestPages(): Promise<string> {
  built ??= buildInto(mkdtempSync(join(tmpdir(), 'qf-pages-')));
  return built;
}

async function buildInto(out: string): Promise<string> {
  await build({
    root,
    configFile: join(root, 'vite.config.ts'),
    logLevel: 'error',
    build: {
      outDir: out,
      emptyOutDir: true,
      rollupOptions: {
        input: {
          index: join(root, 'index.html'), rule: join(root, 'browser/pages/rule.html'),
          'show-source': join(root, 'browser/pages/show-source.html'),
        },
      },
    },
  });
  return out;
}

/** The rule dialog's test page, for a show. */
export const RULE_PAGE = '/browser/pages/rule.html';

/** The show editor's "Comes from" field's test page, for a show (?show=slug&name=Name). */
export const SHOW_SOURCE_PAGE = '/browser/pages/show-source.html';
