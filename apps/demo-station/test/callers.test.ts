import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
const control = (path: string, body?: object) => call(station, 'POST', `/__demo/${path}`, { key: null, body });
const clock = (ms: number) => control('clock', { advance_ms: ms });
const studio = async () => (await call(station, 'GET', '/api/v1/studio')).json;
const screener = (body: object, key?: string) => call(station, 'POST', '/api/v1/screener/commands', { body, key });
const desk = (body: object) => call(station, 'POST', '/api/v1/desk/commands', { body });
const callerIn = (view: any, identity: string) => view.callers.find((c: any) => c.identity === identity);
const strip4 = (view: any) => view.sources.find((s: any) => s.slot === 4) ?? null;

describe('callers and the screener', () => {
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => control('reset'));

  test('a call goes from the queue to the air: screen, send, cue, on air, and the desk follows', async () => {
    // At Full the screener sends, and the presenter takes the call by cueing it.
    await control('view', { step: { ...(await studio()).step, step: 'full' } });
    const screened = await screener({ op: 'screen', identity: 'caller-sam' });
    assert.equal(screened.status, 200, screened.text);
    assert.equal(callerIn(screened.json, 'caller-sam').state, 'screening');
    const noted = await screener({ op: 'notes', identity: 'caller-sam', line: 'Bins on Tuesdays', note: 'Calm', name_on_air: 'Sam' });
    assert.equal(callerIn(noted.json, 'caller-sam').line, 'Bins on Tuesdays');
    const sent = (await screener({ op: 'send', identity: 'caller-sam' })).json;
    assert.deepEqual([callerIn(sent, 'caller-sam').state, callerIn(sent, 'caller-sam').slot], ['ready', 4]);
    assert.deepEqual(strip4(sent).caller, { name_on_air: 'Sam', sent: true, taken: false, line: 'Bins on Tuesdays', note: 'Calm' });
    assert.equal(strip4(sent).role, 'caller');
    assert.deepEqual(sent.notices.map((n: any) => [n.surface, n.kind, n.title]), [['desk', 'caller.ready', 'Sam is ready for you · strip 4']]);
    const cued = (await desk({ op: 'cue', identity: 'caller-sam', on: true })).json;
    assert.equal(callerIn(cued, 'caller-sam').cue, true);
    assert.equal(strip4(cued).caller.taken, true);
    const onAir = (await desk({ op: 'on_air', identity: 'caller-sam', on: true })).json;
    assert.equal(callerIn(onAir, 'caller-sam').on_air, true);
    assert.equal((await screener({ op: 'back', identity: 'caller-sam' })).status, 409);
    const dropped = (await screener({ op: 'drop', identity: 'caller-sam' })).json;
    assert.deepEqual([callerIn(dropped, 'caller-sam'), strip4(dropped)], [undefined, null]);
  });

  test('a decline stops the desk taking callers until the next send', async () => {
    await screener({ op: 'send', identity: 'caller-sam' });
    assert.equal((await screener({ op: 'decline', identity: 'caller-sam', reason: 'not now' })).status, 200);
    const v = await studio();
    assert.deepEqual([v.desk_taking_callers, callerIn(v, 'caller-sam').declined.reason], [false, 'not now']);
    const again = (await screener({ op: 'send', identity: 'caller-sam' })).json;
    assert.deepEqual([again.desk_taking_callers, callerIn(again, 'caller-sam').declined], [true, null]);
    assert.equal(again.sources.filter((s: any) => s.slot === 4).length, 1);
  });

  test('refusals say why, in the station’s words', async () => {
    const nobody = (await control('callers', { name: 'Ned', consent: false })).json.caller.identity;
    const dropper = (await control('callers', { name: 'Dot' })).json.caller.identity;
    await control(`callers/${dropper}`, { dropped: true });
    const cases: [object, number, RegExp][] = [
      [{ op: 'send', identity: nobody }, 409, /Ned has no consent to record on file/],
      [{ op: 'send', identity: dropper }, 409, /Dot’s link has dropped/],
      [{ op: 'send', identity: 'caller-nobody' }, 404, /Nobody in the queue is caller-nobody\./],
      [{ op: 'release', identity: nobody }, 409, /no held place/],
      [{ op: 'decline', identity: nobody, reason: '' }, 409, /not ready/],
      [{ op: 'shout', identity: nobody }, 400, /no command shout/],
      [{ op: 'notes', identity: nobody, line: 'x'.repeat(201), note: '', name_on_air: '' }, 422, /200 characters/],
    ];
    for (const [body, status, words] of cases) {
      const a = await screener(body);
      assert.equal(a.status, status, JSON.stringify(body));
      assert.match(a.json.error, words);
    }
    await screener({ op: 'send', identity: 'caller-sam' });
    const third = (await control('callers', { name: 'Tia' })).json.caller.identity;
    const busy = await screener({ op: 'send', identity: third });
    assert.equal(busy.status, 409);
    assert.match(busy.json.error, /^Strip 4 already holds a caller, Sam/);
  });

  test('a dropped link holds its place five minutes, comes back at its number, or is let go', async () => {
    const a = (await control('callers', { name: 'Ann' })).json.caller;
    const b = (await control('callers', { name: 'Bob' })).json.caller;
    await control(`callers/${a.identity}`, { dropped: true });
    await clock(4 * 60_000);
    await control(`callers/${a.identity}`, { dropped: false });
    const back = callerIn(await studio(), a.identity);
    assert.deepEqual([back.ordinal, back.dropped_ms, back.linked], [a.ordinal, null, true]);
    await control(`callers/${b.identity}`, { dropped: true });
    await clock(5 * 60_000);
    assert.equal(callerIn(await studio(), b.identity), undefined);
    await control(`callers/${a.identity}`, { dropped: true });
    assert.equal((await screener({ op: 'release', identity: a.identity })).status, 200);
    assert.equal(callerIn(await studio(), a.identity), undefined);
  });

  test('the screener talks to a caller in the queue; the path shows in the state', async () => {
    await control('screener', { identity: 'sky-screener', name: 'Sky Reed' });
    const on = await desk({ op: 'talk_to', identity: 'sky-screener', to: 'caller-sam', on: true });
    assert.equal(on.status, 200, on.text);
    const state = (await call(station, 'GET', '/__demo/state', { key: null })).json;
    assert.deepEqual(state.desk_sim.talk.map((t: any) => [t.from, t.to]), [['sky-screener', 'caller-sam']]);
  });

  test('a preparing window is refused', async () => {
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    await call(station, 'PUT', '/api/v1/sessions/me/mode', { key: pat, body: { preparing: true } });
    const a = await screener({ op: 'screen', identity: 'caller-sam' }, pat);
    assert.equal(a.status, 409);
    assert.match(a.json.error, /preparing/);
  });

  test('the queue fills by itself on the clock, up to its cap, with one without consent and one banned before', async () => {
    await control('callers/auto', { on: true, every_ms: 10_000, cap: 6 });
    await clock(10_000);
    assert.equal((await studio()).callers.length, 2);
    await clock(120_000);
    const v = await studio();
    assert.equal(v.callers.length, 6);
    assert.ok(v.callers.some((c: any) => c.consent === null));
    assert.ok(v.callers.some((c: any) => c.banned_before !== null));
    await control('callers/auto', { on: false });
    await screener({ op: 'drop', identity: 'caller-sam' });
    await clock(120_000);
    assert.equal((await studio()).callers.length, 5);
  });
});
