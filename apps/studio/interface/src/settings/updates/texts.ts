// Every word of the updates panel and the frame's update notice.
import type { Progress } from './commands';

export const HEADING = 'Updates';
export const CHECKING = 'Checking for updates…';
export const NOT_ENABLED =
  'This build does not update itself: it was made without the project’s update key. Install a newer package by hand when there is one.';
export const SKIPPED = 'You rolled back from this version.';
export const HINT =
  'The update is checked against the project’s signature before anything is installed. The studio app restarts when it is done; nothing happens until you ask.';
export const LATEST = 'You have the latest version.';
export const TALK_HELD = 'A talk key is held. Updating waits until nothing is open on the desk.';
export const NO_VIEW = 'The studio cannot see the desk, so it cannot tell whether a show is on air.';

export const BUTTONS = {
  downloading: 'Downloading…',
  installing: 'Installing…',
  install: 'Install and restart',
  downloadAndInstall: 'Download and install',
  checkAgain: 'Check again',
  checkNow: 'Check now',
  checking: 'Checking…',
  rollingBack: 'Rolling back…',
} as const;

export const programLine = (current: string) => `Quillfern ${current}`;
export const checkFailed = (why: string) => `Could not check for updates: ${why}`;
// The host says so itself when the package is in place and only the restart
// failed; that must not read as an update that was not installed.
export const INSTALLED_NOT_RESTARTED = 'The update is installed, but the studio app could not restart: ';
export const installFailed = (why: string) =>
  why.startsWith(INSTALLED_NOT_RESTARTED) ? why : `The update was not installed: ${why}`;
export const rollbackFailed = (why: string) => `Could not roll back: ${why}`;
export const availableLine = (version: string) => `Version ${version} is available.`;
export const rollBackLabel = (previous: string) => `Roll back to ${previous}`;
export const noticeLabel = (version: string) => `Update ${version} available`;

export function keptLine(previous: string): string {
  return (
    `Version ${previous} is kept from before the last update. If this version misbehaves, roll back to it; ` +
    'the studio app restarts, and stops pointing at this version until a newer one is out (it stays here, marked ' +
    'as the one you rolled back from). A version older than 1.0.5 does not read 1.0.5’s list of stations, so after ' +
    'rolling back to one you sign in again.'
  );
}

/** The publication date (seconds since 1970) in the reader's locale: "Released 1 March 2025." */
export function releasedLine(seconds: number, locale?: string, timeZone?: string): string {
  const date = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'long', year: 'numeric', timeZone });
  return `Released ${date.format(seconds * 1000)}.`;
}

/** The time of the last check in the reader's locale. */
export function checkedLine(at: number, locale?: string, timeZone?: string): string {
  return `Checked ${new Date(at).toLocaleTimeString(locale, { timeZone })}.`;
}

/** Bytes as megabytes of a million bytes, with one decimal. */
export function megabytes(bytes: number): string {
  return `${(bytes / 1_000_000).toFixed(1)} MB`;
}

/** "3.5 MB of 10.0 MB (35 %)", or "3.5 MB" while the whole is unknown. */
export function progressLine({ done, total }: Progress): string {
  if (total === null) return megabytes(done);
  // A server that gives a length of nothing (or less than it sends) still ends at 100.
  const percent = total > 0 ? Math.min(100, Math.trunc((done * 100) / total)) : 100;
  return `${megabytes(done)} of ${megabytes(total)} (${percent} %)`;
}
