import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { account } from '../../frame/account.svelte';
import { studio } from '../../frame/studio.svelte';
import { makeView, strip } from '../../frame/test-views';
import { runStationResets } from '../../lib/lifecycle';
import type { DeskDelay, ListenerDelay, Source, StudioView } from '../../lib/records';
import { CHIPS } from './chips';
import { deskCommand } from './commands';
import {
  audienceFacts, delayBreakdown, delayLabel, delayWords, dumpOutcome, emptyStage, lampState, ownMicOffer, peopleIn,
  playoutPanel, splitStage, stageHead,
} from './facts';
import { duration, signed, urgency } from './format';
import { leveller, levellerLine, meter, sourceTile, stateChip, type TileContext } from './tile';
import { deskToast, type ToastFacts } from './toast';
import { fakeStation, settled, type FakeStation } from '../test-station';
import { applyView } from '../../frame/studio.svelte';

const view = (extra: Partial<StudioView> = {}, step: Parameters<typeof makeView>[0] = 'callers') => makeView(step, extra);
const desk = (extra: Partial<StudioView['desk']> = {}): StudioView['desk'] =>
  ({ reachable: true, error: null, playout: { connected: true, for_ms: 1000 }, delay: null, picture: null, ...extra });

describe('the tile’s state chip', () => {
  const guest = (extra: Partial<Source>) => strip('g', 'Ria Moss', 'guest', 2, { on_air: false, ...extra });
  it.each<[string, Partial<Source>, Partial<StudioView>, keyof typeof CHIPS]>([
    ['on air, reaching listeners', { on_air: true }, {}, 'onAir'],
    ['on air while automation holds the air', { on_air: true }, { mode: 'auto' }, 'open'],
    ['on air while playout is down', { on_air: true }, { desk: desk({ playout: { connected: false, for_ms: 5000 } }) }, 'open'],
    ['on air and muted says Muted', { on_air: true, mute: true }, {}, 'muted'],
    ['muted but off air is just off air', { mute: true }, {}, 'standby'],
    ['cued', { cue: true }, {}, 'cue'],
    ['on air and cued says On air', { on_air: true, cue: true }, {}, 'onAir'],
    ['a caller sent and not yet taken', { role: 'caller', caller: { name_on_air: 'Sam', sent: true, taken: false, line: '', note: '' } }, {}, 'ready'],
    ['a caller taken', { role: 'caller', caller: { name_on_air: 'Sam', sent: true, taken: true, line: '', note: '' } }, {}, 'standby'],
    ['nothing open', {}, {}, 'standby'],
  ])('%s', (_what, s, v, chip) => {
    expect(stateChip(view(v), guest(s))).toBe(chip);
  });

  it('every chip has a word, a class and a glyph; the ones with a meaning say it', () => {
    for (const c of Object.values(CHIPS)) expect([c.word !== '', c.cls !== '', c.glyph.startsWith('g-')]).toEqual([true, true, true]);
    expect(Object.keys(CHIPS)).toHaveLength(22);
    expect(Object.values(CHIPS).filter((c) => c.explanation).length).toBe(15);
  });
});

describe('the master lamp', () => {
  it.each<[string, Partial<StudioView>, ReturnType<typeof lampState>]>([
    ['the desk does not answer', { desk: desk({ reachable: false, error: 'gone' }), mode: 'auto' }, 'fault'],
    ['automation holds the air', { mode: 'auto' }, 'auto'],
    ['playout is down', { desk: desk({ playout: { connected: false, for_ms: null } }) }, 'playout-down'],
    ['someone on air and not muted', {}, 'on-air'],
    ['the only source on air is muted', { sources: [strip('p', 'Pat', 'presenter', 1, { mute: true })] }, 'standby'],
    ['nobody on air', { sources: [strip('p', 'Pat', 'presenter', 1, { on_air: false })] }, 'standby'],
  ])('%s', (_what, v, state) => expect(lampState(view(v))).toBe(state));
});

