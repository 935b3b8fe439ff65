import { afterEach, describe, expect, it, vi } from 'vitest';
import { boot, bootstrapStation } from './boot';
import { installHostDouble, type HostDouble } from './host-double';
import { stationCodeFinish, stationLast, stationSave, stationSignIn, stationSignOut, stationsNote } from './host-commands';
import { openLink } from './links';
import { station } from './station.svelte';
import { STATION, stubPage } from './test-support';

let host: HostDouble | null = null;
afterEach(() => {
  host?.restore();
  host = null;
  vi.unstubAllGlobals();
});

const INFO = { ...STATION, kept: 'file', current: true };

describe('the station bootstrap', () => {
  it.each<[string, string | null, { url: string; key: string } | null]>([
    ['an older station with a token is saved', '{"url":"http://127.0.0.1:9","token":"k-1"}', { url: 'http://127.0.0.1:9', key: 'k-1' }],
    ['one with an empty token is not', '{"url":"http://127.0.0.1:9","token":""}', null],
    ['one without an address is not', '{"token":"k-1"}', null],
    ['broken JSON is not', '{"url":', null],
    ['nothing stored, nothing saved', null, null],
  ])('%s, and the older entry is gone either way', async (_what, stored, saved) => {
    const page = stubPage();
    if (stored !== null) page.local.setItem('quillfern.station', stored);
    host = installHostDouble();
    host.on('station_save', () => ({ ...INFO, current: true }));
    host.on('station_info', () => INFO);
    await bootstrapStation();
    expect(host.calls.filter((c) => c.name === 'station_save').map((c) => c.args)).toEqual(saved ? [saved] : []);
    expect(host.calls.at(-1)?.name).toBe('station_info');
    expect(page.local.getItem('quillfern.station')).toBeNull();
    expect(station.record).toEqual(STATION);
  });

  it('goes on to the current station when the save fails, and has none when that fails too', async () => {
    const page = stubPage();
    page.local.setItem('quillfern.station', '{"url":"ftp://x","token":"k"}');
    host = installHostDouble();
    host.on('station_save', () => {
      throw 'The address starts with http:// or https://, like https://radio.example.org';
    });
    host.on('station_info', () => {
      throw 'not built yet: station_info';
    });
    await bootstrapStation();
    expect(page.local.getItem('quillfern.station')).toBeNull();
    expect(host.calls.map((c) => c.name)).toEqual(['station_save', 'station_info']);
    expect(station.record).toBeNull();
  });

  it('does nothing in a plain browser, where the station is the page’s own', async () => {
    const page = stubPage('http://127.0.0.1:8123/?token=t');
    page.local.setItem('quillfern.station', '{"url":"http://127.0.0.1:9","token":"k"}');
    host = installHostDouble();
    await bootstrapStation();
    expect(host.calls).toEqual([]);
    expect(page.local.getItem('quillfern.station')).not.toBeNull();
  });

  it('applies the stored theme first and draws only once the station is known, even when storage refuses', async () => {
    const page = stubPage();
    page.local.setItem('quillfern.theme', 'night');
    const attributes = new Map<string, string>();
    vi.stubGlobal('document', {
      documentElement: { setAttribute: (k: string, v: string) => attributes.set(k, v), removeAttribute: (k: string) => attributes.delete(k) },
    });
    host = installHostDouble();
    let answer!: (v: unknown) => void;
    host.on('station_info', () => new Promise((r) => (answer = r)));
    const drawn: unknown[] = [];
    const booting = boot(() => drawn.push(station.record));
    expect(attributes.get('data-theme')).toBe('night');
    page.local.refuse = true;
    await vi.waitFor(() => expect(answer).toBeDefined());
    expect(drawn).toEqual([]);
    answer(INFO);
    await booting;
    expect(drawn).toEqual([STATION]);
  });
});

describe('station commands and the current station', () => {
  it.each([
    ['a sign-in that became current', stationSignIn, true],
    ['a sign-in that left another station current', stationSignIn, false],
    ['a code sign-in', stationCodeFinish, true],
  ] as const)('%s', async (_what, command, current) => {
    const page = stubPage();
    page.session.setItem('quillfern.prepare.settled', 'acc-1');
    host = installHostDouble();
    const answer = { station: { ...INFO, id: 's9', current }, account: null, expires_ms: 0 };
    host.on('station_sign_in', () => answer);
    host.on('station_code_finish', () => answer);
    await expect((command as (...a: string[]) => Promise<unknown>)('u', 'n', 'p', 'c')).resolves.toEqual(answer);
    expect(station.record?.id).toBe(current ? 's9' : undefined);
    expect(page.session.getItem('quillfern.prepare.settled')).toBe(current ? null : 'acc-1');
  });

  it('a save becomes current unless the host kept another; a sign-out forgets the station', async () => {
    const page = stubPage();
    host = installHostDouble();
    host.on('station_save', ({ url }) => ({ ...INFO, id: url === 'a' ? 's2' : 's3', url, current: url === 'a' }));
    host.on('station_sign_out', () => null);
    await stationSave('a', 'k');
    await stationSave('b', 'k');
    expect(station.record).toEqual({ id: 's2', url: 'a' });
    page.session.setItem('quillfern.prepare.settled', 'acc-1');
    await stationSignOut();
    expect(station.record).toBeNull();
    expect(page.session.getItem('quillfern.prepare.settled')).toBeNull();
  });

  it('notes send null for what is not known; the last address is nothing on any failure', async () => {
    stubPage();
    host = installHostDouble();
    host.on('stations_note', () => ({ app_version: '1.1.0', current: 's1', stations: [] }));
    host.on('station_last', () => {
      throw 'not built yet: station_last';
    });
    await stationsNote('s1', { version: '1.0.5' });
    expect(host.calls[0].args).toEqual({ id: 's1', name: null, who: null, version: '1.0.5' });
    await expect(stationLast()).resolves.toBeNull();
  });
});

describe('openLink', () => {
  it.each([
    ['https inside the program, by the host', 'quillfern://app/index.html', 'https://radio.example.org/a', true, ['open_link'], 0],
    ['refused by the host', 'quillfern://app/index.html', 'http://fail.example/', false, ['open_link'], 0],
    ['not a web address', 'quillfern://app/index.html', 'file:///etc/passwd', false, [], 0],
    ['javascript, in a browser', 'http://127.0.0.1:1/', 'javascript:alert(1)', false, [], 0],
    ['https in a browser, a new tab with no opener', 'http://127.0.0.1:1/', 'https://radio.example.org/', true, [], 1],
  ])('%s', async (_what, href, url, result, commands, tabs) => {
    const page = stubPage(href);
    host = installHostDouble();
    host.on('open_link', ({ url: u }) => {
      if (u.includes('fail')) throw 'the link could not be opened';
      return null;
    });
    await expect(openLink(url)).resolves.toBe(result);
    expect(host.calls.map((c) => c.name)).toEqual(commands);
    expect(page.opened).toEqual(tabs ? [[url, '_blank', 'noopener,noreferrer']] : []);
  });
});
