import { describe, expect, test } from 'vitest';
import type { ScheduledEpisode, Show } from '../lib/records';
import { instantOf, stationTimeText } from '../lib/zone';
import { buildBlocks, clashesOf, movedText, episodeMinutes, onAirOf, type Block } from './blocks';
import { accessibleName, gridEvents } from './events';
import { foldLayout, lanesAllowed } from './fold';
import { toastMs } from './texts';
import {
  dayHours, gridText, lengthText, lengthWords, noonOf, weekOf, weekRange,
} from './week';

const HOUR = 3_600_000;

describe('weeks and day lengths in the station zone', () => {
  test.each([
    // zone, an instant's wall date, the Monday, day lengths Monday to Sunday
    ['Europe/London', '2026-03-29', '2026-03-23', [24, 24, 24, 24, 24, 24, 23]],
    ['Europe/London', '2026-10-25', '2026-10-19', [24, 24, 24, 24, 24, 24, 25]],
    // Cairo's Friday of the change starts at 01:00 and is 23 h; Thursday stays 24 h.
    ['Africa/Cairo', '2026-04-24', '2026-04-20', [24, 24, 24, 24, 23, 24, 24]],
    // Santiago goes back at midnight: the Saturday runs to a doubled 23:00, so it is 25 h.
    ['America/Santiago', '2026-04-04', '2026-03-30', [24, 24, 24, 24, 24, 25, 24]],
  ])('%s around %s', (zone, date, monday, hours) => {
    const week = weekOf(noonOf(date, zone), zone);
    expect(week.monday).toBe(monday);
    expect(week.midnights).toHaveLength(8);
    expect([0, 1, 2, 3, 4, 5, 6].map((d) => dayHours(week, d))).toEqual(hours);
  });

  test('Cairo\'s Friday of the change starts at the gap\'s end', () => {
    const week = weekOf(noonOf('2026-04-24', 'Africa/Cairo'), 'Africa/Cairo');
    expect(stationTimeText(week.midnights[4], 'Africa/Cairo')).toBe('2026-04-24T01:00:00+03:00[Africa/Cairo]');
  });

  test.each([
    [24, '24 h'], [23, '23 h · clocks go forward'], [25, '25 h · clocks go back'],
  ])('%i hours read "%s"', (h, text) => expect(lengthText(h)).toBe(text));

  test.each([
    ['2026-03-29', 20 * 60, 'Europe/London', '2026-03-29T20:00:00+01:00[Europe/London]'],
    // A skipped 01:30 is read with the offset from before: 02:30 BST.
    ['2026-03-29', 90, 'Europe/London', '2026-03-29T02:30:00+01:00[Europe/London]'],
    // A doubled 01:30 is its first occurrence.
    ['2026-10-25', 90, 'Europe/London', '2026-10-25T01:30:00+01:00[Europe/London]'],
  ])('station time of %s %i in %s', (date, minutes, zone, text) => {
    expect(stationTimeText(instantOf(date, minutes, zone), zone)).toBe(text);
  });

  test.each([
    ['2026-03-03', '2026-03-09', '3 – 9 March 2026'],
    ['2026-02-28', '2026-03-06', '28 February – 6 March 2026'],
    ['2025-12-29', '2026-01-04', '29 December 2025 – 4 January 2026'],
  ])('range %s to %s', (a, b, text) => expect(weekRange(a, b)).toBe(text));

  test.each([[45, '45 min'], [120, '2 h'], [65, '1 h 05'], [60, '1 h']])('%i minutes read "%s"', (m, t) => expect(lengthWords(m)).toBe(t));

  test('a block from 00:00 to 04:00 on the spring Sunday is three hours of the grid', () => {
    const zone = 'Europe/London';
    const week = weekOf(noonOf('2026-03-29', zone), zone);
    const start = instantOf('2026-03-29', 0, zone);
    const end = instantOf('2026-03-29', 240, zone);
    expect([gridText(week, 6, start), gridText(week, 6, end)]).toEqual(['2026-03-29T00:00:00', '2026-03-29T03:00:00']);
  });
});

