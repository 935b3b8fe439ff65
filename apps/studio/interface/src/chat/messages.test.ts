import { beforeEach, describe, expect, test } from 'vitest';
import { chat, clearChat, escapeChatToast } from './chat.svelte';
import { apply, applyText } from './messages';
import { post } from './ops';

const author = { id: 'acct-maya', name: 'Maya', avatar: { kind: 'stock', id: 'fox' }, standing: 'member', guest: false };
const line = (id: number, body = `line ${id}`) => ({ id, server_ms: 1000 * id, body, author, state: 'visible' });
const studioEntry = (id: number, reply: string | null = null) => ({
  m: line(id, 'for the studio'), passed_ms: null, invited_ms: null, reply, account_since_ms: 0,
});
const welcome = (extra: Record<string, unknown>) => ({
  t: 'welcome', server_now_ms: 5000, station: 'Demo FM', show: 'Fern', rules: { slow: true, slow_s: 10, max_chars: 300 },
  count: 12, me: { name: 'Ria' }, epoch: 'e1', offset: 3, recovered: false, missed: [], history: [line(1), line(2), line(3)],
  pinned: null, moderation: { items: [], held: [], avatars: [], studio: [studioEntry(50)] }, ...extra,
});

beforeEach(() => clearChat());

describe('the socket’s messages', () => {
  test('a welcome makes the link live and builds the room; offsets only rise', () => {
    apply(welcome({}), 1000);
    expect([chat.link, chat.skew, chat.rules.max_chars, chat.count, chat.room.map((l) => l.id), chat.canModerate])
      .toEqual(['live', 4000, 300, 12, [1, 2, 3], true]);
    apply({ t: 'msg', m: line(4), offset: 7 }, 1100);
    apply({ t: 'react', id: 4, reactions: { '👍': 1 }, offset: 5 }, 1100);
    expect(chat.resume).toEqual({ epoch: 'e1', offset: 7 });
    expect(chat.arrivals).toEqual([1100]);
    apply(welcome({ moderation: null }), 2000);
    expect(chat.canModerate).toBe(false);
  });

  test('a recovered welcome keeps hidden marks and featured times; one not recovered rebuilds', () => {
    apply(welcome({}), 1000);
    apply({ t: 'hide', ids: [2], offset: 4 }, 1000);
    apply({ t: 'feature', m: { ...line(3), featured: true }, offset: 5 }, 1200);
    apply(welcome({ recovered: true, offset: 6, history: [], missed: [{ t: 'msg', m: line(4), offset: 6 }] }), 3000);
    expect([chat.room.map((l) => l.id), Object.keys(chat.marks), chat.featured[3], chat.resume?.offset]).toEqual([[1, 2, 3, 4], ['2'], 1200, 6]);
    apply(welcome({ epoch: 'e2', history: [line(3), line(9)] }), 4000);
    expect([chat.room.map((l) => l.id), chat.marks, chat.featured, chat.arrivals]).toEqual([[3, 9], {}, {}, []]);
  });

  test('lines missing fields, unknown types and text that is not JSON are skipped without stopping the stream', () => {
    apply(welcome({ history: [line(1), { id: 2 }, line(3)] }), 1000);
    expect(chat.room.map((l) => l.id)).toEqual([1, 3]);
    for (const bad of ['not json', '{"t":"what"}', '{"t":"msg","m":{"id":"x"}}', '[1,2]', '{"t":"hide","ids":"all"}']) applyText(bad, 1000);
    applyText(JSON.stringify({ t: 'msg', m: line(5), offset: 9 }), 1000);
    expect(chat.room.map((l) => l.id)).toEqual([1, 3, 5]);
  });

  test('pin, unpin and a hide of the pinned line; a mod_done names the moderator and tells it', () => {
    apply(welcome({}), 1000);
    apply({ t: 'pin', m: line(2), offset: 4 }, 1000);
    expect([chat.pinned?.id, chat.room.map((l) => l.pinned)]).toEqual([2, [false, true, false]]);
    apply({ t: 'hide', ids: [2], offset: 5 }, 2000);
    expect(chat.pinned).toBeNull();
    apply({ t: 'mod_done', by: 'Ade', at_ms: 0, what: 'hid a message' }, 4500);
    expect([chat.marks[2].by, chat.toast?.title.startsWith('Ade, '), chat.toast?.message]).toEqual(['Ade', true, 'hid a message']);
    expect(escapeChatToast(4600)).toBe(true);
    expect(escapeChatToast(4600)).toBe(false);
  });

  test('mod_studio replaces by message id or adds; a reply from the station clears this window’s', () => {
    apply(welcome({}), 1000);
    chat.replied = { 50: 'sent from here' };
    apply({ t: 'mod_studio', s: { ...studioEntry(50), passed_ms: 1500 } }, 1600);
    apply({ t: 'mod_studio', s: studioEntry(51) }, 1600);
    expect([chat.moderation.studio.map((s) => [s.m.id, s.passed_ms]), chat.replied[50]]).toEqual([[[50, 1500], [51, null]], 'sent from here']);
    apply({ t: 'mod_studio', s: studioEntry(50, 'from the station') }, 1700);
    expect(chat.replied[50]).toBeUndefined();
  });

  test('the queues follow their messages; a welcome replaces them unless it is a recovery', () => {
    const item = (id: string, status = 'open') => ({ id, kind: 'report', status, created_ms: 1 });
    const held = (id: number, why = 'Held: x') => ({ m: line(id), why, flagged: null, release_at_ms: null });
    const ids = () => [chat.moderation.items.map((i: any) => i.id), chat.moderation.held.map((h: any) => `${h.m.id}${h.why}`),
      chat.moderation.avatars.map((a: any) => a.id)];
    apply(welcome({ moderation: { items: [item('r1'), item('r2')], held: [held(8)], avatars: [{ id: 'a1' }], studio: [] } }), 1000);
    const steps: [unknown, unknown][] = [
      [{ t: 'mod_item', item: { ...item('r1'), count: 2 } }, [['r1', 'r2'], ['8Held: x'], ['a1']]],
      [{ t: 'mod_item', item: item('r3') }, [['r1', 'r2', 'r3'], ['8Held: x'], ['a1']]],
      [{ t: 'mod_item', item: item('r2', 'done') }, [['r1', 'r3'], ['8Held: x'], ['a1']]],
      [{ t: 'mod_item_done', id: 'r1' }, [['r3'], ['8Held: x'], ['a1']]],
      [{ t: 'mod_held', h: held(9) }, [['r3'], ['8Held: x', '9Held: x'], ['a1']]],
      [{ t: 'mod_held', h: held(8, 'Held: y') }, [['r3'], ['8Held: y', '9Held: x'], ['a1']]],
      [{ t: 'mod_unheld', ids: [8] }, [['r3'], ['9Held: x'], ['a1']]],
      [{ t: 'mod_avatar', a: { id: 'a2' } }, [['r3'], ['9Held: x'], ['a1', 'a2']]],
      [{ t: 'mod_avatar_done', id: 'a1' }, [['r3'], ['9Held: x'], ['a2']]],
      [welcome({ recovered: true, missed: [{ t: 'mod_item_done', id: 'r3' }], moderation: { items: [], held: [], avatars: [], studio: [] } }),
        [[], ['9Held: x'], ['a2']]],
      [welcome({ moderation: { items: [item('r9')], held: [], avatars: [], studio: [] } }), [['r9'], [], []]],
    ];
    for (const [message, after] of steps) {
      apply(message, 2000);
      expect(ids(), JSON.stringify(message)).toEqual(after);
    }
  });

  test('⌃⏎ from another text field posts nothing and keeps the text', async () => {
    chat.compose = 'Hello';
    expect(await post(true)).toBe(false);
    expect(chat.compose).toBe('Hello');
  });
});
