// The top bar holds one row at any width from 1280 px, any text size and
// whatever it shows. Its places shorten in a fixed order of priority, the
// least needed first, until the row fits: the bar carries the classes s1 …
// s{STAGES} of every stage taken so far, and each place styles its shorter
// forms against them (style.css: `gone-N` hides a part from stage N, keeping
// it for screen readers; `only-N` shows a short form from stage N). Nothing
// ever wraps, so the main area never moves when a place changes.
//
//  1  the station's differing version: the short form; the station's name
//     to 12 rem
//  2  the tabs' key caps
//  3  the station's differing version: none (the tooltip still says)
//  4  "Show everything" reads "Show all"
//  5  the link state drops "Control plane"
//  6  the account's role; the account's name to 9 rem
//  7  the setup and update notices read "Setup" and "Update"
//  8  the app's version drops "Quillfern"
//  9  the link state is its glyph alone
// 10  the station's name to 7 rem, the account's to 6
// 11  the step is its pips alone
// 12  Settings is its glyph
// 13  the theme swatches and text size buttons tighten
export const STAGES = 13;

/** The farthest right any place of the bar reaches, against the bar's inner right edge. */
function overflows(bar: HTMLElement): boolean {
  const inner = bar.getBoundingClientRect().right - parseFloat(getComputedStyle(bar).paddingRight);
  let right = -Infinity;
  for (const place of bar.children) right = Math.max(right, place.getBoundingClientRect().right);
  return right > inner + 0.5;
}

function setStage(bar: HTMLElement, stage: number): void {
  // Unchanged, the bar is left alone: touching it would cost another layout
  // (the bar is drawn at stage 0, `data-fit="0"`, so the first fit that
  // finds room changes nothing).
  if (bar.dataset.fit === String(stage)) return;
  for (let i = 1; i <= STAGES; i++) bar.classList.toggle(`s${i}`, i <= stage);
  bar.dataset.fit = String(stage);
}

/** Fits the bar now and whenever a place or the window changes; answers the stop function. */
export function fitBar(bar: HTMLElement): () => void {
  let fitting = false;
  function fit(): void {
    if (fitting) return;
    fitting = true;
    try {
      // From the longest forms down, so a place that grows back gets its room.
      let stage = 0;
      setStage(bar, 0);
      while (stage < STAGES && overflows(bar)) setStage(bar, ++stage);
    } finally {
      fitting = false;
    }
  }

  // A place that changes size (its text, a font arriving) and a place that
  // comes or goes. Both call back before the next paint, so no state of the
  // bar between stages is ever drawn.
  const sizes = new ResizeObserver(() => fit());
  const watch = () => {
    sizes.disconnect();
    sizes.observe(bar);
    for (const place of bar.children) sizes.observe(place);
  };
  const places = new MutationObserver(() => {
    watch();
    fit();
  });
  places.observe(bar, { childList: true });
  // The first fit comes with the observer's first report, after the first
  // layout, rather than forcing a layout of its own while the page mounts.
  watch();
  return () => {
    places.disconnect();
    sizes.disconnect();
  };
}