// ---- Blocks ------------------------------------------------------------------------------

const SHOW = (slug: string, extra: Partial<Show> = {}): Show => ({
  slug, name: slug.toUpperCase(), description: '', tags: [], explicit: false, colour_slot: 1, layout: 'poster', step: 'solo',
  presenter: 'Pat', contact: '', links: [], commercial_music: false, presenter_account: null, rule: null, rule_words: null,
  next_on: { on: null, start: null, minutes: null }, cards: { alt: '' }, ...extra,
});

function ep(id: string, slug: string, startMs: number, minutes: number | null, extra: Partial<ScheduledEpisode['episode']> = {},
  resolved: ScheduledEpisode['resolved'] = {}): ScheduledEpisode {
  return {
    episode: { id, air_at: startMs / 1000, minutes, number: Number(id.replace(/\D/g, '')) || 1, title: null, aired_at: null, ...extra },
    series: { number: 1 }, show: { slug }, resolved: { slug, show: slug.toUpperCase(), ...resolved },
  };
}

function build(zone: string, date: string, episodes: ScheduledEpisode[], more: Partial<Parameters<typeof buildBlocks>[0]> = {}) {
  const week = weekOf(noonOf(date, zone), zone);
  const slugs = [...new Set(episodes.map((e) => e.show.slug))];
  return {
    week,
    blocks: buildBlocks({
      episodes, dates: null, shows: slugs.map((s) => SHOW(s)), clocks: [], hours: [], defaultClock: null, zone, week,
      now: week.midnights[0] - 7 * 24 * HOUR, ...more,
    }),
  };
}

