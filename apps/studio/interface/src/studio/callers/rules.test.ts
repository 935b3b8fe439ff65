import { describe, expect, it } from 'vitest';
import { caller, makeView, strip } from '../../frame/test-views';
import type { Caller, Source, StudioView } from '../../lib/records';
import type { ChipName } from '../desk/chips';
import {
  callerChips, callersPanel, dropTarget, movedSelection, nextToTake, readyCaller, readyToast, screenerToast, sendButton,
  takeOutcome, waitingCallers,
} from './rules';

const NOW = 1_000_000;
const consent = { by: 'caller', at_ms: 0 };
const onStrip = (identity: string, name: string, facts: Partial<NonNullable<Source['caller']>> = {}, extra: Partial<Source> = {}) =>
  strip(identity, name, 'caller', 4, {
    on_air: false, caller: { name_on_air: '', sent: true, taken: false, line: '', note: '', ...facts }, ...extra,
  });
const queue = (...callers: Caller[]) => makeView('callers', { callers });

describe('the queue summary', () => {
  const ann = caller('ann', 'Ann Lee', { arrived_ms: 300, consent, ordinal: 3 });
  const bob = caller('bob', 'Bob Ray', { arrived_ms: 100, consent, dropped_ms: 500, ordinal: 1 });
  const cat = caller('cat', 'Cat Moss', { arrived_ms: 200, consent: null, ordinal: 2 });
  const dee = caller('dee', 'Dee Hart', { arrived_ms: 50, consent, slot: 4, state: 'ready' });
  const eve = caller('eve', 'Eve Orr', { arrived_ms: 60, consent, cue: true });

  it.each<[string, Caller[], string[], string | null]>([
    ['in order of calling; on a strip or cued is not waiting', [ann, bob, cat, dee, eve], ['bob', 'cat', 'ann'], 'ann'],
    ['a dropped link and no consent are skipped', [bob, cat], ['bob', 'cat'], null],
    ['nobody', [], [], null],
  ])('%s', (_what, callers, waiting, next) => {
    const v = queue(...callers);
    expect(waitingCallers(v).map((c) => c.identity)).toEqual(waiting);
    expect(nextToTake(v)?.identity ?? null).toBe(next);
  });
});

describe('a caller’s chips, in order', () => {
  const down = makeView('callers', { desk: { reachable: true, error: null, playout: { connected: false, for_ms: null }, delay: null, picture: null } });
  it.each<[string, Partial<Caller>, StudioView, ChipName[]]>([
    ['waiting', {}, makeView(), ['waiting']],
    ['screening, banned before', { state: 'screening', banned_before: { date: '2026-01-02', reason: 'Abuse' } }, makeView(), ['screening', 'bannedBefore']],
    ['on air reaching listeners', { on_air: true, cue: true }, makeView(), ['onAir']],
    ['on air while playout is down is Open', { on_air: true }, down, ['open']],
    ['cued', { cue: true, state: 'ready' }, makeView(), ['cue']],
    ['declined and degraded', { state: 'ready', declined: { at_ms: 1, reason: '' }, linked: false }, makeView(), ['ready', 'deskBusy', 'linkDegraded']],
    ['dropped hides the decline and the degraded link', { dropped_ms: 5, declined: { at_ms: 1, reason: '' }, linked: false, banned_before: { date: 'd', reason: 'r' } }, makeView(), ['dropped', 'bannedBefore']],
  ])('%s', (_what, c, v, chips) => expect(callerChips(v, caller('x', 'X', c))).toEqual(chips));
});

