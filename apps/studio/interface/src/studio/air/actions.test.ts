import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { account } from '../../frame/account.svelte';
import { applyView, studio, tick } from '../../frame/studio.svelte';
import { makeView, strip } from '../../frame/test-views';
import { runStationResets } from '../../lib/lifecycle';
import type { Post, SessionRecord, StudioView } from '../../lib/records';
import { fakeStation, settled, type FakeStation } from '../test-station';
import { actOnAir, askHold, handover, letGo, notYet } from './actions';

const rowan: SessionRecord = { kind: 'staff', role: 'producer', account: { id: 'acc-rowan', name: 'Rowan Hale', username: 'rowan' }, preparing: false };
let station: FakeStation;
const note = () => (studio.note ? [studio.note.title, studio.note.message] : null);
const paths = () => station.sent.map((s) => `${s.method} ${s.path.replace(/^.*\/api\/v1/, '')}`);

function post(extra: Partial<Post> = {}): Post {
  return {
    show: { name: 'Night Shift', slug: 'night-shift', start_ms: Date.now() - 60_000, started: true },
    state: 'standing_by', source: 'k-kit', source_name: 'Kit Vale', held_by: null, holders: [], link_lost: null, ...extra,
  };
}
const lostView = (): StudioView => makeView('full', {
  sources: [],
  post: post({ state: 'link_lost', link_lost: { key_id: 'k-kit', name: 'Kit Vale', lost_ms: 1000, place_kept_until_ms: Date.now() + 60_000, covered: true, covers_ms: 0 } }),
});

beforeEach(() => {
  station = fakeStation();
  runStationResets();
  account.me = rowan;
  station.answer = () => ({ status: 200, body: studio.view });
});
afterEach(() => vi.unstubAllGlobals());

describe('no double sends', () => {
  it('Hold ignores presses while its request is pending, and a refusal clears it with "Not done"', async () => {
    applyView(makeView('full', { post: post({ grace_ends_ms: Date.now() + 30_000 }) }));
    const held = station.hold();
    station.answer = () => held.answer;
    void askHold(true);
    void askHold(true);
    void askHold(false);
    await settled();
    expect(paths()).toEqual(['POST /air/post/hold']);
    held.release({ status: 409, body: { error: 'The handover is already held by ada.' } });
    await settled();
    expect(studio.holdAsked).toBeNull();
    expect(note()).toEqual(['Not done', 'The handover is already held by ada.']);
  });

  it('a hold asked clears on the tick after 5 s, views or none', async () => {
    applyView(makeView('full', { post: post() }));
    studio.holdAsked = { heldBy: null, at: Date.now() - 4000 };
    tick(Date.now());
    expect(studio.holdAsked).not.toBeNull();
    tick(Date.now() + 1500);
    expect(studio.holdAsked).toBeNull();
  });

  it('Let go sends once per key while pending, then applies the let-go at once', async () => {
    applyView(lostView());
    const held = station.hold();
    station.answer = () => held.answer;
    void letGo();
    void letGo();
    await settled();
    expect(paths()).toEqual(['POST /sources/k-kit/off-air']);
    held.release({ status: 200, body: { covered: true } });
    await settled();
    expect(studio.view?.post).toMatchObject({ link_lost: null, state: 'not_connected' });
    expect(note()).toEqual(['Kit’s place is let go', 'Automation has taken the air. If Kit reconnects, they stand by.']);
    // A later view from the station wins over the local change.
    applyView({ ...lostView(), post: post({ state: 'link_lost', link_lost: { ...lostView().post!.link_lost!, lost_ms: 2000 } }) });
    expect(studio.view?.post?.link_lost?.lost_ms).toBe(2000);
  });

  it('the air question acts once however often ⏎ is pressed', async () => {
    applyView(makeView('full'));
    const held = station.hold();
    station.answer = () => held.answer;
    studio.airAsk = 'end';
    void actOnAir('end');
    void actOnAir('end');
    await settled();
    expect(paths()).toEqual(['POST /show/end']);
    held.release({ status: 200, body: { view: makeView('full', { sources: [] }), off_air: 2, passed_to: null, automation_in_ms: 4600 } });
    await settled();
    expect(studio.airAsk).toBeNull();
    expect(note()).toEqual(['The show is over', '2 sources are off air. Automation takes the air in 5 s, when the last of the delay has played out.']);
    expect(studio.view?.sources).toEqual([]);
  });
});

describe('the handover and Not yet', () => {
  const seats = { presenter: 'pat', presenter_name: 'Pat', screener: null, screener_name: null };
  it('"off" stops at the first failure and keeps handoverTo', async () => {
    const pat = strip('pat', 'Pat Quill', 'presenter', 1);
    const dee = strip('dj-dee', 'Dee Marsh', 'dj', 2);
    const jo = strip('dj-jo', 'Jo Lane', 'dj', 3);
    applyView(makeView('full', { sources: [pat, dee, jo], seats }));
    studio.handoverTo = 'dj-jo';
    station.answer = (s) => (s.body?.identity === 'pat' ? { status: 409, body: { error: 'The desk is busy.' } } : { status: 200, body: studio.view });
    await handover();
    expect(station.commands()).toEqual([{ op: 'on_air', identity: 'pat', on: false }]);
    expect(studio.handoverTo).toBe('dj-jo');
    expect(note()).toEqual(['Not done', 'The desk is busy.']);
  });

  it('"on" sets handoverTo and says the overlap', async () => {
    applyView(makeView('full', { sources: [strip('pat', 'Pat Quill', 'presenter', 1), strip('dj-jo', 'Jo Lane', 'dj', 3, { on_air: false })], seats }));
    await handover();
    expect(station.commands()).toEqual([{ op: 'on_air', identity: 'dj-jo', on: true }]);
    expect(studio.handoverTo).toBe('dj-jo');
    expect(note()?.[0]).toBe('Jo is on air with you');
  });

  it('Not yet clears the late count and the time at once', async () => {
    applyView(makeView('full', { post: post({ late_ends_ms: Date.now() + 30_000, on_air_at_ms: Date.now() + 30_000 }) }));
    station.answer = () => ({ status: 200, body: {} });
    await notYet();
    expect(studio.view?.post?.late_ends_ms).toBeUndefined();
    expect(studio.view?.post?.on_air_at_ms).toBeUndefined();
    expect(note()?.[0]).toBe('The count is stopped');
  });
});
