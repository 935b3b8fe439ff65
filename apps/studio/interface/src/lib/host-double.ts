// A stand-in for the host, so interface code runs under Vitest without the
// program. Register handlers per command; push channel messages as the host
// would.
import { deliver, setHostBackend, type HostBackend } from './host';

export type DoubleHandler = (args: any, raw: { body: Uint8Array; headers: Record<string, string> }) => unknown;

export interface HostDouble {
  /** Answers `name` with the handler's value; a thrown string is a failure. */
  on(name: string, handler: DoubleHandler): void;
  /** Every call made, in order. */
  calls: { name: string; args: any; headers: Record<string, string> }[];
  /** Sends a message to the page's channel, as the host does. */
  send(ref: string, message: Uint8Array | unknown): boolean;
  restore(): void;
}

function channelId(ref: string): number {
  const m = /^__CHANNEL__:(\d+)$/.exec(ref);
  if (!m) throw `not a channel reference: ${ref}`;
  return Number(m[1]);
}

export function installHostDouble(): HostDouble {
  const handlers = new Map<string, DoubleHandler>();
  const calls: HostDouble['calls'] = [];
  const backend: HostBackend = {
    async call(name, body, headers) {
      const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : new Uint8Array(body as ArrayBuffer);
      const isJson = headers['content-type'] === 'application/json';
      const args = isJson ? JSON.parse(new TextDecoder().decode(bytes)) : undefined;
      calls.push({ name, args, headers });
      const handler = handlers.get(name);
      // The real host's words for a name it does not know.
      if (!handler) throw `unknown command: ${name}`;
      try {
        return await handler(args, { body: bytes, headers });
      } catch (e) {
        throw typeof e === 'string' ? e : String(e);
      }
    },
  };
  const previous = setHostBackend(backend);
  return {
    on: (name, handler) => void handlers.set(name, handler),
    calls,
    send(ref, message) {
      if (message instanceof Uint8Array) {
        let raw = '';
        for (const b of message) raw += String.fromCharCode(b);
        return deliver(channelId(ref), 1, btoa(raw));
      }
      return deliver(channelId(ref), 0, JSON.stringify(message));
    },
    restore: () => void setHostBackend(previous),
  };
}
