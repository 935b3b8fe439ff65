import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runStationResets } from '../lib/lifecycle';
import type { Post, StudioView } from '../lib/records';
import { stubPage } from '../lib/test-support';
import {
  applyView, chooseTab, effectiveStep, notify, refusedByStep, setShowAll, setViewStep, stationNow, stepInForce, studio, tick,
} from './studio.svelte';
import { makeView, strip } from './test-views';
// The carts area keeps the catalogue: it hears of every view the store takes.
import '../studio/carts/carts.svelte';

const PLAIN = 'http://127.0.0.1:9/';
let fetches: string[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_000_000);
  stubPage(PLAIN);
  fetches = [];
  vi.stubGlobal('fetch', async (url: string) => {
    fetches.push(url);
    return new Response(JSON.stringify({ version: 1, show: null, loudness_lufs: -16, banks: [], carts: [] }), { status: 200 });
  });
  runStationResets();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function lostPost(keyId: string, lostMs: number): Post {
  return {
    show: { name: 'Night Shift', slug: 'night-shift', start_ms: 0, started: true },
    state: 'link_lost', source: keyId, source_name: 'Kit Vale', held_by: null, holders: [],
    link_lost: { key_id: keyId, name: 'Kit Vale', lost_ms: lostMs, place_kept_until_ms: 0, covered: true, covers_ms: 0 },
  };
}

describe('applyView', () => {
  it('hides a loss this window let go, and keeps only the current loss in the let-go list', () => {
    studio.letGo = ['k1@5', 'k0@1'];
    applyView(makeView('full', { post: lostPost('k1', 5) }));
    expect(studio.view!.post!.link_lost).toBeNull();
    expect(studio.view!.post!.state).toBe('not_connected');
    expect(studio.letGo).toEqual(['k1@5']);

    // The same host lost again later is a new loss: it shows, and the old id goes.
    applyView(makeView('full', { post: lostPost('k1', 9) }));
    expect(studio.view!.post!.link_lost?.lost_ms).toBe(9);
    expect(studio.view!.post!.state).toBe('link_lost');
    expect(studio.letGo).toEqual([]);
  });

  it('keeps the post’s state when the loss let go is not the post’s host', () => {
    const post = { ...lostPost('k2', 3), state: 'on_air' as const, source: 'k9' };
    studio.letGo = ['k2@3'];
    applyView(makeView('full', { post }));
    expect([studio.view!.post!.link_lost, studio.view!.post!.state]).toEqual([null, 'on_air']);
  });

  it.each<[string, Partial<StudioView>, 'solo' | 'full', boolean]>([
    ['the same show at the same step keeps everything shown', {}, 'solo', true],
    ['another show on air ends it', { step: { step: 'solo', show: { name: 'Morning Brew', slug: 'morning-brew' }, on_air: true, may_change: true, next: null } }, 'solo', false],
    ['the show moving to Full ends it', {}, 'full', false],
  ])('"Show everything": %s', (_what, change, step, still) => {
    applyView(makeView('solo'));
    setShowAll(true);
    expect([studio.showAll, effectiveStep()]).toEqual([true, 'full']);
    applyView(makeView(step, change));
    expect(studio.showAll).toBe(still);
  });

  it('refuses "Show everything" at Full, where there is nothing more to show', () => {
    applyView(makeView('full'));
    setShowAll(true);
    expect(studio.showAll).toBe(false);
  });

  it('takes the skew from the station’s clock, which every countdown then follows', () => {
    applyView(makeView('full', { now_ms: 1_000_000 + 4_500 }));
    expect(studio.skew).toBe(4_500);
    vi.setSystemTime(1_002_000);
    tick();
    expect(stationNow()).toBe(1_006_500);
  });

  it('moves off the Screener tab when the step closes it, as soon as the view arrives', () => {
    applyView(makeView('full'));
    chooseTab('screener');
    applyView(makeView('full'));
    expect(studio.tab).toBe('screener');
    applyView(makeView('callers'));
    expect(studio.tab).toBe('desk');
  });

  it('remembers each own studio’s strip, and tells of a lost host back on air', () => {
    const facts = { key: 'k1', show: 'night-shift', way: 'srt' as const, format: '', connected_ms: 0, leveller_db: 0, monitor: false };
    const host = (onAir: boolean, slot: number) => strip('source-k1', 'Kit Vale', 'source', slot, { on_air: onAir, source: facts });
    applyView(makeView('full', { mode: null, post: lostPost('k1', 5), sources: [host(false, 3)] }));
    expect(studio.sourceSlots).toEqual({ k1: 3 });
    expect(studio.note).toBeNull();
    applyView(makeView('full', { sources: [host(true, 4)] }));
    expect(studio.sourceSlots).toEqual({ k1: 4 });
    expect(studio.note).toMatchObject({
      tone: 'good', title: 'Kit is back on air', message: 'Their link held steady, and the fallback has handed the air back.',
    });
  });

  it('lets a hold request go once the holder changes, or after five seconds', () => {
    applyView(makeView('full'));
    studio.holdAsked = { heldBy: null, at: Date.now() };
    applyView(makeView('full'));
    expect(studio.holdAsked).not.toBeNull();
    vi.setSystemTime(1_005_001);
    applyView(makeView('full'));
    expect(studio.holdAsked).toBeNull();
  });

  it('loads the cart catalogue of the show on air when the carts change, once per version', async () => {
    const carts = (version: number) => ({ version, sounding: [], missing: [], mic_open: false, ducked: false, desk: true, desk_error: null });
    applyView(makeView('full', { carts: carts(1) }));
    await vi.waitFor(() => expect(studio.catalogue?.version).toBe(1));
    applyView(makeView('full', { carts: carts(1) }));
    applyView(makeView('full', { carts: carts(2) }));
    expect(fetches).toEqual(['/api/v1/carts?show=live-from-the-fern', '/api/v1/carts?show=live-from-the-fern']);
  });
});

