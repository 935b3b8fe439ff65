// The invitation dialog's words.
import type { InviteRole } from '../../lib/records';

export const ROLES: readonly { role: InviteRole; label: string; hint: string }[] = [
  { role: 'dj', label: 'DJ', hint: 'Joins off air, under Not on air. Listeners hear nothing of them until you put them on. For the next show’s DJ.' },
  { role: 'guest', label: 'Guest', hint: 'On air the moment they join.' },
  { role: 'presenter', label: 'Presenter', hint: 'On air the moment they join, as a presenter of this show.' },
];

export const FORM = {
  title: 'Invite someone to the room',
  lead: 'You get a link to send them. They open it in a browser; no account, nothing to install.',
  name: 'Their name',
  nameHint: 'As the desk shows it on their tile.',
  joinAs: 'They join as',
  djHint: 'An invitation for the next show’s DJ comes with Full.',
  cancel: 'Cancel',
  create: 'Create invitation',
  creating: 'Creating…',
  empty: 'Enter their name: the desk shows it on their tile.',
  tooLong: 'Use a shorter name: 120 characters at most.',
};

export const RESULT = {
  copy: 'Copy link',
  again: 'Invite someone else',
  done: 'Done',
  copied: 'Copied. Paste it into a message to them.',
  copiedOwn: 'Copied. Paste it into a browser on this computer.',
  noCopy: 'Could not copy from here. The link is selected in its box: copy it from there.',
};

export const OWN = {
  button: 'Join with my microphone…',
  making: 'Making your link…',
  title: 'Your microphone link',
  lead: 'Open it in a browser on this computer and press Join the studio. You are on air the moment you join. Keep that tab open: it carries your voice.',
  leadAuto: 'Open it in a browser on this computer and press Join the studio. Automation holds the air, so you join open to the room; Take the air back puts you on air. Keep that tab open: it carries your voice.',
  box: 'Your microphone link',
  open: 'Open in browser',
  opened: 'Opened in your browser. Allow the microphone if it asks, then press Join the studio. Keep that tab open: it carries your voice.',
  noOpen: 'Could not open a browser from here. Copy the link and paste it into your browser.',
  keep: 'Anyone who has it joins as you, so keep it to yourself. The same button makes it again.',
};

export const INVITE_BUTTON = 'Invite someone…';

export const FAILURES = {
  noAnswer: 'The station did not answer. Check the link to the station, then try again.',
  signIn: 'Your sign-in has ended. Sign in again, then create the invitation.',
  rights: 'Your account may not create invitations. Ask a station admin.',
  notYet: (message: string) => `This station cannot create invitations yet. It says: ${message}.`,
  refused: (message: string) => `The station refused the invitation. It says: ${message}.`,
  other: 'The station could not create the invitation. Try again.',
};
