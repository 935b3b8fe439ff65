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

/**
 * Heights of the drawn rows, measured as each changes size; `changed` runs
 * once after each batch of changes. `keyOf` names a row by its element.
 */
export function heightMeter<K>(keyOf: (el: HTMLElement) => K, changed: () => void) {
  const measured = new Map<K, number>();
  let pending = false;
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver((entries) => {
    let any = false;
    for (const e of entries) {
      const el = e.target as HTMLElement;
      const key = keyOf(el);
      const h = el.offsetHeight;
      if (h > 0 && measured.get(key) !== h) {
        measured.set(key, h);
        any = true;
      }
    }
    if (any && !pending) {
      pending = true;
      queueMicrotask(() => {
        pending = false;
        changed();
      });
    }
  });
  return {
    measured,
    /** The action each drawn row takes. */
    measure(node: HTMLElement) {
      observer?.observe(node);
      return { destroy: () => observer?.unobserve(node) };
    },
  };
}
