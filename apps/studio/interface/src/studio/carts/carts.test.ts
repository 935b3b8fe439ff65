import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { account } from '../../frame/account.svelte';
import { applyView, storedBank, studio } from '../../frame/studio.svelte';
import { makeView, strip } from '../../frame/test-views';
import { runStationResets } from '../../lib/lifecycle';
import type { Cart, CartCatalogue, CartsStatus, SessionRecord, SoundingEntry, StudioView } from '../../lib/records';
import { station as stationRecord } from '../../lib/station.svelte';
import { stubPage } from '../../lib/test-support';
import { escapeChain, runAction } from '../keys/run';
import { fakeStation, settled, type FakeStation } from '../test-station';
import { cartShowOf, setBank } from './carts.svelte';
import { bankFace, glanceFace, padFace, soundingItem, statusLineOf, type CartFacts } from './faces';
import {
  bankShown, CatalogueRefresh, cartAt, cartState, circumference, hasPlace, leftText, lengthText, moveFocus, ringOffset,
  runningText,
} from './rules';

const SHOW = 'fern';
const NOW = 10_000_000;

const cart = (id: string, bank: number, slot: number, show: string | null, extra: Partial<Cart> = {}): Cart => ({
  id, bank, slot, show, label: id, mode: 'one_shot', duration_ms: 30_000, file: `carts/${id}.flac`, missing: false, ...extra,
});

/** The station's banks 1 and 2, the show's own bank 2, and another show's cart. */
const CATALOGUE: CartCatalogue = {
  version: 3, show: SHOW, loudness_lufs: -23,
  banks: [
    { number: 1, show: null, name: 'Jingles', colour_slot: 3 },
    { number: 2, show: null, name: 'Beds', colour_slot: 6 },
    { number: 2, show: SHOW, name: 'Fern beds', colour_slot: 1 },
  ],
  carts: [
    cart('ident', 1, 1, null),
    cart('bed', 2, 1, null, { mode: 'bed', duration_ms: 60_000 }),
    cart('fern-bed', 2, 1, SHOW, { mode: 'bed', label: 'Fern bed' }),
    cart('other', 1, 2, 'night-shift'),
    cart('lost', 1, 3, null, { missing: true, file: '' }),
    cart('nofile', 1, 4, null, { file: '' }),
    cart('gone', 1, 5, null),
  ],
};

const entry = (c: string, extra: Partial<SoundingEntry> = {}): SoundingEntry => ({
  cart: c, label: c, cue: false, stopping: false, started_ms: NOW - 10_000, ends_ms: NOW + 20_000, player: 'p', pool: 'x', ...extra,
});

const status = (sounding: SoundingEntry[], extra: Partial<CartsStatus> = {}): CartsStatus => ({
  version: 3, sounding, missing: ['gone'], mic_open: false, ducked: false, desk: true, desk_error: null, ...extra,
});

const find = (id: string) => CATALOGUE.carts.find((c) => c.id === id)!;

