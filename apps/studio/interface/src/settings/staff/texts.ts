// The staff section's words.
import type { Role } from '../../lib/records';
import { roleLabel } from '../../lib/roles';
import { plural } from '../shared/form';

export const HEADING = 'Staff';
export const ADD = 'Add someone…';
export const HELP = 'Everyone who runs the studio signs in as themselves. An admin also manages staff, retention and erasure; every role runs the desk, the screener, the carts and the schedule.';
export const LOADING = 'Loading staff…';
export const LOAD_FAILED = 'Couldn’t load the staff list.';
export const EMPTY = 'No one has an account yet. Add the first admin, then the people who run shows; each signs in with their own username and password.';
export const YOU = ' (you)';
export const YOUR_ROW = 'Another admin changes your role or turns your account off.';
export const ON = 'On';
export const OFF = 'Off';
export const CODE_SIGN_IN = 'Code sign-in on';
export const SET_PASSWORD = 'Set password…';
export const EMAIL = 'Email…';
export const TURN_ON = 'Turn on';
export const TURN_OFF = 'Turn off…';

/** "3 people can sign in, 1 off". */
export function countLine(on: number, off: number): string {
  const people = `${on} ${plural(on, 'person can', 'people can')} sign in`;
  return off > 0 ? `${people}, ${off} off` : people;
}

export const sinceLine = (date: string) => `since ${date}`;

export function roleChanged(name: string, role: Role | string): string {
  return role === 'admin' ? `${name} is now an admin.` : `${name} is now a ${roleLabel(role).toLowerCase()}.`;
}

export const OFF_DIALOG = {
  heading: (name: string) => `Turn off ${name}’s account?`,
  text: 'Their sign-ins end now, everywhere, and they cannot sign in until the account is turned back on. Nothing they did is deleted.',
  keep: 'Keep on',
  confirm: 'Turn off',
};
export const turnedOff = (name: string) => `${name}’s account is off. Their sign-ins have ended.`;
export const turnedOn = (name: string) => `${name}’s account is on again. They can sign in.`;

export const PASSWORD_DIALOG = {
  heading: (name: string) => `New password for ${name}`,
  field: 'New password',
  suggest: 'Suggest one',
  hint: 'At least 10 characters. Their other sign-ins end; pass it on, and they can change it afterwards.',
  keep: 'Keep current',
  confirm: 'Set password',
  busy: 'Setting…',
};
export const passwordSet = (name: string) => `${name} has a new password. Pass it on; their other sign-ins have ended.`;

export const EMAIL_DIALOG = {
  heading: (name: string) => `Email for ${name}’s sign-in codes`,
  field: 'Email address',
  hintSet: 'An address is set; this one replaces it. ',
  hint: 'The station keeps only a scrambled form of it and never shows it back, so they type it when they ask for a code. It needs the station’s mail to be on. One address belongs to one account.',
  cancel: 'Cancel',
  takeAway: 'Take it away',
  confirm: 'Set address',
  busy: 'Saving…',
};
export const emailSet = (name: string) => `${name} can sign in with a code sent to that address. The address is not kept; they type it when they sign in.`;
export const emailTakenAway = (name: string) => `${name} can no longer sign in with a code.`;

export const ADD_DIALOG = {
  heading: 'Add someone',
  name: 'Name',
  nameHint: 'As it appears on air and in the log.',
  username: 'Username',
  usernameHint: 'Lower-case letters, digits, dots, underscores and hyphens; up to 40.',
  role: 'Role',
  password: 'First password',
  suggest: 'Suggest one',
  passwordHint: 'At least 10 characters. Pass it on to them; they can change it once signed in.',
  cancel: 'Cancel',
  confirm: 'Add',
  busy: 'Adding…',
};
export const added = (name: string, username: string) =>
  `${name} added as ${username}. Pass on the username and password; they can change the password once signed in.`;
