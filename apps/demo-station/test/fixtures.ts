// A schedule to load with POST /__demo/schedule, shared by the station's
// tests and the browser's: Fern on Fridays at 20:00 since 6 February, four
// episodes aired, two drafted, one placed by hand; the station's clock on
// Sunday 1 March 2026 at noon in London.
import type { EpisodeRecord, Rule } from '../../studio/interface/src/lib/records.ts';

export const FERN = 'live-from-the-fern';
/** Sunday 1 March 2026, noon in London. */
export const NOW = Date.UTC(2026, 2, 1, 12);

export function weekly(day: number, startsOn: string, start = 20 * 60, minutes = 60, end: Rule['end'] = { kind: 'never' }): Rule {
  return { starts_on: startsOn, start, minutes, repeat: { kind: 'weekly', every: 1, weekdays: [day] }, end, skip: [], moves: [] };
}

export function episode(number: number, on: string | null, at: string, aired: boolean, minutes = 60): EpisodeRecord {
  return { series: 1, number, occurrence: on, air_at: at, minutes, aired_at: aired ? Date.parse(`${at}Z`) : null };
}

/** Fern's rule, series and episodes. */
export const fern = () => ({
  slug: FERN, rule: weekly(5, '2026-02-06'), series: [{ number: 1, rule: null, starts_on: '2026-02-06' }],
  episodes: [
    episode(1, '2026-02-06', '2026-02-06T20:00:00', true), episode(2, '2026-02-13', '2026-02-13T20:00:00', true),
    episode(3, '2026-02-20', '2026-02-20T20:00:00', true), episode(4, '2026-02-27', '2026-02-27T20:00:00', true),
    episode(5, '2026-03-06', '2026-03-06T20:00:00', false), episode(6, '2026-03-13', '2026-03-13T20:00:00', false),
    episode(7, null, '2026-03-21T18:30:00', false),
  ],
});
