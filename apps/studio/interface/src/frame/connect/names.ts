// How stations are named on screen: display names, the short badges that
// tell them apart, and how a station's version compares with this app's.
import type { Station } from '../../lib/host-commands';
import { versionNumbers } from '../../lib/versions';

/** A station as the screens read it; the host may leave any text member null. */
export type StationLike = Pick<Station, 'url'> & {
  label?: string | null;
  name?: string | null;
};

/** The address without its "http://" or "https://". */
export function withoutScheme(url: string): string {
  return url.replace(/^https?:\/\//i, '');
}

/** The name given on this computer, else the station's own, else its address. */
export function displayName(s: StationLike): string {
  return s.label || s.name || withoutScheme(s.url);
}

/** The current station's name in the frame: its label, else the name its studio gives, else its display name. */
export function frameName(current: StationLike | null | undefined, viewStation?: string | null): string {
  return current?.label || viewStation || (current ? displayName(current) : '') || 'Quillfern';
}

/** The station's own name, when a label on this computer hides a different one. */
export function hiddenName(s: StationLike): string | null {
  return s.label && s.name && s.name !== s.label ? s.name : null;
}

function words(name: string): string[] {
  const found = name.match(/[\p{L}\p{N}]+/gu);
  return found && found.length ? found : ['S'];
}

function candidates(name: string): string[] {
  const w = words(name);
  const first = [...w[0]];
  const marks: string[] = [];
  if (w.length >= 2) marks.push([...w[0]][0] + [...w[1]][0], [...w[0]][0] + [...w[w.length - 1]][0]);
  marks.push(first.slice(0, 2).join(''));
  for (let d = 2; d <= 9; d++) marks.push(first[0] + d);
  return marks.map((m) => m.toUpperCase());
}

/**
 * One short mark per station, in list order: each takes the first of its
 * candidates that no earlier station took, so stations with alike names still
 * look different in the switcher.
 */
export function badges(stations: readonly StationLike[]): string[] {
  const taken = new Set<string>();
  return stations.map((s) => {
    const options = candidates(displayName(s));
    const mark = options.find((m) => !taken.has(m)) ?? [...words(displayName(s))[0]][0].toUpperCase();
    taken.add(mark);
    return mark;
  });
}

export type VersionRelation = 'major' | 'older' | 'newer' | 'same';

/** How the station's version stands to this app's; null when either has no three leading numbers. */
export function versionRelation(app: string, station: string): VersionRelation | null {
  const a = versionNumbers(app);
  const s = versionNumbers(station);
  if (!a || !s) return null;
  if (a[0] !== s[0]) return 'major';
  for (const i of [1, 2]) {
    if (a[i] !== s[i]) return s[i] < a[i] ? 'older' : 'newer';
  }
  return 'same';
}

/** The words after a row's address when the versions differ; null when they do not. */
export function listVersionWords(app: string, station: string | null | undefined): string | null {
  if (!station) return null;
  switch (versionRelation(app, station)) {
    case 'older': return `${station}, older than this app`;
    case 'newer': return `${station}, newer than this app`;
    case 'major': return `${station}, a different major version`;
    default: return null;
  }
}

/** The arrival note's sentence when the versions differ; null when they do not. */
export function arrivalVersionWords(app: string, station: string | null | undefined): string | null {
  if (!station) return null;
  switch (versionRelation(app, station)) {
    case 'older':
      return `It runs ${station}, older than this app (${app}): what it does not have yet is hidden or switched off here.`;
    case 'newer':
      return `It runs ${station}, newer than this app (${app}): update the app to use everything there.`;
    case 'major':
      return `It runs ${station}, a different major version from this app (${app}): some screens may not work until the two match.`;
    default:
      return null;
  }
}

/** The line under a station's name: address, who, and the version when it differs. */
export function stationLine(s: Station, app: string): string {
  const parts = [withoutScheme(s.url), s.kept ? s.who || 'signed in' : 'signed out'];
  const version = listVersionWords(app, s.version);
  if (version) parts.push(version);
  return parts.join(' · ');
}