describe('the level meter and the leveller', () => {
  it.each<[number | null, string, boolean, string]>([
    [-20, '−20.0 LUFS', true, 'Short-term −20.0 LUFS, target −23'],
    [-22, '−22.0 LUFS', false, 'Short-term −22.0 LUFS, target −23'],
    [-21.96, '−22.0 LUFS', true, 'Short-term −22.0 LUFS, target −23'],
    [-0.04, '0.0 LUFS', true, 'Short-term 0.0 LUFS, target −23'],
    [1.25, '+1.3 LUFS', true, 'Short-term +1.3 LUFS, target −23'],
    [null, '— LUFS', false, 'No level'],
  ])('%s LUFS reads %s, over %s', (lufs, figure, over, label) => {
    const m = meter(lufs, null);
    expect([m.figure, m.loud, m.over !== null, m.label]).toEqual([figure, over, over, label]);
  });

  it('places the level, the over band from the target, and the peak, clamped to the scale', () => {
    expect(meter(-25, -5)).toMatchObject({ position: 50, peak: 100, over: null });
    const m = meter(-20, -60);
    expect([m.position, m.peak, m.over?.from, m.over?.to].map((x) => Math.round(x! * 100) / 100)).toEqual([62.5, 0, 55, 62.5]);
    expect(meter(10, null).position).toBe(100);
  });

  it.each<[number, boolean, string | null]>([
    [11.95, true, 'Too quiet'],
    [11.9, false, null],
    [-11.95, true, 'Too loud'],
    [-11.9, false, null],
    [30, true, 'Too quiet'],
  ])('a leveller at %s dB: over %s, %s', (db, over, line) => {
    expect(leveller(db).over).toBe(over);
    expect(levellerLine(db)?.split(' for')[0] ?? null).toBe(line);
    expect(leveller(db).knob).toBeGreaterThanOrEqual(0);
    expect(leveller(db).knob).toBeLessThanOrEqual(100);
  });

  it('knob at the middle for 0 dB, at the ends at ±12', () => {
    expect([leveller(0).knob, leveller(12).knob, leveller(-12).knob, leveller(6).knob]).toEqual([50, 100, 0, 75]);
    expect(leveller(-3).text).toBe('leveller −3.0 dB');
  });
});

describe('the listener delay', () => {
  const ld = (extra: ListenerDelay): ListenerDelay => extra;
  it.each<[string, ListenerDelay | null, string, string, string | null]>([
    ['measured, with its parts', ld({ ms: 23_500, basis: 'measured', desk_ms: 20_000, process_ms: 1_500, rest_ms: 2_000 }),
      '24 s behind', '24 s behind', '20.0 s profanity delay, 1.5 s buffer, 2.0 s in listeners’ players'],
    ['measured, with nothing left for the players', ld({ ms: 21_000, basis: 'measured', desk_ms: 20_000, process_ms: 1_500, rest_ms: 0 }),
      '21 s behind', '21 s behind', '20.0 s profanity delay, 1.5 s buffer'],
    ['the older flag', ld({ ms: 9_000, measured: true }), '9 s behind', '9 s behind', null],
    ['an estimate with its parts', ld({ ms: 15_000, basis: 'estimated', desk_ms: 10_000, rest_ms: 3_000 }),
      'about 15 s behind (an estimate)', 'about 15 s behind', '10.0 s profanity delay, about 3 s in listeners’ players (estimated)'],
    ['an estimate of odd seconds', ld({ ms: 15_000, basis: 'estimated', desk_ms: 10_000, process_ms: 500, rest_ms: 3_500 }),
      'about 15 s behind (an estimate)', 'about 15 s behind', '10.0 s profanity delay, 0.5 s buffer, about 3.5 s in listeners’ players (estimated)'],
    ['nothing said: 15 s, an estimate', null, 'about 15 s behind (an estimate)', 'about 15 s behind (an estimate)', null],
  ])('%s', (_what, l, words, clockWords, breakdown) => {
    expect(delayWords(l)).toBe(words);
    expect(delayWords(l, true)).toBe(clockWords);
    expect(delayBreakdown(l)).toBe(breakdown);
  });
});

