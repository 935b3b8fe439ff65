// Keeping what the desk drew while it says the same: every view is a new
// object, and what says the same is not drawn again.
/** Items as drawn before, each by its key, while they say the same: a new view redraws only the items that changed. */
export class SameItems<T> {
  private drawn = new Map<string | number, { said: string; item: T }>();

  constructor(private key: (item: T) => string | number) {}

  keep(items: T[]): T[] {
    const next = new Map<string | number, { said: string; item: T }>();
    const kept = items.map((item) => {
      const said = JSON.stringify(item);
      const was = this.drawn.get(this.key(item));
      const same = was && was.said === said ? was.item : item;
      next.set(this.key(item), { said, item: same });
      return same;
    });
    this.drawn = next;
    return kept;
  }
}
