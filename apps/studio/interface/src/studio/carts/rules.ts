// The carts' rules, pure: which bank stands under each number, which cart
// sits in a slot, what state a cart is in at a moment of the station's
// clock, and how times and rings are written. The store and the panels
// read them; none of them reads the store.
import type { Cart, CartBank, CartCatalogue, CartMode, CartsStatus, SoundingEntry } from '../../lib/records';
import { duration, signed } from '../desk/format';

export const SLOTS = 24;
export const COLUMNS = 6;
export const ROWS = 4;
export const BANKS = 5;
/** Under this much time left a cart is ending. */
export const ENDING_MS = 5000;

/** Slot 1 to 24 by physical key: the desk's four rows of six. */
export const KEY_LABELS = [..."123456QWERTYASDFGHZXCVBN"];

export const keyLabel = (slot: number): string => KEY_LABELS[slot - 1] ?? '';

export const MODE_WORDS: Record<CartMode, string> = { one_shot: 'one-shot', bed: 'bed', sweeper: 'sweeper' };
export const MODE_GLYPHS: Record<CartMode, string> = { one_shot: 'g-once', bed: 'g-loop', sweeper: 'g-sweep' };

// ---- Banks -------------------------------------------------------------------------

/** The bank shown under number n: a show's own bank n before the station's. */
export function bankShown(catalogue: CartCatalogue | null, n: number): CartBank | null {
  const banks = catalogue?.banks.filter((b) => b.number === n) ?? [];
  return banks.find((b) => b.show !== null) ?? banks.find((b) => b.show === null) ?? null;
}

/** The station's bank n that a show's own bank n stands in front of. */
export function stationBankBehind(catalogue: CartCatalogue | null, n: number): CartBank | null {
  const shown = bankShown(catalogue, n);
  if (!shown || shown.show === null) return null;
  return catalogue?.banks.find((b) => b.number === n && b.show === null) ?? null;
}

/** Whether a cart has a place on this wall: the bank shown under its number is its owner's. */
export function hasPlace(catalogue: CartCatalogue | null, cart: Cart): boolean {
  const shown = bankShown(catalogue, cart.bank);
  return !!shown && shown.show === cart.show;
}

/** The carts of bank n: those whose owner owns the bank shown there. */
// Each bank's carts, once per catalogue: every pad and the glance ask on each
// tick, and a catalogue is replaced whole, never changed in place.
const banksOf = new WeakMap<CartCatalogue, Map<number, Cart[]>>();

export function cartsOfBank(catalogue: CartCatalogue | null, n: number): Cart[] {
  if (!catalogue) return [];
  let banks = banksOf.get(catalogue);
  if (!banks) banksOf.set(catalogue, (banks = new Map()));
  let carts = banks.get(n);
  if (!carts) {
    const shown = bankShown(catalogue, n);
    banks.set(n, (carts = shown ? catalogue.carts.filter((c) => c.bank === n && c.show === shown.show) : []));
  }
  return carts;
}

export function cartAt(catalogue: CartCatalogue | null, n: number, slot: number): Cart | null {
  return cartsOfBank(catalogue, n).find((c) => c.slot === slot) ?? null;
}

/** The bank record a cart belongs to (its colour), whether or not it is shown. */
export function bankOf(catalogue: CartCatalogue | null, cart: Cart): CartBank | null {
  return catalogue?.banks.find((b) => b.number === cart.bank && b.show === cart.show) ?? null;
}

export const bankName = (bank: CartBank | null, n: number): string => bank?.name || `Bank ${n}`;

// ---- States and times -----------------------------------------------------------------

export type CartState = 'empty' | 'stopping' | 'cued' | 'ending' | 'playing' | 'missing' | 'idle';

/** A cart's entry: the last of the sounding entries that names it. */
export function entryOf(status: CartsStatus | null | undefined, id: string): SoundingEntry | null {
  const sounding = status?.sounding ?? [];
  for (let i = sounding.length - 1; i >= 0; i--) if (sounding[i].cart === id) return sounding[i];
  return null;
}

export interface Timing {
  /** Milliseconds left, not below 0; null when the sound has no set end. */
  left: number | null;
  /** Time left over the whole length: 1 at the start, 0 at the end. */
  progress: number;
}

export function timing(entry: SoundingEntry, now: number): Timing {
  if (entry.ends_ms === null || entry.ends_ms === undefined) return { left: null, progress: 1 };
  const left = Math.max(0, entry.ends_ms - now);
  return { left, progress: left / Math.max(1, entry.ends_ms - entry.started_ms) };
}

export function isMissing(cart: Cart, status: CartsStatus | null | undefined): boolean {
  return cart.missing === true || !cart.file || (status?.missing ?? []).includes(cart.id);
}

/** The state of the sound of an entry. */
export function soundingState(entry: SoundingEntry, now: number): 'stopping' | 'cued' | 'ending' | 'playing' {
  if (entry.stopping) return 'stopping';
  if (entry.cue) return 'cued';
  const { left } = timing(entry, now);
  return left !== null && left < ENDING_MS ? 'ending' : 'playing';
}

export function cartState(cart: Cart | null, status: CartsStatus | null | undefined, now: number): CartState {
  if (!cart) return 'empty';
  const entry = entryOf(status, cart.id);
  if (entry) return soundingState(entry, now);
  return isMissing(cart, status) ? 'missing' : 'idle';
}

export const isSounding = (state: CartState) => state === 'stopping' || state === 'cued' || state === 'ending' || state === 'playing';

/** A duration in whole seconds rounded up: m:ss, or h:mm:ss from an hour. */
export const lengthText = (ms: number) => duration(Math.max(0, ms) + 999);

/** Time left, after a minus sign. */
export const leftText = (ms: number) => `−${lengthText(ms)}`;

/** How long a sound has run, cut to the second. */
export const runningText = (entry: SoundingEntry, now: number) => duration(now - entry.started_ms);

export const circumference = (radius: number) => 2 * Math.PI * radius;

/** The ring's stroke dash offset: the part of the circle already gone. */
export const ringOffset = (radius: number, progress: number) => circumference(radius) * (1 - progress);

export const loudnessText = (lufs: number) => `${signed(lufs)} LUFS`;

// ---- The focus ----------------------------------------------------------------------

/** One pad on from `from` (slot 1 when none), held at the edges of the 6 × 4 grid. */
export function moveFocus(from: number | null, dx: number, dy: number): number {
  const at = (from ?? 1) - 1;
  const column = Math.min(COLUMNS - 1, Math.max(0, (at % COLUMNS) + dx));
  const row = Math.min(ROWS - 1, Math.max(0, Math.floor(at / COLUMNS) + dy));
  return row * COLUMNS + column + 1;
}

// ---- The catalogue's refresh --------------------------------------------------------

/**
 * When the catalogue is asked for again. Each fetch is keyed by the status's
 * version and the cart show; the same key is not asked twice, and a failure
 * forgets it so that the next view tries again.
 */
export class CatalogueRefresh {
  private asked: string | null = null;

  /** The key to fetch now, or null: the catalogue is current, or this very fetch was asked. */
  want(status: CartsStatus | null | undefined, catalogue: CartCatalogue | null, show: string | null): string | null {
    if (!status) return null;
    if (catalogue && catalogue.version === status.version && (catalogue.show ?? null) === show) return null;
    const key = JSON.stringify([status.version, show]);
    if (key === this.asked) return null;
    this.asked = key;
    return key;
  }

  failed(key: string): void {
    if (this.asked === key) this.asked = null;
  }

  reset(): void {
    this.asked = null;
  }
}
