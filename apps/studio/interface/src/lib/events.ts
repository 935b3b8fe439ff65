// The studio events stream: a long GET whose events each carry the whole
// studio view. The loop reconnects one second after any loss, for as long
// as the window watches, and stops for good once the sign-in has ended.
import type { StudioView } from './records';
import { failureText } from './errors';
import { authHeaders, stationBase, stationFetch } from './request';
import { signInHasEnded } from './request-state';

export type LinkState = 'connecting' | 'live' | 'lost';

export const EVENTS_PATH = '/api/v1/studio/events';
export const STREAM_CLOSED = 'the control plane closed the stream';
const RETRY_MS = 1000;

/** Cuts a text event stream into the JSON payloads of its events. */
export class EventSplitter {
  private buffer = '';

  /** Takes the next piece of text; answers the payloads of the events it completed. */
  push(text: string): unknown[] {
    this.buffer += text;
    const payloads: unknown[] = [];
    let cut: number;
    while ((cut = this.buffer.indexOf('\n\n')) >= 0) {
      const event = this.buffer.slice(0, cut);
      this.buffer = this.buffer.slice(cut + 2);
      const data = event
        .split('\n')
        .filter((line) => line.startsWith('data:'))
        .map((line) => line.slice(5).trimStart())
        .join('\n');
      // Comment lines and keep-alives carry no data.
      if (data !== '') payloads.push(JSON.parse(data));
    }
    return payloads;
  }
}

async function refusalReason(response: Response): Promise<string> {
  try {
    const answer = await response.json();
    if (typeof answer?.error === 'string') return answer.error;
  } catch {
    // Not JSON: the status says it.
  }
  return `${response.status} ${response.statusText}`;
}

/** Watches the studio until the returned stop function is called. */
export function watchStudioEvents(
  onView: (view: StudioView) => void,
  onLink: (state: LinkState, reason?: string) => void,
): () => void {
  let stopped = false;
  let controller: AbortController | null = null;
  let wake: (() => void) | null = null;

  async function connectOnce(): Promise<'again' | 'done'> {
    controller = new AbortController();
    onLink('connecting');
    try {
      const response = await stationFetch(stationBase() + EVENTS_PATH, {
        headers: authHeaders(false),
        signal: controller.signal,
      });
      if (response.status < 200 || response.status > 299 || !response.body) {
        const reason = await refusalReason(response);
        if (signInHasEnded()) {
          onLink('lost', reason);
          return 'done';
        }
        throw reason;
      }
      onLink('live');
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      const splitter = new EventSplitter();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        for (const view of splitter.push(decoder.decode(value, { stream: true }))) onView(view as StudioView);
      }
      if (!stopped) onLink('lost', STREAM_CLOSED);
    } catch (failure) {
      if (!stopped) onLink('lost', failureText(failure));
    }
    return 'again';
  }

  async function loop(): Promise<void> {
    while (!stopped) {
      if ((await connectOnce()) === 'done') return;
      if (stopped) return;
      // The same pause after every loss: the desk needs its link back soon.
      await new Promise<void>((resume) => {
        const timer = setTimeout(resume, RETRY_MS);
        wake = () => {
          clearTimeout(timer);
          resume();
        };
      });
      wake = null;
    }
  }

  void loop();
  return () => {
    stopped = true;
    controller?.abort();
    wake?.();
  };
}
