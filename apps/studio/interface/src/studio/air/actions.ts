// What the air's actions do: Hold and Let it run, the handover (⇧⏎), the
// air button and End show with their question, Let go of a lost host's
// place, and Not yet. Every refusal says "Not done" with the station's words.
import { account } from '../../frame/account.svelte';
import { isPreparing, nudgePrepare } from '../../frame/prepare.svelte';
import { chooseTab, keepView, notify, studio } from '../../frame/studio.svelte';
import type { StudioView } from '../../lib/records';
import { postCommand, stationJson } from '../../lib/request';
import type { Action, ActionType } from '../keys/actions';
import { deskCommand, settle } from '../desk/commands';
import { AUTOMATION_TEXT, isOpen } from '../desk/facts';
import {
  airButton, endNote, firstName, handoverChoice, hostSource, joinList, letGoView, letGoWho, lossId, NO_PLAYOUT,
  possessive, type AirAsk, type EndAnswer,
} from './facts';

const plain = (title: string, message: string, ms?: number) => notify('plain', title, message, ms);
const good = (title: string, message: string, ms?: number) => notify('good', title, message, ms);

const HOLD = '/api/v1/air/post/hold';

// ---- Hold and Let it run ------------------------------------------------------------------

/** Hold (true) or Let it run (false); ignored while a hold request is pending. */
export async function askHold(hold: boolean): Promise<void> {
  if (studio.holdAsked) return;
  studio.holdAsked = { heldBy: studio.view?.post?.held_by ?? null, at: Date.now() };
  const done = await settle(stationJson(hold ? 'POST' : 'DELETE', HOLD, hold ? {} : undefined));
  if (!done) studio.holdAsked = null;
}

// ---- Let go and Not yet ---------------------------------------------------------------------

const letGoPending = new Set<string>();

/** Let a lost host's place go: once per key while its request is pending. */
export async function letGo(): Promise<void> {
  const before = studio.view;
  const lost = before?.post?.link_lost;
  if (!before || !lost || letGoPending.has(lost.key_id)) return;
  const key = lost.key_id;
  const id = lossId(before);
  letGoPending.add(key);
  try {
    const done = await settle(stationJson<{ covered?: boolean }>('POST', `/api/v1/sources/${encodeURIComponent(key)}/off-air`, {}));
    if (!done) return;
    const view = studio.view;
    // A view without the loss is this let-go arriving by the stream; another loss is a change meanwhile.
    const current = lossId(view);
    const same = current === null || current === id;
    if (view && current === id && id) {
      if (!studio.letGo.includes(id)) studio.letGo.push(id);
      keepView(letGoView(view, studio.letGo));
    }
    const answer = done.answer as { covered?: unknown } | null;
    const name = firstName(lost.name);
    const who = letGoWho(studio.view ?? before, answer?.covered === true);
    if (same) notify('plain', `${possessive(name)} place is let go`, `${who} If ${name} reconnects, they stand by.`, 10_000);
    else notify('plain', 'The host’s place is let go', `${who} If the host reconnects, they stand by.`, 10_000);
  } finally {
    letGoPending.delete(key);
  }
}

/** Stops a late count: the host stays standing by. */
export async function notYet(): Promise<void> {
  const view = studio.view;
  const post = view?.post;
  const key = post?.source;
  if (!view || !post || !key) return;
  const done = await settle(stationJson('POST', `/api/v1/sources/${encodeURIComponent(key)}/not-yet`, {}));
  if (!done) return;
  const now = studio.view;
  if (now?.post && now.post.source === key) {
    const { late_ends_ms: _late, on_air_at_ms: _at, ...rest } = now.post;
    keepView({ ...now, post: rest as typeof now.post });
  }
  const name = post.source_name ? firstName(post.source_name) : 'The host';
  plain('The count is stopped', `${name} stays standing by. To put them on air, press ⇧⏎ at Full, or take the air back and press their On key.`, 8000);
}

// ---- The handover -------------------------------------------------------------------------------

const OVERLAP_MS = 15_000;
const HANDED_MS = 12_000;