describe('bank resolution', () => {
  it.each<[string, number, number, string | null]>([
    ['the station’s bank 1', 1, 1, 'ident'],
    ['the show’s own bank 2 stands over the station’s', 2, 1, 'fern-bed'],
    ['another show’s cart has no slot', 1, 2, null],
    ['a bank never made', 4, 1, null],
  ])('%s', (_what, bank, slot, id) => {
    expect(cartAt(CATALOGUE, bank, slot)?.id ?? null).toBe(id);
  });

  it.each<[string, string, boolean]>([
    ['a station cart under a station bank', 'ident', true],
    ['a station cart behind the show’s bank', 'bed', false],
    ['another show’s cart', 'other', false],
    ['the show’s own cart', 'fern-bed', true],
  ])('a place on the wall: %s', (_what, id, placed) => {
    expect(hasPlace(CATALOGUE, find(id))).toBe(placed);
  });

  it('names the station bank a show’s bank takes the place of; counts and tips by bank', () => {
    expect(bankShown(CATALOGUE, 2)?.show).toBe(SHOW);
    expect(bankFace(2, CATALOGUE, 'Fern')).toMatchObject({
      owner: 'show', name: 'Fern beds', count: '1/24',
      tip: 'Fern’s own bank: in its windows it takes the place of the station’s bank 2, Beds',
    });
    expect(bankFace(1, CATALOGUE, 'Fern')).toMatchObject({ owner: 'station', count: '4/24', tip: 'The station’s bank, shared by every show' });
    expect(bankFace(3, CATALOGUE, 'Fern')).toMatchObject({ made: false, name: 'Bank 3', count: 'not made', tip: 'Bank 3 has not been made' });
    expect(bankFace(2, CATALOGUE, null).tip.startsWith('The show’s own bank')).toBe(true);
    expect(bankFace(1, null, null).count).toBe('not made');
  });
});

describe('the cart state', () => {
  it.each<[string, string | null, SoundingEntry[], string]>([
    ['an empty slot', null, [], 'empty'],
    ['idle', 'ident', [], 'idle'],
    ['playing', 'ident', [entry('ident')], 'playing'],
    ['5000 ms left is still playing', 'ident', [entry('ident', { ends_ms: NOW + 5000 })], 'playing'],
    ['4999 ms left is ending', 'ident', [entry('ident', { ends_ms: NOW + 4999 })], 'ending'],
    ['0 ms left stays ending until the station takes it out', 'ident', [entry('ident', { ends_ms: NOW - 200 })], 'ending'],
    ['a bed never ends on its own', 'bed', [entry('bed', { ends_ms: null })], 'playing'],
    ['cued', 'ident', [entry('ident', { cue: true, ends_ms: NOW + 100 })], 'cued'],
    ['stopping wins over cued', 'ident', [entry('ident', { cue: true, stopping: true })], 'stopping'],
    ['the last entry of a cart wins', 'ident', [entry('ident', { cue: true }), entry('ident')], 'playing'],
    ['missing by its flag', 'lost', [], 'missing'],
    ['missing without a file', 'nofile', [], 'missing'],
    ['missing by the status’s list', 'gone', [], 'missing'],
    ['a missing cart that sounds shows its sound', 'gone', [entry('gone', { ends_ms: NOW + 1000 })], 'ending'],
  ])('%s', (_what, id, sounding, state) => {
    expect(cartState(id ? find(id) : null, status(sounding), NOW)).toBe(state);
  });
});

describe('times and rings', () => {
  it.each<[number, string, string]>([
    [1, '0:01', '−0:01'],
    [1000, '0:01', '−0:01'],
    [1001, '0:02', '−0:02'],
    [59_001, '1:00', '−1:00'],
    [3_600_000, '1:00:00', '−1:00:00'],
    [0, '0:00', '−0:00'],
  ])('%s ms reads %s', (ms, length, left) => {
    expect([lengthText(ms), leftText(ms)]).toEqual([length, left]);
  });

  it('a bed’s running time is cut to the second', () => {
    expect(runningText(entry('bed', { started_ms: NOW - 61_999 }), NOW)).toBe('1:01');
  });

  it.each<[number, number, number]>([
    [11, 1, 0],
    [11, 0, circumference(11)],
    [9, 0.25, 0.75 * 2 * Math.PI * 9],
  ])('radius %s at progress %s has offset %s', (radius, progress, offset) => {
    expect(ringOffset(radius, progress)).toBeCloseTo(offset, 9);
  });

  it('a pad’s ring follows time left over the whole length; a bed’s carries ∞', () => {
    const f = facts([entry('ident', { started_ms: NOW - 10_000, ends_ms: NOW + 30_000 })], 1);
    expect(padFace(1, f).ring?.offset).toBeCloseTo(circumference(11) * 0.25, 9);
    expect(padFace(1, facts([entry('fern-bed', { ends_ms: null })], 2)).ring).toMatchObject({ endless: true, offset: 0 });
  });
});

