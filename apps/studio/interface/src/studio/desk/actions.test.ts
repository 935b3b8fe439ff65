import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { account } from '../../frame/account.svelte';
import { applyView, studio } from '../../frame/studio.svelte';
import { makeView, strip } from '../../frame/test-views';
import { runStationResets } from '../../lib/lifecycle';
import type { Post, SessionRecord, Source, StudioView } from '../../lib/records';
import { runAction } from '../keys/run';
import { fakeStation, settled, type FakeStation } from '../test-station';
import { isPlainBase64, readThumbs, sendStill, stillWords, TOO_LARGE } from './picture';
import { rundownLines } from './facts';
import { placeTip } from './tips';

const pat: SessionRecord = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat Quill', username: 'pat' }, preparing: false };
const kit = (extra: Partial<NonNullable<Source['source']>> = {}, s: Partial<Source> = {}) =>
  strip('kit', 'Kit Vale', 'source', 3, { source: { key: 'k1', show: 'night-shift', way: 'srt', format: '', connected_ms: 0, leveller_db: 0, monitor: true, ...extra }, ...s });

let station: FakeStation;
const note = () => (studio.note ? [studio.note.title, studio.note.message] : null);

beforeEach(() => {
  station = fakeStation();
  runStationResets();
  account.me = pat;
  station.answer = () => ({ status: 200, body: studio.view });
});
afterEach(() => vi.unstubAllGlobals());

describe('On, Cue and Mute', () => {
  it.each<[string, StudioView, Parameters<typeof runAction>[0], unknown[], string | null]>([
    ['On for a guest on air takes them off', makeView('callers'), { type: 'on', strip: 2 }, [{ op: 'on_air', identity: 'guest-ria', on: false }], null],
    ['Mute for the presenter', makeView('callers'), { type: 'mute', strip: 1 }, [{ op: 'mute', identity: 'pat-quill', on: true }], null],
    ['Cue for a guest', makeView('callers'), { type: 'cue', strip: 2 }, [{ op: 'cue', identity: 'guest-ria', on: true }], null],
    ['strip 6 is playout', makeView('callers'), { type: 'on', strip: 6 }, [], 'Playout is not a desk source yet'],
    ['an empty strip', makeView('callers'), { type: 'mute', strip: 4 }, [], 'Nobody is on strip 4'],
    ['the next show’s host at Solo', makeView('solo', {
      sources: [kit({}, { on_air: false })],
      post: { source: 'k1' } as Post,
    }), { type: 'on', strip: 3 }, [], 'Kit Vale has no On key at Solo'],
  ])('%s', async (_what, view, action, commands, title) => {
    applyView(view);
    await runAction(action);
    await settled();
    expect(station.commands()).toEqual(commands);
    expect(studio.note?.title ?? null).toBe(title);
  });

  it('a held place: Cue says nothing arrives, On lets the place go', async () => {
    const lost = { key_id: 'k1', name: 'Kit Vale', lost_ms: 5, place_kept_until_ms: 0, covered: false, covers_ms: 0 };
    studio.sourceSlots = { k1: 3 };
    applyView(makeView('callers', { post: { link_lost: lost, state: 'link_lost', source: 'k1', holders: [] } as unknown as Post }));
    await runAction({ type: 'cue', strip: 3 });
    expect(note()).toEqual(['Nothing to cue', 'Kit Vale’s link is lost: nothing arrives from their software.']);
    await runAction({ type: 'on', strip: 3 });
    expect([studio.view?.post?.link_lost, studio.letGo]).toEqual([null, ['k1@5']]);
    expect(station.commands()).toEqual([]);
  });
});

