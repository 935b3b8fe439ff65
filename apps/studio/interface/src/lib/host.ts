// The page's only way to the host: named commands with JSON arguments, a raw
// byte payload with headers (for relayed requests), and channels on which the
// host sends ordered messages back. Inside the program the bridge is a POST to
// the program's own origin; tests swap in a double with setHostBackend.

export const HOST_PROTOCOL = 'quillfern:';
const IPC_PATH = '/__ipc/';

/** A message on a channel: bytes as they were sent, or a parsed JSON value. */
export type ChannelMessage = Uint8Array | unknown;

export interface HostBackend {
  /** Resolves with the command's JSON result; rejects with its failure text. */
  call(name: string, body: BodyInit, headers: Record<string, string>): Promise<unknown>;
}

/** Whether this page runs inside the program (and not in a plain browser). */
export function insideHost(): boolean {
  return typeof location !== 'undefined' && location.protocol === HOST_PROTOCOL;
}

/** A command's answer that `early.js` asked for before this script ran; taken once. */
function earlyAnswer(name: string): Promise<Response> | undefined {
  const early = (window as Window).__quillfern_early;
  const answer = early?.[name];
  if (answer) delete early![name];
  return answer;
}

const bridge: HostBackend = {
  async call(name, body, headers) {
    let response: Response;
    try {
      // The host gives its bridge word to the window's top-level page only.
      const word = (window as Window).__quillfern_bridge ?? '';
      response = await (earlyAnswer(name) ?? fetch(IPC_PATH + encodeURIComponent(name), {
        method: 'POST',
        body,
        headers: { ...headers, 'x-quillfern-bridge': word },
      }));
    } catch (e) {
      throw `the host could not be reached: ${e instanceof Error ? e.message : String(e)}`;
    }
    const text = await response.text();
    // A failure travels as its plain text, so the caller's rejection value is
    // a string, never an Error.
    if (!response.ok) throw text;
    return text === '' ? null : JSON.parse(text);
  },
};

let backend: HostBackend = bridge;

/** Replaces the bridge (tests); returns the previous one. */
export function setHostBackend(next: HostBackend): HostBackend {
  const previous = backend;
  backend = next;
  return previous;
}

/** Invokes a host command with named arguments. Channels pass as references. */
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return backend.call(name, JSON.stringify(args), { 'content-type': 'application/json' }) as Promise<T>;
}

/** Invokes a host command with a raw byte payload and invoke headers. */
export function invokeRaw<T = unknown>(name: string, payload: Uint8Array, headers: Record<string, string>): Promise<T> {
  return backend.call(name, payload as Uint8Array<ArrayBuffer>, { 'content-type': 'application/octet-stream', ...headers }) as Promise<T>;
}

const channels = new Map<number, Channel>();
let nextChannelId = 1;

/** An ordered stream of messages from the host, named by its reference. */
export class Channel<T extends ChannelMessage = ChannelMessage> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.id = nextChannelId++;
    this.onmessage = onmessage;
    channels.set(this.id, this as Channel);
  }

  /** The reference the host reads: "__CHANNEL__:" and the number. */
  get ref(): string {
    return `__CHANNEL__:${this.id}`;
  }

  toJSON(): string {
    return this.ref;
  }

  /** After closing, the host's sends to this channel fail. */
  close(): void {
    channels.delete(this.id);
  }
}

function fromBase64(text: string): Uint8Array {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

/**
 * Hands one host message to its channel. kind 1 is bytes in Base64, kind 0
 * JSON text. Answers false when the channel is unknown, so the host stops.
 */
export function deliver(id: number, kind: number, data: string): boolean {
  const channel = channels.get(id);
  if (!channel) return false;
  const message = kind === 1 ? fromBase64(data) : JSON.parse(data);
  try {
    channel.onmessage(message);
  } catch (e) {
    console.error('a channel listener failed', e);
  }
  return true;
}

let droppedPaths: ((paths: string[]) => void) | null = null;

/** Hears the paths of files dropped on the program's window (null: no longer). */
export function onDroppedPaths(hear: ((paths: string[]) => void) | null): void {
  droppedPaths = hear;
}

/** The host's report of files dropped on the window; false when nothing hears it. */
function dropped(paths: unknown): boolean {
  if (!droppedPaths || !Array.isArray(paths)) return false;
  droppedPaths(paths.filter((p): p is string => typeof p === 'string'));
  return true;
}

declare global {
  interface Window {
    __quillfern_deliver?: typeof deliver;
    __quillfern_dropped?: typeof dropped;
    __quillfern_bridge?: string;
    /** Commands asked before the script ran (public/early.js), by name. */
    __quillfern_early?: Record<string, Promise<Response>>;
  }
}

if (typeof window !== 'undefined') {
  window.__quillfern_deliver = deliver;
  window.__quillfern_dropped = dropped;
}
