import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { studio } from '../../frame/studio.svelte';
import { runStationStops } from '../../lib/lifecycle';
import type { IcecastOut, RtmpDestination } from '../../lib/records';
import { control, withStation } from '../shared/test-station';
import { destinationBody, destinationProblems, RULES, type DestinationForm } from './destination';
import { binaryAmount, decimalAmount, duration, icecastCallout, icecastTarget, rtmpChip } from './format';
import { chooseMode, icecast, icecastShown, readIcecast } from './icecast.svelte';
import { Poll } from './poll';
import {
  choosePlatform, destinationDialog, openDestination, readRtmp, rtmp, rtmpShown, setEnabled, submitDestination,
} from './rtmp.svelte';
import { ZONE } from './texts';
import { checkZone, saveZone, zoneButton, zoneButtonDisabled, zoneChanging, zonePanel, zoneShown } from './zone.svelte';

const OUT: IcecastOut = {
  configured: true, mode: 'auto', bitrate: 128, host: 'relay.example', port: 8000, mount: 'live', tls: false,
  connected: false, wanted: false, failures: 0, reason: 'the desk is not on air', last_error: null, bytes_sent: 0,
};

describe('the figures the output sections show', () => {
  it.each<[string, Partial<IcecastOut>, string]>([
    ['a mount without its slash', {}, 'relay.example:8000/live'],
    ['a mount with its slash, over TLS', { mount: '/live.mp3', tls: true }, 'https://relay.example:8000/live.mp3'],
  ])('the target of %s', (_what, extra, target) => expect(icecastTarget({ ...OUT, ...extra })).toBe(target));

  it.each<[number, string, string]>([
    [0, '0 bytes', '0 B'],
    [999, '999 bytes', '999 B'],
    [1023, '1023 bytes', '1 kB'],
    [1024, '1 KB', '1 kB'],
    [1_048_575, '1023 KB', '1.0 MB'],
    [1_048_576, '1.0 MB', '1.0 MB'],
    [999_999_999, '953.7 MB', '1000.0 MB'],
    [1_073_741_824, '1.00 GB', '1.07 GB'],
  ])('%i bytes read %s in powers of 1024 and %s in powers of 1000', (bytes, binary, decimal) => {
    expect([binaryAmount(bytes), decimalAmount(bytes)]).toEqual([binary, decimal]);
  });

  it.each<[number, string]>([
    [0, '0 s'],
    [59_499, '59 s'],
    [59_500, '1 min'],
    [61_000, '1 min'],
    [3_599_000, '59 min'],
    [3_725_000, '1 h 2 min'],
    [36_000_000, '10 h 0 min'],
  ])('%i ms last %s', (ms, said) => expect(duration(ms)).toBe(said));

  it.each<[string, Partial<IcecastOut>, string, string[]]>([
    ['connected', { connected: true, wanted: true, failures: 2, bytes_sent: 3_500_000, last_error: 'old' }, 'good',
      ['Sending to relay.example:8000/live.', '3.3 MB sent since the station started.']],
    ['wanted, failing', { wanted: true, failures: 3, last_error: 'refused' }, 'serious',
      ['Cannot reach relay.example:8000/live. Trying again.', 'Last error: refused']],
    ['wanted', { wanted: true }, 'warning', ['Connecting to relay.example:8000/live…']],
    ['not wanted', { last_error: 'refused' }, 'plain', ['Not sending (the desk is not on air).', 'Last error: refused']],
  ])('the Icecast callout when %s', (_what, extra, tone, lines) => {
    expect(icecastCallout({ ...OUT, ...extra })).toEqual({ tone, lines });
  });

  const dest = (extra: Partial<RtmpDestination> = {}, desk: Partial<NonNullable<RtmpDestination['desk']>> | null = null): RtmpDestination => ({
    id: 'd', name: 'Rumble', platform: 'rumble', url: 'rtmp://x/live', profile: 'compatible', enabled: true, key_readable: true,
    desk: desk && { state: 'live', connected_ms: null, bytes: null, last_error: null, retry_in_ms: null, ...desk }, ...extra,
  });
  it.each<[string, RtmpDestination, boolean, string, string]>([
    ['off, even while failing', dest({ enabled: false }, { state: 'retrying' }), true, 'Off', 'Not sending.'],
    ['without video', dest({ key_readable: false }, { state: 'live' }), false, 'Waiting', 'The desk runs without video, and RTMP out needs it.'],
    ['with a key it cannot read, while on', dest({ key_readable: false }, { state: 'live' }), true, 'Key needed',
      'The station’s key changed, so this stream key cannot be read. Enter it again.'],
    ['not taken yet', dest(), true, 'Starting', 'The desk has not taken it yet.'],
    ['live', dest({}, { connected_ms: 3_725_000, bytes: 1_234_567_890 }), true, 'Live', 'Sending for 1 h 2 min, 1.23 GB so far.'],
    ['connecting', dest({}, { state: 'connecting' }), true, 'Connecting', 'Connecting to the server.'],
    ['waiting for a picture', dest({}, { state: 'waiting' }), true, 'Starting', 'Waiting for the encoder’s first picture.'],
    ['retrying', dest({}, { state: 'retrying', last_error: 'The key was refused.', retry_in_ms: 61_000 }), true, 'Retrying',
      'The key was refused. Trying again in 1 min. Check the server and the stream key, and that the platform is waiting for a stream.'],
    ['retrying without an error', dest({}, { state: 'retrying', retry_in_ms: 4_000 }), true, 'Retrying',
      'It failed. Trying again in 4 s. Check the server and the stream key, and that the platform is waiting for a stream.'],
    ['in a state it does not know', dest({}, { state: 'paused' }), true, 'Off', 'Not sending.'],
  ])('an RTMP destination %s', (_what, d, video, chip, line) => {
    expect(rtmpChip(d, video)).toMatchObject({ chip, line });
  });
});

