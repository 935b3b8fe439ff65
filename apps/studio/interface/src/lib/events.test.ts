import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventSplitter, STREAM_CLOSED, watchStudioEvents } from './events';
import { runStationResets } from './lifecycle';
import { setSignInEndedHandler } from './request-state';
import { station } from './station.svelte';
import { installRelay, STATION, stubPage, type Relayed, type RelayDouble } from './test-support';

describe('the events parser', () => {
  it.each<[string, string[], unknown[]]>([
    ['one event', ['data: {"a":1}\n\n'], [{ a: 1 }]],
    ['a view split across pieces, mid-line and mid-separator', ['data: {"sta', 'tion":"Demo FM"}\n', '\ndata: {"b":2}\n\n'],
      [{ station: 'Demo FM' }, { b: 2 }]],
    ['an event of comment lines only', [': keep-alive\n: still here\n\n', 'data:{"c":3}\n\n'], [{ c: 3 }]],
    ['two data lines joined with a newline', ['event: view\ndata: {"d":\ndata:   [1,\ndata: 2]}\nid: 9\n\n'], [{ d: [1, 2] }]],
    ['an event still open at the end', ['data: {"e":5}\n'], []],
  ])('reads %s', (_what, pieces, views) => {
    const splitter = new EventSplitter();
    expect(pieces.flatMap((p) => splitter.push(p))).toEqual(views);
  });
});

describe('watching the studio', () => {
  let host: RelayDouble;
  let replies: Relayed[];
  let links: string[];
  let views: unknown[];
  let stop: () => void;

  const flush = () => vi.advanceTimersByTimeAsync(0);

  function watch(...answers: Relayed[]) {
    replies = answers;
    host = installRelay(() => replies.shift() ?? { status: 200, last: null });
    stop = watchStudioEvents(
      (v) => views.push(v),
      (state, reason) => links.push(reason === undefined ? state : `${state}: ${reason}`),
    );
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    stubPage();
    station.record = { ...STATION };
    links = [];
    views = [];
  });
  afterEach(() => {
    stop();
    host.restore();
    setSignInEndedHandler(null);
    runStationResets();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('goes live, hands over each view, and reconnects one second after the station closes the stream', async () => {
    watch({ status: 200, pieces: ['data: {"now_ms":1}\n\ndata: {"now', '_ms":2}\n\n'] });
    await flush();
    expect(host.fetches[0].headers['x-station-path']).toBe('/api/v1/studio/events');
    expect(views).toEqual([{ now_ms: 1 }, { now_ms: 2 }]);
    expect(links).toEqual(['connecting', 'live', `lost: ${STREAM_CLOSED}`]);
    await vi.advanceTimersByTimeAsync(999);
    expect(host.fetches.length).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.fetches.length).toBe(2);
    expect(links.slice(3)).toEqual(['connecting', 'live']);
  });

  it.each<[string, Relayed | 'host', string]>([
    ['the station’s error', { status: 503, status_text: 'Service Unavailable', pieces: ['{"error":"The desk is starting."}'] },
      'The desk is starting.'],
    ['the status without one', { status: 502, status_text: 'Bad Gateway', pieces: ['<html>'] }, '502 Bad Gateway'],
    ['a broken body', { status: 200, pieces: ['data: {"a":1}\n\n'], last: { error: 'the connection was reset' } },
      'the connection was reset'],
    ['the host’s refusal', 'host', 'This window has moved to another station.'],
  ])('reports a loss with %s and tries again', async (_what, reply, reason) => {
    watch();
    if (reply === 'host') {
      host.on('station_fetch', () => {
        host.fetches.push({} as never);
        throw 'This window has moved to another station.';
      });
    } else {
      replies.push(reply);
    }
    await flush();
    expect(links.at(-1)).toBe(`lost: ${reason}`);
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.fetches.length).toBe(2);
  });

  it('stops for good once a 401 has ended the sign-in', async () => {
    setSignInEndedHandler(() => true);
    watch({ status: 401, status_text: 'Unauthorized', pieces: ['{"error":"This sign-in was ended. Sign in again."}'] });
    await flush();
    expect(links).toEqual(['connecting', 'lost: This sign-in was ended. Sign in again.']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(host.fetches.length).toBe(1);
  });

  it('keeps trying after a 401 that the handler lets pass, as in a plain browser', async () => {
    setSignInEndedHandler(() => false);
    watch({ status: 401, status_text: 'Unauthorized' });
    await flush();
    expect(links).toEqual(['connecting', 'lost: 401 Unauthorized']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(links.slice(2)).toEqual(['connecting', 'live']);
  });

  it('stop ends the open stream at the host, quietly, and for good', async () => {
    watch({ status: 200, pieces: ['data: {"a":1}\n\n'], last: null });
    await flush();
    expect(links).toEqual(['connecting', 'live']);
    stop();
    await flush();
    await vi.advanceTimersByTimeAsync(5000);
    expect(host.stops).toEqual([host.fetches[0].id]);
    expect(links).toEqual(['connecting', 'live']);
    expect(host.fetches.length).toBe(1);
  });

  it('stop during the pause between attempts ends the loop', async () => {
    watch({ status: 500, status_text: 'Internal Server Error' });
    await flush();
    stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(host.fetches.length).toBe(1);
  });
});
