import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { runStationResets } from '../../lib/lifecycle';
import type { Notice, PreviewRequest, Rule } from '../../lib/records';
import { stubPage } from '../../lib/test-support';
import { PAUSE_MS } from './asker.svelte';
import { closeRuleDialog, openingForm, ownChanges, ruleDialog, takeNotices } from './dialog.svelte';
import { modeKey, RuleEditor, storedMode } from './editor.svelte';
import { formToRule, newForm } from './form';
import type { Outcome } from './station';

const weekly = (startsOn: string): Rule => ({
  starts_on: startsOn, start: 1200, minutes: 60, repeat: { kind: 'weekly', every: 1, weekdays: [5] },
  end: { kind: 'never' }, skip: [], moves: [],
});
const subject = { slug: 'night-owls', name: 'Night Owls', series: null };

describe('the form a dialog opens with', () => {
  test.each([
    ['a first date still to come is kept', weekly('2026-03-13'), '2026-03-06', { first: '2026-03-13', kind: 'weekly', mode: 'list' }],
    ['today is kept', weekly('2026-03-06'), null, { first: '2026-03-06', kind: 'weekly' }],
    ['a past one gives way to the show\'s next date', weekly('2026-01-02'), '2026-03-13', { first: '2026-03-13', kind: 'weekly', mode: 'list' }],
    ['else to today', weekly('2026-01-02'), null, { first: '2026-03-06', mode: 'list' }],
    ['no rule: a new form for today', null, null, { first: '2026-03-06', kind: 'once', from: '20:00' }],
  ] as const)('%s', (_, rule, nextOn, expected) => {
    expect(openingForm({ ...subject, rule, nextOn }, '2026-03-06', true)).toMatchObject(expected);
  });

  test('a weekly slot on a station without rules', () => {
    const form = openingForm({ ...subject, rule: null, slot: { weekday: 2, start: 1290, minutes: 90 }, nextOn: '2026-03-10' }, '2026-03-06', false);
    expect(form).toMatchObject({ first: '2026-03-10', kind: 'weekly', weekdays: [2], from: '21:30', until: '23:00', mode: 'list' });
  });
});

describe('the editor with its asker', () => {
  let sent: PreviewRequest[];
  let answers: Outcome[];

  beforeEach(() => {
    vi.useFakeTimers();
    stubPage('http://127.0.0.1:9/');
    sent = [];
    answers = [];
  });
  afterEach(() => vi.useRealTimers());

  function editor(form = { ...newForm('2026-03-06'), kind: 'weekly' as const }) {
    const e = new RuleEditor(form, {
      keepsRules: true, role: 'producer', zone: 'Europe/London', account: 'acc-1',
      send: async (r) => {
        sent.push(r);
        return answers.shift() ?? { kind: 'answer', answer: { dates: [] } };
      },
    });
    return e;
  }

  test('dates the station no longer finds leave the form, and it says so until the next change', async () => {
    const e = editor({ ...newForm('2026-03-06'), kind: 'weekly', skip: ['2026-03-12', '2026-03-13'] });
    answers.push({ kind: 'answer', answer: { dates: [], dropped: { skip: ['2026-03-12'], moves: [] } } });
    e.changed();
    await vi.advanceTimersByTimeAsync(0);
    expect(e.form.skip).toEqual(['2026-03-13']);
    expect(e.dropped).toBe('1 skipped date no longer applies.');
    e.changed();
    await vi.advanceTimersByTimeAsync(PAUSE_MS);
    expect(e.dropped).toBe('1 skipped date no longer applies.');
    e.form.from = '20:15';
    e.changed();
    expect(e.dropped).toBeNull();
  });

  test('a refused move is undone with the station\'s words', async () => {
    const e = editor();
    e.changed();
    await vi.advanceTimersByTimeAsync(0);
    answers.push({
      kind: 'answer',
      answer: { dates: [{ on: '2026-03-13', state: 'airs' }], problems: [{ field: 'moves', message: 'That day is full' }] },
    });
    e.move({ on: '2026-03-13' } as never, '2026-03-14', '21:00');
    expect(e.form.moves).toHaveLength(1);
    e.changed();
    await vi.advanceTimersByTimeAsync(PAUSE_MS);
    expect(sent.at(-1)?.rule.moves).toEqual([{ from: '2026-03-13', to: '2026-03-14T21:00:00', minutes: null }]);
    expect(e.form.moves).toEqual([]);
    expect(e.notMoved).toBe('Not moved: that day is full.');
  });

  test('the mode last used is kept per account, and a new editor opens in it', () => {
    const e = editor();
    expect(e.form.mode).toBe('list');
    e.more();
    expect(localStorage.getItem(modeKey('acc-1'))).toBe('full');
    expect(editor().form.mode).toBe('full');
    e.fewer();
    expect(storedMode('acc-1')).toBe('list');
    expect(storedMode(null)).toBeNull();
  });

  test('the request names the show and its series, and none leaves while the form has problems', async () => {
    const e = new RuleEditor({ ...newForm('2026-03-06'), from: 'soon' }, {
      show: 'night-owls', series: 2, keepsRules: true, role: null, zone: 'UTC', account: null,
      send: async (r) => { sent.push(r); return { kind: 'unreachable' }; },
    });
    e.changed();
    expect(sent).toEqual([]);
    expect(e.held).toBe('Put right what is marked first.');
    e.form.from = '20:00';
    e.changed();
    expect(sent).toEqual([{ rule: formToRule(e.form), limit: 10, show: 'night-owls', series: 2 }]);
  });
});

describe('rule change notices while the dialog is open', () => {
  const notice = (id: string, over: Partial<Notice> = {}): Notice => ({
    id, surface: 'desk', kind: 'rule.changed', at_ms: 0, tone: 'plain', message: '',
    title: 'Ada Fenwick changed when Night Owls airs.', subject: 'night-owls', ...over,
  });

  beforeEach(() => {
    runStationResets();
    Object.assign(ruleDialog, { subject: { ...subject, rule: null } });
  });
  afterEach(() => closeRuleDialog());

  test('someone else\'s change of this show is told; this window\'s own, other shows\' and old ones are not', () => {
    takeNotices([notice('old')]);
    expect(ruleDialog.otherChange).toBe('Ada Fenwick changed when Night Owls airs. Saving puts this rule in its place.');
    ruleDialog.otherChange = null;
    takeNotices([notice('old')]);
    expect(ruleDialog.otherChange).toBeNull();
    ownChanges.record('night-owls', 'Night Owls', 'mine');
    takeNotices([notice('n2', { change: 'mine', title: 'Pat changed when Night Owls airs.' })]);
    takeNotices([notice('n3', { subject: 'drive', title: 'Pat changed when Drive airs.' })]);
    takeNotices([notice('n4', { kind: 'desk.note' })]);
    expect(ruleDialog.otherChange).toBeNull();
  });

  test('a station change forgets the own changes and closes the dialog', () => {
    ownChanges.record('night-owls', 'Night Owls', 'x');
    runStationResets();
    expect(ownChanges.size).toBe(0);
    expect(ruleDialog.subject).toBeNull();
  });
});