describe('the profanity delay and Dump', () => {
  const delay = (extra: Partial<DeskDelay>): DeskDelay =>
    ({ delay_ms: 20_000, target_ms: 20_000, rebuilding: false, dumps: 0, dumped_at_ms: null, ...extra });
  it.each<[string, DeskDelay | null, string, string, string | null]>([
    ['no desk', null, 'Delay', 'unknown · the desk is not answering', 'standby'],
    ['off', delay({ target_ms: 0, delay_ms: 0 }), 'Delay off', 'nothing is delayed', null],
    ['full', delay({}), 'Delay 20 s', 'full · 20.0 s held', null],
    ['building', delay({ delay_ms: 7_400, rebuilding: true }), 'Delay building', '7.4 of 20 s held · Dump throws it away', 'delay'],
    ['after a dump', delay({ delay_ms: 3_000, rebuilding: true, dumps: 1 }), 'Dumped', 'rebuilding · 3.0 s held', 'dumped'],
  ])('%s', (_what, d, word, line, chip) => {
    expect(delayLabel(d)).toMatchObject({ word, line, chip });
  });

  it('draws the ring in proportion, warning after a dump; none when the delay is off', () => {
    expect(delayLabel(delay({ delay_ms: 5_000, rebuilding: true, dumps: 2 })).ring).toEqual({ fill: 0.25, held: '5.0', warning: true });
    expect(delayLabel(delay({ delay_ms: 25_000 })).ring?.fill).toBe(1);
    expect(delayLabel(delay({ target_ms: 0 })).ring).toBeNull();
  });

  it.each<[string, DeskDelay | null, string]>([
    ['the desk does not answer', null, 'Not dumped'],
    ['the delay is off', delay({ target_ms: 0, delay_ms: 0 }), 'No delay to dump'],
    ['it holds nothing yet', delay({ delay_ms: 0, target_ms: 19_600, rebuilding: true, dumps: 1 }), 'Nothing held'],
    ['it holds audio', delay({ delay_ms: 400, rebuilding: true, dumps: 1 }), 'dump'],
  ])('Dump when %s: %s', (_what, d, outcome) => {
    const o = dumpOutcome(d);
    expect(o.kind === 'dump' ? 'dump' : o.title).toBe(outcome);
  });

  it('"Nothing held" names the target in whole seconds', () => {
    const o = dumpOutcome(delay({ delay_ms: 0, target_ms: 19_600, rebuilding: true }));
    expect(o.kind === 'note' && o.message).toBe('The delay holds nothing yet (it is rebuilding to 20 s); Dump works as soon as it holds some audio.');
  });
});

describe('durations and urgency', () => {
  it.each<[number, string]>([
    [0, '0:00'], [999, '0:00'], [61_000, '1:01'], [3_599_999, '59:59'], [3_600_000, '1:00:00'], [36_125_000, '10:02:05'], [-5_000, '0:00'],
  ])('%s ms is %s', (ms, text) => expect(duration(ms)).toBe(text));

  it.each<[number, string | null]>([
    [60_000, null], [30_001, null], [30_000, 'amber'], [10_001, 'amber'], [10_000, 'red'], [1, 'red'], [0, null], [-3_000, null],
  ])('%s ms left: %s', (ms, u) => expect(urgency(ms)).toBe(u));

  it('signs figures, and nothing that rounds to zero', () => {
    expect([signed(-0.04), signed(0.04), signed(-3), signed(2.25)]).toEqual(['0.0', '0.0', '−3.0', '+2.3']);
  });
});

