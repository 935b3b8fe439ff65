import { describe, expect, it } from 'vitest';
import {
  ADDRESS_EMPTY, ADDRESS_NO_PATH, ADDRESS_PLAIN_HTTP, ADDRESS_SCHEME, checkAddress, ipv6, isPrivateHost, isPrivateLink,
} from './address';
import { CODE_BAD, CODE_EMPTY, EMAIL_BAD, EMAIL_EMPTY, checkCode, emailProblem, passwordProblem } from './checks';

describe('the station address', () => {
  it.each<[string, string, string]>([
    ['an https address', 'https://radio.example.org', 'https://radio.example.org'],
    ['spaces and a trailing slash are dropped', '  https://radio.example.org/ ', 'https://radio.example.org'],
    ['several trailing slashes too', 'https://radio.example.org///', 'https://radio.example.org'],
    ['letter case is kept as typed', 'HTTPS://Radio.Example.org:8443', 'HTTPS://Radio.Example.org:8443'],
    ['plain http to a private network with a port', 'http://192.168.1.20:8080', 'http://192.168.1.20:8080'],
    ['plain http to link-local IPv6 in brackets', 'http://[fe80::1]', 'http://[fe80::1]'],
    ['… with a port', 'http://[fe80::1]:8080', 'http://[fe80::1]:8080'],
    ['plain http to localhost', 'http://localhost:47810', 'http://localhost:47810'],
    ['plain http to ::1', 'http://[::1]:9/', 'http://[::1]:9'],
    ['plain http to the shared range', 'http://100.100.1.2', 'http://100.100.1.2'],
    ['plain http to loopback beyond 127.0.0.1', 'http://127.0.0.2', 'http://127.0.0.2'],
    ['https to a public IPv4 address', 'https://203.0.113.9', 'https://203.0.113.9'],
    ['plain http to an IPv4-mapped private address', 'http://[::ffff:10.1.2.3]', 'http://[::ffff:10.1.2.3]'],
    ['… and its hexadecimal form', 'http://[::ffff:c0a8:114]', 'http://[::ffff:c0a8:114]'],
    ['plain http to a unique local IPv6 address', 'http://[fd12:3456::1]', 'http://[fd12:3456::1]'],
  ])('accepts %s', (_what, typed, base) => {
    expect(checkAddress(typed)).toMatchObject({ ok: true, base });
  });

  it.each<[string, string, string]>([
    ['nothing', '   ', ADDRESS_EMPTY],
    ['only slashes', '//', ADDRESS_EMPTY],
    ['a bare host name', 'radio.example.org', ADDRESS_SCHEME],
    ['another scheme', 'ftp://radio.example.org', ADDRESS_SCHEME],
    ['a scheme without a host', 'https://', ADDRESS_SCHEME],
    ['a host that does not parse', 'https://radio example.org', ADDRESS_SCHEME],
    ['a path after the host', 'https://radio.example.org/studio', ADDRESS_NO_PATH],
    ['a query', 'https://radio.example.org?x=1', ADDRESS_NO_PATH],
    ['an empty query', 'https://radio.example.org/?', ADDRESS_NO_PATH],
    ['a fragment', 'https://radio.example.org#top', ADDRESS_NO_PATH],
    ['a user name', 'https://me@radio.example.org', ADDRESS_NO_PATH],
    ['a user name and password', 'https://me:pw@radio.example.org', ADDRESS_NO_PATH],
    ['a dot path the parser would tidy away', 'https://radio.example.org/.', ADDRESS_NO_PATH],
    ['a backslash', 'https://radio.example.org\\', ADDRESS_NO_PATH],
    ['plain http to a public IPv4 address', 'http://203.0.113.9', ADDRESS_PLAIN_HTTP],
    ['plain http to a public name', 'http://radio.example.org', ADDRESS_PLAIN_HTTP],
    ['plain http just outside 172.16.0.0/12', 'http://172.32.0.1', ADDRESS_PLAIN_HTTP],
    ['plain http just outside the shared range', 'http://100.128.0.1', ADDRESS_PLAIN_HTTP],
    ['plain http to a subdomain of localhost', 'http://a.localhost', ADDRESS_PLAIN_HTTP],
    ['plain http to a global IPv6 address', 'http://[2001:db8::1]', ADDRESS_PLAIN_HTTP],
    ['plain http to an IPv4-mapped public address', 'http://[::ffff:203.0.113.9]', ADDRESS_PLAIN_HTTP],
  ])('refuses %s', (_what, typed, message) => {
    expect(checkAddress(typed)).toEqual({ ok: false, message });
  });

  it('says it in the screen’s own words, with example addresses', () => {
    expect(ADDRESS_SCHEME).toBe('The address starts with http:// or https://, for example https://radio.example.org');
    expect(ADDRESS_NO_PATH).toBe('The address is only the station’s, like https://radio.example.org, with no path.');
    expect(ADDRESS_PLAIN_HTTP).toBe('Plain http:// is only for this computer and private networks, like http://192.168.1.20:8080. '
      + 'For a station on the internet, use https://, like https://radio.example.org.');
  });

  it.each<[string, boolean]>([
    ['localhost', true], ['LOCALHOST', false], ['10.0.0.1', true], ['11.0.0.1', false], ['169.254.3.4', true],
    ['172.16.0.1', true], ['172.31.255.255', true], ['192.168.0.1', true], ['192.169.0.1', false],
    ['100.64.0.1', true], ['100.127.255.255', true], ['100.63.255.255', false],
    ['[::1]', true], ['::1', true], ['::2', false], ['fc00::1', true], ['fbff::1', false], ['febf::1', true], ['fec0::1', false],
    ['::ffff:127.0.0.1', true], ['::ffff:7f00:1', true], ['::ffff:8.8.8.8', false], ['::127.0.0.1', false],
    ['fe80::1%eth0', false], ['fe80:::1', false], ['1:2:3:4:5:6:7:8:9', false], ['not-an-address', false],
  ])('private host %s: %s', (host, expected) => {
    expect(isPrivateHost(host)).toBe(expected);
  });

  it('reads IPv6 with "::" and a dotted tail', () => {
    expect(ipv6('::')).toEqual([0, 0, 0, 0, 0, 0, 0, 0]);
    expect(ipv6('1::8')).toEqual([1, 0, 0, 0, 0, 0, 0, 8]);
    expect(ipv6('::ffff:1.2.3.4')).toEqual([0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304]);
    expect(ipv6('1:2:3:4:5:6:1.2.3.4')).toEqual([1, 2, 3, 4, 5, 6, 0x0102, 0x0304]);
    expect(ipv6('1:2:3:4:5:6:7:8')).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(ipv6('1:2:3:4:5:6:7')).toBeNull();
    expect(ipv6('::1.2.3')).toBeNull();
    expect(ipv6('1::2::3')).toBeNull();
  });

  it.each<[string, boolean]>([
    ['http://100.100.1.2', true],
    ['http://[::ffff:100.100.1.2]:8080', true],
    ['https://100.100.1.2', false],
    ['http://192.168.1.20:8080', false],
    ['http://100.128.0.1', false],
  ])('the private-link note for %s: %s', (typed, expected) => {
    expect(isPrivateLink(checkAddress(typed))).toBe(expected);
  });
});

