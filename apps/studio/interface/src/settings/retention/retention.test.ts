import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Hold, Period, RetentionPreset, RetentionPreview, RetentionRow, RetentionView, WorkingSetting } from '../../lib/records';
import { control, withStation } from '../shared/test-station';
import {
  chooseJurisdiction, currentPreview, extendProblems, holdPath, loadRetention, placeProblems, ret, retentionShown,
  saveSetting, submitSetting, typeRowDays,
} from './retention.svelte';
import { DAY_MS, floorDays, readDays } from './rules';
import {
  changePeriod, choose, extendProposal, fromView, impactLine, invalidDays, isChanged, keepChoice, keepUntil, pastItsDate,
  rowsShown, saveDecision, typeDays,
} from './setting';
import { counts, coverWords, duration, fromField, sweepMinutes, toField } from './texts';

const row = (kind: string, period: Period, floor: RetentionRow['floor'] = null): RetentionRow =>
  ({ kind, label: kind, period, swept: true, source: `${kind} rule`, floor });
const days = (n: number): Period => ({ keep: 'days', days: n });

const UK: RetentionPreset = {
  key: 'uk_ofcom', name: 'UK Ofcom', summary: 'Ofcom.', complaint_hold: { days: 60, rule: 'Keep 60 days.' },
  rows: [
    row('programme_recordings', days(42), { days: 42 }),
    row('chat_messages', { keep: 'with_archive' }, { days: 30 }),
    row('consent', { keep: 'after_recordings', days: 42 }),
    row('listener_statistics', { keep: 'no_limit' }),
  ],
};
const NONE: RetentionPreset = { ...UK, key: 'none', name: 'No retention', complaint_hold: null, rows: UK.rows.map((r) => ({ ...r, floor: null })) };

function viewOf(setting: Partial<RetentionView['setting']> = {}, rows = UK.rows, presets = [NONE, UK]): RetentionView {
  return {
    setting: { preset: 'uk_ofcom', based_on: null, broadcast_licence: false, us_statutory_licence: false, ...setting },
    rows, presets, presets_as_of: '2026-09-01', warnings: [], last_sweep: null, sweep_every_s: 90,
  };
}

describe('the words made of numbers', () => {
  it.each<[number, string]>([
    [0, 'Not kept after the show'],
    [1, '1 day'],
    [42, '42 days'],
    [365, '365 days (1 year)'],
    [366, '366 days (about 1 year)'],
    [548, '548 days (about 2 years)'],
    [730, '730 days (2 years)'],
    [1826, '1,826 days (about 5 years)'],
    [36_500, '36,500 days (about 100 years)'],
  ])('%i days read %s', (n, words) => expect(duration(n)).toBe(words));

  it.each<[number, number, string, string]>([
    [0, 0, 'nothing', 'Covers no kept records yet'],
    [1, 0, '1 recording', 'Keeps 1 recording and 0 consent records'],
    [0, 1, '1 caller’s consent record', 'Keeps 0 recordings and 1 consent record'],
    [2, 1, '2 recordings and 1 caller’s consent record', 'Keeps 2 recordings and 1 consent record'],
  ])('%i recordings and %i consent records: %s; %s', (r, c, said, cover) => {
    expect([counts(r, c), coverWords(r, c)]).toEqual([said, cover]);
  });

  it.each<[number, number]>([[90, 2], [60, 1], [89, 1], [150, 3], [3600, 60]])('a sweep every %i s is every %i minutes', (s, m) =>
    expect(sweepMinutes(s)).toBe(m));

  it.each<[string, number | null]>([['0', 0], ['36500', 36_500], ['36501', null], ['-1', null], ['2.5', null], ['', null], [' 7 ', 7], ['1e3', null]])(
    'the day text %j reads %s', (text, n) => expect(readDays(text)).toBe(n));

  it('a date-and-time field reads back what it shows, and refuses a date that is not one', () => {
    const at = new Date(2026, 2, 3, 14, 5).getTime();
    expect(toField(at)).toBe('2026-03-03T14:05');
    expect(fromField('2026-03-03T14:05')).toBe(at);
    expect([fromField('2026-02-30T10:00'), fromField(''), fromField('yesterday')]).toEqual([null, null, null]);
  });
});

describe('the days that count against a floor', () => {
  const withRecordings = (p: Period | null) => (p ? [row('programme_recordings', p)] : []);
  it.each<[string, Period, Period | null, number | null]>([
    ['days', days(30), days(42), 30],
    ['with the archive, recordings by days', { keep: 'with_archive' }, days(42), 42],
    ['with the archive, recordings not by days', { keep: 'with_archive' }, { keep: 'with_call' }, null],
    ['with the archive, no recordings row', { keep: 'with_archive' }, null, 0],
    ['after recordings', { keep: 'after_recordings', days: 42 }, days(42), null],
    ['until the call ends', { keep: 'with_call' }, days(42), 0],
    ['no limit', { keep: 'no_limit' }, days(42), null],
  ])('%s', (_what, p, recordings, counted) => expect(floorDays(p, withRecordings(recordings))).toBe(counted));
});

