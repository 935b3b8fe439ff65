// One tile of the desk: a source on strips 1 to 5, or playout on strip 6.
// Everything it shows, worked out from the view and this window's facts.
import { firstName } from '../air/facts';
import type { Source, Step, StudioView } from '../../lib/records';
import { stepAtLeast } from '../../lib/steps';
import { ROWS } from '../keys/deskkeys';
import type { ChipName } from './chips';
import { deskAnswers, isDegraded, playoutConnected, playoutFor, playoutLost, reachesListeners } from './facts';
import { duration, signed, urgency, URGENCY_WORDS } from './format';
import { SameItems } from './same';

export const PLAYOUT_STRIP = 6;
export const PREPARING_TIP = 'Off while this window is preparing. Switch it to Live first.';

/** The window's own presenter tile: "presenter-me-" and the account id without hyphens. */
export const ownTileIdentity = (accountId: string | null) => (accountId ? `presenter-me-${accountId.replace(/-/g, '')}` : null);

export interface TileContext {
  view: StudioView;
  /** The station's clock minus the view's: how far the view's durations have run on. */
  since: number;
  stepInForce: Step;
  shown: Step;
  preparing: boolean;
  talking: readonly string[];
  ownIdentity: string | null;
  /** Show slug to name, from the station's shows. */
  showName(slug: string): string;
  /** The handover's button, on the tile of the DJ it acts on. */
  handover?: HandoverShown | null;
}

export interface HandoverShown {
  identity: string;
  label: string;
  sentence: string;
  /** Off at the step in force: the words that say so. */
  off: string | null;
  disabled: boolean;
}

export interface ChipShown {
  chip: ChipName;
  word?: string;
  tip?: string;
}

export interface TileKey {
  label: string;
  cap: string;
  lit: boolean;
  disabled: boolean;
  tip: string;
}

export interface Meter {
  /** 0 to 100, % along the scale. */
  position: number;
  peak: number | null;
  /** The over band, from the target up to the level, as % positions. */
  over: { from: number; to: number } | null;
  figure: string;
  loud: boolean;
  label: string;
}

export interface Fader {
  kind: 'leveller' | 'held' | 'fixed';
  text: string;
  /** % of the knob along the bar (leveller only). */
  knob: number | null;
  over: boolean;
  tip: string;
  label: string;
}

export interface TwoPress {
  what: 'drop' | 'disconnect' | 'end-pass';
  label: string;
  cap: string;
  tip: string | null;
  name: string;
  armedName: string;
  /** Off in a preparing window, like the keys. */
  disabled?: boolean;
}

export interface Tile {
  strip: number;
  identity: string | null;
  name: string;
  role: string;
  glyph: string;
  picture: { label: string; note: string } | null;
  chips: ChipShown[];
  /** An own studio's monitor link, shown among the lines. */
  monitor: ChipShown | null;
  fader: Fader;
  keys: { on: TileKey; cue: TileKey; talk: TileKey; mute: TileKey };
  twoPress: TwoPress | null;
  hearing: string | null;
  handover?: HandoverShown | null;
  /** The schedule's late count for the next show's host, with Not yet. */
  late?: { text: string; label: string; urgency: string | null; notYet: boolean } | null;
  link: { chip: ChipShown | null; text: string };
  extra: string[];
  styles: string[];
}

// ---- Level meter and leveller ------------------------------------------------------

const FLOOR = -45;
const SPAN = 40;
export const TARGET_LUFS = -23;
const LOUD_ABOVE = -22;
export const METER_MARKS = [-40, -30, -23, -18, -10];

/** Where a loudness sits on the meter's scale, 0 to 100 %. */
export const meterPosition = (lufs: number) => Math.min(100, Math.max(0, ((lufs + 45) / SPAN) * 100));

