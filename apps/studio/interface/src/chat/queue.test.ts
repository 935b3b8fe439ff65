import { describe, expect, test } from 'vitest';
import type { ChatInfo, ChatLine } from '../lib/records';
import {
  chooseWhyFirst, countdown, heldReason, leaveFor, needsEntries, newStatement, noticeFor, openingFor, reasonOfReport,
  reasonWords, releaseFor, shortWords, statementOp, statementWords, STATEMENT_GONE, TOASTS,
  type Entry, type HeldMessage, type ModItem, type Statement, type WaitingPicture,
} from './queue';

const line = (id: number, extra: Partial<ChatLine> = {}): ChatLine => ({
  id, server_ms: id * 1000, body: `line ${id}`, author: { id: `acct-${id}`, name: 'Maya', avatar: null, standing: 'member', guest: false },
  kind: null, featured: false, pinned: false, reply_to: null, state: 'visible', attachment: null, ...extra,
});

const item = (id: string, over: Partial<ModItem> = {}): ModItem => ({
  id, kind: 'report', status: 'open', created_ms: 1000, due_ms: null, reason: 'abuse', count: 1, message: line(7),
  account: { id: 'acct-7', name: 'Maya', since_ms: 0, restricted: null, avatar: null }, picture: false, attachment: null,
  detail: '', automated: null, contact: null, location: null, ...over,
});
const held = (id: number, over: Partial<HeldMessage> = {}): HeldMessage => ({ m: line(id), why: 'Held: the word filter matched.', flagged: null, release_at_ms: null, ...over });
const waiting = (id: string, kind = 'avatar'): WaitingPicture => ({
  id, uploaded_ms: 500, kind, attachment: null, message: null,
  account: { id: 'acct-b', name: 'Bea', since_ms: 0, restricted: null, avatar: null },
});
const queues = (items: ModItem[] = [], h: HeldMessage[] = [], avatars: WaitingPicture[] = []) => ({ items, held: h, avatars });
const entryOf = (q: ReturnType<typeof queues>, key: string): Entry => needsEntries(q).find((e) => e.key === key)!;

describe('Needs you', () => {
  const HOUR = 3600_000;
  test.each([
    ['a report due in two hours comes before an older held message',
      queues([item('r1', { created_ms: 50_000, due_ms: 50_000 + 2 * HOUR })], [held(10)]), ['item:r1', 'held:10']],
    ['without deadlines, oldest first', queues([item('r1', { created_ms: 20_000 })], [held(30), held(10)], [waiting('a1')]),
      ['avatar:a1', 'held:10', 'item:r1', 'held:30']],
    ['the earliest deadline first, then the oldest at equal deadlines',
      queues([item('late', { due_ms: 9e6 }), item('b', { due_ms: 5e6, created_ms: 9 }), item('a', { due_ms: 5e6, created_ms: 3 })]),
      ['item:a', 'item:b', 'item:late']],
    ['only open items', queues([item('r1', { status: 'done' }), item('r2')]), ['item:r2']],
  ])('%s', (_, q, keys) => expect(needsEntries(q).map((e) => e.key)).toEqual(keys));
});

describe('reasons', () => {
  const info: Pick<ChatInfo, 'reasons'> = { reasons: [{ reason: 'abuse', words: 'Nastiness Of Any Kind' }] };
  test.each([
    ['abuse', null, 'abuse or harassment', 'abuse or harassment'],
    ['abuse', info, 'nastiness of any kind', 'abuse or harassment'],
    ['illegal', null, 'illegal content', 'illegal content'],
    ['intimate_image', null, 'an intimate image shared without consent', 'intimate image'],
    ['spam', null, 'spam or a scam', 'spam or scam'],
    ['threat_to_life', null, 'a threat to life', 'a threat to life'],
  ])('%s (station words %j): "%s", short "%s"', (code, given, words, short) => {
    expect(reasonWords(code, given)).toBe(words);
    expect(shortWords(code)).toBe(short);
  });

  test.each([['threat_to_life', 'illegal'], ['child_safety', 'illegal'], ['spam', 'spam'], ['made_up', null], [null, null]])(
    'a report for %s opens on %s', (code, chosen) => expect(reasonOfReport(code)).toBe(chosen));

  test('choosing why first names the keys, C only for a picture', () => {
    expect(chooseWhyFirst(false)).toBe('Choose why first: A S T I M E.');
    expect(chooseWhyFirst(true)).toBe('Choose why first: A S T I M E C.');
  });
});

