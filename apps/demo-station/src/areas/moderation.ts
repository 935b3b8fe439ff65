// The chat's moderation: the queues (reports, notices and requests for
// review; messages held by the word filter or for new accounts, some
// releasing by themselves on the station's clock; pictures, documents and
// avatars waiting for approval), every moderation operation carried out with
// the socket messages that follow, the chatters it restricts, the stored
// statements of reasons, and the chat modes, which travel with the studio
// view. Simulated listeners report now and then; the control API files
// reports, notices, reviews and waiting pictures, and lists the statements.
import { randomBytes } from 'node:crypto';
import type { HeldMessage, ModAccount, ModItem, WaitingPicture } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { CLOCK } from '../core/clock.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { emit, extendChat, putLine, type ChatSlice, type Line } from './chat.ts';
import { deleteKept, keepRefused, pictureRoutes, seedPictures, type PictureState } from './moderation-pictures.ts';
import type { SignInState, Who } from './sign-in.ts';
import { STUDIO, viewFor, type State as ViewState } from './studio-view.ts';

const MOD = 'moderation';

type Account = ModAccount & { guest: boolean };
type Item = ModItem & { id: string };
type Held = HeldMessage;
type Waiting = WaitingPicture & { account: Account & { standing: string } };

export interface StatementRecord {
  op: string;
  reason: string | null;
  then: string | null;
  note: string | null;
  automated_disclosed: boolean | null;
  report: string | null;
  target: number | string | null;
  /** The actor header as it arrived, decoded. */
  actor: string;
  at_ms: number;
}

export interface ModerationSlice {
  moderation: PictureState & {
    items: Item[];
    held: Held[];
    avatars: Waiting[];
    statements: StatementRecord[];
    /** Restrictions by account id: until when (null: for good). */
    restricted: Record<string, { kind: 'timeout' | 'ban'; until_ms: number | null }>;
    /** Words the filter holds a message for. */
    filter: string[];
    /** A welcome carries no moderation list (a session that cannot moderate). */
    no_list: boolean;
    /** Every how many listener posts one is reported (0: never). */
    report_every: number;
    next: number;
  };
}

type State = ModerationSlice & ChatSlice & ViewState & SignInState & CoreState;
type Store = Ctx<State>['store'];
type Clocked = { store: Store; clock: { now(): number } };

const FILTER_HOLD = 'Held: the word filter matched.';
const NEW_HOLD = 'Held: a new account, while new accounts are held.';
const NEW_RELEASE_MS = 30_000;
const TIMEOUT_MS = 10 * 60_000;
const GONE = 'That is no longer waiting for a moderator.';

function seed(now: number): ModerationSlice['moderation'] {
  return { ...seedPictures(now), items: [], held: [], avatars: [], statements: [], restricted: {}, filter: ['casino'], no_list: false, report_every: 29, next: 1 };
}

const mod = (store: Store) => store.state.moderation;
const nextId = (store: Store, prefix: string) => `${prefix}${mod(store).next++}`;

function accountOf(l: Line, now: number, store: Store): Account {
  const r = mod(store).restricted[l.author.id];
  return {
    id: l.author.id, name: l.author.name, since_ms: now - 40 * 86_400_000, guest: l.author.guest,
    restricted: r ? restrictionWords(r) : null, avatar: l.author.avatar,
  };
}

function restrictionWords(r: { kind: string; until_ms: number | null }): string {
  return r.kind === 'ban' ? 'banned' : 'timed out for 10 minutes';
}

/** The studio view's chat record follows the queues, and every studio stream hears of it. */
function counts(store: Store): void {
  const { view } = store.state;
  const m = mod(store);
  if (view.chat) {
    view.chat.open_reports = m.items.filter((i) => i.status === 'open' && i.kind === 'report').length;
    view.chat.held_messages = m.held.length;
  }
  store.changed(MOD);
  store.changed(STUDIO);
}

