import { describe, expect, it } from 'vitest';
import type { Step, StepRecord } from '../lib/records';
import { versionDifference, versionTooltip } from './appversion';
import { placeTag, tagSetting, type Box } from './paneltags';
import { clockTime, lineText, lockReason, menuLead, stepChanges, stepTooltip } from './steptexts';
import { caller, makeView, strip } from './test-views';

const record = (change: Partial<StepRecord> = {}): StepRecord => ({ ...makeView('callers').step!, ...change });

describe('the step menu’s words', () => {
  it.each<[string, StepRecord | null, string]>([
    ['no show yet', null, 'No show has been on air yet: the studio shows everything'],
    ['on air', record(), 'The step of Live from the Fern'],
    ['not on air', record({ on_air: false }), 'No show is on air: the step of Live from the Fern, the show last on air'],
  ])('tooltip, %s', (_what, r, text) => expect(stepTooltip(r)).toBe(text));

  it.each<[string, StepRecord | null, string | null, string]>([
    ['no show', null, null, 'Steps belong to a show, and no show has been on air yet, so the studio shows everything and there is no step to change. Make a show and give it an episode on the Schedule tab: a new show starts at Solo, and its step applies while it is on air.'],
    ['locked, on air, presenter known', record({ may_change: false }), 'Pat Quill', 'On air now, at Callers. Pat Quill, a producer or an admin can change the step. You can look at the whole studio without changing anything.'],
    ['locked, not on air, presenter unknown', record({ may_change: false, on_air: false }), null, 'No show is on air; the station keeps Live from the Fern’s step, Callers. The show’s presenter, a producer or an admin can change the step. You can look at the whole studio without changing anything.'],
    ['on air', record(), null, 'On air now. A step shows the parts of the studio this show uses and switches the rest off, so nothing can wait unseen.'],
    ['not on air, the next show at 22:00 London time', record({ on_air: false }), null, 'No show is on air. The station keeps the step of the show last on air until Night Shift starts at 22:00, which runs at Solo. A change here changes Live from the Fern.'],
    ['not on air, nothing next', record({ on_air: false, next: null }), null, 'No show is on air. The station keeps the step of the show last on air. A change here changes Live from the Fern.'],
  ])('lead, %s', (_what, r, presenter, text) => {
    expect(lineText(menuLead(r, 'callers', presenter, 'Europe/London'))).toBe(text);
  });

  it('puts the names in bold, and gives the next show’s start in the station’s zone', () => {
    expect(menuLead(record({ may_change: false }), 'callers', 'Pat Quill', '')[1]).toEqual({ bold: 'Pat Quill' });
    expect(clockTime(Date.UTC(2026, 6, 1, 21, 0), 'Europe/London')).toBe('22:00');
    expect(clockTime(Date.UTC(2026, 6, 1, 21, 0), 'Not/AZone')).toMatch(/^\d\d:\d\d$/);
  });

  it.each<[string, StepRecord | null, string | null, string]>([
    ['no show', null, null, 'Locked until a show has been on air: make a show with an episode on the Schedule tab (⌃5), and its step can be changed here.'],
    ['presenter known', record(), 'Pat Quill', 'Locked: only Pat Quill, a producer or an admin can change Live from the Fern’s step.'],
    ['presenter unknown', record(), null, 'Locked: only the show’s presenter, a producer or an admin can change Live from the Fern’s step.'],
  ])('lock line, %s', (_what, r, presenter, text) => expect(lockReason(r, presenter)).toBe(text));
});

describe('what a step change changes', () => {
  const texts = (from: Step, to: Step, view = makeView(from)) => {
    const c = stepChanges(from, to, view, 'Live from the Fern');
    return { heading: c.heading, lines: c.lines.map(lineText), closing: c.closing, people: c.people };
  };

  it('moving up lists each step passed, then what stays off', () => {
    expect(texts('solo', 'callers')).toEqual({
      heading: 'Moving to Callers, at once:',
      lines: [
        'Invite someone… appears on the desk, and a guest can join by link.',
        'The Not on air row and talkback appear.',
        'The call-in page opens: listeners can call from now.',
        'Callers wait in a new panel on the desk, and Dump comes on.',
        'The screener’s seat, the picture and the handover stay off.',
      ],
      closing: 'Saved to Live from the Fern. Each show keeps its own step.',
      people: false,
    });
    expect(texts('solo', 'guests').lines.at(-1)).toBe('Call-in stays closed. The screener’s seat, the picture and the handover stay off.');
    expect(texts('callers', 'full').lines).toEqual([
      'The Screener tab opens, and its seat can be taken.',
      'The picture can be switched, and the next DJ can be invited.',
    ]);
  });

  it('moving down on air names who waits and who stays, in order', () => {
    const view = makeView('full', {
      sources: [
        strip('pat', 'Pat Quill', 'presenter', 1), strip('ria', 'Ria Moss', 'guest', 2),
        strip('c1', 'Jo', 'caller', 4), strip('dj', 'Kit Vale', 'dj', 3),
      ],
      callers: [
        caller('c2', 'Sam from Leeds', { name_on_air: 'Sam' }), caller('c3', 'Viv'), caller('c4', 'Al'),
        caller('c5', 'Cued', { cue: true }), caller('c1', 'Jo', { slot: 4, on_air: true }),
      ],
    });
    const c = stepChanges('full', 'solo', view, 'Live from the Fern');
    expect(c.lines.map(lineText)).toEqual([
      'The Screener tab closes, and its seat cannot be taken. The picture is held on the slate, and the handover goes off.',
      'The call-in page says the lines are closed.',
      'Sam, Viv and Al are waiting: they are told the lines have closed.',
      'Invite someone… and the Not on air row go: no guest can join by link.',
      'Jo stays on strip 4 until you drop the call, and Ria Moss stays until you end their pass, and Kit Vale stays until you end their pass. Nobody new can join.',
      'Dump goes off.',
    ]);
    expect(c.lines[2]).toEqual([{ bold: 'Sam' }, ', ', { bold: 'Viv' }, ' and ', { bold: 'Al' }, ' are waiting: they are told the lines have closed.']);
    expect(c.people).toBe(true);
  });

  it('moving down off air names nobody, and crosses only the gates it crosses', () => {
    const view = makeView('callers');
    view.step = { ...view.step!, on_air: false };
    expect(texts('callers', 'guests', view)).toEqual({
      heading: 'Moving to Guests:',
      lines: ['The call-in page says the lines are closed.', 'Dump goes off.'],
      closing: 'Saved to Live from the Fern. Each show keeps its own step.',
      people: false,
    });
    expect(texts('callers', 'guests').lines[1]).toBe('Sam from Leeds is waiting: they are told the lines have closed.');
  });
});

