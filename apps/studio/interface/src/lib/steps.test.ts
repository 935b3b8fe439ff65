import { describe, expect, it } from 'vitest';
import type { Step, StudioView } from './records';
import { FEATURES, featureOn, shownStep, stepGate, stepNote, stepOfView, type Feature, type GatedAction } from './steps';

/** Just enough of a view for the step rules. */
function view(step: unknown, extra: Partial<StudioView> = {}): StudioView {
  return {
    step: step === null ? null : { step, show: { name: 'Night Shift', slug: 'night-shift' }, on_air: true, may_change: true, next: null },
    sources: [], callers: [], ...extra,
  } as unknown as StudioView;
}

describe('the step in force', () => {
  it.each<[string, StudioView | null, boolean, Step, Step]>([
    ['no view yet', null, false, 'full', 'full'],
    ['a view without a step record', view(null), false, 'full', 'full'],
    ['a step this app does not know', view('crowd'), false, 'full', 'full'],
    ['solo', view('solo'), false, 'solo', 'solo'],
    ['callers, everything shown', view('callers'), true, 'callers', 'full'],
  ])('%s: in force %s, shown %s', (_what, v, showAll, inForce, shown) => {
    expect(stepOfView(v)).toBe(inForce);
    expect(shownStep(v, showAll)).toBe(shown);
  });
});

describe('feature gates', () => {
  // Which features are on at each step, read off the gates table.
  const on: Record<Step, Feature[]> = {
    solo: [],
    guests: ['waiting', 'invite', 'talk-rule'],
    callers: ['waiting', 'invite', 'talk-rule', 'delay', 'dump'],
    full: Object.keys(FEATURES) as Feature[],
  };
  it.each(Object.entries(on))('at %s', (step, features) => {
    const found = (Object.keys(FEATURES) as Feature[]).filter((f) => featureOn(f, step as Step));
    expect(found.sort()).toEqual([...features].sort());
  });
});

describe('the step gate', () => {
  const callerOnStrip = { sources: [{ role: 'caller' }] } as unknown as Partial<StudioView>;
  const callerOnAirInQueue = { callers: [{ on_air: true }] } as unknown as Partial<StudioView>;
  it.each<[string, GatedAction, Step, boolean, Partial<StudioView>, string | null]>([
    ['the Screener tab at Callers', { type: 'tab', tab: 'screener' }, 'callers', false, {}, 'screener-tab'],
    ['the chat key at Solo', { type: 'tab', tab: 'chat' }, 'solo', false, {}, 'screener-tab'],
    ['the Screener tab while everything is shown', { type: 'tab', tab: 'screener' }, 'solo', true, {}, null],
    ['the Carts tab at Solo', { type: 'tab', tab: 'carts' }, 'solo', false, {}, null],
    ['Dump at Guests', { type: 'dump' }, 'guests', false, {}, 'dump'],
    ['Dump at Guests, everything shown: acting follows the step in force', { type: 'dump' }, 'guests', true, {}, 'dump'],
    ['arming Dump at Solo', { type: 'arm', what: 'dump' }, 'solo', false, {}, 'dump'],
    ['arming a fade at Solo', { type: 'arm', what: 'fade-all' }, 'solo', false, {}, null],
    ['Dump at Callers', { type: 'dump' }, 'callers', false, {}, null],
    ['Drop at Guests with nobody to drop', { type: 'drop' }, 'guests', false, {}, 'drop'],
    ['Drop at Guests with a caller on a strip', { type: 'drop' }, 'guests', false, callerOnStrip, null],
    ['arming Drop at Solo with a queued caller on air', { type: 'arm', what: 'drop' }, 'solo', false, callerOnAirInQueue, null],
    ['talk to the screener at Callers', { type: 'talk-seat', held: true }, 'callers', false, {}, 'talk-screener'],
    ['letting go of talk to the screener at Callers', { type: 'talk-seat', held: false }, 'callers', false, {}, null],
    ['the handover at Callers', { type: 'handover' }, 'callers', false, {}, 'handover'],
    ['the picture at Full', { type: 'picture' }, 'full', false, {}, null],
    ['the picture at Guests, everything shown', { type: 'picture' }, 'guests', true, {}, 'picture'],
    ['taking a caller at Callers', { type: 'take-caller' }, 'callers', false, {}, null],
    ['taking a caller at Guests', { type: 'take-caller' }, 'guests', false, {}, 'take-caller'],
    ['taking a caller at Full (the screener sends them)', { type: 'take-caller' }, 'full', false, {}, 'take-caller'],
    ['taking a caller at Callers, everything shown', { type: 'take-caller' }, 'callers', true, {}, 'take-caller'],
    ['anything else at Solo', { type: 'cart' }, 'solo', false, {}, null],
  ])('%s', (_what, action, step, showAll, extra, refused) => {
    expect(stepGate(action, view(step, extra), showAll)).toBe(refused);
  });
});

describe('step notes', () => {
  it.each<[Parameters<typeof stepNote>[0], Step, string | null, string | null]>([
    ['screener-tab', 'solo', 'The Screener tab is off at Solo', 'This show runs at Solo, so nobody is on the phones. The Screener tab comes with Full.'],
    ['dump', 'guests', 'Dump is off at Guests', 'This show runs at Guests, so there is nothing for Dump to do. It comes on at Callers.'],
    ['talk-screener', 'callers', 'Talk to the screener is off at Callers', "This show runs at Callers, so the screener's seat is empty. It comes with Full."],
    ['picture', 'guests', 'The picture is held on the slate at Guests', 'This show runs at Guests, so the slate holds the picture. Switching it comes with Full.'],
    ['take-caller', 'guests', 'Taking a caller is off at Guests', 'This show runs at Guests, so the lines are closed. Call-in comes with Callers.'],
    ['take-caller', 'full', null, null],
  ])('%s at %s', (feature, step, title, message) => {
    const note = stepNote(feature, step);
    expect(note?.title ?? null).toBe(title);
    expect(note?.message ?? null).toBe(message);
  });
});