function restricted(store: Store, accountId: string, now: number): boolean {
  const r = mod(store).restricted[accountId];
  if (!r) return false;
  if (r.until_ms !== null && now >= r.until_ms) {
    delete mod(store).restricted[accountId];
    return false;
  }
  return true;
}

// ---- The queues -------------------------------------------------------------------------------

function addItem(c: Clocked, over: Partial<Item>): Item {
  const now = c.clock.now();
  const item: Item = {
    id: nextId(c.store, 'r'), kind: 'report', status: 'open', created_ms: now, due_ms: null, reason: 'abuse', count: 1,
    message: null, account: null, picture: false, attachment: null, detail: '', automated: null, contact: null, location: null,
    ...over,
  };
  mod(c.store).items.push(item);
  emit(c, { t: 'mod_item', item });
  counts(c.store);
  return item;
}

function closeItem(c: Clocked, id: unknown, status = 'done'): Item {
  const m = mod(c.store);
  const item = m.items.find((i) => i.id === id && i.status === 'open');
  if (!item) throw new Refusal(404, GONE, 'report');
  item.status = status;
  m.items = m.items.filter((i) => i !== item);
  emit(c, { t: 'mod_item_done', id: item.id });
  counts(c.store);
  return item;
}

function hold(c: Clocked, l: Line, why: string, flagged: string | null, releaseAt: number | null): void {
  const h: Held = { m: l, why, flagged, release_at_ms: releaseAt };
  mod(c.store).held.push(h);
  emit(c, { t: 'mod_held', h });
  counts(c.store);
}

function unhold(c: Clocked, ids: number[], toRoom: boolean): Held[] {
  const m = mod(c.store);
  const gone = m.held.filter((h) => ids.includes(h.m.id));
  m.held = m.held.filter((h) => !ids.includes(h.m.id));
  if (!gone.length) return gone;
  emit(c, { t: 'mod_unheld', ids: gone.map((h) => h.m.id) });
  if (toRoom) {
    for (const h of gone) {
      putLine(c.store.state.chat, h.m);
      emit(c, { t: 'msg', m: h.m });
    }
  }
  counts(c.store);
  return gone;
}

/** Held messages whose time has come go to the room by themselves. */
function releaseDue(c: Clocked): void {
  const now = c.clock.now();
  const due = mod(c.store).held.filter((h) => h.release_at_ms !== null && now >= h.release_at_ms).map((h) => h.m.id);
  if (due.length) unhold(c, due, true);
}

/** A listener's post: refused while they are restricted, held by the filter or for a new account. */
function look(c: Clocked, l: Line, given: Record<string, unknown>): boolean {
  const now = c.clock.now();
  const m = mod(c.store);
  if (restricted(c.store, l.author.id, now)) {
    c.store.state.chat.next_id--;
    throw new Refusal(403, m.restricted[l.author.id]?.kind === 'ban' ? 'You can no longer post here.' : 'You cannot post for 10 minutes.');
  }
  if (given.wait === true && l.attachment) {
    if (m.settings.attachments === false) {
      c.store.state.chat.next_id--;
      throw new Refusal(403, 'The chat takes words only.');
    }
    const w: Waiting = {
      id: nextId(c.store, 'w'), uploaded_ms: now, kind: l.attachment.kind, attachment: l.attachment, message: l,
      account: { ...accountOf(l, now, c.store), standing: 'trusted' },
    };
    m.avatars.push(w);
    emit(c, { t: 'mod_avatar', a: w });
    counts(c.store);
    return true;
  }
  const word = m.filter.find((w) => l.body.toLowerCase().includes(w.toLowerCase()));
  if (word) {
    // A filtered message waits for a moderator, unless the post says when it releases by itself.
    hold(c, l, FILTER_HOLD, word, given.release_s === undefined ? null : now + Number(given.release_s) * 1000);
    return true;
  }
  const newcomer = given.new_account === true || (given.simulated === true && c.store.state.chat.posted % 5 === 0);
  if (c.store.state.view.chat?.hold_new && newcomer) {
    hold(c, l, NEW_HOLD, null, now + NEW_RELEASE_MS);
    return true;
  }
  const every = m.report_every;
  const chat = c.store.state.chat;
  if (every > 0 && given.simulated === true && chat.posted % every === 0) {
    const earlier = chat.room.filter((x) => x.state === 'visible' && x.author.standing !== 'staff').at(-1);
    if (earlier) {
      addItem(c, { message: earlier, account: accountOf(earlier, now, c.store), reason: 'spam', detail: 'Keeps posting the same thing.' });
    }
  }
  return false;
}

