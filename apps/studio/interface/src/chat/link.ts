// The chat's live link: a session, the chat information, the station's
// public address, then a WebSocket that the page opens itself (never through
// the host's relay), kept up for the life of the window on one station. Each
// start takes a generation number, and every step stops as soon as its
// generation is no longer the current one, so a late answer or a message of
// a replaced socket changes nothing.
import { account } from '../frame/account.svelte';
import { studio } from '../frame/studio.svelte';
import { StationError } from '../lib/errors';
import { onStationStop } from '../lib/lifecycle';
import type { ChatInfo, ChatSessionAnswer } from '../lib/records';
import { stationBase } from '../lib/request';
import { chatParameter, chatRequest } from './address';
import { chat } from './chat.svelte';
import { timedDraw } from './bench';
import { applyText } from './messages';
import { backOffMs, candidates, pickCandidate, publicAddress, socketAddress } from './rules';
import { LINK } from './texts';

export const PING_MS = 25_000;
export const NO_CHAT_MS = 300_000;
const NAME_WAIT_MS = 3000;
const NAME_STEP_MS = 100;

let generation = 0;
let running = false;
let session: string | null = null;
let publicUrl: string | null = null;
let neverOpened = 0;
let backOff = 0;
/** A 4008 since the last welcome already went straight back. */
let quick4008 = false;
let socket: WebSocket | null = null;
let unregister: (() => void) | null = null;
/** Wakes the current wait early (a stop). */
let wake: (() => void) | null = null;

const current = (gen: number) => gen === generation;

function sleep(ms: number, gen: number): Promise<void> {
  return new Promise((done) => {
    const timer = setTimeout(finish, ms);
    function finish() {
      clearTimeout(timer);
      if (wake === finish) wake = null;
      done();
    }
    wake = finish;
    if (!current(gen)) finish();
  });
}

/** The staff name: the account's, else the screener seat's name, else "Screener". */
async function staffName(gen: number): Promise<string> {
  for (let waited = 0; !account.loaded && waited < NAME_WAIT_MS && current(gen); waited += NAME_STEP_MS) {
    await sleep(NAME_STEP_MS, gen);
  }
  const me = account.me;
  if (me?.kind === 'staff' && me.account?.name) return me.account.name;
  for (let waited = 0; !studio.view && waited < NAME_WAIT_MS && current(gen); waited += NAME_STEP_MS) {
    await sleep(NAME_STEP_MS, gen);
  }
  return studio.view?.seats?.screener_name || 'Screener';
}

/** The name the chat's operations carry as their actor. */
export function actorName(): string {
  const me = account.me;
  if (me?.kind === 'staff' && me.account?.name) return me.account.name;
  return chat.me?.name || studio.view?.seats?.screener_name || 'Screener';
}

async function loadInfo(gen: number): Promise<void> {
  try {
    const info = await chatRequest<ChatInfo>('GET', '/api/v1/chat/info');
    if (current(gen) && info && typeof info === 'object') chat.info = info;
  } catch {
    // The information is asked for again with the next link.
  }
}

/** The schedule's `public_url`, read once over the next second. */
async function learnPublic(gen: number): Promise<void> {
  try {
    const read = chatRequest<{ public_url?: unknown }>('GET', '/api/v1/schedule/episodes');
    const answer = await Promise.race([read, new Promise<null>((done) => setTimeout(() => done(null), 1000))]);
    if (current(gen) && answer) publicUrl = publicAddress(answer.public_url);
  } catch {
    // Without a public address the station's own serves.
  }
}

interface Closed {
  opened: boolean;
  welcomed: boolean;
  code: number;
  reason: string;
  refused: boolean;
}

