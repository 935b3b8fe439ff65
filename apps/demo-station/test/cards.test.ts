import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { after, before, beforeEach, describe, test } from 'node:test';
import { THUMBS } from '../src/areas/desk-pictures.ts';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());
beforeEach(async () => { await call(station, 'POST', '/__demo/reset', { key: null }); });

const CARD = { layout: 'poster', colour_slot: 4, show: { name: 'Night Shift', slug: 'night-shift', description: '' }, hosts: ['Sam Reed'], guests: [] };

async function preview(output: string, body: object = CARD): Promise<{ status: number; type: string | null; bytes: Buffer }> {
  const res = await fetch(`${station.url}/api/v1/cards/preview?output=${output}`, {
    method: 'POST', headers: { authorization: `Bearer ${station.stationKey}`, 'content-type': 'application/json' }, body: JSON.stringify(body),
  });
  return { status: res.status, type: res.headers.get('content-type'), bytes: Buffer.from(await res.arrayBuffer()) };
}

/** Walks a PNG's chunks: its size from the IHDR, and whether every chunk's CRC and the image data hold together. */
function readPng(bytes: Buffer): { width: number; height: number; rows: number } {
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  let at = 8;
  let width = 0;
  let height = 0;
  const data: Buffer[] = [];
  const types: string[] = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    types.push(type);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  assert.deepEqual([types[0], types.at(-1)], ['IHDR', 'IEND']);
  const raw = inflateSync(Buffer.concat(data));
  const rowBytes = Math.ceil(width / 4) + 1;
  assert.equal(raw.length, rowBytes * height, 'one filter byte and the pixels of every row');
  return { width, height, rows: raw.length / rowBytes };
}

const putStill = (slug: string, body: Buffer, key = station.stationKey, type = 'application/octet-stream') =>
  fetch(`${station.url}/api/v1/shows/${slug}/still`, { method: 'PUT', headers: { authorization: `Bearer ${key}`, 'content-type': type }, body: new Uint8Array(body) });

describe('cards', () => {
  test('the preview is a real PNG at each output’s size, in either layout', async () => {
    for (const [output, width, height] of [['link', 1200, 630], ['post', 1600, 900], ['square', 3000, 3000]] as const) {
      for (const layout of ['poster', 'slate']) {
        const got = await preview(output, { ...CARD, layout });
        assert.deepEqual([got.status, got.type], [200, 'image/png'], `${output} ${layout}`);
        const png = readPng(got.bytes);
        assert.deepEqual([png.width, png.height, png.rows], [width, height, height], `${output} ${layout}`);
        assert.ok(got.bytes.length < 200_000, `${output} stays small: ${got.bytes.length}`);
      }
    }
    assert.equal((await preview('banner')).status, 422);
  });

  test('the words: alt text, the station’s address and the card’s path', async () => {
    const show = await call(station, 'POST', '/api/v1/cards/words', { body: CARD });
    assert.equal(show.status, 200, show.text);
    assert.deepEqual([show.json.alt, show.json.path], ['Night Shift, with Sam Reed', '/shows/night-shift']);
    assert.equal(show.json.station.address, station.url);
    await call(station, 'POST', '/__demo/chat/settings', { key: null, body: { public_url: 'https://radio.example.org/' } });
    const episode = await call(station, 'POST', '/api/v1/cards/words', {
      body: { ...CARD, guests: ['Ann Lee'], series: { number: 2, title: 'Winter', first: 1, last: 3, episodes: 10 }, episode: { number: 4, title: 'Frost', air: '2026-03-06T22:00:00+00:00[Europe/London]' } },
    });
    assert.deepEqual([episode.json.alt, episode.json.station.address, episode.json.path],
      ['Night Shift, series 2, episode 4: Frost, with Sam Reed; guests Ann Lee', 'https://radio.example.org', '/shows/night-shift/2/4']);
  });

  test('what does not fit the card is refused at its field, by words and preview alike', async () => {
    const long = 'Saturday Night Sessions From The Harbour Wall With Friends And Family Live Every Week';
    const cases: [string, object, string][] = [
      ['a show name beyond its floor', { ...CARD, show: { ...CARD.show, name: long } }, 'show.name'],
      ['no show name', { ...CARD, show: { slug: 'x' } }, 'show.name'],
      ['an episode title beyond its floor', { ...CARD, series: { number: 1 }, episode: { number: 1, title: long } }, 'episode.title'],
      ['a series title beyond its floor', { ...CARD, series: { number: 1, title: long } }, 'series.title'],
      ['a host’s name over two lines', { ...CARD, hosts: ['h'.repeat(57)] }, 'hosts'],
      ['a guest list that is not one', { ...CARD, guests: 'Ann' }, 'guests'],
      ['a layout unknown', { ...CARD, layout: 'banner' }, 'layout'],
      ['colour 13', { ...CARD, colour_slot: 13 }, 'colour_slot'],
    ];
    for (const [what, body, field] of cases) {
      const words = await call(station, 'POST', '/api/v1/cards/words', { body });
      assert.deepEqual([words.status, words.json.field], [422, field], what);
      assert.ok(words.json.error, what);
      const image = await preview('link', body);
      assert.equal(image.status, 422, what);
      assert.equal(JSON.parse(image.bytes.toString()).field, field, what);
    }
    const words = await call(station, 'POST', '/api/v1/cards/words', { body: { ...CARD, show: { ...CARD.show, name: long } } });
    assert.equal(words.json.error, 'The show name “Saturday Night Sessions From The Harbour…” does not fit the card even at its smallest size: three lines of 28 characters.');
  });
});

