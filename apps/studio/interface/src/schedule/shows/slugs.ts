// A show's path from its name: one rule for New show and the show setup.

/** The name lower-cased, accents dropped, every other run made a hyphen, at most 60 characters. */
export function slugOf(name: string): string {
  return name.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase()
    .replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '')
    .slice(0, 60).replace(/-+$/, '');
}

const cut = (slug: string, most: number) => slug.slice(0, most).replace(/-+$/, '');

/**
 * The first free path for a new show: its slug ("show" when the name gives
 * none), else its first 57 characters with -2 to -99, else its first 40
 * characters with the time in base 36. `taken` must be read just before.
 */
export function freeSlug(name: string, taken: ReadonlySet<string>, now: number): string {
  const base = slugOf(name) || 'show';
  if (!taken.has(base)) return base;
  const stem = cut(base, 57);
  for (let n = 2; n <= 99; n++) {
    if (!taken.has(`${stem}-${n}`)) return `${stem}-${n}`;
  }
  return `${cut(base, 40)}-${Math.floor(now).toString(36)}`;
}