describe('the stage', () => {
  const sources = [
    strip('p', 'Pat Quill', 'presenter', 1, { on_air: false }),
    strip('r', 'Ria Moss', 'guest', 2),
    strip('k', 'Kit Vale', 'source', 3, { on_air: false, source: { key: 'k1', show: 'night-shift', way: 'srt', format: '', connected_ms: 0, leveller_db: 0, monitor: true } }),
  ];
  it('from Guests: the stage holds those on air, the row the others, each in strip order', () => {
    const { stage, waiting } = splitStage(view({ sources: [...sources].reverse() }), 'guests');
    expect([stage.map((s) => s.slot), waiting!.map((s) => s.slot)]).toEqual([[2], [1, 3]]);
  });
  it('below Guests: everyone on the stage, and no row', () => {
    const { stage, waiting } = splitStage(view({ sources }), 'solo');
    expect([stage.map((s) => s.slot), waiting]).toEqual([[1, 2, 3], null]);
  });

  it.each<[string, Partial<StudioView>, string]>([
    ['the desk does not answer', { desk: desk({ reachable: false, error: null }) }, 'The desk is not answering: no reason given'],
    ['automation', { mode: 'auto' }, 'Automation holds the air · 2 open to the room · listeners hear the log, 0 s behind'],
    ['playout connected', {}, '2 on air · listeners 0 s behind'],
    ['playout down', { desk: desk({ playout: { connected: false, for_ms: 0 } }) }, 'Room alive · 2 open to the room · listeners hear nothing of it'],
  ])('head line when %s', (_what, v, line) => {
    expect(stageHead(view(v)).map((r) => r.text).join('')).toBe(line);
  });

  it.each<[string, Source[] | null, string]>([
    ['one person waits', [sources[0]], 'Pat Quill has joined and waits under Not on air, below. Press their number, 1 to 5, to put them on air.'],
    ['one own studio waits', [sources[2]], 'Kit Vale is standing by from their own studio under Not on air, below. Press their number, 1 to 5, to put them on air.'],
    ['two wait', [sources[0], sources[2]], '2 people have joined and wait under Not on air, below. Press their number, 1 to 5, to put them on air.'],
  ])('empty stage when %s', (_what, waiting, text) => {
    const e = emptyStage({ view: view(), waiting, invitations: true, stationKey: false });
    expect([e.lead, e.runs.map((r) => r.text).join('')]).toEqual(['Nobody is on air', text]);
  });

  it('an empty room invites, and tells the station key it has no microphone', () => {
    const e = emptyStage({ view: view({ sources: [] }), waiting: [], invitations: false, stationKey: true });
    expect([e.lead, e.invite, e.stationKeyLine?.startsWith('This window is signed in with the station key')]).toEqual(['Nobody is in the room yet', false, true]);
  });

  const host = strip('k', 'Kit Vale', 'source', 3, { source: { key: 'k1', show: 'night-shift', way: 'srt', format: '', connected_ms: 0, leveller_db: 0, monitor: true } });
  it.each<[string, Partial<StudioView>, Partial<Parameters<typeof ownMicOffer>[0]>, string | null]>([
    ['a presenter is there', {}, {}, null],
    ['a preparing window', { sources: [] }, { preparing: true }, null],
    ['the station key', { sources: [] }, { kind: 'station' }, null],
    ['nobody in the room at Solo', { sources: [] }, { shown: 'solo' }, 'alone: Your voice reaches the desk from a browser tab on this computer. Open your microphone link, press Join the studio, and you are on air. Keep that tab open: it carries your voice.'],
    ['above Solo without the right to change the step', { sources: [], step: { ...makeView().step!, may_change: false } }, { shown: 'guests' }, null],
    ['an own studio on air', { sources: [host] }, {}, 'beside: Join to talk to Kit Vale or to hear a cue. Joining puts you on air.'],
    ['two own studios on air, automation', { sources: [host, { ...host, identity: 'j', name: 'Jo', slot: 4 }], mode: 'auto' }, {}, 'beside: Join to talk to the hosts or to hear a cue. You join open to the room.'],
  ])('the own-microphone offer when %s', (_what, v, f, said) => {
    const offer = ownMicOffer({ view: view(v), preparing: false, kind: 'staff', shown: 'callers', ...f });
    expect(offer ? `${offer.kind}: ${offer.kind === 'beside' ? offer.sentence : offer.text}` : null).toBe(said);
  });

  it('counts people in the room and callers waiting without a strip, not own studios', () => {
    const v = view({ sources: [sources[0], sources[2], strip('c', 'Sam', 'caller', 4, { present: false })] });
    expect(peopleIn(v)).toBe(2);
  });
});

