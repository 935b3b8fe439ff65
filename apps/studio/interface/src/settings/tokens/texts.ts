// The API tokens section's words.
import { plural } from '../shared/form';
import type { TokenStatus } from './status';

export const HEADING = 'API tokens';
export const MAKE = 'Make a token…';
export const HELP = 'A token lets a program use the station’s API without the station key: a website, a stream deck, a script. Each is named, limited to the scopes you choose, and can be revoked on its own. It can never manage staff, retention, erasure, settings or other tokens.';
export const LOADING = 'Loading tokens…';
export const LOAD_FAILED = 'Couldn’t load the tokens.';
export const EMPTY = 'No tokens yet. Make one when something outside the studio needs to read or drive it.';
export const REVOKE = 'Revoke…';
export const NEVER_EXPIRES = 'Never expires';
export const NOT_USED = 'Not used yet';

export const countLine = (n: number) => `${n} ${plural(n, 'token works', 'tokens work')}`;
export const madeBy = (who: string) => `Made by ${who}`;
export const lastUsed = (date: string) => `Last used ${date}`;

export const CHIPS: Record<TokenStatus, { word: string; tone: string }> = {
  active: { word: 'Working', tone: 'good' },
  expired: { word: 'Expired', tone: 'warning' },
  revoked: { word: 'Revoked', tone: 'plain' },
};

/** "Expires 3 Mar 2026", "Expired …" or "Revoked …". */
export function endLine(status: TokenStatus, date: (ms: number) => string, expires: number | null, revoked: number | null): string {
  if (status === 'revoked' && revoked !== null) return `Revoked ${date(revoked)}`;
  if (expires === null) return NEVER_EXPIRES;
  return status === 'expired' ? `Expired ${date(expires)}` : `Expires ${date(expires)}`;
}

export const MAKE_DIALOG = {
  heading: 'Make an API token',
  name: 'Name',
  nameHint: 'What will use it, for example “Station website” or “Stream deck”.',
  may: 'May',
  lasts: 'Lasts',
  lastsHint: 'A token that ends is a token that cannot be forgotten about. Make a new one when it does.',
  cancel: 'Cancel',
  confirm: 'Make the token',
  busy: 'Making…',
};

/** The choices of "Lasts": days, or null for a token that never ends. */
export const LASTS: readonly { days: number | null; label: string }[] = [
  { days: 30, label: '30 days' },
  { days: 90, label: '90 days' },
  { days: 365, label: 'A year' },
  { days: null, label: 'Never' },
];

export const SECRET_DIALOG = {
  heading: (name: string) => `Copy the secret for ${name}`,
  text: 'This is the only time it is shown. The station keeps a scrambled form, not the secret, so it cannot be read again. Put it where the program can read it; it goes in',
  header: 'Authorization: Bearer …',
  box: 'Secret',
  copy: 'Copy',
  copied: 'Copied',
  done: 'I have copied it',
};
export const ready = (name: string) =>
  `${name} is ready. Its secret is not kept anywhere you can read it again; make a new token if it is lost.`;

export const REVOKE_DIALOG = {
  heading: (name: string) => `Revoke ${name}?`,
  text: 'Anything using this token is refused from now on, and it cannot be brought back. Make a new token if it is still needed.',
  keep: 'Keep it',
  confirm: 'Revoke',
};
export const revoked = (name: string) => `${name} is revoked. Anything using it is refused from now on.`;