describe('focus moves', () => {
  it.each<[number | null, number, number, number]>([
    [null, 1, 0, 2],
    [null, -1, 0, 1],
    [6, 1, 0, 6],
    [7, -1, 0, 7],
    [3, 0, -1, 3],
    [21, 0, 1, 21],
    [24, 1, 1, 24],
    [8, 0, 1, 14],
  ])('from %s by (%s, %s) to %s', (from, dx, dy, to) => {
    expect(moveFocus(from, dx, dy)).toBe(to);
  });
});

function facts(sounding: SoundingEntry[], bank = 1, extra: Partial<CartsStatus> = {}, sources: StudioView['sources'] = []): CartFacts {
  return { catalogue: CATALOGUE, status: status(sounding, extra), now: NOW, bank, sources };
}

describe('faces', () => {
  it.each<[string, number, number, SoundingEntry[], Partial<CartsStatus>, string, string]>([
    ['an empty pad', 1, 6, [], {}, '6, empty slot', ''],
    ['idle', 1, 1, [], {}, '1, ident, one-shot, 0:30', '0:30 '],
    ['missing', 1, 3, [], {}, '3, lost, one-shot, 0:30, file missing, the key does nothing', 'Re-link it in the library. The key does nothing.'],
    ['playing', 1, 1, [entry('ident')], {}, '1, ident, one-shot, 0:30, playing, 0:20 left', '−0:20 playing'],
    ['ending', 1, 1, [entry('ident', { ends_ms: NOW + 4000 })], {}, '1, ident, one-shot, 0:30, playing, 0:04 left', '−0:04 ending'],
    ['cued', 1, 1, [entry('ident', { cue: true })], {}, '1, ident, one-shot, 0:30, cued, in your headphones', '−0:20 in your headphones'],
    ['fading', 1, 1, [entry('ident', { stopping: true })], {}, '1, ident, one-shot, 0:30, fading out', '−0:20 fading'],
    ['a ducked bed under Pat’s mic', 2, 1, [entry('fern-bed', { ends_ms: null })], { ducked: true, mic_open: true },
      '1, Fern bed, bed, 0:30, looping, ducked', '0:10 ducked −12 dB · Pat’s mic is open · loop · playing'],
    ['a bed ducked by a sweeper', 2, 1, [entry('fern-bed', { ends_ms: null })], { ducked: true },
      '1, Fern bed, bed, 0:30, looping, ducked', '0:10 ducked −12 dB · a sweeper is playing · loop · playing'],
  ])('a pad: %s', (_what, bank, slot, sounding, extra, label, foot) => {
    const face = padFace(slot, facts(sounding, bank, extra, [strip('pat', 'Pat Quill', 'presenter', 1)]));
    expect(face.label).toBe(label);
    expect(`${face.foot.time} ${face.foot.words}`.trim()).toBe(foot.trim());
  });

  it('the ramp to the vocal shows on an idle pad', () => {
    const withRamp = { ...CATALOGUE, carts: [cart('ident', 1, 1, null, { ramp_ms: 7400 })] };
    expect(padFace(1, { ...facts([]), catalogue: withRamp }).foot.words).toBe('ramp 7 s to the vocal');
  });

  it.each<[string, SoundingEntry[], number, string, string]>([
    ['empty', [], 6, 'F6, empty slot', 'cart empty'],
    ['idle', [], 1, 'F1, ident, 0:30', 'cart'],
    ['missing', [], 3, 'F3, lost, file missing, the key does nothing', 'cart missing'],
    ['ending', [entry('ident', { ends_ms: NOW + 2000 })], 1, 'F1, ident, playing, 0:02 left', 'cart playing ending'],
    ['cued', [entry('ident', { cue: true })], 1, 'F1, ident, cued, in your headphones', 'cart cued'],
  ])('a glance button: %s', (_what, sounding, n, label, classes) => {
    expect(glanceFace(n, facts(sounding))).toMatchObject({ label, classes });
  });

  it.each<[string, SoundingEntry, number, Partial<ReturnType<typeof soundingItem>>]>([
    ['a cart of the current bank', entry('ident'), 1, { key: '1', label: 'ident', time: '−0:20', word: 'playing' }],
    ['a cart of another bank', entry('ident'), 2, { key: '⌃F1 1', word: 'playing' }],
    ['a station cart behind the show’s bank has no key', entry('bed', { ends_ms: null }), 2, { key: '', time: '0:10', word: 'loop' }],
    ['a cart not in the catalogue', entry('unknown', { label: '' }), 1, { key: '', label: 'A cart', time: '', word: 'playing' }],
    ['a cart not in the catalogue with its label', entry('unknown', { label: 'Top of hour' }), 1, { label: 'Top of hour' }],
    ['a cued cart', entry('ident', { cue: true }), 1, { word: 'cue · headphones' }],
  ])('in Sounding: %s', (_what, e, bank, expected) => {
    expect(soundingItem(e, facts([e], bank))).toMatchObject(expected);
  });

  it.each<[string, CartsStatus | null, CartCatalogue | null, unknown]>([
    ['no carts status', null, CATALOGUE, { kind: 'none' }],
    ['the desk not answering', status([], { desk: false, desk_error: 'Engine stopped.' }), CATALOGUE,
      { kind: 'fault', tip: 'Engine stopped.', text: 'Carts cannot sound until the desk answers.' }],
    ['importing', status([], { importing: [3, 12] }), CATALOGUE, { kind: 'loading', text: '3 of 12, through the media worker' }],
    ['before the catalogue', status([]), null, { kind: 'loudness', text: '…' }],
    ['the loudness', status([]), CATALOGUE, { kind: 'loudness', text: 'Every cart plays at −23.0 LUFS · mixed in the desk, heard in every return' }],
  ])('the status line: %s', (_what, s, c, line) => {
    expect(statusLineOf(s, c)).toEqual(line);
  });
});