// ---- The operations ------------------------------------------------------------------------------

const text = (x: unknown) => (typeof x === 'string' ? x : null);

function reasonOf(body: Record<string, unknown>): string {
  const r = text(body.reason);
  if (!r) throw new Refusal(400, 'Say why: choose a reason.', 'reason');
  return r;
}

function record(c: Clocked, actor: string, op: string, body: Record<string, unknown>, target: number | string | null): void {
  mod(c.store).statements.push({
    op, reason: text(body.reason), then: text(body.then), note: text(body.note),
    automated_disclosed: typeof body.automated_disclosed === 'boolean' ? body.automated_disclosed : null,
    report: body.report === undefined || body.report === null ? null : String(body.report), target, actor, at_ms: c.clock.now(),
  });
}

function hideLines(c: Clocked, ids: number[]): void {
  const { chat } = c.store.state;
  const shown = chat.room.filter((l) => ids.includes(l.id) && l.state === 'visible');
  for (const l of shown) l.state = 'hidden';
  if (chat.pinned !== null && ids.includes(chat.pinned)) chat.pinned = null;
  if (shown.length) emit(c, { t: 'hide', ids: shown.map((l) => l.id) });
}

function restrict(c: Clocked, accountId: string, kind: 'timeout' | 'ban'): void {
  mod(c.store).restricted[accountId] = { kind, until_ms: kind === 'ban' ? null : c.clock.now() + TIMEOUT_MS };
}

function accountOfId(c: Clocked, id: unknown): string {
  if (typeof id !== 'string' || !id) throw new Refusal(400, 'Say which account.', 'account');
  return id;
}

/** The open report an operation names, closed by it; none when it names none. */
function settleReport(c: Clocked, body: Record<string, unknown>): void {
  if (body.report === undefined || body.report === null) return;
  const item = mod(c.store).items.find((i) => i.id === String(body.report) && i.status === 'open');
  if (item) closeItem(c, item.id);
}

