// The station as the studio's unit tests see it: every request is recorded,
// and each is answered by the test's rule, which may hold an answer back.
import { vi } from 'vitest';
import { stubPage, type Page } from '../lib/test-support';

export interface Sent {
  method: string;
  path: string;
  body: any;
}

export interface Answer {
  status: number;
  body?: unknown;
}

export interface FakeStation {
  page: Page;
  sent: Sent[];
  /** The commands posted to the desk, as their bodies. */
  commands(): any[];
  /** How the next requests are answered; the default answers 200 with `{}`. */
  answer: (sent: Sent) => Answer | Promise<Answer>;
  /** An answer that waits until the test lets it go. */
  hold(): { answer: Promise<Answer>; release(a: Answer): void };
}

export function fakeStation(): FakeStation {
  const page = stubPage('http://127.0.0.1:9/');
  const station: FakeStation = {
    page,
    sent: [],
    commands: () => station.sent.filter((s) => s.path === '/api/v1/desk/commands').map((s) => s.body),
    answer: () => ({ status: 200, body: {} }),
    hold() {
      let release!: (a: Answer) => void;
      const answer = new Promise<Answer>((resolve) => (release = resolve));
      return { answer, release };
    },
  };
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    let body: unknown;
    try {
      body = init.body ? JSON.parse(String(init.body)) : undefined;
    } catch {
      body = init.body;
    }
    const sent = { method: init.method ?? 'GET', path: String(url), body };
    station.sent.push(sent);
    const a = await station.answer(sent);
    const text = a.body === undefined ? '' : typeof a.body === 'string' ? a.body : JSON.stringify(a.body);
    return new Response(a.status === 204 ? null : text, { status: a.status, statusText: 'Status' });
  });
  return station;
}

/** Lets every pending promise run. */
export async function settled(): Promise<void> {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
}
