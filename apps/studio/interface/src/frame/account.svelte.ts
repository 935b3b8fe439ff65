// Who this window runs as: the session record, whether it has been read, and
// whether the station has ended the sign-in.
import { StationError } from '../lib/errors';
import { insideHost } from '../lib/host';
import { onStationReset } from '../lib/lifecycle';
import type { SessionRecord } from '../lib/records';
import { SIGN_IN_ENDED, stationRequest } from '../lib/request';
import { asSession } from '../lib/roles';

function initial() {
  return {
    me: null as SessionRecord | null,
    /** The first read of the session has finished, with or without one. */
    loaded: false,
    /** The sign-in-ended message, once the station has ended this window's sign-in. */
    ended: null as string | null,
  };
}

export const account = $state(initial());

/**
 * What the request layer calls on a 401. Inside the program the sign-in is
 * over and the window must say so. A plain browser tab carries a token the
 * page cannot renew, so it keeps trying instead (the answer is false); it
 * still says, with the station's words, that it is not signed in, until a
 * read of the session works again.
 */
export function signInEnded(message: string): boolean {
  if (account.ended === null) account.ended = message || SIGN_IN_ENDED;
  return insideHost();
}

/** Reads the session; a failure leaves none, and a 401 ends the sign-in. */
export async function readSession(): Promise<void> {
  try {
    account.me = asSession(await stationRequest('GET', '/api/v1/sessions/me'));
    // A tab whose token works again is signed in again; inside the program an
    // ended sign-in holds the window until the person signs in anew.
    if (!insideHost()) account.ended = null;
  } catch (failure) {
    account.me = null;
    if (failure instanceof StationError && failure.status === 401) signInEnded(failure.message);
  } finally {
    account.loaded = true;
  }
}

onStationReset('account', () => {
  Object.assign(account, initial());
});
