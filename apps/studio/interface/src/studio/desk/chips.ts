// Every state word on the desk is one of these chips: its word, its style,
// its glyph on the glyph sheet, and (for some) what it means, shown as its
// tip. A chip may be shown with another word; the meaning stays the chip's.

export interface ChipKind {
  word: string;
  cls: string;
  glyph: string;
  explanation: string | null;
}

const chip = (word: string, cls: string, glyph: string, explanation: string | null = null): ChipKind =>
  ({ word, cls, glyph, explanation });

export const CHIPS = {
  onAir: chip('On air', 'fill-onair', 'g-onair',
    'Listeners can hear this now; speak as if the whole audience is in the room, because it is.'),
  open: chip('Open', 'fill-open', 'g-open',
    'The room hears this source but listeners do not, because playout or automation holds the air; talk freely, and check the master lamp before you expect to be heard.'),
  cue: chip('Cue', 'fill-cue', 'g-cue',
    'This source is in your headphones only; listeners hear nothing from it, so use it to check a caller or a cart before you open the fader.'),
  talk: chip('Talk', 'fill-talk', 'g-talk',
    'Your voice is going to this one person for as long as you hold the key; listeners never hear talkback.'),
  screening: chip('Screening', 'fill-talk', 'g-talk'),
  muted: chip('Muted', 'hollow hollow-off', 'g-muted',
    'The source is cut from every mix; unmute it before you open its fader, or the On key changes nothing anyone hears.'),
  standby: chip('Standby', 'hollow hollow-standby', 'g-standby',
    'Nothing is open and playout holds the air; the next On key puts you on air at once.'),
  waiting: chip('Waiting', 'hollow hollow-standby', 'g-standby'),
  ready: chip('Ready', 'hollow hollow-good', 'g-good'),
  dropped: chip('Dropped', 'hollow hollow-off', 'g-muted'),
  allGood: chip('All good', 'hollow hollow-good', 'g-good',
    'Nothing needs you; every link, mix and output is as it should be.'),
  fault: chip('Fault', 'hollow hollow-critical', 'g-fault',
    'Something the desk depends on has failed and listeners hear the fallback; open the panel the chip sits on, which names what to restart.'),
  playoutDown: chip('Playout down', 'hollow hollow-serious', 'g-playout',
    'Playout has stopped while the room is alive; listeners hear the fallback playlist, and your open sources say OPEN; restart playout (⌃R twice, or the Restart button) to bring it back.'),
  linkDegraded: chip('Link degraded', 'hollow hollow-warning', 'g-link-degraded',
    "This person's connection is losing packets or adding delay and they may sound rough; watch it, and ask them to change network if it does not clear."),
  deskBusy: chip('Desk busy', 'hollow hollow-warning', 'g-desk-busy',
    'The presenter declined the last send; the caller stays ready in the queue, so hold them and offer again at the next gap.'),
  defaultLoop: chip('Default loop', 'hollow hollow-warning', 'g-degraded'),
  bannedBefore: chip('Banned before', 'hollow hollow-serious', 'g-fault',
    "This caller's account was banned before, with the date and reason shown; nothing is on air yet, so screen them with that in mind or decline them."),
  delay: chip('Delay', 'hollow hollow-accent', 'g-delay',
    'The profanity delay is rebuilding after a dump and the figure is how much it holds now; Dump protects you only once it is full again.'),
  dumped: chip('Dumped', 'hollow hollow-warning', 'g-dumped',
    'The last seconds were cut from the stream and listeners heard the dump; the delay is rebuilding, so carry on and do not repeat the words.'),
  auto: chip('Auto', 'hollow hollow-auto', 'g-auto',
    'Automation is playing the log and the desk never reaches listeners; pressing On opens you to the room only, and you leave auto mode before you go on air.'),
  linkLost: chip('Link lost', 'hollow hollow-serious', 'g-link-degraded'),
  notConnected: chip('Not connected', 'hollow hollow-standby dashed', 'g-standby'),
} satisfies Record<string, ChipKind>;

export type ChipName = keyof typeof CHIPS;

/** The glyphs the chips use, for the glyph sheet. */
export const CHIP_GLYPHS = [...new Set(Object.values(CHIPS).map((c) => c.glyph))];