describe('the desk’s callers panel and taking a caller', () => {
  const four = [1, 2, 3, 4].map((n) => caller(`c${n}`, `Caller ${n}`, { ordinal: n, arrived_ms: NOW - n * 1000 * 60, consent, topic: n === 2 ? '' : `Topic ${n}`, line: n === 2 ? 'Their line' : '' }));

  it('four waiting show three rows and “and 1 more waiting”', () => {
    const p = callersPanel(queue(...four), NOW);
    expect(p.rows.map((r) => [r.ordinal, r.name, r.topic, r.waited])).toEqual([
      [4, 'Caller 4', 'Topic 4', '4:00'], [3, 'Caller 3', 'Topic 3', '3:00'], [2, 'Caller 2', 'Their line', '2:00'],
    ]);
    expect([p.sub, p.more, p.take.label, p.take.unavailable]).toEqual(['4 waiting · lines open', 'and 1 more waiting', 'Take Caller 4 to strip 4', false]);
    expect(p.take.tip).toBe('They join strip 4 off air. Cue to listen, hold Talk to speak to them, then On.');
  });

  it.each<[string, StudioView, Partial<ReturnType<typeof callersPanel>>, ReturnType<typeof takeOutcome>]>([
    ['a caller holds the strip', makeView('callers', { callers: four, sources: [onStrip('s', 'Sam Hill', { name_on_air: 'Sammy' })] }),
      { sub: '4 waiting · strip 4 taken' },
      { kind: 'note', title: 'Strip 4 is taken', message: 'Strip 4 holds one caller. Put Sammy on air or drop the call, then take the next.' }],
    ['only a dropped link and no consent wait', queue(caller('d', 'Dot', { dropped_ms: 1, consent, arrived_ms: NOW }), caller('n', 'Ned', { arrived_ms: NOW })),
      { sub: '2 waiting · lines open' },
      { kind: 'note', title: 'Nobody can be taken yet', message: 'Whoever is waiting has a dropped link, or no consent to record on file.' }],
    ['nobody waits', queue(), { sub: 'lines open', empty: true, more: null },
      { kind: 'note', title: 'Nobody is waiting', message: 'Listeners call from the player page; each one appears in Callers with their name and what they want to talk about.' }],
    ['the first with a live link and consent is taken, skipping a dropped one',
      queue(caller('d', 'Dot', { dropped_ms: 1, consent, arrived_ms: 1 }), caller('e', 'Eve', { consent, arrived_ms: 2 })),
      { sub: '2 waiting · lines open' }, { kind: 'send', identity: 'e' }],
  ])('%s', (_what, v, panel, outcome) => {
    const p = callersPanel(v, NOW);
    expect(p).toMatchObject(panel);
    expect(takeOutcome(v)).toEqual(outcome);
    if (outcome.kind === 'note') expect([p.take.unavailable, p.take.label.startsWith('Take')]).toEqual([true, true]);
  });

  it('a dropped link reads “link lost” in its row', () => {
    expect(callersPanel(queue(caller('d', 'Dot', { dropped_ms: 1, arrived_ms: 0 })), NOW).rows[0].waited).toBe('link lost');
  });
});

describe('who a drop concerns', () => {
  const onAir = caller('q', 'Queue On Air', { on_air: true });
  const sel = caller('sel', 'Selected');
  it.each<[string, StudioView, string, string | null, string | null]>([
    ['the screener: the selected caller', queue(onAir, sel), 'screener', 'sel', 'sel'],
    ['the screener without a selection', queue(onAir, sel), 'screener', null, null],
    ['the screener: a selection no longer in the queue', queue(onAir), 'screener', 'sel', null],
    ['the desk: the caller on strip 4 first', makeView('callers', { callers: [onAir], sources: [onStrip('s4', 'Sam')] }), 'desk', 'sel', 's4'],
    ['the desk: else the queue’s caller on air', queue(onAir, sel), 'desk', 'sel', 'q'],
    ['the desk: nobody', queue(sel), 'desk', null, null],
  ])('%s', (_what, v, tab, selected, target) => expect(dropTarget(v, tab, selected)).toBe(target));
});

describe('the caller ready for the presenter', () => {
  it.each<[string, Source, 'callers' | 'full', string | null]>([
    ['at Full, sent and not taken', onStrip('s', 'Sam Hill'), 'full', 's'],
    ['at Callers the presenter took them', onStrip('s', 'Sam Hill'), 'callers', null],
    ['taken', onStrip('s', 'Sam Hill', { taken: true }), 'full', null],
    ['cued', onStrip('s', 'Sam Hill', {}, { cue: true }), 'full', null],
    ['on air', onStrip('s', 'Sam Hill', {}, { on_air: true }), 'full', null],
  ])('%s', (_what, s, step, ready) => {
    expect(readyCaller(makeView(step, { sources: [s] }), step)?.identity ?? null).toBe(ready);
  });

  it.each<[Partial<NonNullable<Source['caller']>>, string, string]>([
    [{}, 'Sam is ready for you · strip 4', 'Sent by the screener.'],
    [{ name_on_air: 'Samuel', line: 'Bins', note: 'Nervous' }, 'Samuel is ready for you · strip 4', 'Bins · Nervous'],
    [{ note: 'Nervous' }, 'Sam is ready for you · strip 4', 'Nervous'],
  ])('its toast (%o)', (facts, title, message) => {
    expect(readyToast(onStrip('s', 'Sam Hill', facts))).toMatchObject({ title, message });
  });
});

