// The callers' words, as the desk and the Screener tab say them.

export const PANEL = {
  title: 'Callers',
  noTopic: 'no topic given',
  linkLost: 'link lost',
  takeNext: 'Take the next caller',
  takeTip: 'They join strip 4 off air. Cue to listen, hold Talk to speak to them, then On.',
  nobodyTip: 'Whoever is waiting has a dropped link, or no consent to record on file.',
  emptyBold: 'Nobody is waiting.',
  emptyText: 'Listeners call from the player page; each one appears here with their name and what they want to talk about.',
};

export const TAKE = {
  nobodyYet: 'Nobody can be taken yet',
  nobodyYetWhy: 'Whoever is waiting has a dropped link, or no consent to record on file.',
  nobody: 'Nobody is waiting',
  nobodyWhy: 'Listeners call from the player page; each one appears in Callers with their name and what they want to talk about.',
};

export const holding = (strip: number, name: string) =>
  `Strip ${strip} holds one caller. Put ${name} on air or drop the call, then take the next.`;

export const DROP = {
  none: 'No caller to drop',
  noneWhy: 'Nobody is on the line here.',
};

export const READY = {
  sentBy: 'Sent by the screener.',
  notNow: 'Not now',
  reason: 'not now',
};

export const SCREENER = {
  noShow: 'No show set',
  desk: 'Desk',
  taking: 'taking callers',
  notTaking: 'not taking callers',
  listeners: 'Listeners',
  queueTitle: 'Callers',
  fromPlayer: 'from the player page',
  queueName: 'Caller queue',
  queueEmpty: 'Nobody is calling. Callers join from the player page; they appear here in the order they call.',
  footer: '↑↓ move · 1–9 jump · T talk · P to desk · ⌃D⌃D drop',
  placeHeld: 'place held',
  comesBack: 'Comes back here, not at the back, within 5 min.',
  screening: 'Screening',
  selectHint: 'Select a caller: ↑ ↓ or 1–9.',
  offAir: 'off air',
  talk: 'Talk',
  /** After a held key's word ("Talk · hold"): the name says "held" instead. */
  hold: ' · hold',
  lineHint: 'What they want to say, in a line',
  noConsentLine: 'No consent to record on file',
  nameOnAir: 'Name on air',
  signedInAs: 'Signed in as',
  noConsentBold: 'No consent to record',
  send: 'Send to desk',
  sendAgain: 'Send again',
  toQueue: 'To queue',
  drop: 'Drop',
  pressAgain: 'Press again',
  notSaved: 'Not saved',
};

export const SCREENER_TOAST = {
  letGo: 'Let the place go',
};

export const TALK = {
  nobody: 'Nobody to talk to',
  joinAsScreener: 'Join the room as the screener.',
  selectFirst: 'Select a caller first (↑ ↓ or 1 to 9).',
  noScreener: 'No screener in the room',
  noScreenerWhy: 'Join the room as the screener to talk to the presenter.',
};

/** Why P does not send the selected caller: the same conditions as "Send to desk". */
export const SEND_REFUSED = {
  nobody: ['Nobody to send', 'Select a caller first (↑ ↓ or 1 to 9).'],
  preparing: ['Not from a preparing window', 'This window is preparing: it cannot send a caller to the desk. Switch it to Live first.'],
  dropped: (name: string) => [`${name}’s link has dropped`, `${name} cannot go to the desk until they call again; their place is held for 5 min.`],
  noConsent: (name: string) => ['No consent to record on file', `${name} did not agree to be recorded, so they cannot go to the desk.`],
};
