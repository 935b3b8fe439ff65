// Who holds the air and who takes it next, worked out from the studio view
// and what this window keeps beside it: the post and its counts, a lost
// host's held place, the handover's choice and the air question's words.
// Pure: the panels and actions feed them the store.
import type { Post, RundownRow, Source, StudioView } from '../../lib/records';
import { isAuto, isOpen } from '../desk/facts';
import { clockTime, duration, urgency, wallSeconds, type Urgency } from '../desk/format';

type LinkLost = NonNullable<Post['link_lost']>;

/** The id of the view's current link loss: its key and when it was lost. */
export function lossId(view: StudioView | null): string | null {
  const lost = view?.post?.link_lost;
  return lost ? `${lost.key_id}@${lost.lost_ms}` : null;
}

/** The grace count's id: the post's source and its show's start. */
export function graceId(post: Post | null | undefined): string | null {
  return post?.source && post.show ? `${post.source}@${post.show.start_ms}` : null;
}

/**
 * The view as this window shows it: a loss it let go is gone, and the post
 * no longer says its host's link is lost (the host simply is not connected).
 */
export function letGoView(view: StudioView, letGo: readonly string[]): StudioView {
  const id = lossId(view);
  const post = view.post;
  if (!post || id === null || !letGo.includes(id)) return view;
  const wasHost = post.state === 'link_lost' && post.source === post.link_lost!.key_id;
  return { ...view, post: { ...post, link_lost: null, state: wasHost ? 'not_connected' : post.state } };
}

/** Names in sentences use the first word only. */
export const firstName = (name: string) => name.trim().split(/\s+/)[0] ?? '';

/** "Kit’s", "James’". */
export const possessive = (name: string) => (/s$/i.test(name) ? `${name}’` : `${name}’s`);

