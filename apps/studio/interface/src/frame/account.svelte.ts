// Who this window runs as. For now only whether the sign-in has ended; the
// session record joins it with the account screens.
import { insideHost } from '../lib/host';
import { onStationReset } from '../lib/lifecycle';
import { SIGN_IN_ENDED } from '../lib/request';

export const account = $state({
  /** The sign-in-ended message, once the station has ended this window's sign-in. */
  ended: null as string | null,
});

/**
 * What the request layer calls on a 401. Inside the program the sign-in is
 * over and the window must say so; a plain browser tab carries a token the
 * page cannot renew, so it keeps trying instead.
 */
export function signInEnded(message: string): boolean {
  if (!insideHost()) return false;
  if (account.ended === null) account.ended = message || SIGN_IN_ENDED;
  return true;
}

onStationReset('account', () => {
  account.ended = null;
});
