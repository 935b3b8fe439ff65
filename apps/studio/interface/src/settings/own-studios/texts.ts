// The words of Own studios and of the show-key dialogs, exactly as the
// station's people read them. {First} is a label's first word.
import type { KeyWay } from '../../lib/records.ts';

export const WAYS: Record<KeyWay, { name: string; description: string; title: string; line: string; safety: (first: string) => string }> = {
  icecast: {
    name: 'Icecast',
    description: 'Works with most radio software. About 2 s to the station: right for a show on their own.',
    title: 'Icecast (most radio software; about 2 s to the station)',
    line: 'Most radio software. About 2 s to the station.',
    safety: (first) => `The password crosses the internet as every Icecast password does. Prefer SRT on a network ${first} does not trust.`,
  },
  srt: {
    name: 'SRT',
    description: 'For OBS and other software that offers it. Under half a second: needed for callers or a co-host.',
    title: 'SRT (OBS and other software that offers it; needed for callers or a co-host)',
    line: 'OBS and other software that offers it. Under half a second.',
    safety: () => 'The passphrase encrypts the sound, so the secret never crosses in clear.',
  },
};

export const REFUSALS: Record<string, string> = {
  wrong_key: 'the key is wrong',
  ended: 'the key has ended',
  not_your_slot: 'it was not the show’s slot, and tests are off',
  in_use: 'another connection was using the key',
  too_many: 'too many wrong keys came from that address',
  turned_away: 'the key was turned away from the desk',
  format: 'the station could not read what the software sent',
  desk_full: 'every place on the desk was taken',
  too_fast: 'the software sent more than 2 Mbit/s',
};
export const NO_REASON = 'the station gave no reason';

export const GRACE: { value: 0 | 60 | 120 | 300; label: string }[] = [
  { value: 0, label: 'Off' },
  { value: 60, label: '1 minute' },
  { value: 120, label: '2 minutes' },
  { value: 300, label: '5 minutes' },
];

export const DAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
export const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October',
  'November', 'December'];

export const STATUS = {
  ended: (when: string) => `ended ${when}`,
  onAirSince: (hhmm: string) => `on air · connected since ${hhmm}`,
  onAir: 'on air',
  test: 'a private test',
  standby: 'standing by',
  since: (hhmm: string) => ` since ${hhmm}`,
  noSound: 'no sound yet',
  level: (db: string) => `level ${db} dBFS`,
  tooQuiet: 'too quiet for the leveller',
  tooLoud: 'too loud for the leveller',
  inRange: 'level in range',
  monitorOpen: 'monitor open',
  strip: (slot: number) => `strip ${slot}`,
  playing: (title: string) => `playing: ${title}`,
  slotOpen: 'its slot is open',
  slotOpenUntil: (when: string) => `its slot is open until ${when}`,
  never: 'never connected yet',
  lastConnected: (when: string) => `last connected ${when}`,
  endsOnDisconnect: 'ends when this connection closes: a new key was made',
  refused: (when: string, reason: string) => `refused ${when}: ${reason}`,
  turnedAway: 'turned away',
  by: (who: string) => ` by ${who}`,
  until: (when: string) => ` until ${when}`,
};

export const summary = (n: number) => `${n} ${n === 1 ? 'key works' : 'keys work'}`;
export const SUMMARY_PARTS = { onAir: (n: number) => ` · ${n} on air`, standby: (n: number) => ` · ${n} standing by`, test: (n: number) => ` · ${n} testing` };
export const nextDate = (when: string) => `next ${when}`;
export const NO_DATE = 'no date to come: a key works only around the show’s times';

export const HOLDER = {
  empty: 'Say who the key is for: their name, as it will read on the desk.',
  long: 'A name is up to 120 characters.',
  control: 'A name is plain text, on one line.',
};

export const SERVER_WORDS = 'the station’s address';
export const DETAIL = {
  server: 'Server', port: 'Port', mount: 'Mount', user: 'User', password: 'Password', streamId: 'Stream ID',
  passphrase: 'Passphrase', keyLength: 'Key length', oneAddress: 'As one address',
  passwordWords: (streamid: string) => `${streamid}- then the secret (shown once, when the key was made)`,
  passphraseWords: 'the secret (shown once, when the key was made)',
  keyLengthWords: (n: number) => `${n} (AES-128)`,
};

export const EVERYTHING = {
  heading: (label: string, show: string) => `${label}’s details for ${show}`,
  monitorTitle: 'Monitor link (open it in a browser, and keep it open beside your software)',
  monitorBare: 'Monitor link',
  monitorExplained: 'The monitor link is the station’s public address, then /monitor/# and this secret.',
  secret: (s: string) => `Secret: ${s}`,
  instructions: 'Put these into your software, open the monitor link, and press connect. You can test at any time: outside your show’s slot nobody hears you. You go on air at your show’s time, not when you connect.',
};

export const RULE_CHECKS = {
  door_before_min: 'Whole minutes, 0 to 240.',
  late_count_s: 'Whole seconds, 0 (off) to 120.',
  test_max_min: 'Whole minutes, 1 to 60.',
};

