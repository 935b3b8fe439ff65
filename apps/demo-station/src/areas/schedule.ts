// The schedule: the station's shows with their weekly rules, laid out
// around the moment of seeding so that one of them is on air now.
import type { ShowAnswer } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { addDays, wallTime } from '../core/zone.ts';
import { ON_AIR_SLUG } from '../seed.ts';
import { publishShow, ruleWords, weeklyRule, type ShowEntry } from './schedule-rules.ts';
import type { SetupState } from './setup.ts';
import type { Who } from './sign-in.ts';

export interface ScheduleState {
  shows: ShowEntry[];
}

type ShowSeed = [slug: string, name: string, presenter: string, account: string | null,
  weekdays: number[], start: number, minutes: number, colour: number, step: ShowEntry['step'], description: string];

function show([slug, name, presenter, acc, weekdays, start, minutes, colour, step, description]: ShowSeed,
  startsOn: string, station: string): ShowEntry {
  const rule = weeklyRule(startsOn, weekdays, start, minutes);
  return {
    slug, name, description, tags: [], explicit: false, colour_slot: colour, layout: 'poster', step,
    presenter, contact: '', links: [], commercial_music: false, presenter_account: acc,
    rule, rule_words: ruleWords(rule), cards: { alt: `${name} with ${presenter} on ${station}` },
  };
}

/** The show on air starts at the top of this hour and runs every day. */
function demoShows(now: number, zone: string, station: string): ShowEntry[] {
  const here = wallTime(now, zone);
  const hourStart = here.minutes - (here.minutes % 60);
  const weekStart = addDays(here.date, 1 - here.weekday);
  const seeds: ShowSeed[] = [
    [ON_AIR_SLUG, 'Live from the Fern', 'Pat Quill', 'acc-pat', [1, 2, 3, 4, 5, 6, 7], hourStart, 120, 1, 'callers',
      'Talk, tunes and your calls.'],
    ['morning-brew', 'Morning Brew', 'Jo Bright', null, [1, 2, 3, 4, 5], 7 * 60, 120, 3, 'guests',
      'Wake up with the news and the weather.'],
    ['night-shift', 'Night Shift', 'Kit Vale', null, [4, 5, 6], 22 * 60, 120, 7, 'solo',
      'Late records for late people.'],
    ['sunday-archive', 'The Sunday Archive', 'Dee Marsh', null, [7], 10 * 60, 120, 11, 'full',
      'Old sessions from the station’s shelves.'],
  ];
  return seeds.map((s) => show(s, weekStart, station));
}

/** The show at `slug`, or a 404. */
export function showOf(state: ScheduleState, slug: string): ShowEntry {
  const found = state.shows.find((s) => s.slug === slug);
  if (!found) throw new Refusal(404, 'There is no show at that address.');
  return found;
}

export const scheduleArea: Area<ScheduleState, SetupState & CoreState, Who> = {
  name: 'schedule',
  seed: (at, earlier) => ({ shows: demoShows(at.now, earlier.zone.zone, at.name) }),
  api: [
    {
      method: 'GET', path: `${api}/shows`,
      run(ctx) {
        const { shows, zone } = ctx.store.state;
        const now = ctx.clock.now();
        sendJson(ctx.res, 200, { shows: shows.map((s) => publishShow(s, zone.zone, now)) });
      },
    },
    {
      method: 'GET', path: `${api}/shows/{slug}`,
      run(ctx) {
        const found = showOf(ctx.store.state, ctx.params.slug);
        const answer: ShowAnswer = {
          show: publishShow(found, ctx.store.state.zone.zone, ctx.clock.now()),
          resolved: { show: found.name, hosts: found.presenter ? [found.presenter] : [], colour_slot: found.colour_slot },
          series: [{ number: 1 }],
        };
        sendJson(ctx.res, 200, answer);
      },
    },
  ],
};
