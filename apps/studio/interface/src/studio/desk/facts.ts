// What the desk says, worked out from the studio view alone: the lamp, who
// reaches listeners, the listener delay, the profanity delay and Dump, the
// stage, playout and the listener count. Pure: the panels feed them the view.
import type { DeskDelay, ListenerDelay, RundownRow, Source, Step, StudioView } from '../../lib/records';
import { featureOn, STEP_LABELS } from '../../lib/steps';
import type { ChipName } from './chips';
import { clockTime, duration, grouped, seconds1, wallSeconds, wholeSeconds } from './format';

export const AUTOMATION_TEXT =
  'Automation is the station playing by itself. It plays the log: the music planned for this hour from the station’s library, with carts such as idents, stingers or adverts between the tracks. With nothing in the log, listeners hear the station’s fallback files, or the loop Quillfern ships.';

/** A part of a sentence, bold or not. */
export interface Run {
  text: string;
  bold?: boolean;
}

export const isAuto = (view: StudioView) => view.mode === 'auto';
export const deskAnswers = (view: StudioView) => view.desk?.reachable === true;
export const playoutConnected = (view: StudioView) => view.desk?.playout?.connected === true;

/** On air and not muted: open to the room, whoever holds the air. */
export const isOpen = (s: Source) => s.on_air && !s.mute;
export const openCount = (view: StudioView) => view.sources.filter(isOpen).length;

/** A source listeners hear: open, playout connected, and the desk (not automation) holding the air. */
export function reachesListeners(view: StudioView, s: Source): boolean {
  return isOpen(s) && playoutConnected(view) && !isAuto(view);
}

export type LampState = 'fault' | 'auto' | 'playout-down' | 'on-air' | 'standby';

export function lampState(view: StudioView): LampState {
  if (!deskAnswers(view)) return 'fault';
  if (isAuto(view)) return 'auto';
  if (!playoutConnected(view)) return 'playout-down';
  return openCount(view) > 0 ? 'on-air' : 'standby';
}

export const LAMP_CHIPS: Record<LampState, ChipName> = {
  fault: 'fault', auto: 'auto', 'playout-down': 'playoutDown', 'on-air': 'onAir', standby: 'standby',
};

/** A source on air whose audio is not arriving: it left the room, or nothing reaches the desk. */
export const isDegraded = (s: Source) => !s.present || !s.linked;

// ---- Listener delay ------------------------------------------------------------

const DEFAULT_LISTENER_MS = 15_000;
const known = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n);

export const listenerMs = (ld: ListenerDelay | null | undefined) => (known(ld?.ms) ? ld!.ms! : DEFAULT_LISTENER_MS);
export const isMeasured = (ld: ListenerDelay | null | undefined) => ld?.basis === 'measured' || ld?.measured === true;
export const hasBreakdown = (ld: ListenerDelay | null | undefined) => known(ld?.desk_ms) && known(ld?.rest_ms);

/**
 * "{s} s behind", or for an estimate "about {s} s behind (an estimate)"; the
 * clock's line, which shows the breakdown beside it, drops "(an estimate)".
 */
export function delayWords(ld: ListenerDelay | null | undefined, besideBreakdown = false): string {
  const s = wholeSeconds(listenerMs(ld));
  if (isMeasured(ld)) return `${s} s behind`;
  return besideBreakdown && hasBreakdown(ld) ? `about ${s} s behind` : `about ${s} s behind (an estimate)`;
}

const figure = (ms: number) => `${seconds1(ms)} s`;
const roughFigure = (ms: number) => `${seconds1(ms).replace(/\.0$/, '')} s`;

/** Where the listener delay comes from, when the station says. */
export function delayBreakdown(ld: ListenerDelay | null | undefined): string | null {
  if (!ld || !hasBreakdown(ld)) return null;
  let text = `${figure(ld.desk_ms!)} profanity delay`;
  if (known(ld.process_ms)) text += `, ${figure(ld.process_ms)} buffer`;
  if (isMeasured(ld)) {
    const rest = listenerMs(ld) - ld.desk_ms! - (known(ld.process_ms) ? ld.process_ms : 0);
    if (rest > 0) text += `, ${figure(rest)} in listeners’ players`;
  } else {
    text += `, about ${roughFigure(ld.rest_ms!)} in listeners’ players (estimated)`;
  }
  return text;
}

// ---- The stage ------------------------------------------------------------------

