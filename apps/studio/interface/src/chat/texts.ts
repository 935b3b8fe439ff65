// The chat room's words, exactly as the people at the desk read them.

export const LINK = {
  connecting: 'Connecting to the chat…',
  none: 'This station has no chat. Callers and the room are on the desk as usual.',
  lost: 'The chat is not connected',
  outOfDate: '. What shows may be out of date. ',
  tryingNow: 'Trying again now.',
  trying: (s: number) => `Trying again in ${s} s.`,
  closedAfterWelcome: 'the chat closed the link',
  noAnswer: 'the chat did not answer',
};

export const TOAST = {
  notDone: 'Not done',
  done: 'Done',
  refused: 'The chat refused that',
  selectFirst: 'Select a message first',
  selectInRoom: 'Click a message in the room, or use ↑ ↓ there.',
  selectEither: 'Click a message in the room or To the studio.',
  noStudio: 'No messages to the studio',
  noStudioWords: 'Nothing has come in privately yet.',
  notSaved: 'Not saved',
};

export const ROOM = {
  label: 'The room',
  heading: 'Room',
  realTime: ' · real time',
  slow: (s: number) => ` · slow mode ${s} s`,
  listenersSee: 'Listeners see',
  pinned: 'Pinned',
  unpin: 'Unpin',
  feed: 'Room messages',
  hidden: 'Hidden',
  by: 'by',
  hiddenFromRoom: 'hidden from the room',
  replyingTo: (name: string) => `replying to ${name}`,
  request: 'Request',
  featured: 'Featured on the player page',
  staff: 'staff',
  guest: 'guest',
  pinnedTag: 'pinned',
  feature: 'Feature on the player page',
  featureAgain: 'Feature again',
  pin: 'Pin',
  invite: 'Invite to call in',
  empty: (delay: string) => `The room is quiet. Messages show here the moment they are written; listeners see them ${delay}.`,
  newBelow: (n: number) => `${n} new below`,
  composer: 'Staff',
  placeholder: 'Say something to the room',
  pinIt: 'Pin it',
  post: 'Post',
};

export const STUDIO = {
  label: 'Messages to the studio',
  heading: 'To the studio',
  private: (p: string) => `private: you and ${p} see these`,
  chattingSince: (hm: string) => `chatting since ${hm}`,
  accountSince: (d: string) => `account since ${d}`,
  passed: (p: string, t: string) => `Passed to ${p} ${t}`,
  invited: (t: string) => `Invited to call in ${t}`,
  youReplied: 'You replied:',
  reply: 'Reply',
  pass: (p: string) => `Pass to ${p}`,
  invite: 'Invite to call in',
  inviteAgain: 'Invite again',
  empty: (p: string) => `No private messages yet. When a listener writes to the studio, it lands here; only you and ${p} see it.`,
  replyTo: (name: string) => `Reply to ${name}, privately`,
  send: 'Send',
  thePresenter: 'the presenter',
};

export const ATTACHMENT = {
  sees: (label: string, w: number | null, h: number | null) => `${label} · ${w ?? '?'} × ${h ?? '?'} pixels, as the room would see it`,
  close: 'Close',
  alt: (name: string) => `The picture ${name}, full size`,
  loading: 'Loading…',
  failed: 'Couldn’t load it.',
  failedShort: 'Couldn’t load it',
  open: (name: string, label: string, w: number | null, h: number | null) => `Open ${name} full size (${label}, ${w ?? '?'} by ${h ?? '?'})`,
  save: 'Save to check',
  avatarLabel: (name: string) => `${name}'s picture`,
};

export const GLANCE = {
  heading: 'Chat',
  toRead: 'to read',
  none: 'This station has no chat.',
  lost: (why: string) => `The chat is not connected${why ? `: ${why}` : ''}. What shows may be out of date.`,
  connecting: 'Connecting to the chat…',
  nobody: 'Nobody has written yet.',
  sent: (kind: string) => `sent a ${kind}`,
  onScreener: ' a moderator, on the Screener tab.',
  showEverything: ' a moderator: Show everything, then the Screener tab.',
};

export const COLUMN = {
  heading: 'Chat moderation',
};
