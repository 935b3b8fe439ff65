// The station's version, and the features that depend on it.
import { authHeaders, stationBase, stationFetch } from './request';
import { setStationTakesChangeIds } from './request-state';

/** The station keeps show rules from this version on. */
export const RULES_FROM = '1.0.4';
/** Rule saves carry change ids, and calendar files are served, from this version on. */
export const CHANGE_IDS_FROM = '1.0.5';

/** The first three numbers at the start of a version text, or null. */
export function versionNumbers(version: string): [number, number, number] | null {
  const m = /^(\d+)\.(\d+)\.(\d+)/.exec(version.trim());
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

/** Whether `version` is at least `least`; a text without three numbers never is. */
export function versionAtLeast(version: string, least: string): boolean {
  const a = versionNumbers(version);
  const b = versionNumbers(least);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return a[i] > b[i];
  }
  return true;
}

export const stationKeepsRules = (version: string) => versionAtLeast(version, RULES_FROM);

/** The station's version from /health, or null on any failure. */
export async function stationVersion(): Promise<string | null> {
  try {
    const response = await stationFetch(stationBase() + '/health', { headers: authHeaders(false) });
    const answer = await response.json();
    if (typeof answer?.version !== 'string') return null;
    setStationTakesChangeIds(versionAtLeast(answer.version, CHANGE_IDS_FROM));
    return answer.version;
  } catch {
    return null;
  }
}

/** How a station's version stands to this app's. */
export type VersionRelation = 'same' | 'older' | 'newer' | 'major';

/**
 * The station's version against the app's: another first number is another
 * major version; else the first differing number says older or newer. Null
 * when either text does not start with three numbers.
 */
export function compareVersions(app: string, stationVersion: string): VersionRelation | null {
  const a = versionNumbers(app);
  const s = versionNumbers(stationVersion);
  if (!a || !s) return null;
  if (a[0] !== s[0]) return 'major';
  for (const i of [1, 2]) {
    if (a[i] !== s[i]) return s[i] < a[i] ? 'older' : 'newer';
  }
  return 'same';
}
