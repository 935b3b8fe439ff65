import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { account } from '../../frame/account.svelte';
import { applyView, studio } from '../../frame/studio.svelte';
import { caller, makeView, strip } from '../../frame/test-views';
import { runStationResets } from '../../lib/lifecycle';
import type { Caller, SessionRecord, StudioView } from '../../lib/records';
import { dispatch } from '../keys/routing';
import { escapeChain, runAction } from '../keys/run';
import { fakeStation, settled, type FakeStation } from '../test-station';
import { fillFrom, focusField, leaveField, SAVE_AFTER_MS, typed, words } from './words.svelte';
import { select } from './actions';

const pat: SessionRecord = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat Quill', username: 'pat' }, preparing: false };
const consent = { by: 'caller', at_ms: 0 };
const seats = { presenter: 'pat-quill', presenter_name: 'Pat Quill', screener: 'sky', screener_name: 'Sky Reed' };
const screener = (callers: Caller[], extra: Partial<StudioView> = {}) => makeView('full', { callers, seats, ...extra });

let station: FakeStation;
const sent = () => station.sent.filter((s) => s.method === 'POST').map((s) => [s.path.replace(/^.*\/api\/v1\//, ''), s.body]);

beforeEach(() => {
  station = fakeStation();
  runStationResets();
  account.me = pat;
  station.answer = () => ({ status: 200, body: studio.view });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the keys that send a caller follow the button', () => {
  it.each<[string, Caller, string | null, unknown[]]>([
    ['a caller with consent and a live link goes', caller('a', 'Ann Lee', { consent }), null, [['screener/commands', { op: 'send', identity: 'a' }]]],
    ['no consent to record: a note, nothing sent', caller('a', 'Ann Lee'), 'No consent to record on file', []],
    ['a dropped link: a note, nothing sent', caller('a', 'Ann Lee', { consent, dropped_ms: 5 }), 'Ann Lee’s link has dropped', []],
  ])('%s', async (_what, c, title, posted) => {
    applyView(screener([c]));
    studio.tab = 'screener';
    studio.selected = 'a';
    await runAction({ type: 'send' });
    await settled();
    expect(sent()).toEqual(posted);
    expect(studio.note?.title ?? null).toBe(title);
  });

  it('P on the desk at Callers takes the next caller, skipping a dropped one', async () => {
    applyView(makeView('callers', { callers: [caller('d', 'Dot', { consent, dropped_ms: 1, arrived_ms: 1 }), caller('e', 'Eve', { consent, arrived_ms: 2 })] }));
    await runAction({ type: 'take-caller' });
    await settled();
    expect(sent()).toEqual([['screener/commands', { op: 'send', identity: 'e' }]]);
  });
});

describe('talk held on a caller', () => {
  it('screens a waiting caller first, then opens the talk; the release waits for both', async () => {
    applyView(screener([caller('a', 'Ann Lee', { consent })]));
    studio.tab = 'screener';
    studio.selected = 'a';
    const held = station.hold();
    let first = true;
    station.answer = () => {
      if (!first) return { status: 200, body: studio.view };
      first = false;
      return held.answer;
    };
    const press = dispatch({ type: 'screen-talk', held: true, key: 'KeyT' });
    const release = dispatch({ type: 'screen-talk', held: false, key: 'KeyT' });
    await settled();
    expect(sent()).toEqual([['screener/commands', { op: 'screen', identity: 'a' }]]);
    held.release({ status: 200, body: studio.view });
    await Promise.all([press, release]);
    expect(sent()).toEqual([
      ['screener/commands', { op: 'screen', identity: 'a' }],
      ['desk/commands', { op: 'talk_to', identity: 'sky', to: 'a', on: true }],
      ['desk/commands', { op: 'talk_to', identity: 'sky', to: 'a', on: false }],
    ]);
    expect(studio.talking).toEqual([]);
  });

  it.each<[string, StudioView, string | null, string]>([
    ['without a selection', screener([]), null, 'Select a caller first (↑ ↓ or 1 to 9).'],
    ['without a screener seat', screener([caller('a', 'Ann')], { seats: { ...seats, screener: null } }), 'a', 'Join the room as the screener.'],
  ])('%s says so and sends nothing', async (_what, view, selected, message) => {
    applyView(view);
    studio.tab = 'screener';
    studio.selected = selected;
    await runAction({ type: 'screen-talk', held: true, key: 'KeyT' });
    expect([sent(), studio.note?.title, studio.note?.message]).toEqual([[], 'Nobody to talk to', message]);
  });
});

describe('drop and the presenter’s decline', () => {
  it('⌃D on the screener drops the selected caller and clears the selection', async () => {
    applyView(screener([caller('a', 'Ann'), caller('b', 'Bob')]));
    studio.tab = 'screener';
    studio.selected = 'b';
    await runAction({ type: 'drop' });
    expect([sent(), studio.selected]).toEqual([[['screener/commands', { op: 'drop', identity: 'b' }]], null]);
  });

  it('Escape on the desk declines the ready caller “not now”; a preparing window does not', async () => {
    const ready = strip('a', 'Ann Lee', 'caller', 4, { on_air: false, caller: { name_on_air: '', sent: true, taken: false, line: '', note: '' } });
    applyView(screener([caller('a', 'Ann Lee', { consent, slot: 4, state: 'ready' })], { sources: [ready] }));
    studio.tab = 'desk';
    account.me = { ...pat, preparing: true };
    escapeChain();
    await settled();
    expect(sent()).toEqual([]);
    account.me = pat;
    escapeChain();
    await settled();
    expect(sent()).toEqual([['screener/commands', { op: 'decline', identity: 'a', reason: 'not now' }]]);
  });
});

describe('the screener’s words', () => {
  const ann = (extra: Partial<Caller> = {}) => caller('a', 'Ann Lee', { consent, line: 'from the record', ...extra });

  it('a failed save keeps the typed words over later views, until a save goes through', async () => {
    applyView(screener([ann()]));
    fillFrom(studio.view!.callers[0]);
    focusField();
    typed('line', 'typed here');
    station.answer = () => ({ status: 503, body: { error: 'The desk is not answering.' } });
    leaveField();
    await settled();
    expect([studio.note?.title, studio.note?.message]).toEqual(['Not saved', 'The desk is not answering.']);
    // The next view of the caller does not write over what was typed.
    applyView(screener([ann({ since_ms: 99 })]));
    fillFrom(studio.view!.callers[0]);
    expect(words.line).toBe('typed here');
    station.answer = () => ({ status: 200, body: screener([ann({ line: 'typed here' })]) });
    focusField();
    leaveField();
    await settled();
    applyView(screener([ann({ line: 'changed by another screener' })]));
    fillFrom(studio.view!.callers[0]);
    expect(words.line).toBe('changed by another screener');
    expect(sent().map(([, b]) => (b as { line: string }).line)).toEqual(['typed here', 'typed here']);
  });

  it('a pending save is bound to its caller and sent when the selection changes', async () => {
    vi.useFakeTimers();
    applyView(screener([ann(), caller('b', 'Bob')]));
    studio.selected = 'a';
    fillFrom(studio.view!.callers[0]);
    focusField();
    typed('note', 'N');
    typed('note', 'Nervous');
    select('b');
    fillFrom(studio.view!.callers[1]);
    typed('line', 'for Bob');
    vi.advanceTimersByTime(SAVE_AFTER_MS);
    vi.useRealTimers();
    await settled();
    expect(sent()).toEqual([
      ['screener/commands', { op: 'notes', identity: 'a', line: 'from the record', note: 'Nervous', name_on_air: '' }],
      ['screener/commands', { op: 'notes', identity: 'b', line: 'for Bob', note: '', name_on_air: '' }],
    ]);
  });
});

describe('⌃T on the Screener tab talks to the presenter from the screener’s seat', () => {
  it('press and release send the talk for the screener’s seat', async () => {
    applyView(screener([]));
    studio.tab = 'screener';
    await runAction({ type: 'talk-seat', held: true, key: 'KeyT' });
    expect(studio.talking).toEqual(['presenter']);
    await runAction({ type: 'talk-seat', held: false, key: 'KeyT' });
    expect([sent(), studio.talking]).toEqual([[
      ['desk/commands', { op: 'talk', identity: 'sky', on: true }],
      ['desk/commands', { op: 'talk', identity: 'sky', on: false }],
    ], []]);
  });

  it('without a screener in the room it warns and sends nothing; on the desk it stays the presenter’s talk to the screener', async () => {
    applyView(screener([], { seats: { ...seats, screener: null } }));
    studio.tab = 'screener';
    await runAction({ type: 'talk-seat', held: true, key: 'KeyT' });
    expect([sent(), studio.note?.title]).toEqual([[], 'No screener in the room']);
    applyView(screener([]));
    studio.tab = 'desk';
    await runAction({ type: 'talk-seat', held: true, key: 'KeyT' });
    await runAction({ type: 'talk-seat', held: false, key: 'KeyT' });
    expect(sent()).toEqual([
      ['desk/commands', { op: 'talk_to', identity: 'pat-quill', to: 'sky', on: true }],
      ['desk/commands', { op: 'talk_to', identity: 'pat-quill', to: 'sky', on: false }],
    ]);
  });
});