describe('the rows shown', () => {
  it.each<[string, WorkingSetting, RetentionPreset[], string[]]>([
    ['a preset', fromView(viewOf()), [NONE, UK], ['days:42', 'with_archive:', 'after_recordings:42', 'no_limit:']],
    ['custom on its basis', { ...fromView(viewOf()), preset: 'custom', based_on: 'uk_ofcom', periods: { programme_recordings: days(7) } }, [NONE, UK],
      ['days:7', 'with_archive:', 'after_recordings:42', 'no_limit:']],
    ['custom without its basis preset: the view’s rows', { ...fromView(viewOf()), preset: 'custom', based_on: 'de', periods: { consent: { keep: 'with_call' } } }, [NONE, UK],
      ['days:42', 'with_archive:', 'with_call:', 'no_limit:']],
    ['a missing preset: the view’s rows', { ...fromView(viewOf()), preset: 'au_internet' }, [NONE], ['days:42', 'with_archive:', 'after_recordings:42', 'no_limit:']],
  ])('%s', (_what, w, presets, periods) => {
    const shown = rowsShown(viewOf({}, UK.rows, presets), w);
    expect(shown.map((r) => `${r.period.keep}:${r.period.days ?? ''}`)).toEqual(periods);
  });
});

describe('changing the working setting', () => {
  const view = viewOf();
  const saved = fromView(view);
  const rowOf = (w: WorkingSetting, kind: string) => rowsShown(view, w).find((r) => r.kind === kind)!;

  it('Custom copies the preset’s periods on its basis; choosing the preset again leaves it unchanged', () => {
    const custom = choose(view, saved, 'custom').setting;
    expect(custom).toMatchObject({ preset: 'custom', based_on: 'uk_ofcom' });
    expect(Object.keys(custom.periods!)).toEqual(['programme_recordings', 'chat_messages', 'consent', 'listener_statistics']);
    expect(isChanged(view, custom)).toBe(true);
    const back = choose(view, custom, 'uk_ofcom');
    expect([isChanged(view, back.setting), back.clearDays]).toEqual([false, true]);
  });

  it('the first keystroke in a day field turns a preset custom, valid or not; a custom one waits for a number', () => {
    const r = rowOf(saved, 'programme_recordings');
    const typed = typeDays(view, saved, r, '');
    expect(typed.preset).toBe('custom');
    expect(typed.periods!.programme_recordings).toEqual(days(42));
    expect(typeDays(view, typed, r, 'x')).toBe(typed);
    expect(typeDays(view, typed, r, '7').periods!.programme_recordings).toEqual(days(7));
    const consent = typeDays(view, saved, rowOf(saved, 'consent'), '10');
    expect(consent.periods!.consent).toEqual({ keep: 'after_recordings', days: 10 });
  });

  it('a keep choice starts consent at 42 days and chat at 30; licences never make it custom', () => {
    expect([keepChoice('after_recordings'), keepChoice('days'), keepChoice('with_call')]).toEqual([
      { keep: 'after_recordings', days: 42 }, days(30), { keep: 'with_call' },
    ]);
    const licensed = { ...saved, broadcast_licence: true };
    expect([licensed.preset, isChanged(view, licensed)]).toEqual(['uk_ofcom', true]);
    const chat = changePeriod(view, saved, 'chat_messages', keepChoice('days'));
    expect(chat).toMatchObject({ preset: 'custom', based_on: 'uk_ofcom' });
    // Made again from a custom view, the setting compares equal as JSON text.
    expect(isChanged(viewOf({ preset: 'custom', based_on: 'uk_ofcom' }, rowsShown(view, chat)), chat)).toBe(false);
  });

  it('invalid day texts are those of shown day fields, in row order', () => {
    const rows = rowsShown(view, saved);
    expect(invalidDays(rows, { consent: '-1', programme_recordings: '2.5', chat_messages: 'x' })).toEqual(['programme_recordings', 'consent']);
    expect(invalidDays(rows, { programme_recordings: '36500', consent: '0' })).toEqual([]);
  });
});

