import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandError, formProblem, StationError } from './errors';
import { leaveCurrentStation, runStationResets } from './lifecycle';
import { authHeaders, CHANGING_STATION, postCommand, stationBase, stationFetch, stationJson, stationRequest } from './request';
import { setSignInEndedHandler, signInHasEnded } from './request-state';
import { station } from './station.svelte';
import { installRelay, STATION, stubPage, type Relayed, type RelayDouble } from './test-support';

let host: RelayDouble | null = null;
afterEach(() => {
  host?.restore();
  host = null;
  setSignInEndedHandler(null);
  runStationResets();
  vi.unstubAllGlobals();
});

function insideWith(reply: Relayed): RelayDouble {
  stubPage();
  station.record = { ...STATION };
  host = installRelay(() => reply);
  return host;
}

const HTML_PAGE = `<html><head><title>502 Bad Gateway</title></head><body>${'x'.repeat(300)}</body></html>`;

describe('stationRequest through the relay', () => {
  it.each<[string, Relayed, number, string, string | null]>([
    ['a 500 with a short sentence', { status: 500, status_text: 'Internal Server Error', pieces: ['  The desk is restarting.\n'] },
      500, 'The desk is restarting.', null],
    ['a 502 with an empty body', { status: 502, status_text: 'Bad Gateway' }, 502, '502 Bad Gateway', null],
    ['a JSON error and field', { status: 422, status_text: 'Unprocessable Content', content_type: 'application/json',
      pieces: ['{"error":"A name is up to 80 characters.","field":"name"}'] }, 422, 'A name is up to 80 characters.', 'name'],
    ['a proxy’s page, cut to 200 characters', { status: 502, status_text: 'Bad Gateway', pieces: [HTML_PAGE] },
      502, HTML_PAGE.slice(0, 200), null],
    ['broken JSON that begins with “{”', { status: 500, status_text: 'Internal Server Error', pieces: ['  {"error": tru'] },
      500, '500 Internal Server Error', null],
    ['a 401 with an error', { status: 401, status_text: 'Unauthorized', pieces: ['{"error":"This sign-in has run out. Sign in again."}'] },
      401, 'This sign-in has run out. Sign in again.', null],
  ])('throws StationError on %s', async (_what, reply, status, message, field) => {
    insideWith(reply);
    const failure = await stationRequest('PUT', '/api/v1/staff/a%20b', { name: 'x' }).catch((e) => e);
    expect(failure).toBeInstanceOf(StationError);
    expect([failure.status, failure.message, failure.field]).toEqual([status, message, field]);
  });

  it('sends JSON with its content type, and yields the parsed answer', async () => {
    const relay = insideWith({ status: 200, pieces: ['{"preparing":true}'] });
    await expect(stationRequest('PUT', '/api/v1/sessions/me/mode', { preparing: true })).resolves.toEqual({ preparing: true });
    const [sent] = relay.fetches;
    expect(sent.headers['x-station-path']).toBe('/api/v1/sessions/me/mode');
    expect(sent.headers['x-station-content-type']).toBe('application/json');
    expect(new TextDecoder().decode(sent.body)).toBe('{"preparing":true}');
  });

  it('yields nothing for 204 and sends a GET without a body or content type', async () => {
    const relay = insideWith({ status: 204 });
    await expect(stationRequest('GET', '/api/v1/sessions/me')).resolves.toBeUndefined();
    expect(relay.fetches[0].headers['x-station-content-type']).toBeUndefined();
    expect(relay.fetches[0].body.length).toBe(0);
  });
});

describe('postCommand and stationJson', () => {
  it.each<[string, Relayed, string]>([
    ['the station’s error', { status: 409, status_text: 'Conflict', pieces: ['{"error":"Nobody is on strip 3."}'] }, 'Nobody is on strip 3.'],
    ['the status without one', { status: 503, status_text: 'Service Unavailable', pieces: ['<h1>down</h1>'] }, '503 Service Unavailable'],
  ])('throw CommandError with %s', async (_what, reply, message) => {
    insideWith(reply);
    const failure = await postCommand('/api/v1/desk/commands', { op: 'mute' }).catch((e) => e);
    expect(failure).toBeInstanceOf(CommandError);
    expect([failure.status, failure.message]).toEqual([reply.status, message]);
  });

  it('ends a show with the literal body {}', async () => {
    const relay = insideWith({ status: 200, pieces: ['{"now_ms":1}'] });
    await expect(postCommand('/api/v1/show/end', {})).resolves.toEqual({ now_ms: 1 });
    expect(new TextDecoder().decode(relay.fetches[0].body)).toBe('{}');
    expect(relay.fetches[0].headers['x-station-method']).toBe('POST');
  });

  it('stationJson yields nothing for 204; postCommand an empty object', async () => {
    insideWith({ status: 204 });
    await expect(stationJson('DELETE', '/api/v1/schedule/log/3')).resolves.toBeUndefined();
    await expect(postCommand('/api/v1/playout/restart', {})).resolves.toEqual({});
  });
});

