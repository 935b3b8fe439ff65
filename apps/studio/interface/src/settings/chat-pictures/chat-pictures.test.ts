import { describe, expect, it } from 'vitest';
import type { StaffAccount } from '../../lib/records';
import { call } from '../../../../../demo-station/test/support.ts';
import { control, withStation } from '../shared/test-station';
import { changeSwitch, confirmDelete, cp, loadChatPictures, openDelete } from './chat-pictures.svelte';
import { deleteProblem, keptKind, keptRecord, switchState, switchWords, viewerOptions, type KeptPicture } from './rules';

describe('the switches', () => {
  it.each<[unknown, boolean, boolean, boolean, string, string]>([
    [true, false, true, true, 'Chatters can upload a picture of their own. Each one', 'Trusted chatters can post a picture or a document. Each one'],
    [undefined, true, true, false, 'Chatters can upload a picture of their own, as the station was installed.', 'Trusted chatters can post a picture or a document, as the station was installed.'],
    [false, true, false, true, 'Uploads are off. Chatters choose', 'Off. The chat takes words only;'],
    [null, false, false, false, 'Uploads are off, as the station was installed.', 'Off, as the station was installed.'],
  ])('field %j with the install default %s: on %s, chosen %s', (field, install, on, chosen, uploads, attachments) => {
    const s = switchState(field, install);
    expect(s).toEqual({ on, chosen });
    expect(switchWords('uploads', s).startsWith(uploads)).toBe(true);
    expect(switchWords('attachments', s).startsWith(attachments)).toBe(true);
  });
});

describe('what the station keeps', () => {
  const date = (ms: number) => `day ${ms}`;
  const kept = (over: Partial<KeptPicture>): KeptPicture => ({
    id: 'k', account: { name: 'Vic' }, kind: 'avatar', file_name: 'me.png', evidence: false, has_original: false,
    reason_words: null, decided_by: null, decided_ms: null, keep_until_ms: null, ...over,
  });
  it.each<[Partial<KeptPicture>, string, string]>([
    [{}, 'Avatar picture', 'Kept under an evidence hold. Kept until its evidence hold is released.'],
    [{ kind: 'document', file_name: 'a.pdf', reason_words: 'an intimate image shared without consent', decided_by: 'Ade', decided_ms: 5 },
      'Document “a.pdf”', 'an intimate image shared without consent, by Ade on day 5. Kept until its evidence hold is released.'],
    [{ kind: 'picture', file_name: 'b.png', evidence: true, reason_words: 'suspected child sexual abuse material', decided_ms: 5, keep_until_ms: 9 },
      'Picture posted in the chat (“b.png”)', 'suspected child sexual abuse material on day 5. Kept until at least day 9.'],
    [{ evidence: true }, 'Avatar picture', 'Kept under an evidence hold.'],
  ])('%j', (over, kind, record) => {
    expect(keptKind(kept(over))).toBe(kind);
    expect(keptRecord(kept(over), date)).toBe(record);
  });

  it('the viewer’s choices: admins able to sign in, and the present viewer whatever their role', () => {
    const a = (id: string, role: StaffAccount['role'], disabled: number | null = null): StaffAccount =>
      ({ id, name: id.toUpperCase(), username: id, role, disabled_ms: disabled, has_email: false });
    const staff = [a('ada', 'admin'), a('old', 'admin', 5), a('pat', 'presenter'), a('sky', 'screener')];
    expect(viewerOptions(staff, 'sky')).toEqual([{ id: 'ada', label: 'ADA (ada, admin)' }, { id: 'sky', label: 'SKY (sky, screener)' }]);
    expect(viewerOptions([], null)).toEqual([]);
  });

  it.each<[string, boolean, boolean, string | null]>([
    ['  ', false, false, 'Say why: it goes in the moderation record.'],
    ['no longer needed', true, false, 'Tick the box to confirm.'],
    ['no longer needed', true, true, null],
    ['no longer needed', false, false, null],
  ])('deleting with why %j, evidence %s, ticked %s', (why, evidence, ticked, problem) => expect(deleteProblem(why, evidence, ticked)).toBe(problem));
});

describe('the section against the demo station', () => {
  const at = withStation();
  const settings = async () => (await call(at.station, 'GET', '/api/v1/chat/admin/settings')).json;

  it('a change loses the install wording; a click to the same value sends nothing; other fields are kept', async () => {
    await loadChatPictures(true);
    expect([cp.loaded, cp.uploads, cp.kept?.pictures.length]).toEqual([true, { on: true, chosen: false }, 2]);
    await changeSwitch('uploads', true);
    expect(await settings()).not.toHaveProperty('avatar_uploads');
    await changeSwitch('uploads', false);
    expect(cp.uploads).toEqual({ on: false, chosen: true });
    expect(switchWords('uploads', cp.uploads)).not.toContain('as the station was installed');
    expect(await settings()).toMatchObject({ avatar_uploads: false, retention_note: 'kept by the station' });
  });

  it('deleting evidence without the box sends nothing; with it, it goes and is recorded', async () => {
    await loadChatPictures(true);
    const evidence = cp.kept!.pictures.find((k) => k.evidence)!;
    openDelete(evidence);
    cp.del!.why = 'Reported to the police, who have a copy';
    await confirmDelete();
    expect(cp.del?.problem).toBe('Tick the box to confirm.');
    expect(cp.kept!.pictures).toHaveLength(2);
    cp.del!.ticked = true;
    await confirmDelete();
    expect([cp.del, cp.status, cp.kept!.pictures.map((k) => k.id)]).toEqual([null, 'Deleted from the server, and recorded.', ['kept-2']]);
  });

  it('a failed read says so and shows nothing else', async () => {
    await control(at.station, 'POST', '/chat/settings', { enabled: false });
    await loadChatPictures(true);
    expect([cp.loaded, cp.loadError, cp.kept]).toEqual([false, 'This station has no chat.', null]);
  });
});
