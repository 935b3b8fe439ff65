// This window's own rule changes: recorded before each save, so the
// "rule.changed" notice that the save brings back is told apart from
// someone else's change.
import type { Notice } from '../../lib/records';

export interface OwnChange {
  slug: string;
  /** The show's name, for notices that carry no subject. */
  name: string;
  /** Local clock. */
  at: number;
  change: string | null;
}

/** Records older than this are forgotten. */
export const OWN_MS = 20_000;

/** A random UUID; a time-and-random text where the page has none (http to a LAN station). */
export function changeId(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') {
    try {
      return c.randomUUID();
    } catch {
      // Refused outside a secure context: fall through.
    }
  }
  const bytes = new Uint8Array(8);
  if (typeof c?.getRandomValues === 'function') c.getRandomValues(bytes);
  else for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(Math.random() * 256);
  const random = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${Date.now().toString(36)}-${random}`;
}

export class OwnChanges {
  private records: OwnChange[] = [];

  constructor(private readonly now: () => number = Date.now) {}

  private prune(): void {
    const now = this.now();
    this.records = this.records.filter((r) => now - r.at <= OWN_MS);
  }

  /** Before a save. */
  record(slug: string, name: string, change: string | null): OwnChange {
    this.prune();
    const record = { slug, name, at: this.now(), change };
    this.records.push(record);
    return record;
  }

  /** A failed save made no change to recognise. */
  drop(record: OwnChange): void {
    this.records = this.records.filter((r) => r !== record);
  }

  /**
   * Whether the notice is this window's own; the matching record is used
   * up. A notice with a change id matches only that id; one without matches
   * a record without an id, by the show's slug or the end of its title.
   */
  claim(notice: Pick<Notice, 'kind' | 'title' | 'subject' | 'change'>): boolean {
    if (notice.kind !== 'rule.changed') return false;
    this.prune();
    const match = notice.change
      ? this.records.find((r) => r.change === notice.change)
      : this.records.find((r) => r.change === null
        && (r.slug === notice.subject || notice.title.endsWith(` changed when ${r.name} airs.`)));
    if (!match) return false;
    this.drop(match);
    return true;
  }

  clear(): void {
    this.records = [];
  }

  get size(): number {
    this.prune();
    return this.records.length;
  }
}