export function meter(lufs: number | null | undefined, peak: number | null | undefined): Meter {
  if (typeof lufs !== 'number' || !Number.isFinite(lufs)) {
    return { position: 0, peak: null, over: null, figure: '— LUFS', loud: false, label: 'No level' };
  }
  const loud = lufs > LOUD_ABOVE;
  const text = signed(lufs);
  return {
    position: meterPosition(lufs),
    peak: typeof peak === 'number' && Number.isFinite(peak) ? meterPosition(peak) : null,
    over: loud ? { from: meterPosition(TARGET_LUFS), to: meterPosition(lufs) } : null,
    figure: `${text} LUFS`,
    loud,
    label: `Short-term ${text} LUFS, target −23`,
  };
}

const LEVELLER_LIMIT = 12;
const LEVELLER_OVER = 11.95;

export function leveller(db: number): Fader {
  const clamped = Math.min(LEVELLER_LIMIT, Math.max(-LEVELLER_LIMIT, db));
  return {
    kind: 'leveller',
    text: `leveller ${signed(db)} dB`,
    knob: 50 + (clamped / LEVELLER_LIMIT) * 50,
    over: Math.abs(db) >= LEVELLER_OVER,
    tip: 'The station brings this source to the desk’s level by itself, slowly, within 12 dB either way.',
    label: `The station’s leveller is at ${signed(db)} dB, of 12 either way: it brings this source to the desk’s level by itself`,
  };
}

const FIXED_FADER: Fader = {
  kind: 'fixed', text: 'fader 0.0 dB', knob: null, over: false, tip: 'Fader at 0.0 dB; the desk has no fader yet', label: 'Fader at 0.0 dB; the desk has no fader yet',
};

/** The leveller's warning line, when it has reached its end either way. */
export function levellerLine(db: number): string | null {
  if (db >= LEVELLER_OVER) return 'Too quiet for the station to make up: the leveller is at its +12 dB. Ask them to raise their software’s output.';
  if (db <= -LEVELLER_OVER) return 'Too loud for the station to bring down: the leveller is at its −12 dB. Ask them to lower their software’s output.';
  return null;
}

// ---- The chip -------------------------------------------------------------------

/** The tile's state chip, in order: muted on air, on air or open, cued, ready, standby. */
export function stateChip(view: StudioView, s: Source): ChipName {
  if (s.on_air && s.mute) return 'muted';
  if (s.on_air) return reachesListeners(view, s) ? 'onAir' : 'open';
  if (s.cue) return 'cue';
  if (s.role === 'caller' && s.caller?.sent && !s.caller.taken) return 'ready';
  return 'standby';
}

const way = (w: string | undefined) => (w === 'srt' ? 'SRT' : 'Icecast');

function roleLine(s: Source, c: TileContext): { role: string; glyph: string } {
  switch (s.role) {
    case 'presenter': return { role: 'Presenter', glyph: 'g-mic' };
    case 'dj': return { role: 'Remote DJ', glyph: 'g-disc' };
    case 'guest': return { role: 'Guest', glyph: 'g-browser' };
    case 'caller': {
      const role = c.shown === 'callers' ? 'Caller · you took the call' : s.caller?.sent ? 'Caller · sent by the screener' : 'Caller · from the screener';
      return { role, glyph: 'g-phone' };
    }
    default: {
      const rest = s.source ? ` · ${way(s.source.way)} · ${c.showName(s.source.show)}` : ` · ${s.identity}`;
      return { role: `Own studio${rest}`, glyph: 'g-disc' };
    }
  }
}

