// The studio store: the last studio view from the station, the state of the
// link that brings it, and what this window keeps beside it (tab, notes,
// dismissals). Every studio panel reads it.
import type { LinkState } from '../lib/events';
import { onStationReset } from '../lib/lifecycle';
import type { CartCatalogue, StudioView } from '../lib/records';
import {
  featureOn, shownStep, stepGate, stepNote, stepOfView, type GatedAction, type StepNoteFeature,
} from '../lib/steps';
import { KEYS, readStationKey } from '../lib/storage';
import type { Step, StepRecord } from '../lib/records';
import { backOnAirNote, letGoView, lossId } from '../studio/air/facts';
import { wholeCopy } from '../lib/whole';

export type Tab = 'desk' | 'screener' | 'carts' | 'schedule';
export type Tone = 'good' | 'warning' | 'serious' | 'plain';

/** The tabs in the bar, with the number of their Ctrl key (4 is the chat's). */
export const TABS: readonly { tab: Tab; label: string; key: number }[] = [
  { tab: 'desk', label: 'Desk', key: 1 },
  { tab: 'screener', label: 'Screener', key: 2 },
  { tab: 'carts', label: 'Carts', key: 3 },
  { tab: 'schedule', label: 'Schedule', key: 5 },
];

export interface StudioNote {
  id: number;
  tone: Tone;
  title: string;
  message: string;
  /** Local clock. */
  until: number;
}

export interface OffNote {
  feature: StepNoteFeature;
  title: string;
  message: string;
  until: number;
}

/** The first press of a two-press key, waiting for the second. */
export interface Armed {
  what: string;
  /** Local clock. */
  at: number;
  identity: string | null;
}

const ARMED_MS = 3000;
const STEP_NOTE_MS = 12_000;
const HOLD_ASK_MS = 5000;

function initial() {
  return {
    view: null as StudioView | null,
    link: 'connecting' as LinkState,
    /** Why the link was last lost. */
    linkWhy: '',
    /** The station's clock minus ours when the last view arrived. */
    skew: 0,
    /** Our clock, refreshed every 100 ms. */
    now: Date.now(),
    tab: 'desk' as Tab,
    /** Settings is shown instead of the tab. */
    settings: false,
    /** The caller selected on the screener. */
    selected: null as string | null,
    armed: null as Armed | null,
    /** Identities (or "presenter") this window talks to. */
    talking: [] as string[],
    note: null as StudioNote | null,
    dismissed: [] as string[],
    toldSources: [] as string[],
    lostDismissed: [] as string[],
    /** Lost-link ids this window let go. */
    letGo: [] as string[],
    graceDismissed: [] as string[],
    /** The last strip of each own-studio key. */
    sourceSlots: {} as Record<string, number>,
    holdAsked: null as { heldBy: string | null; at: number } | null,
    catalogue: null as CartCatalogue | null,
    /** The show whose carts are chosen; none for the station's own. */
    cartShow: null as string | null,
    bank: 1,
    cartFocus: null as number | null,
    /** What the station's setup still misses; none when it is done. */
    setupPending: null as string[] | null,
    zone: '',
    stationVersion: null as string | null,
    airAsk: null as 'end' | 'auto' | 'live' | null,
    handoverTo: null as string | null,
    showAll: false,
    stepMenu: false,
    offNote: null as OffNote | null,
    /** Features whose step note was shown in this document. */
    offTold: [] as StepNoteFeature[],
  };
}

export const studio = $state(initial());

// The show that "Show everything" was asked for: another show coming on air ends it.
let showAllFor: string | null = null;
let noteCount = 0;

/** The step the station holds the show at (Full without a known step). */
export const stepInForce = (): Step => stepOfView(studio.view);

/** The step the window shows: Full while everything is shown. */
export const effectiveStep = (): Step => shownStep(studio.view, studio.showAll);

/** The station's clock: every countdown uses it. */
export const stationNow = () => studio.now + studio.skew;

export function tabAllowed(tab: Tab): boolean {
  return tab !== 'screener' || featureOn('tab.screener', effectiveStep());
}

function surface(tab: Tab): void {
  // Every view passes here: the root is touched only when the tab changed.
  const root = typeof document === 'undefined' ? null : document.documentElement;
  if (root && root.getAttribute('data-surface') !== tab) root.setAttribute('data-surface', tab);
}

/** A tab that the step no longer shows gives way to the desk. */
function tabRule(): void {
  if (!tabAllowed(studio.tab)) studio.tab = 'desk';
  surface(studio.tab);
}