describe('blocks', () => {
  test.each([
    // resolved episode, episode, resolved rule, resolved slot → minutes
    [{ episode: { minutes: 30 } }, 45, 30],
    [{}, 45, 45],
    [{ rule: { start: 0, minutes: 90 } }, null, 90],
    [{ slot: { weekday: 1, start: 0, minutes: 75 } }, null, 75],
    [{}, null, 60],
  ])('length fallbacks %#', (resolved, own, minutes) => {
    const e = ep('e1', 'a', 0, own as number | null, {}, resolved as ScheduledEpisode['resolved']);
    expect(episodeMinutes(e)).toBe(minutes);
  });

  const zone = 'Europe/London';
  test.each([
    ['fills a rule date on another date', { occurrence: '2026-03-03' }, {}, '2026-03-04', 20 * 60, 'was Tue 3 Mar'],
    ['fills its date at another time', { occurrence: '2026-03-03' }, { rule: { start: 20 * 60, minutes: 60 } }, '2026-03-03', 21 * 60, 'was 20:00'],
    ['where the rule puts it', { occurrence: '2026-03-03' }, { rule: { start: 20 * 60, minutes: 60 } }, '2026-03-03', 20 * 60, null],
    ['a slot\'s weekday, another time', {}, { slot: { weekday: 2, start: 20 * 60, minutes: 60 } }, '2026-03-03', 19 * 60, 'was 20:00'],
    ['another weekday than the slot\'s', {}, { slot: { weekday: 2, start: 20 * 60, minutes: 60 } }, '2026-03-05', 20 * 60, 'was Tue 20:00'],
  ])('moved text: %s', (_, episode, resolved, date, minutes, text) => {
    const start = instantOf(date, minutes, zone);
    const e = ep('e1', 'a', start, 60, episode, resolved as ScheduledEpisode['resolved']);
    expect(movedText(e, start, zone)).toBe(text);
  });

  test('automation from 22:00 to 06:00 with a clock change at midnight: two blocks named after their clocks', () => {
    const date = '2026-03-04';
    const hours = [
      ...[22, 23].map((hour) => ({ weekday: 2, hour, clock: 'late' })),
      ...[0, 1, 2, 3, 4, 5].map((hour) => ({ weekday: 3, hour, clock: 'night' })),
    ];
    const episodes = [
      ep('e1', 'a', instantOf('2026-03-04', 0, zone), 22 * 60),
      ep('e2', 'b', instantOf('2026-03-05', 6 * 60, zone), 18 * 60),
    ];
    const { blocks } = build(zone, date, episodes, {
      hours, clocks: [{ id: 'late', name: 'Late mix' }, { id: 'night', name: 'Night' }], defaultClock: 'day',
    });
    const auto = blocks.filter((b) => b.kind === 'automation' && b.start >= instantOf('2026-03-04', 22 * 60, zone) && b.end <= instantOf('2026-03-05', 6 * 60, zone));
    expect(auto.map((b) => [stationTimeText(b.start, zone).slice(11, 16), stationTimeText(b.end, zone).slice(11, 16), b.clock]))
      .toEqual([['22:00', '00:00', 'Late mix'], ['00:00', '06:00', 'Night']]);
    // An unknown clock id reads "Automation".
    expect(blocks.some((b) => b.kind === 'automation' && b.clock === 'Automation')).toBe(true);
  });

  test.each([
    // A clock that starts at 20:00 wall time starts there, not on the epoch's hour (20:30 in Kolkata, 20:15 in Kathmandu).
    ['Asia/Kolkata'], ['Asia/Kathmandu'], ['Australia/Adelaide'],
  ])('automation in %s is cut where the wall clock shows the hour', (z) => {
    const date = '2026-07-08';
    const hours = Array.from({ length: 24 }, (_, hour) => ({ weekday: 2, hour, clock: hour >= 20 ? 'eve' : 'day' }));
    const { blocks } = build(z, date, [], { zone: z, hours, clocks: [{ id: 'eve', name: 'Evening' }, { id: 'day', name: 'Day' }] });
    const wed = blocks.filter((b) => b.kind === 'automation' && b.day === 2);
    expect(wed.map((b) => [stationTimeText(b.start, z).slice(11, 16), b.clock])).toEqual([['00:00', 'Day'], ['20:00', 'Evening']]);
  });

  test('two shows from 19:00 and 20:00 until 22:00: the later is on air; two at 20:00 tie', () => {
    const d = '2026-03-04';
    const at = (m: number) => instantOf(d, m, zone);
    const { blocks } = build(zone, d, [ep('e1', 'early', at(19 * 60), 180), ep('e2', 'late', at(20 * 60), 120)]);
    const shows = blocks.filter((b) => b.kind === 'episode');
    expect(shows.every((b) => b.conflict)).toBe(true);
    expect(onAirOf(shows)).toEqual({ block: shows.find((b) => b.slug === 'late'), tie: false });
    expect(clashesOf(shows[0], blocks).map((c) => c.minutes)).toEqual([120]);
    const tie = build(zone, d, [ep('e1', 'a', at(20 * 60), 60), ep('e2', 'b', at(20 * 60), 60)]).blocks.filter((b) => b.kind === 'episode');
    expect(onAirOf(tie).tie).toBe(true);
  });
});

// ---- The fold layout ----------------------------------------------------------------