describe('the sign-in-ended hook', () => {
  it.each<[string, string, Relayed, string | null]>([
    ['the station’s words', '/api/v1/studio/events', { status: 401, pieces: ['{"error":"This account has been turned off."}'] },
      'This account has been turned off.'],
    ['the default words when the body is not JSON', '/api/v1/studio/events', { status: 401, pieces: ['nope'] },
      'Your sign-in has ended. Sign in again.'],
    ['nothing on a chat path', '/api/v1/chat/messages', { status: 401, pieces: ['{"error":"x"}'] }, null],
    ['nothing on a 403', '/api/v1/staff', { status: 403, pieces: ['{"error":"x"}'] }, null],
  ])('tells the handler %s', async (_what, path, reply, told) => {
    insideWith(reply);
    const heard: string[] = [];
    setSignInEndedHandler((m) => heard.push(m) > 0);
    const res = await stationFetch(STATION.url + path);
    expect(heard).toEqual(told === null ? [] : [told]);
    expect(signInHasEnded()).toBe(told !== null);
    // The caller still reads the whole answer.
    expect((await res.text()).length).toBeGreaterThan(0);
  });

  it('leaves the flag alone when the handler says the sign-in goes on, and the reset clears it', async () => {
    insideWith({ status: 401 });
    setSignInEndedHandler(() => false);
    await stationFetch('/api/v1/sessions/me');
    expect(signInHasEnded()).toBe(false);
    setSignInEndedHandler(() => true);
    await stationFetch('/api/v1/sessions/me');
    expect(signInHasEnded()).toBe(true);
    runStationResets();
    expect(signInHasEnded()).toBe(false);
  });
});

describe('a window changing station', () => {
  it('sends nothing more', async () => {
    const relay = insideWith({ status: 200 });
    leaveCurrentStation();
    await expect(stationFetch('/api/v1/sessions/me')).rejects.toBe(CHANGING_STATION);
    await expect(stationRequest('GET', '/api/v1/sessions/me')).rejects.toBe(CHANGING_STATION);
    expect(relay.fetches).toEqual([]);
  });
});

describe('in a plain browser', () => {
  beforeEach(() => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  });

  it('keeps the token from the address for the tab and sends it as the bearer', async () => {
    const page = stubPage('http://127.0.0.1:8123/?token=qfs_abc');
    expect(authHeaders(true)).toEqual({ Authorization: 'Bearer qfs_abc', 'Content-Type': 'application/json' });
    expect(page.session.getItem('quillfern.token')).toBe('qfs_abc');
    vi.stubGlobal('location', new URL('http://127.0.0.1:8123/'));
    expect(authHeaders(false)).toEqual({ Authorization: 'Bearer qfs_abc' });
    await stationRequest('GET', '/api/v1/sessions/me');
    expect(vi.mocked(fetch).mock.calls[0][0]).toBe('/api/v1/sessions/me');
  });

  it('has no token without one, and never one inside the program', () => {
    stubPage('http://127.0.0.1:8123/');
    expect(authHeaders(false)).toEqual({});
    const page = stubPage('quillfern://app/index.html?token=qfs_abc');
    expect(authHeaders(false)).toEqual({});
    expect(page.session.getItem('quillfern.token')).toBeNull();
  });

  it.each([
    ['the control parameter, one slash dropped', 'http://127.0.0.1:8123/?control=https://radio.example.org/', 'https://radio.example.org'],
    ['the control parameter even inside the program', 'quillfern://app/index.html?control=http://10.0.0.2:9000', 'http://10.0.0.2:9000'],
    ['the page’s own origin otherwise', 'http://127.0.0.1:8123/', ''],
    ['the current station inside the program', 'quillfern://app/index.html', STATION.url],
  ])('sends requests to %s', (_what, href, base) => {
    stubPage(href);
    station.record = { ...STATION };
    expect(stationBase()).toBe(base);
  });
});

describe('formProblem', () => {
  const fields = ['username', 'password'];
  it.each<[string, unknown, { field: string | null; message: string }]>([
    ['a refusal blaming a field of the form', new StationError(422, 'Too short.', 'password', {}), { field: 'password', message: 'Too short.' }],
    ['a refusal blaming another field', new StationError(422, 'Bad role.', 'role', {}), { field: null, message: 'Bad role.' }],
    ['a host command’s plain text', 'No station answered at that address.', { field: null, message: 'No station answered at that address.' }],
    ['another error', new CommandError(500, 'The desk failed.'), { field: null, message: 'The desk failed.' }],
    ['anything else', { weird: true }, { field: null, message: 'Something went wrong. Try again.' }],
  ])('maps %s', (_what, failure, problem) => {
    expect(formProblem(failure, fields)).toEqual(problem);
  });
});