describe('the app version', () => {
  it.each<[string | null, string, { short: string; long: string } | null]>([
    [null, 'This studio app is Quillfern 1.1.0.', null],
    ['1.1.0', 'This studio app is Quillfern 1.1.0.\nThe station runs the same version.', null],
    ['1.1.0-rc2', 'This studio app is Quillfern 1.1.0.\nThe station runs 1.1.0-rc2, the same release.', null],
    ['1.0.4', 'This studio app is Quillfern 1.1.0.\nThe station runs 1.0.4, older than this app: what it does not have yet is hidden or switched off here.', { short: '≠ 1.0.4', long: ' · station 1.0.4' }],
    ['1.1.2-beta', 'This studio app is Quillfern 1.1.0.\nThe station runs 1.1.2-beta, newer than this app: update the app to use everything there.', { short: '≠ 1.1.2', long: ' · station 1.1.2-beta' }],
    ['2.0.1', 'This studio app is Quillfern 1.1.0.\nThe station runs 2.0.1, a different major version: some screens may not work until the two match.', { short: '≠ 2.0.1', long: ' · station 2.0.1' }],
    ['nightly', 'This studio app is Quillfern 1.1.0.\nThe station runs nightly.', null],
  ])('station %s', (station, tooltip, difference) => {
    expect(versionTooltip('1.1.0', station)).toBe(tooltip);
    expect(versionDifference('1.1.0', station)).toEqual(difference);
  });
});

describe('panel tags', () => {
  it.each<[string, boolean, string[], boolean]>([
    ['', false, [], false],
    ['?panel=all', true, ['all'], false],
    ['?panel=studio.step,%20studio.frame', false, ['studio.step', 'studio.frame'], false],
    ['?audit=1', true, [], true],
  ])('%s', (search, all, names, audit) => {
    const s = tagSetting(search);
    expect([s.all, [...s.names], s.audit]).toEqual([all, names, audit]);
  });

  const box = (left: number, top: number, right: number, bottom: number): Box => ({ left, top, right, bottom });
  const view = box(0, 0, 1000, 800);
  const panel = box(100, 100, 600, 400);
  const title = box(110, 110, 200, 130);
  const size = { width: 150, height: 16 };
  it('goes beside the title, or on its left when a control stands beside it', () => {
    expect(placeTag(title, panel, size, [], view)).toEqual({ box: box(206, 112, 356, 128), covers: [] });
    const right = box(310, 110, 400, 130);
    const close = { box: box(410, 105, 480, 135), name: 'button “Close”' };
    expect(placeTag(right, panel, size, [close], view)).toEqual({ box: box(154, 112, 304, 128), covers: [] });
  });

  it('goes above the title, then to the panel’s corner, and says what it covers when every place covers something', () => {
    const edge = box(0, 110, 90, 130);
    const button = { box: box(95, 110, 400, 130), name: 'button “Desk”' };
    // Left is off screen and right is taken: above the title.
    expect(placeTag(edge, box(0, 100, 600, 400), size, [button], view)?.box).toEqual(box(0, 92, 150, 108));
    // With a control above it too, below it; with one there as well, a row further down
    // (a tag placed before counts as much as a control); with both rows taken, the panel's top right corner.
    const above = { box: box(0, 80, 200, 100), name: 'button “Up”' };
    expect(placeTag(edge, box(0, 100, 600, 400), size, [button, above], view)?.box).toEqual(box(0, 132, 150, 148));
    const below = { box: box(0, 130, 200, 150), name: 'button “Down”' };
    expect(placeTag(edge, box(0, 100, 600, 400), size, [button, above, below], view)?.box).toEqual(box(0, 150, 150, 166));
    const tag = { box: box(0, 150, 150, 185), name: 'tag “desk.clock”' };
    expect(placeTag(edge, box(0, 100, 600, 400), size, [button, above, below, tag], view)?.box).toEqual(box(446, 102, 596, 118));
    const everywhere = { box: box(0, 0, 1000, 800), name: 'button “Big”' };
    expect(placeTag(title, panel, size, [everywhere], view)).toEqual({ box: box(206, 112, 356, 128), covers: ['button “Big”'] });
    expect(placeTag(title, panel, size, [], box(0, 0, 50, 50))).toBeNull();
  });

  it('never lies over a tag placed before: it takes a place over a control instead, or finds no room', () => {
    const everywhere = { box: box(0, 0, 1000, 800), name: 'button “Big”' };
    const tagRight = box(200, 105, 360, 135);
    expect(placeTag(title, panel, size, [everywhere], view, [tagRight])).toEqual({ box: box(50, 132, 200, 148), covers: ['button “Big”'] });
    expect(placeTag(title, panel, size, [], view, [box(0, 0, 1000, 800)])).toBeNull();
  });
});
