// For the benchmarks, which drive the real program by WebDriver: a way to
// apply a view and draw it, timed in the page. Only a page under automation
// gets it (the program allows automation only when asked to at its start).
import { flushSync } from 'svelte';
import { applyView, tick } from '../../frame/studio.svelte';
import type { StudioView } from '../../lib/records';

export interface DeskBench {
  /** Applies the view, flushes the drawing and forces layout; answers the milliseconds taken. */
  applyAndDraw(view: StudioView): number;
  /** One tick of the studio's 100 ms clock at `now`, drawn with layout forced; answers the milliseconds taken. */
  tickAndDraw(now: number): number;
}

export function installDeskBench(): void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return;
  const bench: DeskBench = {
    applyAndDraw(view) {
      const started = performance.now();
      applyView(view);
      flushSync();
      void document.querySelector('[data-desk], [data-screener]')?.getBoundingClientRect();
      return performance.now() - started;
    },
    tickAndDraw(now) {
      const started = performance.now();
      tick(now);
      flushSync();
      void document.querySelector('main')?.getBoundingClientRect();
      return performance.now() - started;
    },
  };
  (window as unknown as { __quillfern_desk_bench?: DeskBench }).__quillfern_desk_bench = bench;
}
