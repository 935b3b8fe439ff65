// The log editor's pure rules: what each item's line says, the library as
// the "Another track" list groups it, the gaps line and the count of items
// breaking a rule.
import type { GenerateGap, LibraryTrack, LogItem } from '../../lib/records';
import { hhmm, wallTime } from '../../lib/zone';
import { LOG_TEXTS } from './texts';

/** A breach of the US statutory licence, as the station marks it. */
export const isUsBreach = (breach: string) => breach.endsWith('(US)');

/** A length as m:ss. */
export function minSec(ms: number): string {
  const s = Math.max(0, Math.round(ms / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export interface ItemLine {
  time: string;
  title: string;
  artist: string | null;
  /** The category, a middle dot and the length, then the status when not planned. */
  facts: string;
  us: string[];
  others: string[];
  note: string | null;
  /** A planned track: it offers "Another track…" and "Remove". */
  swappable: boolean;
}

export function itemLine(item: LogItem, zone: string): ItemLine {
  const title = item.title || (item.kind === 'cart' ? LOG_TEXTS.aCart : LOG_TEXTS.aTrack);
  const status = item.status && item.status !== 'planned' ? ` · ${item.status}` : '';
  const breaches = item.breaches ?? [];
  return {
    time: hhmm(wallTime(item.planned_at_ms, zone).minutes),
    title,
    artist: item.artist || null,
    facts: `${item.category || item.kind} · ${minSec(item.duration_ms)}${status}`,
    us: breaches.filter(isUsBreach),
    others: breaches.filter((b) => !isUsBreach(b)),
    note: item.note || null,
    swappable: item.status === 'planned' && item.kind === 'track',
  };
}

/** The enabled tracks by category, categories and tracks in name order. */
export function trackGroups(tracks: readonly LibraryTrack[]): { category: string; tracks: { id: string; label: string }[] }[] {
  const by = new Map<string, LibraryTrack[]>();
  for (const t of tracks) {
    if (!t.enabled) continue;
    const list = by.get(t.category) ?? [];
    list.push(t);
    by.set(t.category, list);
  }
  const order = (a: string, b: string) => a.localeCompare(b, 'en-GB');
  return [...by.keys()].sort(order).map((category) => ({
    category,
    tracks: by.get(category)!
      .sort((a, b) => order(a.title, b.title) || order(a.artist, b.artist))
      .map((t) => ({ id: t.id, label: `${t.title} — ${t.artist}` })),
  }));
}

/** "3 break a rule", "1 breaks a rule", or "Rules kept". */
export function breachCount(items: readonly LogItem[]): string {
  const n = items.filter((i) => (i.breaches ?? []).length > 0).length;
  if (n === 0) return LOG_TEXTS.rulesKept;
  return `${n} ${n === 1 ? 'breaks' : 'break'} a rule`;
}

/** The slots the generator left empty, or null when it filled them all. */
export function gapsLine(gaps: readonly GenerateGap[], zone: string): string | null {
  if (gaps.length === 0) return null;
  const each = gaps.map((g) => `${hhmm(wallTime(g.at_ms, zone).minutes)} slot ${g.slot + 1}: ${g.reason}`);
  return `${LOG_TEXTS.gapsLead} ${each.join('; ')}`;
}

/** A refusal that may be accepted: the station names `force` in it. */
export const mentionsForce = (message: string) => /\bforce\b/.test(message);

/** Generation runs from the later of the block's start and now to its end; null once it has ended. */
export function generateSpan(start: number, end: number, now: number): { from_ms: number; to_ms: number } | null {
  if (end <= now) return null;
  return { from_ms: Math.max(start, now), to_ms: end };
}
