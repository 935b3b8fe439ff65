// The chat: staff sessions, the chat information, the room's socket on the
// station's own server (hello, welcome with history or the missed events of
// a kept log, then every event as it happens), the room's operations with
// their actor header, simulated listeners who post by themselves (pictures,
// documents and private messages among them), and the pictures and files
// served as real files. The control API posts, drops and closes sockets,
// refuses the next hello and lists the operations received.
import { randomBytes } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type WebSocket } from 'ws';
import type { Area, Core, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import { RESET, type CoreState } from '../core/store.ts';
import type { Who } from './sign-in.ts';
import type { State as ViewState } from './studio-view.ts';

export const CHAT = 'chat';
const api = '/api/v1';
const SOCKET_PATH = `${api}/chat/socket`;
/** Events kept for a resume. */
const LOG_KEPT = 2000;
const HISTORY = 100;
const ROOM_KEPT = 600;

export interface Line {
  id: number;
  server_ms: number;
  body: string;
  author: { id: string; name: string; avatar: { kind: 'stock' | 'upload'; id: string } | null; standing: string; guest: boolean };
  kind: string | null;
  featured: boolean;
  pinned: boolean;
  reply_to: { name: string } | null;
  state: string;
  attachment: {
    id: string; kind: 'picture' | 'document'; name: string; label: string; width: number | null; height: number | null;
    thumb_width: number | null; thumb_height: number | null; bytes: number;
  } | null;
}

export interface StudioEntry {
  m: Line;
  passed_ms: number | null;
  invited_ms: number | null;
  reply: string | null;
  account_since_ms: number;
}

interface ChatEvent {
  offset: number;
  event: Record<string, unknown>;
}

export interface OpReceived {
  op: Record<string, unknown>;
  /** The actor header exactly as it arrived, or null. */
  actor: string | null;
  at_ms: number;
  ok: boolean;
}

export interface ChatSlice {
  chat: {
    enabled: boolean;
    epoch: string;
    offset: number;
    log: ChatEvent[];
    room: Line[];
    studio: StudioEntry[];
    pinned: number | null;
    next_id: number;
    count: number;
    rules: { slow: boolean; slow_s: number; max_chars: number };
    public_url: string | null;
    /** Sessions by their text: the staff name given. */
    sessions: Record<string, { name: string }>;
    ops: OpReceived[];
    /** Listeners' own posts per second; 0 stops them. */
    rate: number;
    /** How many more they post before stopping, or null for no end. */
    rate_left: number | null;
    /** Whether some of their posts go privately to the studio. */
    rate_private: boolean;
    /** The next hello is refused with these words. */
    refuse_hello: string | null;
    posted: number;
  };
}

type State = ChatSlice & ViewState & CoreState;

const ALIAS = [
  ['Maya', 'fox'], ['Tomasz', 'owl'], ['Aoife', 'otter'], ['Kwame', 'lion'], ['Jun', 'panda'], ['Lena', 'koala'],
  ['Rafael', 'parrot'], ['Ines', 'hedgehog'], ['Olu', 'robot'], ['Priya', 'unicorn'], ['Sam', null], ['Nikos', 'ghost'],
] as const;
const UPLOADERS = ['Bea', 'Hugo'];
const SAYINGS = [
  'Love this track!', 'Greetings from the allotment 🌱', 'Can you play something by the Fern Quartet?',
  'Is the phone line open?', 'First time listening, great show.', 'Weather is grim here, music helps.',
  'Shout out to everyone on the night shift', 'What was that last song called?', 'Turn it up!',
  'My cat approves of this playlist.',
];

function seedChat(now: number): ChatSlice['chat'] {
  const room: Line[] = [];
  const chat: ChatSlice['chat'] = {
    enabled: true, epoch: randomBytes(6).toString('hex'), offset: 0, log: [], room, studio: [], pinned: null,
    next_id: 1, count: 1284, rules: { slow: false, slow_s: 10, max_chars: 500 }, public_url: null, sessions: {},
    ops: [], rate: 0, rate_left: null, rate_private: true, refuse_hello: null, posted: 0,
  };
  for (let i = 0; i < 6; i++) {
    const [name, stock] = ALIAS[i];
    room.push(line(chat, now - (6 - i) * 40_000, SAYINGS[i], author(name, stock)));
  }
  chat.studio.push({
    m: line(chat, now - 90_000, 'Could you say happy birthday to my mum Ruth? She is 70 today!', author('Dev', 'bear')),
    passed_ms: null, invited_ms: null, reply: null, account_since_ms: now - 400 * 86_400_000,
  });
  return chat;
}

function author(name: string, stock: string | null, upload = false): Line['author'] {
  const id = `acct-${name.toLowerCase()}`;
  const avatar = upload ? { kind: 'upload' as const, id: `up-${name.toLowerCase()}` } : stock ? { kind: 'stock' as const, id: stock } : null;
  return { id, name, avatar, standing: 'member', guest: false };
}

function line(chat: ChatSlice['chat'], at: number, body: string, by: Line['author'], extra: Partial<Line> = {}): Line {
  return {
    id: chat.next_id++, server_ms: at, body, author: by, kind: null, featured: false, pinned: false, reply_to: null,
    state: 'visible', attachment: null, ...extra,
  };
}

function attachmentFor(kind: 'picture' | 'document', n: number): Line['attachment'] {
  const id = `att${String(n).padStart(6, '0')}${randomBytes(3).toString('hex')}`;
  return kind === 'picture'
    ? { id, kind, name: `photo-${n}.png`, label: 'PNG', width: 800, height: 600, thumb_width: 240, thumb_height: 180, bytes: 183_412 }
    : { id, kind, name: `setlist-${n}.txt`, label: 'Text', width: null, height: null, thumb_width: null, thumb_height: null, bytes: 2_315 };
}

// ---- The event log --------------------------------------------------------------------

const hubs = new WeakMap<object, ChatHub>();

/**
 * What a later area (the moderation queue) adds to the chat, kept per
 * station by its store, so the chat serves it without importing that area:
 * operations of its own, the queues a welcome carries, and a look at each
 * listener's post before it reaches the room.
 */
export interface ChatExtension {
  /** Answers the operation's sentence, or undefined when the operation is not its own. */
  op?(ctx: Ctx<State>, body: Record<string, unknown>, actor: string): string | undefined;
  /** The welcome's moderation queues (studio aside), or null for a session without a moderation list. */
  queues?(): { items: unknown[]; held: unknown[]; avatars: unknown[] } | null;
  /** Lines it keeps out of the room (held, waiting for approval), whose pictures and files are still served. */
  lines?(): Line[];
  /** Before a listener's line reaches the room: true when it took the line (held it); throws to refuse it. */
  post?(ctx: { store: Ctx<State>['store']; clock: { now(): number } }, l: Line, given: Record<string, unknown>): boolean;
}
const extensions = new WeakMap<object, ChatExtension>();

export function extendChat(store: object, ext: ChatExtension): void {
  extensions.set(store, ext);
}

/** Keeps an event in the log (with its offset) and sends it to every welcomed socket. */
export function emit(ctx: { store: Ctx<State>['store'] }, event: Record<string, unknown>, logged = true): void {
  const chat = ctx.store.state.chat;
  if (logged) {
    chat.offset++;
    event.offset = chat.offset;
    chat.log.push({ offset: chat.offset, event });
    if (chat.log.length > LOG_KEPT) chat.log.splice(0, chat.log.length - LOG_KEPT);
  }
  ctx.store.changed(CHAT);
  hubs.get(ctx.store)?.send(event);
}

export function putLine(chat: ChatSlice['chat'], l: Line): void {
  const at = chat.room.findIndex((x) => x.id === l.id);
  if (at >= 0) chat.room[at] = l;
  else chat.room.push(l);
  if (chat.room.length > ROOM_KEPT) chat.room.splice(0, chat.room.length - ROOM_KEPT);
}

function find(chat: ChatSlice['chat'], id: unknown): Line {
  const l = typeof id === 'number' ? chat.room.find((x) => x.id === id) : undefined;
  if (!l) throw new Refusal(404, 'That message is no longer in the room.', 'id');
  return l;
}

function findStudio(chat: ChatSlice['chat'], id: unknown): StudioEntry {
  const s = typeof id === 'number' ? chat.studio.find((x) => x.m.id === id) : undefined;
  if (!s) throw new Refusal(404, 'That private message is gone.', 'id');
  return s;
}

function bodyText(body: Record<string, unknown>, max: number): string {
  const text = typeof body.body === 'string' ? body.body.trim() : '';
  if (!text) throw new Refusal(400, 'Write something first.', 'body');
  if ([...text].length > max) throw new Refusal(400, `Keep it to ${max} characters.`, 'body');
  return text;
}

/** A listener (or the control API) posts: to the room, or privately to the studio. */
export function listenerPost(
  ctx: { store: Ctx<State>['store']; clock: { now(): number } }, given: Record<string, unknown>,
): Line {
  const chat = ctx.store.state.chat;
  const n = chat.posted++;
  const pick = ALIAS[n % ALIAS.length];
  const upload = typeof given.upload === 'boolean' ? given.upload : n % 17 === 5;
  const name = typeof given.name === 'string' && given.name ? given.name : upload ? UPLOADERS[n % 2] : pick[0];
  const by = author(name, upload ? null : pick[1], upload);
  const kind = given.attachment === 'picture' || given.attachment === 'document' ? given.attachment : null;
  const body = typeof given.body === 'string' ? given.body : kind ? '' : SAYINGS[n % SAYINGS.length];
  const l = line(chat, ctx.clock.now(), body, by, {
    kind: given.request === true ? 'request' : null,
    attachment: kind ? attachmentFor(kind, chat.next_id) : null,
    reply_to: typeof given.reply_to === 'string' ? { name: given.reply_to } : null,
  });
  if (given.studio === true) {
    const s: StudioEntry = { m: l, passed_ms: null, invited_ms: null, reply: null, account_since_ms: ctx.clock.now() - 3 * 3600_000 };
    chat.studio.push(s);
    emit(ctx, { t: 'mod_studio', s }, false);
    return l;
  }
  if (extensions.get(ctx.store)?.post?.(ctx, l, given)) return l;
  putLine(chat, l);
  emit(ctx, { t: 'msg', m: l });
  return l;
}

// ---- The room's operations ---------------------------------------------------------------

function staffAuthor(name: string): Line['author'] {
  return { id: `staff-${name.toLowerCase().replace(/\s+/g, '-')}`, name, avatar: null, standing: 'staff', guest: false };
}

function decodeActor(raw: string | null): string {
  if (!raw) return 'Staff';
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

function runOp(ctx: Ctx<State>, body: Record<string, unknown>, actor: string): string | null {
  const { chat } = ctx.store.state;
  const now = ctx.clock.now();
  switch (body.op) {
    case 'post': {
      const l = line(chat, now, bodyText(body, chat.rules.max_chars), staffAuthor(actor));
      putLine(chat, l);
      emit(ctx, { t: 'msg', m: l });
      if (body.pin === true) pin(ctx, l);
      return 'Posted to the room.';
    }
    case 'reply': {
      const s = findStudio(chat, body.id);
      s.reply = bodyText(body, chat.rules.max_chars);
      emit(ctx, { t: 'mod_studio', s }, false);
      return `Your reply went to ${s.m.author.name}.`;
    }
    case 'pass': {
      const s = findStudio(chat, body.id);
      if (s.passed_ms !== null) throw new Refusal(409, 'That message is already with the presenter.');
      s.passed_ms = now;
      emit(ctx, { t: 'mod_studio', s }, false);
      return 'Passed to the presenter.';
    }
    case 'invite': {
      const s = typeof body.id === 'number' ? chat.studio.find((x) => x.m.id === body.id) : undefined;
      if (s) {
        s.invited_ms = now;
        emit(ctx, { t: 'mod_studio', s }, false);
        return `${s.m.author.name} is invited to call in.`;
      }
      const l = find(chat, body.id);
      if (l.author.standing === 'staff') throw new Refusal(409, 'Staff are not invited to call in.');
      return `${l.author.name} is invited to call in.`;
    }
    case 'feature': {
      const l = { ...find(chat, body.id), featured: true };
      putLine(chat, l);
      emit(ctx, { t: 'feature', m: l });
      return 'Featured on the player page.';
    }
    case 'pin':
      pin(ctx, find(chat, body.id));
      return 'Pinned for everyone.';
    case 'unpin':
      if (chat.pinned === null) throw new Refusal(409, 'Nothing is pinned.');
      pin(ctx, null);
      return 'Unpinned.';
    default: {
      const done = extensions.get(ctx.store)?.op?.(ctx, body, actor);
      if (done === undefined) throw new Refusal(400, 'That is not an operation this chat knows.', 'op');
      return done;
    }
  }
}

function pin(ctx: Ctx<State> | { store: Ctx<State>['store'] }, l: Line | null): void {
  const { chat } = ctx.store.state;
  chat.pinned = l?.id ?? null;
  for (const x of chat.room) x.pinned = x.id === chat.pinned;
  emit(ctx, { t: 'pin', m: l ? { ...l, pinned: true } : null });
}

/** Lines hidden by a moderator elsewhere, and the note that names them. */
function hideByOther(ctx: Ctx<State>, ids: number[], by: string, what: string): void {
  const { chat } = ctx.store.state;
  for (const l of chat.room) if (ids.includes(l.id)) l.state = 'hidden';
  if (chat.pinned !== null && ids.includes(chat.pinned)) chat.pinned = null;
  emit(ctx, { t: 'hide', ids });
  emit(ctx, { t: 'mod_done', by, at_ms: ctx.clock.now(), what }, false);
}

// ---- The socket ---------------------------------------------------------------------------

interface Peer {
  ws: WebSocket;
  welcomed: boolean;
}

export class ChatHub {
  private wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 });
  private peers = new Set<Peer>();
  private poster: NodeJS.Timeout | null = null;

  constructor(private core: Core<State>) {
    hubs.set(core.store, this);
    core.store.listen((news) => {
      if (news.has(RESET)) {
        this.drop(false);
        this.pace();
      }
    });
    this.pace();
  }

  get size(): number {
    return this.peers.size;
  }

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): boolean {
    const path = (req.url ?? '').split('?')[0];
    if (path !== SOCKET_PATH) return false;
    if (!this.core.store.state.chat.enabled) {
      socket.end('HTTP/1.1 404 Not Found\r\nconnection: close\r\ncontent-length: 0\r\n\r\n');
      return true;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.open(ws));
    return true;
  }

  private open(ws: WebSocket): void {
    const peer: Peer = { ws, welcomed: false };
    this.peers.add(peer);
    ws.on('close', () => this.peers.delete(peer));
    ws.on('error', () => ws.terminate());
    ws.on('message', (data) => {
      let m: Record<string, unknown>;
      try {
        m = JSON.parse(String(data));
      } catch {
        return;
      }
      if (m?.t === 'hello' && !peer.welcomed) this.hello(peer, m);
    });
  }

  private hello(peer: Peer, m: Record<string, unknown>): void {
    const { chat } = this.core.store.state;
    if (chat.refuse_hello !== null) {
      const words = chat.refuse_hello;
      chat.refuse_hello = null;
      this.core.store.changed(CHAT);
      peer.ws.send(JSON.stringify({ t: 'error', words }));
      peer.ws.close(4000, 'refused');
      return;
    }
    const session = typeof m.session === 'string' ? chat.sessions[m.session] : undefined;
    if (!session) {
      peer.ws.close(4001, 'the chat session has ended');
      return;
    }
    const since = m.since as { epoch?: unknown; offset?: unknown } | undefined;
    const first = chat.log[0]?.offset ?? chat.offset + 1;
    const recovered = !!since && since.epoch === chat.epoch && typeof since.offset === 'number'
      && since.offset <= chat.offset && since.offset >= first - 1;
    const state = this.core.store.state;
    const pinned = chat.room.find((l) => l.id === chat.pinned) ?? null;
    peer.ws.send(JSON.stringify({
      t: 'welcome',
      server_now_ms: this.core.clock.now(),
      station: state.station_name,
      show: state.view?.show?.title ?? null,
      rules: chat.rules,
      count: chat.count,
      me: { name: session.name, role: 'screener' },
      epoch: chat.epoch,
      offset: chat.offset,
      recovered,
      missed: recovered ? chat.log.filter((e) => e.offset > (since!.offset as number)).map((e) => e.event) : [],
      history: recovered ? [] : chat.room.filter((l) => l.state === 'visible').slice(-HISTORY),
      pinned,
      moderation: this.queues(),
    }));
    peer.welcomed = true;
  }

  private queues(): Record<string, unknown> | null {
    const ext = extensions.get(this.core.store);
    const studio = this.core.store.state.chat.studio;
    if (!ext?.queues) return { items: [], held: [], avatars: [], studio };
    const q = ext.queues();
    return q && { ...q, studio };
  }

  send(event: Record<string, unknown>): void {
    const text = JSON.stringify(event);
    for (const p of this.peers) if (p.welcomed && p.ws.readyState === p.ws.OPEN) p.ws.send(text);
  }

  /** Ends every socket: cleanly, or cut as a lost link would be. */
  drop(cut: boolean): number {
    const n = this.peers.size;
    for (const p of this.peers) {
      if (cut) p.ws.terminate();
      else p.ws.close(1001, 'the chat restarted');
    }
    this.peers.clear();
    return n;
  }

  closeWith(code: number, reason: string): number {
    const n = this.peers.size;
    for (const p of this.peers) p.ws.close(code, reason);
    return n;
  }

  /** The listeners post by themselves at the chat's rate. */
  pace(): void {
    if (this.poster) clearInterval(this.poster);
    this.poster = null;
    const rate = this.core.store.state.chat.rate;
    if (!(rate > 0)) return;
    const every = Math.max(1, Math.round(1000 / rate));
    const batch = Math.max(1, Math.round(rate / 1000 * every));
    this.poster = setInterval(() => {
      const chat = this.core.store.state.chat;
      for (let i = 0; i < batch; i++) {
        if (chat.rate_left !== null && chat.rate_left <= 0) {
          chat.rate = 0;
          this.pace();
          return;
        }
        if (chat.rate_left !== null) chat.rate_left--;
        const n = chat.posted;
        const extra: Record<string, unknown> = { simulated: true };
        if (n % 23 === 7) extra.attachment = 'picture';
        else if (n % 31 === 11) extra.attachment = 'document';
        if (n % 19 === 3 && chat.rate_private) extra.studio = true;
        if (n % 13 === 9) extra.request = true;
        try {
          listenerPost(this.core, extra);
        } catch {
          // A restricted chatter's post is refused, as the room would refuse it.
        }
      }
    }, every);
    this.poster.unref();
  }

  close(): void {
    if (this.poster) clearInterval(this.poster);
    this.drop(true);
    this.wss.close();
  }
}

