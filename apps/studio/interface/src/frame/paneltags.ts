// Panel tags: with `?panel=` (names, or "all") or `?audit=1`, each named panel
// shows a small tag with its name and what it shows, beside its title where
// it covers no control. Other panels show theirs while their title is
// hovered or focused. The audit adds a box that lists every tag and what it
// covers (controls and the link state; no tag lies over another), so a
// layout can be checked by eye or by a test.
import { describePanel } from './panelnames';

export interface TagSetting {
  /** Every panel is tagged. */
  all: boolean;
  names: Set<string>;
  audit: boolean;
}

export function tagSetting(search: string): TagSetting {
  const params = new URLSearchParams(search);
  const audit = params.get('audit') === '1';
  const panel = params.get('panel') ?? '';
  const names = new Set(panel.split(',').map((n) => n.trim()).filter(Boolean));
  return { all: audit || names.has('all'), names, audit };
}

export interface Box { left: number; top: number; right: number; bottom: number }

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const inside = (a: Box, view: Box) => a.left >= view.left && a.top >= view.top && a.right <= view.right && a.bottom <= view.bottom;

/**
 * Where a tag of the given size goes: beside the title on the right, then on
 * its left, then above it, then below it (from its left edge, then ending at
 * its right edge, then a row and two rows further down), then in the panel's
 * top right corner; the first place on screen that covers nothing in the way. When every place on screen covers
 * a control, the first of those, with what it covers; a place over a tag
 * already placed is no place; "no room" when none is left.
 */
export function placeTag(
  title: Box, panel: Box, size: { width: number; height: number }, controls: { box: Box; name: string }[], view: Box,
  tags: Box[] = [],
): { box: Box; covers: string[] } | null {
  const gap = 6;
  const at = (left: number, top: number): Box => ({ left, top, right: left + size.width, bottom: top + size.height });
  const middle = title.top + (title.bottom - title.top - size.height) / 2;
  const places = [
    at(title.right + gap, middle),
    at(title.left - gap - size.width, middle),
    at(title.left, title.top - size.height - 2),
    at(title.left, title.bottom + 2),
    at(title.right - size.width, title.bottom + 2),
    at(title.left, title.bottom + 2 + (size.height + 2)),
    at(title.left, title.bottom + 2 + 2 * (size.height + 2)),
    at(panel.right - size.width - 4, panel.top + 2),
  ].filter((b) => inside(b, view));
  let first: { box: Box; covers: string[] } | null = null;
  for (const box of places) {
    // A tag never lies over another: a place that would is no place.
    if (tags.some((t) => overlaps(box, t))) continue;
    const covers = controls.filter((c) => overlaps(box, c.box)).map((c) => c.name);
    if (covers.length === 0) return { box, covers };
    first ??= { box, covers };
  }
  return first;
}

// What a tag must not cover: the controls, and the link state, which is
// read at a glance whether or not it is a button.
const CONTROLS = 'button, a[href], input, select, textarea, summary, [role="button"], [contenteditable="true"], [data-link]';

function titleOf(panel: Element): Element {
  const marked = panel.querySelector('[data-panel-title]');
  if (marked && marked.closest('[data-panel]') === panel) return marked;
  const heading = panel.querySelector('h1, h2, h3');
  return heading && heading.closest('[data-panel]') === panel ? heading : panel;
}

function controlName(el: Element): string {
  const name = el.getAttribute('aria-label') || el.textContent?.trim() || el.getAttribute('title') || '';
  return `${el.tagName.toLowerCase()} “${name.replace(/\s+/g, ' ').slice(0, 30)}”`;
}

function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

/** Starts the tags; answers the function that removes them. */
export function startPanelTags(): () => void {
  const setting = tagSetting(location.search);
  const layer = document.createElement('div');
  layer.className = 'panel-tags';
  layer.setAttribute('aria-hidden', 'true');
  document.body.append(layer);
  const box = setting.audit ? document.createElement('pre') : null;
  if (box) {
    box.className = 'panel-audit';
    box.setAttribute('data-audit', '');
    document.body.append(box);
  }
  let hovered: Element | null = null;
  let frame = 0;

  function wanted(panel: Element): boolean {
    const name = panel.getAttribute('data-panel') ?? '';
    return setting.all || setting.names.has(name) || panel === hovered;
  }

  function draw(): void {
    frame = 0;
    layer.replaceChildren();
    const view: Box = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
    const controls = [...document.querySelectorAll(CONTROLS)]
      .filter((el) => !layer.contains(el) && el.getClientRects().length > 0)
      .map((el) => ({ box: boxOf(el), name: controlName(el) }));
    const lines: string[] = [];
    // Each tag placed so far is in the way of the next ones: none lies over another.
    const placed: { box: Box; name: string }[] = [];
    for (const panel of document.querySelectorAll('[data-panel]')) {
      if (!wanted(panel) || panel.getClientRects().length === 0) continue;
      const name = panel.getAttribute('data-panel')!;
      const tag = document.createElement('span');
      tag.className = 'panel-tag';
      tag.setAttribute('data-tag', name);
      tag.append(Object.assign(document.createElement('b'), { textContent: name }), ` ${describePanel(name)}`);
      layer.append(tag);
      const size = tag.getBoundingClientRect();
      const place = placeTag(boxOf(titleOf(panel)), boxOf(panel), size, controls, view, placed.map((p) => p.box));
      if (!place) {
        tag.remove();
        lines.push(`${name} no room`);
        continue;
      }
      tag.style.left = `${place.box.left}px`;
      tag.style.top = `${place.box.top}px`;
      placed.push({ box: place.box, name: `tag “${name}”` });
      lines.push(place.covers.length ? `${name} OVER ${place.covers.join(', ')}` : `${name} clear`);
    }
    if (box) box.textContent = [`plates ${layer.childElementCount}`, ...lines].join('\n');
  }

  function later(): void {
    if (!frame) frame = requestAnimationFrame(draw);
  }

  const titles = '[data-panel-title], [data-panel] h1, [data-panel] h2, [data-panel] h3';
  function onEnter(e: Event): void {
    const title = e.target instanceof Element ? e.target.closest(titles) : null;
    const panel = title?.closest('[data-panel]') ?? null;
    if (panel === hovered) return;
    hovered = panel && titleOf(panel) === title ? panel : null;
    later();
  }

  const observer = new MutationObserver((records) => {
    if (records.some((r) => !layer.contains(r.target) && r.target !== box && !box?.contains(r.target))) later();
  });
  const tagging = setting.all || setting.names.size > 0;
  if (tagging) {
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    window.addEventListener('scroll', later, true);
    window.addEventListener('resize', later);
  }
  document.addEventListener('pointerover', onEnter);
  document.addEventListener('focusin', onEnter);
  later();

  return () => {
    observer.disconnect();
    cancelAnimationFrame(frame);
    window.removeEventListener('scroll', later, true);
    window.removeEventListener('resize', later);
    document.removeEventListener('pointerover', onEnter);
    document.removeEventListener('focusin', onEnter);
    layer.remove();
    box?.remove();
  };
}