/** The stage's head line under the show's title. */
export function stageHead(view: StudioView): Run[] {
  const n = openCount(view);
  if (!deskAnswers(view)) return [{ text: `The desk is not answering: ${view.desk?.error || 'no reason given'}` }];
  if (isAuto(view)) {
    return [{ text: 'Automation holds the air', bold: true },
      { text: ` · ${n} open to the room · listeners hear the log, ${delayWords(view.listener_delay)}` }];
  }
  if (playoutConnected(view)) return [{ text: `${n} on air`, bold: true }, { text: ` · listeners ${delayWords(view.listener_delay)}` }];
  return [{ text: 'Room alive', bold: true }, { text: ` · ${n} open to the room · listeners hear nothing of it` }];
}

const bySlot = (a: Source, b: Source) => a.slot - b.slot;

/**
 * Who stands on the stage and who waits in the Not on air row. From Guests
 * the stage holds those on air; below it, everyone, and there is no row.
 * Only a source's own On key moves it, since only that changes `on_air`.
 */
export function splitStage(view: StudioView, shown: Step): { stage: Source[]; waiting: Source[] | null } {
  const sources = [...view.sources].sort(bySlot);
  if (!featureOn('waiting', shown)) return { stage: sources, waiting: null };
  return { stage: sources.filter((s) => s.on_air), waiting: sources.filter((s) => !s.on_air) };
}

export interface StageFacts {
  view: StudioView;
  waiting: Source[] | null;
  /** Invitations are on at the step in force. */
  invitations: boolean;
  /** Signed in with the station key. */
  stationKey: boolean;
}

/** What an empty stage says (the own-microphone offer aside). */
export function emptyStage(f: StageFacts): { lead: string; runs: Run[]; invite: boolean; stationKeyLine: string | null } {
  if (!deskAnswers(f.view)) return { lead: 'No desk', runs: [{ text: f.view.desk?.error || 'Waiting for the control plane.' }], invite: false, stationKeyLine: null };
  const waiting = f.waiting ?? [];
  if (waiting.length > 0) {
    const one = waiting[0];
    const first = waiting.length === 1
      ? one.role === 'source' ? `${one.name} is standing by from their own studio under ` : `${one.name} has joined and waits under `
      : `${waiting.length} people have joined and wait under `;
    return {
      lead: 'Nobody is on air',
      runs: [{ text: first }, { text: 'Not on air', bold: true }, { text: ', below. Press their number, 1 to 5, to put them on air.' }],
      invite: false,
      stationKeyLine: null,
    };
  }
  return {
    lead: 'Nobody is in the room yet',
    runs: [{ text: 'People appear here when they join: send a guest an invitation, or join yourself with your own microphone link. Then press their number, 1 to 5, to put them on air.' }],
    invite: f.invitations,
    stationKeyLine: f.stationKey
      ? 'This window is signed in with the station key, which has no microphone of its own: to join yourself, sign out (your name, top right) and sign in as yourself.'
      : null,
  };
}

export interface OfferFacts {
  view: StudioView;
  preparing: boolean;
  /** "staff", "station", or none when no session is known. */
  kind: 'staff' | 'station' | null;
  shown: Step;
}

export type Offer = { kind: 'beside'; sentence: string } | { kind: 'alone'; text: string } | null;

/** The offer to join with one's own microphone, and what it says. */
export function ownMicOffer(f: OfferFacts): Offer {
  const v = f.view;
  if (f.preparing || !deskAnswers(v)) return null;
  if (v.sources.some((s) => s.role === 'presenter' || (s.role === 'dj' && s.on_air))) return null;
  if (f.kind === 'station') return null;
  if (f.shown !== 'solo' && v.step?.may_change !== true) return null;
  const auto = isAuto(v);
  const lost = v.post?.link_lost ?? null;
  const hosts = v.sources.filter((s) => s.role === 'source' && s.on_air);
  if (lost) {
    const name = lost.name || 'the host';
    return {
      kind: 'beside',
      sentence: auto ? `You join open to the room, and are on air when ${name} is back.` : `Joining puts you on air. If ${name} reconnects, they then stand by.`,
    };
  }
  if (hosts.length > 0) {
    const name = hosts.length === 1 ? hosts[0].name : 'the hosts';
    return { kind: 'beside', sentence: `Join to talk to ${name} or to hear a cue. ${auto ? 'You join open to the room.' : 'Joining puts you on air.'}` };
  }
  return {
    kind: 'alone',
    text: auto
      ? 'Your voice reaches the desk from a browser tab on this computer. Open your microphone link and press Join the studio: you join open to the room while automation holds the air, and Take the air back puts you on air. Keep that tab open: it carries your voice.'
      : 'Your voice reaches the desk from a browser tab on this computer. Open your microphone link, press Join the studio, and you are on air. Keep that tab open: it carries your voice.',
  };
}