// ---- Pictures and files ---------------------------------------------------------------------------

/** A picture drawn for an id: a coloured card with a few shapes, as SVG. */
function pictureFor(id: string, w: number, h: number): string {
  let hash = 0;
  for (const ch of id) hash = (hash * 31 + ch.charCodeAt(0)) >>> 0;
  const hue = hash % 360;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">`
    + `<rect width="${w}" height="${h}" fill="hsl(${hue},55%,45%)"/>`
    + `<circle cx="${w * 0.3}" cy="${h * 0.4}" r="${Math.min(w, h) * 0.2}" fill="hsl(${(hue + 120) % 360},60%,70%)"/>`
    + `<rect x="${w * 0.5}" y="${h * 0.5}" width="${w * 0.35}" height="${h * 0.3}" fill="hsl(${(hue + 240) % 360},50%,60%)"/></svg>`;
}

function sendFile(ctx: Ctx<State>, type: string, body: string, disposition?: string): void {
  ctx.res.writeHead(200, {
    'content-type': type, 'content-length': String(Buffer.byteLength(body)), 'cache-control': 'no-store',
    ...(disposition ? { 'content-disposition': disposition } : {}),
  });
  ctx.res.end(body);
}

function attachment(ctx: Ctx<State>, id: string) {
  const { chat } = ctx.store.state;
  const all = [...chat.room, ...chat.studio.map((s) => s.m), ...(extensions.get(ctx.store)?.lines?.() ?? [])];
  const a = all.find((l) => l.attachment?.id === id)?.attachment;
  if (!a) throw new Refusal(404, 'That file is no longer kept.');
  return a;
}

