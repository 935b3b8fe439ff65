// The fold layout: shows that clash in a day stand in lanes where the column
// is wide enough (always in the Day view); otherwise one is open and the
// others fold beside it as tabs, with a count marker where three or more
// meet. Automation takes no part.
import type { Block } from './blocks';
import { HOUR, MINUTE } from './week';

export type Mode = 'plain' | 'lane' | 'open' | 'under' | 'tab';

export interface Segment {
  block: Block;
  day: number;
  from: number;
  to: number;
  mode: Mode;
  /** Lanes: the column and how many. */
  column: number;
  columns: number;
  /** Folds: the size of its cluster and its place in the front-to-back order (0 front). */
  size: number;
  place: number;
  narrow: boolean;
  /** The parts covered by segments in front, merged. */
  covered: [number, number][];
  /** Its uncovered top, in ms. */
  clear: number;
  /** Where its name labels go. */
  labels: number[];
  drawn: boolean;
}

export interface Marker {
  key: string;
  day: number;
  from: number;
  to: number;
  hidden: Block[];
}

export interface Layout {
  segments: Segment[];
  markers: Marker[];
}

export interface FoldAsk {
  /** The 8 midnights of the week. */
  midnights: number[];
  view: 'week' | 'day';
  /** The day column's width in rem (to one decimal). */
  columnRem: number;
  selected: string | null;
  now: number;
}

/** Lanes need 10 rem a column in the Week view. */
export const LANE_REM = 10;

export const lanesAllowed = (ask: Pick<FoldAsk, 'view' | 'columnRem'>, columns: number) =>
  ask.view === 'day' || Math.round(ask.columnRem * 10) / 10 / columns >= LANE_REM;

const byId = (a: Block, b: Block) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

function segmentsOf(blocks: Block[], midnights: number[]): Segment[] {
  const out: Segment[] = [];
  for (const block of blocks) {
    if (block.kind === 'automation') continue;
    for (let day = 0; day < 7; day++) {
      const from = Math.max(block.start, midnights[day]);
      const to = Math.min(block.end, midnights[day + 1]);
      if (from >= to) continue;
      out.push({
        block, day, from, to, mode: 'plain', column: 0, columns: 1, size: 1, place: 0, narrow: false,
        covered: [], clear: to - from, labels: [], drawn: true,
      });
    }
  }
  return out.sort((a, b) => a.day - b.day || a.from - b.from || byId(a.block, b.block));
}

/** Chains of segments that overlap one another, per day. */
export function clustersOf(segments: Segment[]): Segment[][] {
  const clusters: Segment[][] = [];
  let current: Segment[] = [];
  let end = -Infinity;
  let day = -1;
  for (const s of segments) {
    if (current.length && s.day === day && s.from < end) {
      current.push(s);
      end = Math.max(end, s.to);
      continue;
    }
    if (current.length) clusters.push(current);
    current = [s];
    end = s.to;
    day = s.day;
  }
  if (current.length) clusters.push(current);
  return clusters;
}

function merge(parts: [number, number][]): [number, number][] {
  const sorted = [...parts].sort((a, b) => a[0] - b[0]);
  const out: [number, number][] = [];
  for (const p of sorted) {
    const last = out[out.length - 1];
    if (last && p[0] <= last[1]) last[1] = Math.max(last[1], p[1]);
    else out.push([p[0], p[1]]);
  }
  return out;
}

/** The parts of `s` that the segments in `front` cover, merged. */
function coveredBy(s: Segment, front: Segment[]): [number, number][] {
  return merge(front.filter((f) => f.from < s.to && s.from < f.to).map((f) => [Math.max(f.from, s.from), Math.min(f.to, s.to)]));
}

/** How long the top of a segment stays uncovered. */
const clearTop = (s: Segment, covered: [number, number][]) => (covered.length ? covered[0][0] - s.from : s.to - s.from);

function episodeFirst(a: Segment, b: Segment): number {
  return b.block.start - a.block.start || (b.block.number ?? 0) - (a.block.number ?? 0) || byId(b.block, a.block);
}

/** The best of a list by an order, in one pass. */
function best(list: Segment[], before: (a: Segment, b: Segment) => number): Segment | undefined {
  let found: Segment | undefined;
  for (const s of list) if (!found || before(s, found) < 0) found = s;
  return found;
}

const earliest = (a: Segment, b: Segment) => a.block.start - b.block.start || byId(a.block, b.block);

