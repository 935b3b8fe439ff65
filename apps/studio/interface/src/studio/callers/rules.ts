// The call-in queue as the desk and the Screener tab read it: who waits,
// who holds the caller's strip, who is next to take, each caller's chips,
// the desk's small panel, who a drop concerns, the caller ready for the
// presenter, and the screener's toast. Pure: every fact comes in.
import type { Caller, Source, Step, StudioView } from '../../lib/records';
import type { Tone } from '../../frame/studio.svelte';
import type { ChipName } from '../desk/chips';
import { isAuto, playoutConnected } from '../desk/facts';
import { duration } from '../desk/format';
import { DROP, holding, PANEL, READY, SCREENER, TAKE } from './texts';

/** The strip a caller joins. */
export const CALLER_STRIP = 4;
const PANEL_ROWS = 3;
const NOTICE_MS = 20_000;

export const firstWord = (text: string) => text.trim().split(/\s+/)[0] ?? '';

/** A caller's name as the queue shows it. */
export const callerName = (c: Caller) => c.name || c.identity;

/** The name a caller on a strip goes by: the name on air, else their first name. */
export const stripName = (s: Source) => s.caller?.name_on_air || firstWord(s.name) || s.identity;

/** Waiting: not on a strip, not on air, not cued; in the order they called. */
export function waitingCallers(view: StudioView): Caller[] {
  return view.callers.filter((c) => c.slot === null && !c.on_air && !c.cue).sort((a, b) => a.arrived_ms - b.arrived_ms);
}

/** The source that holds the caller's strip: the first of role caller. */
export const stripHolder = (view: StudioView): Source | null => view.sources.find((s) => s.role === 'caller') ?? null;

/** May go to the desk: the link holds and consent to record is on file. */
export const canGo = (c: Caller) => c.dropped_ms === null && c.consent !== null;

/** The next caller to take: the first waiting caller who may go. */
export const nextToTake = (view: StudioView): Caller | null => waitingCallers(view).find(canGo) ?? null;

/** A caller's chips, in their order. */
export function callerChips(view: StudioView, c: Caller): ChipName[] {
  const chips: ChipName[] = [];
  const dropped = c.dropped_ms !== null;
  if (dropped) chips.push('dropped');
  else if (c.on_air) chips.push(playoutConnected(view) && !isAuto(view) ? 'onAir' : 'open');
  else if (c.cue) chips.push('cue');
  else chips.push(c.state === 'screening' ? 'screening' : c.state === 'ready' ? 'ready' : 'waiting');
  if (c.declined && !dropped) chips.push('deskBusy');
  if (c.present && !dropped && !c.linked) chips.push('linkDegraded');
  if (c.banned_before) chips.push('bannedBefore');
  return chips;
}

// ---- The desk's callers panel ---------------------------------------------------

export interface PanelRow {
  identity: string;
  ordinal: number;
  name: string;
  topic: string;
  waited: string;
}

export interface CallersPanel {
  /** "{n} waiting · strip {n} taken", or "lines open". */
  sub: string;
  rows: PanelRow[];
  more: string | null;
  take: { label: string; unavailable: boolean; tip: string };
  empty: boolean;
}

export function callersPanel(view: StudioView, now: number): CallersPanel {
  const waiting = waitingCallers(view);
  const holder = stripHolder(view);
  const next = nextToTake(view);
  const sub = [
    waiting.length > 0 ? `${waiting.length} waiting` : null,
    holder ? `strip ${holder.slot} taken` : 'lines open',
  ].filter((p) => p !== null).join(' · ');
  const rows = waiting.slice(0, PANEL_ROWS).map((c) => ({
    identity: c.identity,
    ordinal: c.ordinal,
    name: callerName(c),
    topic: c.topic || c.line || PANEL.noTopic,
    waited: c.dropped_ms !== null ? PANEL.linkLost : duration(now - c.arrived_ms),
  }));
  const rest = waiting.length - rows.length;
  const tip = holder ? holding(holder.slot, stripName(holder)) : next ? PANEL.takeTip : PANEL.nobodyTip;
  return {
    sub,
    rows,
    more: rest > 0 ? `and ${rest} more waiting` : null,
    take: { label: next ? `Take ${callerName(next)} to strip ${CALLER_STRIP}` : PANEL.takeNext, unavailable: !!holder || !next, tip },
    empty: waiting.length === 0,
  };
}

