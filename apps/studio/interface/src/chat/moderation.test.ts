import { describe, expect, it } from 'vitest';
import { call } from '../../../../demo-station/test/support.ts';
import { control, withStation } from '../settings/shared/test-station';
import { chat } from './chat.svelte';
import { hideAll, mod, openStatement, sendStatement } from './moderation.svelte';
import { newStatement } from './queue';

const target = (id: number) => ({ id, name: 'Rex', time: 1000, body: 'rude', report: null, reports: 0 });
const ops = async (station: Parameters<typeof control>[0]) => (await control(station, 'GET', '/chat/ops')).ops.map((o: any) => o.op.op);

describe('sending a statement to the demo station', () => {
  const at = withStation();

  it('a refusal leaves it open to try again; a second send while one is under way sends nothing', async () => {
    openStatement(newStatement({ target: target(99_999), reason: 'abuse' }));
    await sendStatement();
    expect([mod.statement?.sending, chat.toast?.title, chat.toast?.message]).toEqual([false, 'Not done', 'That message is no longer in the room.']);

    const m = (await control(at.station, 'POST', '/chat/post', { name: 'Rex', body: 'rude' })).m;
    mod.statement!.target = target(m.id);
    await Promise.all([sendStatement(), sendStatement()]);
    expect(mod.statement).toBeNull();
    expect(await ops(at.station)).toEqual(['hide', 'hide']);
    // The room marks it as hidden by this window, with the short words, whenever the socket's hide comes.
    expect(chat.hidesSent.get(m.id)).toBe('abuse or harassment');
  });

  it('⇧X with nothing held opens nothing; a bulk statement sends hide_all_held and only that', async () => {
    chat.moderation = { ...chat.moderation, held: [] };
    hideAll();
    expect(mod.statement).toBeNull();
    for (const name of ['Ann', 'Ben', 'Cy']) await control(at.station, 'POST', '/chat/post', { name, body: 'casino' });
    chat.moderation = { ...chat.moderation, held: [1, 2, 3].map((id) => ({ m: { id }, why: 'Held:', flagged: 'casino', release_at_ms: null })) as never[] };
    hideAll();
    expect([mod.statement?.bulk, mod.statement?.reason]).toEqual([3, 'spam']);
    await sendStatement();
    const received = (await control(at.station, 'GET', '/chat/ops')).ops.map((o: any) => o.op);
    expect(received).toEqual([{ op: 'hide_all_held', reason: 'spam' }]);
    expect((await call(at.station, 'GET', '/__demo/chat/statements', { key: null })).json.statements.map((s: any) => s.op)).toEqual(['hide_all_held']);
  });
});