export const COPY = {
  copy: 'Copy',
  copied: 'Copied',
  copyName: (way: string, label: string) => `Copy the ${way} ${label.toLowerCase()}`,
  refused: 'Could not copy from here. The value is selected in its box: copy it from there.',
  area: 'Everything, as text',
  areaHelp: 'This window could not reach the clipboard. Select it all and copy it by hand.',
};

export const PANEL = {
  heading: 'Own studios',
  setUp: 'Set up a host…',
  help: 'A host can present from a studio of their own. Their software sends to the station with a key that belongs to one show. They arrive standing by, and go on air at their time.',
  cannotKeep: 'The station cannot keep show keys.',
  loadFailed: 'Couldn’t load the keys.',
  loading: 'Loading the keys…',
  notListening: 'The station is not listening for hosts.',
  notListeningText: 'The part of the station that takes their software is not running, so a host who connects now reaches nothing. Keys can still be made and ended.',
  noShows: 'The station has no shows yet. A key belongs to a show: make the show in the Schedule tab first.',
  noKeys: 'No host has a key yet. Set one up when a presenter wants to use their own software instead of joining the room.',
  ended: 'Ended keys',
  caption: 'Show keys: the show, who the key is for, how they send, how it stands now, and the actions on each',
  columns: ['Show', 'Host', 'Way in', 'Status'],
  actions: 'Actions',
  key: 'key ',
  madeBy: (who: string) => ` · made by ${who}`,
  testChip: 'Test',
  testTip: 'A private test, outside the show’s slot: the station hears the host and nobody else does. It never reaches the desk.',
  notConnectedChip: 'Not connected',
  notConnectedTip: 'The show’s slot is open and its host has not connected.',
  letBackIn: 'Let back in',
  letBackInDone: (first: string) => `${first} is let back in: the key is taken again from now.`,
  details: 'Details…',
  newKey: 'New key…',
  endKey: 'End key…',
  forLabel: (label: string) => ` for ${label}`,
  newKeyTip: 'A new key was made already: this one ends when its connection closes.',
};

export const RULES = {
  heading: 'The rules',
  door: 'A host may connect before their show',
  minutes: 'minutes',
  seconds: 'seconds',
  doorHint: 'From then they are standing by on the desk. Earlier, a connection is a test.',
  testOutside: 'Outside the slot, take a connection as a private test',
  testMax: 'A test lasts at most',
  testHint: 'A test never reaches the desk and nobody else hears it. Off, a host outside their slot is refused.',
  grace: 'At the post, the schedule waits',
  graceHint: 'The DJ on air keeps the air until the next is standing by; then the schedule waits this long. Off: the schedule never takes the air from a DJ. This build does not hand over by the schedule yet.',
  late: 'A late host goes on air after',
  lateHint: 'With automation holding their air. 0 is off: someone presses. This build does not count yet.',
  ports: 'The two ports',
  icecast: 'Icecast, TCP',
  srt: 'SRT, UDP',
  off: 'Off',
  portsHint: ['Set where the station is installed: ', 'SOURCE_ICECAST_PORT', ' and ', 'SOURCE_SRT_PORT', ' with quillfern.sh, or the two ', 'Hosts’ own studios', ' ports in Cloudron’s Location settings. Off until set; the server’s firewall must let the same numbers in.'],
  notSaved: 'Not saved yet.',
  saved: 'The rules are saved.',
  save: 'Save the rules',
  saving: 'Saving…',
};

export const SETUP = {
  heading: 'Set up a host',
  show: 'Show',
  choose: 'Choose a show',
  oneHolder: (name: string, holder: string) => `${name} · ${holder} has a key`,
  manyHolders: (name: string, n: number) => `${name} · ${n} hosts have keys`,
  showHint: 'The key works for this show only, at its times.',
  hasHost: 'This show already has a host. Each key is one person’s, ended on its own. Two hosts over Icecast cannot talk to each other: each hears the other seconds late.',
  who: 'Who is it for',
  whoHint: 'Their name on the desk. Each person gets a key of their own, so one can be ended without stopping the others.',
  staff: 'A member of staff',
  optional: 'optional',
  notStaff: 'Not a member of staff',
  staffHint: 'Ties the key to their account, and fills in their name.',
  way: 'How they will send',
  wayHint: 'A hint, not a lock: the one key works either way, and the details give both.',
  cancel: 'Cancel',
  make: 'Make the key',
  making: 'Making…',
  noShow: 'Choose the show the key is for. A key works for one show only.',
};

