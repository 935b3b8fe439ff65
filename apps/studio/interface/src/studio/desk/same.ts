// Keeping what the desk drew while it says the same: every view is a new
// object, and what says the same is not drawn again.

/**
 * Whether two records say the same as JSON would tell it (members that are
 * undefined or functions do not count, nor does their order), compared in
 * place: it stops at the first difference and builds no text, which matters
 * on every view.
 */
export function alike(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) {
    // JSON writes a number that is not finite as null.
    return typeof a === 'number' && typeof b === 'number' && !Number.isFinite(a) && !Number.isFinite(b);
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!alike(a[i], b[i])) return false;
    return true;
  }
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let count = 0;
  for (const key of Object.keys(x)) {
    const value = x[key];
    if (value === undefined || typeof value === 'function') continue;
    count++;
    if (!alike(value, y[key])) return false;
  }
  for (const key of Object.keys(y)) {
    const value = y[key];
    if (value !== undefined && typeof value !== 'function') count--;
  }
  return count === 0;
}

/** Items as drawn before, each by its key, while they say the same: a new view redraws only the items that changed. */
export class SameItems<T> {
  private drawn = new Map<string | number, T>();

  constructor(private key: (item: T) => string | number) {}

  keep(items: T[]): T[] {
    const next = new Map<string | number, T>();
    const kept = items.map((item) => {
      const was = this.drawn.get(this.key(item));
      const same = was !== undefined && alike(was, item) ? was : item;
      next.set(this.key(item), same);
      return same;
    });
    this.drawn = next;
    return kept;
  }
}