/** The Solo step note on the desk: who runs at Solo, and what that keeps off. */
export function soloNote(view: StudioView): Run[] {
  const show = view.step?.show?.name;
  return [
    { text: 'Just you on this show', bold: true },
    { text: ` ${show ? `${show} runs at Solo.` : 'The station runs at Solo.'} Guests, callers and the screener’s seat are switched off, so nobody can arrive unannounced.` },
  ];
}

// ---- Profanity delay and Dump ----------------------------------------------------------

export interface DelayLabel {
  chip: ChipName | null;
  word: string;
  line: string;
  /** The ring is drawn, and how full. */
  ring: { fill: number; held: string; warning: boolean } | null;
}

export function delayLabel(delay: DeskDelay | null | undefined): DelayLabel {
  if (!delay) return { chip: 'standby', word: 'Delay', line: 'unknown · the desk is not answering', ring: null };
  const held = seconds1(delay.delay_ms);
  const afterDump = delay.rebuilding && delay.dumps > 0;
  const ring = delay.target_ms > 0
    ? { fill: Math.min(1, Math.max(0, delay.delay_ms / delay.target_ms)), held, warning: afterDump }
    : null;
  if (delay.target_ms <= 0) return { chip: null, word: 'Delay off', line: 'nothing is delayed', ring: null };
  if (afterDump) {
    const at = delay.dumped_at_ms != null ? ` · ${clockTime(delay.dumped_at_ms)}` : '';
    return { chip: 'dumped', word: 'Dumped', line: `rebuilding · ${held} s held${at}`, ring };
  }
  const target = wholeSeconds(delay.target_ms);
  if (delay.rebuilding) return { chip: 'delay', word: 'Delay building', line: `${held} of ${target} s held · Dump throws it away`, ring };
  return { chip: null, word: `Delay ${target} s`, line: `full · ${held} s held`, ring };
}

/** Dump is worth pressing: the delay is on and holds audio. */
export const dumpArmed = (delay: DeskDelay | null | undefined) => !!delay && delay.target_ms > 0 && delay.delay_ms > 0;

export type DumpOutcome =
  | { kind: 'dump' }
  | { kind: 'note'; tone: 'warning' | 'plain'; title: string; message: string };

/** What the second press of Dump does. */
export function dumpOutcome(delay: DeskDelay | null | undefined): DumpOutcome {
  if (!delay) return { kind: 'note', tone: 'warning', title: 'Not dumped', message: 'The desk is not answering, so its delay cannot be dumped from here.' };
  if (delay.target_ms <= 0) {
    return { kind: 'note', tone: 'plain', title: 'No delay to dump', message: 'The desk runs with the profanity delay off; listeners hear the room as it happens.' };
  }
  if (delay.delay_ms <= 0) {
    return {
      kind: 'note', tone: 'warning', title: 'Nothing held',
      message: `The delay holds nothing yet (it is rebuilding to ${wholeSeconds(delay.target_ms)} s); Dump works as soon as it holds some audio.`,
    };
  }
  return { kind: 'dump' };
}

/** "off at {Step}" for a panel shown only because everything is shown. */
export const offAt = (step: Step) => `off at ${STEP_LABELS[step]}`;

// ---- Playout and listeners -------------------------------------------------------------

/** How long playout has been connected, or since it was lost, at the station's time. */
export function playoutFor(view: StudioView, since: number): number | null {
  const f = view.desk?.playout?.for_ms;
  return known(f) ? f + Math.max(0, since) : null;
}

/** "never connected" or "SRT link lost {m:ss} ago", for a playout that is down. */
export function playoutLost(view: StudioView, since: number): string {
  const f = playoutFor(view, since);
  return f === null ? 'never connected' : `SRT link lost ${duration(f)} ago`;
}

export interface PlayoutPanel {
  chip: ChipName;
  line: string;
  restart: boolean;
}

