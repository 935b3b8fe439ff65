// Who a session is and what it may do: the roles, and the rights the studio
// derives from the session record.
import type { Role, SessionRecord } from './records';

export const ROLES: readonly { role: Role; label: string; description: string }[] = [
  { role: 'admin', label: 'Admin', description: 'Runs the studio and manages staff, retention and erasure.' },
  { role: 'producer', label: 'Producer', description: 'Runs the studio: the desk, the screener, the carts and the schedule.' },
  { role: 'presenter', label: 'Presenter', description: 'Runs the studio from the desk.' },
  { role: 'screener', label: 'Screener', description: 'Runs the studio from the screener.' },
];

export const roleLabel = (role: string) => ROLES.find((r) => r.role === role)?.label ?? role;

/** The session record when the answer is one; anything without text `role` and `kind` is none. */
export function asSession(answer: unknown): SessionRecord | null {
  if (!answer || typeof answer !== 'object') return null;
  const r = answer as Partial<SessionRecord>;
  return typeof r.role === 'string' && typeof r.kind === 'string' ? (answer as SessionRecord) : null;
}

/** The station key and admins: the station's setup and its time zone. */
export const hasAdminRights = (me: SessionRecord | null) => !!me && (me.kind === 'station' || me.role === 'admin');

/** The station key, admins and producers: holding a handover, most settings. */
export const hasRunningRights = (me: SessionRecord | null) => hasAdminRights(me) || me?.role === 'producer';

/** Only staff sessions whose station tells their mode can be Live or Preparing. */
export const hasWindowModes = (me: SessionRecord | null) => me?.kind === 'staff' && typeof me.preparing === 'boolean';

/** The staff account's id, when the session is a person's. */
export const accountId = (me: SessionRecord | null) => (me?.kind === 'staff' ? me.account?.id ?? null : null);

/** How the frame names who this window runs as: the name, and the role in lower case. */
export function whoIsSignedIn(me: SessionRecord | null): { name: string; role: string } {
  if (!me || me.kind === 'station') return { name: 'Station key', role: 'admin' };
  return { name: me.account?.name || me.account?.username || 'Signed in', role: roleLabel(me.role).toLowerCase() };
}