function runOp(ctx: Ctx<State>, body: Record<string, unknown>, actor: string): string | undefined {
  const c: Clocked = ctx;
  const m = mod(ctx.store);
  const { chat } = ctx.store.state;
  switch (body.op) {
    case 'hide': {
      const reason = reasonOf(body);
      const id = body.id;
      const held = m.held.find((h) => h.m.id === id);
      const line = held?.m ?? chat.room.find((l) => l.id === id && l.state === 'visible');
      if (!line) throw new Refusal(404, 'That message is no longer in the room.', 'id');
      const then = body.then === 'timeout' || body.then === 'ban' ? body.then : 'none';
      record(c, actor, 'hide', body, line.id);
      if (held) unhold(c, [line.id], false);
      else hideLines(c, [line.id]);
      if (then !== 'none') restrict(c, line.author.id, then);
      settleReport(c, body);
      emit(c, { t: 'mod_done', by: actor, at_ms: ctx.clock.now(), what: `hid a message (${reason})` }, false);
      return then === 'ban' ? `Hidden, and ${line.author.name} is banned.` : then === 'timeout'
        ? `Hidden, and ${line.author.name} cannot post for 10 minutes.` : 'Hidden, and the statement sent.';
    }
    case 'hide_all_held': {
      reasonOf(body);
      if (!m.held.length) throw new Refusal(409, 'Nothing is held.');
      const ids = m.held.map((h) => h.m.id);
      record(c, actor, 'hide_all_held', body, null);
      unhold(c, ids, false);
      return `Hid ${ids.length} held messages, and each was told why.`;
    }
    case 'release': {
      if (!unhold(c, [body.id as number], true).length) throw new Refusal(404, GONE, 'id');
      return 'Released to the room.';
    }
    case 'release_all': {
      const n = unhold(c, m.held.map((h) => h.m.id), true).length;
      if (!n) throw new Refusal(409, 'Nothing is held.');
      return `Released ${n} to the room.`;
    }
    case 'avatar_approve': {
      const w = takeWaiting(c, body.avatar);
      if (w.message) {
        putLine(chat, w.message);
        emit(c, { t: 'msg', m: w.message });
      } else {
        const avatar = { kind: 'upload' as const, id: w.id };
        for (const l of chat.room) if (l.author.id === w.account.id) l.author = { ...l.author, avatar };
        emit(c, { t: 'avatar', account: w.account.id, avatar });
      }
      return 'Approved.';
    }
    case 'avatar_refuse': {
      const reason = reasonOf(body);
      const w = takeWaiting(c, body.avatar);
      record(c, actor, 'avatar_refuse', body, w.id);
      keepRefused(m, ctx.clock.now(), {
        id: w.id, name: w.account.name, kind: w.kind, file: w.attachment?.name ?? 'avatar.png', reason, by: actor,
      });
      return 'Refused, and the statement sent.';
    }
    case 'avatar_remove': {
      const reason = reasonOf(body);
      const account = accountOfId(c, body.account);
      record(c, actor, 'avatar_remove', body, account);
      const name = chat.room.find((l) => l.author.id === account)?.author.name ?? account;
      keepRefused(m, ctx.clock.now(), { id: account, name, kind: 'avatar', file: 'avatar.png', reason, by: actor });
      for (const l of chat.room) if (l.author.id === account) l.author = { ...l.author, avatar: null };
      emit(c, { t: 'avatar', account, avatar: null });
      settleReport(c, body);
      return 'Their picture is removed, and the statement sent.';
    }
    case 'attachment_remove': {
      const reason = reasonOf(body);
      const line = chat.room.find((l) => l.attachment?.id === body.attachment && l.state === 'visible');
      if (!line) throw new Refusal(404, 'That is no longer showing.', 'attachment');
      record(c, actor, 'attachment_remove', body, line.attachment!.id);
      const a = line.attachment!;
      keepRefused(m, ctx.clock.now(), { id: a.id, name: line.author.name, kind: a.kind, file: a.name, reason, by: actor });
      hideLines(c, [line.id]);
      settleReport(c, body);
      return 'Removed, and the statement sent.';
    }
    case 'timeout':
    case 'ban': {
      const account = accountOfId(c, body.account);
      if (body.op === 'timeout' && body.minutes !== 10) throw new Refusal(400, 'A time-out is 10 minutes.', 'minutes');
      restrict(c, account, body.op);
      record(c, actor, body.op, body, account);
      settleReport(c, body);
      return body.op === 'ban' ? 'Banned.' : 'Timed out for 10 minutes.';
    }
    case 'dismiss': {
      const item = closeItem(c, String(body.report));
      record(c, actor, 'dismiss', body, item.id);
      return body.note === 'Restriction lifted' ? 'Lifted, and the review is closed.' : body.note === 'Decision kept'
        ? 'The decision is kept, and the review is closed.' : 'Left as it is.';
    }
    case 'acknowledge':
    case 'escalate': {
      const item = m.items.find((i) => i.id === String(body.report) && i.status === 'open');
      if (!item) throw new Refusal(404, GONE, 'report');
      if (body.op === 'acknowledge' && item.kind !== 'notice') throw new Refusal(409, 'Only a notice is acknowledged.');
      closeItem(c, item.id, body.op === 'acknowledge' ? 'acknowledged' : 'escalated');
      record(c, actor, body.op, body, item.id);
      return body.op === 'acknowledge' ? 'Acknowledged: the sender is told.' : 'The evidence is kept, and it is escalated.';
    }
    case 'avatar_delete': {
      const done = deleteKept(m, body, actor, ctx.clock.now());
      record(c, actor, 'avatar_delete', { ...body, note: body.why }, String(body.avatar));
      ctx.store.changed(MOD);
      return done;
    }
    case 'lift': {
      const account = accountOfId(c, body.account);
      delete m.restricted[account];
      for (const i of m.items) if (i.account?.id === account) i.account = { ...i.account, restricted: null };
      record(c, actor, 'lift', body, account);
      return 'The restriction is lifted.';
    }
    default:
      return undefined;
  }
}