export function playoutPanel(view: StudioView, since: number): PlayoutPanel {
  if (!deskAnswers(view)) return { chip: 'fault', line: 'the desk is not answering', restart: false };
  if (playoutConnected(view)) {
    return { chip: isAuto(view) ? 'onAir' : 'standby', line: `${isAuto(view) ? 'Auto · the log · ' : ''}SRT connected ${duration(playoutFor(view, since))}`, restart: false };
  }
  return { chip: 'playoutDown', line: `${playoutLost(view, since)} · room alive`, restart: true };
}

export const DEFAULT_LOOP_TEXT =
  "Listeners hear the loop Quillfern ships, because this station has no fallback files of its own. Put some music in the station's fallback folder and it takes over within seconds.";

export interface AudienceFacts {
  figure: string;
  lines: string[];
  cdn: { title: string; message: string } | null;
  chip: { name: ChipName; word: string };
}

const mountName = (mount: string) => mount.replace(/^\/+/, '');

export function audienceFacts(view: StudioView): AudienceFacts {
  const chip = isAuto(view) && deskAnswers(view)
    ? { name: 'auto' as ChipName, word: 'On automation' }
    : playoutConnected(view) ? { name: 'allGood' as ChipName, word: 'Hearing the desk' } : { name: 'playoutDown' as ChipName, word: 'Playout down' };
  const a = view.audience;
  if (!a) return { figure: '—', lines: ['This station’s control plane is too old to count listeners. Update it.'], cdn: null, chip };
  if (!known(a.listeners)) {
    return { figure: '—', lines: [a.error ? `Not counted: ${a.error}.` : 'Waiting for the first answer from the listener process.'], cdn: null, chip };
  }
  const count = a.listeners;
  const lines = [
    (a.by_mount ?? []).length > 0 ? a.by_mount.map((m) => `${mountName(m.mount)} ${grouped(m.listeners)}`).join(' · ') : 'on the station’s stream',
  ];
  if (a.edges) lines.push('Edges or a CDN are set up. This counts this station’s own stream only: each edge counts as one, and the listeners on an edge are not added.');
  const cdn = view.desk?.picture && !a.edges && count > 500
    ? {
      title: 'Video needs a CDN above about 500 viewers.',
      message: `${grouped(count)} people are connected and the picture is on, but this station has no CDN or edges set up. One server cannot carry video to that many. Set up a CDN or edges (the guide "Put Bunny in front of the station"), or switch video off.`,
    }
    : null;
  return { figure: `${grouped(count)} ${count === 1 ? 'listener' : 'listeners'} now`, lines, cdn, chip };
}

// ---- Status line --------------------------------------------------------------------

/** People in the room (own studios aside), and callers present without a strip. */
export function peopleIn(view: StudioView): number {
  const inRoom = view.sources.filter((s) => s.role !== 'source' && s.present).length;
  const waitingCallers = (view.callers ?? []).filter((c) => c.present && c.slot == null).length;
  return inRoom + waitingCallers;
}

export function ownStudiosLine(view: StudioView): string | null {
  const own = view.sources.filter((s) => s.role === 'source');
  const lostKey = view.post?.link_lost?.key_id;
  // A lost host who is back (connected again) no longer counts as lost.
  const lost = !!lostKey && !own.some((s) => s.source?.key === lostKey);
  if (own.length === 0 && !lost) return null;
  const onAir = own.filter((s) => s.on_air).length;
  return `${onAir} on air · ${own.length - onAir} standing by${lost ? ' · 1 link lost' : ''}`;
}

// ---- Coming up ------------------------------------------------------------------------

export interface RundownLine {
  row: RundownRow;
  /** The last row begun. */
  now: boolean;
}

const RUNDOWN_ROWS = 5;

/**
 * The rows still to come and the last one begun, at most five, judged by
 * the time of day in the station's zone. Rows whose time cannot be read
 * are left out.
 */
export function rundownLines(rows: readonly RundownRow[], nowSeconds: number, most = RUNDOWN_ROWS): RundownLine[] {
  const timed = rows
    .map((row) => ({ row, at: wallSeconds(row.at) }))
    .filter((r): r is { row: RundownRow; at: number } => r.at !== null)
    .sort((a, b) => a.at - b.at);
  let begun = -1;
  timed.forEach((r, i) => {
    if (r.at <= nowSeconds) begun = i;
  });
  return timed.slice(Math.max(0, begun), Math.max(0, begun) + most).map((r, i) => ({ row: r.row, now: begun >= 0 && i === 0 }));
}
