// The moderation area against a real chat socket: the filter holds and the
// clock releases, each operation's socket messages and stored statement, a
// restricted chatter refused, the studio view's counts, the chat modes with
// the rules broadcast, refusals with the station's sentence, and a session
// without a moderation list.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import type { DemoStation } from '../src/station.ts';
import { chatClients } from './chat-client.ts';
import { call, start } from './support.ts';

let station: DemoStation;
const { welcomed } = chatClients(() => station);
const control = (path: string, body: unknown = {}) => call(station, 'POST', `/__demo/chat${path}`, { key: null, body });
const op = (body: Record<string, unknown>) => call(station, 'POST', '/api/v1/chat/mod', { body, headers: { 'x-quillfern-actor': 'Ria' } });
const statements = async () => (await call(station, 'GET', '/__demo/chat/statements', { key: null })).json.statements as any[];
const chatStatus = async () => (await call(station, 'GET', '/api/v1/studio')).json?.chat;

describe('the demo station’s moderation', () => {
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(() => call(station, 'POST', '/__demo/reset', { key: null }));

  test('the filter holds; release and the clock let held messages into the room', async () => {
    const { client } = await welcomed();
    const waits = (await control('/post', { name: 'Ann', body: 'casino night' })).json.m;
    const timed = (await control('/post', { name: 'Ben', body: 'the casino again', release_s: 30 })).json.m;
    const h1 = await client.next('mod_held');
    assert.deepEqual([h1.h.m.id, h1.h.flagged, h1.h.release_at_ms], [waits.id, 'casino', null]);
    assert.ok((await client.next('mod_held')).h.release_at_ms > 0);
    assert.equal((await op({ op: 'release', id: waits.id })).status, 200);
    assert.deepEqual((await client.next('mod_unheld')).ids, [waits.id]);
    assert.equal((await client.next('msg')).m.id, waits.id);
    await call(station, 'POST', '/__demo/clock', { key: null, body: { advance_ms: 31_000 } });
    assert.deepEqual((await client.next('mod_unheld')).ids, [timed.id]);
    assert.equal((await client.next('msg')).m.id, timed.id);
    const again = await op({ op: 'release', id: waits.id });
    assert.deepEqual([again.status, again.json.error], [404, 'That is no longer waiting for a moderator.']);
    client.ws.close();
  });

  test('hiding a reported message: the socket follows, the statement is stored, the chatter is timed out', async () => {
    const { client } = await welcomed();
    const m = (await control('/post', { name: 'Rex', body: 'rude' })).json.m;
    const { item } = (await control('/report', { id: m.id, reason: 'abuse', due_in_ms: 3_600_000 })).json;
    assert.equal((await client.next('mod_item')).item.id, item.id);
    assert.equal((await chatStatus()).open_reports, 1);
    const refused = await op({ op: 'hide', id: m.id });
    assert.deepEqual([refused.status, refused.json.error], [400, 'Say why: choose a reason.']);
    const done = await op({ op: 'hide', id: m.id, reason: 'abuse', then: 'timeout', note: 'again', automated_disclosed: false, report: item.id });
    assert.equal(done.status, 200, done.text);
    assert.deepEqual((await client.next('hide')).ids, [m.id]);
    assert.equal((await client.next('mod_item_done')).id, item.id);
    assert.equal((await client.next('mod_done')).by, 'Ria');
    assert.equal((await chatStatus()).open_reports, 0);
    const [s] = await statements();
    assert.deepEqual([s.op, s.reason, s.then, s.note, s.automated_disclosed, s.report, s.target, s.actor],
      ['hide', 'abuse', 'timeout', 'again', false, item.id, m.id, 'Ria']);
    const blocked = await control('/post', { name: 'Rex', body: 'let me back' });
    assert.deepEqual([blocked.status, blocked.json.error], [403, 'You cannot post for 10 minutes.']);
    await call(station, 'POST', '/__demo/clock', { key: null, body: { advance_ms: 10 * 60_000 } });
    assert.equal((await control('/post', { name: 'Rex', body: 'sorry' })).status, 201);
    client.ws.close();
  });

  test('each operation and what it answers', async () => {
    const { client } = await welcomed();
    for (const name of ['Ann', 'Ben']) await control('/post', { name, body: 'casino' });
    const pic = (await control('/post', { name: 'Ivy', body: 'look', attachment: 'picture', wait: true })).json.m;
    const avatar = (await control('/avatar', { name: 'Jo' })).json.avatar;
    const notice = (await control('/item', { kind: 'notice', email: 'a@example.org' })).json.item;
    const review = (await control('/item', { kind: 'review', id: 1, restricted: 'banned' })).json.item;
    const waiting = (await client.next('mod_avatar')).a;
    assert.equal((await call(station, 'GET', `/api/v1/chat/pictures/${pic.attachment.id}/thumb`)).status, 200, 'a waiting picture is served');
    const cases: [Record<string, unknown>, number, string | null][] = [
      [{ op: 'hide_all_held' }, 400, 'reason'],
      [{ op: 'hide_all_held', reason: 'spam' }, 200, 'mod_unheld'],
      [{ op: 'release_all' }, 409, null],
      [{ op: 'avatar_approve', avatar: waiting.id }, 200, 'msg'],
      [{ op: 'avatar_approve', avatar: avatar.id }, 200, 'avatar'],
      [{ op: 'acknowledge', report: review.id }, 409, null],
      [{ op: 'acknowledge', report: notice.id }, 200, 'mod_item_done'],
      [{ op: 'timeout', account: 'acct-rex', minutes: 5, reason: 'spam' }, 400, 'minutes'],
      [{ op: 'ban', account: 'acct-rex', reason: 'spam' }, 200, null],
      [{ op: 'lift', account: 'acct-rex' }, 200, null],
      [{ op: 'dismiss', report: review.id, note: 'Decision kept' }, 200, 'mod_item_done'],
      [{ op: 'dismiss', report: review.id }, 404, null],
    ];
    for (const [body, status, then] of cases) {
      const a = await op(body);
      assert.equal(a.status, status, `${JSON.stringify(body)}: ${a.text}`);
      if (status === 200 && then) await client.next(then);
      if (status === 400) assert.equal(a.json.field, then);
    }
    assert.deepEqual((await statements()).map((s) => s.op), ['hide_all_held', 'acknowledge', 'ban', 'lift', 'dismiss']);
    // Pictures and avatars wait only while the chat's settings allow them.
    await call(station, 'PUT', '/api/v1/chat/admin/settings', { body: { avatar_uploads: false, attachments: false } });
    assert.equal((await control('/post', { name: 'Ivy', attachment: 'picture', wait: true })).status, 403);
    assert.equal((await control('/avatar', { name: 'Jo' })).status, 403);
    client.ws.close();
  });

  test('the chat modes answer the view and broadcast the rules; a session may have no moderation list', async () => {
    const { client } = await welcomed();
    const on = await call(station, 'POST', '/api/v1/chat/modes', { body: { op: 'influx', on: true } });
    assert.equal(on.status, 200, on.text);
    const c = on.json.chat;
    assert.deepEqual([c.influx, c.slow, c.hold_new, c.links_trusted, typeof c.influx_since_ms], [true, true, true, true, 'number']);
    assert.equal((await client.next('rules')).rules.slow, true);
    const off = await call(station, 'POST', '/api/v1/chat/modes', { body: { op: 'mode', mode: 'slow', on: false } });
    assert.deepEqual([off.json.chat.slow, off.json.chat.influx], [false, true]);
    const bad = await call(station, 'POST', '/api/v1/chat/modes', { body: { op: 'mode', mode: 'fast', on: true } });
    assert.deepEqual([bad.status, bad.json.field], [400, 'mode']);
    await control('/moderation', { list: false });
    const { client: second, welcome } = await welcomed();
    assert.equal(welcome.moderation, null);
    client.ws.close();
    second.ws.close();
  });
});
