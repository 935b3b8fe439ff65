// The words of the output sections and the station's time zone.
import { plural } from '../shared/form';

export const ICECAST = {
  heading: 'Send to another Icecast server',
  bitrate: (kbps: number) => `${kbps} kbit/s MP3`,
  loading: 'Loading…',
  loadFailed: 'Couldn’t load this.',
  notConfigured: 'This station does not send its programme to another Icecast server, such as a DJ’s AzuraCast.',
  notConfiguredAdmin: 'To turn it on, set ICECAST_OUT and the server’s details in the station’s settings; the how-to “Send your programme to AzuraCast or another Icecast server” has the steps.',
  notConfiguredOthers: 'Ask your station’s admin to turn it on: it is a setting of the station, with the other server’s details.',
  help: 'The programme listeners hear, with the profanity delay and Dump already in it, goes to the other server as a source. Its station leaves its own automation while yours is live.',
  sending: (target: string) => `Sending to ${target}.`,
  unreachable: (target: string) => `Cannot reach ${target}. Trying again.`,
  connecting: (target: string) => `Connecting to ${target}…`,
  notSending: (reason: string) => `Not sending (${reason}).`,
  sent: (amount: string) => `${amount} sent since the station started.`,
  lastError: 'Last error: ',
  when: 'When to send',
};

export const ICECAST_CHOICES = [
  {
    mode: 'auto', label: 'While the desk is on air',
    text: 'Sends while the station is live and the desk is on air. When you stop, the other station goes back to its own automation.',
  },
  {
    mode: 'on', label: 'Always',
    text: 'Sends whatever listeners hear, automation and fallback included, until you turn it off. Use it to test the connection.',
  },
  { mode: 'off', label: 'Never', text: 'Sends nothing.' },
] as const;

export const RTMP = {
  heading: 'RTMP out',
  count: (n: number) => `${n} ${plural(n, 'destination', 'destinations')} live`,
  add: 'Add a destination…',
  help: 'Sends the programme’s picture and sound, behind the delay, to Rumble, Odysee, PeerTube or any RTMP server, so your audience there sees the show without OBS. A dump takes the held words out there too. Each platform shows a server URL and a stream key on its go-live page: paste both here.',
  loading: 'Loading RTMP out…',
  loadFailed: 'Couldn’t load RTMP out.',
  noVideo: 'The desk runs without video, and RTMP out needs it: turn video on for the station (VIDEO=1) and restart it.',
  empty: 'No destinations yet. Add one with the server URL and stream key from the platform’s go-live page.',
  turnOff: 'Turn off',
  turnOn: 'Turn on',
  change: 'Change…',
  remove: 'Remove…',
  encoding: 'Encoding now: ',
  isOn: (name: string) => `${name} is on: the programme goes there behind the delay.`,
  isOff: (name: string) => `${name} is off.`,
  removed: (name: string) => `${name} is removed, with its key.`,
  addedOn: (name: string) => `${name} is added and on. Its key is kept sealed and not shown again.`,
  addedOff: (name: string) => `${name} is added; turn it on when the show should go there. Its key is kept sealed and not shown again.`,
  changed: (name: string) => `${name} is changed.`,
};

/** The two formats, in the order they are offered. */
export const PROFILES = [
  { profile: 'compatible', name: 'H.264 and AAC', text: 'Classic RTMP: what Rumble, Odysee and PeerTube take.' },
  { profile: 'open', name: 'AV1 and Opus', text: 'Enhanced RTMP: for a server that takes it (MediaMTX does; Rumble and Odysee did not, 2026-11-06).' },
] as const;

/** A format's name, or its code when it is none of the two. */
export const profileName = (profile: string) => PROFILES.find((p) => p.profile === profile)?.name ?? profile;

export const REMOVE_DIALOG = {
  heading: (name: string) => `Remove ${name}?`,
  text: 'The desk stops sending there, and the stream key is gone from the station. Add it again with the key to send there later.',
  keep: 'Keep it',
  confirm: 'Remove',
};

export const DESTINATION_DIALOG = {
  addHeading: 'Add an RTMP destination',
  changeHeading: (name: string) => `Change ${name}`,
  platform: 'Platform',
  name: 'Name',
  url: 'Server URL',
  urlPlaceholder: 'rtmps://',
  urlHint: (example: string) => `As the platform shows it, for example ${example}; rtmps:// where the platform offers it.`,
  urlExample: 'rtmp://server/live',
  key: 'Stream key',
  keyHintAdding: 'Kept sealed by the station and never shown again. Anyone with it can stream as you: keep it out of chats and screenshots.',
  keyHintChanging: 'Leave it empty to keep the key you gave before.',
  formats: 'Formats',
  on: 'On: send the programme there now',
  cancel: 'Cancel',
  add: 'Add the destination',
  save: 'Save',
  busy: 'Saving…',
};


export const ZONE = {
  heading: 'Station time zone',
  notChosen: 'Not chosen yet',
  loading: 'Loading the time zone…',
  loadFailed: 'Couldn’t load the time zone.',
  warning: 'Choose the station’s time zone.',
  warningText: (zone: string) =>
    `Shows, episodes and automation’s clock hours all run in one zone. Nobody has chosen it yet, so the station is using ${zone} from its configuration. Confirm it or type another before you schedule anything.`,
  chosen: 'Shows, episodes and automation’s clock hours all run in this zone.',
  field: 'Time zone',
  hint: 'An IANA name, such as Europe/London or America/New_York.',
  changeNote: 'Every show slot and every clock hour is stored as a weekday and an hour on the wall clock, with no zone. After this change each one airs at that same hour in the new zone, which is a different moment from before.',
  useTyped: 'Use this time zone',
  use: (zone: string) => `Use ${zone}`,
  change: 'Change time zone',
  empty: 'Choose a time zone, such as Europe/London.',
  unknown: (name: string) => `“${name}” is not a time zone this app knows. Use an IANA name such as Europe/London or America/New_York.`,
  saved: (zone: string) => `The station’s time zone is ${zone}.`,
};
