// The desk's commands. The station owns the desk: each command's answer is
// the new studio view, and the desk is redrawn from it. A refusal leaves
// the desk as the last view showed it and says "Not done".
import { readSession } from '../../frame/account.svelte';
import { applyView, notify } from '../../frame/studio.svelte';
import { CommandError, failureText } from '../../lib/errors';
import type { DeskCommand, StudioView } from '../../lib/records';
import { postCommand } from '../../lib/request';

/**
 * Whether an answer is a studio view. Anything else (a 204, an empty or
 * unreadable body) is not applied: the last view stays, and the events
 * stream brings the next.
 */
export function isStudioView(answer: unknown): answer is StudioView {
  if (answer === null || typeof answer !== 'object') return false;
  const v = answer as Partial<StudioView>;
  return Array.isArray(v.sources) && typeof v.now_ms === 'number' && typeof v.desk === 'object' && v.desk !== null;
}

/**
 * Awaits a station call. A refusal shows "Not done" with the station's words
 * and answers null; a 409 also reads the session again, since the station
 * may have changed this window's mode. An answer that is a view is applied.
 */
export async function settle(pending: Promise<unknown>): Promise<{ answer: unknown } | null> {
  try {
    const answer = await pending;
    if (isStudioView(answer)) applyView(answer);
    return { answer };
  } catch (failure) {
    notify('warning', 'Not done', failureText(failure));
    if (failure instanceof CommandError && failure.status === 409) void readSession();
    return null;
  }
}

/** Awaits a command and applies its answer; answers whether it went through. */
export async function runCommand(pending: Promise<unknown>): Promise<boolean> {
  return (await settle(pending)) !== null;
}

export const DESK_COMMANDS = '/api/v1/desk/commands';

export function deskCommand(command: DeskCommand): Promise<boolean> {
  return runCommand(postCommand(DESK_COMMANDS, command));
}