function takeWaiting(c: Clocked, id: unknown): Waiting {
  const m = mod(c.store);
  const w = m.avatars.find((a) => a.id === id);
  if (!w) throw new Refusal(404, GONE, 'avatar');
  m.avatars = m.avatars.filter((a) => a !== w);
  emit(c, { t: 'mod_avatar_done', id: w.id });
  counts(c.store);
  return w;
}

// ---- The chat modes ------------------------------------------------------------------------------

function modes(ctx: Ctx<State>, who: Who, body: Record<string, unknown>): void {
  const status = ctx.store.state.view.chat;
  if (!status) throw new Refusal(409, 'This station has no chat.');
  if (typeof body.on !== 'boolean') throw new Refusal(400, 'Say on or off.', 'on');
  const on = body.on;
  if (body.op === 'mode') {
    if (body.mode !== 'slow' && body.mode !== 'hold_new' && body.mode !== 'links_trusted') {
      throw new Refusal(400, 'The mode is slow, hold_new or links_trusted.', 'mode');
    }
    status[body.mode] = on;
  } else if (body.op === 'influx') {
    // One switch, five settings: accounts only, 24 h old, slow 10 s, every new chatter held, trusted links only.
    status.influx = on;
    status.influx_since_ms = on ? ctx.clock.now() : null;
    status.slow = on;
    status.hold_new = on;
    status.links_trusted = on;
  } else {
    throw new Refusal(400, 'The op is mode or influx.', 'op');
  }
  const { chat } = ctx.store.state;
  chat.rules = { ...chat.rules, slow: status.slow };
  emit(ctx, { t: 'rules', rules: chat.rules, show: ctx.store.state.view.show?.title ?? null });
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 200, viewFor(ctx.store, ctx.clock.now(), who));
}

// ---- The area -------------------------------------------------------------------------------------

function lineFor(ctx: Ctx<State>, id: unknown): Line | null {
  if (id === undefined || id === null) return null;
  const l = ctx.store.state.chat.room.find((x) => x.id === id);
  if (!l) throw new Refusal(404, 'That message is not in the room.', 'id');
  return l;
}

function fileItem(ctx: Ctx<State>, body: Record<string, unknown>, kind: string): Item {
  const now = ctx.clock.now();
  const message = lineFor(ctx, body.id);
  const due = typeof body.due_in_ms === 'number' ? now + body.due_in_ms : typeof body.due_ms === 'number' ? body.due_ms : null;
  const account = message ? accountOf(message, now, ctx.store) : null;
  if (account && typeof body.restricted === 'string') account.restricted = body.restricted;
  if (account && typeof body.since_ms === 'number') account.since_ms = body.since_ms;
  return addItem(ctx, {
    kind, message, account, due_ms: due,
    reason: text(body.reason) ?? (kind === 'notice' ? 'illegal' : 'abuse'),
    detail: text(body.detail) ?? '',
    automated: text(body.automated),
    picture: body.picture === true,
    attachment: body.attachment === true ? message?.attachment?.id ?? null : null,
    contact: kind === 'notice' && (text(body.email) || text(body.name)) ? { name: text(body.name) ?? '', email: text(body.email) ?? '' } : null,
    location: text(body.location),
    created_ms: typeof body.created_ms === 'number' ? body.created_ms : now,
    count: typeof body.count === 'number' ? body.count : 1,
  });
}

