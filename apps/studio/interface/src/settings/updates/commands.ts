// The updater's host commands and their records. Failures reject with the
// host's plain text.
import { invoke, type Channel } from '../../lib/host';

/** The newer version a check found. */
export interface Available {
  version: string;
  notes: string | null;
  /** Seconds since 1970-01-01 UTC. */
  date: number | null;
  /** The version this computer rolled back from. */
  skipped: boolean;
  /** Its package is downloaded and verified already. */
  downloaded: boolean;
}

/** The result of `update_check`. */
export interface Check {
  /** False for a build made without the update key: nothing was asked. */
  enabled: boolean;
  current: string;
  available: Available | null;
  /** The version kept for a rollback. */
  previous: string | null;
}

/** One message of a download: bytes so far, and the whole when the server says. */
export interface Progress {
  done: number;
  total: number | null;
}

export function updateCheck(): Promise<Check> {
  return invoke<Check>('update_check');
}

/** Downloads and verifies the found update; progress arrives on the channel. */
export async function updateDownload(progress: Channel<Progress>): Promise<void> {
  await invoke('update_download', { progress });
}

/** Installs and restarts: answers only when it failed. */
export async function updateInstall(): Promise<void> {
  await invoke('update_install');
}

/** Returns to the kept version and restarts: answers only when it failed. */
export async function updateRollback(): Promise<void> {
  await invoke('update_rollback');
}