function twoPress(s: Source, own: boolean, name: string): TwoPress | null {
  switch (s.role) {
    case 'caller':
      // Named by what it shows, keys included: it sits in the caller's strip.
      return { what: 'drop', label: 'Drop', cap: '⌃D ⌃D', tip: null, name: '', armedName: '' };
    case 'source':
      return {
        what: 'disconnect', label: 'Disconnect', cap: '', name: `Disconnect ${name}`, armedName: `Press again to disconnect ${name}`,
        tip: 'Closes the connection and turns this key away for the rest of today’s show. Let them back in, or end the key for good, in Settings.',
      };
    default:
      return own
        ? {
          what: 'end-pass', label: 'Leave', cap: '', name: 'Leave the room', armedName: 'Press again to leave the room',
          tip: 'Takes you off air and out of the room, and closes your microphone link. A new microphone link brings you back.',
        }
        : { what: 'end-pass', label: 'End pass', cap: '', tip: null, name: `End pass for ${name}`, armedName: `Press again to end pass for ${name}` };
  }
}

// A strip's caps never change: worked out once, not for every tile of every view.
const stripCaps = new Map<number, { on: string; cue: string; talk: string; mute: string }>();

function keyCaps(strip: number) {
  let kept = stripCaps.get(strip);
  if (!kept) {
    const cap = (row: string[]) => row[strip - 1].replace(/^(Digit|Key)/, '');
    kept = { on: cap(ROWS.on), cue: cap(ROWS.cue), talk: cap(ROWS.talk), mute: cap(ROWS.mute) };
    stripCaps.set(strip, kept);
  }
  return kept;
}

function tileKeys(strip: number, s: Source | null, c: TileContext, talkOff: string | null) {
  const caps = keyCaps(strip);
  const off = c.preparing;
  const key = (label: string, cap: string, lit: boolean, tip: string, offWhy: string | null = null): TileKey => ({
    label, cap, lit, disabled: off || offWhy !== null, tip: off ? PREPARING_TIP : offWhy ?? tip,
  });
  return {
    on: key('On', caps.on, !!s?.on_air, `On air or off (${caps.on})`),
    cue: key('Cue', caps.cue, !!s?.cue, `In your headphones or out (${caps.cue})`),
    talk: key('Talk', caps.talk, !!s && c.talking.includes(s.identity), `Hold to talk to them (${caps.talk})`, talkOff),
    mute: key('Mute', caps.mute, !!s?.mute, `Cut from every mix, or back (${caps.mute})`),
  };
}

/** The playout tile, strip 6. */
export function playoutTile(c: TileContext): Tile {
  const v = c.view;
  const up = playoutConnected(v);
  const keys = tileKeys(PLAYOUT_STRIP, null, c, 'Playout is not a desk source: there is nobody to talk to.');
  const extra = deskAnswers(v) && !up ? ['Listeners hear nothing of the room until playout is back. Restart it with ⌃R twice.'] : [];
  return {
    strip: PLAYOUT_STRIP, identity: null, name: 'Playout', role: 'Liquidsoap 2.5', glyph: 'g-playout', picture: null,
    chips: [{ chip: up ? 'standby' : 'playoutDown' }],
    monitor: null,
    fader: FIXED_FADER, keys, twoPress: null,
    hearing: 'Takes the desk into the programme',
    link: {
      chip: null,
      text: up
        ? `SRT connected ${duration(playoutFor(v, c.since))}`
        : `${playoutFor(v, c.since) === null ? 'Playout has not connected' : playoutLost(v, c.since)} · room alive`,
    },
    extra,
    styles: ['playout'],
  };
}

