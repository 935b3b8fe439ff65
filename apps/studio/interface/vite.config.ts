import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import type { Plugin } from 'vite';
import { trimZoneData } from './src/lib/zone-trim.ts';

// The page shows no station time before 2000: the zone data it carries
// starts there (the demo station reads it whole).
const zoneData: Plugin = {
  name: 'quillfern-zone-data',
  enforce: 'pre',
  transform(code, id) {
    if (!/moment-timezone\/data\/packed\/latest\.json(\?|$)/.test(id)) return null;
    return { code: JSON.stringify(trimZoneData(JSON.parse(code), Date.UTC(2000, 0, 1))), map: null };
  },
};

export default defineConfig({
  plugins: [svelte(), zoneData],
  // The page is served from the root of the program's own origin, and by a
  // station from its root.
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    // One script and one style sheet: fewer files to embed and fetch.
    cssCodeSplit: false,
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
});