/** Opens the socket and waits until it closes. */
function runSocket(address: string, gen: number): Promise<Closed> {
  return new Promise((done) => {
    const result: Closed = { opened: false, welcomed: false, code: 0, reason: '', refused: false };
    let ws: WebSocket;
    try {
      ws = new WebSocket(address);
    } catch {
      done(result);
      return;
    }
    socket = ws;
    let ping: ReturnType<typeof setInterval> | null = null;
    const finish = () => {
      if (ping) clearInterval(ping);
      ping = null;
      if (socket === ws) socket = null;
      done(result);
    };
    ws.onopen = () => {
      if (!current(gen)) return ws.close();
      result.opened = true;
      const hello: Record<string, unknown> = { t: 'hello', session };
      if (chat.resume) hello.since = { epoch: chat.resume.epoch, offset: chat.resume.offset };
      ws.send(JSON.stringify(hello));
      ping = setInterval(() => {
        if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify({ t: 'ping' }));
      }, PING_MS);
    };
    ws.onmessage = (e) => {
      if (!current(gen) || socket !== ws) return;
      const wasWelcomed = result.welcomed;
      let parsed: { t?: unknown } | null = null;
      timedDraw(typeof e.data === 'string' && e.data.startsWith('{"t":"msg"') ? 'msg' : null, () => {
        parsed = applyText(e.data) as { t?: unknown } | null;
      });
      const got = parsed as { t?: unknown } | null;
      if (got?.t === 'welcome') {
        result.welcomed = true;
        backOff = 0;
        quick4008 = false;
      } else if (got?.t === 'error' && !wasWelcomed) {
        result.refused = true;
      }
    };
    ws.onclose = (e) => {
      result.code = e.code;
      result.reason = e.reason;
      finish();
    };
  });
}

/** The link's rounds, until its generation ends. */
async function rounds(gen: number): Promise<void> {
  while (current(gen)) {
    chat.link = 'connecting';
    let failure: unknown = null;
    let list: string[] = [];
    try {
      if (!session) {
        const name = await staffName(gen);
        if (!current(gen)) return;
        const answer = await chatRequest<ChatSessionAnswer>('POST', '/api/v1/chat/staff/session', { name, role: 'screener' });
        if (!current(gen)) return;
        if (typeof answer?.session !== 'string') throw new Error(LINK.noAnswer);
        session = answer.session;
        if (answer.me && typeof answer.me.name === 'string') chat.me = answer.me;
      }
      if (!chat.info) void loadInfo(gen);
      if (publicUrl === null && chatParameter() === null && stationBase()) await learnPublic(gen);
      if (!current(gen)) return;
      list = candidates({ chat: chatParameter(), base: stationBase(), origin: location.origin, publicUrl });
    } catch (e) {
      failure = e;
    }
    if (!current(gen)) return;

    if (failure !== null) {
      if (failure instanceof StationError && failure.status === 404) {
        chat.link = 'none';
        chat.why = '';
        chat.retryAt = Date.now() + NO_CHAT_MS;
        await sleep(NO_CHAT_MS, gen);
        continue;
      }
      chat.why = failure instanceof Error ? failure.message : String(failure);
    } else {
      const closed = await runSocket(socketAddress(pickCandidate(list, neverOpened)), gen);
      if (!current(gen)) return;
      if (!closed.opened) neverOpened++;
      if (closed.code === 4001 || closed.refused) session = null;
      chat.why = closed.reason || (closed.welcomed ? LINK.closedAfterWelcome : LINK.noAnswer);
      // Only the first 4008 since a welcome goes straight back: a station that keeps sending it must not spin.
      if (closed.code === 4008 && !quick4008) {
        quick4008 = true;
        continue;
      }
    }
    chat.link = 'lost';
    const wait = backOffMs(backOff);
    backOff++;
    chat.retryAt = Date.now() + wait;
    await sleep(wait, gen);
  }
}

/** Starts the link; while it runs, starting again does nothing. */
export function startChat(): void {
  if (running) return;
  running = true;
  const gen = ++generation;
  unregister = onStationStop('chat', stopChat);
  void rounds(gen).finally(() => {
    if (current(gen)) running = false;
  });
}

/** Ends the link: its socket, its timers and what it learnt; a later answer changes nothing. */
export function stopChat(): void {
  generation++;
  running = false;
  session = null;
  publicUrl = null;
  neverOpened = 0;
  backOff = 0;
  quick4008 = false;
  chat.resume = null;
  const ws = socket;
  socket = null;
  ws?.close();
  wake?.();
  unregister?.();
  unregister = null;
  if (chat.link !== 'none') chat.link = 'off';
}

/** Whether the link runs (for tests). */
export const chatRunning = () => running;
