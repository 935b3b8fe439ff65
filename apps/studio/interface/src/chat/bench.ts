// For the benchmarks, which drive the real program by WebDriver: each room
// message the socket brings is applied and drawn at once, and the time it
// took is kept. Only a page under automation gets it.
import { flushSync } from 'svelte';

export interface ChatBench {
  /** Milliseconds to apply and draw each `msg`, in order. */
  draws: number[];
}

let bench: ChatBench | null = null;

export function installChatBench(): void {
  if (bench || typeof navigator === 'undefined' || !navigator.webdriver) return;
  bench = { draws: [] };
  (window as unknown as { __quillfern_chat_bench?: ChatBench }).__quillfern_chat_bench = bench;
}

/** Runs the message's effect; under the bench, drawn at once and timed. */
export function timedDraw(kind: unknown, apply: () => void): void {
  if (!bench || kind !== 'msg') {
    apply();
    return;
  }
  const started = performance.now();
  apply();
  flushSync();
  void document.querySelector('[data-feed]')?.getBoundingClientRect();
  bench.draws.push(performance.now() - started);
}
