// A static file server on 127.0.0.1 for the bridge's pages: bridge/js/ (vellum.js and
// vellum-view.js), bridge/demo/ and bridge/tests/pages/. Extra routes answer JSON
// (e.g. the demo's service addresses at /config.json).
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const bridgeDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const SERVED = ['js', 'demo', 'tests/pages'];
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.json': 'application/json; charset=utf-8',
};

// Starts the server on an ephemeral port; answers { url, port, close() }.
export async function startPageServer({ routes = {} } = {}) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (routes[path]) {
      response.writeHead(200, { 'content-type': TYPES['.json'], 'cache-control': 'no-store' });
      response.end(JSON.stringify(await routes[path]()));
      return;
    }
    const relative = normalize(path).replace(/^[/\\]+/, '');
    const allowed = SERVED.some((dir) => relative.startsWith(dir + sep) || relative.startsWith(dir + '/'));
    if (!allowed || relative.includes('..')) {
      response.writeHead(404).end('not found');
      return;
    }
    try {
      const body = await readFile(join(bridgeDir, relative));
      response.writeHead(200, { 'content-type': TYPES[extname(relative)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}