describe('the statement’s words', () => {
  const ctx = (show = '', reasons: ChatInfo['reasons'] = []) => ({
    station: 'Demo FM', show, hhmm: () => '21:04',
    info: { reasons, retention: { moderation: ' Demo FM keeps moderation records for six months. ' } },
  });
  const target = { id: 7, name: 'Maya', time: 7000, body: 'x', report: null, reports: 0 };
  const pic = (kind: 'picture' | 'document' | 'avatar', waiting: boolean) => ({
    id: 'p1', waiting, account: { id: 'acct-b', name: 'Bea' }, report: null, kind, attachment: null, avatar: null,
  });
  const tail = 'You can ask for a review within 14 days. Demo FM keeps moderation records for six months.';
  test.each<[string, Partial<Statement>, string, string]>([
    ['a message, hide only', { target, reason: 'spam' }, '',
      `Demo FM hid your message of 21:04 because it broke our terms (spam or a scam). A moderator decided. ${tail}`],
    ['a flagged message, timed out, in a show', { target, reason: 'abuse', filter: 'casino', then: 'timeout' }, 'Late Jazz',
      `Demo FM hid your message of 21:04 in Late Jazz because it broke our terms (abuse or harassment). An automatic filter flagged it and a moderator decided. You cannot post for 10 minutes. ${tail}`],
    ['a ban', { target, reason: 'other', then: 'ban' }, '',
      `Demo FM hid your message of 21:04 because it broke our terms (another breach of our terms). A moderator decided. You can no longer post here. ${tail}`],
    ['in bulk', { bulk: 3, reason: 'spam' }, 'Late Jazz',
      `Demo FM hid your message in Late Jazz because it broke our terms (spam or a scam). A moderator decided. ${tail}`],
    ['a posted picture refused', { subject: 'avatar-refuse', picture: pic('picture', true), reason: 'spam' }, 'Late Jazz',
      'Demo FM did not show the picture you posted in Late Jazz because it broke our terms (spam or a scam). A moderator decided. You can ask for a review within 14 days. Nobody else can see the picture now.'],
    ['a posted document removed', { subject: 'avatar-remove', picture: pic('document', false), reason: 'abuse' }, '',
      'Demo FM removed the document you posted, and the message with it because it broke our terms (abuse or harassment). A moderator decided. You can ask for a review within 14 days. Nobody else can see the document now.'],
    ['an avatar refused', { subject: 'avatar-refuse', picture: pic('avatar', true), reason: 'abuse' }, 'Late Jazz',
      'Demo FM did not approve the picture you uploaded because it broke our terms (abuse or harassment). A moderator decided. You can ask for a review within 14 days. Nobody else can see the picture now; your messages show the avatar you chose from our set.'],
    ['an avatar removed as suspected abuse material', { subject: 'avatar-remove', picture: pic('avatar', false), reason: 'suspected_csam' }, '',
      'Demo FM removed your picture for breaking the station\'s rules on illegal content. A moderator decided. You can ask for a review within 14 days.'],
    ['a posted picture refused as suspected abuse material', { subject: 'avatar-refuse', picture: pic('picture', true), reason: 'suspected_csam' }, '',
      'Demo FM removed the picture you posted for breaking the station\'s rules on illegal content. A moderator decided. You can ask for a review within 14 days.'],
  ])('%s', (_, over, show, words) => expect(statementWords(newStatement(over), ctx(show))).toBe(words));

  test('the station’s own words, lower-cased; nothing before a reason; "The station" unnamed', () => {
    const s = newStatement({ target, reason: 'abuse' });
    expect(statementWords(s, ctx('', [{ reason: 'abuse', words: 'Abuse Of Our Chatters' }]))).toContain('(abuse of our chatters)');
    expect(statementWords(newStatement({ target }), ctx())).toBe('');
    expect(statementWords(s, { ...ctx(), station: '' })).toMatch(/^The station hid/);
  });
});

