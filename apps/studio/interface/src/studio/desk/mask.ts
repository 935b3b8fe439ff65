// A glyph of the sheet as a CSS mask image, for the desk's chips: a chip
// that changes its glyph then changes one style property, where swapping a
// <use> would build the symbol's copy again and lay it out, on every view.
// Made from the sheet's own symbol, so the two never differ.

const masks = new Map<string, string>();

/**
 * The `url(…)` of the glyph as a mask image, or null while the sheet does
 * not have it (asked again next time). The chips' glyphs are drawn in
 * currentColor alone, which is all a mask can carry.
 */
export function glyphMask(id: string): string | null {
  const kept = masks.get(id);
  if (kept !== undefined) return kept;
  const symbol = typeof document === 'undefined' ? null : document.getElementById(id);
  if (symbol?.localName !== 'symbol') return null;
  // Only the shape counts in a mask: currentColor is drawn opaque.
  const drawing = symbol.innerHTML.replaceAll('currentColor', '#000');
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${symbol.getAttribute('viewBox') ?? '0 0 16 16'}">${drawing}</svg>`;
  const mask = `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
  masks.set(id, mask);
  return mask;
}
