// The air's toasts on the desk: a lost own-studio link (fourth in the
// desk's order), and the grace count, the late count and a newly arrived
// own studio (seventh). Pure: the desk's toast hands them its facts.
import type { Source, StudioView } from '../../lib/records';
import { clockTime, duration } from '../desk/format';
import {
  count, coverer, covered, firstName, graceId, handoverChoice, hostLost, hostSource, lossId, possessive, type Count,
} from './facts';

const ARRIVED_MS = 30_000;

export type AirToast =
  | { kind: 'lost'; tone: 'serious'; title: string; message: string; strip: number | null; offAir: boolean; id: string }
  | { kind: 'grace'; tone: 'warning'; lead: string; count: Count; at: string; message: string; onAir: boolean; id: string }
  | { kind: 'late'; tone: 'plain'; lead: string; count: Count; at: string; message: string; onAir: boolean; notYet: boolean }
  | { kind: 'arrived'; tone: 'plain'; title: string; message: string; source: Source; cue: boolean };

export interface AirToastFacts {
  view: StudioView;
  /** The station's clock. */
  now: number;
  preparing: boolean;
  /** The handover is off at the step in force. */
  handoverOff: boolean;
  handoverTo: string | null;
  lostDismissed: readonly string[];
  graceDismissed: readonly string[];
  toldSources: readonly string[];
  sourceSlots: Readonly<Record<string, number>>;
  showName(slug: string): string;
  zoneTime(ms: number): string;
}

/** The lost own-studio link's toast, or none. */
export function lostToast(f: AirToastFacts): AirToast | null {
  const { view } = f;
  const lost = view.post?.link_lost;
  const id = lossId(view);
  if (!lost || !id || !covered(view) || f.lostDismissed.includes(id)) return null;
  if (view.sources.some((s) => s.role === 'source' && s.source?.key === lost.key_id)) return null;
  return {
    kind: 'lost', tone: 'serious', id,
    title: `${possessive(firstName(lost.name))} link is lost`,
    message: `${coverer(view, true)} covers. Their place is kept until ${clockTime(lost.place_kept_until_ms, false)}.`,
    strip: f.sourceSlots[lost.key_id] ?? null,
    offAir: !f.preparing,
  };
}

/** The grace count, the late count or a newly arrived own studio, or none. */
export function countToast(f: AirToastFacts): AirToast | null {
  const { view, now } = f;
  const post = view.post;
  const host = hostSource(view);
  const h = handoverChoice(view, f.handoverTo);
  const live = !f.preparing && !f.handoverOff;
  if (post?.show) {
    const from = Math.max(post.show.start_ms, post.standing_since_ms ?? post.show.start_ms);
    const gid = graceId(post);
    const name = firstName(post.source_name ?? '');
    if (post.show.started && post.grace_ends_ms != null && !post.held_by && post.source_name && post.state === 'standing_by'
      && gid && !f.graceDismissed.includes(gid)) {
      const onAir = live && h.kind === 'on' && !!host && h.to.identity === host.identity;
      const at = clockTime(post.grace_ends_ms);
      return {
        kind: 'grace', tone: 'warning', id: gid, lead: `${name} goes on air`, count: count(from, post.grace_ends_ms, now), at,
        message: onAir ? `By the schedule, at ${at}. Or bring them on now.` : `By the schedule, at ${at}. Or end the show, and the air passes now.`,
        onAir,
      };
    }
    if (post.late_ends_ms != null && host && !host.on_air && !hostLost(view)) {
      return {
        kind: 'late', tone: 'plain', lead: `${firstName(host.name)} goes on air`, count: count(from, post.late_ends_ms, now),
        at: clockTime(post.late_ends_ms), message: 'They connected late. Automation holds their air.',
        onAir: live && h.kind === 'go', notYet: !f.preparing,
      };
    }
  }
  const since = Math.max(0, now - view.now_ms);
  const arrived = [...view.sources].sort((a, b) => a.slot - b.slot).find((s) => s.role === 'source' && s.source
    && s.source.connected_ms + since < ARRIVED_MS && !s.on_air && !s.cue && !f.toldSources.includes(s.identity));
  if (arrived?.source) {
    const theirs = post?.show && post.source === arrived.source.key;
    const show = theirs ? post!.show.name : f.showName(arrived.source.show) || arrived.source.show || 'their show';
    const at = theirs ? ` at ${f.zoneTime(post!.show.start_ms)}` : '';
    return {
      kind: 'arrived', tone: 'plain', title: `${firstName(arrived.name)} is standing by`,
      message: `From their own studio, for ${show}${at}.`, source: arrived, cue: !f.preparing,
    };
  }
  return null;
}

/** A count toast's title: its lead, the time left and when. */
export const countTitle = (t: { lead: string; count: Count; at: string }) => `${t.lead} in ${duration(t.count.left)} · at ${t.at}`;
