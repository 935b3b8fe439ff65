// What the callers' actions do: taking a caller at the desk, dropping one,
// the presenter's decline, and the screener's keys (moving in the queue,
// talking to a caller, sending, putting back, the name field, letting a held
// place go, talking to the presenter).
import { isPreparing } from '../../frame/prepare.svelte';
import { effectiveStep, notify, studio } from '../../frame/studio.svelte';
import { onStationReset } from '../../lib/lifecycle';
import type { Caller, ScreenerCommand } from '../../lib/records';
import { postCommand } from '../../lib/request';
import { moveInChatLists } from '../../chat/actions';
import { deskCommand, runCommand } from '../desk/commands';
import { DESK_ACTIONS, startTalking, stopTalking } from '../desk/actions';
import type { Action, ActionType } from '../keys/actions';
import { dropTarget, movedSelection, NO_DROP, readyCaller, sendButton, takeOutcome } from './rules';
import { READY, SEND_REFUSED, TALK } from './texts';
import { saveAllWords, SCREENER_COMMANDS } from './words.svelte';

const plain = (title: string, message: string) => notify('plain', title, message);

export function screenerCommand(command: ScreenerCommand): Promise<boolean> {
  return runCommand(postCommand(SCREENER_COMMANDS, command));
}

/** The selected caller, while still in the queue. */
export function selectedCaller(): Caller | null {
  const id = studio.selected;
  return (id && studio.view?.callers.find((c) => c.identity === id)) || null;
}

/** Selects a caller; words typed for the one before are sent. */
export function select(identity: string | null): void {
  if (studio.selected === identity) return;
  void saveAllWords();
  studio.selected = identity;
}

/** Whenever nobody is selected and the queue is not empty, the first caller is. */
export function keepSelection(): void {
  const callers = studio.view?.callers ?? [];
  if (!selectedCaller() && callers.length > 0) select(callers[0].identity);
}

// ---- The desk ------------------------------------------------------------------------

async function takeCaller(): Promise<void> {
  const view = studio.view;
  if (!view) return;
  const outcome = takeOutcome(view);
  if (outcome.kind === 'note') {
    plain(outcome.title, outcome.message);
    return;
  }
  await screenerCommand({ op: 'send', identity: outcome.identity });
}

async function drop(): Promise<void> {
  const view = studio.view;
  if (!view) return;
  const identity = dropTarget(view, studio.tab, studio.selected);
  if (!identity) {
    plain(NO_DROP.title, NO_DROP.message);
    return;
  }
  const done = await screenerCommand({ op: 'drop', identity });
  if (done && studio.selected === identity) studio.selected = null;
}

/** "Not now": the presenter declines the caller ready for them. */
export function decline(identity: string): Promise<boolean> {
  return screenerCommand({ op: 'decline', identity, reason: READY.reason });
}

// ---- The screener ------------------------------------------------------------------------

function jump(action: Action): void {
  const c = studio.view?.callers[(action.n ?? 0) - 1];
  if (c) select(c.identity);
}

function move(action: Action): void {
  const by = action.by ?? 1;
  // A chat list with the focus takes the move.
  if (moveInChatLists(by)) return;
  const ids = (studio.view?.callers ?? []).map((c) => c.identity);
  select(movedSelection(ids, selectedCaller()?.identity ?? null, by));
  focusSelectedRow();
}

function focusSelectedRow(): void {
  if (typeof document === 'undefined') return;
  queueMicrotask(() => document.querySelector<HTMLElement>('[data-panel="screener.queue"] [aria-selected="true"]')?.focus());
}

/** Talk held to the selected caller, from the screener's seat; a waiting caller is screened first. */
async function screenTalk(action: Action): Promise<void> {
  const key = action.key ?? 'screen-talk';
  if (action.held === false) return stopTalking(key);
  const c = selectedCaller();
  const seat = studio.view?.seats.screener ?? null;
  if (!c || !seat) {
    plain(TALK.nobody, c ? TALK.joinAsScreener : TALK.selectFirst);
    return;
  }
  if (c.state === 'waiting' && !(await screenerCommand({ op: 'screen', identity: c.identity }))) return;
  await startTalking(key, seat, c.identity);
}

async function send(): Promise<void> {
  const c = selectedCaller();
  // The key follows the button: who may not go to the desk is not sent, and the note says why.
  const button = sendButton(c, isPreparing());
  if (button.why || !c) {
    const name = c?.name || c?.identity || '';
    const [title, message] = button.why === 'dropped' ? SEND_REFUSED.dropped(name)
      : button.why === 'noConsent' ? SEND_REFUSED.noConsent(name)
        : button.why === 'preparing' ? SEND_REFUSED.preparing : SEND_REFUSED.nobody;
    plain(title, message);
    return;
  }
  await screenerCommand({ op: 'send', identity: c.identity });
}

/** Sends a declined caller again: selects them first. */
export async function sendAgain(identity: string): Promise<void> {
  select(identity);
  await send();
}

async function back(): Promise<void> {
  const c = selectedCaller();
  if (!c || c.on_air) return;
  await screenerCommand({ op: 'back', identity: c.identity });
}

function focusName(): void {
  if (typeof document === 'undefined') return;
  document.querySelector<HTMLInputElement>('[data-field="name_on_air"]')?.focus();
}

async function releasePlace(): Promise<void> {
  const selected = selectedCaller();
  const c = selected?.dropped_ms != null ? selected : studio.view?.callers.find((x) => x.dropped_ms !== null);
  if (!c) return;
  const done = await screenerCommand({ op: 'release', identity: c.identity });
  if (done && studio.selected === c.identity) studio.selected = null;
}

// ---- Talk to the presenter (⌃T on the Screener tab) --------------------------------------------

/** The screener's holds of their talk to the presenter, by key. */
const seatTalks = new Map<string, string>();
onStationReset('screener talk', () => seatTalks.clear());

async function talkSeat(action: Action): Promise<void> {
  const key = action.key ?? 'talk-seat';
  if (action.held === false) {
    const seat = seatTalks.get(key);
    if (seat === undefined) return DESK_ACTIONS['talk-seat']?.(action) as Promise<void>;
    seatTalks.delete(key);
    if (![...seatTalks.values()].length) studio.talking = studio.talking.filter((t) => t !== 'presenter');
    await deskCommand({ op: 'talk', identity: seat, on: false });
    return;
  }
  if (studio.tab !== 'screener' || studio.settings) return DESK_ACTIONS['talk-seat']?.(action) as Promise<void>;
  const seat = studio.view?.seats.screener;
  if (!seat) {
    notify('warning', TALK.noScreener, TALK.noScreenerWhy);
    return;
  }
  seatTalks.set(key, seat);
  if (!studio.talking.includes('presenter')) studio.talking.push('presenter');
  await deskCommand({ op: 'talk', identity: seat, on: true });
}

export const CALLER_ACTIONS: Partial<Record<ActionType, (action: Action) => unknown>> = {
  'take-caller': takeCaller,
  drop,
  'queue-jump': jump,
  'queue-move': move,
  'screen-talk': screenTalk,
  send,
  back,
  'focus-name': focusName,
  'release-place': releasePlace,
  'talk-seat': talkSeat,
};

/** Escape on the desk in a live window: the caller ready for the presenter is declined, "not now". */
export function escapeReadyCaller(): boolean {
  const view = studio.view;
  const ready = view && readyCaller(view, effectiveStep());
  if (!ready || isPreparing()) return false;
  void decline(ready.identity);
  return true;
}