describe('the impact line and the save decision', () => {
  const preview = (r: number, c: number): RetentionPreview => ({ warnings: [], sweep: { recordings_deleted: r, consents_deleted: c } });
  const view = viewOf({ updated_by: 'Ada', updated_at_ms: new Date(2026, 2, 3, 14, 5).getTime() });

  it.each<[string, Parameters<typeof impactLine>[0], string, boolean]>([
    ['invalid', { view, changed: true, invalid: true, preview: preview(2, 1), saved: '' }, 'Correct the marked periods to see what saving would delete.', false],
    ['deleting', { view, changed: true, invalid: false, preview: preview(2, 1), saved: '' }, 'Saving deletes 2 recordings and 1 caller’s consent record at the next sweep.', true],
    ['nothing', { view, changed: true, invalid: false, preview: preview(0, 0), saved: '' }, 'Saving deletes nothing now.', false],
    ['checking', { view, changed: true, invalid: false, preview: null, saved: '' }, 'Checking what saving would delete…', false],
    ['saved', { view, changed: false, invalid: false, preview: null, saved: 'Saved. Retention is now UK Ofcom.' }, 'Saved. Retention is now UK Ofcom.', false],
    ['set by', { view, changed: false, invalid: false, preview: null, saved: '' }, 'Set by Ada, 3 Mar 2026, 14:05.', false],
    ['not chosen', { view: viewOf(), changed: false, invalid: false, preview: null, saved: '' }, 'Not chosen yet: a new station starts on No retention.', false],
  ])('%s', (_what, args, text, bold) => expect(impactLine(args)).toEqual({ text, bold }));

  it.each<[string, RetentionPreview | null, ReturnType<typeof saveDecision>]>([
    ['no preview (or one of another setting)', null, { confirm: true, what: null }],
    ['a preview counting nothing', preview(0, 0), { confirm: false }],
    ['a preview counting 2 recordings and 1 consent record', preview(2, 1), { confirm: true, what: '2 recordings and 1 caller’s consent record' }],
  ])('%s', (_what, p, decision) => expect(saveDecision(p)).toEqual(decision));
});

describe('holds', () => {
  const now = new Date(2026, 5, 1, 12, 0).getTime();
  const hold = (o: Partial<Hold> = {}): Hold => ({
    id: 'h1', reason: 'Complaint', from_ms: now - 90 * DAY_MS, to_ms: now - 90 * DAY_MS + 3_600_000, placed_by: 'Ada', placed_at_ms: now - 80 * DAY_MS,
    extended_until_ms: null, released_at_ms: null, recordings: 1, consents: 0, ...o,
  });

  it.each<[string, Hold, RetentionPreset | null, number | null, boolean, number]>([
    ['by the complaint rule, passed', hold(), UK, now - 30 * DAY_MS, true, now + 30 * DAY_MS],
    ['extended into the future', hold({ extended_until_ms: now + DAY_MS }), UK, now + DAY_MS, false, now + 31 * DAY_MS],
    ['without a start', hold({ from_ms: null }), UK, null, false, now + 30 * DAY_MS],
    ['without a complaint rule', hold(), NONE, null, false, now + 30 * DAY_MS],
    ['released', hold({ released_at_ms: now - DAY_MS }), UK, now - 30 * DAY_MS, false, now + 30 * DAY_MS],
  ])('%s', (_what, h, basis, until, past, proposal) => {
    expect([keepUntil(h, basis), pastItsDate(h, basis, now), extendProposal(h, basis, now)]).toEqual([until, past, proposal]);
  });

  it.each<[string, string, string | null, Record<string, string>]>([
    ['unreadable', '', null, { until: 'Enter the date to keep the hold until.' }],
    ['in the past', toField(now - DAY_MS), null, { until: 'The new date has to be in the future.' }],
    ['equal to the keep-until', toField(now + DAY_MS), toField(now + DAY_MS), { until: expect.stringMatching(/^The new date has to be later than .*, the date it has now\.$/) }],
    ['after it', toField(now + 2 * DAY_MS), toField(now + DAY_MS), {}],
  ])('extending to a date %s', (_what, until, current, problems) => {
    expect(extendProblems(until, 'Again', 'Ada', current === null ? null : fromField(current), now)).toEqual(problems);
  });

  it('an extension without a reason or a name says so at each', () => {
    expect(Object.keys(extendProblems(toField(now + DAY_MS), ' ', '', null, now))).toEqual(['reason', 'name']);
  });

  it.each<[string, string, string, string, string, string[]]>([
    ['nothing readable', '', '', ' ', '', ['from', 'to', 'reason', 'name']],
    ['To equal to From', '2026-03-03T10:00', '2026-03-03T10:00', 'x', 'Ada', ['to']],
    ['From unreadable, To fine', 'x', '2026-03-03T10:00', 'x', 'Ada', ['from']],
    ['all good', '2026-03-03T10:00', '2026-03-03T11:00', 'x', 'Ada', []],
  ])('the hold form: %s', (_what, from, to, reason, name, fields) => {
    const p = placeProblems(from, to, reason, name);
    expect(Object.keys(p)).toEqual(fields);
    if (fields.includes('to') && from) expect(p.to).toBe('The end must be after the start.');
  });

  it('a hold’s id is one path segment', () => {
    expect(holdPath('x/../../staff', 'extend')).toBe('/api/v1/retention/holds/x%2F..%2F..%2Fstaff/extend');
  });
});

