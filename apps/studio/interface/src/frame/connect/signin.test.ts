import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { station as current } from '../../lib/station.svelte';
import { studio } from '../studio.svelte';
import { ADDRESS_EMPTY, ADDRESS_PLAIN_HTTP } from './address';
import { CODE_BAD } from './checks';
import {
  KEY_REFUSED, openSignIn, setMode, showPrivateLinkNote, signIn, submitSignIn, useDifferentAddress, type Field,
} from './signin.svelte';
import { switcher } from './switcher.svelte';
import { liveView, setUp, type Fixture } from './test-fixture';

let f: Fixture;
beforeEach(() => {
  f = setUp();
  f.listed = { ...f.listed, current: null };
});
afterEach(() => f.done());

const SIGNED_IN = (id = 's3', isCurrent = true) => ({
  station: { id, url: 'http://127.0.0.1:8103', kept: 'keychain', current: isCurrent }, account: null, expires_ms: 0,
});

function fill(values: Partial<Record<Field, string>>): void {
  Object.assign(signIn, values);
}

describe('opening the sign-in screen', () => {
  it.each<[string, boolean, string | null, string, Field]>([
    ['offers the signed-out station’s address and goes to the username', false, 'https://radio.example.org', 'https://radio.example.org', 'username'],
    ['starts at the address when there is none', false, null, '', 'url'],
    ['does not offer it while adding', true, 'https://radio.example.org', '', 'url'],
  ])('%s', async (_what, adding, last, url, focus) => {
    f.host.on('station_last', () => last);
    await openSignIn(adding);
    expect(signIn.url).toBe(url);
    expect(signIn.focus.field).toBe(focus);
    expect(f.names()).toContain('stations_list');
    expect(f.names().includes('station_last')).toBe(!adding);
  });

  it('changing mode clears the code, the messages and the asked state, and moves focus', async () => {
    await openSignIn(false);
    fill({ url: 'https://radio.example.org', code: '123', asked: true, busy: true } as never);
    signIn.messages = { code: CODE_BAD, form: 'x' };
    setMode('key');
    expect(signIn).toMatchObject({ mode: 'key', code: '', asked: false, busy: false, messages: {} });
    expect(signIn.focus.field).toBe('key');
    setMode('code');
    expect(signIn.focus.field).toBe('username');
  });
});