describe('sending a statement', () => {
  const target = { id: 7, name: 'Maya', time: 7000, body: 'x', report: 'r1', reports: 2 };
  test.each<[string, Partial<Statement>, unknown]>([
    ['no reason', { target }, { problem: 'Choose why first: A S T I M E.' }],
    ['a message for a report', { target, reason: 'abuse', then: 'ban', note: '  seen before  ' },
      { op: { op: 'hide', id: 7, reason: 'abuse', then: 'ban', note: 'seen before', automated_disclosed: false, report: 'r1' } }],
    ['a blank note is left out, a filter disclosed', { target: { ...target, report: null }, reason: 'spam', note: '  ', filter: 'casino' },
      { op: { op: 'hide', id: 7, reason: 'spam', then: 'none', automated_disclosed: true } }],
    ['bulk', { bulk: 3, reason: 'spam' }, { op: { op: 'hide_all_held', reason: 'spam' } }],
    // A single statement without its message must never hide every held message.
    ['a single statement that lost its message', { reason: 'spam' }, { problem: STATEMENT_GONE }],
  ])('%s', (_, over, result) => expect(statementOp(newStatement(over))).toEqual(result));

  test.each<[string, Partial<Statement>, Record<string, unknown>]>([
    ['refusing a waiting avatar', { subject: 'avatar-refuse' }, { op: 'avatar_refuse', avatar: 'p1', reason: 'abuse', note: 'n' }],
    ['removing a posted picture for a report', { subject: 'avatar-remove' },
      { op: 'attachment_remove', attachment: 'p1', reason: 'abuse', note: 'n', report: 'r9' }],
  ])('%s', (_, over, op) => {
    const kind = over.subject === 'avatar-refuse' ? 'avatar' : 'picture';
    const picture = { id: 'p1', waiting: false, account: { id: 'acct-b', name: 'Bea' }, report: kind === 'picture' ? 'r9' : null, kind, attachment: null, avatar: null } as const;
    expect(statementOp(newStatement({ ...over, picture, reason: 'abuse', note: ' n ' }))).toEqual({ op });
  });
});

