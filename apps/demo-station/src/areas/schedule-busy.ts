// The busy week: twelve more shows with 300 episodes in the week of now,
// stacked so that five clash at most times of day. It is what the week's
// benchmark and its screenshots load.
import type { EpisodeRecord, SeriesRecord } from '../../../studio/interface/src/lib/records.ts';
import { addDays, instantOf, wallTime } from '../../../studio/interface/src/lib/zone.ts';
import { stationTime } from './schedule-preview.ts';
import type { ShowEntry } from './schedule-rules.ts';

interface Programme {
  shows: ShowEntry[];
  series: Record<string, SeriesRecord[]>;
  episodes: Record<string, EpisodeRecord[]>;
  zone: { zone: string };
}

const NAMES = [
  'Dawn Chorus', 'Tea Break', 'The Long Lunch', 'Deep Cuts', 'School Run', 'Drive Time',
  'Local Heroes', 'Jazz Cellar', 'The Phone-in', 'World Service', 'Midnight Oil', 'Small Hours',
];

export const BUSY_EPISODES = 300;

/** Episode i starts on day i mod 7, every half hour from midnight, and runs 150 minutes: five deep. */
export function busyWeek(p: Programme, now: number): Pick<Programme, 'shows' | 'series' | 'episodes'> {
  const zone = p.zone.zone;
  const here = wallTime(now, zone);
  const monday = addDays(here.date, 1 - here.weekday);
  const shows = [...p.shows];
  const series = { ...p.series };
  const episodes = { ...p.episodes };
  NAMES.forEach((name, i) => {
    const slug = `busy-${i + 1}`;
    if (!shows.some((s) => s.slug === slug)) {
      shows.push({
        slug, name, description: `${name}, one of the busy week's shows.`, tags: [], explicit: false,
        colour_slot: i + 1, layout: 'poster', step: 'solo', presenter: `Host ${i + 1}`, contact: '', links: [],
        commercial_music: false, presenter_account: null, rule: null, rule_words: null, cards: { alt: name },
      });
    }
    series[slug] = [{ number: 1, rule: null, starts_on: monday, planned_episodes: null }];
    episodes[slug] = [];
  });
  for (let i = 0; i < BUSY_EPISODES; i++) {
    const slug = `busy-${(i % NAMES.length) + 1}`;
    const day = addDays(monday, i % 7);
    const start = instantOf(day, Math.floor(i / 7) * 30, zone);
    const list = episodes[slug];
    const number = list.length + 1;
    list.push({
      series: 1, number, title: `Busy ${number}`, occurrence: null, air_at: stationTime(start, zone),
      minutes: 150, aired_at: start + 150 * 60_000 <= now ? start : null,
    });
  }
  return { shows, series, episodes };
}
