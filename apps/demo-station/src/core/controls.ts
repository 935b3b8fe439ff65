// The core's own slice (the clock's offset, the id counter, the station's
// name) and the control requests that concern the whole station: reset, the
// state as a whole, faults for the next request, and the clock.
import type { Area } from './area.ts';
import { checkFault } from './faults.ts';
import { sendEmpty, sendJson } from './http.ts';
import type { CoreState } from './store.ts';

export const core: Area<CoreState> = {
  name: 'core',
  seed: (at) => ({ clock_offset_ms: 0, counter: 1, station_name: at.name }),
  controls: [
    {
      method: 'POST', path: '/__demo/reset',
      run(ctx) {
        ctx.faults.clear();
        ctx.store.reset();
        sendEmpty(ctx.res);
      },
    },
    {
      method: 'GET', path: '/__demo/state',
      run: (ctx) => sendJson(ctx.res, 200, { ...ctx.store.state, faults: ctx.faults.pending, ...ctx.reports() }),
    },
    {
      method: 'POST', path: '/__demo/next',
      async run(ctx) {
        ctx.faults.add(checkFault(await ctx.body()));
        sendJson(ctx.res, 201, { pending: ctx.faults.pending });
      },
    },
    {
      method: 'DELETE', path: '/__demo/next',
      run(ctx) {
        ctx.faults.clear();
        sendEmpty(ctx.res);
      },
    },
    {
      method: 'POST', path: '/__demo/clock',
      async run(ctx) {
        const { advance_ms } = await ctx.body();
        sendJson(ctx.res, 200, { now_ms: ctx.clock.advance(advance_ms) });
      },
    },
  ],
};