describe('the destination rules', () => {
  const form = (extra: Partial<DestinationForm> = {}): DestinationForm => ({
    platform: 'rumble', name: 'Rumble', url: 'rtmp://live.rumble.com/live', key: 'abc123', profile: 'compatible', enabled: false, ...extra,
  });
  it.each<[string, Partial<DestinationForm>, boolean, Record<string, string>]>([
    ['a whole destination', {}, true, {}],
    ['a name in another script, with marks', { name: 'हिंदी लाइव_2.0' }, true, {}],
    ['40 characters of name', { name: 'n'.repeat(40) }, true, {}],
    ['41 characters of name', { name: 'n'.repeat(41) }, true, { name: RULES.name }],
    ['a slash in the name', { name: 'Rumble/main' }, true, { name: RULES.name }],
    ['an https address', { url: 'https://live.rumble.com/live' }, true, { url: RULES.url }],
    ['no host', { url: 'rtmps:///live' }, true, { url: RULES.url }],
    ['a space in the address', { url: 'rtmp://live.rumble.com/li ve' }, true, { url: RULES.url }],
    ['a key after "?"', { url: 'rtmps://live.rumble.com/live?key=abc' }, true, { url: RULES.urlKey }],
    ['a user in the address', { url: 'rtmp://me@live.rumble.com/live' }, true, { url: RULES.urlKey }],
    ['no key when adding', { key: '   ' }, true, { key: RULES.keyEmpty }],
    ['no key when changing', { key: '   ' }, false, {}],
    ['a space inside the key', { key: 'abc 123' }, false, { key: RULES.keySpaces }],
    ['everything wrong, in focus order', { name: '', url: 'x', key: '' }, true, { name: RULES.name, url: RULES.url, key: RULES.keyEmpty }],
  ])('%s', (_what, extra, adding, messages) => {
    const found = destinationProblems(form(extra), adding);
    expect(found).toEqual(messages);
    expect(Object.keys(found)).toEqual(['name', 'url', 'key'].filter((f) => f in messages));
  });

  it.each<[string, string, boolean, string | undefined]>([
    ['adding sends the key trimmed', '  abc123 ', true, 'abc123'],
    ['changing with a typed key sends it trimmed', ' new-key ', false, 'new-key'],
    ['changing with a blank key sends none', '   ', false, undefined],
  ])('%s', (_what, key, adding, sent) => {
    const body = destinationBody(form({ key, name: ' Rumble ', url: ' rtmp://live.rumble.com/live ' }), adding);
    expect(body).toEqual({ name: 'Rumble', platform: 'rumble', url: 'rtmp://live.rumble.com/live', profile: 'compatible', enabled: false,
      ...(sent === undefined ? {} : { key: sent }) });
    expect('key' in body).toBe(sent !== undefined);
  });
});

