// The marker beside every field of the show, series and episode editors:
// where its value comes from, and what may be done about it.

export type Marker = 'inherited' | 'set' | 'aired' | 'station' | 'own';
export type Level = 'show' | 'series';
export type Offer = 'set-here' | 'reset' | 'clear';

export interface MarkerFacts {
  /** The field belongs to a level below the show (series or episode) and may inherit. */
  inherits: boolean;
  /** The level's own value: null while it inherits. */
  own: unknown;
  /** The episode has aired: everything is frozen. */
  aired?: boolean;
  /** Empty, the station's own setting stands in. */
  station?: boolean;
}

const empty = (v: unknown) => v === null || v === undefined || v === '' || (Array.isArray(v) && v.length === 0);

export function markerOf(f: MarkerFacts): Marker {
  if (f.aired) return 'aired';
  if (f.inherits) return f.own === null || f.own === undefined ? 'inherited' : 'set';
  return f.station && empty(f.own) ? 'station' : 'own';
}

/** Inherited fields offer Set here; set ones Reset to show and Clear; frozen and own ones nothing. */
export function offersOf(marker: Marker): Offer[] {
  if (marker === 'inherited') return ['set-here'];
  if (marker === 'set') return ['reset', 'clear'];
  return [];
}

export function markerWords(marker: Marker, from: Level): string {
  switch (marker) {
    case 'inherited': return `from the ${from}`;
    case 'set': return 'set here';
    case 'aired': return 'as aired';
    case 'station': return 'station setting';
    default: return '';
  }
}

export const OFFER_WORDS: Record<Offer, string> = { 'set-here': 'Set here', reset: 'Reset to show', clear: 'Clear' };