export type TakeOutcome = { kind: 'note'; title: string; message: string } | { kind: 'send'; identity: string };

/** What taking a caller does now. */
export function takeOutcome(view: StudioView): TakeOutcome {
  const holder = stripHolder(view);
  if (holder) return { kind: 'note', title: `Strip ${holder.slot} is taken`, message: holding(holder.slot, stripName(holder)) };
  const next = nextToTake(view);
  if (next) return { kind: 'send', identity: next.identity };
  return waitingCallers(view).length > 0
    ? { kind: 'note', title: TAKE.nobodyYet, message: TAKE.nobodyYetWhy }
    : { kind: 'note', title: TAKE.nobody, message: TAKE.nobodyWhy };
}

/** Who a drop concerns: on the Screener tab the selected caller; on the desk strip 4's caller, else the queue's caller on air. */
export function dropTarget(view: StudioView, tab: string, selected: string | null): string | null {
  if (tab === 'screener') return view.callers.some((c) => c.identity === selected) ? selected : null;
  const onStrip = view.sources.find((s) => s.slot === CALLER_STRIP && s.role === 'caller');
  return onStrip?.identity ?? view.callers.find((c) => c.on_air)?.identity ?? null;
}

export const NO_DROP = { title: DROP.none, message: DROP.noneWhy };

// ---- The caller ready for the presenter ------------------------------------------------

/** Sent by the screener, not yet taken, neither on air nor cued; none at Callers, where the presenter takes them. */
export function readyCaller(view: StudioView, shown: Step): Source | null {
  if (shown === 'callers') return null;
  return view.sources.find((s) => s.role === 'caller' && s.caller?.sent && !s.caller.taken && !s.on_air && !s.cue) ?? null;
}

export interface ReadyToast {
  title: string;
  message: string;
  name: string;
  source: Source;
}

export function readyToast(s: Source): ReadyToast {
  const name = stripName(s);
  const said = [s.caller?.line ?? '', s.caller?.note ?? ''].filter((t) => t.trim() !== '');
  return {
    title: `${name} is ready for you · strip ${s.slot}`,
    message: said.length > 0 ? said.join(' · ') : READY.sentBy,
    name,
    source: s,
  };
}

// ---- The Screener tab ---------------------------------------------------------------------

/** The presenter as the screener names them: first word of their name, else the seat, else "the presenter". */
export function presenterWord(view: StudioView | null): string {
  const seats = view?.seats;
  return (seats?.presenter_name && firstWord(seats.presenter_name)) || seats?.presenter || 'the presenter';
}

export interface SendButton {
  label: string;
  disabled: boolean;
  tip: string | null;
}

/** "Send to desk" and why it may not: the P key follows it. */
export function sendButton(c: Caller | null, preparing: boolean): SendButton & { why: 'nobody' | 'preparing' | 'dropped' | 'noConsent' | null } {
  const label = c?.declined ? SCREENER.sendAgain : SCREENER.send;
  const why = !c ? 'nobody' : preparing ? 'preparing' : c.dropped_ms !== null ? 'dropped' : !c.consent ? 'noConsent' : null;
  return { label, disabled: why !== null, tip: why === 'noConsent' ? SCREENER.noConsentLine : null, why };
}

/** The queue's small word beside the wait. */
export function stateWord(c: Caller): string {
  if (c.dropped_ms !== null) return SCREENER.placeHeld;
  if (c.on_air) return 'on air';
  if (c.cue) return 'cued';
  return c.state;
}

/** The queue's wait: since the link dropped, else since the present state. */
export const queueWait = (c: Caller, now: number) => duration(now - (c.dropped_ms ?? c.since_ms));

/** The row's text: the ban, then the held place or the line or the topic. */
export function rowText(c: Caller): string {
  const ban = c.banned_before ? `${c.banned_before.reason}, ${c.banned_before.date}. ` : '';
  return ban + (c.dropped_ms !== null ? SCREENER.comesBack : c.line || c.topic);
}

