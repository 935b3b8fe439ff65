// Build time only: the zone data without the history the page never shows.
// Each zone keeps the period in force at the cut and every one after it;
// offsets and later changes keep their packed text, so only the first
// change is written anew.

export interface PackedZones {
  version: string;
  zones: string[];
  links: string[];
  countries?: string[];
}

const DIGITS = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX';

function digit(code: number): number {
  if (code > 96) return code - 87;
  if (code > 64) return code - 29;
  return code - 48;
}

function unpack60(text: string): number {
  const negative = text.startsWith('-');
  const [whole, fraction = ''] = (negative ? text.slice(1) : text).split('.');
  let out = 0;
  for (const c of whole) out = out * 60 + digit(c.charCodeAt(0));
  let scale = 1;
  for (const c of fraction) {
    scale /= 60;
    out += digit(c.charCodeAt(0)) * scale;
  }
  return negative ? -out : out;
}

function pack60(n: number): string {
  if (!Number.isInteger(n)) throw new Error(`zone data: a change at ${n} minutes is not a whole minute`);
  if (n < 0) return '-' + pack60(-n);
  let out = '';
  do {
    out = DIGITS[n % 60] + out;
    n = Math.floor(n / 60);
  } while (n > 0);
  return out;
}

function trimZone(line: string, cutMinutes: number): string {
  const [name, abbrs, offsets, indexText, untilText] = line.split('|');
  if (!untilText) return [name, abbrs, offsets, indexText, ''].join('|');
  const deltas = untilText.split(' ');
  let at = 0;
  let keep = 0;
  for (; keep < deltas.length; keep++) {
    at += unpack60(deltas[keep]);
    if (at > cutMinutes) break;
  }
  if (keep === 0) return [name, abbrs, offsets, indexText, untilText].join('|');
  const indices = indexText.slice(keep);
  // Rounded: the sum of fractional early changes drifts by a hair.
  const first = keep < deltas.length ? [pack60(Math.round(at))] : [];
  return [name, abbrs, offsets, indices, [...first, ...deltas.slice(keep + 1)].join(' ')].join('|');
}

/** The data with each zone's periods from `fromMs` on; countries dropped. */
export function trimZoneData(data: PackedZones, fromMs: number): PackedZones {
  const cut = fromMs / 60_000;
  return { version: data.version, zones: data.zones.map((z) => trimZone(z, cut)), links: data.links };
}
