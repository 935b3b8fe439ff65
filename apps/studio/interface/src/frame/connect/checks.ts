// The checks a form makes before it asks the host or the station: an e-mail
// address, an e-mailed code, and a new password.

export const EXAMPLE_EMAIL = 'you@example.org';

export const EMAIL_EMPTY = 'Enter your email address.';
export const EMAIL_BAD = `Enter an email address, like ${EXAMPLE_EMAIL}.`;
export const CODE_EMPTY = 'Enter the code from the email.';
export const CODE_BAD = 'The code is six digits.';

/** What is wrong with a typed e-mail address, or null when it will do. */
export function emailProblem(typed: string): string | null {
  const email = typed.trim();
  if (email === '') return EMAIL_EMPTY;
  const at = email.lastIndexOf('@');
  const domain = email.slice(at + 1);
  const fine = at > 0
    && [...email].length <= 254
    && domain.includes('.') && !domain.startsWith('.') && !domain.endsWith('.')
    && !/[\s<>,\p{Cc}]/u.test(email);
  return fine ? null : EMAIL_BAD;
}

/** The code as it is sent (white space removed), or what is wrong with it. */
export function checkCode(typed: string): { code: string } | { problem: string } {
  const code = typed.replace(/\s+/g, '');
  if (code === '') return { problem: CODE_EMPTY };
  if (!/^[0-9]{6}$/.test(code)) return { problem: CODE_BAD };
  return { code };
}

/** What is wrong with a new password for this username, or null. Characters are counted, not bytes. */
export function passwordProblem(password: string, username: string): string | null {
  const length = [...password].length;
  if (length === 0) return 'Enter a password.';
  if (length < 10) return 'A password is at least 10 characters. Any characters count; a few words work well.';
  if (length > 256) return 'A password is up to 256 characters.';
  if (password.toLowerCase() === username.trim().toLowerCase()) return 'The password cannot be the username.';
  return null;
}