/** The next selection of a move in the queue: stops at the ends; from none, down selects the first. */
export function movedSelection(ids: readonly string[], selected: string | null, by: number): string | null {
  if (ids.length === 0) return null;
  const at = selected === null ? -1 : ids.indexOf(selected);
  if (at < 0) return by > 0 ? ids[0] : selected;
  return ids[Math.max(0, Math.min(ids.length - 1, at + by))];
}

export type ScreenerToast =
  | { kind: 'note'; tone: Tone; title: string; message: string }
  | { kind: 'dropped'; tone: Tone; title: string; message: string; caller: Caller }
  | { kind: 'declined'; tone: Tone; title: string; message: string; caller: Caller }
  | { kind: 'notice'; tone: Tone; title: string; message: string; id: string };

export interface ScreenerToastFacts {
  note: { tone: Tone; title: string; message: string } | null;
  view: StudioView | null;
  now: number;
  dismissed: readonly string[];
  /** A clock time as the screener reads it (HH:MM:SS). */
  time: (ms: number) => string;
}

const TONES: readonly Tone[] = ['good', 'warning', 'serious', 'plain'];

/** "{lead} {name} at {time}: “{reason}”. {name} stays ready and hears the programme." ("Pat declined", "Declined") */
export function declinedWords(lead: string, c: Caller, time: (ms: number) => string): string {
  const d = c.declined!;
  const name = callerName(c);
  const reason = d.reason ? `: “${d.reason}”` : '';
  return `${lead} ${name} at ${time(d.at_ms)}${reason}. ${name} stays ready and hears the programme.`;
}

/**
 * The screener's toast, the first that applies: the studio note; influx
 * mode (its words come with the chat's moderation, which draws it); a
 * dropped link; a decline; the newest screener notice under 20 s old.
 */
export function screenerToast(f: ScreenerToastFacts): ScreenerToast | null {
  if (f.note) return { kind: 'note', ...f.note };
  const v = f.view;
  if (!v) return null;
  const who = presenterWord(v);
  const dropped = v.callers.find((c) => c.dropped_ms !== null);
  if (dropped) {
    const name = callerName(dropped);
    return {
      kind: 'dropped', tone: 'warning', caller: dropped,
      title: `${name}'s link dropped at ${f.time(dropped.dropped_ms!)}`,
      message: `Their place in the queue is held for 5 min; if they call in again they come back as number ${dropped.ordinal}. ${who} has not been told.`,
    };
  }
  const declined = v.callers.find((c) => c.declined && c.dropped_ms === null);
  if (declined) {
    return { kind: 'declined', tone: 'warning', caller: declined, title: `${who} is not taking callers`, message: declinedWords(`${who} declined`, declined, f.time) };
  }
  const notice = v.notices
    .filter((n) => n.surface === 'screener' && !f.dismissed.includes(n.id) && f.now - n.at_ms < NOTICE_MS)
    .sort((a, b) => b.at_ms - a.at_ms)[0];
  if (notice) {
    const tone = TONES.includes(notice.tone as Tone) ? (notice.tone as Tone) : 'plain';
    return { kind: 'notice', tone, title: notice.title, message: notice.message, id: notice.id };
  }
  return null;
}

/** One row of the Screener tab's queue, as drawn. */
export interface QueueRow {
  identity: string;
  ordinal: number;
  name: string;
  under: string;
  wait: string;
  word: string;
  chips: ChipName[];
  strip: number | null;
  noConsent: boolean;
  linked: boolean;
  text: string;
}

export function queueRow(view: StudioView, c: Caller, now: number, time: (ms: number) => string): QueueRow {
  const dropped = c.dropped_ms !== null;
  return {
    identity: c.identity,
    ordinal: c.ordinal,
    name: callerName(c),
    under: (c.banned_before ? `the account banned ${c.banned_before.date}` : c.identity) + (dropped ? ` · dropped ${time(c.dropped_ms!)}` : ''),
    wait: queueWait(c, now),
    word: stateWord(c),
    chips: callerChips(view, c),
    strip: c.slot,
    noConsent: !c.consent,
    linked: c.present && c.linked && !dropped,
    text: rowText(c),
  };
}
