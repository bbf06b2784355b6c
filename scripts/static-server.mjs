// A small static file server for the web page, on 127.0.0.1 only: what any static
// host does for the site (the right content types, gzip when the browser takes it,
// no listing of directories), so that scripts/web, the browser tests and the
// benchmark see the page as a visitor would.
//
//   node scripts/static-server.mjs DIR [PORT]     serve DIR (PORT 0 or none: any free port)
//
// As a module: startServer({ root, mounts, port }) -> { server, url, close() },
// where mounts maps URL prefixes ("/levels/") to further directories.
import { createServer } from 'node:http';
import { createReadStream, promises as fs } from 'node:fs';
import { createGzip } from 'node:zlib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};
// Already compressed: sent as they are.
const stored = new Set(['.png']);

// The file behind a URL path, or null when it lies outside every directory served.
function resolve(urlPath, root, mounts) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  let base = root;
  let rest = decoded;
  for (const [prefix, dir] of Object.entries(mounts)) {
    if (decoded.startsWith(prefix)) {
      base = dir;
      rest = decoded.slice(prefix.length);
      break;
    }
  }
  const file = path.resolve(base, '.' + path.posix.normalize('/' + rest));
  if (file !== base && !file.startsWith(base + path.sep))
    return null;
  return file;
}

export function startServer({ root, mounts = {}, port = 0 } = {}) {
  const absoluteRoot = path.resolve(root);
  const absoluteMounts = Object.fromEntries(
    Object.entries(mounts).map(([prefix, dir]) => [prefix, path.resolve(dir)]));
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = resolve(url.pathname, absoluteRoot, absoluteMounts);
    if (file && url.pathname.endsWith('/'))
      file = path.join(file, 'index.html');
    let stat = null;
    try {
      stat = file && (await fs.stat(file));
    } catch {
      stat = null;
    }
    if (!stat || !stat.isFile() || (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(stat ? 405 : 404, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(stat ? 'method not allowed\n' : 'not found\n');
      return;
    }
    const extension = path.extname(file).toLowerCase();
    const headers = {
      'Content-Type': contentTypes[extension] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'Vary': 'Accept-Encoding',
    };
    const gzip = !stored.has(extension) && /\bgzip\b/.test(request.headers['accept-encoding'] || '');
    if (gzip)
      headers['Content-Encoding'] = 'gzip';
    else
      headers['Content-Length'] = stat.size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    const body = createReadStream(file);
    (gzip ? body.pipe(createGzip({ level: 9 })) : body).pipe(response);
  });
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      resolvePromise({
        server,
        url: `http://127.0.0.1:${bound}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node static-server.mjs DIR [PORT]');
    process.exit(2);
  }
  try {
    const { url } = await startServer({ root: dir, port: Number(port || 0) });
    console.log(`serving ${dir} at ${url} (Ctrl-C stops)`);
  } catch (error) {
    console.error(error.code === 'EADDRINUSE'
      ? `port ${port} of 127.0.0.1 is taken: choose another (SECTORWALK_WEB_PORT for scripts/web; 0 takes any free one)`
      : `cannot serve ${dir}: ${error.message}`);
    process.exit(1);
  }
}
