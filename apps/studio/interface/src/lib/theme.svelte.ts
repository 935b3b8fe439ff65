// The window's theme. Dark is the default and needs no attribute; the
// others name themselves on the document element for the style sheet.
import { KEYS, readKey, writeKey } from './storage';

export const THEMES = [
  { name: 'dark', label: 'Dark', tooltip: undefined },
  { name: 'light', label: 'Light', tooltip: undefined },
  { name: 'night', label: 'Night', tooltip: 'Night: warm, with no blue' },
] as const;

export type ThemeName = (typeof THEMES)[number]['name'];

export const theme = $state({ name: 'dark' as ThemeName });

export function storedTheme(): ThemeName {
  const stored = readKey(KEYS.theme);
  return THEMES.find((t) => t.name === stored)?.name ?? 'dark';
}

export function applyTheme(name: ThemeName): void {
  theme.name = name;
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  if (name === 'dark') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', name);
}

export function applyStoredTheme(): void {
  applyTheme(storedTheme());
}

export function chooseTheme(name: ThemeName): void {
  applyTheme(name);
  writeKey(KEYS.theme, name);
}

/** The paint of a colour slot (1 to 12); no slot paints muted. */
export function slotColour(slot: number | null | undefined): string {
  return Number.isInteger(slot) && slot! >= 1 && slot! <= 12 ? `var(--cart-${slot})` : 'var(--deemph)';
}
