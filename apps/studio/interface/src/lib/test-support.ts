// Shared by the unit tests: a page to run in (inside the program or a plain
// browser tab), storage that can be told to refuse, and a host double that
// answers `station_fetch` the way the host does.
import { vi } from 'vitest';
import { installHostDouble, type HostDouble } from './host-double';
import type { Head } from './relay';
import { station } from './station.svelte';

export class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  refuse = false;

  get length(): number {
    return this.items.size;
  }
  key(i: number): string | null {
    return [...this.items.keys()][i] ?? null;
  }
  getItem(key: string): string | null {
    if (this.refuse) throw new DOMException('refused', 'SecurityError');
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.refuse) throw new DOMException('full', 'QuotaExceededError');
    this.items.set(key, String(value));
  }
  removeItem(key: string): void {
    if (this.refuse) throw new DOMException('refused', 'SecurityError');
    this.items.delete(key);
  }
  clear(): void {
    this.items.clear();
  }
}

export const INSIDE = 'quillfern://app/index.html';
export const STATION = { id: 's7', url: 'http://127.0.0.1:8123' };

export interface Page {
  local: MemoryStorage;
  session: MemoryStorage;
  opened: unknown[][];
}

/** Loads the page at `href`; inside the program unless the address says otherwise. */
export function stubPage(href = INSIDE): Page {
  const page: Page = { local: new MemoryStorage(), session: new MemoryStorage(), opened: [] };
  vi.stubGlobal('location', new URL(href));
  vi.stubGlobal('localStorage', page.local);
  vi.stubGlobal('sessionStorage', page.session);
  vi.stubGlobal('window', { open: (...args: unknown[]) => page.opened.push(args) });
  station.record = null;
  station.changing = false;
  return page;
}

/** One relayed answer: the head, then the body pieces and the last message. */
export interface Relayed {
  status: number;
  status_text?: string;
  content_type?: string | null;
  pieces?: (string | Uint8Array)[];
  /** The last message: {"end":true} unless given; null sends none (a stream left open). */
  last?: unknown;
}

export interface RelayDouble extends HostDouble {
  /** Every `station_fetch` made: its invoke headers and payload. */
  fetches: { headers: Record<string, string>; body: Uint8Array; channel: string; id: number }[];
  stops: number[];
}

/** The host double with a relay that answers each request with what `answer` makes of it. */
export function installRelay(answer: (headers: Record<string, string>, body: Uint8Array) => Relayed): RelayDouble {
  const host = installHostDouble() as RelayDouble;
  host.fetches = [];
  host.stops = [];
  let nextId = 1;
  host.on('station_stop', ({ id }) => void host.stops.push(id));
  host.on('station_fetch', (_args, raw) => {
    const reply = answer(raw.headers, raw.body);
    const id = nextId++;
    const channel = raw.headers['x-station-channel'];
    host.fetches.push({ headers: raw.headers, body: raw.body, channel, id });
    // Like the host, the body streams after the head is answered.
    setTimeout(() => {
      for (const piece of reply.pieces ?? []) {
        host.send(channel, typeof piece === 'string' ? new TextEncoder().encode(piece) : piece);
      }
      if (reply.last !== null) host.send(channel, reply.last ?? { end: true });
    }, 0);
    const head: Head = { id, status: reply.status, status_text: reply.status_text ?? '', content_type: reply.content_type ?? null };
    return head;
  });
  return host;
}