describe('talkback', () => {
  it.each<[string, Source, string | null]>([
    ['an own studio without a monitor link', kit({ monitor: false }), 'Kit Vale would not hear you'],
    ['an own studio with nobody in the presenter’s seat', kit(), 'Nobody to talk as'],
  ])('%s', async (_what, source, title) => {
    applyView(makeView('callers', { sources: [source], seats: { presenter: null, presenter_name: null, screener: null, screener_name: null } }));
    if (source.source?.monitor === false) studio.view!.seats.presenter = 'pat-quill';
    await runAction({ type: 'talk', strip: 3, held: true, key: 'KeyD' });
    expect(studio.note?.title).toBe(title);
    expect(station.commands()).toEqual([]);
  });

  it('the release closes the pair remembered at press time, even when the seats changed meanwhile', async () => {
    applyView(makeView('callers', { sources: [strip('pat-quill', 'Pat', 'presenter', 1), kit()] }));
    await runAction({ type: 'talk', strip: 3, held: true, key: 'KeyD' });
    expect(studio.talking).toEqual(['kit']);
    applyView(makeView('callers', { seats: { presenter: 'someone-else', presenter_name: 'X', screener: null, screener_name: null } }));
    await runAction({ type: 'talk', strip: 3, held: false, key: 'KeyD' });
    expect(station.commands()).toEqual([
      { op: 'talk_to', identity: 'pat-quill', to: 'kit', on: true },
      { op: 'talk_to', identity: 'pat-quill', to: 'kit', on: false },
    ]);
    expect(studio.talking).toEqual([]);
  });

  it('talking to oneself sends nothing; talk to the screener needs a screener', async () => {
    applyView(makeView('full'));
    await runAction({ type: 'talk', strip: 1, held: true, key: 'KeyA' });
    await runAction({ type: 'talk-seat', held: true, key: 'KeyT' });
    expect(station.commands()).toEqual([]);
    expect(note()).toEqual(['Nobody to talk to', 'There is no screener in the room.']);
  });
});

describe('Dump, the picture and playout', () => {
  it.each<[string, StudioView['desk']['delay'], string | null, boolean]>([
    ['no desk', null, 'Not dumped', false],
    ['off', { delay_ms: 0, target_ms: 0, rebuilding: false, dumps: 0, dumped_at_ms: null }, 'No delay to dump', false],
    ['nothing held', { delay_ms: 0, target_ms: 20_000, rebuilding: true, dumps: 1, dumped_at_ms: 1 }, 'Nothing held', false],
    ['full', { delay_ms: 20_000, target_ms: 20_000, rebuilding: false, dumps: 0, dumped_at_ms: null }, null, true],
  ])('Dump with the delay %s', async (_what, delay, title, sent) => {
    const v = makeView('callers');
    v.desk.delay = delay;
    applyView(v);
    await runAction({ type: 'dump' });
    expect(studio.note?.title ?? null).toBe(title);
    expect(station.commands()).toEqual(sent ? [{ op: 'dump' }] : []);
  });

  it('the picture flips its mode, and says so when the station has no video', async () => {
    applyView(makeView('full'));
    await runAction({ type: 'picture' });
    expect(studio.note?.title).toBe('Video is off');
    const v = makeView('full');
    v.desk.picture = { mode: { mode: 'slate' }, shot: 'slate', identity: null, cameras: [], hls: true, still: false };
    applyView(v);
    await runAction({ type: 'picture' });
    expect(station.commands()).toEqual([{ op: 'picture', mode: 'auto' }]);
  });
});

describe('End pass, Leave and Disconnect', () => {
  it('ending a guest’s pass tells how to bring them back', async () => {
    applyView(makeView('callers'));
    await runAction({ type: 'end-pass', identity: 'guest-ria' });
    expect(station.sent.map((s) => [s.path, s.body])).toEqual([['/api/v1/passes/end', { identity: 'guest-ria' }]]);
    expect(studio.note?.title).toBe('Pass ended');
  });

  it('leaving from one’s own tile says who keeps the air', async () => {
    applyView(makeView('callers', { sources: [strip('presenter-me-accpat', 'Pat Quill', 'presenter', 1), strip('g', 'Ria Moss', 'guest', 2), strip('h', 'Jo Bright', 'guest', 3)] }));
    station.answer = () => ({ status: 200, body: makeView('callers', { sources: [strip('g', 'Ria Moss', 'guest', 2), strip('h', 'Jo Bright', 'guest', 3)] }) });
    await runAction({ type: 'end-pass', identity: 'presenter-me-accpat' });
    expect(note()).toEqual(['You have left the room', 'You are off air and your microphone link is closed. Ria Moss and Jo Bright keep the air. Join with my microphone… makes the link again.']);
  });

  it('disconnecting an own studio turns its key away; a refusal says "Not done"', async () => {
    applyView(makeView('callers', { sources: [kit()] }));
    await runAction({ type: 'disconnect', identity: 'kit' });
    expect(station.sent.map((s) => [s.method, s.path])).toEqual([['POST', '/api/v1/sources/k1/disconnect']]);
    expect(studio.note?.title).toBe('Kit Vale is disconnected');
    station.answer = () => ({ status: 404, body: { error: 'There is no such key.' } });
    await runAction({ type: 'disconnect', identity: 'kit' });
    expect(note()).toEqual(['Not done', 'There is no such key.']);
  });
});

