// What the desk's actions do: On, Cue and Mute, talkback held down, Dump,
// the picture, restarting playout, and the tiles' two-press buttons.
import { account } from '../../frame/account.svelte';
import { letGo } from '../air/actions';
import { heldPlace } from '../air/facts';
import { isPreparing } from '../../frame/prepare.svelte';
import { effectiveStep, notify, studio } from '../../frame/studio.svelte';
import { onStationReset } from '../../lib/lifecycle';
import type { PlayoutRestartAnswer, Source } from '../../lib/records';
import { postCommand, stationJson } from '../../lib/request';
import { accountId } from '../../lib/roles';
import type { Action, ActionType } from '../keys/actions';
import { deskCommand, settle } from './commands';
import { dumpOutcome, isAuto, isOpen, ownMicOffer } from './facts';
import { ownTileIdentity, PLAYOUT_STRIP } from './tile';

const plain = (title: string, message: string, ms?: number) => notify('plain', title, message, ms);

const sourceOn = (strip: number): Source | null => studio.view?.sources.find((s) => s.slot === strip) ?? null;

/** A lost own studio whose place is kept on this strip, while nobody else is there. */
function heldPlaceOn(strip: number) {
  const view = studio.view;
  const place = view && heldPlace(view, studio.sourceSlots);
  return place && !place.back && place.strip === strip ? place : null;
}

const FLAGS = { on: 'on_air', cue: 'cue', mute: 'mute' } as const;
const OPS = { on: 'on_air', cue: 'cue', mute: 'mute' } as const;

/** On, Cue and Mute for strip n. */
async function stripKey(action: Action): Promise<void> {
  const kind = action.type as 'on' | 'cue' | 'mute';
  const n = action.strip ?? 0;
  if (n === PLAYOUT_STRIP) {
    plain('Playout is not a desk source yet', 'Liquidsoap mixes the desk in; a switch for playout at the desk is not built yet.');
    return;
  }
  const lost = heldPlaceOn(n);
  if (lost) {
    // Off air: the place goes, and a host who reconnects stands by.
    if (kind === 'on') await letGo();
    else {
      plain(kind === 'cue' ? 'Nothing to cue' : 'Nothing to mute', `${lost.name}’s link is lost: nothing arrives from their software.`);
    }
    return;
  }
  const s = sourceOn(n);
  if (!s) {
    plain(`Nobody is on strip ${n}`,
      'A strip fills when someone joins the room: invite them with Invite someone… on the desk, or join with your own microphone link. Then this key puts them on air.');
    return;
  }
  const post = studio.view?.post;
  if (kind === 'on' && !s.on_air && effectiveStep() === 'solo' && s.role === 'source' && post?.source && post.source === s.source?.key) {
    plain(`${s.name} has no On key at Solo`, `The air passes to ${s.name} when you end the show, or by the schedule.`, 8000);
    return;
  }
  await deskCommand({ op: OPS[kind], identity: s.identity, on: !s[FLAGS[kind]] });
}

// ---- Talkback -------------------------------------------------------------------

/** Who talks to whom, remembered under the key that opened it, so the release closes that very path. */
const pairs = new Map<string, { from: string; to: string }>();
onStationReset('desk talk', () => pairs.clear());

export function startTalking(key: string, from: string, to: string): Promise<boolean> {
  pairs.set(key, { from, to });
  if (!studio.talking.includes(to)) studio.talking.push(to);
  return deskCommand({ op: 'talk_to', identity: from, to, on: true });
}

export async function stopTalking(key: string): Promise<void> {
  const pair = pairs.get(key);
  if (!pair) return;
  pairs.delete(key);
  if (![...pairs.values()].some((p) => p.to === pair.to)) studio.talking = studio.talking.filter((t) => t !== pair.to);
  await deskCommand({ op: 'talk_to', identity: pair.from, to: pair.to, on: false });
}

/** Talk held on strip n: the presenter's seat talks to the strip's source. */
async function talk(action: Action): Promise<void> {
  const key = action.key ?? `talk:${action.strip}`;
  if (action.held === false) return stopTalking(key);
  const s = sourceOn(action.strip ?? 0);
  const seat = studio.view?.seats?.presenter ?? null;
  if (s?.role === 'source') {
    if (!s.source?.monitor) {
      plain(`${s.name} would not hear you`, `${s.name}’s monitor link is not open, so they would not hear you.`);
      return;
    }
    if (!seat) {
      plain('Nobody to talk as',
        `Talk is the voice of the presenter in the room, and nobody holds that seat. Join with your own microphone link, then hold this key to talk to ${s.name}.`);
      return;
    }
  }
  if (!s || !seat || s.identity === seat) return;
  await startTalking(key, seat, s.identity);
}