describe('the time zone rule and button', () => {
  const LIST = ['Europe/London', 'America/New_York'];
  const takes = (name: string) => ['UTC', 'Europe/Kyiv', 'Europe/London'].includes(name);
  it.each<[string, string, string, readonly string[], { zone: string } | { problem: string }]>([
    ['nothing typed', '  ', 'Europe/London', LIST, { problem: ZONE.empty }],
    ['a listed zone', ' America/New_York ', 'Europe/London', LIST, { zone: 'America/New_York' }],
    ['a listed zone in another case', 'america/new_york', 'Europe/London', LIST, { zone: 'America/New_York' }],
    ['the zone in force, missing from the list', 'UTC', 'UTC', LIST, { zone: 'UTC' }],
    ['a zone the page takes that the list lacks', 'Europe/Kyiv', 'UTC', LIST, { zone: 'Europe/Kyiv' }],
    ['a name nothing takes', 'Mars/Olympus', 'UTC', LIST, { problem: ZONE.unknown('Mars/Olympus') }],
    ['any name when the page lists none', 'Mars/Olympus', 'UTC', [], { zone: 'Mars/Olympus' }],
  ])('%s', (_what, typed, inForce, known, result) => expect(checkZone(typed, inForce, known, takes)).toEqual(result));

  it.each<[boolean, string, string, boolean, string, boolean, boolean]>([
    [false, 'UTC', 'UTC', false, 'Use UTC', false, false],
    [false, 'UTC', 'Europe/London', false, 'Use this time zone', false, false],
    [true, 'UTC', 'UTC', false, 'Change time zone', true, false],
    [true, 'UTC', 'Europe/London', false, 'Change time zone', false, true],
    [true, 'UTC', 'Europe/London', true, 'Change time zone', true, true],
  ])('set %s, zone %s, typed %s, busy %s: "%s", disabled %s, note %s', (set, zone, typed, busy, label, disabled, note) => {
    expect([zoneButton(set, zone, typed), zoneButtonDisabled(set, zone, typed, busy), zoneChanging(set, zone, typed)]).toEqual([label, disabled, note]);
  });
});

describe('a poll', () => {
  afterEach(() => vi.useRealTimers());

  it('reads now, then after each answer, until the station changes', async () => {
    vi.useFakeTimers();
    let reads = 0;
    const poll = new Poll('test poll', 4000, async () => void reads++);
    poll.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(reads).toBe(1);
    await vi.advanceTimersByTimeAsync(8000);
    expect(reads).toBe(3);
    runStationStops();
    await vi.advanceTimersByTimeAsync(20_000);
    expect([reads, poll.polling]).toEqual([3, false]);
  });

  it('drops a read that was out while a write was made', async () => {
    const applied: string[] = [];
    let letGo!: () => void;
    const slowRead = new Poll('slow', 4000, async (current) => {
      await new Promise<void>((r) => (letGo = r));
      if (current()) applied.push('read');
    });
    const read = slowRead.readNow();
    await slowRead.write(async () => void applied.push('write'));
    letGo();
    await read;
    expect(applied).toEqual(['write']);
    // A read sent after the write has answered applies.
    const next = slowRead.readNow();
    letGo();
    await next;
    expect(applied).toEqual(['write', 'read']);
  });
});

