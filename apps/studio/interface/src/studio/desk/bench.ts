// For the benchmarks, which drive the real program by WebDriver: a way to
// apply a view and draw it, timed in the page. Only a page under automation
// gets it (the program allows automation only when asked to at its start).
import { flushSync } from 'svelte';
import { applyView, tick } from '../../frame/studio.svelte';
import type { StudioView } from '../../lib/records';

export interface DeskBench {
  /**
   * Applies the view, flushes the drawing and forces layout; answers the
   * milliseconds taken. `phases`, when given, gets the script, style and
   * layout parts of them pushed in that order.
   */
  applyAndDraw(view: StudioView, phases?: number[]): number;
  /** One tick of the studio's 100 ms clock at `now`, drawn with layout forced; answers the milliseconds taken. */
  tickAndDraw(now: number, phases?: number[]): number;
}

/** Runs `change`, flushes it and forces style, then layout, of `root`: the milliseconds of it all. */
export function timeDrawing(change: () => void, root: string, phases?: number[]): number {
  const started = performance.now();
  change();
  flushSync();
  const flushed = performance.now();
  const el = document.querySelector(root);
  if (phases && el) void getComputedStyle(el).color;
  const styled = performance.now();
  void el?.getBoundingClientRect();
  const ended = performance.now();
  phases?.push(flushed - started, styled - flushed, ended - styled);
  return ended - started;
}

export function installDeskBench(): void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return;
  const bench: DeskBench = {
    applyAndDraw: (view, phases) => timeDrawing(() => applyView(view), '[data-desk], [data-screener]', phases),
    tickAndDraw: (now, phases) => timeDrawing(() => tick(now), 'main', phases),
  };
  (window as unknown as { __quillfern_desk_bench?: DeskBench }).__quillfern_desk_bench = bench;
}