export const moderationArea: Area<ModerationSlice, ChatSlice & ViewState & SignInState & CoreState, Who> = {
  name: 'moderation',
  seed: ({ now }) => ({ moderation: seed(now) }),
  start(core) {
    const c: Clocked = core as unknown as Clocked;
    extendChat(core.store, {
      op: (ctx, body, actor) => runOp(ctx as unknown as Ctx<State>, body, actor),
      queues: () => {
        const m = core.store.state.moderation;
        return m.no_list ? null : { items: m.items, held: m.held, avatars: m.avatars };
      },
      post: (ctx, l, given) => look(ctx as unknown as Clocked, l, given),
      lines: () => {
        const m = core.store.state.moderation;
        return [...m.held.map((h) => h.m), ...m.avatars.flatMap((a) => (a.message ? [a.message] : []))];
      },
    });
    core.clock.onTick(() => releaseDue(c));
    core.store.listen((news) => {
      if (news.has(CLOCK)) releaseDue(c);
    });
    return {};
  },
  api: [
    { method: 'POST', path: `${api}/chat/modes`, run: async (ctx, who) => modes(ctx, who, await ctx.body()) },
    ...pictureRoutes,
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/chat/report',
      async run(ctx) {
        sendJson(ctx.res, 201, { item: fileItem(ctx, await ctx.body(), 'report') });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/item',
      async run(ctx) {
        const body = await ctx.body();
        const kind = text(body.kind);
        if (!kind) throw new Refusal(400, 'kind is report, notice or a review kind.', 'kind');
        sendJson(ctx.res, 201, { item: fileItem(ctx, body, kind) });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/avatar',
      async run(ctx) {
        const body = await ctx.body();
        if (ctx.store.state.moderation.settings.avatar_uploads === false) throw new Refusal(403, 'Uploads are off: choose one of the station’s avatars.');
        const name = text(body.name) ?? 'Bea';
        const now = ctx.clock.now();
        const w: Waiting = {
          id: `up-${randomBytes(4).toString('hex')}`, uploaded_ms: now, kind: 'avatar', attachment: null, message: null,
          account: {
            id: `acct-${name.toLowerCase()}`, name, since_ms: now - 3 * 86_400_000, guest: false, restricted: null,
            avatar: { kind: 'stock', id: 'fox' }, standing: body.trusted === true ? 'trusted' : 'member',
          },
        };
        ctx.store.state.moderation.avatars.push(w);
        emit(ctx, { t: 'mod_avatar', a: w });
        counts(ctx.store);
        sendJson(ctx.res, 201, { avatar: w });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/moderation',
      async run(ctx) {
        const body = await ctx.body();
        const m = ctx.store.state.moderation;
        if (typeof body.list === 'boolean') m.no_list = !body.list;
        if (Array.isArray(body.filter)) m.filter = body.filter.filter((w): w is string => typeof w === 'string' && !!w);
        if (typeof body.report_every === 'number' && body.report_every >= 0) m.report_every = Math.floor(body.report_every);
        ctx.store.changed(MOD);
        sendJson(ctx.res, 200, { list: !m.no_list, filter: m.filter, report_every: m.report_every });
      },
    },
    {
      method: 'GET', path: '/__demo/chat/statements',
      run(ctx) {
        const m = ctx.store.state.moderation;
        sendJson(ctx.res, 200, { statements: m.statements, restricted: m.restricted });
      },
    },
  ],
};
