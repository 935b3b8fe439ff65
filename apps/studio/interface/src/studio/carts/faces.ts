// What each pad, glance button, bank button and sounding item shows and is
// called, worked out from the catalogue, the carts status and the station's
// clock. Pure: the panels draw these as they are.
import type { Cart, CartCatalogue, CartsStatus, SoundingEntry, Source } from '../../lib/records';
import { slotColour } from '../../lib/theme.svelte';
import {
  bankName, bankOf, bankShown, cartAt, cartState, cartsOfBank, entryOf, hasPlace, isSounding, keyLabel,
  leftText, lengthText, loudnessText, MODE_GLYPHS, MODE_WORDS, ringOffset, runningText, SLOTS, soundingState,
  stationBankBehind, timing, BANKS, type CartState,
} from './rules';
import {
  bankTips, duckWords, glance as G, IN_HEADPHONES, labels as L, MISSING_FOOT, NOT_MADE, rampText,
  soundingWords as W, statusLine,
} from './texts';

export interface CartFacts {
  catalogue: CartCatalogue | null;
  status: CartsStatus | null;
  now: number;
  /** The current bank. */
  bank: number;
  sources: readonly Source[];
}

export interface Ring {
  radius: number;
  offset: number;
  circumference: number;
  /** A bed's ring carries ∞. */
  endless: boolean;
}

export interface PadFace {
  slot: number;
  key: string;
  state: CartState;
  cart: Cart | null;
  classes: string;
  label: string;
  /** The top line's mark: the fault mark, the Cue chip, or the mode. */
  top: { kind: 'missing' } | { kind: 'cue' } | { kind: 'mode'; glyph: string; word: string } | null;
  foot: { time: string; words: string };
  ring: Ring | null;
}

const isBed = (cart: Cart | null) => cart?.mode === 'bed';

function ring(entry: SoundingEntry, cart: Cart | null, now: number, radius: number): Ring {
  const endless = entry.ends_ms === null;
  const { progress } = timing(entry, now);
  const c = 2 * Math.PI * radius;
  return { radius, offset: ringOffset(radius, progress), circumference: c, endless: endless || isBed(cart) };
}

/** A sound's time: a bed's running time, else its time left (nothing when it has no set end). */
function soundTime(entry: SoundingEntry, cart: Cart | null, now: number): string {
  if (isBed(cart)) return runningText(entry, now);
  const { left } = timing(entry, now);
  return left === null ? runningText(entry, now) : leftText(left);
}

/** The ducked words: whose open mic lowers the beds, or the sweeper that does. */
export function duckedWords(status: CartsStatus, sources: readonly Source[]): string {
  if (status.mic_open) {
    const open = sources.find((s) => s.on_air && !s.mute && s.present);
    const first = open?.name.trim().split(/\s+/)[0];
    return duckWords.ducked + (first ? duckWords.mic(first) : duckWords.aMic);
  }
  return duckWords.ducked + duckWords.sweeper;
}

/** The words after a cart's label in its accessible name, by state. */
function stateSuffix(state: CartState, cart: Cart, entry: SoundingEntry | null, f: CartFacts): string {
  switch (state) {
    case 'missing': return L.missing;
    case 'stopping': return L.stopping;
    case 'cued': return L.cued;
    case 'ending':
    case 'playing': {
      if (isBed(cart)) return L.looping + (f.status?.ducked ? L.ducked : '');
      const left = entry ? timing(entry, f.now).left : null;
      return left === null ? L.playingOpen : L.playing(lengthText(left));
    }
    default: return '';
  }
}

export function padFace(slot: number, f: CartFacts): PadFace {
  const key = keyLabel(slot);
  const cart = cartAt(f.catalogue, f.bank, slot);
  const state = cartState(cart, f.status, f.now);
  if (!cart) {
    return { slot, key, state, cart, classes: 'pad empty', label: `${key}${L.empty}`, top: null, foot: { time: '', words: '' }, ring: null };
  }
  const entry = entryOf(f.status, cart.id);
  const label = [key, cart.label, MODE_WORDS[cart.mode], lengthText(cart.duration_ms)].join(', ') + stateSuffix(state, cart, entry, f);
  const top: PadFace['top'] = state === 'missing' ? { kind: 'missing' } : state === 'cued' ? { kind: 'cue' }
    : { kind: 'mode', glyph: MODE_GLYPHS[cart.mode], word: MODE_WORDS[cart.mode] };
  let foot = { time: '', words: '' };
  if (state === 'missing') foot = { time: '', words: MISSING_FOOT };
  else if (state === 'idle') foot = { time: lengthText(cart.duration_ms), words: cart.ramp_ms ? rampText(cart.ramp_ms) : '' };
  else if (entry && state === 'cued') foot = { time: soundTime(entry, cart, f.now), words: IN_HEADPHONES };
  else if (entry && isBed(cart)) {
    const ducked = f.status?.ducked && state !== 'stopping' ? `${duckedWords(f.status, f.sources)} · ` : '';
    foot = { time: runningText(entry, f.now), words: state === 'stopping' ? W.fading : `${ducked}${W.loopPlaying}` };
  } else if (entry) {
    foot = { time: soundTime(entry, cart, f.now), words: state === 'stopping' ? W.fading : state === 'ending' ? W.ending : W.playing };
  }
  const classes = ['pad', state, isBed(cart) ? 'bed' : ''].filter(Boolean).join(' ');
  return { slot, key, state, cart, classes, label, top, foot, ring: entry ? ring(entry, cart, f.now, 11) : null };
}


