// Changing one's own password from the account dialog.
import { formProblem } from '../../lib/errors';
import { stationRequest } from '../../lib/request';
import type { PasswordChange } from '../../lib/records';
import { passwordProblem } from './checks';

export const PASSWORD_CHANGED = 'Password changed. Your other sign-ins have ended; this one stays.';

export type PasswordField = 'current' | 'new';

export interface PasswordRefusal {
  /** The field to mark, or null for the form as a whole. */
  field: PasswordField | null;
  message: string;
}

/** Checks, then asks the station; answers null when the password was changed. */
export async function changePassword(current: string, next: string, username: string): Promise<PasswordRefusal | null> {
  if (current === '') return { field: 'current', message: 'Enter your current password.' };
  const problem = passwordProblem(next, username);
  if (problem) return { field: 'new', message: problem };
  const body: PasswordChange = { current, new: next };
  try {
    await stationRequest('POST', '/api/v1/sessions/me/password', body);
    return null;
  } catch (failure) {
    const { field, message } = formProblem(failure, ['current', 'new']);
    return { field: field as PasswordField | null, message };
  }
}