export const DETAILS = {
  heading: (first: string, show: string) => `${first}’s details for ${show}`,
  onceBold: 'This is the only time the secret is shown.',
  onceRest: ' The station keeps a scrambled form, so it cannot be read again.',
  existing: (first: string) => `Everything but the secret, which was shown once, when the key was made. If ${first} has lost it, make a new key.`,
  said: (first: string) => `how ${first} said they will send`,
  monitor: 'Monitor link',
  link: 'Link',
  linkText: (first: string) => `A page ${first} keeps open in a browser beside their software: it says when they are on air, plays the station without them, and carries your cue and Talk. The link holds a second secret, made and ended with the key and shown this once too.`,
  openMine: 'Open my monitor',
  openMineHelp: 'Opens in your browser. This window can open it again from Your show, until it is closed.',
  itsSecret: 'Its secret',
  noLink: ['The monitor link is the station’s public address, then /monitor/# and this secret. This station’s settings give no public address (', 'publishing.public_url'],
  noLinkEnd: (first: string) => `), so the studio cannot write the link out. The page plays the station without ${first}, and carries your cue and Talk.`,
  openNow: 'open now',
  notOpen: 'not open',
  monitorOpen: (first: string) => `${first} has the monitor link open: they hear the station, your cue and Talk.`,
  monitorClosed: (first: string) => `${first} is connected without the monitor link open: they hear nothing from the station, and Talk is off.`,
  monitorOnce: (first: string) => ` The link was shown once, with the secret. If ${first} has lost it, make a new key.`,
  tell: (first: string) => `Tell ${first}:`,
  copyAll: 'Copy everything as text',
  copiedAll: 'Copied everything',
  sent: 'I have sent them',
  close: 'Close',
  opened: 'Your monitor is open in your browser. Press Start listening there.',
  noBrowser: 'Could not open a browser from here. Copy the link and paste it into your browser.',
  ready: (label: string, show: string) => `${label}’s key for ${show} is ready. Its secret is not kept anywhere you can read it again: make a new key if it is lost.`,
};

export const NEW_KEY = {
  heading: (first: string) => `Make a new key for ${first}?`,
  lead: (first: string, show: string) => `The key ${first} has now stops working. ${first} needs the new details before the next ${show}.`,
  group: (first: string) => `${first} is connected with the old key. It ends`,
  whenBold: (first: string) => `When ${first} disconnects.`,
  whenRest: ' Nothing changes on air. The old key works until its connection closes.',
  nowBold: 'Now.',
  nowRest: ' The connection is closed at once.',
  nowOnAir: (first: string) => ` ${first} is on air: listeners hear whoever else is on air, or silence until automation covers.`,
  keep: 'Keep the key',
  make: 'Make a new key',
  making: 'Making…',
};

export const END_KEY = {
  heading: (first: string, show: string) => `End ${first}’s key for ${show}?`,
  refused: (first: string) => `${first}’s software is refused from now on`,
  closed: ', and the connection that is open is closed',
  stays: (show: string) => `. ${show} stays in the schedule`,
  lastKey: '; with no key left it comes from the station’s room again.',
  notLast: '.',
  warnBold: (first: string) => `${first} is on air with this key.`,
  warnRest: ' Listeners will hear whoever else is on air, or silence until automation covers.',
  keep: 'Keep the key',
  end: 'End the key',
  endOnAir: (first: string) => `End the key and take ${first} off air`,
  ended: (label: string, show: string) => `${label}’s key for ${show} has ended. Their software is refused from now on.`,
  roomAgain: (show: string) => ` ${show} comes from the station’s room again.`,
};

export const BLOCK = {
  list: (show: string) => `Hosts with a key for ${show}`,
  field: 'Comes from',
  fieldHint: 'A host’s own software sends to the station with a key that belongs to this show (ADR-0280). They arrive standing by, and go on air at their time.',
  switchName: (show: string) => `Where ${show} comes from`,
  room: 'The station’s room',
  push: 'The host’s own studio',
  noKeyBold: 'No key yet.',
  noKeyRest: (show: string) => ` ${show} comes from the host’s own studio once a key is made.`,
  setUp: 'Set up a host…',
  addHost: 'Add a host…',
  addHostHint: 'A co-host or a stand-in gets a key of their own.',
  roomAgain: (show: string, many: boolean) => `${show} comes from the room again when its last key ends. ${many ? 'End each key below.' : 'End the key below.'}`,
  heading: 'Broadcast from your own software',
  withKeys: (show: string) => `${show} comes from your own studio. Your software sends with these details; you arrive standing by, and go on air at your show’s time.`,
  withoutKeys: (show: string) => `Present ${show} from a studio of your own, with software such as BUTT, Mixxx or OBS, instead of joining the room. You get a key for this show.`,
  broadcast: 'Broadcast from your own software…',
  openMine: 'Open my monitor',
  heldTip: 'Opens your monitor link in your browser',
  heldHelp: 'Your monitor link, in your browser: it says whether the station hears you, so it is also how you test your connection.',
  notHeldTip: 'This window does not hold your monitor link: it was shown once, with your details. Open it from where you kept it, or make a new key here.',
  notHeldHelp: 'Your monitor link came with your details, shown once. Keep it open beside your software: it says whether the station hears you, so it is also how you test your connection. This window can open it only for a key made here, until it is closed.',
  copiedInstead: 'Could not open a browser from here. Your monitor link is copied: paste it into your browser.',
  nowhere: 'Could not open a browser from here. Open the monitor link from your details.',
  opened: 'Your monitor is open in your browser. Press Start listening there.',
};