describe('signing in with a password', () => {
  it.each<[string, Partial<Record<Field, string>>, Partial<Record<Field, string>>, Field]>([
    ['everything missing', {}, { url: ADDRESS_EMPTY, username: 'Enter your username.', password: 'Enter your password.' }, 'url'],
    ['a blank username', { url: 'https://radio.example.org', username: '  ', password: 'p' }, { username: 'Enter your username.' }, 'username'],
    ['plain http to the internet', { url: 'http://203.0.113.9', username: 'pat', password: 'p' }, { url: ADDRESS_PLAIN_HTTP }, 'url'],
  ])('checks first: %s', async (_what, values, messages, focus) => {
    fill(values);
    await submitSignIn();
    expect(signIn.messages).toEqual(messages);
    expect(signIn.focus.field).toBe(focus);
    expect(f.names()).toEqual([]);
  });

  it('sends the address without its slash, the username trimmed and the password as typed, then reloads', async () => {
    f.host.on('station_sign_in', () => SIGNED_IN());
    fill({ url: ' http://127.0.0.1:8103/ ', username: ' pat ', password: ' two spaces ' });
    await submitSignIn();
    expect(f.args('station_sign_in')).toEqual([{ url: 'http://127.0.0.1:8103', username: 'pat', password: ' two spaces ' }]);
    expect(signIn.password).toBe('');
    expect(current.record).toEqual({ id: 's3', url: 'http://127.0.0.1:8103' });
    expect(f.reloads).toBe(1);
  });

  it('shows the host’s refusal, keeps the password, and can be tried again', async () => {
    f.host.on('station_sign_in', () => {
      throw 'That username and password do not match an account here.';
    });
    fill({ url: 'https://radio.example.org', username: 'pat', password: 'wrong' });
    await submitSignIn();
    expect(signIn.messages).toEqual({ form: 'That username and password do not match an account here.' });
    expect(signIn).toMatchObject({ password: 'wrong', busy: false });
    expect(f.reloads).toBe(0);
  });

  it('ignores a submit while one is under way', async () => {
    let answer!: (v: unknown) => void;
    f.host.on('station_sign_in', () => new Promise((r) => (answer = r)));
    fill({ url: 'https://radio.example.org', username: 'pat', password: 'p' });
    const first = submitSignIn();
    await vi.waitFor(() => expect(answer).toBeDefined());
    await submitSignIn();
    answer(SIGNED_IN());
    await first;
    expect(f.args('station_sign_in')).toHaveLength(1);
  });

  it('does not show a refusal over a form the person has since changed', async () => {
    let refuse!: (v: unknown) => void;
    f.host.on('station_sign_in', () => new Promise((_r, no) => (refuse = no)));
    fill({ url: 'https://radio.example.org', username: 'pat', password: 'p' });
    const first = submitSignIn();
    await vi.waitFor(() => expect(refuse).toBeDefined());
    setMode('code');
    refuse('No station answered at that address.');
    await first;
    expect(signIn.messages).toEqual({});
  });

  it('adding beside a live station: the host keeps it current, so the window asks before switching', async () => {
    f.listed = { ...f.listed, current: 's1' };
    switcher.adding = true;
    studio.view = liveView(1);
    studio.link = 'live';
    f.host.on('station_sign_in', () => {
      f.listed.stations.push({ ...f.listed.stations[1], id: 's3', url: 'http://127.0.0.1:8103' });
      return SIGNED_IN('s3', false);
    });
    fill({ url: 'http://127.0.0.1:8103', username: 'pat', password: 'p' });
    await submitSignIn();
    expect(current.record).toBeNull();
    expect(switcher).toMatchObject({ adding: false, open: true });
    expect(switcher.ask?.request).toEqual({ kind: 'switch', id: 's3' });
    expect(f.reloads).toBe(0);
  });
});

describe('connecting with the station key', () => {
  it.each<[string, number | string, Partial<Record<Field | 'form', string>>]>([
    ['401 blames the key', 401, { key: KEY_REFUSED }],
    ['403 blames the key', 403, { key: KEY_REFUSED }],
    ['another status is reported', 500, { form: 'The station answered 500.' }],
    ['a redirect is not a success', 302, { form: 'The station answered 302.' }],
    ['no answer gives the host’s words', 'No station answered at that address.', { form: 'No station answered at that address.' }],
  ])('%s', async (_what, answer, messages) => {
    f.host.on('station_check', () => {
      if (typeof answer === 'string') throw answer;
      return answer;
    });
    setMode('key');
    fill({ url: 'https://radio.example.org', key: ' k ' });
    await submitSignIn();
    expect(f.args('station_check')).toEqual([{ url: 'https://radio.example.org', key: 'k' }]);
    expect(signIn.messages).toEqual(messages);
    expect(signIn.busy).toBe(false);
    expect(f.names()).not.toContain('station_save');
  });

  it('checks the key is there first', async () => {
    setMode('key');
    fill({ url: 'https://radio.example.org', key: '  ' });
    await submitSignIn();
    expect(signIn.messages).toEqual({ key: 'Enter the station key.' });
    expect(signIn.focus.field).toBe('key');
  });

  it('keeps an accepted key, or says why it could not', async () => {
    f.host.on('station_check', () => 200);
    f.host.on('station_save', () => {
      throw 'the key could not be kept: No space left on device';
    });
    setMode('key');
    fill({ url: 'http://100.100.1.2/', key: 'station-key' });
    await submitSignIn();
    expect(signIn.messages).toEqual({ form: 'The key could not be kept on this computer: the key could not be kept: No space left on device' });
    expect(showPrivateLinkNote()).toBe(true);

    f.host.on('station_save', () => ({ id: 's4', url: 'http://100.100.1.2', kept: 'file', current: true }));
    await submitSignIn();
    expect(f.args('station_save').at(-1)).toEqual({ url: 'http://100.100.1.2', key: 'station-key' });
    expect(signIn.key).toBe('');
    expect(f.reloads).toBe(1);
    // The private-link note has been seen for this address, and only this one.
    expect(JSON.parse(f.page.local.getItem('quillfern.tailscaleNoteSeen')!)).toEqual(['http://100.100.1.2']);
    expect(showPrivateLinkNote()).toBe(false);
    fill({ url: 'http://100.100.1.3' });
    expect(showPrivateLinkNote()).toBe(true);
  });
});

