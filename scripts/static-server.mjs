// A small static file server for the web page, on 127.0.0.1 only: what any static
// host does for the site (the right content types, gzip when the browser takes it,
// a directory's index.html at its slash, no listing of directories), so that
// scripts/web, the browser tests and the benchmark see the page as a visitor would.
// A file it cannot open is an error status for that request alone, and a download
// the client leaves closes its file.
//
//   node scripts/static-server.mjs DIR [PORT]     serve DIR (PORT 0 or none: any free port)
//
// As a module: startServer({ root, mounts, port }) -> { server, url, close() },
// where mounts maps URL prefixes ("/levels/") to further directories.
import { createServer } from 'node:http';
import { constants, promises as fs } from 'node:fs';
import { Readable, pipeline } from 'node:stream';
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

// The file behind a URL path and the directory it is served from ({ file, base }),
// or null when it lies outside every directory served. A mount's prefix without its
// last slash ("/levels") names the mounted directory.
function resolve(urlPath, root, mounts) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0'))
    return null;
  let base = root;
  let rest = decoded;
  for (const [prefix, dir] of Object.entries(mounts)) {
    if (decoded.startsWith(prefix) || decoded + '/' === prefix) {
      base = dir;
      rest = decoded.slice(prefix.length);
      break;
    }
  }
  const file = path.resolve(base, '.' + path.posix.normalize('/' + rest));
  if (!inside(file, base))
    return null;
  return { file, base };
}

// Whether file is dir or lies below it.
function inside(file, dir) {
  return file === dir || file.startsWith(dir.endsWith(path.sep) ? dir : dir + path.sep);
}

// Why a file cannot be served, as a status: it is not there, or the server may not read it.
function refusal(error) {
  if (['ENOENT', 'ENOTDIR', 'ELOOP', 'ENAMETOOLONG'].includes(error.code))
    return 404;
  if (['EACCES', 'EPERM'].includes(error.code))
    return 403;
  return 500;
}

const reasons = { 301: 'moved', 403: 'forbidden', 404: 'not found', 405: 'method not allowed', 500: 'server error' };

function answer(response, status, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  response.end(`${reasons[status]}\n`);
}

// The file opened, with what it is: { handle, stat }, or { status } when it cannot be
// opened. It is opened before it is looked at, so that what is sent is what was
// looked at, however the file is replaced meanwhile; O_NONBLOCK, so that a FIFO
// does not hold the server up. A symbolic link is followed only to a file of the
// directory served (base): the file is opened by the path with every link resolved,
// and not through a link put in its place since.
async function openFile(file, base) {
  let handle;
  try {
    const real = await fs.realpath(file);
    if (!inside(real, await fs.realpath(base)))
      return { status: 404 };
    handle = await fs.open(real, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOFOLLOW);
    return { handle, stat: await handle.stat() };
  } catch (error) {
    await handle?.close().catch(() => {});
    return { status: refusal(error) };
  }
}

async function serve(request, response, root, mounts) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    answer(response, 405, { Allow: 'GET, HEAD' });
    return;
  }
  // The path as asked: "//docs" read alone would be a URL of the host "docs".
  const origin = 'http://127.0.0.1';
  const url = new URL(request.url.startsWith('/') ? origin + request.url : request.url, origin);
  const resolved = resolve(url.pathname, root, mounts);
  if (!resolved) {
    answer(response, 404);
    return;
  }
  const { file, base } = resolved;
  let served = file;
  let opened = await openFile(served, base);
  if (opened.stat?.isDirectory()) {
    await opened.handle.close();
    // As any static host does: a directory is its index.html, at its own slash. The
    // path sent to begins with one slash: "//levels/" would name another host.
    if (!url.pathname.endsWith('/')) {
      answer(response, 301, { Location: `/${url.pathname.replace(/^\/+/, '')}/${url.search}` });
      return;
    }
    served = path.join(file, 'index.html');
    opened = await openFile(served, base);
  }
  if (opened.status) {
    answer(response, opened.status);
    return;
  }
  const { handle, stat } = opened;
  if (!stat.isFile()) {
    await handle.close();
    answer(response, 404);
    return;
  }
  const extension = path.extname(served).toLowerCase();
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
  // What was looked at is what is sent: an empty file (one an editor has just made
  // anew) is sent empty, whatever is written into it meanwhile.
  if (request.method === 'HEAD' || stat.size === 0) {
    await handle.close();
    if (request.method === 'HEAD' || !gzip) {
      response.end();
      return;
    }
    pipeline(Readable.from([]), createGzip({ level: 9 }), response, () => {});
    return;
  }
  // pipeline ends every stream when any of them fails or the client goes away, and
  // the file's stream then closes the file. No more than the size looked at is read.
  const body = handle.createReadStream({ end: stat.size - 1 });
  const streams = gzip ? [body, createGzip({ level: 9 }), response] : [body, response];
  pipeline(...streams, () => {});
}

export function startServer({ root, mounts = {}, port = 0 } = {}) {
  const absoluteRoot = path.resolve(root);
  const absoluteMounts = Object.fromEntries(
    Object.entries(mounts).map(([prefix, dir]) => [prefix, path.resolve(dir)]));
  const server = createServer((request, response) => {
    serve(request, response, absoluteRoot, absoluteMounts).catch(() => {
      if (response.headersSent)
        response.destroy();
      else
        answer(response, 500);
    });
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
