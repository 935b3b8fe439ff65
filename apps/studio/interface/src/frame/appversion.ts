// The app's version in the bar, and how the station's stands to it.
import { compareVersions, versionNumbers } from '../lib/versions';

export function versionTooltip(app: string, stationVersion: string | null): string {
  const lines = [`This studio app is Quillfern ${app}.`];
  if (stationVersion === null) return lines[0];
  const v = stationVersion;
  switch (compareVersions(app, v)) {
    case 'older':
      lines.push(`The station runs ${v}, older than this app: what it does not have yet is hidden or switched off here.`);
      break;
    case 'newer':
      lines.push(`The station runs ${v}, newer than this app: update the app to use everything there.`);
      break;
    case 'major':
      lines.push(`The station runs ${v}, a different major version: some screens may not work until the two match.`);
      break;
    case 'same':
      lines.push(v === app ? 'The station runs the same version.' : `The station runs ${v}, the same release.`);
      break;
    default:
      lines.push(`The station runs ${v}.`);
  }
  return lines.join('\n');
}

/** The station's version when it differs from the app's, as the bar adds it: short, and with more room. */
export function versionDifference(app: string, stationVersion: string | null): { short: string; long: string } | null {
  if (stationVersion === null) return null;
  const relation = compareVersions(app, stationVersion);
  if (relation === null || relation === 'same') return null;
  return { short: `≠ ${versionNumbers(stationVersion)!.join('.')}`, long: ` · station ${stationVersion}` };
}