describe('playout and listeners', () => {
  it.each<[string, Partial<StudioView>, number, string, string, boolean]>([
    ['no desk', { desk: desk({ reachable: false }) }, 0, 'fault', 'the desk is not answering', false],
    ['connected, the desk holds the air', {}, 2000, 'standby', 'SRT connected 0:03', false],
    ['connected, automation', { mode: 'auto' }, 0, 'onAir', 'Auto · the log · SRT connected 0:01', false],
    ['lost', { desk: desk({ playout: { connected: false, for_ms: 65_000 } }) }, 0, 'playoutDown', 'SRT link lost 1:05 ago · room alive', true],
    ['never connected', { desk: desk({ playout: { connected: false, for_ms: null } }) }, 0, 'playoutDown', 'never connected · room alive', true],
  ])('%s', (_what, v, since, chip, line, restart) => {
    expect(playoutPanel(view(v), since)).toEqual({ chip, line, restart });
  });

  it.each<[string, StudioView['audience'], string, string]>([
    ['an old station', null, '—', 'This station’s control plane is too old to count listeners. Update it.'],
    ['not counted', { listeners: null, by_mount: [], edges: false, error: 'the listener process is down' }, '—', 'Not counted: the listener process is down.'],
    ['no answer yet', { listeners: null, by_mount: [], edges: false, error: null }, '—', 'Waiting for the first answer from the listener process.'],
    ['one', { listeners: 1, by_mount: [], edges: false, error: null }, '1 listener now', 'on the station’s stream'],
    ['many, by mount', { listeners: 1234, by_mount: [{ mount: '//live', listeners: 1200 }, { mount: '/aac', listeners: 34 }], edges: false, error: null }, '1,234 listeners now', 'live 1,200 · aac 34'],
  ])('listeners: %s', (_what, audience, figure, line) => {
    const a = audienceFacts(view({ audience }));
    expect([a.figure, a.lines[0]]).toEqual([figure, line]);
  });
});