describe('the section against the demo station', () => {
  const at = withStation();
  afterEach(() => vi.useRealTimers());

  async function loaded(): Promise<void> {
    retentionShown();
    await loadRetention();
    expect(ret.loadError).toBeNull();
  }
  const rowOf = (kind: string) => ret.view!.rows.find((r) => r.kind === kind)!;

  it('two edits within 300 ms send one preview; a stale answer is dropped; a failure drops the preview', async () => {
    await loaded();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const fetches = vi.spyOn(globalThis, 'fetch');
    const previews = () => fetches.mock.calls.filter(([url]) => String(url).endsWith('/retention/preview')).length;
    // The first preview's answer is held back by the station until the clock moves.
    await control(at.station, 'POST', '/next', { path: '/api/v1/retention/preview', delay_ms: 5000 });
    typeRowDays(rowOf('programme_recordings'), '3');
    await vi.advanceTimersByTimeAsync(100);
    typeRowDays(rowOf('programme_recordings'), '30');
    await vi.advanceTimersByTimeAsync(300);
    expect(previews()).toBe(1);
    const first = JSON.stringify(ret.working);
    chooseJurisdiction('uk_internet');
    await vi.advanceTimersByTimeAsync(300);
    expect(previews()).toBe(2);
    await vi.waitFor(() => expect(currentPreview()).not.toBeNull());
    const newest = ret.preview!.text;
    // The held answer arrives after the newer one, and is dropped.
    const stale = fetches.mock.results.find((_, i) => String(fetches.mock.calls[i][0]).endsWith('/retention/preview'))!.value;
    await vi.advanceTimersByTimeAsync(5000);
    await stale;
    for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
    expect(ret.preview!.text).toBe(newest);
    expect(newest).not.toBe(first);
    expect(currentPreview()!.sweep).toEqual({ recordings_deleted: 3, consents_deleted: 1 });

    await control(at.station, 'POST', '/next', { path: '/api/v1/retention/preview', status: 500, error: 'The database is away.' });
    chooseJurisdiction('eu_gdpr');
    await vi.advanceTimersByTimeAsync(300);
    await vi.waitFor(() => expect(ret.preview).toBeNull());
    fetches.mockRestore();
  });

  it('a save asks with the preview’s counts; confirmed, the answer becomes the view and the name is kept', async () => {
    await loaded();
    ret.name = ' Ada ';
    chooseJurisdiction('uk_internet');
    expect(submitSetting()).toBeNull();
    expect(ret.confirm).toEqual({ what: null });
    ret.confirm = null;
    await vi.waitFor(() => expect(currentPreview()).not.toBeNull());
    expect(submitSetting()).toBeNull();
    expect(ret.confirm).toEqual({ what: '3 recordings and 1 caller’s consent record' });
    await saveSetting();
    expect(ret.confirm).toBeNull();
    expect(ret.saved).toBe('Saved. Retention is now United Kingdom: internet radio.');
    expect(ret.view!.setting.updated_by).toBe('Ada');
    expect(at.page.local.getItem('quillfern.settings.name')).toBe('Ada');
  });

  it('checks stop a save: an invalid day field first, then the name', async () => {
    await loaded();
    typeRowDays(rowOf('consent'), '-1');
    typeRowDays(rowOf('programme_recordings'), '2.5');
    expect(submitSetting()).toEqual({ day: 'programme_recordings' });
    expect(ret.saveError).toBe('Some periods are not a whole number of days from 0 to 36,500. Correct the marked fields.');
    typeRowDays(rowOf('programme_recordings'), '10');
    typeRowDays(rowOf('consent'), '0');
    expect(submitSetting()).toEqual({ name: true });
    expect(ret.nameProblem).toBe('Add your name, so the change log says who made this change.');
  });

  it('a save answered with no content reads the view again, and a refusal keeps the setting changed', async () => {
    await loaded();
    ret.name = 'Ada';
    chooseJurisdiction('uk_internet');
    await control(at.station, 'POST', '/next', { path: '/api/v1/retention', status: 204 });
    await saveSetting();
    // The fault answered in the station's place: nothing was saved, and the view read again says so.
    expect(ret.saveError).toBe('');
    expect(ret.view!.setting.preset).toBe('none');
    chooseJurisdiction('uk_internet');
    await control(at.station, 'POST', '/next', { path: '/api/v1/retention', status: 503, error: 'The station is restarting.' });
    await saveSetting();
    expect(ret.saveError).toBe('Not saved. The station is restarting.');
    expect(ret.working!.preset).toBe('uk_internet');
  });
});
