// What to say before this window leaves a station: whether a show may be on
// air there, and who is in the middle of something. Leaving changes nothing
// at the station, but nobody here can act on it afterwards.
import type { LinkState } from '../../lib/events';
import type { StudioView } from '../../lib/records';

export type LeaveRequest =
  | { kind: 'switch'; id: string }
  | { kind: 'sign-out'; id: string }
  | { kind: 'remove'; id: string };

export interface LeaveWords {
  heading: string;
  /** Shown in bold. */
  lead: string;
  lines: string[];
  /** Whether the words say the station is live (kept in the arrival record). */
  live: boolean;
}

export interface LeaveSituation {
  /** The station being left, by its name in the frame. */
  station: string;
  view: StudioView | null;
  link: LinkState;
  /** A preparing window drives nothing, so leaving it never asks. */
  preparing: boolean;
}

const stopsControlling = (station: string) =>
  `This window stops controlling it. Nobody here can mute, dump or take a call on ${station} until you switch back.`;

/** The leave question's words, or null when there is nothing to ask. */
export function leaveWords({ station, view, link, preparing }: LeaveSituation): LeaveWords | null {
  if (preparing) return null;
  if (!view || link !== 'live') {
    return {
      heading: `Leave ${station}?`,
      lead: `This window cannot see ${station}’s desk, so it cannot tell whether a show is on air.`,
      lines: ['If a show is on, it stays on. Switching changes nothing there.', stopsControlling(station)],
      live: false,
    };
  }
  const open = (view.sources ?? []).filter((s) => s.on_air && !s.mute).length;
  const screening = (view.callers ?? []).filter((c) => c.state === 'screening').map((c) => c.name_on_air || c.name);
  if (open === 0 && screening.length === 0) return null;
  if (open === 0) {
    return {
      heading: `Leave ${station}?`,
      lead: screening.length === 1
        ? `${screening[0]} is in screening on ${station}.`
        : `${screening.length} callers are in screening on ${station}.`,
      lines: ['They stay in screening. Switching changes nothing there.', stopsControlling(station)],
      live: true,
    };
  }
  const onAir = !!view.desk?.reachable && !!view.desk?.playout?.connected;
  const strips = open === 1 ? `${open} strip is open on the desk.` : `${open} strips are open on the desk.`;
  let lead = onAir ? `${station} is on air: ${strips}` : `${station} has its room open: ${strips}`;
  if (screening.length === 1) lead += ` ${screening[0]} is in screening.`;
  else if (screening.length > 1) lead += ` ${screening.length} callers are in screening.`;
  return {
    heading: onAir ? `Leave ${station} while it is on air?` : `Leave ${station} while its room is open?`,
    lead,
    lines: [`${onAir ? 'It stays on air.' : 'The room stays open.'} Switching changes nothing there.`, stopsControlling(station)],
    live: true,
  };
}