describe('the fold layout', () => {
  const zone = 'Europe/London';
  const d = '2026-03-04';
  const at = (m: number) => instantOf(d, m, zone);
  const three = () => build(zone, d, [ep('e1', 'a', at(20 * 60), 60), ep('e2', 'b', at(20 * 60), 60), ep('e3', 'c', at(20 * 60), 60)]);

  test('three clashing in a narrow column: one open, two tabs and a "+2" marker that opens the day', () => {
    const { blocks, week } = three();
    const layout = foldLayout(blocks, { midnights: week.midnights, view: 'week', columnRem: 12, selected: null, now: 0 });
    expect(layout.segments.map((s) => s.mode).sort()).toEqual(['open', 'tab', 'tab']);
    expect(layout.markers).toHaveLength(1);
    expect(layout.markers[0].hidden).toHaveLength(2);
    const events = gridEvents({ blocks, layout, week, zone, view: 'week', selected: null, now: 0, openDay: -1 });
    const marker = events.find((e) => e.id.startsWith('more:'))!;
    expect(marker.extendedProps.html).toContain('+2');
    expect(marker.extendedProps.label).toMatch(/^2 more shows at this time: .+ and .+\. Press to open the day\.$/);
    // A count marker is never dragged (a tab is kept from a drag by the grid, as the browser suite shows).
    expect(events.filter((e) => e.classNames.includes('count')).every((e) => !e.editable)).toBe(true);
  });

  test('a folded block of one day is one event under its own id and moves whatever its fold; one that crosses midnight is one event a day and stays', () => {
    const { blocks, week } = build(zone, d, [
      ep('e1', 'a', at(20 * 60), 60), ep('e2', 'b', at(20 * 60), 60), ep('e3', 'c', at(20 * 60), 60),
      ep('e4', 'd', at(23 * 60), 120), ep('e5', 'e', at(23 * 60), 45),
    ]);
    const layout = foldLayout(blocks, { midnights: week.midnights, view: 'week', columnRem: 12, selected: null, now: 0 });
    const events = gridEvents({ blocks, layout, week, zone, view: 'week', selected: null, now: 0, openDay: -1 });
    const seen = events.filter((e) => e.id.startsWith('ep:')).map((e) => [e.id, e.classNames.find((c) => c === 'tab' || c === 'away') ?? 'shown', e.editable]);
    // e1 and e2 are folded away under the "+2" marker; e4's part in front of
    // e5 is a part all the same. Whether one moves does not follow its fold
    // (the grid keeps presses on tabs from the component).
    expect(seen.sort()).toEqual([
      ['ep:e1', 'away', true], ['ep:e2', 'away', true], ['ep:e3', 'shown', true],
      ['ep:e4@2', 'shown', false], ['ep:e4@3', 'shown', false], ['ep:e5', 'tab', true],
    ]);
  });

  test('in the Day view the three stand in lanes', () => {
    const { blocks, week } = three();
    const layout = foldLayout(blocks, { midnights: week.midnights, view: 'day', columnRem: 12, selected: null, now: 0 });
    expect(layout.segments.map((s) => [s.mode, s.column, s.columns])).toEqual([['lane', 0, 3], ['lane', 1, 3], ['lane', 2, 3]]);
    expect(layout.markers).toEqual([]);
  });

  test.each([
    ['week', 30, 3, true], ['week', 29.9, 3, false], ['week', 20, 2, true], ['day', 5, 6, true],
  ] as const)('the 10 rem rule: %s view, %f rem, %i columns → lanes %s', (view, rem, columns, ok) => {
    expect(lanesAllowed({ view, columnRem: rem }, columns)).toBe(ok);
  });

  test.each([
    // selected, now → the open one
    [null, 0, 'ep:e3'],
    ['ep:e1', 0, 'ep:e1'],
    [null, 'on air', 'ep:e2'],
  ])('front-to-back: selected %s, now %s → %s open', (selected, now, open) => {
    const { blocks, week } = build(zone, d, [
      ep('e1', 'a', at(19 * 60), 180), ep('e2', 'b', at(19 * 60 + 30), 150), ep('e3', 'c', at(20 * 60), 120),
    ]);
    const nowMs = now === 'on air' ? at(19 * 60 + 40) : 0;
    const layout = foldLayout(blocks, { midnights: week.midnights, view: 'week', columnRem: 12, selected, now: nowMs });
    expect(layout.segments.find((s) => s.mode === 'open')?.block.id).toBe(open);
  });

  test('selections that leave and enter two clusters lay out and name each as a fresh week does', () => {
    // Two clusters of four on one day and one episode alone, and a run of
    // selections in and out of them (e4 and e8 are in front unselected).
    const { blocks, week } = build(zone, d, [
      ep('e1', 'a', at(9 * 60), 120), ep('e2', 'b', at(9 * 60 + 30), 60), ep('e3', 'c', at(10 * 60), 90), ep('e4', 'd', at(10 * 60), 30),
      ep('e5', 'a', at(18 * 60), 180), ep('e6', 'b', at(18 * 60), 60), ep('e7', 'c', at(19 * 60), 60), ep('e8', 'd', at(20 * 60), 30),
      ep('e9', 'e', at(14 * 60), 60),
    ]);
    const picture = (bs: Block[], selected: string | null) => {
      const layout = foldLayout(bs, { midnights: week.midnights, view: 'week', columnRem: 8, selected, now: 0 });
      const events = gridEvents({ blocks: bs, layout, week, zone, view: 'week', selected, now: 0, openDay: -1 });
      return {
        segments: layout.segments.map((x) => [x.block.id, x.mode, x.place, x.narrow, x.drawn, x.clear, x.covered, x.labels]),
        markers: layout.markers.map((m) => [m.key, m.hidden.map((h) => h.id)]),
        events,
      };
    };
    const run = [null, 'ep:e2', 'ep:e6', null, 'ep:e2', 'ep:e1', 'ep:e6', 'ep:e5', 'ep:e9', 'ep:e8', 'ep:e4', null, 'ep:e9'];
    // Each afresh: a copy of the list of blocks is a week laid out anew.
    const fresh = run.map((selected) => picture([...blocks], selected));
    run.forEach((selected, i) => expect(picture(blocks, selected), `step ${i}, ${selected}`).toEqual(fresh[i]));
  });

  test('a show with an hour clear at its top folds under, not as a tab', () => {
    const { blocks, week } = build(zone, d, [ep('e1', 'a', at(18 * 60), 240), ep('e2', 'b', at(20 * 60), 60)]);
    const layout = foldLayout(blocks, { midnights: week.midnights, view: 'week', columnRem: 12, selected: null, now: 0 });
    const a = layout.segments.find((s) => s.block.id === 'ep:e1')!;
    expect([a.mode, a.clear / HOUR]).toEqual(['under', 2]);
  });
});

