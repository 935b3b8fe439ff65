// Text size: the person's level (0.7 to 2) times the window's fit, a
// factor that grows the page on screens larger than 1920 by 1080 so a wall
// display reads like a desktop one.
//
// The size scales the root font size, on which every size of the style
// sheet depends (rem and em throughout). CSS `zoom` on the root would look
// the same, but WebKitGTK then reports element rectangles that disagree with
// what it draws and where it hit-tests, so menus, tags and clicks placed from
// those rectangles land in the wrong place.
import { KEYS, readKey, writeKey } from './storage';

export const ZOOM_MIN = 0.7;
export const ZOOM_MAX = 2;
const STEP = 0.1;
const FIT_MAX = 2.5;

/** One decimal, halves upward; the epsilon absorbs binary fractions (0.85 is 0.8499…). */
export function roundTenth(x: number): number {
  return Math.round(x * 10 + 1e-9) / 10;
}

export function clampZoom(x: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, roundTenth(x)));
}

/** The stored level; one out of range (or unreadable) gives 1. */
export function storedZoom(): number {
  const raw = readKey(KEYS.zoom);
  const level = raw === null || raw.trim() === '' ? NaN : Number(raw);
  return Number.isFinite(level) && level >= ZOOM_MIN && level <= ZOOM_MAX ? level : 1;
}

/** The window's fit against 1920 x 1080: 1 to 2.5, in steps of 0.05. */
export function fitFactor(width: number, height: number): number {
  if (!width || !height) return 1;
  const fit = Math.min(FIT_MAX, Math.max(1, Math.min(width / 1920, height / 1080)));
  return Math.round(Math.round(fit / 0.05) * 5) / 100;
}

export const textSize = $state({ level: 1, fit: 1 });

/** The level as the reset button shows it: "75%". */
export const zoomPercent = (level: number) => `${Math.round(level * 100)}%`;

/** The root font size for a scale: 16 px at 1. */
export const BASE_FONT_PX = 16;

/** The level times the fit, to three decimals. */
export const textScale = () => Math.round(textSize.level * textSize.fit * 1000) / 1000;

function apply(): void {
  if (typeof document === 'undefined') return;
  const scale = textScale();
  const style = document.documentElement.style;
  style.setProperty('font-size', `${Math.round(BASE_FONT_PX * scale * 1000) / 1000}px`);
  style.setProperty('--text-scale', String(scale));
  style.setProperty('--win-w', `${window.innerWidth}px`);
  style.setProperty('--win-h', `${window.innerHeight}px`);
}

export function setZoom(level: number): void {
  textSize.level = clampZoom(level);
  writeKey(KEYS.zoom, String(textSize.level));
  apply();
}

export const enlarge = () => setZoom(textSize.level + STEP);
export const reduce = () => setZoom(textSize.level - STEP);
export const resetZoom = () => setZoom(1);

function refit(): void {
  textSize.fit = fitFactor(window.innerWidth, window.innerHeight);
  apply();
}

/** Ctrl (or Meta) without Alt with +, =, -, _ or 0. */
export function zoomKey(e: Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'key'>): (() => void) | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  if (e.key === '+' || e.key === '=') return enlarge;
  if (e.key === '-' || e.key === '_') return reduce;
  if (e.key === '0') return resetZoom;
  return null;
}

function onKey(e: KeyboardEvent): void {
  const action = zoomKey(e);
  if (!action) return;
  // Consumed here, before the studio's own keys or the webview's zoom see it.
  e.preventDefault();
  e.stopImmediatePropagation();
  action();
}

/**
 * Applies the stored level and follows the window, on every screen from the
 * first (the sign-in screen too); answers the stop function.
 */
export function startTextSize(): () => void {
  textSize.level = storedZoom();
  if (typeof window === 'undefined' || typeof window.addEventListener !== 'function') return () => {};
  refit();
  window.addEventListener('resize', refit);
  window.addEventListener('keydown', onKey, { capture: true });
  return () => {
    window.removeEventListener('resize', refit);
    window.removeEventListener('keydown', onKey, { capture: true });
  };
}
