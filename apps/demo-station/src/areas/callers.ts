// Callers: the queue lives in the studio view; so far only the control API
// brings a caller in. The screener's commands come with the live studio.
import type { Caller } from '../../../studio/interface/src/lib/records.ts';
import type { Area, Ctx } from '../core/area.ts';
import { optionalText, sendJson } from '../core/http.ts';
import type { Who } from './sign-in.ts';
import { STUDIO, type State } from './studio-view.ts';

function bringCaller(ctx: Ctx<State>, body: Record<string, unknown>): Caller {
  const name = optionalText(body, 'name');
  const topic = optionalText(body, 'topic');
  const { store } = ctx;
  const { view } = store.state;
  const now = ctx.clock.now();
  const n = store.state.counter;
  const caller: Caller = {
    identity: store.nextId('caller'),
    name: name ?? `Caller ${n}`,
    name_on_air: '', ordinal: Math.max(0, ...view.callers.map((c) => c.ordinal)) + 1,
    topic: topic ?? '', line: '', note: '',
    arrived_ms: now, since_ms: now, dropped_ms: null, consent: { by: 'caller', at_ms: now },
    state: 'waiting', slot: null, on_air: false, cue: false, declined: null,
    present: true, linked: true, banned_before: null, lufs: -23,
  };
  view.callers.push(caller);
  store.changed(STUDIO);
  return caller;
}

export const callersArea: Area<object, State, Who> = {
  name: 'callers',
  controls: [
    {
      method: 'POST', path: '/__demo/callers',
      async run(ctx) {
        sendJson(ctx.res, 201, { caller: bringCaller(ctx, await ctx.body()) });
      },
    },
  ],
};