describe('the e-mail address', () => {
  it.each<[string, string | null]>([
    ['pat@demo-fm.test', null],
    ['  pat@demo-fm.test ', null],
    ['a@b.c', null],
    ['first.last+radio@mail.example.org', null],
    ['odd@name@example.org', null],
    ['', EMAIL_EMPTY],
    ['   ', EMAIL_EMPTY],
    ['@example.org', EMAIL_BAD],
    ['pat', EMAIL_BAD],
    ['pat@example', EMAIL_BAD],
    ['pat@.example.org', EMAIL_BAD],
    ['pat@example.org.', EMAIL_BAD],
    ['pat quill@example.org', EMAIL_BAD],
    ['<pat@example.org>', EMAIL_BAD],
    ['pat@example.org,sky@example.org', EMAIL_BAD],
    ['pat\u0007@example.org', EMAIL_BAD],
    [`${'a'.repeat(242)}@example.org`, null],
    [`${'a'.repeat(243)}@example.org`, EMAIL_BAD],
  ])('%j gives %j', (typed, message) => {
    expect(emailProblem(typed)).toBe(message);
  });

  it('words its messages as the screen does', () => {
    expect(EMAIL_BAD).toBe('Enter an email address, like you@example.org.');
  });
});

describe('the e-mailed code', () => {
  it.each<[string, { code: string } | { problem: string }]>([
    ['123456', { code: '123456' }],
    ['123 456', { code: '123456' }],
    [' 12 34\t56 ', { code: '123456' }],
    ['', { problem: CODE_EMPTY }],
    ['  ', { problem: CODE_EMPTY }],
    ['12345', { problem: CODE_BAD }],
    ['1234567', { problem: CODE_BAD }],
    ['12345a', { problem: CODE_BAD }],
    ['١٢٣٤٥٦', { problem: CODE_BAD }],
  ])('%j gives %j', (typed, expected) => {
    expect(checkCode(typed)).toEqual(expected);
  });
});

describe('the password rule', () => {
  const short = 'A password is at least 10 characters. Any characters count; a few words work well.';
  it.each<[string, string, string | null]>([
    ['', 'pat', 'Enter a password.'],
    ['ninechars', 'pat', short],
    ['tenchars!!', 'pat', null],
    // Characters, not bytes or UTF-16 units: nine emoji are nine characters.
    ['🎙🎙🎙🎙🎙🎙🎙🎙🎙', 'pat', short],
    ['🎙🎙🎙🎙🎙🎙🎙🎙🎙🎙', 'pat', null],
    ['x'.repeat(256), 'pat', null],
    ['x'.repeat(257), 'pat', 'A password is up to 256 characters.'],
    ['RowanHale99', ' rowanhale99 ', 'The password cannot be the username.'],
    ['rowanhale99x', 'rowanhale99', null],
  ])('%j for %j gives %j', (password, username, message) => {
    expect(passwordProblem(password, username)).toBe(message);
  });
});
