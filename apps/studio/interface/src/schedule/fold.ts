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

const plainSegment = (block: Block, day: number, from: number, to: number, column = 0): Segment => ({
  block, day, from, to, mode: 'plain', column, columns: 1, size: 1, place: 0, narrow: false,
  covered: [], clear: to - from, labels: [], drawn: true,
});

function segmentsOf(blocks: Block[], midnights: number[]): Segment[] {
  const out: Segment[] = [];
  for (const block of blocks) {
    if (block.kind === 'automation') continue;
    for (let day = 0; day < 7; day++) {
      const from = Math.max(block.start, midnights[day]);
      const to = Math.min(block.end, midnights[day + 1]);
      if (from >= to) continue;
      out.push(plainSegment(block, day, from, to));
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

/** Parts merged where they overlap or meet (sorts `parts`). */
function merge(parts: [number, number][]): [number, number][] {
  parts.sort((a, b) => a[0] - b[0]);
  const out: [number, number][] = [];
  for (const p of parts) {
    const last = out[out.length - 1];
    if (last && p[0] <= last[1]) last[1] = Math.max(last[1], p[1]);
    else out.push([p[0], p[1]]);
  }
  return out;
}

/** The parts of `s` that the first `count` segments of `order` cover, merged. */
function coveredBy(s: Segment, order: Segment[], count: number): [number, number][] {
  const parts: [number, number][] = [];
  for (let j = 0; j < count; j++) {
    const f = order[j];
    if (f.from < s.to && s.from < f.to) parts.push([Math.max(f.from, s.from), Math.min(f.to, s.to)]);
  }
  return merge(parts);
}

/** Whether a segment after the i-th of `order` overlaps it. */
function overlappedBehind(order: Segment[], i: number): boolean {
  const s = order[i];
  for (let j = i + 1; j < order.length; j++) if (order[j].from < s.to && s.from < order[j].to) return true;
  return false;
}

/** How long the top of a segment stays uncovered. */
const clearTop = (s: Segment, covered: [number, number][]) => (covered.length ? covered[0][0] - s.from : s.to - s.from);

function episodeFirst(a: Segment, b: Segment): number {
  return b.block.start - a.block.start || (b.block.number ?? 0) - (a.block.number ?? 0) || byId(b.block, a.block);
}

const earliest = (a: Segment, b: Segment) => a.block.start - b.block.start || byId(a.block, b.block);

/** Episodes before rule dates; episodes the latest start first, rule dates the earliest first. */
const preferred = (a: Segment, b: Segment) => {
  const ea = a.block.kind === 'episode';
  const eb = b.block.kind === 'episode';
  if (ea !== eb) return ea ? -1 : 1;
  return ea ? episodeFirst(a, b) : earliest(a, b);
};

/**
 * Front to back: first the selected segment, else the episode on air (of
 * those running, the one that starts latest), then again and again the
 * preferred one of those whose top stays clear for an hour (of all left when
 * none does). The candidates are kept in the preferred order, so each pick
 * is the first that qualifies.
 */
export function frontToBack(cluster: Segment[], ask: FoldAsk): Segment[] {
  const list = [...cluster].sort(preferred);
  const n = list.length;
  // Where each segment is first covered by those placed so far.
  const firstCovered = list.map((s) => s.to);
  const placed: Segment[] = [];
  const done: boolean[] = new Array(n).fill(false);
  for (let k = 0; k < n; k++) {
    let roomy = false;
    for (let i = 0; i < n && !roomy; i++) roomy = !done[i] && firstCovered[i] - list[i].from >= HOUR;
    let at = -1;
    if (k === 0) {
      for (let i = 0; i < n && at < 0; i++) {
        if (list[i].block.id === ask.selected && (!roomy || firstCovered[i] - list[i].from >= HOUR)) at = i;
      }
      for (let i = 0; i < n && at < 0; i++) {
        const b = list[i].block;
        if (b.kind === 'episode' && b.start <= ask.now && ask.now < b.end && (!roomy || firstCovered[i] - list[i].from >= HOUR)) at = i;
      }
    }
    for (let i = 0; i < n && at < 0; i++) {
      if (!done[i] && (!roomy || firstCovered[i] - list[i].from >= HOUR)) at = i;
    }
    const next = list[at];
    done[at] = true;
    placed.push(next);
    for (let i = 0; i < n; i++) {
      const s = list[i];
      if (!done[i] && next.from < s.to && s.from < next.to) firstCovered[i] = Math.min(firstCovered[i], Math.max(next.from, s.from));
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
    s.covered = coveredBy(s, order, i);
    const top = clearTop(s, s.covered);
    s.mode = s.covered.length === 0 ? 'open' : top >= HOUR ? 'under' : 'tab';
    s.clear = top;
    s.narrow = overlappedBehind(order, i);
    const long = uncovered(s).filter(([a, b]) => b - a >= 30 * MINUTE).map(([a]) => a);
    s.labels = s.mode === 'tab' ? long.slice(0, 2) : s.mode === 'under' ? long.filter((a) => a > s.from).slice(0, 1) : [];
  });
  // Count markers: wherever three or more meet.
  const ends: number[] = [];
  for (const s of cluster) ends.push(s.from, s.to);
  ends.sort((a, b) => a - b);
  const cuts = ends.filter((t, i) => i === 0 || t !== ends[i - 1]);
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
    const here: Segment[] = [];
    for (const s of order) if (s.from < b && a < s.to) here.push(s);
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

/** Each segment's column: the first whose last segment has ended by its start. Returns how many. */
function columnsOf(cluster: Segment[]): number {
  const ends: number[] = [];
  for (const s of cluster) {
    let c = ends.findIndex((e) => e <= s.from);
    if (c < 0) c = ends.push(0) - 1;
    ends[c] = s.to;
    s.column = c;
  }
  return ends.length;
}

/** What a cluster's layout depends on besides its segments. */
function clusterKey(cluster: Segment[], columns: number, ask: FoldAsk): string {
  if (lanesAllowed(ask, columns)) return 'lanes';
  // Folds: the selected block when it is here, and the episodes on air.
  let key = 'fold';
  for (const s of cluster) {
    if (s.block.id === ask.selected) key += `|sel:${s.block.id}`;
    if (s.block.kind === 'episode' && s.block.start <= ask.now && ask.now < s.block.end) key += `|air:${s.block.id}`;
  }
  return key;
}

interface Folded { key: string; segments: Segment[]; markers: Marker[] }

// The last list of blocks' segments and clusters, worked out once; each
// cluster's layout kept for the selection and now it was made for, so that
// a new selection lays out again only the clusters it leaves and enters.
// The layout a cluster had before is kept too: a selection that leaves a
// cluster gives it back the layout it had without one, as it was.
interface Prepared {
  blocks: Block[];
  midnights: string;
  clusters: Segment[][];
  columns: number[];
  folded: (Folded | undefined)[];
  before: (Folded | undefined)[];
}
let prepared: Prepared | null = null;

export function foldLayout(blocks: Block[], ask: FoldAsk): Layout {
  const midnights = ask.midnights.join(',');
  let p = prepared;
  if (!p || p.blocks !== blocks || p.midnights !== midnights) {
    const clusters = clustersOf(segmentsOf(blocks, ask.midnights));
    p = { blocks, midnights, clusters, columns: clusters.map(columnsOf), folded: [], before: [] };
    prepared = p;
  }
  const segments: Segment[] = [];
  const markers: Marker[] = [];
  for (let i = 0; i < p.clusters.length; i++) {
    const cluster = p.clusters[i];
    // A segment alone keeps its plain place.
    if (cluster.length === 1) {
      segments.push(cluster[0]);
      continue;
    }
    const columns = p.columns[i];
    const key = clusterKey(cluster, columns, ask);
    let done = p.folded[i];
    const again = p.before[i];
    if (done && done.key !== key && again?.key === key) {
      p.before[i] = done;
      p.folded[i] = done = again;
    } else if (!done || done.key !== key) {
      p.before[i] = done;
      // The first layout takes the cluster's own segments; another takes new ones.
      const fresh = done ? cluster.map((s) => plainSegment(s.block, s.day, s.from, s.to, s.column)) : cluster;
      const own: Marker[] = [];
      if (key === 'lanes') {
        for (const s of fresh) {
          s.mode = 'lane';
          s.columns = columns;
        }
      } else fold(fresh, ask, own);
      done = { key, segments: fresh, markers: own };
      p.folded[i] = done;
    }
    for (const s of done.segments) segments.push(s);
    for (const m of done.markers) markers.push(m);
  }
  return { segments, markers };
}
