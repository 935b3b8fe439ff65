// The list of shows: its order, its groups, the count line, the find
// filter, and the words of a finished show; the colour a new show takes and
// the initials on a chip.
import type { Show } from '../../lib/records';
import { shortDate } from '../week';

/** The key a show is sorted by: a leading "The " dropped, accents and case ignored. */
export const sortKey = (name: string) =>
  name.trim().replace(/^the\s+/i, '').normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();

export function byName<T extends { name: string }>(shows: readonly T[]): T[] {
  return [...shows].sort((a, b) => {
    const ka = sortKey(a.name);
    const kb = sortKey(b.name);
    return ka < kb ? -1 : ka > kb ? 1 : a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
  });
}

export type Group = 'coming' | 'none' | 'weekly' | 'finished';

/** Where a show stands: dates to come, none yet, a weekly time (older stations), or finished. */
export function groupOf(show: Show, rules: boolean): Group {
  if (!rules) return show.slot ? 'weekly' : 'none';
  if (show.next_on?.on) return 'coming';
  const reason = show.next_on?.reason;
  return reason === 'once_passed' || reason === 'ended' || reason === 'complete' ? 'finished' : 'none';
}

export function groups(shows: readonly Show[], rules: boolean): Record<Group, Show[]> {
  const out: Record<Group, Show[]> = { coming: [], none: [], weekly: [], finished: [] };
  for (const s of byName(shows)) out[groupOf(s, rules)].push(s);
  return out;
}

export function countLine(g: Record<Group, readonly Show[]>): string {
  return [
    [g.coming.length, 'with dates to come'], [g.none.length, 'with none yet'],
    [g.weekly.length, 'with a weekly time'], [g.finished.length, 'finished'],
  ].filter(([n]) => n !== 0).map(([n, words]) => `${n} ${words}`).join(' · ');
}

/** "Find a show" is offered past this many shows with dates to come. */
export const FIND_FROM = 12;

export const findShows = <T extends { name: string }>(shows: readonly T[], query: string) => {
  const q = query.trim().toLowerCase();
  return q ? shows.filter((s) => s.name.toLowerCase().includes(q)) : [...shows];
};

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** 3 March */
export const dayMonth = (date: string) => `${Number(date.slice(8, 10))} ${MONTHS[Number(date.slice(5, 7)) - 1]}`;

/** "next today", or "next Mon 3 Mar". */
export const nextWords = (on: string, today: string) => `next ${on === today ? 'today' : shortDate(on)}`;

/** Why a finished show has no dates to come. */
export function finishedWhy(show: Show): string {
  const last = show.next_on?.last_on ?? show.rule_words?.last_on ?? null;
  switch (show.next_on?.reason) {
    case 'once_passed':
      return last ? `was once, on ${dayMonth(last)}` : 'was once, and has aired';
    case 'complete': {
      const n = show.rule?.end.kind === 'count' ? show.rule.end.count : null;
      return n === null ? 'its episodes are made' : `its ${n} ${n === 1 ? 'episode is' : 'episodes are'} made`;
    }
    default:
      return last ? `ended ${dayMonth(last)}` : 'its dates have ended';
  }
}

/** A new show's colour: the first slot no show uses, else the count of shows modulo 12, plus 1. */
export function firstFreeColour(shows: readonly { colour_slot: number }[]): number {
  const used = new Set(shows.map((s) => s.colour_slot));
  for (let n = 1; n <= 12; n++) if (!used.has(n)) return n;
  return (shows.length % 12) + 1;
}

const TITLES = /^(dr|mr|mrs|ms|prof)\.?$/i;

/** The first letters of the first and last words, a leading title skipped; "?" for no name. */
export function initials(name: string): string {
  let words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length > 1 && TITLES.test(words[0])) words = words.slice(1);
  if (words.length === 0) return '?';
  const first = [...words[0]][0];
  const last = words.length > 1 ? [...words[words.length - 1]][0] : '';
  return (first + last).toUpperCase();
}

/** A picture's size: KB (at least 1) below 1048576 bytes, else MB with one decimal. */
export function sizeText(bytes: number): string {
  if (bytes >= 1_048_576) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}