describe('the tile', () => {
  const ctx = (v: StudioView, extra: Partial<TileContext> = {}): TileContext => ({
    view: v, since: 0, stepInForce: 'callers', shown: 'callers', preparing: false, talking: [], ownIdentity: 'presenter-me-accpat',
    showName: (slug) => (slug === 'night-shift' ? 'Night Shift' : slug), ...extra,
  });
  const own = (extra: Partial<NonNullable<Source['source']>> = {}, s: Partial<Source> = {}) =>
    strip('kit', 'Kit Vale', 'source', 3, { source: { key: 'k1', show: 'night-shift', way: 'icecast', format: 'MP3 128k', connected_ms: 65_000, leveller_db: 0, monitor: false, ...extra }, ...s });

  it('an own studio on Icecast at Callers: role, monitor chip, link line, the late line, Talk off', () => {
    const t = sourceTile(own(), ctx(view()));
    expect(t.role).toBe('Own studio · Icecast · Night Shift');
    expect([...t.chips, t.monitor!].map((c) => c.word ?? c.chip)).toEqual(['onAir', 'Monitor not open']);
    expect(t.monitor!.tip).toBe('Nobody has their monitor link open. They hear nothing from the station, and Talk is off. Their software sends MP3 128k.');
    expect(t.link.text).toBe('Icecast · steady 1:05 · about 2 s behind');
    expect(t.extra).toEqual(['Callers will hear Kit about 2 s late. Use SRT for a show with callers.']);
    expect([t.keys.talk.disabled, t.keys.talk.tip]).toEqual([true, 'Kit Vale’s monitor link is not open, so they would not hear you.']);
    expect(t.twoPress?.name).toBe('Disconnect Kit Vale');
  });

  it('the leveller’s line takes the place of the late line', () => {
    expect(sourceTile(own({ leveller_db: -12 }), ctx(view())).extra[0]).toMatch(/^Too loud/);
  });

  it('the window’s own presenter tile reads Leave; another presenter’s End pass', () => {
    const mine = sourceTile(strip('presenter-me-accpat', 'Pat Quill', 'presenter', 1), ctx(view()));
    expect([mine.twoPress?.label, mine.twoPress?.armedName, mine.link.text]).toEqual(['Leave', 'Press again to leave the room', 'You’re in the room · linked']);
    const other = sourceTile(strip('dj-1', 'Dee', 'dj', 2), ctx(view()));
    expect([other.twoPress?.label, other.twoPress?.name, other.link.text, other.hearing]).toEqual(['End pass', 'End pass for Dee', 'Linked · in the room', 'Hears the programme']);
  });

  it('a guest who left: degraded, the time away, and their place kept', () => {
    const t = sourceTile(strip('g', 'Ria', 'guest', 2, { present: false, away_ms: 4_000 }), ctx(view(), { since: 1_000 }));
    expect([t.link.chip?.chip, t.link.text]).toEqual(['linkDegraded', 'left the room 0:05 ago · kept 30 s']);
    expect(t.extra).toEqual(['Left the room 0:05 ago; their place on the desk is kept for 30 s.']);
  });

  it('a caller: name on air, role, line and note, Drop', () => {
    const c = strip('c1', 'Sam Smith', 'caller', 4, { on_air: false, caller: { name_on_air: 'Sam from Leeds', sent: true, taken: false, line: 'Line 2', note: 'bins' } });
    const t = sourceTile(c, ctx(view(), { shown: 'full', stepInForce: 'full' }));
    expect([t.name, t.role, t.extra[0], t.twoPress?.label, t.chips[0].chip]).toEqual(['Sam from Leeds', 'Caller · sent by the screener', 'Line 2 · bins', 'Drop', 'ready']);
  });

  it('keys: caps by strip, lit by state, all off in a preparing window', () => {
    const t = sourceTile(strip('g', 'Ria', 'guest', 2, { cue: true, mute: true }), ctx(view(), { talking: ['g'] }));
    expect(Object.values(t.keys).map((k) => `${k.label} ${k.cap} ${k.lit}`)).toEqual(['On 2 true', 'Cue W true', 'Talk S true', 'Mute X true']);
    expect(t.chips.map((c) => c.chip)).toEqual(['muted', 'talk']);
    const off = sourceTile(strip('g', 'Ria', 'guest', 2), ctx(view(), { preparing: true }));
    expect(Object.values(off.keys).every((k) => k.disabled && k.tip === 'Off while this window is preparing. Switch it to Live first.')).toBe(true);
  });

  it('a presenter at Solo has nobody to talk to', () => {
    const t = sourceTile(strip('p', 'Pat', 'presenter', 1), ctx(view(), { shown: 'solo' }));
    expect([t.keys.talk.disabled, t.keys.talk.tip]).toEqual([true, 'Talk needs someone to talk to. It comes with Guests.']);
  });
});