describe('the picture’s calls', () => {
  it.each<[unknown, boolean]>([
    ['/9j/4AAQSkZJRg==', true], ['', false], ['abc', false], ['<img src=x onerror=1>', false], ['data:image/jpeg;base64,AAAA', false], [42, false],
  ])('%s is plain base64: %s', (text, ok) => expect(isPlainBase64(text)).toBe(ok));

  it('keeps only the thumbnails that are plain base64; a failed read throws', async () => {
    station.answer = () => ({ status: 200, body: { thumbs: { a: 'AAAA', b: 'not base64!' } } });
    expect(await readThumbs()).toEqual({ a: 'AAAA' });
    station.answer = () => ({ status: 503, body: { error: 'No video.' } });
    await expect(readThumbs()).rejects.toThrow('No video.');
  });

  it('a picture too large says how large the station takes', async () => {
    station.answer = () => ({ status: 413, body: { error: 'Too big.' } });
    await expect(sendStill(new Blob(['x'], { type: 'image/png' }))).rejects.toThrow(TOO_LARGE);
    expect(station.sent[0].method).toBe('PUT');
  });

  it.each<[Parameters<typeof stillWords>[0], boolean, string]>([
    [{ present: true, width: 1920, height: 1080, bytes: 1, set_at_ms: 1 }, true, '1920 × 1080'],
    [{ present: true, width: null, height: null, bytes: 1, set_at_ms: 1 }, true, 'set'],
    [null, true, 'set'],
    [{ present: false, width: null, height: null, bytes: null, set_at_ms: null }, true, 'none'],
    [null, false, 'none'],
  ])('slate picture words %#', (facts, set, words) => expect(stillWords(facts, set)).toBe(words));
});

describe('coming up', () => {
  const row = (at: string, title = at) => ({ at, title, detail: '', key: '', hard_post: false });
  it('shows the last row begun and those to come, sorted, at most five', () => {
    const rows = [row('10:40'), row('10:00'), row('11:00'), row('10:20'), row('12:00'), row('11:30'), row('13:00'), row('bad')];
    const lines = rundownLines(rows, 10 * 3600 + 25 * 60);
    expect(lines.map((l) => `${l.row.at}${l.now ? '*' : ''}`)).toEqual(['10:20*', '10:40', '11:00', '11:30', '12:00']);
  });
  it('before the first row, none is now; after the last, the last stays', () => {
    expect(rundownLines([row('10:00'), row('11:00:30')], 9 * 3600).map((l) => l.now)).toEqual([false, false]);
    expect(rundownLines([row('10:00'), row('11:00:30')], 12 * 3600).map((l) => `${l.row.at}${l.now}`)).toEqual(['11:00:30true']);
  });
});

describe('a chip’s tip', () => {
  const view = { width: 1000, height: 800 };
  const size = { width: 300, height: 80 };
  it('goes below the chip when it fits, else above, and keeps inside the window', () => {
    expect(placeTip({ left: 100, top: 100, width: 60, height: 20 }, size, view, [])).toMatchObject({ left: 100, top: 126 });
    expect(placeTip({ left: 900, top: 750, width: 60, height: 20 }, size, view, [])).toMatchObject({ left: 696, top: 664 });
  });
  it('moves clear of another tip by 6 px', () => {
    const other = { left: 100, top: 126, width: 300, height: 80 };
    expect(placeTip({ left: 120, top: 100, width: 60, height: 20 }, size, view, [other]).top).toBe(212);
  });
});