export async function handover(): Promise<void> {
  const view = studio.view;
  if (!view) return;
  const h = handoverChoice(view, studio.handoverTo);
  switch (h.kind) {
    case 'go': {
      studio.handoverTo = null;
      const key = h.source.source?.key;
      if (!key) return;
      const done = await settle(stationJson('POST', `/api/v1/sources/${encodeURIComponent(key)}/go`, {}));
      if (done) good(`${firstName(h.source.name)} is on air`, 'By a press: the air is taken back from automation.');
      return;
    }
    case 'none':
      studio.handoverTo = null;
      plain('No DJ to hand over to',
        'Invite the next DJ with Invite someone…, beside Not on air, keeping the role DJ. They wait there off air; ⇧⏎ then brings them on air with you.');
      return;
    case 'done': {
      studio.handoverTo = null;
      const name = firstName(h.to.name);
      plain(`${name} has the air`, h.to.role === 'source'
        ? `The handover is done: ${name} holds the air from their own studio.`
        : `The handover is done: ${name} holds the air and the desk's talk keys.`);
      return;
    }
    case 'on': {
      const name = firstName(h.to.name);
      if (!(await deskCommand({ op: 'on_air', identity: h.to.identity, on: true }))) return;
      studio.handoverTo = h.to.identity;
      if (h.to.role === 'source') {
        good(`${name} is on air too`, `The overlap: both sound together, each at their own level. Press ⇧⏎ again to hand ${name} the air.`, OVERLAP_MS);
      } else {
        good(`${name} is on air with you`, `The overlap: say hello. Press ⇧⏎ again to take yourself off and hand ${name} the air.`, OVERLAP_MS);
      }
      return;
    }
    case 'off': {
      const name = firstName(h.to.name);
      for (const s of h.off) {
        // The first that cannot come off stops the handover; the rest stay on air.
        if (!(await deskCommand({ op: 'on_air', identity: s.identity, on: false }))) return;
      }
      studio.handoverTo = null;
      const names = joinList(h.off.map((s) => firstName(s.name)));
      good(`Handed over to ${name}`, h.to.role === 'source'
        ? `${names} off air; ${name} holds the air from their own studio.`
        : `${names} off air; ${name} holds the air. This window's talk keys now speak as ${name}: close it, or hand it to them, and close your invitation page when you leave (ADR-0239).`,
      HANDED_MS);
    }
  }
}

// ---- The air button, End show and the question ------------------------------------------------------

/** The air button: asks first when anyone open would be affected. */
export async function pressAir(): Promise<void> {
  const view = studio.view;
  if (!view) return;
  if (isPreparing()) {
    nudgePrepare();
    return;
  }
  const b = airButton(view, AUTOMATION_TEXT);
  if (b.kind === 'no-playout') {
    plain('No automation here', NO_PLAYOUT);
    return;
  }
  if (b.kind !== 'ready') return;
  if (view.sources.some(isOpen)) studio.airAsk = b.ask;
  else await actOnAir(b.ask);
}

/** End show (⌃⇧E): always asked. */
export function endShow(): void {
  studio.armed = null;
  if (!studio.view) return;
  chooseTab('desk');
  studio.airAsk = 'end';
}

let acting = false;

/** The air question's confirmation, and the air button acting at once. Runs once however often it is pressed. */
export async function actOnAir(ask: AirAsk): Promise<void> {
  studio.airAsk = null;
  studio.armed = null;
  studio.handoverTo = null;
  if (isPreparing()) {
    nudgePrepare();
    return;
  }
  if (acting) return;
  acting = true;
  try {
    if (ask === 'end') {
      const done = await settle(postCommand<{ view?: StudioView } & EndAnswer>('/api/v1/show/end', {}));
      if (!done) return;
      const answer = done.answer as Partial<{ view: StudioView } & EndAnswer> | null;
      if (answer?.view) await settle(Promise.resolve(answer.view));
      const note = endNote({
        off_air: typeof answer?.off_air === 'number' ? answer.off_air : 0,
        passed_to: typeof answer?.passed_to === 'string' ? answer.passed_to : null,
        automation_in_ms: typeof answer?.automation_in_ms === 'number' ? answer.automation_in_ms : null,
      });
      plain(note.title, note.message, 12_000);
      return;
    }
    const done = await settle(postCommand('/api/v1/playout/mode', { mode: ask }));
    if (!done) return;
    if (ask === 'auto') plain('Automation holds the air', 'Listeners hear the log. Open faders say OPEN until you take the air back.', 8000);
    else good('You have the air', 'The desk reaches listeners again: open faders say ON AIR.', 8000);
  } finally {
    acting = false;
  }
}

/** The lost toast's Dismiss, and the grace and arrived toasts' own. */
export function dismissLost(): void {
  const id = lossId(studio.view);
  if (id && !studio.lostDismissed.includes(id)) studio.lostDismissed.push(id);
}

export const hostName = (view: StudioView) => firstName(hostSource(view)?.name ?? view.post?.source_name ?? '');

export const AIR_ACTIONS: Partial<Record<ActionType, (action: Action) => unknown>> = {
  handover,
  'end-show': endShow,
  air: pressAir,
  'let-go': letGo,
  'not-yet': notYet,
};

/** This account's username, for "Handover held by you". */
export const myUsername = () => (account.me?.kind === 'staff' ? account.me.account?.username ?? null : null);
