// Who may reach the station at all. It listens on loopback only, but a web
// page can still reach loopback: through a name of its own that resolves
// here (DNS rebinding; its requests then carry that name as Host), or by a
// plain cross-site request. So the station answers only requests addressed
// to this computer by a loopback name, and the control API, which needs no
// key, refuses any request that a web page of another origin sent.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { Refusal } from './http.ts';

const HOST = /^(?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9.-]+))(?::(\d{1,5}))?$/;

/**
 * The request's Host header as `host[:port]` when it names this computer
 * (127.0.0.0/8, localhost or [::1]); a refusal otherwise.
 */
export function loopbackHost(header: string | undefined): string {
  const m = HOST.exec(header ?? '');
  if (!m || (m[3] !== undefined && Number(m[3]) > 65535)) {
    throw new Refusal(400, 'That request does not name its host in a way this station understands.');
  }
  let hostname: string;
  try {
    hostname = new URL(`http://${m[1] !== undefined ? `[${m[1]}]` : m[2]}/`).hostname;
  } catch {
    throw new Refusal(400, 'That request does not name its host in a way this station understands.');
  }
  const loopback = hostname === 'localhost' || hostname === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(hostname);
  if (!loopback) throw new Refusal(403, 'This station answers only requests addressed to this computer.');
  return m[3] !== undefined ? `${hostname}:${m[3]}` : hostname;
}

/**
 * Refuses a control request that a web page of another origin sent: such a
 * request names that origin, or its browser says it is not same-origin. The
 * program's tests and tools send neither header; the station's own page and
 * an address typed into the browser pass.
 */
export function refuseCrossSite(req: IncomingMessage, ownOrigin: string): void {
  const site = req.headers['sec-fetch-site'];
  const origin = req.headers.origin;
  if ((site !== undefined && site !== 'same-origin' && site !== 'none') || (origin !== undefined && origin !== ownOrigin)) {
    throw new Refusal(403, 'The control API does not answer web pages of other sites.');
  }
}

/** Lets a page served from another loopback port (a dev server) call the station's API. */
export function allowLoopbackOrigin(req: IncomingMessage, res: ServerResponse): void {
  const origin = req.headers.origin;
  if (!origin) return;
  try {
    const host = new URL(origin).hostname;
    if (!['127.0.0.1', 'localhost', '[::1]'].includes(host)) return;
  } catch {
    return;
  }
  res.setHeader('access-control-allow-origin', origin);
  res.setHeader('access-control-allow-headers', 'authorization, content-type, x-quillfern-actor');
  res.setHeader('access-control-allow-methods', 'GET, POST, PUT, PATCH, DELETE');
  res.setHeader('vary', 'origin');
}