/** Shows the tab ("chat" is the Screener tab's chat), leaving Settings. */
export function chooseTab(tab: Tab | 'chat'): void {
  studio.settings = false;
  studio.tab = tab === 'chat' ? 'screener' : tab;
  surface(studio.tab);
}

export function showSettings(on: boolean): void {
  studio.settings = on;
}

export function setShowAll(on: boolean): void {
  studio.showAll = on && stepInForce() !== 'full';
  showAllFor = studio.showAll ? studio.view?.step?.show?.slug ?? null : null;
  tabRule();
}

/** The studio note, the studio's one toast; a new one replaces the one shown. */
export function notify(tone: Tone, title: string, message: string, duration = 6000): void {
  studio.note = { id: ++noteCount, tone, title, message, until: Date.now() + duration };
}

/**
 * Tells once per document why the step refused a feature, while the desk is
 * in front: elsewhere the note would stand over a screen it does not explain.
 */
export function tellStepOff(feature: StepNoteFeature): void {
  if (studio.tab !== 'desk' || studio.settings || studio.offTold.includes(feature)) return;
  const note = stepNote(feature, stepInForce());
  if (!note) return;
  studio.offTold.push(feature);
  studio.offNote = { feature, ...note, until: Date.now() + STEP_NOTE_MS };
}

/** The step gate for an action; a refusal disarms and tells the step note. */
export function refusedByStep(action: GatedAction): boolean {
  const feature = stepGate(action, studio.view, studio.showAll);
  if (!feature) return false;
  studio.armed = null;
  tellStepOff(feature);
  return true;
}

// The carts area keeps the catalogue current: it hears of every view here.
let cartsViewHook: (view: StudioView) => void = () => {};

export function setCartsViewHook(hook: (view: StudioView) => void): void {
  cartsViewHook = hook;
}

// A view is replaced whole, never changed in place, so the store keeps it as
// it came instead of making every caller and notice in it deeply reactive.

/** Keeps a view as the store's current one, whole. */
export function keepView(view: StudioView): void {
  studio.view = wholeCopy(view);
}

/** Stores a new studio view: from the events stream and from each command's answer. */
export function applyView(incoming: StudioView): void {
  const previous = studio.view;
  const view = letGoView(incoming, studio.letGo);
  const loss = lossId(incoming);
  // Set only when one goes: a new array would wake everything that reads it, on every view.
  if (studio.letGo.some((id) => id !== loss)) studio.letGo = studio.letGo.filter((id) => id === loss);

  if (studio.showAll && ((view.step?.show?.slug ?? null) !== showAllFor || stepOfView(view) === 'full')) {
    studio.showAll = false;
    showAllFor = null;
  }

  for (const s of view.sources) {
    if (s.role === 'source' && s.source && studio.sourceSlots[s.source.key] !== s.slot) {
      studio.sourceSlots[s.source.key] = s.slot;
    }
  }

  const back = backOnAirNote(previous, view);
  if (back) notify('good', back.title, back.message, 10_000);

  const asked = studio.holdAsked;
  if (asked && ((view.post?.held_by ?? null) !== asked.heldBy || Date.now() - asked.at > HOLD_ASK_MS)) {
    studio.holdAsked = null;
  }

  keepView(view);
  tabRule();
  studio.skew = view.now_ms - Date.now();

  cartsViewHook(view);
}

/** A step the station confirmed outside the stream (a step change's answer). */
export function setViewStep(record: StepRecord): void {
  if (!studio.view) return;
  keepView({ ...studio.view, step: record });
  if (stepOfView(studio.view) === 'full') setShowAll(false);
  tabRule();
}

export function setLink(state: LinkState, reason?: string): void {
  studio.link = state;
  if (state === 'lost') studio.linkWhy = reason ?? '';
}

/** Every 100 ms: the clock, and what runs out with it. */
export function tick(now = Date.now()): void {
  studio.now = now;
  if (studio.armed && now - studio.armed.at > ARMED_MS) studio.armed = null;
  if (studio.note && now >= studio.note.until) studio.note = null;
  if (studio.offNote && now >= studio.offNote.until) studio.offNote = null;
  // A hold asked of the station is given up after a while, views or none.
  if (studio.holdAsked && now - studio.holdAsked.at > HOLD_ASK_MS) studio.holdAsked = null;
}

/** The cart bank last chosen at this station, 1 to 5. */
export function storedBank(): number {
  const text = readStationKey(KEYS.cartBank);
  return text !== null && /^[1-5]$/.test(text) ? Number(text) : 1;
}

onStationReset('studio', () => {
  Object.assign(studio, initial());
  showAllFor = null;
});