/** "A", "A and B", "A, B and C". */
export function joinList(names: readonly string[]): string {
  return names.length <= 1 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

/** "Automation" or "the fallback": automation when the station has playout. */
export function coverer(view: StudioView, capital = false): string {
  const word = view.mode ? 'automation' : 'the fallback';
  return capital ? word[0].toUpperCase() + word.slice(1) : word;
}

const holdersOf = (post: Post | null | undefined) => post?.holders ?? [];

/** Whether automation or the fallback covers for the lost host. */
export function covered(view: StudioView): boolean {
  const post = view.post;
  const lost = post?.link_lost;
  if (!post || !lost) return false;
  return lost.covered || (!view.mode && view.now_ms >= lost.covers_ms && holdersOf(post).length === 0);
}

export function hostSourceByKey(view: StudioView, key: string | null | undefined): Source | undefined {
  if (!key) return undefined;
  return view.sources.find((s) => s.role === 'source' && s.source?.key === key);
}

/** The post's host, when it is an own studio in the room. */
export const hostSource = (view: StudioView) => hostSourceByKey(view, view.post?.source);

/** The post's host has lost its link. */
export function hostLost(view: StudioView): boolean {
  const post = view.post;
  return !!post?.link_lost && !!post.source && post.link_lost.key_id === post.source;
}

export interface HeldPlace {
  key: string;
  identity: string;
  name: string;
  strip: number;
  lost_ms: number;
  until_ms: number;
  covered: boolean;
  back: boolean;
}

const FREE_ORDER = [5, 1, 2, 3];

/** A lost own studio keeping its strip, while its host is not back on air. */
export function heldPlace(view: StudioView, sourceSlots: Readonly<Record<string, number>>): HeldPlace | null {
  const lost = view.post?.link_lost;
  if (!lost) return null;
  const host = hostSourceByKey(view, lost.key_id);
  if (host?.on_air) return null;
  const used = new Set(view.sources.filter((s) => s !== host).map((s) => s.slot));
  const remembered = sourceSlots[lost.key_id];
  let strip: number;
  if (host) strip = host.slot;
  else if (remembered !== undefined && !used.has(remembered)) strip = remembered;
  else strip = FREE_ORDER.find((n) => !used.has(n)) ?? 5;
  return {
    key: lost.key_id,
    identity: host?.identity ?? `source-${lost.key_id}`,
    name: lost.name,
    strip,
    lost_ms: lost.lost_ms,
    until_ms: lost.place_kept_until_ms,
    covered: covered(view),
    back: !!host,
  };
}

/** The words of a held place's tile at the station's `now`. */
export function heldPlaceLines(view: StudioView, place: HeldPlace, now: number) {
  const someoneHolds = holdersOf(view.post).length > 0 || view.sources.some((s) => s.on_air && !s.mute);
  const left = Math.max(0, place.until_ms - now);
  const line = place.back
    ? someoneHolds ? 'Reconnected · standing by' : 'Back on air once steady'
    : `${duration(now - place.lost_ms)} · place kept until ${clockTime(place.until_ms, false)}`;
  const extra: string[] = [];
  if (place.back && someoneHolds) extra.push('Not put back by itself while someone else has the air.');
  else if (!place.back && place.covered) extra.push(`Listeners hear ${coverer(view)} until the stream is steady.`);
  return { line, count: place.back ? null : duration(left), urgency: place.back ? null : urgency(left), extra };
}

// ---- Counts -------------------------------------------------------------------------------

export interface Count {
  /** Time left, never negative. */
  left: number;
  text: string;
  urgency: Urgency | null;
  /** 0 to 1. */
  bar: number;
}

const clamp01 = (n: number) => (Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0);

/** A count toward `end` from `start`, at `now`: "−{m:ss}", its urgency and its bar. */
export function count(start: number, end: number, now: number): Count {
  const left = Math.max(0, end - now);
  const from = Math.min(start, end);
  return { left, text: `−${duration(left)}`, urgency: urgency(left), bar: end > from ? clamp01((now - from) / (end - from)) : 1 };
}

// ---- The post line ------------------------------------------------------------------------

const TWELVE_HOURS = 12 * 3_600_000;
const TEN_MINUTES = 600_000;
const DAY_S = 86_400;

export type PostLine =
  | { kind: 'entry'; show: string; at: string; count: Count }
  | { kind: 'held'; by: string; letItRun: boolean }
  | { kind: 'count'; which: 'grace' | 'late'; show: string; at: string; count: Count; hold: boolean }
  | { kind: 'words'; text: string }
  | { kind: 'hard'; title: string; at: string; count: Count }
  | { kind: 'no-hard' };

export interface PostFacts {
  view: StudioView;
  /** The station's clock. */
  now: number;
  /** The station's time of day, in seconds. */
  nowSeconds: number;
  username: string | null;
  runningRights: boolean;
}

/** The next hard post of the rundown still to come, as instants on the station's clock. */
function nextHardPost(rows: readonly RundownRow[], f: PostFacts): { row: RundownRow; at: number; from: number } | null {
  const timed = rows
    .map((row) => ({ row, s: wallSeconds(row.at) }))
    .filter((r): r is { row: RundownRow; s: number } => r.s !== null)
    .sort((a, b) => a.s - b.s);
  const i = timed.findIndex((r) => r.row.hard_post && r.s > f.nowSeconds && r.s < DAY_S);
  if (i < 0) return null;
  const toInstant = (s: number) => f.now + (s - f.nowSeconds) * 1000;
  const at = toInstant(timed[i].s);
  const from = i > 0 ? toInstant(timed[i - 1].s) : at - TEN_MINUTES;
  return { row: timed[i].row, at, from };
}

function hardPostLine(f: PostFacts): PostLine {
  const hard = nextHardPost(f.view.show?.rundown ?? [], f);
  if (!hard) return { kind: 'no-hard' };
  const at = /^\d{1,2}:\d{2}$/.test(hard.row.at.trim()) ? `${hard.row.at.trim()}:00` : hard.row.at.trim();
  return { kind: 'hard', title: hard.row.title, at, count: count(hard.from, hard.at, f.now) };
}

/** The post line of the studio clock: the first rule that applies. */
export function postLine(f: PostFacts): PostLine | null {
  const { view, now } = f;
  const post = view.post;
  if (!post?.show) return null;
  const name = post.source_name ? firstName(post.source_name) : '';
  const show = post.show.name;
  if (!post.show.started) {
    const hard = hardPostLine(f);
    if (hard.kind === 'hard' && hard.count.left < post.show.start_ms - now) return hard;
    if (post.state && post.show.start_ms - now <= TWELVE_HOURS) {
      return { kind: 'entry', show, at: clockTime(post.show.start_ms), count: count(post.show.start_ms - TEN_MINUTES, post.show.start_ms, now) };
    }
    return null;
  }
  if (post.held_by) {
    const by = post.held_by === 'station key' ? 'the station key' : post.held_by === f.username ? 'you' : post.held_by;
    return { kind: 'held', by, letItRun: f.runningRights };
  }
  const start = Math.max(post.show.start_ms, post.standing_since_ms ?? post.show.start_ms);
  if (post.grace_ends_ms != null) {
    return { kind: 'count', which: 'grace', show, at: clockTime(post.grace_ends_ms), count: count(start, post.grace_ends_ms, now), hold: f.runningRights };
  }
  if (post.late_ends_ms != null) {
    return { kind: 'count', which: 'late', show, at: clockTime(post.late_ends_ms), count: count(start, post.late_ends_ms, now), hold: false };
  }
  if (!post.source_name || hostLost(view)) return null;
  if (post.state === 'standing_by') return { kind: 'words', text: `${name} is standing by · a press only` };
  if (holdersOf(post).length > 0) {
    if (post.state === 'not_connected' || post.state === 'link_lost') return { kind: 'words', text: `${name} has not connected. You keep the air.` };
    if (post.state === 'connecting') return { kind: 'words', text: `${name} is connecting. You keep the air.` };
  }
  return hardPostLine(f);
}

// ---- The post row in "Coming up" -----------------------------------------------------------------

export interface PostRow {
  at: string;
  show: string;
  detail: string;
  chip: 'onAir' | 'linkLost' | 'standby' | 'notConnected' | null;
  now: boolean;
  /** The identity of the host in the room, for the handover's button. */
  identity: string | null;
}

export function postRow(view: StudioView, now: number): PostRow | null {
  const post = view.post;
  if (!post?.show || !post.source || !post.state) return null;
  if (!post.show.started && post.show.start_ms - now > TWELVE_HOURS) return null;
  const inRoom = view.sources.find((s) => s.role !== 'source' && s.identity === post.source);
  const host = inRoom ?? hostSource(view);
  const chip = post.state === 'on_air' ? 'onAir'
    : post.state === 'link_lost' || hostLost(view) ? 'linkLost'
      : post.state === 'standing_by' ? 'standby'
        : post.show.started && post.state === 'not_connected' ? 'notConnected' : null;
  return {
    at: clockTime(post.show.start_ms, false),
    show: post.show.name,
    detail: `${post.source_name ?? 'The host'} · ${inRoom ? 'in the room' : 'own studio'}`,
    chip,
    now: post.show.started,
    identity: host?.identity ?? null,
  };
}

// ---- The next seat at Solo --------------------------------------------------------------------

/** What the next seat says of the next host, with its count while one runs. */
export function nextSeatWords(view: StudioView, now: number, username: string | null): { text: string; count: Count | null } {
  const post = view.post;
  if (!post?.show) return { text: 'Standing by once their link is steady.', count: null };
  const holders = holdersOf(post).length > 0;
  const name = firstName(hostSource(view)?.name ?? post.source_name ?? 'The host');
  const from = Math.max(post.show.start_ms, post.standing_since_ms ?? post.show.start_ms);
  if (post.late_ends_ms != null) return { text: 'by the schedule', count: count(from, post.late_ends_ms, now) };
  if (post.state !== 'standing_by') return { text: 'Standing by once their link is steady.', count: null };
  // The station stands a host by from a time of its own; without it nothing
  // passes the air to them when the show ends.
  const standsBy = post.standing_since_ms != null;
  const orEnd = holders && standsBy;
  if (post.show.started) {
    if (post.held_by) {
      const by = post.held_by === 'station key' ? 'the station key' : post.held_by === username ? 'you' : post.held_by;
      return { text: `Handover held by ${by}${orEnd ? ': on air when you end the show.' : '.'}`, count: null };
    }
    if (post.grace_ends_ms != null) {
      return {
        text: `On air by the schedule at ${clockTime(post.grace_ends_ms)}${orEnd ? ', or when you end the show.' : '.'}`,
        count: count(from, post.grace_ends_ms, now),
      };
    }
    if (post.on_air_at_ms != null) return { text: `On air by the schedule at ${clockTime(post.on_air_at_ms)}.`, count: null };
    if (!holders) return { text: `Nothing is counted: ${name} goes on air by their own press.`, count: null };
    return { text: standsBy ? 'On air when you end the show.' : 'The schedule is not counting them on.', count: null };
  }
  if (post.on_air_at_ms != null && !holders) return { text: `On air by the schedule at ${clockTime(post.on_air_at_ms)}.`, count: null };
  return { text: `The post is at ${clockTime(post.show.start_ms)}${orEnd ? '. Or on air when you end the show.' : '.'}`, count: null };
}

// ---- Handover -----------------------------------------------------------------------------

export type Handover =
  | { kind: 'go'; source: Source; late: boolean }
  | { kind: 'off'; to: Source; off: Source[] }
  | { kind: 'done'; to: Source }
  | { kind: 'on'; to: Source }
  | { kind: 'none' };

const ownStudio = (s: Source) => s.role === 'source';

/** Who the handover (⇧⏎) acts on now. */
export function handoverChoice(view: StudioView, handoverTo: string | null): Handover {
  const post = view.post;
  const host = hostSource(view);
  const holders = holdersOf(post);
  if (post?.show?.started && host && post.state === 'standing_by' && holders.length === 0 && !hostLost(view) && !host.on_air) {
    return { kind: 'go', source: host, late: post.late_ends_ms != null };
  }
  const seat = view.seats?.presenter ?? null;
  const present = view.sources.filter((s) => s.present).sort((a, b) => a.slot - b.slot);
  const isDj = (s: Source) => s.role === 'dj' && s.identity !== seat;
  const airSide = (s: Source) => s.role === 'presenter' || s.role === 'dj' || ownStudio(s);
  const named = present.find((s) => s.identity === handoverTo && s.on_air && (isDj(s) || ownStudio(s)));
  const to = named ?? present.find((s) => isDj(s) && s.on_air);
  if (to) {
    const off = present.filter((s) => s !== to && s.on_air && airSide(s));
    return off.length > 0 ? { kind: 'off', to, off } : { kind: 'done', to };
  }
  const standing = holders.length > 0 && host && !host.on_air && post?.state === 'standing_by' ? host : undefined;
  const bring = standing ?? present.find((s) => isDj(s) && !s.on_air);
  if (bring) return { kind: 'on', to: bring };
  const seatSource = present.find((s) => s.identity === seat);
  if (seatSource?.role === 'dj' && seatSource.on_air && !present.some((s) => s !== seatSource && s.on_air && airSide(s))) {
    return { kind: 'done', to: seatSource };
  }
  return { kind: 'none' };
}

const nameOf = (s: Source) => s.caller?.name_on_air || s.name;

/** The handover button's label and sentence, or none for "done" and "none". */
export function handoverButton(h: Handover): { label: string; sentence: string; identity: string } | null {
  switch (h.kind) {
    case 'on':
      return { label: `Bring ${firstName(nameOf(h.to))} on air`, sentence: 'On air beside you: the overlap.', identity: h.to.identity };
    case 'go': {
      const name = firstName(nameOf(h.source));
      return { label: h.late ? 'Go on air now' : `Bring ${name} on air`, sentence: `${name} takes the air from automation at once.`, identity: h.source.identity };
    }
    case 'off': {
      const names = h.off.map((s) => firstName(nameOf(s)));
      return {
        label: `Hand over to ${firstName(nameOf(h.to))}`,
        sentence: `${joinList(names)} ${names.length === 1 ? 'comes' : 'come'} off air.`,
        identity: h.to.identity,
      };
    }
    default:
      return null;
  }
}

// ---- The air question -----------------------------------------------------------------------

export type AirAsk = 'end' | 'auto' | 'live';

export interface AirQuestion {
  title: string;
  lead: string;
  lines: string[];
  automation: boolean;
  keep: string;
  confirm: string;
}

/** A next host standing by to take the air when the show ends: their name and show. */
export function standingBy(view: StudioView): { name: string; show: string } | null {
  const post = view.post;
  if (post?.state !== 'standing_by' || post.standing_since_ms == null || !post.source_name) return null;
  return { name: firstName(post.source_name), show: post.show?.name ?? 'the next show' };
}

const DELAY_SENTENCE_FROM_MS = 500;

export function airQuestion(ask: AirAsk, view: StudioView, cartsSounding: boolean): AirQuestion {
  const open = view.sources.filter(isOpen).map((s) => firstName(nameOf(s)));
  if (ask === 'auto') {
    return {
      title: 'Hand the air to automation?',
      lead: open.length
        ? `Listeners stop hearing ${joinList(open)} at once, without waiting for the profanity delay.`
        : 'Nobody is open at the desk, so nobody is cut off.',
      lines: [
        'Nobody is taken off air: whoever is open stays open in the room, and says OPEN, not ON AIR.',
        'To end the show properly, with the delay played out and the carts faded, use End show instead.',
      ],
      automation: true, keep: 'Keep the air', confirm: 'Hand to automation',
    };
  }
  if (ask === 'live') {
    return {
      title: 'Take the air back?',
      lead: open.length
        ? `${joinList(open)} ${open.length === 1 ? 'is open at the desk and reaches' : 'are open at the desk and reach'} listeners the moment you confirm.`
        : 'Nobody is open at the desk, so listeners hear the station until someone is put on air.',
      lines: ['Automation still fills any silence if the desk goes quiet.'],
      automation: false, keep: 'Leave it on automation', confirm: 'Take the air back',
    };
  }
  const onAir = view.sources.filter((s) => s.on_air);
  const names = onAir.map((s) => firstName(nameOf(s)));
  const where = onAir.every(ownStudio) ? 'standing by' : onAir.some(ownStudio) ? 'in the room or standing by' : 'in the room';
  const first = view.desk?.reachable !== true
    ? 'The desk is not answering, so nobody can be taken off air from here.'
    : names.length
      ? `${joinList(names)} ${names.length === 1 ? 'goes' : 'go'} off air now. They stay ${where}, and callers stay in the queue.`
      : 'Nobody is on air.';
  const lines = [first];
  if (cartsSounding) lines.push('Every cart that is sounding fades.');
  const next = standingBy(view);
  if (next) {
    lines.push(`End show passes the air to ${next.name}, at once. Nothing goes to automation.`);
    return {
      title: 'End the show?', lead: `${next.name} is standing by: ${next.show} starts as you end.`, lines,
      automation: false, keep: 'Keep going', confirm: 'End show',
    };
  }
  const held = view.desk?.delay?.delay_ms ?? 0;
  if (!view.mode) lines.push('This station has no automation to hand the air to (it needs the database and playout), so that is all that happens.');
  else if (isAuto(view)) lines.push('Automation already holds the air.');
  else if (held >= DELAY_SENTENCE_FROM_MS) {
    lines.push(`Listeners hear the last ${Math.max(1, Math.round(held / 1000))} s of the show, which the profanity delay still holds, and then automation takes the air.`);
  } else lines.push('Automation takes the air.');
  const title = view.show?.title;
  return {
    title: 'End the show?', lead: title ? `${title} ends for listeners.` : 'The show ends for listeners.', lines,
    automation: !!view.mode, keep: 'Keep going', confirm: 'End show',
  };
}

/** The End show button's tooltip. */
export function endShowTip(view: StudioView): string | undefined {
  const next = standingBy(view);
  if (next) return `${next.name} is standing by: ${next.show} starts as you end.`;
  if (!view.mode) return undefined;
  return isAuto(view) ? 'Automation already holds the air.' : 'Automation takes the air.';
}

export interface EndAnswer {
  off_air: number;
  passed_to: string | null;
  automation_in_ms: number | null;
}

/** The note after the show ended, from the station's answer. */
export function endNote(a: EndAnswer): { title: string; message: string } {
  const first = a.off_air <= 0 ? 'Nobody was on air.' : `${a.off_air} ${a.off_air === 1 ? 'source is' : 'sources are'} off air.`;
  if (a.passed_to) {
    const name = firstName(a.passed_to);
    return { title: `${name} has the air`, message: `${first} The air passed to ${name}; nothing went to automation.` };
  }
  const rest = a.automation_in_ms == null
    ? 'The carts are fading. This station has no automation to hand the air to.'
    : a.automation_in_ms <= 0
      ? 'Automation already holds the air.'
      : `Automation takes the air in ${Math.max(1, Math.round(a.automation_in_ms / 1000))} s, when the last of the delay has played out.`;
  return { title: 'The show is over', message: `${first} ${rest}` };
}

// ---- The air button ---------------------------------------------------------------------------

export const NO_PLAYOUT = 'This station has no playout layer, so there is no automation to hand the air to. Automation needs the database and playout.';

export type AirButton =
  | { kind: 'waiting'; label: string; tip: string }
  | { kind: 'no-playout'; label: string; tip: string }
  | { kind: 'ready'; label: string; tip: string; ask: 'auto' | 'live' };

export function airButton(view: StudioView | null, automationText: string): AirButton {
  if (!view) return { kind: 'waiting', label: 'Hand to automation', tip: 'Waiting for the station.' };
  const auto = isAuto(view);
  const label = auto ? 'Take the air back' : 'Hand to automation';
  if (!view.mode) return { kind: 'no-playout', label, tip: NO_PLAYOUT };
  const tip = auto
    ? 'The air comes back to the desk. Whoever is open reaches listeners.'
    : 'Automation takes the air now. Whoever is open stays in the room.';
  return { kind: 'ready', label, tip: `${tip} ${automationText}`, ask: auto ? 'live' : 'auto' };
}

// ---- Let go and back on air ---------------------------------------------------------------------

/** Who keeps the air after a lost host's place was let go. */
export function letGoWho(view: StudioView, answerCovered: boolean): string {
  if (answerCovered) return 'Automation has taken the air.';
  const holders = holdersOf(view.post);
  if (holders.length) return `${joinList(holders)} ${holders.length === 1 ? 'keeps' : 'keep'} the air.`;
  if (isAuto(view)) return 'Automation holds the air.';
  if (!view.mode) return 'Listeners hear the fallback.';
  return 'Nobody is on air.';
}

/** The note for a lost host whose own studio is on air again, or null. */
export function backOnAirNote(previous: StudioView | null, view: StudioView): { title: string; message: string } | null {
  const lost = previous?.post?.link_lost;
  if (!previous || !lost || lost.key_id !== previous.post?.source) return null;
  const now = hostSourceByKey(view, lost.key_id);
  if (!now?.on_air || hostSourceByKey(previous, lost.key_id)?.on_air) return null;
  const handedBack = covered(previous)
    ? `Their link held steady, and ${coverer(previous)} has handed the air back.`
    : 'Their link held steady.';
  return { title: `${firstName(lost.name)} is back on air`, message: handedBack };
}

export type { LinkLost };