describe('accessible names and toasts', () => {
  const zone = 'Europe/London';
  const d = '2026-03-04';
  const at = (m: number) => instantOf(d, m, zone);
  test('an episode, a rule date in conflict, and automation', () => {
    const week = weekOf(noonOf(d, zone), zone);
    const blocks = buildBlocks({
      episodes: [ep('e4', 'a', at(20 * 60), 60, { title: 'Jazz', kind: 'prerecorded' })],
      dates: [{ show: 'b', on: d, start: at(20 * 60 + 30) / 1000, minutes: 60, number: 2 }, { start: 5 }, { show: 'nobody', start: 5 }],
      shows: [SHOW('a'), SHOW('b', { name: 'Bee' })], clocks: [], hours: [], defaultClock: null, zone, week, now: 0,
    });
    const e = blocks.find((b) => b.kind === 'episode') as Block;
    const r = blocks.find((b) => b.kind === 'rule') as Block;
    expect(blocks.filter((b) => b.kind === 'rule')).toHaveLength(1);
    expect(accessibleName(e, blocks, zone, 0)).toBe('A, pre-recorded, 20:00 to 21:00, Ep 4 · Jazz, conflict, clashes with Bee');
    expect(accessibleName(r, blocks, zone, 0, 'tab'))
      .toBe('Bee, a date from its rule, 20:30 to 21:30, not drafted yet, conflict, clashes with A, folded: press Enter to bring it forward');
    const auto = blocks.find((b) => b.kind === 'automation' && b.day === 2) as Block;
    expect(accessibleName(auto, blocks, zone, 0)).toBe('Automation, Automation, 00:00 to 20:00');
  });

  test.each([[true, 12_000], [false, 6_000]])('a toast with a button %s stays %i ms', (b, ms) => expect(toastMs(b)).toBe(ms));
});
