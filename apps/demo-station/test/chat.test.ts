// The chat area against a real WebSocket client: a session and its welcome,
// events in order with rising offsets, a resume that recovers the missed
// events and one that rebuilds, the operations with their actor header as it
// arrived, the station's refusals, and a station without chat.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import type { DemoStation } from '../src/station.ts';
import { WebSocket } from 'ws';
import { chatClients, Client } from './chat-client.ts';
import { call, start } from './support.ts';

let station: DemoStation;

const control = (path: string, body: unknown = {}) => call(station, 'POST', `/__demo/chat${path}`, { key: null, body });

const { session, welcomed } = chatClients(() => station);

describe('the demo station’s chat', () => {
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => call(station, 'POST', '/__demo/reset', { key: null }));

  test('a welcome carries the room; posts arrive in order with rising offsets', async () => {
    const { client, welcome } = await welcomed();
    assert.equal(welcome.recovered, false);
    assert.equal(welcome.history.length, 6);
    assert.equal(welcome.moderation.studio.length, 1);
    await control('/post', { body: 'one' });
    await control('/post', { body: 'two', attachment: 'picture' });
    const [a, b] = [await client.next('msg'), await client.next('msg')];
    assert.deepEqual([a.m.body, b.m.body], ['one', 'two']);
    assert.ok(b.offset === a.offset + 1 && a.offset > welcome.offset - 1);
    const thumb = await call(station, 'GET', `/api/v1/chat/pictures/${b.m.attachment.id}/thumb`);
    assert.equal(thumb.status, 200);
    assert.match(thumb.headers.get('content-type') ?? '', /^image\//);
    client.ws.close();
  });

  test('a resume within the kept log recovers the missed events; an unknown epoch rebuilds', async () => {
    const first = await welcomed();
    first.client.ws.close();
    await control('/post', { body: 'while away' });
    const back = await welcomed({ epoch: first.welcome.epoch, offset: first.welcome.offset });
    assert.equal(back.welcome.recovered, true);
    assert.deepEqual(back.welcome.missed.map((m: any) => m.m.body), ['while away']);
    back.client.ws.close();
    const other = await welcomed({ epoch: 'another', offset: 3 });
    assert.equal(other.welcome.recovered, false);
    assert.equal(other.welcome.history.at(-1).body, 'while away');
    other.client.ws.close();
  });

  test('operations: the actor header is kept as it arrived; refusals are the station’s sentences', async () => {
    const { client, welcome } = await welcomed();
    const id = welcome.history[2].id;
    const greek = encodeURIComponent('Ελένη');
    const cases: [unknown, number, string | RegExp][] = [
      [{ op: 'post', body: '  Hello room  ', pin: true }, 200, 'Posted to the room.'],
      [{ op: 'feature', id }, 200, 'Featured on the player page.'],
      [{ op: 'post', body: '   ' }, 400, 'Write something first.'],
      [{ op: 'feature', id: 999_999 }, 404, 'That message is no longer in the room.'],
      [{ op: 'reply', id: welcome.moderation.studio[0].m.id, body: 'Will do!' }, 200, /reply went to Dev/],
      [{ op: 'shout' }, 400, 'That is not an operation this chat knows.'],
    ];
    for (const [op, status, words] of cases) {
      const a = await call(station, 'POST', '/api/v1/chat/mod', { body: op, headers: { 'x-quillfern-actor': greek } });
      assert.equal(a.status, status, JSON.stringify(op));
      assert.match(a.json.done ?? a.json.error, typeof words === 'string' ? new RegExp(`^${words.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) : words);
    }
    const posted = await client.next('msg');
    assert.equal(posted.m.body, 'Hello room');
    assert.equal(posted.m.author.name, 'Ελένη');
    assert.equal(posted.m.author.standing, 'staff');
    assert.equal((await client.next('pin')).m.id, posted.m.id);
    assert.equal((await client.next('mod_studio')).s.reply, 'Will do!');
    const ops = (await call(station, 'GET', '/__demo/chat/ops', { key: null })).json.ops;
    assert.equal(ops.length, cases.length);
    assert.ok(ops.every((o: any) => o.actor === greek));
    client.ws.close();
  });

  test('an unknown session closes with 4001; a refused hello says why; a station without chat says 404', async () => {
    const stranger = new Client(station);
    await stranger.opened();
    stranger.ws.send(JSON.stringify({ t: 'hello', session: 'nobody' }));
    assert.equal((await stranger.closed).code, 4001);

    await control('/refuse-hello', { words: 'Not now.' });
    const refused = new Client(station);
    await refused.opened();
    refused.ws.send(JSON.stringify({ t: 'hello', session: await session() }));
    assert.equal((await refused.next('error')).words, 'Not now.');

    await control('/settings', { enabled: false });
    assert.equal((await call(station, 'POST', '/api/v1/chat/staff/session', { body: { name: 'x' } })).status, 404);
    const none = new WebSocket(`${station.url.replace('http', 'ws')}/api/v1/chat/socket`);
    const failed = await new Promise<number>((done) => none.on('unexpected-response', (_req, res) => done(res.statusCode ?? 0)));
    assert.equal(failed, 404);
  });
});
