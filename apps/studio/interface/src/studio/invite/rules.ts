// The invitation's rules: the roles offered at a step, the name check, the
// link as shown, how long it lasts, and the words for each refusal. Pure.
import { StationError } from '../../lib/errors';
import type { InviteRole, Step } from '../../lib/records';
import { featureOn } from '../../lib/steps';
import { FAILURES, FORM, ROLES } from './texts';

export const NAME_MOST = 120;

/** The roles offered, in order: the DJ only from Full (the step in force). */
export function rolesOffered(inForce: Step): InviteRole[] {
  return ROLES.map((r) => r.role).filter((role) => role !== 'dj' || featureOn('invite.dj', inForce));
}

/** What is wrong with the name, trimmed and counted in characters; null when nothing. */
export function nameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return FORM.empty;
  if ([...trimmed].length > NAME_MOST) return FORM.tooLong;
  return null;
}

/** The link as shown: an absolute link unchanged, else after the station's base (or this document's origin). */
export function linkShown(link: string, base: string, origin: string): string {
  if (link.startsWith('http://') || link.startsWith('https://')) return link;
  const before = (base || origin).replace(/\/+$/, '');
  return `${before}${link}`;
}

const MINUTE = 60_000;

/** "1 hour 1 minute", "2 hours", "1 minute": whole minutes from now, at least one. */
export function lastsFor(now: number, expires: number): string {
  const minutes = Math.max(1, Math.round((expires - now) / MINUTE));
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  const parts = [
    h > 0 ? `${h} ${h === 1 ? 'hour' : 'hours'}` : null,
    m > 0 ? `${m} ${m === 1 ? 'minute' : 'minutes'}` : null,
  ];
  return parts.filter((p) => p !== null).join(' ');
}

/** "The link works for {duration}, until {HH:MM}." (HH:MM in this computer's time) */
export function linkLasts(now: number, expires: number, hhmm: (ms: number) => string): string {
  return `The link works for ${lastsFor(now, expires)}, until ${hhmm(expires)}.`;
}

/** A full sentence: a capital letter first, and ".", "!" or "?" last. */
const isSentence = (text: string) => /^\p{Lu}/u.test(text) && /[.!?]$/.test(text);

/** The words for a refusal, in their order of tests. */
export function inviteFailure(failure: unknown): string {
  if (!(failure instanceof StationError)) return FAILURES.noAnswer;
  const { status } = failure;
  const message = failure.message.trim();
  if (status === 401) return FAILURES.signIn;
  if ((status === 403 || status === 409 || status === 422) && isSentence(message)) return message;
  if (status === 403) return FAILURES.rights;
  if (status === 503) return FAILURES.notYet(message);
  if ((status === 422 || status === 400) && !/^\d{3}/.test(message)) return FAILURES.refused(message);
  return FAILURES.other;
}
