// What the Add dialog fills in for the admin: a password to pass on, and a
// username made from the person's name.

/** a–z without i, l and o, then the digits 2–9: nothing that reads as another. */
export const PASSWORD_CHARACTERS = 'abcdefghjkmnpqrstuvwxyz23456789';

/** Fills the array with unsigned 32-bit values from the platform's cryptographic source. */
export type RandomSource = (values: Uint32Array<ArrayBuffer>) => Uint32Array<ArrayBuffer>;

const cryptoSource: RandomSource = (values) => crypto.getRandomValues(values);

/** Four groups of four characters joined by "-", each drawn uniformly from the 31. */
export function suggestPassword(random: RandomSource = cryptoSource): string {
  const values = random(new Uint32Array(16));
  const n = PASSWORD_CHARACTERS.length;
  const characters = [...values].map((v) => PASSWORD_CHARACTERS[Math.floor((v / 2 ** 32) * n)]);
  return [0, 4, 8, 12].map((at) => characters.slice(at, at + 4).join('')).join('-');
}

/**
 * A username from a name: lower case, accents dropped, the first two words
 * of letters a–z and digits joined by "."; empty when no word is left.
 */
export function usernameFromName(name: string): string {
  const parts = name
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .split(/[\s-]+/)
    .map((part) => part.replace(/[^a-z0-9]/g, ''))
    .filter((part) => part !== '');
  return parts.slice(0, 2).join('.').slice(0, 40);
}
