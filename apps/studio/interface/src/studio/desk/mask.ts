// A glyph of the sheet as a CSS mask image, for the desk's chips: a chip
// that changes its glyph then changes one style property, where swapping a
// <use> would build the symbol's copy again and lay it out, on every view.
// Made from the sheet's own symbol, so the two never differ.

const masks = new Map<string, string | null>();

/** The `url(…)` of the glyph as a mask image, or null when the sheet does not have it. */
export function glyphMask(id: string): string | null {
  let mask = masks.get(id);
  if (mask !== undefined) return mask;
  mask = null;
  const symbol = typeof document === 'undefined' ? null : document.getElementById(id);
  if (symbol?.localName === 'symbol') {
    // Only the shape counts in a mask: currentColor is drawn opaque.
    const drawing = symbol.innerHTML.replaceAll('currentColor', '#000');
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${symbol.getAttribute('viewBox') ?? '0 0 16 16'}">${drawing}</svg>`;
    mask = `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
  }
  masks.set(id, mask);
  return mask;
}
