// The rules the Make dialog holds a token to before anything is sent.
// Lengths count UTF-16 code units, as the name field counts them. This
// module imports nothing, so the demo station holds tokens to the same rules.

export const TOKEN_NAME_EMPTY = 'Name the token after what will use it, so you can tell it apart.';
export const TOKEN_NAME_LONG = 'A name is up to 80 characters.';
export const SCOPES_NONE = 'Choose at least one scope. A token can do only what its scopes allow.';
export const TOKEN_NAME_MAX = 80;

export function tokenNameProblem(typed: string): string | null {
  const name = typed.trim();
  if (name === '') return TOKEN_NAME_EMPTY;
  if (name.length > TOKEN_NAME_MAX) return TOKEN_NAME_LONG;
  return null;
}

export function scopesProblem(chosen: readonly string[]): string | null {
  return chosen.length === 0 ? SCOPES_NONE : null;
}