export function sourceTile(s: Source, c: TileContext): Tile {
  const v = c.view;
  const own = s.role === 'presenter' && s.identity === c.ownIdentity;
  const name = s.caller?.name_on_air || s.name || s.identity;
  const { role, glyph } = roleLine(s, c);
  const studio = s.role === 'source' ? s.source : null;

  const chips: ChipShown[] = [{ chip: stateChip(v, s) }];
  if (c.talking.includes(s.identity)) chips.push({ chip: 'talk' });
  let hearing: string | null;
  let monitor: ChipShown | null = null;
  if (s.role === 'source') {
    const format = studio?.format ? ` Their software sends ${studio.format}.` : '';
    monitor = studio?.monitor
      ? { chip: 'ready', word: 'Monitor open', tip: `Their monitor link is open: they hear the station without themselves, your cue, and Talk.${format}` }
      : { chip: 'notConnected', word: 'Monitor not open', tip: `Nobody has their monitor link open. They hear nothing from the station, and Talk is off.${format}` };
    hearing = null;
  } else {
    hearing = s.role === 'presenter' || s.role === 'dj' ? 'Hears the programme' : 'Own mix-minus';
  }

  let link: Tile['link'];
  const since = Math.max(0, c.since);
  if (isDegraded(s)) {
    const text = s.role === 'source' ? 'nothing arriving from their software'
      : s.present ? 'no audio reaching the desk' : `left the room ${duration(s.away_ms + since)} ago · kept 30 s`;
    link = { chip: { chip: 'linkDegraded' }, text };
  } else if (studio) {
    link = { chip: null, text: `${way(studio.way)} · steady ${duration(studio.connected_ms + since)}${studio.way === 'icecast' ? ' · about 2 s behind' : ''}` };
  } else {
    link = { chip: null, text: own ? 'You’re in the room · linked' : 'Linked · in the room' };
  }

  const extra: string[] = [];
  if (s.caller) {
    const said = [s.caller.line, s.caller.note].filter((t) => t && t.trim() !== '');
    if (said.length) extra.push(said.join(' · '));
  }
  if (studio) {
    const warn = levellerLine(studio.leveller_db);
    if (warn) extra.push(warn);
    else if (studio.way === 'icecast' && stepAtLeast(c.stepInForce, 'callers')) {
      extra.push(`Callers will hear ${firstName(name)} about 2 s late. Use SRT for a show with callers.`);
    }
  }
  if (!s.present) extra.push(`Left the room ${duration(s.away_ms + since)} ago; their place on the desk is kept for 30 s.`);

  let talkOff: string | null = null;
  if (s.role === 'presenter' && c.shown === 'solo') talkOff = 'Talk needs someone to talk to. It comes with Guests.';
  else if (s.role === 'source' && !studio?.monitor) talkOff = `${name}’s monitor link is not open, so they would not hear you.`;

  const handover = c.handover && c.handover.identity === s.identity ? c.handover : null;
  const post = v.post;
  let late: Tile['late'] = null;
  if (studio && post?.late_ends_ms != null && post.source === studio.key && !s.on_air) {
    const left = Math.max(0, post.late_ends_ms - (v.now_ms + since));
    const u = urgency(left);
    late = {
      text: `On air in ${duration(left)}`, urgency: u, notYet: !c.preparing,
      label: `On air in ${duration(left)} by the schedule${u ? `, ${URGENCY_WORDS[u]}` : ''}`,
    };
  }
  if (handover) hearing = null;
  const harm = twoPress(s, own, name);
  const styles: string[] = [];
  if (s.on_air && reachesListeners(v, s)) styles.push('on-air');
  else if (s.on_air && !s.mute) styles.push('open');
  if (s.role === 'source') styles.push('own-studio');

  return {
    strip: s.slot, identity: s.identity, name, role, glyph,
    picture: s.role === 'source'
      ? { label: 'own studio', note: 'sound only: a host’s picture is not used yet' }
      : { label: s.role === 'caller' ? 'name card' : 'camera', note: 'no picture in the tile yet' },
    chips,
    monitor,
    fader: studio ? leveller(studio.leveller_db) : FIXED_FADER,
    keys: tileKeys(s.slot, s, c, talkOff),
    twoPress: harm && { ...harm, disabled: c.preparing },
    hearing,
    handover,
    late,
    link,
    extra,
    styles,
  };
}

/**
 * The tiles as drawn before: a tile that says what it said keeps its object,
 * so it is not drawn again. (Levels are not in the tile: each meter reads
 * its own from the view.)
 */
export class SameTiles extends SameItems<Tile> {
  constructor() {
    super((tile) => tile.strip);
  }
}
