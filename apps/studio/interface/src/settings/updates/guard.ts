// What the page can tell of the desk before it asks the host to install: a
// held talk key or an open strip blocks, and without a studio view the page
// cannot tell, so it only says so. The host asks the station itself again
// before installing; its answer is the one that counts.
import type { StudioView } from '../../lib/records';
import { NO_VIEW, TALK_HELD } from './texts';

export interface Guard {
  /** Why the buttons are off; none when nothing is known to be open. */
  block: string | null;
  /** A warning that does not block. */
  caution: string | null;
}

/** The host's own sentence for open strips: on air and not muted. None when no strip is open. */
export function deskRefusal(view: StudioView): string | null {
  const open = (view.sources ?? []).filter((s) => s.on_air && !s.mute).length;
  if (open === 0) return null;
  const onAir = view.desk?.reachable === true && view.desk?.playout?.connected === true;
  const lead = onAir ? 'The station is on air' : 'The room is open';
  const count = open === 1 ? '1 strip is open on the desk' : `${open} strips are open on the desk`;
  return `${lead}: ${count}. Updating waits until nothing is open.`;
}

export function pageGuard(view: StudioView | null, talking: readonly string[]): Guard {
  if (talking.length > 0) return { block: TALK_HELD, caution: null };
  if (!view) return { block: null, caution: NO_VIEW };
  return { block: deskRefusal(view), caution: null };
}
