// What a new view says about a host's own studio that lost its link: the
// losses this window already let go, and a host coming back on air.
import type { StudioView } from '../lib/records';

/** The id of the view's current link loss: its key and when it was lost. */
export function lossId(view: StudioView | null): string | null {
  const lost = view?.post?.link_lost;
  return lost ? `${lost.key_id}@${lost.lost_ms}` : null;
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

/** Whether automation or the fallback covers for the lost host. */
export function covered(view: StudioView): boolean {
  const post = view.post;
  const lost = post?.link_lost;
  if (!post || !lost) return false;
  return lost.covered || (!view.mode && view.now_ms >= lost.covers_ms && post.holders.length === 0);
}

function hostSource(view: StudioView, key: string) {
  return view.sources.find((s) => s.role === 'source' && s.source?.key === key);
}

/** The note for a lost host whose own studio is on air again, or null. */
export function backOnAirNote(previous: StudioView | null, view: StudioView): { title: string; message: string } | null {
  const lost = previous?.post?.link_lost;
  if (!previous || !lost || lost.key_id !== previous.post?.source) return null;
  const now = hostSource(view, lost.key_id);
  if (!now?.on_air || hostSource(previous, lost.key_id)?.on_air) return null;
  const handedBack = covered(previous)
    ? `Their link held steady, and ${previous.mode ? 'automation' : 'the fallback'} has handed the air back.`
    : 'Their link held steady.';
  return { title: `${firstName(lost.name)} is back on air`, message: handedBack };
}
