// The rules for a person's name and username, before anything is sent.
// Lengths count UTF-16 code units, as the page's fields count them. This
// module imports nothing, so the demo station holds accounts to the same
// rules.

export const NAME_EMPTY = 'Enter their name, as it should appear on air and in the log.';
export const NAME_LONG = 'A name is up to 80 characters.';
export const USERNAME_EMPTY = 'Enter a username.';
export const USERNAME_LONG = 'A username is up to 40 characters.';
export const USERNAME_BAD = 'A username is lower-case letters, digits, dots, underscores and hyphens, and starts with a letter or digit.';

export const NAME_MAX = 80;
export const USERNAME_MAX = 40;

/** What is wrong with a person's name, or null. */
export function personNameProblem(typed: string): string | null {
  const name = typed.trim();
  if (name === '') return NAME_EMPTY;
  if (name.length > NAME_MAX) return NAME_LONG;
  return null;
}

/** What is wrong with a username, or null. */
export function usernameProblem(typed: string): string | null {
  const username = typed.trim();
  if (username === '') return USERNAME_EMPTY;
  if (username.length > USERNAME_MAX) return USERNAME_LONG;
  if (!/^[a-z0-9][a-z0-9._-]*$/.test(username)) return USERNAME_BAD;
  return null;
}
