// The updater as the page sees it: the last check, the one update action that
// may run at a time (its phase), the download's progress, and what went
// wrong. Inside the program only: a plain browser tab has no updater.
import { failureText } from '../../lib/errors';
import { Channel, insideHost } from '../../lib/host';
import { setFirstUpdateCheck } from '../../frame/start.svelte';
import { studio } from '../../frame/studio.svelte';
import { updateCheck, updateDownload, updateInstall, updateRollback, type Check, type Progress } from './commands';
import { pageGuard, type Guard } from './guard';
import { checkFailed, installFailed, rollbackFailed } from './texts';

export type Phase = 'idle' | 'checking' | 'downloading' | 'installing' | 'rolling-back';

function initial() {
  return {
    phase: 'idle' as Phase,
    check: null as Check | null,
    /** When the last check answered (local clock). */
    checkedAt: null as number | null,
    error: null as string | null,
    progress: null as Progress | null,
    /** The page's guard at the moment it stopped an action. */
    refusal: null as string | null,
  };
}

export const updates = $state(initial());

/** Back to nothing known (tests). */
export function resetUpdates(): void {
  Object.assign(updates, initial());
}

/** The page's guard now, from the studio view and the talk keys held. */
export function currentGuard(): Guard {
  return pageGuard(studio.view, studio.talking);
}

export async function checkForUpdates(): Promise<void> {
  if (!insideHost() || updates.phase !== 'idle') return;
  updates.phase = 'checking';
  updates.error = null;
  try {
    const check = await updateCheck();
    updates.check = check;
    updates.checkedAt = Date.now();
  } catch (e) {
    updates.error = checkFailed(failureText(e));
  } finally {
    updates.phase = 'idle';
  }
}

/** The panel opened: it checks unless a check has been made (or is running). */
export function panelOpened(): void {
  if (updates.check === null && updates.error === null) void checkForUpdates();
}

/** The block now, kept as the refusal; none when nothing blocks. */
function refused(): boolean {
  updates.refusal = currentGuard().block;
  return updates.refusal !== null;
}

/** Downloads the found update when it is not yet, then installs it; the program restarts. */
export async function installUpdate(): Promise<void> {
  const available = updates.check?.available;
  if (!insideHost() || !available || updates.phase !== 'idle') return;
  updates.error = null;
  if (refused()) return;
  try {
    if (!available.downloaded) {
      updates.phase = 'downloading';
      updates.progress = { done: 0, total: null };
      const channel = new Channel<Progress>((progress) => {
        updates.progress = progress;
      });
      try {
        await updateDownload(channel);
      } finally {
        channel.close();
      }
      available.downloaded = true;
    }
    // The desk may have opened during the download.
    if (refused()) return;
    updates.phase = 'installing';
    await updateInstall();
  } catch (e) {
    updates.error = installFailed(failureText(e));
  } finally {
    updates.phase = 'idle';
    updates.progress = null;
  }
}

/** Returns to the kept version; the program restarts. */
export async function rollBack(): Promise<void> {
  if (!insideHost() || !updates.check?.previous || updates.phase !== 'idle') return;
  updates.error = null;
  if (refused()) return;
  updates.phase = 'rolling-back';
  try {
    await updateRollback();
  } catch (e) {
    updates.error = rollbackFailed(failureText(e));
  } finally {
    updates.phase = 'idle';
  }
}

/** The version the frame's notice offers: one available that was not rolled back from. */
export function noticeVersion(): string | null {
  const available = updates.check?.available;
  return available && !available.skipped ? available.version : null;
}

setFirstUpdateCheck(() => checkForUpdates());