const enabled = (ctx: Ctx<State>) => {
  if (!ctx.store.state.chat.enabled) throw new Refusal(404, 'This station has no chat.');
};

// ---- The area ---------------------------------------------------------------------------------------

export const chatArea: Area<ChatSlice, ViewState & CoreState, Who> = {
  name: 'chat',
  seed: ({ now }) => ({ chat: seedChat(now) }),
  api: [
    {
      method: 'POST', path: `${api}/chat/staff/session`,
      async run(ctx) {
        enabled(ctx);
        const body = await ctx.body();
        const name = typeof body.name === 'string' && body.name.trim() ? body.name.trim() : 'Screener';
        const session = randomBytes(16).toString('hex');
        ctx.store.state.chat.sessions[session] = { name };
        ctx.store.changed(CHAT);
        sendJson(ctx.res, 200, { session, me: { name, role: typeof body.role === 'string' ? body.role : 'screener' } });
      },
    },
    {
      method: 'GET', path: `${api}/chat/info`,
      run(ctx) {
        enabled(ctx);
        sendJson(ctx.res, 200, {
          reasons: [{ reason: 'spam', words: 'spam, scams or adverts' }, { reason: 'abuse', words: 'Abuse, Threats or Bullying' }],
          retention: { moderation: 'Demo FM keeps moderation records for six months.' },
          avatars: { uploads: true },
          attachments: { uploads: true },
        });
      },
    },
    {
      method: 'POST', path: `${api}/chat/mod`,
      async run(ctx) {
        enabled(ctx);
        const body = await ctx.body();
        const raw = ctx.req.headers['x-quillfern-actor'];
        const actor = typeof raw === 'string' ? raw : null;
        const { chat } = ctx.store.state;
        const record: OpReceived = { op: body, actor, at_ms: ctx.clock.now(), ok: false };
        chat.ops.push(record);
        if (chat.ops.length > 200) chat.ops.splice(0, chat.ops.length - 200);
        const done = runOp(ctx as Ctx<State>, body, decodeActor(actor));
        record.ok = true;
        ctx.store.changed(CHAT);
        sendJson(ctx.res, 200, { done });
      },
    },
    {
      method: 'GET', path: `${api}/chat/mod/avatars/{id}`,
      run(ctx) {
        enabled(ctx);
        sendFile(ctx, 'image/svg+xml', pictureFor(ctx.params.id, 96, 96));
      },
    },
    {
      method: 'GET', path: `${api}/chat/pictures/{id}/thumb`,
      run(ctx) {
        const a = attachment(ctx, ctx.params.id);
        sendFile(ctx, 'image/svg+xml', pictureFor(a.id, a.thumb_width ?? 240, a.thumb_height ?? 180));
      },
    },
    {
      method: 'GET', path: `${api}/chat/pictures/{id}`,
      run(ctx) {
        const a = attachment(ctx, ctx.params.id);
        sendFile(ctx, 'image/svg+xml', pictureFor(a.id, a.width ?? 800, a.height ?? 600));
      },
    },
    {
      method: 'GET', path: `${api}/chat/files/{id}`,
      run(ctx) {
        const a = attachment(ctx, ctx.params.id);
        sendFile(ctx, 'text/plain; charset=utf-8', `${a.name}\nA document posted in the Demo FM chat.\n`,
          `attachment; filename="${a.name.replace(/["\\\r\n]/g, '_')}"`);
      },
    },
    {
      // Without an upgrade there is nothing to answer here: the socket is taken before the router.
      method: 'GET', path: SOCKET_PATH,
      run(ctx) {
        enabled(ctx);
        throw new Refusal(426, 'The chat socket is a WebSocket.', undefined, { upgrade: 'websocket' });
      },
    },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/chat/settings',
      async run(ctx) {
        const body = await ctx.body();
        const { chat } = ctx.store.state;
        if (typeof body.enabled === 'boolean') chat.enabled = body.enabled;
        if (body.public_url === null || typeof body.public_url === 'string') chat.public_url = body.public_url as string | null;
        if (typeof body.count === 'number') {
          chat.count = body.count;
          emit(ctx, { t: 'count', n: chat.count }, false);
        }
        if (body.forget_log === true) {
          chat.log = [];
          chat.epoch = randomBytes(6).toString('hex');
        }
        if (!chat.enabled) hubs.get(ctx.store)?.drop(false);
        ctx.store.changed(CHAT);
        sendJson(ctx.res, 200, { enabled: chat.enabled, public_url: chat.public_url, epoch: chat.epoch, offset: chat.offset });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/rate',
      async run(ctx) {
        const body = await ctx.body();
        const rate = body.per_second;
        if (typeof rate !== 'number' || !(rate >= 0) || rate > 1000) throw new Refusal(400, 'per_second is 0 to 1000.', 'per_second');
        const { chat } = ctx.store.state;
        chat.rate = rate;
        chat.rate_left = typeof body.limit === 'number' && body.limit >= 0 ? Math.floor(body.limit) : null;
        chat.rate_private = body.private !== false;
        ctx.store.changed(CHAT);
        hubs.get(ctx.store)?.pace();
        sendJson(ctx.res, 200, { per_second: rate });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/post',
      async run(ctx) {
        sendJson(ctx.res, 201, { m: listenerPost(ctx, await ctx.body()) });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/hide',
      async run(ctx) {
        const body = await ctx.body();
        const ids = Array.isArray(body.ids) ? body.ids.filter((x): x is number => typeof x === 'number') : [];
        if (!ids.length) throw new Refusal(400, 'ids is a list of message ids.', 'ids');
        hideByOther(ctx, ids, typeof body.by === 'string' ? body.by : 'Ade', typeof body.what === 'string' ? body.what : 'hid a message');
        sendJson(ctx.res, 200, { ids });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/drop',
      async run(ctx) {
        const body = await ctx.body();
        sendJson(ctx.res, 200, { dropped: hubs.get(ctx.store)?.drop(body.cut === true) ?? 0 });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/close',
      async run(ctx) {
        const body = await ctx.body();
        const code = body.code;
        if (typeof code !== 'number' || code < 4000 || code > 4999) throw new Refusal(400, 'code is 4000 to 4999.', 'code');
        const reason = typeof body.reason === 'string' ? body.reason : '';
        sendJson(ctx.res, 200, { closed: hubs.get(ctx.store)?.closeWith(code, reason) ?? 0 });
      },
    },
    {
      method: 'POST', path: '/__demo/chat/refuse-hello',
      async run(ctx) {
        const body = await ctx.body();
        ctx.store.state.chat.refuse_hello = typeof body.words === 'string' ? body.words : 'This chat is closed to staff just now.';
        ctx.store.changed(CHAT);
        sendJson(ctx.res, 200, { refuse_hello: ctx.store.state.chat.refuse_hello });
      },
    },
    {
      method: 'GET', path: '/__demo/chat/ops',
      run(ctx) {
        const { chat } = ctx.store.state;
        sendJson(ctx.res, 200, {
          ops: chat.ops, sockets: hubs.get(ctx.store)?.size ?? 0, room: chat.room.length, offset: chat.offset, posted: chat.posted,
        });
      },
    },
  ],
  start(core) {
    const hub = new ChatHub(core);
    return {
      upgrade: (req, socket, head) => hub.upgrade(req, socket, head),
      report: () => ({ chat_sockets: hub.size }),
      close: () => hub.close(),
    };
  },
};
