// The station address a person types: checked here before the host is asked,
// so a mistake is explained in words next to the field. The host applies the
// same rules again; these are the interface's own sentences for them.

/** A public station, for the examples and the field's placeholder. */
export const EXAMPLE_STATION = 'https://radio.example.org';
/** A station on a private network, with its port. */
export const EXAMPLE_PRIVATE = 'http://192.168.1.20:8080';

export const ADDRESS_EMPTY = 'Enter the station’s address.';
export const ADDRESS_SCHEME = `The address starts with http:// or https://, for example ${EXAMPLE_STATION}`;
export const ADDRESS_NO_PATH = `The address is only the station’s, like ${EXAMPLE_STATION}, with no path.`;
export const ADDRESS_PLAIN_HTTP = `Plain http:// is only for this computer and private networks, like ${EXAMPLE_PRIVATE}. `
  + `For a station on the internet, use https://, like ${EXAMPLE_STATION}.`;

export const PRIVATE_LINK_NOTE = 'It looks like you are connecting through Tailscale, which encrypts the link itself, '
  + 'so this station’s plain http address is accepted. If you are not using Tailscale, ask your station for an https address.';

export type AddressCheck =
  | { ok: true; base: string; plain: boolean; host: string }
  | { ok: false; message: string };

/** The four numbers of a dotted IPv4 address, or null. */
function ipv4(text: string): number[] | null {
  const parts = text.split('.');
  if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p))) return null;
  const n = parts.map(Number);
  return n.every((x) => x <= 255) ? n : null;
}

/** The eight 16-bit groups of an IPv6 address, with "::" and a dotted IPv4 tail; null when it does not parse. */
export function ipv6(text: string): number[] | null {
  let body = text;
  const tail: number[] = [];
  const last = body.lastIndexOf(':');
  if (last < 0) return null;
  if (body.slice(last + 1).includes('.')) {
    const v4 = ipv4(body.slice(last + 1));
    if (!v4) return null;
    tail.push((v4[0] << 8) | v4[1], (v4[2] << 8) | v4[3]);
    body = body.slice(0, last + 1);
    // Drop the colon before the dotted tail, unless it belongs to a "::".
    if (!body.endsWith('::')) body = body.slice(0, -1);
  }
  const groups = (part: string): number[] | null => {
    if (part === '') return [];
    const out: number[] = [];
    for (const g of part.split(':')) {
      if (!/^[0-9a-f]{1,4}$/i.test(g)) return null;
      out.push(parseInt(g, 16));
    }
    return out;
  };
  const halves = body.split('::');
  if (halves.length > 2) return null;
  const head = groups(halves[0]);
  if (!head) return null;
  if (halves.length === 1) return head.length + tail.length === 8 ? [...head, ...tail] : null;
  const back = groups(halves[1]);
  if (!back) return null;
  const fill = 8 - head.length - back.length - tail.length;
  if (fill < 1) return null;
  return [...head, ...new Array<number>(fill).fill(0), ...back, ...tail];
}

/** The IPv4 address a host names: written out, or inside an IPv4-mapped IPv6 address. */
function ipv4Of(host: string): number[] | null {
  const bare = host.replace(/^\[(.*)\]$/, '$1');
  const v4 = ipv4(bare);
  if (v4) return v4;
  const v6 = ipv6(bare);
  if (v6 && v6.slice(0, 5).every((g) => g === 0) && v6[5] === 0xffff) {
    return [v6[6] >> 8, v6[6] & 0xff, v6[7] >> 8, v6[7] & 0xff];
  }
  return null;
}

function privateIpv4([a, b]: number[]): boolean {
  return a === 127 || a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168)
    || (a === 169 && b === 254) || (a === 100 && b >= 64 && b <= 127);
}

/** Whether plain http may go to this host: this computer or a private network. */
export function isPrivateHost(host: string): boolean {
  if (host === 'localhost') return true;
  const v4 = ipv4Of(host);
  if (v4) return privateIpv4(v4);
  const v6 = ipv6(host.replace(/^\[(.*)\]$/, '$1'));
  if (!v6) return false;
  if (v6.slice(0, 7).every((g) => g === 0) && v6[7] === 1) return true;
  return (v6[0] & 0xfe00) === 0xfc00 || (v6[0] & 0xffc0) === 0xfe80;
}

/** Whether the host lies in 100.64.0.0/10, the range private overlay networks such as Tailscale use. */
export function isSharedRangeHost(host: string): boolean {
  const v4 = ipv4Of(host);
  return !!v4 && v4[0] === 100 && v4[1] >= 64 && v4[1] <= 127;
}

/** Checks a typed station address; on success answers the base address to send. */
export function checkAddress(typed: string): AddressCheck {
  const base = typed.trim().replace(/\/+$/, '');
  if (base === '') return { ok: false, message: ADDRESS_EMPTY };
  const scheme = /^(https?):\/\//i.exec(base);
  if (!scheme) return { ok: false, message: ADDRESS_SCHEME };
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return { ok: false, message: ADDRESS_SCHEME };
  }
  // The URL parser tidies "/./" and a backslash away into "/", so the text
  // after the scheme is checked as typed too: the address is a host and a port.
  const afterScheme = base.slice(scheme[0].length);
  if (!url.hostname || url.username || url.password || url.search || url.hash || url.pathname !== '/'
      || /[?#/\\]/.test(afterScheme)) {
    return { ok: false, message: ADDRESS_NO_PATH };
  }
  const plain = scheme[1].toLowerCase() === 'http';
  if (plain && !isPrivateHost(url.hostname)) return { ok: false, message: ADDRESS_PLAIN_HTTP };
  return { ok: true, base, plain, host: url.hostname };
}

/** Whether a checked address earns the private-link note: plain http into 100.64.0.0/10. */
export function isPrivateLink(check: AddressCheck): boolean {
  return check.ok && check.plain && isSharedRangeHost(check.host);
}
