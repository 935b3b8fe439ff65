// The feed draws only the lines in view (and a margin), placed at offsets
// worked out from each line's measured height, or an estimate until it has
// been drawn once; the selected and the focused line are always drawn.

export interface Placed {
  tops: number[];
  total: number;
}

export function place(heights: readonly number[]): Placed {
  const tops = new Array<number>(heights.length);
  let y = 0;
  for (let i = 0; i < heights.length; i++) {
    tops[i] = y;
    y += heights[i];
  }
  return { tops, total: y };
}

/** The first index whose line ends below `y`. */
function firstBelow(p: Placed, heights: readonly number[], y: number): number {
  let lo = 0;
  let hi = heights.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (p.tops[mid] + heights[mid] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The indexes to draw, in order: those within the margin of the view, and the ones always drawn. */
export function inView(
  p: Placed, heights: readonly number[], scrollTop: number, viewHeight: number, margin: number, always: readonly number[],
): number[] {
  const from = firstBelow(p, heights, scrollTop - margin);
  const out: number[] = [];
  for (let i = from; i < heights.length && p.tops[i] < scrollTop + viewHeight + margin; i++) out.push(i);
  const extra = always.filter((i) => i >= 0 && i < heights.length && !out.includes(i));
  return extra.length ? [...out, ...extra].sort((a, b) => a - b) : out;
}
