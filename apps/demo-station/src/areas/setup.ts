// The station's own facts: its version (what /health answers), whether its
// setup is done, and its time zone; the control request that changes them.
import type { HealthAnswer, SetupAnswer, ZoneAnswer } from '../../../studio/interface/src/lib/records.ts';
import { knownZone } from '../../../studio/interface/src/lib/zone.ts';
import { api, contract } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendEmpty, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { ZONE } from '../seed.ts';
import { isAdmin, type Who } from './sign-in.ts';

export interface SetupState {
  version: string;
  zone: ZoneAnswer;
  setup: SetupAnswer;
}

type State = SetupState & CoreState;

function checkedZone(v: unknown): ZoneAnswer {
  const z = v as ZoneAnswer;
  if (!z || typeof z !== 'object' || typeof z.zone !== 'string' || !knownZone(z.zone) || typeof z.set !== 'boolean') {
    throw new Refusal(400, 'zone is { zone: an IANA time zone, set: true or false }.', 'zone');
  }
  return { zone: z.zone, set: z.set };
}

function checkedSetup(v: unknown): SetupAnswer {
  const s = v as SetupAnswer;
  if (!s || typeof s !== 'object' || typeof s.status !== 'string'
    || !Array.isArray(s.missing) || !s.missing.every((m) => typeof m === 'string')) {
    throw new Refusal(400, 'setup is { status: text, missing: a list of texts }.', 'setup');
  }
  return { status: s.status, missing: [...s.missing] };
}

function health(ctx: Ctx<State>): void {
  const { state } = ctx.store;
  const answer: HealthAnswer = { version: state.version, station: state.station_name };
  sendJson(ctx.res, 200, answer);
}

export const setupArea: Area<SetupState, CoreState, Who> = {
  name: 'setup',
  seed: () => ({ version: '1.1.0', zone: { zone: ZONE, set: true }, setup: { status: 'done', missing: [] } }),
  open: [
    { method: 'GET', path: contract.health_path, run: health },
    { method: 'HEAD', path: contract.health_path, run: health },
  ],
  api: [
    {
      method: 'GET', path: `${api}/setup`,
      run(ctx, who) {
        if (!isAdmin(who)) throw new Refusal(403, 'Only an admin can see the station’s setup.');
        sendJson(ctx.res, 200, ctx.store.state.setup);
      },
    },
    { method: 'GET', path: `${api}/playout/zone`, run: (ctx) => sendJson(ctx.res, 200, ctx.store.state.zone) },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/station',
      async run(ctx) {
        const body = await ctx.body();
        const { state } = ctx.store;
        if (body.version !== undefined && typeof body.version !== 'string') throw new Refusal(400, 'version is text.', 'version');
        const zone = body.zone === undefined ? state.zone : checkedZone(body.zone);
        const setup = body.setup === undefined ? state.setup : checkedSetup(body.setup);
        Object.assign(state, { version: body.version ?? state.version, zone, setup });
        ctx.store.changed();
        sendEmpty(ctx.res);
      },
    },
  ],
};
