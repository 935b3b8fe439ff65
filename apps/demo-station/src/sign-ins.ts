// Control requests about sign-ins: ending them the way an admin or an
// expiry would, so a window can be seen meeting its ended sign-in.
import type { Control } from './control.ts';
import { Refusal, sendJson } from './http.ts';

export const signInControls: Record<string, Control> = {
  /** Ends every live sign-in, or those of one username; their events streams close. */
  'POST /sign-ins/end': (ctx, body) => {
    if (body.username !== undefined && typeof body.username !== 'string') {
      throw new Refusal(400, 'username is text.', 'username');
    }
    const { state } = ctx.model;
    const wanted = typeof body.username === 'string' ? body.username.trim().toLowerCase() : null;
    const now = ctx.model.now();
    let ended = 0;
    for (const key of state.keys) {
      if (key.revoked_ms !== null) continue;
      const account = state.accounts.find((a) => a.id === key.account_id);
      if (wanted !== null && account?.username.toLowerCase() !== wanted) continue;
      key.revoked_ms = now;
      ended++;
    }
    ctx.model.changed(false);
    ctx.hub.prune();
    sendJson(ctx.res, 200, { ended });
  },
};
