// The desk's one toast: of everything that needs the presenter now, the
// first that applies. The lost link, a caller ready for the presenter and
// the handover's counts take their places in this order with their areas.
import type { OffNote, StudioNote, Tone } from '../../frame/studio.svelte';
import { isPreparing } from '../../frame/prepare.svelte';
import { effectiveStep, stationNow, studio } from '../../frame/studio.svelte';
import type { Source, StudioView } from '../../lib/records';
import { notYet } from '../air/actions';
import { deskAnswers, isDegraded, playoutConnected, playoutFor } from './facts';
import { clockTime, duration } from './format';
import { countTitle, countToast, lostToast, type AirToast, type AirToastFacts } from '../air/toasts';
import { stepGate } from '../../lib/steps';
import { hhmm, wallTime } from '../../lib/zone';
import { showName } from './context';
import { readyCaller, readyToast, type ReadyToast } from '../callers/rules';

const NOTICE_MS = 20_000;

export type DeskToast =
  | { kind: 'step'; tone: Tone; title: string; message: string }
  | { kind: 'note'; tone: Tone; title: string; message: string }
  | { kind: 'playout'; tone: Tone; title: string; message: string; restart: boolean }
  | { kind: 'degraded'; tone: Tone; title: string; message: string; source: Source; mute: boolean }
  | { kind: 'notice'; tone: Tone; title: string; message: string; id: string }
  | { kind: 'air'; tone: Tone; title: string; message: string; air: AirToast }
  | { kind: 'caller'; tone: Tone; title: string; message: string; ready: ReadyToast; actions: boolean };

export interface ToastFacts {
  offNote: OffNote | null;
  note: StudioNote | null;
  view: StudioView | null;
  /** The station's clock now. */
  now: number;
  dismissed: readonly string[];
  preparing: boolean;
  /** The air's facts; none leaves its toasts out. */
  air?: Omit<AirToastFacts, 'view' | 'now' | 'preparing'>;
  /** The caller ready for the presenter, if any. */
  ready?: Source | null;
}

/** The dismissal of a degraded source's toast ("Keep them on"). */
export const keptOn = (identity: string) => `degraded:${identity}`;

const TONES: readonly Tone[] = ['good', 'warning', 'serious', 'plain'];
const asTone = (tone: string): Tone => (TONES.includes(tone as Tone) ? (tone as Tone) : 'plain');

export function deskToast(f: ToastFacts): DeskToast | null {
  if (f.offNote) return { kind: 'step', tone: 'warning', title: f.offNote.title, message: f.offNote.message };
  if (f.note) return { kind: 'note', tone: f.note.tone, title: f.note.title, message: f.note.message };
  const v = f.view;
  if (!v) return null;
  if (deskAnswers(v) && !playoutConnected(v)) {
    const lost = playoutFor(v, f.now - v.now_ms);
    const first = lost === null ? 'Liquidsoap has not connected to the desk.' : `SRT to Liquidsoap dropped ${duration(lost)} ago.`;
    return {
      kind: 'playout', tone: 'serious', title: 'Playout down · room alive',
      message: `${first} Listeners hear nothing of the room; the room keeps talking and its sources say OPEN.`,
      restart: !f.preparing,
    };
  }
  const airFacts = f.air && { ...f.air, view: v, now: f.now, preparing: f.preparing };
  const lost = airFacts && lostToast(airFacts);
  if (lost?.kind === 'lost') return { kind: 'air', tone: lost.tone, title: lost.title, message: lost.message, air: lost };
  if (f.ready) {
    const ready = readyToast(f.ready);
    return { kind: 'caller', tone: 'good', title: ready.title, message: ready.message, ready, actions: !f.preparing };
  }
  const degraded = [...v.sources].sort((a, b) => a.slot - b.slot)
    .find((s) => s.on_air && isDegraded(s) && !f.dismissed.includes(keptOn(s.identity)));
  if (degraded) {
    const name = degraded.caller?.name_on_air || degraded.name;
    return degraded.present
      ? {
        kind: 'degraded', tone: 'warning', title: `${name}'s link is degraded: no audio reaching the desk`,
        message: 'Mute them and cue them back in when their audio returns.', source: degraded, mute: !f.preparing,
      }
      : {
        kind: 'degraded', tone: 'warning', title: `${name} left the room`,
        message: 'Their place on the desk is kept for 30 s; if they rejoin they are mixed again.', source: degraded, mute: !f.preparing,
      };
  }
  const counted = airFacts && countToast(airFacts);
  if (counted) {
    const title = counted.kind === 'grace' || counted.kind === 'late' ? countTitle(counted) : counted.title;
    return { kind: 'air', tone: counted.tone, title, message: counted.message, air: counted };
  }
  const notice = (v.notices ?? [])
    .filter((n) => n.surface === 'desk' && n.kind !== 'caller.ready' && !f.dismissed.includes(n.id) && f.now - n.at_ms < NOTICE_MS)
    .sort((a, b) => b.at_ms - a.at_ms)[0];
  if (notice) return { kind: 'notice', tone: asTone(notice.tone), title: notice.title, message: notice.message, id: notice.id };
  return null;
}

/** An instant as HH:MM in the station's zone (this computer's while the zone is unknown). */
function stationHhmm(ms: number): string {
  if (!studio.zone) return clockTime(ms, false);
  try {
    return hhmm(wallTime(ms, studio.zone).minutes);
  } catch {
    return clockTime(ms, false);
  }
}

/** The desk's toast as the studio store has it now. */
export function currentDeskToast(): DeskToast | null {
  return deskToast({
    offNote: studio.offNote, note: studio.note, view: studio.view, now: stationNow(),
    dismissed: studio.dismissed, preparing: isPreparing(),
    ready: studio.view && readyCaller(studio.view, effectiveStep()),
    air: {
      handoverOff: stepGate({ type: 'handover' }, studio.view, studio.showAll) !== null,
      handoverTo: studio.handoverTo,
      lostDismissed: studio.lostDismissed, graceDismissed: studio.graceDismissed, toldSources: studio.toldSources,
      sourceSlots: studio.sourceSlots, showName, zoneTime: stationHhmm,
    },
  });
}

export function keepThemOn(identity: string): void {
  if (!studio.dismissed.includes(keptOn(identity))) studio.dismissed.push(keptOn(identity));
}

/** Escape on the desk, after the notes: the air's toasts, and "Keep them on" for a degraded source shown. */
export function escapeOnDesk(): boolean {
  const shown = currentDeskToast();
  if (shown?.kind === 'air') {
    const air = shown.air;
    if (air.kind === 'lost') studio.lostDismissed.push(air.id);
    else if (air.kind === 'grace') studio.graceDismissed.push(air.id);
    else if (air.kind === 'late') {
      if (!air.notYet) return false;
      void notYet();
    } else studio.toldSources.push(air.source.identity);
    return true;
  }
  if (shown?.kind !== 'degraded') return false;
  keepThemOn(shown.source.identity);
  return true;
}

/** A "Keep them on" lasts while the source stays degraded; the next time it tells again. */
export function forgetRecovered(view: StudioView): void {
  const still = new Set(view.sources.filter((s) => s.on_air && isDegraded(s)).map((s) => keptOn(s.identity)));
  const kept = studio.dismissed.filter((id) => !id.startsWith('degraded:') || still.has(id));
  if (kept.length !== studio.dismissed.length) studio.dismissed = kept;
}