// ---- The glance on the desk ----------------------------------------------------------

export interface GlanceFace {
  n: number;
  fkey: string;
  cart: Cart | null;
  classes: string;
  label: string;
  /** The line under the label. */
  line: string;
  ring: Ring | null;
}

export function glanceFace(n: number, f: CartFacts): GlanceFace {
  const fkey = `F${n}`;
  const cart = cartAt(f.catalogue, f.bank, n);
  if (!cart) return { n, fkey, cart, classes: 'cart empty', label: `${fkey}${L.empty}`, line: G.noCart, ring: null };
  const state = cartState(cart, f.status, f.now);
  const entry = entryOf(f.status, cart.id);
  const sounding = isSounding(state);
  const classes = ['cart', sounding && state !== 'cued' ? 'playing' : '', state === 'cued' ? 'cued' : '',
    state === 'ending' ? 'ending' : '', state === 'missing' ? 'missing' : ''].filter(Boolean).join(' ');
  let line = lengthText(cart.duration_ms);
  let suffix = `, ${line}`;
  if (state === 'missing') {
    line = G.fileMissing;
    suffix = L.missing;
  } else if (entry && sounding) {
    const { left } = timing(entry, f.now);
    line = isBed(cart) ? G.loop : left === null ? runningText(entry, f.now) : leftText(left);
    suffix = state === 'cued' ? L.cued : isBed(cart) ? L.looping : left === null ? L.playingOpen : L.playing(lengthText(left));
  }
  return { n, fkey, cart, classes, label: `${fkey}, ${cart.label}${suffix}`, line, ring: entry ? ring(entry, cart, f.now, 9) : null };
}

// ---- Sounding -----------------------------------------------------------------------------

export interface SoundingItem {
  entry: SoundingEntry;
  colour: string;
  key: string;
  label: string;
  time: string;
  word: string;
  ending: boolean;
}

export function soundingItem(entry: SoundingEntry, f: CartFacts): SoundingItem {
  const cart = f.catalogue?.carts.find((c) => c.id === entry.cart) ?? null;
  if (!cart) {
    return { entry, colour: slotColour(null), key: '', label: entry.label || W.aCart, time: '', word: W.playing, ending: false };
  }
  const state = soundingState(entry, f.now);
  const key = !hasPlace(f.catalogue, cart) ? '' : cart.bank === f.bank ? keyLabel(cart.slot) : `⌃F${cart.bank} ${keyLabel(cart.slot)}`;
  const word = state === 'stopping' ? W.fading : state === 'cued' ? W.cue
    : isBed(cart) ? (f.status?.ducked ? W.loopDucked : W.loop) : state === 'ending' ? W.ending : W.playing;
  return {
    entry, colour: slotColour(bankOf(f.catalogue, cart)?.colour_slot), key, label: cart.label || entry.label || W.aCart,
    time: soundTime(entry, cart, f.now), word, ending: state === 'ending',
  };
}

export const soundingItems = (f: CartFacts) => (f.status?.sounding ?? []).map((e) => soundingItem(e, f));

// ---- Banks ---------------------------------------------------------------------------------

export interface BankFace {
  n: number;
  made: boolean;
  owner: 'station' | 'show';
  name: string;
  colour: string;
  count: string;
  tip: string;
}

export function bankFace(n: number, catalogue: CartCatalogue | null, showName: string | null): BankFace {
  const bank = bankShown(catalogue, n);
  const owner = bank?.show ? 'show' : 'station';
  if (!bank) {
    return { n, made: false, owner, name: bankName(null, n), colour: slotColour(null), count: NOT_MADE, tip: bankTips.notMade(n) };
  }
  let tip = bankTips.station;
  if (bank.show !== null) {
    const behind = stationBankBehind(catalogue, n);
    tip = bankTips.show(showName) + (behind ? bankTips.over(n, bankName(behind, n)) : '');
  }
  return {
    n, made: true, owner, name: bankName(bank, n), colour: slotColour(bank.colour_slot),
    count: `${cartsOfBank(catalogue, n).length}/${SLOTS}`, tip,
  };
}

export const bankFaces = (catalogue: CartCatalogue | null, showName: string | null) =>
  Array.from({ length: BANKS }, (_, i) => bankFace(i + 1, catalogue, showName));

// ---- The status line ---------------------------------------------------------------------------

export type StatusLine =
  | { kind: 'none' }
  | { kind: 'fault'; tip: string; text: string }
  | { kind: 'loading'; text: string }
  | { kind: 'loudness'; text: string };

export function statusLineOf(status: CartsStatus | null, catalogue: CartCatalogue | null): StatusLine {
  if (!status) return { kind: 'none' };
  if (!status.desk) return { kind: 'fault', tip: status.desk_error ?? '', text: statusLine.deskDown };
  if (status.importing) return { kind: 'loading', text: statusLine.loaded(status.importing[0], status.importing[1]) };
  return { kind: 'loudness', text: catalogue ? statusLine.loudness(loudnessText(catalogue.loudness_lufs)) : statusLine.before };
}