describe('the step note', () => {
  it('is told once per document, on the desk only, and runs out after 12 seconds', () => {
    applyView(makeView('solo'));
    expect(refusedByStep({ type: 'tab', tab: 'screener' })).toBe(true);
    expect(studio.offNote).toMatchObject({ title: 'The Screener tab is off at Solo' });
    studio.offNote = null;
    expect(refusedByStep({ type: 'tab', tab: 'chat' })).toBe(true);
    expect(studio.offNote).toBeNull();

    chooseTab('carts');
    expect(refusedByStep({ type: 'dump' })).toBe(true);
    expect(studio.offNote).toBeNull();
    chooseTab('desk');
    studio.armed = { what: 'dump', at: Date.now(), identity: null };
    expect(refusedByStep({ type: 'arm', what: 'dump' })).toBe(true);
    expect(studio.armed).toBeNull();
    expect((studio.offNote as { title: string } | null)?.title).toBe('Dump is off at Solo');
    vi.setSystemTime(1_011_999);
    tick();
    expect(studio.offNote).not.toBeNull();
    vi.setSystemTime(1_012_000);
    tick();
    expect(studio.offNote).toBeNull();
  });

  it('lets the studio note run its time, and drops an arming after three seconds', () => {
    notify('warning', 'Title', 'Message', 15_000);
    studio.armed = { what: 'dump', at: Date.now(), identity: null };
    vi.setSystemTime(1_003_001);
    tick();
    expect(studio.armed).toBeNull();
    expect(studio.note?.title).toBe('Title');
    vi.setSystemTime(1_015_000);
    tick();
    expect(studio.note).toBeNull();
  });
});

describe('a step change confirmed by the station', () => {
  it('replaces the view’s step, and the tab rule and "Show everything" follow it', () => {
    applyView(makeView('full'));
    chooseTab('screener');
    setViewStep({ ...makeView('solo').step!, may_change: true });
    expect([stepInForce(), studio.tab]).toEqual(['solo', 'desk']);
    setShowAll(true);
    setViewStep({ ...makeView('full').step!, may_change: true });
    expect(studio.showAll).toBe(false);
  });
});