describe('the toast', () => {
  const base = (extra: Partial<ToastFacts> = {}): ToastFacts => ({
    offNote: null, note: null, view: view(), now: 100_000, dismissed: [], preparing: false, ...extra,
  });
  const notice = (id: string, at: number, kind = 'x') => ({ id, surface: 'desk' as const, kind, at_ms: at, tone: 'good', title: id, message: '' });
  const down = { now_ms: 100_000, desk: desk({ playout: { connected: false, for_ms: 61_000 } }) };
  const gone = { sources: [strip('r', 'Ria Moss', 'guest', 2, { present: false })] };

  it.each<[string, Partial<ToastFacts>, string | null]>([
    ['the step note first', { offNote: { feature: 'dump', title: 'Dump is off at Guests', message: '', until: 0 }, note: { id: 1, tone: 'good', title: 'Saved', message: '', until: 0 }, view: view(down) }, 'Dump is off at Guests'],
    ['then the studio note', { note: { id: 1, tone: 'good', title: 'Saved', message: '', until: 0 }, view: view(down) }, 'Saved'],
    ['then playout down', { view: view({ ...down, ...gone }) }, 'Playout down · room alive'],
    ['then a degraded source on air', { view: view({ ...gone, notices: [notice('n', 99_000)] }) }, 'Ria Moss left the room'],
    ['a degraded source kept on gives way to the notice', { view: view({ ...gone, notices: [notice('n', 99_000)] }), dismissed: ['degraded:r'] }, 'n'],
    ['the newest desk notice', { view: view({ notices: [notice('a', 90_000), notice('b', 95_000)] }) }, 'b'],
    ['not one dismissed here', { view: view({ notices: [notice('a', 90_000), notice('b', 95_000)] }), dismissed: ['b'] }, 'a'],
    ['not one 20 s old', { view: view({ notices: [notice('a', 80_000)] }) }, null],
    ['not a caller ready', { view: view({ notices: [notice('a', 99_000, 'caller.ready')] }) }, null],
    ['nothing', {}, null],
  ])('%s', (_what, f, title) => {
    expect(deskToast(base(f))?.title ?? null).toBe(title);
  });

  it('says how long playout has been down, and offers no restart in a preparing window', () => {
    const t = deskToast(base({ view: view(down), now: 102_000 }));
    expect(t?.message).toBe('SRT to Liquidsoap dropped 1:03 ago. Listeners hear nothing of the room; the room keeps talking and its sources say OPEN.');
    expect(t?.kind === 'playout' && t.restart).toBe(true);
    const p = deskToast(base({ view: view(down), preparing: true }));
    expect(p?.kind === 'playout' && p.restart).toBe(false);
  });
});

describe('desk commands', () => {
  let station: FakeStation;
  beforeEach(() => {
    station = fakeStation();
    runStationResets();
    account.me = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat', username: 'pat' }, preparing: false };
    applyView(makeView('callers', { station: 'Last view' }));
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each<[string, { status: number; body?: unknown }]>([
    ['a 204', { status: 204 }],
    ['an empty body', { status: 200, body: '' }],
    ['a body that is not JSON', { status: 200, body: '<html>' }],
    ['an object without sources', { status: 200, body: { ok: true } }],
  ])('%s is not applied: the last view stays', async (_what, answer) => {
    station.answer = () => answer;
    expect(await deskCommand({ op: 'dump' })).toBe(true);
    expect(studio.view?.station).toBe('Last view');
    expect(studio.note).toBeNull();
  });

  it('a view is applied', async () => {
    station.answer = () => ({ status: 200, body: makeView('callers', { station: 'New view' }) });
    await deskCommand({ op: 'on_air', identity: 'guest-ria', on: false });
    expect(studio.view?.station).toBe('New view');
  });

  it('a refusal says "Not done" with the station’s words and keeps the desk; a 409 reads the session again', async () => {
    station.answer = (s) => (s.path === '/api/v1/sessions/me'
      ? { status: 200, body: { ...account.me, preparing: true } }
      : { status: 409, body: { error: 'This window is preparing.' } });
    expect(await deskCommand({ op: 'mute', identity: 'guest-ria', on: true })).toBe(false);
    await settled();
    expect([studio.note?.title, studio.note?.message, studio.view?.station]).toEqual(['Not done', 'This window is preparing.', 'Last view']);
    expect(account.me?.preparing).toBe(true);
    expect(station.sent.map((s) => s.path)).toEqual(['/api/v1/desk/commands', '/api/v1/sessions/me']);
  });

  it('a link that is down: "Not done", and no session read', async () => {
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Failed to fetch');
    });
    expect(await deskCommand({ op: 'dump' })).toBe(false);
    expect([studio.note?.title, studio.note?.message, studio.view?.station]).toEqual(['Not done', 'Failed to fetch', 'Last view']);
  });
});
