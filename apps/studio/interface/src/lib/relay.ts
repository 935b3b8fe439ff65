// Requests inside the program: the host sends them to the current station
// with its key, answers with the response head, and streams the body back
// over a channel. This turns that exchange back into a fetch Response, so
// callers cannot tell the relay from the browser's own fetch.
import { Channel, invoke, invokeRaw, type ChannelMessage } from './host';
import { station } from './station.svelte';

/** The response head the host answers `station_fetch` with. */
export interface Head {
  id: number;
  status: number;
  status_text: string;
  content_type: string | null;
}

export const STOPPED = 'The request was stopped.';

const NO_BODY = new Set([204, 205, 304]);

function stoppedError(): DOMException {
  return new DOMException(STOPPED, 'AbortError');
}

function asBytes(message: ChannelMessage): Uint8Array | null {
  if (message instanceof Uint8Array) return message;
  if (message instanceof ArrayBuffer) return new Uint8Array(message);
  if (Array.isArray(message) && message.every((n) => typeof n === 'number')) return Uint8Array.from(message);
  return null;
}

function endMessage(message: ChannelMessage): { error: string } | null {
  let value = message;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      value = null;
    }
  }
  if (value !== null && typeof value === 'object' && 'error' in value) return { error: String(value.error) };
  return null;
}

/** The body as bytes, and the content type a body of its kind implies. */
async function payload(body: BodyInit | null | undefined): Promise<{ bytes: Uint8Array; implied: string | null }> {
  if (body == null) return { bytes: new Uint8Array(0), implied: null };
  if (typeof body === 'string') return { bytes: new TextEncoder().encode(body), implied: null };
  if (body instanceof Uint8Array) return { bytes: body, implied: null };
  if (body instanceof ArrayBuffer) return { bytes: new Uint8Array(body), implied: null };
  if (ArrayBuffer.isView(body)) return { bytes: new Uint8Array(body.buffer, body.byteOffset, body.byteLength), implied: null };
  // Blobs, forms and streams: let a Response read them out, which also
  // gives the content type (a form's boundary included) they imply.
  const framed = new Response(body);
  return { bytes: new Uint8Array(await framed.arrayBuffer()), implied: framed.headers.get('content-type') };
}

function stop(id: number): void {
  invoke('station_stop', { id }).catch(() => {
    // The answer has ended already, or the host is going away: nothing streams on.
  });
}

export async function relayFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const signal = init.signal ?? null;
  if (signal?.aborted) throw stoppedError();
  const base = station.record?.url ?? '';
  const path = url.startsWith(base) ? url.slice(base.length) : url;

  let controller!: ReadableStreamDefaultController<Uint8Array>;
  let finished = false;
  let id: number | null = null;
  const channel = new Channel((message) => {
    if (finished) return;
    const bytes = asBytes(message);
    try {
      if (bytes) {
        if (bytes.length > 0) controller.enqueue(bytes);
        return;
      }
      finished = true;
      channel.close();
      const end = endMessage(message);
      if (end) controller.error(new Error(end.error));
      else controller.close();
    } catch {
      // The reader cancelled the stream already.
    }
  });
  const body = new ReadableStream<Uint8Array>({
    start: (c) => void (controller = c),
    cancel: () => {
      finished = true;
      channel.close();
      if (id !== null) stop(id);
    },
  });

  const { bytes, implied } = await payload(init.body);
  const contentType = new Headers(init.headers).get('content-type') ?? implied;
  const headers: Record<string, string> = {
    'x-station-id': station.record?.id ?? '',
    'x-station-method': (init.method ?? 'GET').toUpperCase(),
    'x-station-path': path,
    'x-station-channel': channel.ref,
  };
  if (contentType) headers['x-station-content-type'] = contentType;

  let head: Head;
  try {
    head = await invokeRaw<Head>('station_fetch', bytes, headers);
  } catch (failure) {
    channel.close();
    throw failure;
  }
  id = head.id;

  const abort = () => {
    if (finished) return;
    finished = true;
    channel.close();
    stop(head.id);
    try {
      controller.error(stoppedError());
    } catch {
      // Already cancelled by the reader.
    }
  };
  // Stopped while the host was still waiting for the head: the host could
  // not stop it then, so stop it now rather than let it stream unread.
  if (signal?.aborted) {
    abort();
    throw stoppedError();
  }
  signal?.addEventListener('abort', abort, { once: true });

  const responseHeaders = new Headers();
  if (head.content_type) responseHeaders.set('content-type', head.content_type);
  return new Response(NO_BODY.has(head.status) ? null : body, {
    status: head.status,
    statusText: head.status_text,
    headers: responseHeaders,
  });
}