describe('what the keys do to each entry', () => {
  const q = queues(
    [item('rep'), item('gone', { message: null }), item('anon', { account: null }), item('ntc', { kind: 'notice' }),
      item('rev', { kind: 'review' }), item('threat', { reason: 'threat_to_life', automated: 'words', count: 3 })],
    [held(10, { flagged: 'casino' }), held(11)], [waiting('av1')],
  );
  const at = (key: string) => ({ entry: entryOf(q, key) });
  const kindOf = (o: ReturnType<typeof openingFor>) =>
    'toast' in o ? o.toast.title : 'send' in o ? o.send.op : 'statement' in o ? `statement:${o.statement.then}` : 'nothing';

  test.each<[string, Parameters<typeof openingFor>[0], 'none' | 'timeout' | 'ban', string]>([
    ['a room line, O', { line: line(3) }, 'timeout', 'statement:timeout'],
    ['a room line, ⇧B', { line: line(3) }, 'ban', 'statement:ban'],
    ['nothing', null, 'none', TOASTS.nothing.title],
    ['a waiting picture, H', at('avatar:av1'), 'none', 'statement:none'],
    ['a waiting picture, O', at('avatar:av1'), 'timeout', TOASTS.notPicture.title],
    ['a held message, ⇧B', at('held:10'), 'ban', 'statement:ban'],
    ['a notice, H', at('item:ntc'), 'none', TOASTS.notNotice.title],
    ['a review, O', at('item:rev'), 'timeout', TOASTS.notReview.title],
    ['a report, H', at('item:rep'), 'none', 'statement:none'],
    ['a report whose message has gone, H', at('item:gone'), 'none', TOASTS.gone.title],
    ['a report, O', at('item:rep'), 'timeout', 'timeout'],
    ['a report, ⇧B', at('item:rep'), 'ban', 'ban'],
    ['a report naming no account, O', at('item:anon'), 'timeout', TOASTS.noAccount.title],
  ])('%s', (_, target, then, outcome) => expect(kindOf(openingFor(target, then))).toBe(outcome));

  test('O on a report sends 10 minutes at once; a held message carries its filter; a threat opens on illegal', () => {
    expect(openingFor(at('item:rep'), 'timeout')).toEqual({ send: { op: 'timeout', account: 'acct-7', minutes: 10, reason: 'abuse', report: 'rep' } });
    const h = openingFor(at('held:10'), 'none') as { statement: Statement };
    expect([h.statement.filter, h.statement.disclose]).toEqual(['casino', true]);
    const t = openingFor(at('item:threat'), 'none') as { statement: Statement };
    expect([t.statement.reason, t.statement.target?.report, t.statement.target?.reports, t.statement.filter]).toEqual(['illegal', 'threat', 3, 'words']);
  });

  test.each<[string, string | null, ReturnType<typeof leaveFor>]>([
    ['a report', 'item:rep', { send: { op: 'dismiss', report: 'rep' } }],
    ['a review', 'item:rev', { send: { op: 'dismiss', report: 'rev', note: 'Decision kept' } }],
    ['a held message', 'held:11', { toast: TOASTS.releasesItself }],
    ['a waiting picture', 'avatar:av1', { toast: TOASTS.waits }],
    ['a notice', 'item:ntc', { toast: TOASTS.notNotice }],
    ['nothing', null, { toast: TOASTS.nothing }],
  ])('D on %s', (_, key, outcome) => expect(leaveFor(key ? entryOf(q, key) : null)).toEqual(outcome));

  test.each<[string, string | null, boolean, ReturnType<typeof releaseFor>]>([
    ['a held message', 'held:11', true, { send: { op: 'release', id: 11 } }],
    ['a waiting picture', 'avatar:av1', true, { send: { op: 'avatar_approve', avatar: 'av1' } }],
    ['a report while messages are held', 'item:rep', true, { toast: TOASTS.heldFirst }],
    ['a report with nothing held', 'item:rep', false, { nothing: true }],
  ])('⏎ on %s', (_, key, anyHeld, outcome) => expect(releaseFor(key ? entryOf(q, key) : null, anyHeld)).toEqual(outcome));

  test.each<[string, 'acknowledge' | 'escalate', ReturnType<typeof noticeFor>]>([
    ['item:ntc', 'acknowledge', { send: { op: 'acknowledge', report: 'ntc' } }],
    ['item:ntc', 'escalate', { send: { op: 'escalate', report: 'ntc' } }],
    ['item:rep', 'escalate', { send: { op: 'escalate', report: 'rep' } }],
    ['item:rep', 'acknowledge', { toast: TOASTS.noticeFirstA }],
    ['item:rev', 'escalate', { toast: TOASTS.noticeFirstE }],
    ['held:10', 'acknowledge', { toast: TOASTS.noticeFirstA }],
  ])('%s, %s', (key, op, outcome) => expect(noticeFor(entryOf(q, key), op)).toEqual(outcome));
});

describe('a held message', () => {
  test.each([
    [null, 5000, null],
    [20_000, 10_000, { s: 10, share: 10 / 19 }],
    [20_000, 10_001, { s: 10, share: 9.999 / 19 }],
    [20_000, 25_000, { s: 0, share: 0 }],
  ])('releasing at %j, at %d', (at, now, left) => expect(countdown(held(1, { release_at_ms: at }), now)).toEqual(left));

  test.each([['Held: the word filter matched.', 'the word filter matched'], ['Held:new account', 'new account']])(
    '%s reads "%s"', (why, words) => expect(heldReason(why)).toBe(words));
});