describe('signing in with an e-mailed code', () => {
  it('asks for a code, then signs in with it typed in two groups', async () => {
    f.host.on('station_code_ask', () => null);
    f.host.on('station_code_finish', () => SIGNED_IN());
    setMode('code');
    fill({ url: 'http://127.0.0.1:8103', username: ' pat ', email: ' pat@demo-fm.test ' });
    await submitSignIn();
    expect(f.args('station_code_ask')).toEqual([{ url: 'http://127.0.0.1:8103', username: 'pat', email: 'pat@demo-fm.test' }]);
    expect(signIn).toMatchObject({ asked: true, busy: false, code: '' });
    expect(signIn.focus.field).toBe('code');

    fill({ code: '12345' });
    await submitSignIn();
    expect(signIn.messages).toEqual({ code: CODE_BAD });
    fill({ code: '123 456' });
    await submitSignIn();
    expect(f.args('station_code_finish')).toEqual([{ url: 'http://127.0.0.1:8103', username: 'pat', email: 'pat@demo-fm.test', code: '123456' }]);
    expect(f.reloads).toBe(1);
  });

  it('checks the e-mail address before asking, and shows a refusal', async () => {
    f.host.on('station_code_ask', () => {
      throw 'That station does not offer staff sign-in yet: use its station key.';
    });
    setMode('code');
    fill({ url: 'https://radio.example.org', username: 'pat', email: 'pat@home' });
    await submitSignIn();
    expect(signIn.messages).toEqual({ email: 'Enter an email address, like you@example.org.' });
    expect(f.names()).toEqual([]);
    fill({ email: 'pat@example.org' });
    await submitSignIn();
    expect(signIn.messages).toEqual({ form: 'That station does not offer staff sign-in yet: use its station key.' });
    expect(signIn.asked).toBe(false);
  });

  it('a wrong code can be tried again, and “Use a different address” goes back with the code cleared', async () => {
    f.host.on('station_code_ask', () => null);
    f.host.on('station_code_finish', () => {
      throw 'That code does not match, or has run out. Ask for a new one.';
    });
    setMode('code');
    fill({ url: 'https://radio.example.org', username: 'pat', email: 'pat@example.org' });
    await submitSignIn();
    fill({ code: '000000' });
    await submitSignIn();
    expect(signIn.messages).toEqual({ form: 'That code does not match, or has run out. Ask for a new one.' });
    expect(signIn.asked).toBe(true);
    useDifferentAddress();
    expect(signIn).toMatchObject({ asked: false, code: '', messages: {}, email: 'pat@example.org' });
    expect(signIn.focus.field).toBe('email');
  });
});

describe('the private-link note', () => {
  it.each<[string, string, boolean]>([
    ['plain http into the shared range', 'http://100.100.1.2', true],
    ['https there', 'https://100.100.1.2', false],
    ['another private network', 'http://192.168.1.20:8080', false],
    ['an address that does not check out', 'http://100.100.1.2/studio', false],
  ])('%s: %s', (_what, url, shown) => {
    fill({ url });
    expect(showPrivateLinkNote()).toBe(shown);
  });

  it('hides while the address field has an error, and is noted only after a success', async () => {
    f.host.on('station_sign_in', () => {
      throw 'No station answered at that address.';
    });
    fill({ url: 'http://100.100.1.2', username: '', password: '' });
    signIn.messages = { url: 'x' };
    expect(showPrivateLinkNote()).toBe(false);
    fill({ username: 'pat', password: 'p' });
    await submitSignIn();
    expect(showPrivateLinkNote()).toBe(true);
    expect(f.page.local.getItem('quillfern.tailscaleNoteSeen')).toBeNull();
  });
});
