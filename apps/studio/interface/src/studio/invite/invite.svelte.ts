// The invitation dialog: closed, the form (editing, busy), or the result (an
// invitation's link, or one's own microphone link). Closing clears it, and
// an invitation's link is not shown again.
import { stationNow, stepInForce } from '../../frame/studio.svelte';
import { onStationReset } from '../../lib/lifecycle';
import { openLink } from '../../lib/links';
import type { Invitation, InviteRole } from '../../lib/records';
import { stationBase, stationRequest } from '../../lib/request';
import { clockTime } from '../desk/format';
import { inviteFailure, linkLasts, linkShown, nameProblem, rolesOffered } from './rules';
import { OWN, RESULT } from './texts';

export const INVITES = '/api/v1/invites';

function initial() {
  return {
    phase: 'closed' as 'closed' | 'form' | 'result',
    name: '',
    role: 'guest' as InviteRole,
    busy: false,
    /** The own link's request, beside its button. */
    ownBusy: false,
    messages: { name: '', form: '' },
    /** The own link's refusal, beside its button. */
    ownMessage: '',
    made: null as (Invitation & { own: boolean; shown: string }) | null,
    status: '',
  };
}

export const invite = $state(initial());

onStationReset('invite', () => Object.assign(invite, initial()));

const origin = () => (typeof location === 'undefined' ? '' : location.origin);

/** Opens a cleared form with the first role offered chosen. */
export function openForm(): void {
  Object.assign(invite, initial(), { phase: 'form', role: rolesOffered(stepInForce())[0] });
}

export function close(): void {
  Object.assign(invite, initial());
}

function made(answer: Invitation, own: boolean): void {
  invite.made = { ...answer, own, shown: linkShown(String(answer.link ?? ''), stationBase(), origin()) };
  invite.phase = 'result';
  invite.status = '';
}

/** Sends the form; ignored while busy. Answers the field to focus, if any. */
export async function submit(): Promise<'name' | 'copy' | null> {
  if (invite.busy) return null;
  const problem = nameProblem(invite.name);
  invite.messages = { name: problem ?? '', form: '' };
  if (problem) return 'name';
  invite.busy = true;
  try {
    const answer = await stationRequest<Invitation>('POST', INVITES, { role: invite.role, name: invite.name.trim() });
    made(answer as Invitation, false);
    return 'copy';
  } catch (failure) {
    invite.messages = { name: '', form: inviteFailure(failure) };
    return null;
  } finally {
    invite.busy = false;
  }
}

/** One's own microphone link: on success the dialog opens on it. */
export async function ownLink(): Promise<boolean> {
  if (invite.ownBusy) return false;
  Object.assign(invite, initial(), { ownBusy: true });
  try {
    const answer = await stationRequest<Invitation>('POST', INVITES, { for_me: true });
    made(answer as Invitation, true);
    return true;
  } catch (failure) {
    invite.ownMessage = inviteFailure(failure);
    return false;
  } finally {
    invite.ownBusy = false;
  }
}

/** Back to a cleared form. */
export function another(): void {
  openForm();
}

/** Writes the link to the clipboard; answers false when the clipboard refuses (the box then selects itself). */
export async function copyLink(): Promise<boolean> {
  const m = invite.made;
  if (!m) return false;
  try {
    await navigator.clipboard.writeText(m.shown);
    invite.status = m.own ? RESULT.copiedOwn : RESULT.copied;
    return true;
  } catch {
    invite.status = RESULT.noCopy;
    return false;
  }
}

export async function openInBrowser(): Promise<void> {
  const m = invite.made;
  if (!m) return;
  invite.status = (await openLink(m.shown)) ? OWN.opened : OWN.noOpen;
}

/** "The link works for 1 hour, until 14:05." for the link made. */
export function madeLasts(): string {
  const m = invite.made;
  return m ? linkLasts(stationNow(), m.expires_at_ms, (ms) => clockTime(ms, false)) : '';
}
