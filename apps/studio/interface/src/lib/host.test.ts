import { afterEach, describe, expect, it, vi } from 'vitest';
import { Channel, deliver, invoke, invokeRaw } from './host';
import { installHostDouble } from './host-double';

describe('the bridge to the host', () => {
  afterEach(() => vi.unstubAllGlobals());

  function stubFetch(status: number, body: string) {
    const calls: { url: string; init: RequestInit }[] = [];
    vi.stubGlobal('window', { __quillfern_bridge: 'w0rd' });
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      return new Response(body, { status });
    });
    return calls;
  }

  it.each([
    ['a JSON result', 200, '{"id":"s1"}', { id: 's1' }],
    ['null', 200, 'null', null],
    ['an empty answer', 200, '', null],
  ])('resolves with %s', async (_what, status, body, expected) => {
    stubFetch(status, body);
    await expect(invoke('station_info')).resolves.toEqual(expected);
  });

  it('rejects a failure with its plain text, not an Error', async () => {
    stubFetch(400, 'The station did not answer.');
    const rejection = await invoke('station_check', { url: 'x', key: 'y' }).catch((e) => e);
    expect(typeof rejection).toBe('string');
    expect(rejection).toBe('The station did not answer.');
  });

  it('posts named arguments with channels as references, and names the bridge word', async () => {
    const calls = stubFetch(200, 'null');
    const progress = new Channel();
    await invoke('update_download', { progress });
    expect(calls[0].url).toBe('/__ipc/update_download');
    expect(calls[0].init.method).toBe('POST');
    expect(calls[0].init.body).toBe(JSON.stringify({ progress: `__CHANNEL__:${progress.id}` }));
    expect((calls[0].init.headers as Record<string, string>)['x-quillfern-bridge']).toBe('w0rd');
  });

  it('passes a raw payload with its invoke headers', async () => {
    const calls = stubFetch(200, '{"id":1,"status":200,"status_text":"OK","content_type":null}');
    const body = new Uint8Array([0, 255, 104, 105]);
    await invokeRaw('station_fetch', body, { 'x-station-id': 's1', 'x-station-path': '/health' });
    const headers = calls[0].init.headers as Record<string, string>;
    expect(calls[0].init.body).toBe(body);
    expect(headers['x-station-id']).toBe('s1');
    expect(headers['x-station-path']).toBe('/health');
  });

  it('turns an unreachable host into a failure text', async () => {
    vi.stubGlobal('window', {});
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Load failed');
    });
    await expect(invoke('station_info')).rejects.toBe('the host could not be reached: Load failed');
  });
});

describe('channels', () => {
  it('deliver bytes and JSON in order, and refuse unknown or closed channels', () => {
    const seen: unknown[] = [];
    const ch = new Channel((m) => seen.push(m));
    expect(deliver(ch.id, 1, btoa(String.fromCharCode(0, 1, 250, 255)))).toBe(true);
    expect(deliver(ch.id, 0, '{"end":true}')).toBe(true);
    expect(seen).toEqual([new Uint8Array([0, 1, 250, 255]), { end: true }]);
    ch.close();
    expect(deliver(ch.id, 0, '{"end":true}')).toBe(false);
    expect(deliver(987654, 0, 'null')).toBe(false);
  });

  it('have distinct references in the host’s form', () => {
    const a = new Channel();
    const b = new Channel();
    expect(a.ref).toMatch(/^__CHANNEL__:\d+$/);
    expect(a.ref).not.toBe(b.ref);
    expect(JSON.stringify({ a })).toBe(`{"a":"${a.ref}"}`);
  });
});

describe('the host double', () => {
  it('answers registered commands, fails unknown ones as the host does, and pushes channel messages', async () => {
    const host = installHostDouble();
    try {
      host.on('station_info', () => ({ id: 's1' }));
      host.on('station_check', () => {
        throw 'No station answered at that address.';
      });
      await expect(invoke('station_info')).resolves.toEqual({ id: 's1' });
      await expect(invoke('station_check', { url: 'u', key: 'k' })).rejects.toBe('No station answered at that address.');
      await expect(invoke('stations_teleport')).rejects.toBe('unknown command: stations_teleport');
      expect(host.calls.map((c) => c.name)).toEqual(['station_info', 'station_check', 'stations_teleport']);

      const seen: unknown[] = [];
      const ch = new Channel((m) => seen.push(m));
      host.send(ch.ref, new Uint8Array([104, 105]));
      host.send(ch.ref, { end: true });
      expect(seen).toEqual([new Uint8Array([104, 105]), { end: true }]);
    } finally {
      host.restore();
    }
  });
});
