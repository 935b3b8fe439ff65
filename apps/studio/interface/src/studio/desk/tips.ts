// Where a chip's tip goes: below the chip when it fits, else above; never
// wider than 24 rem or the window less 8 px; and clear of the other tips on
// screen by 6 px.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const GAP = 6;
const EDGE = 4;

export const tipWidth = (rem: number, windowWidth: number) => Math.min(24 * rem, windowWidth - 8);

const overlaps = (a: Rect, b: Rect) =>
  a.left < b.left + b.width + GAP && b.left < a.left + a.width + GAP && a.top < b.top + b.height + GAP && b.top < a.top + a.height + GAP;

export function placeTip(chip: Rect, size: { width: number; height: number }, view: { width: number; height: number }, others: Rect[]): Rect {
  const below = chip.top + chip.height + GAP;
  const fitsBelow = below + size.height <= view.height - EDGE;
  const left = Math.max(EDGE, Math.min(chip.left, view.width - size.width - EDGE));
  const place: Rect = { left, top: fitsBelow ? below : Math.max(EDGE, chip.top - GAP - size.height), width: size.width, height: size.height };
  // Step away from each tip in the way, in the direction the tip opened.
  for (let moved = true, rounds = 0; moved && rounds < others.length + 1; rounds++) {
    moved = false;
    for (const other of others) {
      if (!overlaps(place, other)) continue;
      place.top = fitsBelow ? other.top + other.height + GAP : other.top - GAP - size.height;
      moved = true;
    }
  }
  return place;
}
