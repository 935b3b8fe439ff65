import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, signIn, start } from './support.ts';

const DAY = 86_400_000;
const LICENCES = { broadcast_licence: false, us_statutory_licence: false };
const preset = (key: string) => ({ preset: key, based_on: null, periods: null, ...LICENCES });
const custom = (basedOn: string | null, periods: Record<string, unknown>) => ({ preset: 'custom', based_on: basedOn, periods, ...LICENCES });

describe('retention and holds', () => {
  let station: DemoStation;
  before(async () => { station = await start(); });
  after(() => station.close());
  beforeEach(async () => {
    await call(station, 'POST', '/__demo/reset', { key: null });
    // Only the sweeps a test asks for run.
    await control('/retention', { paused: true });
  });

  const ret = (method: string, path: string, body?: unknown, key?: string) => call(station, method, `/api/v1/retention${path}`, { body, key });
  async function control(path: string, body?: unknown): Promise<any> {
    const a = await call(station, 'POST', `/__demo${path}`, { key: null, body });
    assert.equal(a.status, 200, a.text);
    return a.json;
  }
  const kept = () => {
    const r = station.state.retention;
    return { recordings: r.recordings.map((x) => x.id), consents: r.consents.map((x) => x.id) };
  };
  const gone = (before: string[], after: string[]) => before.filter((id) => !after.includes(id)).sort();
  const release = (id: string) => ret('POST', `/holds/${id}/release`, { by: 'Ada', reason: 'Complaint closed' });

  test('the seed: not chosen, on no retention, with four holds counted live', async () => {
    const view = (await ret('GET', '')).json;
    assert.equal(view.setting.preset, 'none');
    assert.equal(view.setting.updated_by, '');
    assert.equal(view.last_sweep, null);
    assert.equal(view.sweep_every_s, 90);
    assert.deepEqual(view.rows.map((r: any) => r.kind), ['programme_recordings', 'chat_messages', 'consent', 'listener_statistics', 'moderation_records']);
    assert.ok(view.rows.some((r: any) => r.swept === false));
    assert.ok(!view.presets.some((p: any) => p.key === 'us_nce'), 'a key of the list the station does not know');
    const holds = (await ret('GET', '/holds')).json;
    assert.deepEqual(holds.map((h: any) => [h.id, h.recordings, h.consents, h.released_at_ms === null]), [
      ['hold-s1', 1, 1, true], ['hold-s2', 1, 0, true], ['hold-s3', 0, 0, true], ['hold-s4', 1, 1, false],
    ]);
    assert.equal(holds[2].from_ms, null);
    assert.ok(holds[1].extended_until_ms < Date.now(), 'one is past its date');
  });

  test('over a table of settings and holds, the preview counts exactly the records the next sweep deletes', async () => {
    const cases: { name: string; setting: any; before?: () => Promise<unknown>; recordings: string[]; consents: string[]; held: number }[] = [
      { name: 'no retention deletes nothing', setting: preset('none'), recordings: [], consents: [], held: 0 },
      {
        name: 'UK internet: 30 days; two holds keep theirs', setting: preset('uk_internet'),
        recordings: ['rec-s06', 'rec-s07', 'rec-s10'], consents: ['con-s08'], held: 2,
      },
      {
        name: 'a released hold keeps nothing', setting: preset('eu_gdpr'), before: () => release('hold-s1'),
        recordings: ['rec-s06', 'rec-s07', 'rec-s08', 'rec-s10'], consents: ['con-s08'], held: 1,
      },
      {
        name: 'consent until the call ends: every call not held', setting: custom('uk_internet', { consent: { keep: 'with_call' } }),
        recordings: ['rec-s06', 'rec-s07', 'rec-s10'], consents: ['con-s01', 'con-s02', 'con-s03', 'con-s04', 'con-s06', 'con-s07', 'con-s08', 'con-s09'], held: 3,
      },
      {
        name: 'a new hold over a day that would go', setting: preset('uk_internet'),
        before: () => ret('POST', '/holds', {
          reason: 'Complaint', by: 'Ada', from_ms: station.state.retention.recordings[5].from_ms, to_ms: station.state.retention.recordings[5].to_ms,
        }),
        recordings: ['rec-s07', 'rec-s10'], consents: ['con-s08'], held: 3,
      },
      {
        name: 'recordings 0 days and consent 0 days after them', setting: custom(null, { programme_recordings: { keep: 'days', days: 0 }, consent: { keep: 'after_recordings', days: 0 } }),
        recordings: ['rec-s01', 'rec-s02', 'rec-s03', 'rec-s04', 'rec-s05', 'rec-s06', 'rec-s07', 'rec-s10'],
        consents: ['con-s01', 'con-s02', 'con-s03', 'con-s04', 'con-s06', 'con-s07', 'con-s08', 'con-s09'], held: 2,
      },
    ];
    for (const c of cases) {
      await call(station, 'POST', '/__demo/reset', { key: null });
      await control('/retention', { paused: true });
      await c.before?.();
      const preview = await ret('POST', '/preview', c.setting);
      assert.equal(preview.status, 200, `${c.name}: ${preview.text}`);
      const was = kept();
      assert.equal((await ret('PUT', '', { ...c.setting, by: ' Ada ' })).status, 200, c.name);
      const swept = await control('/retention/sweep');
      const now = kept();
      assert.deepEqual(gone(was.recordings, now.recordings), c.recordings, c.name);
      assert.deepEqual(gone(was.consents, now.consents), c.consents, c.name);
      assert.deepEqual(preview.json.sweep, { recordings_deleted: c.recordings.length, consents_deleted: c.consents.length }, c.name);
      assert.deepEqual([swept.deleted.recordings.sort(), swept.deleted.consents.sort()], [c.recordings, c.consents], c.name);
      assert.equal(swept.last_sweep.held, c.held, c.name);
      const view = (await ret('GET', '')).json;
      assert.deepEqual(view.last_sweep, swept.last_sweep, c.name);
      assert.equal(view.setting.updated_by, 'Ada', c.name);
    }
  });

  test('a held record survives every sweep until its hold is released; its consent follows its period after', async () => {
    await ret('PUT', '', { ...preset('uk_internet'), by: 'Ada' });
    await control('/retention/sweep');
    assert.ok(kept().recordings.includes('rec-s08'));
    await control('/retention/sweep');
    assert.ok(kept().recordings.includes('rec-s08'));
    assert.equal((await release('hold-s1')).status, 200);
    assert.deepEqual((await ret('POST', '/preview', preset('uk_internet'))).json.sweep, { recordings_deleted: 1, consents_deleted: 0 });
    await control('/retention/sweep');
    assert.ok(!kept().recordings.includes('rec-s08'));
    assert.ok(kept().consents.includes('con-s05'), 'its consent record lasts 30 days after the recording');
    // A month on, every consent record whose recording went a month ago goes, the released one's with them.
    await control('/clock', { advance_ms: 31 * DAY });
    assert.deepEqual((await control('/retention/sweep')).deleted.consents.sort(), ['con-s03', 'con-s04', 'con-s05', 'con-s06', 'con-s07', 'con-s09']);
  });

  test('the sweeper runs by the station clock, and a released hold goes once the moderation period has passed', async () => {
    await control('/retention', { paused: false });
    await ret('PUT', '', { ...preset('uk_internet'), by: 'Ada' });
    assert.equal(station.state.retention.last_sweep, null);
    await control('/clock', { advance_ms: 91_000 });
    assert.equal((station.state.retention.last_sweep as { recordings_deleted: number } | null)?.recordings_deleted, 3);
    assert.ok(station.state.retention.holds.some((h) => h.id === 'hold-s4'));
    // Released 10 days before the seed; moderation records are kept 365 days.
    await control('/clock', { advance_ms: 356 * DAY });
    assert.ok(!station.state.retention.holds.some((h) => h.id === 'hold-s4'));
    assert.ok(station.state.retention.holds.some((h) => h.id === 'hold-s1'), 'open holds stay');
  });

  test('records added on the clock are swept by their age', async () => {
    const now = station.state.clock_offset_ms + Date.now();
    const added = await control('/retention/records', {
      recordings: [{ from_ms: now - 45 * DAY, to_ms: now - 45 * DAY + 3_600_000 }],
    });
    await ret('PUT', '', { ...preset('uk_internet'), by: 'Ada' });
    assert.ok((await control('/retention/sweep')).deleted.recordings.includes(added.recordings[0]));
  });

  test('refusals carry the station’s sentence and the field', async () => {
    const refusal = (a: { status: number; json: any }) => [a.status, a.json?.field ?? null];
    const by = { by: 'Ada' };
    const r1 = station.state.retention.recordings[0];
    for (const [method, path, body, status, field] of [
      ['PUT', '', { ...preset('mars'), ...by }, 422, 'preset'],
      ['PUT', '', { ...custom('uk_ofcom', { consent: { keep: 'forever' } }), ...by }, 422, 'periods.consent'],
      ['PUT', '', { ...custom('uk_ofcom', { programme_recordings: { keep: 'days', days: 36_501 } }), ...by }, 422, 'periods.programme_recordings'],
      ['PUT', '', { ...custom('uk_ofcom', { programme_recordings: { keep: 'days', days: 2.5 } }), ...by }, 422, 'periods.programme_recordings'],
      ['POST', '/preview', custom('uk_ofcom', { programme_recordings: { keep: 'days', days: -1 } }), 422, 'periods.programme_recordings'],
      ['PUT', '', { ...preset('uk_ofcom'), by: '  ' }, 400, 'by'],
      ['POST', '/holds', { reason: ' ', by: 'Ada', from_ms: null, to_ms: null }, 400, 'reason'],
      ['POST', '/holds', { reason: 'Complaint', by: '', from_ms: null, to_ms: null }, 400, 'by'],
      ['POST', '/holds', { reason: 'Complaint', by: 'Ada', from_ms: r1.to_ms, to_ms: r1.to_ms }, 422, 'to_ms'],
      ['POST', '/holds/hold-s2/extend', { until_ms: station.state.retention.holds[1].extended_until_ms, by: 'Ada', reason: 'Again' }, 422, 'until_ms'],
      ['POST', '/holds/hold-s1/extend', { until_ms: Date.now() + DAY, by: 'Ada', reason: '' }, 400, 'reason'],
      ['POST', '/holds/hold-s9/extend', { until_ms: Date.now() + DAY, by: 'Ada', reason: 'Again' }, 404, null],
      ['POST', '/holds/hold-s4/release', { by: 'Ada', reason: 'Again' }, 409, null],
      ['POST', '/holds/hold-s1/release', { by: 'Ada', reason: '' }, 400, 'reason'],
    ] as const) {
      const answer = await ret(method, path, body);
      assert.deepEqual(refusal(answer), [status, field], `${method} ${path} ${JSON.stringify(body)}`);
      assert.equal(typeof answer.json.error, 'string');
    }
    assert.equal(station.state.retention.setting.preset, 'none', 'nothing refused was kept');
  });

  test('everyone signed in reads the setting; only an admin changes it or sees the holds', async () => {
    const rowan = await signIn(station, 'rowan', DEMO_PASSWORD);
    const ada = await signIn(station, 'ada', DEMO_PASSWORD);
    assert.equal((await ret('GET', '', undefined, rowan)).status, 200);
    for (const [method, path, body] of [
      ['PUT', '', { ...preset('uk_ofcom'), by: 'Rowan' }], ['POST', '/preview', preset('uk_ofcom')], ['GET', '/holds', undefined],
      ['POST', '/holds', { reason: 'x', by: 'Rowan', from_ms: null, to_ms: null }], ['POST', '/holds/hold-s1/release', { by: 'Rowan', reason: 'x' }],
    ] as const) {
      assert.equal((await ret(method, path, body, rowan)).status, 403, `${method} ${path}`);
    }
    assert.equal((await ret('PUT', '', { ...preset('uk_ofcom'), by: 'ada' }, ada)).status, 200);
  });

  test('warnings: serious under a floor that applies, a warning where it needs a licence the station lacks', async () => {
    const short = { programme_recordings: { keep: 'days', days: 7 } };
    const warnings = async (setting: any) => (await ret('POST', '/preview', setting)).json.warnings.map((w: any) => [w.level, w.kind ?? null]);
    assert.deepEqual(await warnings(custom('uk_ofcom', short)), [['warning', 'programme_recordings']]);
    assert.deepEqual(await warnings({ ...custom('uk_ofcom', short), broadcast_licence: true }), [['serious', 'programme_recordings']]);
    assert.deepEqual(await warnings({ ...preset('uk_ofcom'), us_statutory_licence: true }), [['warning', null]]);
  });
});
