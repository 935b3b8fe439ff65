// For `make bench`, which drives the real program by WebDriver: Needs you
// filled with many entries (held messages counting down among them), then
// the studio clock's 100 ms tick and one applied `mod_item`, each drawn at
// once and timed. Only a page under automation gets it.
import { flushSync } from 'svelte';
import { studio } from '../frame/studio.svelte';
import { chat } from './chat.svelte';
import { whole } from '../lib/whole';
import { apply } from './messages';
import { timeDrawing } from '../studio/desk/bench';

function line(id: number, at: number) {
  return {
    id, server_ms: at, body: `Message ${id} for the bench`, kind: null, featured: false, pinned: false, reply_to: null,
    state: 'visible', attachment: null, author: { id: `acct-${id % 97}`, name: `Chatter ${id % 97}`, avatar: null, standing: 'member', guest: false },
  };
}

function report(n: number, at: number) {
  return {
    id: `bench-${n}`, kind: 'report', status: 'open', created_ms: at - n * 1000, due_ms: n % 10 === 0 ? at + n * 60_000 : null,
    reason: 'spam', count: 1, message: line(1_000_000 + n, at - n * 1000), picture: false, attachment: null,
    account: { id: `acct-${n % 97}`, name: `Chatter ${n % 97}`, since_ms: at - 86_400_000, guest: false, restricted: null, avatar: null },
    detail: 'Keeps posting the same thing.', automated: null, contact: null, location: null,
  };
}

const timed = (run: () => void, phases?: number[]) => timeDrawing(run, '[data-panel="screener.needs"]', phases);

export function installNeedsBench(): void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return;
  (window as unknown as Record<string, unknown>).__quillfern_needs_bench = {
    /** `total` entries, `held` of them held messages releasing within the next ten minutes. */
    fill(total: number, held: number): number {
      const now = Date.now() + chat.skew;
      const items = Array.from({ length: total - held }, (_, i) => report(i, now));
      const holds = Array.from({ length: held }, (_, i) => ({
        m: line(2_000_000 + i, now - i * 500), why: 'Held: a new account.', flagged: null, release_at_ms: now + 60_000 + i * 1000,
      }));
      chat.moderation = whole({ ...chat.moderation, items, held: holds, avatars: [] });
      flushSync();
      return Number(document.querySelector('[data-needs-list]')?.getAttribute('data-count') ?? 0);
    },
    tick(times: number, phases?: number[]): number[] {
      return Array.from({ length: times }, () => timed(() => (studio.now += 100), phases));
    },
    item(times: number, phases?: number[]): number[] {
      return Array.from({ length: times }, (_, i) => timed(() => apply({ t: 'mod_item', item: report(5000 + i, Date.now()) }), phases));
    },
  };
}
