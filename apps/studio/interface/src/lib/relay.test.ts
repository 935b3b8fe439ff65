import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { relayFetch, STOPPED } from './relay';
import { station } from './station.svelte';
import { installRelay, STATION, stubPage, type RelayDouble } from './test-support';

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
let host: RelayDouble | null = null;

beforeEach(() => {
  stubPage();
  station.record = { ...STATION };
});
afterEach(() => {
  host?.restore();
  host = null;
  vi.unstubAllGlobals();
});

describe('the relay’s request to the host', () => {
  it.each([
    ['a GET with nothing', `${STATION.url}/api/v1/carts?show=a%20b`, {}, 'GET', '/api/v1/carts?show=a%20b', '', undefined],
    ['a JSON text body', `${STATION.url}/api/v1/desk/commands`, { method: 'post', body: '{"a":"é"}', headers: { 'Content-Type': 'application/json' } },
      'POST', '/api/v1/desk/commands', '{"a":"é"}', 'application/json'],
    ['bytes as they are', '/api/v1/video/still', { method: 'PUT', body: new Uint8Array([0, 255, 104]) },
      'PUT', '/api/v1/video/still', [0, 255, 104], undefined],
    ['a blob, with the type it implies', `${STATION.url}/api/v1/video/still`, { method: 'PUT', body: new Blob(['png'], { type: 'image/png' }) },
      'PUT', '/api/v1/video/still', 'png', 'image/png'],
    ['an address of another station, whole', 'http://elsewhere:1/api/v1/x', {}, 'GET', 'http://elsewhere:1/api/v1/x', '', undefined],
  ])('%s', async (_what, url, init, method, path, body, contentType) => {
    host = installRelay(() => ({ status: 204 }));
    await relayFetch(url, init as RequestInit);
    const [sent] = host.fetches;
    expect(sent.headers['x-station-id']).toBe('s7');
    expect(sent.headers['x-station-method']).toBe(method);
    expect(sent.headers['x-station-path']).toBe(path);
    expect(sent.headers['x-station-channel']).toMatch(/^__CHANNEL__:\d+$/);
    expect(sent.headers['x-station-content-type']).toBe(contentType);
    expect(typeof body === 'string' ? text(sent.body) : [...sent.body]).toEqual(body);
  });

  it('names no station as the empty id when none is current, and passes the host’s refusal on as text', async () => {
    station.record = null;
    host = installRelay(() => ({ status: 200 }));
    host.on('station_fetch', (_a, raw) => {
      expect(raw.headers['x-station-id']).toBe('');
      throw 'This window has moved to another station.';
    });
    await expect(relayFetch('/api/v1/sessions/me')).rejects.toBe('This window has moved to another station.');
  });
});

describe('the answer', () => {
  it('is the head and the body reassembled from the channel in order', async () => {
    host = installRelay(() => ({
      status: 201, status_text: 'Created', content_type: 'application/json',
      pieces: ['{"view":', new Uint8Array([0x22, 0xc3]), new Uint8Array([0xa9, 0x22, 0x7d])],
    }));
    const res = await relayFetch(`${STATION.url}/api/v1/x`);
    expect([res.status, res.statusText, res.headers.get('content-type')]).toEqual([201, 'Created', 'application/json']);
    expect(await res.json()).toEqual({ view: 'é' });
  });

  it('has no content type when the head gives none', async () => {
    host = installRelay(() => ({ status: 200, pieces: ['hi'] }));
    const res = await relayFetch('/api/v1/x');
    expect(res.headers.get('content-type')).toBeNull();
    expect(await res.text()).toBe('hi');
  });

  it.each([204, 205, 304])('has no body for %i', async (status) => {
    host = installRelay(() => ({ status }));
    const res = await relayFetch('/api/v1/x');
    expect(res.status).toBe(status);
    expect(res.body).toBeNull();
  });

  it.each([
    ['an error object', { error: 'Connection reset by peer' }],
    ['an error object sent as text', '{"error":"Connection reset by peer"}'],
  ])('fails its body with the host’s words on %s', async (_what, last) => {
    host = installRelay(() => ({ status: 200, pieces: ['part'], last }));
    const res = await relayFetch('/api/v1/x');
    await expect(res.text()).rejects.toThrow('Connection reset by peer');
  });

  it('takes arrays of numbers and buffers as bytes, and ignores anything after the end', async () => {
    host = installRelay(() => ({ status: 200, last: null }));
    const res = await relayFetch('/api/v1/x');
    const { channel } = host.fetches[0];
    const deliver = (m: unknown) => host!.send(channel, m);
    // The test double sends plain values as JSON text, as the host does.
    deliver([104, 105]);
    deliver({ end: true });
    expect(await res.text()).toBe('hi');
    expect(deliver(new Uint8Array([33]))).toBe(false);
  });
});

describe('stopping', () => {
  it('cancelling the body stops the host’s answer', async () => {
    host = installRelay(() => ({ status: 200, pieces: ['data: {}\n\n'], last: null }));
    const res = await relayFetch('/api/v1/studio/events');
    const reader = res.body!.getReader();
    await reader.read();
    await reader.cancel();
    expect(host.stops).toEqual([host.fetches[0].id]);
  });

  it('an abort stops the host’s answer and fails the body with “The request was stopped.”', async () => {
    host = installRelay(() => ({ status: 200, last: null }));
    const abort = new AbortController();
    const res = await relayFetch('/api/v1/studio/events', { signal: abort.signal });
    abort.abort();
    const failure = await res.text().catch((e) => e);
    expect(failure).toBeInstanceOf(DOMException);
    expect([failure.name, failure.message]).toEqual(['AbortError', STOPPED]);
    expect(host.stops).toEqual([host.fetches[0].id]);
  });

  it('an abort while the host waits for the head stops the answer once it has an id', async () => {
    host = installRelay(() => ({ status: 200, last: null }));
    const abort = new AbortController();
    let answerHead!: () => void;
    const headCame = new Promise<void>((r) => (answerHead = r));
    const relay = host;
    host.on('station_fetch', async (_args, raw) => {
      await headCame;
      relay.fetches.push({ headers: raw.headers, body: raw.body, channel: raw.headers['x-station-channel'], id: 41 });
      return { id: 41, status: 200, status_text: 'OK', content_type: null };
    });
    const pending = relayFetch('/api/v1/studio/events', { signal: abort.signal });
    abort.abort();
    answerHead();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError', message: STOPPED });
    expect(host.stops).toEqual([41]);
  });

  it('an abort before anything was sent sends nothing', async () => {
    host = installRelay(() => ({ status: 200 }));
    const abort = new AbortController();
    abort.abort();
    await expect(relayFetch('/api/v1/x', { signal: abort.signal })).rejects.toMatchObject({ message: STOPPED });
    expect(host.fetches).toEqual([]);
  });
});