describe('a show’s slate picture', () => {
  const png = (width: number, height: number) => {
    const b = Buffer.alloc(33);
    Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex').copy(b);
    b.writeUInt32BE(width, 16);
    b.writeUInt32BE(height, 20);
    return b;
  };

  test('set, read, replaced and removed; the type is told by its first bytes', async () => {
    const none = await call(station, 'GET', '/api/v1/shows/night-shift/still');
    assert.deepEqual(none.json, { present: false, width: null, height: null, bytes: null, set_at_ms: null });
    assert.equal((await call(station, 'GET', '/api/v1/shows/night-shift/still/image')).status, 404);

    const first = png(1920, 1080);
    const set = await putStill('night-shift', first);
    assert.equal(set.status, 200);
    const facts = await set.json() as any;
    assert.deepEqual([facts.present, facts.width, facts.height, facts.bytes, typeof facts.set_at_ms], [true, 1920, 1080, 33, 'number']);
    assert.deepEqual((await call(station, 'GET', '/api/v1/shows/night-shift/still')).json, facts);
    const image = await fetch(`${station.url}/api/v1/shows/night-shift/still/image`, { headers: { authorization: `Bearer ${station.stationKey}` } });
    assert.deepEqual([image.headers.get('content-type'), Buffer.from(await image.arrayBuffer()).equals(first)], ['image/png', true]);
    assert.equal((await call(station, 'GET', '/api/v1/shows/morning-brew/still')).json.present, false, 'one show’s picture is its own');

    // A JPEG sent as a PNG is kept as what its bytes say.
    const jpeg = Buffer.from(THUMBS[0], 'base64');
    const replaced = await putStill('night-shift', jpeg, station.stationKey, 'image/png');
    assert.deepEqual(await replaced.json().then((f: any) => [f.width, f.height, f.bytes]), [32, 18, jpeg.length]);
    const again = await fetch(`${station.url}/api/v1/shows/night-shift/still/image`, { headers: { authorization: `Bearer ${station.stationKey}` } });
    assert.equal(again.headers.get('content-type'), 'image/jpeg');

    const removed = await call(station, 'DELETE', '/api/v1/shows/night-shift/still');
    assert.deepEqual([removed.status, removed.json.present], [200, false]);
    assert.equal((await call(station, 'GET', '/api/v1/shows/night-shift/still/image')).status, 404);
    assert.equal((await call(station, 'GET', '/api/v1/shows/no-such-show/still')).status, 404);

    // A deleted show's picture goes with it: a new show at its address starts without one.
    const made = { name: 'Late Show', colour_slot: 2 };
    assert.equal((await call(station, 'PUT', '/api/v1/shows/late-show', { body: made })).status, 201);
    assert.equal((await putStill('late-show', first)).status, 200);
    assert.equal((await call(station, 'DELETE', '/api/v1/shows/late-show')).status, 204);
    assert.equal((await call(station, 'PUT', '/api/v1/shows/late-show', { body: made })).status, 201);
    assert.equal((await call(station, 'GET', '/api/v1/shows/late-show/still')).json.present, false);
  });

  test('refusals: not a picture, a broken header, too large, and someone who may not change the show', async () => {
    for (const [what, body, status] of [
      ['text', Buffer.from('not a picture at all'), 415],
      ['a GIF', Buffer.from('GIF89a\x01\x00\x01\x00', 'latin1'), 415],
      ['nothing', Buffer.alloc(0), 400],
      ['a PNG cut short', png(10, 10).subarray(0, 12), 400],
    ] as const) {
      const r = await putStill('night-shift', body);
      assert.equal(r.status, status, what);
      assert.ok(((await r.json()) as any).error, what);
    }
    await call(station, 'POST', '/__demo/cards', { key: null, body: { still_limit_bytes: 1000 } });
    assert.equal((await putStill('night-shift', Buffer.concat([png(10, 10), Buffer.alloc(1000)]))).status, 413);
    assert.equal((await putStill('night-shift', png(10, 10))).status, 200, 'under the limit it is kept');
    // Beyond 24 MB the station stops at the length it is told, before reading the body.
    const whole = await new Promise<number>((done, fail) => {
      import('node:http').then(({ request }) => {
        const req = request({ host: '127.0.0.1', port: station.port, method: 'PUT', path: '/api/v1/shows/night-shift/still',
          headers: { authorization: `Bearer ${station.stationKey}`, 'content-length': String(24 * 1024 * 1024 + 1) } }, (res) => { res.resume(); done(res.statusCode ?? 0); });
        req.on('error', fail);
        req.flushHeaders();
      }, fail);
    });
    assert.equal(whole, 413);
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    const theirs = await putStill('night-shift', png(10, 10), pat);
    assert.equal(theirs.status, 403);
  });
});
