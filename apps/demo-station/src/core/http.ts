// Answers and bodies as every route gives and reads them: JSON objects both
// ways, and a refusal as the station words it, `{ error, field }`.
import type { IncomingMessage, ServerResponse } from 'node:http';

export class Refusal extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly field?: string,
    /** Headers the refusal carries, such as `Allow` on a 405. */
    readonly headers: Record<string, string> = {},
  ) {
    super(message);
  }
}

/** The largest request body the station reads. */
export const MAX_BODY = 1 << 20;

/** Refuses a body over the limit and closes the link, so the rest is never read. */
/**
 * The import of a calendar carries a whole file of up to 1 MB in JSON, where
 * escaping can make it several times larger: those two requests may be larger.
 */
const CALENDAR_BODY = 8 << 20;

/** A show's slate picture is sent whole, up to 24 MB; its route keeps its own, lower, limit. */
const STILL_BODY = 24 << 20;

export function bodyLimit(path: string): number {
  if (/\/shows\/[^/]+\/still$/.test(path)) return STILL_BODY;
  return /\/schedule\/import(\/preview)?$/.test(path) ? CALENDAR_BODY : MAX_BODY;
}

export function tooLarge(): Refusal {
  return new Refusal(413, 'That request is too large.', undefined, { connection: 'close' });
}

/** A picture kept as base64 with its content type, sent as its own bytes. */
export function sendPicture(res: ServerResponse, picture: { type: string; data: string }): void {
  const bytes = Buffer.from(picture.data, 'base64');
  res.writeHead(200, { 'content-type': picture.type, 'content-length': String(bytes.length), 'cache-control': 'no-store' });
  res.end(bytes);
}

export function sendJson(res: ServerResponse, status: number, body: unknown, headers: Record<string, string> = {}): void {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8', 'content-length': String(Buffer.byteLength(text)),
    'cache-control': 'no-store', ...headers,
  });
  res.end(text);
}

export function sendEmpty(res: ServerResponse): void {
  res.writeHead(204).end();
}

export function sendRefusal(res: ServerResponse, r: Refusal): void {
  sendJson(res, r.status, r.field ? { error: r.message, field: r.field } : { error: r.message }, r.headers);
}

/** The request body as bytes; one over `limit` is refused, and the link closes. */
export async function readBytes(req: IncomingMessage, limit = MAX_BODY): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  try {
    for await (const chunk of req) {
      size += chunk.length;
      if (size > limit) throw tooLarge();
      chunks.push(chunk);
    }
  } catch (e) {
    if (e instanceof Refusal) throw e;
    throw new Refusal(400, 'The request ended before its body did.');
  }
  return Buffer.concat(chunks);
}

/** The request body parsed as a JSON object; an empty body is an empty object. */
export async function readJson(req: IncomingMessage, limit = MAX_BODY): Promise<Record<string, unknown>> {
  const text = (await readBytes(req, limit)).toString('utf8').trim();
  if (!text) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Refusal(400, 'The request body is not JSON.');
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) {
    throw new Refusal(400, 'The request body is not a JSON object.');
  }
  return parsed as Record<string, unknown>;
}

/** A text member of a body, or a refusal naming the field. */
export function text(body: Record<string, unknown>, field: string, what: string): string {
  const v = body[field];
  if (typeof v !== 'string') throw new Refusal(400, `Give ${what}.`, field);
  return v;
}

/** A member that is text when given at all. */
export function optionalText(body: Record<string, unknown>, field: string): string | undefined {
  const v = body[field];
  if (v !== undefined && typeof v !== 'string') throw new Refusal(400, `${field} is text.`, field);
  return v;
}

export function isLoopback(address: string | undefined): boolean {
  return !!address && (address.startsWith('127.') || address === '::1' || address.startsWith('::ffff:127.'));
}