/** Talk to the screener (⌃T, or the status line's button): the presenter's seat to the screener's. */
async function talkSeat(action: Action): Promise<void> {
  const key = action.key ?? 'talk-seat';
  if (action.held === false) return stopTalking(key);
  const seats = studio.view?.seats;
  if (!seats?.presenter || !seats.screener) {
    plain('Nobody to talk to', 'There is no screener in the room.');
    return;
  }
  await startTalking(key, seats.presenter, seats.screener);
}

// ---- Dump, picture, playout -------------------------------------------------------------

async function dump(): Promise<void> {
  const outcome = dumpOutcome(studio.view?.desk?.delay);
  if (outcome.kind === 'note') {
    notify(outcome.tone, outcome.title, outcome.message);
    return;
  }
  await deskCommand({ op: 'dump' });
}

async function picture(): Promise<void> {
  const facts = studio.view?.desk?.picture;
  if (!facts) {
    plain('Video is off', 'This station runs without video (ADR-0009); there is no picture to switch.');
    return;
  }
  await deskCommand({ op: 'picture', mode: facts.mode?.mode === 'slate' ? 'auto' : 'slate' });
}

export async function restartPlayout(): Promise<void> {
  const done = await settle(postCommand<PlayoutRestartAnswer>('/api/v1/playout/restart', {}));
  if (!done) return;
  const words = (done.answer as Partial<PlayoutRestartAnswer> | null)?.words;
  plain('Playout is restarting', typeof words === 'string' ? words : '');
}

// ---- End pass, Leave, Disconnect ----------------------------------------------------------

/** "A", "A and B", "A, B and C". */
export function joinNames(names: string[]): string {
  return names.length <= 1 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

/** Who has the air after this window's presenter left. */
export function whoHoldsTheAir(): string {
  const view = studio.view;
  if (!view) return 'Nobody is on air.';
  const names = view.sources.filter(isOpen).map((s) => s.caller?.name_on_air || s.name);
  if (names.length > 0) return `${joinNames(names)} ${names.length === 1 ? 'keeps' : 'keep'} the air.`;
  if (isAuto(view)) return 'Automation holds the air.';
  if (!view.mode) return 'Listeners hear the fallback.';
  return 'Nobody is on air.';
}

async function endPass(action: Action): Promise<void> {
  const identity = action.identity;
  if (!identity) return;
  const s = studio.view?.sources.find((x) => x.identity === identity);
  const name = s?.name ?? identity;
  const done = await settle(postCommand('/api/v1/passes/end', { identity }));
  if (!done) return;
  if (identity !== ownTileIdentity(accountId(account.me))) {
    plain('Pass ended', `${name} is out of the room and their link no longer works. Send a new invitation if they are to come back.`);
    return;
  }
  const view = studio.view;
  const offer = view && ownMicOffer({ view, preparing: isPreparing(), kind: account.me?.kind ?? null, shown: effectiveStep() });
  plain('You have left the room',
    `You are off air and your microphone link is closed. ${whoHoldsTheAir()}${offer ? ' Join with my microphone… makes the link again.' : ''}`);
}

async function disconnect(action: Action): Promise<void> {
  const s = studio.view?.sources.find((x) => x.identity === action.identity);
  const key = s?.source?.key;
  if (!s || !key) return;
  const done = await settle(stationJson('POST', `/api/v1/sources/${encodeURIComponent(key)}/disconnect`, {}));
  if (!done) return;
  plain(`${s.name} is disconnected`,
    'Their key is turned away for the rest of today’s show, so software that reconnects by itself stays out. Let them back in, or end the key, in Settings › Own studios.');
}

export const DESK_ACTIONS: Partial<Record<ActionType, (action: Action) => unknown>> = {
  on: stripKey,
  cue: stripKey,
  mute: stripKey,
  talk,
  'talk-seat': talkSeat,
  dump,
  picture,
  'restart-playout': restartPlayout,
  'end-pass': endPass,
  disconnect,
};

/** Who this window talks to now (for tests and the status line). */
export const talkPairs = () => [...pairs.entries()];