describe('the screener toast, the first that applies', () => {
  const time = (ms: number) => `T${ms}`;
  const dropped = caller('d', 'Dot Ray', { dropped_ms: 7, ordinal: 3 });
  const declined = caller('n', 'Ned Ash', { declined: { at_ms: 9, reason: 'not now' }, state: 'ready' });
  const declinedNoReason = caller('n', 'Ned Ash', { declined: { at_ms: 9, reason: '' }, state: 'ready' });
  const notice = (id: string, at: number) => ({ id, surface: 'screener' as const, kind: 'k', at_ms: at, tone: 'good', title: id, message: '' });
  const note = { tone: 'warning' as const, title: 'Not done', message: 'No.' };
  it.each<[string, Partial<Parameters<typeof screenerToast>[0]>, Partial<StudioView>, string | null, string | null]>([
    ['the studio note first', { note }, { callers: [dropped, declined] }, 'Not done', null],
    ['a dropped link before a decline', {}, { callers: [declined, dropped] }, "Dot Ray's link dropped at T7",
      'Their place in the queue is held for 5 min; if they call in again they come back as number 3. Pat has not been told.'],
    ['a decline', {}, { callers: [declined] }, 'Pat is not taking callers', 'Pat declined Ned Ash at T9: “not now”. Ned Ash stays ready and hears the programme.'],
    ['a decline without a reason', {}, { callers: [declinedNoReason] }, 'Pat is not taking callers', 'Pat declined Ned Ash at T9. Ned Ash stays ready and hears the programme.'],
    ['the newest notice under 20 s', {}, { callers: [], notices: [notice('old', NOW - 30_000), notice('a', NOW - 5000), notice('b', NOW - 1000)] }, 'b', null],
    ['a dismissed notice is passed over', { dismissed: ['b'] }, { callers: [], notices: [notice('a', NOW - 5000), notice('b', NOW - 1000)] }, 'a', null],
    ['nothing', {}, { callers: [] }, null, null],
  ])('%s', (_what, facts, v, title, message) => {
    const t = screenerToast({ note: null, now: NOW, dismissed: [], time, ...facts, view: makeView('full', v) });
    expect(t?.title ?? null).toBe(title);
    if (message !== null) expect(t?.message).toBe(message);
  });
});

describe('the screener’s send and moves', () => {
  it.each<[string, Caller | null, boolean, boolean, string | null, string]>([
    ['ready to go', caller('a', 'A', { consent }), false, false, null, 'Send to desk'],
    ['no consent to record', caller('a', 'A'), false, true, 'No consent to record on file', 'Send to desk'],
    ['a dropped link', caller('a', 'A', { consent, dropped_ms: 1 }), false, true, null, 'Send to desk'],
    ['a preparing window', caller('a', 'A', { consent }), true, true, null, 'Send to desk'],
    ['nobody selected', null, false, true, null, 'Send to desk'],
    ['after a decline', caller('a', 'A', { consent, declined: { at_ms: 1, reason: '' } }), false, false, null, 'Send again'],
  ])('%s', (_what, c, preparing, disabled, tip, label) => {
    expect(sendButton(c, preparing)).toMatchObject({ disabled, tip, label });
  });

  it.each<[string | null, number, string | null]>([
    [null, 1, 'a'], [null, -1, null], ['a', -1, 'a'], ['a', 1, 'b'], ['c', 1, 'c'], ['gone', 1, 'a'],
  ])('from %s by %d', (from, by, to) => expect(movedSelection(['a', 'b', 'c'], from, by)).toBe(to));
});
