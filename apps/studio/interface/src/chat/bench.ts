// For the benchmarks, which drive the real program by WebDriver: each room
// message the socket brings is applied and drawn at once, and the time it
// took is kept. Only a page under automation gets it.
import { timeDrawing } from '../studio/desk/bench';

export interface ChatBench {
  /** Milliseconds to apply and draw each `msg`, in order. */
  draws: number[];
  /** The script, style and layout parts of each draw, three numbers a draw. */
  phases: number[];
}

let bench: ChatBench | null = null;

export function installChatBench(): void {
  if (bench || typeof navigator === 'undefined' || !navigator.webdriver) return;
  bench = { draws: [], phases: [] };
  (window as unknown as { __quillfern_chat_bench?: ChatBench }).__quillfern_chat_bench = bench;
}

/** Runs the message's effect; under the bench, drawn at once and timed. */
export function timedDraw(kind: unknown, apply: () => void): void {
  if (!bench || kind !== 'msg') {
    apply();
    return;
  }
  bench.draws.push(timeDrawing(apply, '[data-feed]', bench.phases));
}
