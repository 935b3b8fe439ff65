import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runStationResets } from '../lib/lifecycle';
import type { SessionRecord, Show, StudioView } from '../lib/records';
import { setSignInEndedHandler } from '../lib/request-state';
import { station } from '../lib/station.svelte';
import { installRelay, STATION, stubPage, type Page } from '../lib/test-support';
import { account, readSession, signInEnded } from './account.svelte';
import { setHeldKeyRelease } from './held';
import { autoChoice, setWindowMode, settleWindowMode, showOnAir, windowMode, type AutoFacts } from './prepare.svelte';
import { setup, setupOpeningCheck } from './setup.svelte';
import { studio } from './studio.svelte';
import { makeView } from './test-views';

const pat: SessionRecord = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat Quill', username: 'pat' }, preparing: false };
const rowan: SessionRecord = { kind: 'staff', role: 'producer', account: { id: 'acc-rowan', name: 'Rowan Hale', username: 'rowan' }, preparing: false };
const stationKey: SessionRecord = { kind: 'station', role: 'admin' };

const show = (slug: string, name: string, presenterAccount: string | null) => ({ slug, name, presenter_account: presenterAccount }) as Show;
const SHOWS = [show('live-from-the-fern', 'Live from the Fern', 'acc-pat'), show('morning-brew', 'Morning Brew', null)];

function onAir(slug: string | null, name = ''): StudioView {
  const v = makeView('callers');
  if (slug === null) v.step = { ...v.step!, on_air: false };
  else v.step = { ...v.step!, show: { slug, name } };
  return v;
}

describe('the automatic window mode', () => {
  const base: AutoFacts = { loaded: true, me: pat, settledFor: null, showsLoaded: true, showsFailed: false, shows: SHOWS, view: onAir('morning-brew', 'Morning Brew') };
  it.each<[string, Partial<AutoFacts>, ReturnType<typeof autoChoice>]>([
    ['before the session is read', { loaded: false }, 'wait'],
    ['the station key has no window modes', { me: stationKey }, 'settled'],
    ['a station that does not tell the mode', { me: { ...pat, preparing: undefined } }, 'settled'],
    ['settled before in this window by this account', { settledFor: 'acc-pat' }, 'settled'],
    ['settled by another account: waits for the shows', { settledFor: 'acc-ada', showsLoaded: false }, 'wait'],
    ['no view yet', { view: null }, 'wait'],
    ['the shows failed to load: stays as it is', { showsFailed: true }, 'settled'],
    ['a presenter whose own show is on air', { view: onAir('live-from-the-fern', 'Live from the Fern') }, 'keep'],
    ['a presenter while another show is on air', {}, 'prepare'],
    ['a presenter while no show is on air', { view: onAir(null) }, 'prepare'],
    ['a presenter already preparing', { me: { ...pat, preparing: true } }, 'keep'],
    ['a producer with no show of their own', { me: rowan }, 'keep'],
  ])('%s', (_what, change, choice) => {
    expect(autoChoice({ ...base, ...change })).toBe(choice);
  });

  it('tells whose show is on air', () => {
    expect(showOnAir(onAir('live-from-the-fern', 'Live from the Fern'), SHOWS, pat)).toEqual({ kind: 'mine', name: 'Live from the Fern' });
    expect(showOnAir(onAir('live-from-the-fern', 'Live from the Fern'), SHOWS, rowan)).toEqual({ kind: 'other', name: 'Live from the Fern' });
    expect(showOnAir(onAir(null), SHOWS, pat)).toEqual({ kind: 'none' });
  });
});