describe('the stored bank', () => {
  it.each<[string | null, number]>([['7', 1], ['x', 1], [null, 1], ['5', 5], ['0x5', 1], ['2', 2]])('%s gives %s', (stored, bank) => {
    const page = stubPage();
    stationRecord.record = { id: 's4', url: 'http://127.0.0.1:1' };
    if (stored !== null) page.local.setItem('quillfern.cart-bank@s4', stored);
    expect(storedBank()).toBe(bank);
  });

  it('is written at once for this station; a refused write is dropped', () => {
    const page = stubPage();
    stationRecord.record = { id: 's4', url: 'http://127.0.0.1:1' };
    setBank(5);
    expect([studio.bank, page.local.getItem('quillfern.cart-bank@s4')]).toEqual([5, '5']);
    page.local.refuse = true;
    setBank(3);
    expect(studio.bank).toBe(3);
  });
});

describe('the catalogue refresh', () => {
  it('keys each fetch by the version and the show; a failure forgets the key', () => {
    const r = new CatalogueRefresh();
    const s = status([]);
    expect(r.want(s, null, null)).not.toBeNull();
    expect(r.want(s, null, null)).toBeNull();
    expect(r.want(s, { ...CATALOGUE, show: null }, null)).toBeNull();
    const key = r.want(s, null, SHOW)!;
    r.failed(key);
    expect(r.want(s, null, SHOW)).toBe(key);
    expect(r.want(undefined, null, null)).toBeNull();
    expect(r.want({ ...s, version: 4 }, { ...CATALOGUE, show: SHOW }, SHOW)).not.toBeNull();
  });

  const pat: SessionRecord = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat', username: 'pat' }, preparing: false };
  const view = (version: number, slug: string | null = SHOW) => makeView('full', {
    carts: status([], { version }),
    step: { step: 'full', show: slug ? { name: 'Fern', slug } : null, on_air: true, may_change: false, next: null },
  } as Partial<StudioView>);
  let station: FakeStation;

  beforeEach(() => {
    station = fakeStation();
    runStationResets();
    account.me = pat;
  });
  afterEach(() => vi.unstubAllGlobals());

  const gets = () => station.sent.filter((s) => s.method === 'GET').map((s) => s.path);

  it('asks once per version and show, asks again after a failure, and drops an answer for another show', async () => {
    station.answer = (sent) => ({ status: 200, body: { ...CATALOGUE, show: new URL(sent.path, 'http://x').searchParams.get('show') } });
    applyView(view(3));
    applyView(view(3));
    await settled();
    expect(gets()).toEqual(['/api/v1/carts?show=fern']);
    expect(studio.catalogue?.show).toBe(SHOW);

    station.answer = () => ({ status: 500, body: { error: 'Busy.' } });
    applyView(view(4));
    await settled();
    expect(studio.catalogue?.version).toBe(3);
    applyView(view(4));
    await settled();
    expect(gets().length).toBe(3);

    // The show changes while the answer for the old one is out: that answer, coming last, is dropped.
    const held = station.hold();
    station.answer = (sent) => (sent.path.endsWith('show=fern') ? held.answer : { status: 200, body: { ...CATALOGUE, version: 5, show: 'night' } });
    applyView(view(5));
    applyView(view(5, 'night'));
    await settled();
    held.release({ status: 200, body: { ...CATALOGUE, version: 5, show: SHOW } });
    await settled();
    expect(studio.catalogue?.show).toBe('night');
    expect(gets().slice(-2)).toEqual(['/api/v1/carts?show=fern', '/api/v1/carts?show=night']);
  });

  it.each<[string, boolean, string | null, string | null]>([
    ['live: the step’s show', false, 'night', 'fern'],
    ['preparing: the next show when it is mine', true, 'mine-2', 'mine-2'],
    ['preparing: else my first', true, 'night', 'mine-1'],
  ])('the cart show, %s', (_what, preparing, next, show) => {
    const v = makeView('full', {
      step: { step: 'full', show: { name: 'Fern', slug: SHOW }, on_air: true, may_change: false, next: next ? { name: '', slug: next, start_ms: 0, step: 'full' } : null },
    } as Partial<StudioView>);
    const shows = [{ slug: 'mine-1', presenter_account: 'acc-pat' }, { slug: 'mine-2', presenter_account: 'acc-pat' }, { slug: 'night', presenter_account: 'acc-kit' }];
    expect(cartShowOf(v, preparing, pat, shows as never)).toBe(show);
    expect(cartShowOf(v, true, pat, [])).toBeNull();
  });
});