describe('the output sections against the demo station', () => {
  const at = withStation();
  let station: typeof at.station;
  beforeEach(() => {
    station = at.station;
  });

  const writes = async () => ((await control(station, 'GET', '/outputs')) as { writes: { method: string; path: string; body: any }[] }).writes;

  it('keeps a mode just chosen when a read sent before it answers after it', async () => {
    const stop = icecastShown();
    stop();
    await readIcecast();
    expect(icecast.out?.mode).toBe('auto');
    await control(station, 'POST', '/next', { path: '/api/v1/icecast-out', delay_ms: 300 });
    const stale = readIcecast();
    await chooseMode('on');
    await stale;
    expect([icecast.out?.mode, station.state.icecast_out.mode]).toEqual(['on', 'on']);
    expect(await writes()).toEqual([expect.objectContaining({ method: 'PUT', path: '/api/v1/icecast-out', body: { mode: 'on' } })]);
    // The same mode again sends nothing.
    await chooseMode('on');
    expect(await writes()).toHaveLength(1);
  });

  it('shows a failed read until the next good one, and a refused write under the choices', async () => {
    icecastShown()();
    await control(station, 'POST', '/next', { path: '/api/v1/icecast-out', status: 503, error: 'The station is restarting.' });
    await readIcecast();
    expect(icecast.loadError).toBe('The station is restarting.');
    await readIcecast();
    expect([icecast.loadError, icecast.out?.configured]).toEqual([null, true]);
    await control(station, 'POST', '/next', { path: '/api/v1/icecast-out', status: 502, body: '<html>bad gateway</html>' });
    await chooseMode('off');
    expect([icecast.writeError, icecast.out?.mode, icecast.writing]).toEqual(['502 Bad Gateway', 'auto', false]);
  });

  it('adds a destination with its key, changes it without one, and shows a key it cannot read', async () => {
    rtmpShown()();
    await readRtmp();
    openDestination();
    expect(destinationDialog).toMatchObject({ platform: 'rumble', name: 'Rumble', profile: 'compatible', enabled: false, key: '' });
    choosePlatform('odysee');
    expect(destinationDialog.name).toBe('Odysee');
    Object.assign(destinationDialog, { url: ' rtmp://stream.odysee.com/live ', key: '  k3y-0dysee ', enabled: true });
    expect(await submitDestination()).toBeNull();
    expect([destinationDialog.open, destinationDialog.key]).toEqual([false, '']);
    expect(rtmp.status).toBe('Odysee is added and on. Its key is kept sealed and not shown again.');
    expect(station.state.rtmp.destinations[0]).toMatchObject({ name: 'Odysee', key: 'k3y-0dysee', enabled: true });

    await readRtmp();
    const added = rtmp.state!.destinations[0];
    expect(JSON.stringify(rtmp.state)).not.toContain('k3y-0dysee');
    openDestination(added);
    expect(destinationDialog).toMatchObject({ id: added.id, name: 'Odysee', key: '' });
    Object.assign(destinationDialog, { name: 'Odysee main', key: '   ' });
    expect(await submitDestination()).toBeNull();
    expect(rtmp.status).toBe('Odysee main is changed.');
    const change = (await writes()).at(-1)!;
    expect(change.method).toBe('PUT');
    expect(change.body).not.toHaveProperty('key');
    expect(station.state.rtmp.destinations[0].key).toBe('k3y-0dysee');

    await control(station, 'POST', '/rtmp', { keys_unreadable: true });
    await readRtmp();
    expect(rtmpChip(rtmp.state!.destinations[0], rtmp.state!.video).chip).toBe('Key needed');
    await setEnabled(rtmp.state!.destinations[0], false);
    expect([rtmp.status, rtmp.state!.destinations[0].enabled]).toEqual(['Odysee main is off.', false]);
  });

  it('keeps the dialog and what is in it when the station refuses, its words at the field or the foot', async () => {
    rtmpShown()();
    await readRtmp();
    openDestination();
    Object.assign(destinationDialog, { url: 'rtmp://live.rumble.com/live', key: 'abc' });
    await control(station, 'POST', '/next', { path: '/api/v1/rtmp/destinations', status: 409, error: 'That name is taken.' });
    expect(await submitDestination()).toEqual({ form: 'That name is taken.' });
    expect(destinationDialog).toMatchObject({ open: true, key: 'abc', busy: false });
    destinationDialog.platform = 'myspace';
    expect(await submitDestination()).toEqual({ form: 'That platform is not one this station offers.' });
    expect(station.state.rtmp.destinations).toEqual([]);
  });

  it('confirms the zone nobody chose: the settings go back whole, and the studio’s zone follows', async () => {
    await control(station, 'POST', '/station', { zone: { zone: 'UTC', set: false } });
    studio.zone = 'UTC';
    await zoneShown();
    expect([zonePanel.zone, zonePanel.typed]).toEqual([{ zone: 'UTC', set: false }, 'UTC']);
    expect(await saveZone(['Europe/London'])).toBe(true);
    expect([zonePanel.zone, zonePanel.status, studio.zone]).toEqual([{ zone: 'UTC', set: true }, 'The station’s time zone is UTC.', 'UTC']);
    expect(station.state.zone).toEqual({ zone: 'UTC', set: true });
    expect((await writes()).at(-1)!.body).toEqual({ crossfade_ms: 4000, fallback: 'station-loop', loudness_lufs: -16, jingles_every_min: 20, time_zone: 'UTC' });

    zonePanel.typed = 'Mars/Olympus';
    expect(await saveZone(['Europe/London'])).toBe(false);
    expect(zonePanel.problem).toBe(ZONE.unknown('Mars/Olympus'));
    zonePanel.typed = 'America/New_York';
    expect(await saveZone(['America/New_York'])).toBe(true);
    expect([station.state.zone.zone, studio.zone]).toEqual(['America/New_York', 'America/New_York']);
  });
});