describe('switching the window', () => {
  let page: Page;
  let answers: { status: number; body: unknown }[];
  let sent: { url: string; method: string; body: unknown }[];

  beforeEach(() => {
    page = stubPage('http://127.0.0.1:9/');
    runStationResets();
    sent = [];
    answers = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
      sent.push({ url, method: init.method ?? 'GET', body: init.body ? JSON.parse(String(init.body)) : undefined });
      const a = answers.shift() ?? { status: 200, body: {} };
      return new Response(JSON.stringify(a.body), { status: a.status, statusText: 'Nope' });
    });
  });
  afterEach(() => {
    setHeldKeyRelease(() => {});
    vi.unstubAllGlobals();
  });

  it('lets go of held keys first, and keeps the station’s session record and the window’s mark', async () => {
    const released: string[] = [];
    setHeldKeyRelease(() => void released.push('talk'));
    account.me = pat;
    studio.armed = { what: 'dump', at: 0, identity: null };
    studio.handoverTo = 'dj-kit';
    studio.airAsk = 'end';
    answers.push({ status: 200, body: { ...pat, preparing: true } });
    expect(await setWindowMode(true)).toBe(true);
    expect(sent).toEqual([{ url: '/api/v1/sessions/me/mode', method: 'PUT', body: { preparing: true } }]);
    expect(released).toEqual(['talk']);
    expect([studio.armed, studio.handoverTo, studio.airAsk]).toEqual([null, null, null]);
    expect(account.me?.preparing).toBe(true);
    expect(windowMode.settled).toBe(true);
    expect(page.session.getItem('quillfern.prepare.settled')).toBe('acc-pat');
  });

  it('keeps the station’s refusal as the problem, and does nothing without window modes or while busy', async () => {
    account.me = pat;
    answers.push({ status: 409, body: { error: 'This session is gone.' } });
    expect(await setWindowMode(true)).toBe(false);
    expect(windowMode.problem).toBe('This session is gone.');
    expect(account.me.preparing).toBe(false);

    windowMode.busy = true;
    expect(await setWindowMode(false)).toBe(false);
    windowMode.busy = false;
    account.me = stationKey;
    expect(await setWindowMode(true)).toBe(false);
    expect(sent).toHaveLength(1);
  });

  it('warns for 15 s when the automatic switch fails, and does not try again in this window', async () => {
    account.me = pat;
    answers.push({ status: 503, body: { error: 'The station is busy.' } });
    const facts = { loaded: true, me: pat, showsLoaded: true, showsFailed: false, shows: SHOWS, view: onAir(null) };
    await settleWindowMode(facts);
    expect(studio.note).toMatchObject({
      tone: 'warning', title: 'This window could not start preparing',
      message: 'The station is busy. It is live: its keys and buttons change what is on air.',
    });
    expect(studio.note!.until - Date.now()).toBeGreaterThan(14_000);
    await settleWindowMode(facts);
    expect(sent).toHaveLength(1);
    expect(page.session.getItem('quillfern.prepare.settled')).toBeNull();
  });

  it('marks the window settled without a request when the mode stays', async () => {
    account.me = pat;
    await settleWindowMode({ loaded: true, me: pat, showsLoaded: true, showsFailed: false, shows: SHOWS, view: onAir('live-from-the-fern', 'x') });
    expect(sent).toEqual([]);
    expect(page.session.getItem('quillfern.prepare.settled')).toBe('acc-pat');
  });
});

describe('the session and the show setup', () => {
  afterEach(() => {
    setSignInEndedHandler(null);
    vi.unstubAllGlobals();
  });

  it('treats an answer without role and kind as no session', async () => {
    stubPage('http://127.0.0.1:9/');
    runStationResets();
    vi.stubGlobal('fetch', async () => new Response('{"kind":"staff"}', { status: 200 }));
    await readSession();
    expect([account.me, account.loaded]).toEqual([null, true]);
  });

  it('inside the program, a 401 on the session read ends the sign-in with the station’s words', async () => {
    stubPage();
    station.record = { ...STATION };
    runStationResets();
    setSignInEndedHandler(signInEnded);
    const host = installRelay(() => ({ status: 401, content_type: 'application/json', pieces: ['{"error":"This sign-in has run out. Sign in again."}'] }));
    try {
      await readSession();
      expect(account.ended).toBe('This sign-in has run out. Sign in again.');
      expect(account.loaded).toBe(true);
    } finally {
      host.restore();
    }
  });

  it.each<[string, SessionRecord, Show[], string | null, boolean]>([
    ['a presenter without a show', { ...pat }, [show('morning-brew', 'Morning Brew', null)], null, true],
    ['a presenter who skipped it on this computer', { ...pat }, [], '1', false],
    ['a presenter with a show', { ...pat }, SHOWS, null, false],
    ['a producer', rowan, [], null, false],
  ])('the setup opens by itself for %s: %s', async (_what, me, shows, skipped, opens) => {
    const page = stubPage('http://127.0.0.1:9/');
    runStationResets();
    if (skipped) page.local.setItem('quillfern.setup.skipped.acc-pat', skipped);
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ shows }), { status: 200 }));
    await setupOpeningCheck(me);
    expect([setup.loaded, setup.open]).toEqual([true, opens]);
  });
});
