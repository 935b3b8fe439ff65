// The carts' store, reading the studio store alone: the cart show and its
// catalogue, the current bank, the cart focus, and what the cart actions do.
// The station plays every cart; a pad changes only with the next view.
import { account } from '../../frame/account.svelte';
import { isPreparing, nudgePrepare } from '../../frame/prepare.svelte';
import { ownShows, setup } from '../../frame/setup.svelte';
import { notify, setCartsViewHook, stationNow, studio } from '../../frame/studio.svelte';
import { onStationReset } from '../../lib/lifecycle';
import type { CartCatalogue, CartCommand, SessionRecord, Show, StudioView } from '../../lib/records';
import { postCommand, stationJson } from '../../lib/request';
import { accountId } from '../../lib/roles';
import { KEYS, writeStationKey } from '../../lib/storage';
import { whole } from '../../lib/whole';
import type { Action, ActionType } from '../keys/actions';
import { runCommand } from '../desk/commands';
import { CatalogueRefresh, cartAt, cartState, keyLabel, moveFocus } from './rules';
import { FILE_MISSING, NO_CART } from './texts';

export const CART_COMMANDS = '/api/v1/carts/commands';

/**
 * The show whose own banks are shown: in a live window the show of the
 * step; in a preparing one the user's own next show, else their first,
 * else none.
 */
export function cartShowOf(view: StudioView | null, preparing: boolean, me: SessionRecord | null, shows: readonly Show[]): string | null {
  if (!preparing) return view?.step?.show?.slug ?? null;
  const mine = ownShows(shows, accountId(me));
  const next = view?.step?.next?.slug ?? null;
  if (next && mine.some((s) => s.slug === next)) return next;
  return mine[0]?.slug ?? null;
}

const cartShowNow = (view = studio.view) => cartShowOf(view, isPreparing(), account.me, setup.shows);

const refresh = new CatalogueRefresh();

const cataloguePath = (show: string | null) => (show ? `/api/v1/carts?show=${encodeURIComponent(show)}` : '/api/v1/carts');

function isCatalogue(answer: unknown): answer is CartCatalogue {
  const c = answer as Partial<CartCatalogue> | null;
  return !!c && typeof c === 'object' && Array.isArray(c.banks) && Array.isArray(c.carts);
}

/** Asks for the catalogue when the status or the cart show says it changed; a failure shows nothing. */
export async function refreshCatalogue(view: StudioView | null = studio.view): Promise<void> {
  const show = studio.cartShow;
  const key = refresh.want(view?.carts, studio.catalogue, show);
  if (!key) return;
  try {
    const answer = await stationJson<CartCatalogue>('GET', cataloguePath(show));
    // An answer asked for another show is dropped.
    // Kept whole: every pad and the glance read it on each tick.
    if (studio.cartShow === show && isCatalogue(answer)) studio.catalogue = whole(answer);
  } catch {
    refresh.failed(key);
  }
}

/** The cart show follows the view, the window's mode, the account and its shows. */
export function followCartShow(view: StudioView | null = studio.view): void {
  const show = cartShowNow(view);
  if (show === studio.cartShow) return;
  studio.cartShow = show;
}

setCartsViewHook((view) => {
  followCartShow(view);
  void refreshCatalogue(view);
});

// Outside a view's arrival the cart show moves with the window's mode and the user's shows.
$effect.root(() => {
  $effect(() => {
    const show = cartShowNow();
    if (show === studio.cartShow) return;
    studio.cartShow = show;
    void refreshCatalogue();
  });
});

onStationReset('carts', () => refresh.reset());

// ---- Bank and focus ---------------------------------------------------------------------

/** Makes bank n current and keeps it for this station; a refused write is dropped. */
export function setBank(n: number): void {
  if (!Number.isInteger(n) || n < 1 || n > 5) return;
  studio.bank = n;
  writeStationKey(KEYS.cartBank, String(n));
}

const padOf = (slot: number): HTMLElement | null =>
  typeof document === 'undefined' ? null : document.querySelector<HTMLElement>(`[data-cart-slot="${slot}"]`);

function moveCartFocus(action: Action): void {
  const slot = moveFocus(studio.cartFocus, action.dx ?? 0, action.dy ?? 0);
  studio.cartFocus = slot;
  padOf(slot)?.focus();
}

// ---- Firing and stopping ------------------------------------------------------------------

export const cartCommand = (command: CartCommand) => runCommand(postCommand(CART_COMMANDS, command));

/** Fires (or cues) slot n of the current bank: a cart that is there and has its file. */
export async function fireSlot(n: number, op: 'toggle' | 'cue' = 'toggle'): Promise<void> {
  if (isPreparing()) {
    nudgePrepare();
    return;
  }
  const cart = cartAt(studio.catalogue, studio.bank, n);
  if (!cart) {
    notify('good', NO_CART.title, NO_CART.message(keyLabel(n)));
    return;
  }
  if (cartState(cart, studio.view?.carts, stationNow()) === 'missing') {
    notify('serious', FILE_MISSING.title, FILE_MISSING.message(cart.label));
    return;
  }
  await cartCommand({ op, cart: cart.id });
}

async function stopLast(): Promise<void> {
  const sounding = studio.view?.carts?.sounding ?? [];
  if (!sounding.some((e) => !e.stopping && !e.cue)) return;
  await cartCommand({ op: 'stop_last' });
}

async function fadeAll(): Promise<void> {
  studio.armed = null;
  if (!(studio.view?.carts?.sounding ?? []).length) return;
  await cartCommand({ op: 'fade_all' });
}

/** Escape on the Carts tab, in a live window: a cued cart that is not fading has its cue cleared. */
export function escapeOnCarts(): boolean {
  if (isPreparing()) return false;
  const cued = (studio.view?.carts?.sounding ?? []).some((e) => e.cue && !e.stopping);
  if (!cued) return false;
  void cartCommand({ op: 'clear_cue' });
  return true;
}

export const CART_ACTIONS: Partial<Record<ActionType, (action: Action) => unknown>> = {
  cart: (a) => fireSlot(a.n ?? 0),
  'cart-key': (a) => fireSlot(a.n ?? 0),
  'cart-cue': (a) => fireSlot(a.n ?? 0, 'cue'),
  'cart-stop-last': stopLast,
  'fade-all': fadeAll,
  bank: (a) => setBank(a.n ?? 0),
  'cart-move': moveCartFocus,
  'cart-enter': () => (studio.cartFocus === null ? undefined : fireSlot(studio.cartFocus)),
};