/** The next segment to place, front to back. */
function pick(candidates: Segment[], first: boolean, ask: FoldAsk): Segment {
  if (first) {
    const selected = candidates.find((s) => s.block.id === ask.selected);
    if (selected) return selected;
    // On air by the schedule: of those running, the one that starts latest.
    const onAir = best(candidates.filter((s) => s.block.kind === 'episode' && s.block.start <= ask.now && ask.now < s.block.end), episodeFirst);
    if (onAir) return onAir;
  }
  return best(candidates.filter((s) => s.block.kind === 'episode'), episodeFirst) ?? best(candidates, earliest)!;
}

export function frontToBack(cluster: Segment[], ask: FoldAsk): Segment[] {
  const placed: Segment[] = [];
  const remaining = [...cluster];
  // Where each remaining segment is first covered by those placed so far.
  const firstCovered = new Map<Segment, number>(cluster.map((s) => [s, s.to]));
  while (remaining.length) {
    const roomy = remaining.filter((s) => firstCovered.get(s)! - s.from >= HOUR);
    const next = pick(roomy.length ? roomy : remaining, placed.length === 0, ask);
    placed.push(next);
    remaining.splice(remaining.indexOf(next), 1);
    for (const s of remaining) {
      if (next.from < s.to && s.from < next.to) firstCovered.set(s, Math.min(firstCovered.get(s)!, Math.max(next.from, s.from)));
    }
  }
  return placed;
}

/** The uncovered stretches of a segment. */
function uncovered(s: Segment): [number, number][] {
  const out: [number, number][] = [];
  let at = s.from;
  for (const [a, b] of s.covered) {
    if (a > at) out.push([at, a]);
    at = Math.max(at, b);
  }
  if (at < s.to) out.push([at, s.to]);
  return out;
}

function fold(cluster: Segment[], ask: FoldAsk, markers: Marker[]): void {
  const before = markers.length;
  const order = frontToBack(cluster, ask);
  order.forEach((s, i) => {
    s.place = i;
    s.size = cluster.length;
    s.covered = coveredBy(s, order.slice(0, i));
    const top = clearTop(s, s.covered);
    s.mode = s.covered.length === 0 ? 'open' : top >= HOUR ? 'under' : 'tab';
    s.clear = top;
    s.narrow = order.slice(i + 1).some((b) => b.from < s.to && s.from < b.to);
    const long = uncovered(s).filter(([a, b]) => b - a >= 30 * MINUTE).map(([a]) => a);
    s.labels = s.mode === 'tab' ? long.slice(0, 2) : s.mode === 'under' ? long.filter((a) => a > s.from).slice(0, 1) : [];
  });
  // Count markers: wherever three or more meet.
  const cuts = [...new Set(cluster.flatMap((s) => [s.from, s.to]))].sort((a, b) => a - b);
  const day = cluster[0].day;
  let open: { from: number; to: number; present: Set<Segment>; fronts: Set<Segment> } | null = null;
  const close = () => {
    if (!open) return;
    const present = [...open.present].sort((a, b) => a.place - b.place);
    let hidden = present.filter((s) => !open!.fronts.has(s));
    if (hidden.length < 2) hidden = present.slice(1);
    markers.push({ key: `more:${day}:${open.from}`, day, from: open.from, to: open.to, hidden: hidden.map((s) => s.block) });
    open = null;
  };
  for (let i = 0; i + 1 < cuts.length; i++) {
    const [a, b] = [cuts[i], cuts[i + 1]];
    const here = order.filter((s) => s.from < b && a < s.to);
    if (here.length < 3) {
      close();
      continue;
    }
    if (!open || open.to !== a) {
      close();
      open = { from: a, to: b, present: new Set(), fronts: new Set() };
    }
    open.to = b;
    for (const s of here) open.present.add(s);
    open.fronts.add(here[0]);
  }
  close();
  const ours = markers.slice(before);
  for (const s of order) {
    const underMarkers = s.covered.every(([a, b]) => ours.some((m) => m.from <= a && b <= m.to));
    s.drawn = uncovered(s).length > 0 || (!s.narrow && !(s.covered.length > 0 && underMarkers));
  }
}

export function foldLayout(blocks: Block[], ask: FoldAsk): Layout {
  const segments = segmentsOf(blocks, ask.midnights);
  const markers: Marker[] = [];
  for (const cluster of clustersOf(segments)) {
    if (cluster.length === 1) continue;
    // Columns: each segment the first whose last segment has ended by its start.
    const ends: number[] = [];
    for (const s of cluster) {
      let c = ends.findIndex((e) => e <= s.from);
      if (c < 0) c = ends.push(0) - 1;
      ends[c] = s.to;
      s.column = c;
    }
    if (lanesAllowed(ask, ends.length)) {
      for (const s of cluster) {
        s.mode = 'lane';
        s.columns = ends.length;
      }
      continue;
    }
    fold(cluster, ask, markers);
  }
  return { segments, markers };
}