describe('the cart actions', () => {
  let station: FakeStation;
  const pat: SessionRecord = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat', username: 'pat' }, preparing: false };
  const sent = () => station.sent.filter((s) => s.path.endsWith('/api/v1/carts/commands')).map((s) => s.body);

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
    station = fakeStation();
    runStationResets();
    account.me = pat;
    station.answer = () => ({ status: 200, body: studio.view });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  function withCarts(sounding: SoundingEntry[], bank = 1) {
    applyView(makeView('full', { carts: status(sounding), now_ms: NOW }));
    studio.catalogue = CATALOGUE;
    studio.bank = bank;
  }

  it.each<[string, Parameters<typeof runAction>[0], SoundingEntry[], unknown[], string | null]>([
    ['F1 fires slot 1', { type: 'cart', n: 1 }, [], [{ op: 'toggle', cart: 'ident' }], null],
    ['⇧ with a key cues', { type: 'cart-cue', n: 1 }, [], [{ op: 'cue', cart: 'ident' }], null],
    ['an empty slot', { type: 'cart-key', n: 8 }, [], [], 'No cart here yet'],
    ['a missing cart', { type: 'cart-key', n: 3 }, [], [], 'File missing'],
    ['stop last with a playing cart', { type: 'cart-stop-last' }, [entry('ident')], [{ op: 'stop_last' }], null],
    ['stop last with only a cued cart', { type: 'cart-stop-last' }, [entry('ident', { cue: true })], [], null],
    ['stop last with only a fading cart', { type: 'cart-stop-last' }, [entry('ident', { stopping: true })], [], null],
    ['fade all with something sounding', { type: 'fade-all' }, [entry('ident', { cue: true })], [{ op: 'fade_all' }], null],
    ['fade all with nothing sounding', { type: 'fade-all' }, [], [], null],
  ])('%s', async (_what, action, sounding, commands, title) => {
    withCarts(sounding);
    await runAction(action);
    await settled();
    expect(sent()).toEqual(commands);
    expect(studio.note?.title ?? null).toBe(title);
  });

  it('says which slot is empty and which cart has no file', async () => {
    withCarts([]);
    await runAction({ type: 'cart-key', n: 24 });
    expect(studio.note?.message).toBe('Slot N of this bank is empty. Picking a cart from the library is not built yet; a cart is uploaded to its slot, or comes with a pack.');
    expect(studio.note?.tone).toBe('good');
    await runAction({ type: 'cart-key', n: 3 });
    expect([studio.note?.tone, studio.note?.message]).toEqual(['serious', '“lost” has no file. Re-link it in the library. The key does nothing.']);
  });

  it('without a catalogue every slot is empty', async () => {
    withCarts([]);
    studio.catalogue = null;
    await runAction({ type: 'cart', n: 1 });
    expect([sent(), studio.note?.title]).toEqual([[], 'No cart here yet']);
  });

  it('a refusal says “Not done” with the station’s words, and a 409 reads the session again', async () => {
    withCarts([]);
    station.answer = (s) => (s.path.endsWith('/sessions/me') ? { status: 200, body: pat } : { status: 409, body: { error: 'This window is preparing.' } });
    await runAction({ type: 'cart', n: 1 });
    await settled();
    expect([studio.note?.title, studio.note?.message]).toEqual(['Not done', 'This window is preparing.']);
    expect(station.sent.some((s) => s.path.endsWith('/api/v1/sessions/me'))).toBe(true);
  });

  it('a preparing window only nudges; changing bank still works', async () => {
    withCarts([entry('ident')]);
    account.me = { ...pat, preparing: true };
    for (const type of ['cart', 'cart-key', 'cart-cue', 'cart-stop-last', 'fade-all', 'cart-enter'] as const) {
      await runAction({ type, n: 1 });
    }
    await runAction({ type: 'bank', n: 2 });
    await settled();
    expect([sent(), studio.bank]).toEqual([[], 2]);
  });

  it('Escape on the Carts tab clears a cue in a live window, and only there', async () => {
    withCarts([entry('ident', { cue: true })]);
    studio.tab = 'carts';
    escapeChain();
    await settled();
    expect(sent()).toEqual([{ op: 'clear_cue' }]);
    withCarts([entry('ident', { cue: true, stopping: true })]);
    escapeChain();
    studio.tab = 'desk';
    withCarts([entry('ident', { cue: true })]);
    escapeChain();
    await settled();
    expect(sent()).toEqual([{ op: 'clear_cue' }]);
  });

  it('⏎ fires the cart focus', async () => {
    withCarts([]);
    studio.cartFocus = 1;
    await runAction({ type: 'cart-enter' });
    await runAction({ type: 'cart-move', dx: 1, dy: 0 });
    expect(studio.cartFocus).toBe(2);
    expect(sent()).toEqual([{ op: 'toggle', cart: 'ident' }]);
  });
});
