// The checks the staff dialogs make before anything is sent: the name and
// username rules, the sign-in address (its length in UTF-16 code units, as
// the field counts it) and the account dialog's password rule against the
// account's username.
import { EMAIL_BAD, emailProblem, passwordProblem } from '../../frame/connect/checks';

export { passwordProblem };
export * from './rules';

const EMAIL_MAX = 254;

/** The sign-in address rule. */
export function staffEmailProblem(typed: string): string | null {
  return emailProblem(typed) ?? (typed.trim().length > EMAIL_MAX ? EMAIL_BAD : null);
}
