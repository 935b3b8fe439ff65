// The built interface, served at "/" so the same document runs in a plain
// browser against this station. Paths without a file fall back to index.html.
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, sep } from 'node:path';
import type { Ctx } from './area.ts';
import { Refusal } from './http.ts';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.jpg': 'image/jpeg', '.webp': 'image/webp', '.ico': 'image/x-icon',
  '.woff2': 'font/woff2', '.map': 'application/json', '.txt': 'text/plain; charset=utf-8',
};

const NOT_BUILT = `<!doctype html>
<html lang="en-GB"><meta charset="utf-8"><title>Demo FM</title>
<p>This demo station is running, but the interface is not built yet.
Build it with <code>npm run build -w apps/studio/interface</code>, then reload this page.</p>
<p>The station answers <a href="/health">/health</a> and the studio API meanwhile.</p>
</html>
`;

function isFile(path: string): boolean {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

export function serveInterface(ctx: Ctx<unknown>): void {
  const { req, res } = ctx;
  if (req.method !== 'GET' && req.method !== 'HEAD') throw new Refusal(405, 'Only GET is answered here.', undefined, { allow: 'GET, HEAD' });
  const root = ctx.config.interfaceDir;
  const index = join(root, 'index.html');
  if (!isFile(index)) {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : NOT_BUILT);
    return;
  }
  let path: string;
  try {
    path = normalize(join(root, decodeURIComponent(ctx.url.pathname)));
  } catch {
    throw new Refusal(400, 'That address is not understood.');
  }
  if (path !== root && !path.startsWith(root.endsWith(sep) ? root : root + sep)) {
    throw new Refusal(404, 'Nothing here.');
  }
  if (!isFile(path)) {
    // A missing asset is a 404; any other path belongs to the single-page app.
    if (extname(path) && !ctx.url.pathname.endsWith('.html')) throw new Refusal(404, 'Nothing here.');
    path = index;
  }
  res.writeHead(200, {
    'content-type': TYPES[extname(path)] ?? 'application/octet-stream',
    'cache-control': path === index ? 'no-store' : 'no-cache',
  });
  if (req.method === 'HEAD') res.end();
  else createReadStream(path).pipe(res);
}
