// scripts/static-server.mjs under the faults a served directory meets: a file it may
// not read, downloads cut short, a directory asked for without its slash, a path
// that is not a file, a file deleted and made again while it is being served, and one that grows;
// and what it sends each file with, where it listens, and its command line. The server runs in a
// process of its own (as an unprivileged user when the tests run as root, since
// root reads every file), so that a crash or a leaked descriptor shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, chmodSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, readlinkSync, realpathSync, rmSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';
import { gunzipSync } from 'node:zlib';

const repositoryScript = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/static-server.mjs');
// The copy the server process runs: an unprivileged user may not be able to read
// the checkout (a clone in a private directory), so it runs a copy beside the site.
let serverScript;
const nobody = 65534;

let site; // the served directory
let levels; // the directory mounted at /levels/
let outside; // a directory beside them that is not served
let server; // the running test's { process, url, exited }

// A file too large to be sent before a client that reads only its headers goes away.
const bigSize = 8 * 1024 * 1024;

function startServerProcess(root, mounts) {
  const program = `
    const { startServer } = await import(${JSON.stringify(serverScript)});
    const { url } = await startServer({ root: ${JSON.stringify(root)}, mounts: ${JSON.stringify(mounts)} });
    console.log(url);`;
  const asRoot = process.getuid && process.getuid() === 0;
  const child = spawn(process.execPath, ['--input-type=module', '-e', program], {
    stdio: ['ignore', 'pipe', 'inherit'],
    ...(asRoot ? { uid: nobody, gid: nobody } : {}),
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (out.includes('\n'))
        resolve({ process: child, url: line.trim(), exited });
    });
    exited.then(({ code, signal }) => reject(new Error(`the server ended before it served: ${code ?? signal}`)));
  });
}

// The server as scripts/web runs it, serving dir (relative to cwd): its URL.
function startCommandLine(dir, cwd) {
  const asRoot = process.getuid && process.getuid() === 0;
  const child = spawn(process.execPath, [serverScript, dir], {
    cwd,
    stdio: ['ignore', 'pipe', 'inherit'],
    ...(asRoot ? { uid: nobody, gid: nobody } : {}),
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const said = /^serving (.*) at (\S+) \(Ctrl-C stops\)\n/.exec(out);
      if (said)
        resolve({ process: child, url: said[2], exited, dir: said[1] });
    });
    exited.then(({ code, signal }) => reject(new Error(`the server ended before it served: ${code ?? signal}`)));
  });
}

// One request on a connection of its own: { status, headers, body }.
function get(urlPath, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request(new URL(urlPath, server.url), { method, headers, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
      response.on('error', reject);
    });
    request.on('error', reject);
    request.end();
  });
}

// A download that the client ends once the first bytes of the body have come.
function cutDownload(urlPath, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request(new URL(urlPath, server.url), { headers, agent: false }, (response) => {
      response.once('data', () => {
        request.destroy();
        resolve(response.statusCode);
      });
    });
    request.on('error', (error) => (error.code === 'ECONNRESET' ? null : reject(error)));
    request.end();
  });
}

// The first bytes of a PNG file and a few more: the server goes by the name's extension.
const tileBytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d]);

// A server of the test's own, ended with the test.
async function serve(t) {
  server = await startServerProcess(site, { '/levels/': levels });
  const running = server;
  t.after(() => running.process.kill());
}

const openDescriptors = () => readdirSync(`/proc/${server.process.pid}/fd`).length;
// What the server's descriptors are open on, each as the path it names.
const openPaths = () => readdirSync(`/proc/${server.process.pid}/fd`).map((fd) => {
  try {
    return readlinkSync(`/proc/${server.process.pid}/fd/${fd}`);
  } catch {
    return null;  // closed meanwhile
  }
});

async function assertAlive() {
  const exit = await Promise.race([server.exited, new Promise((resolve) => setImmediate(() => resolve(null)))]);
  assert.equal(exit, null, `the server ended (${JSON.stringify(exit)})`);
  const answer = await get('/index.html');
  assert.equal(answer.status, 200);
  assert.equal(answer.body.toString(), '<p>the page</p>\n');
}

before(async () => {
  site = mkdtempSync(path.join(os.tmpdir(), 'sectorwalk-site-'));
  levels = mkdtempSync(path.join(os.tmpdir(), 'sectorwalk-levels-'));
  chmodSync(site, 0o755);
  chmodSync(levels, 0o755);
  const programs = mkdtempSync(path.join(os.tmpdir(), 'sectorwalk-server-'));
  chmodSync(programs, 0o755);
  serverScript = path.join(programs, 'static-server.mjs');
  copyFileSync(repositoryScript, serverScript);
  chmodSync(serverScript, 0o644);
  writeFileSync(path.join(site, 'index.html'), '<p>the page</p>\n');
  writeFileSync(path.join(site, 'secret.txt'), 'not for visitors\n', { mode: 0o000 });
  chmodSync(path.join(site, 'secret.txt'), 0o000);
  writeFileSync(path.join(site, 'big.data'), randomBytes(bigSize));
  mkdirSync(path.join(site, 'docs'));
  writeFileSync(path.join(site, 'docs', 'index.html'), '<p>the docs</p>\n');
  mkdirSync(path.join(site, 'empty'));
  writeFileSync(path.join(site, 'empty.txt'), '');
  writeFileSync(path.join(site, 'tile.png'), tileBytes);
  writeFileSync(path.join(site, 'TILE.PNG'), tileBytes);
  execFileSync('mkfifo', [path.join(site, 'fifo.txt')]);
  writeFileSync(path.join(levels, 'a.txt'), '[SECTOR]\n');
  outside = mkdtempSync(path.join(os.tmpdir(), 'sectorwalk-outside-'));
  chmodSync(outside, 0o755);
  writeFileSync(path.join(outside, 'private.txt'), 'not served\n');
  writeFileSync(path.join(outside, 'index.html'), '<p>not served</p>\n');
  // Links within the site, and links out of it and out of the mount.
  symlinkSync('index.html', path.join(site, 'page-link.html'));
  symlinkSync('docs', path.join(site, 'docs-link'));
  symlinkSync(path.join(outside, 'private.txt'), path.join(site, 'private-link.txt'));
  symlinkSync(outside, path.join(site, 'outside-link'));
  symlinkSync(levels, path.join(site, 'levels-link'));
  symlinkSync(path.join(site, 'index.html'), path.join(levels, 'page-link.txt'));
  mkdirSync(path.join(site, 'linked-index'));
  symlinkSync(path.join(outside, 'index.html'), path.join(site, 'linked-index', 'index.html'));
});

after(() => {
  rmSync(path.dirname(serverScript), { recursive: true, force: true });
  rmSync(site, { recursive: true, force: true });
  rmSync(levels, { recursive: true, force: true });
  rmSync(outside, { recursive: true, force: true });
});

test('a picture is sent as it is stored, never gzipped again, with its type and length', async (t) => {
  await serve(t);
  const answer = await get('/tile.png', { headers: { 'Accept-Encoding': 'gzip' } });
  assert.equal(answer.status, 200);
  assert.equal(answer.headers['content-encoding'], undefined);
  assert.equal(answer.headers['content-type'], 'image/png');
  assert.equal(answer.headers['content-length'], String(tileBytes.length));
  assert.deepEqual(answer.body, tileBytes);
});

test('each file is sent with its type and no-cache, gzipped when the browser takes it', async (t) => {
  await serve(t);
  const browser = 'gzip, deflate, br';
  const cases = [
    // path, Accept-Encoding, type, encoding, body
    ['/index.html', browser, 'text/html; charset=utf-8', 'gzip', '<p>the page</p>\n'],
    ['/index.html', '', 'text/html; charset=utf-8', undefined, '<p>the page</p>\n'],
    ['/levels/a.txt', 'deflate, gzip', 'text/plain; charset=utf-8', 'gzip', '[SECTOR]\n'],
    ['/docs/', browser, 'text/html; charset=utf-8', 'gzip', '<p>the docs</p>\n'],
    ['/TILE.PNG', browser, 'image/png', undefined, tileBytes],
  ];
  for (const [asked, accepted, type, encoding, body] of cases) {
    const what = `${asked} (${accepted || 'no encoding'})`;
    const answer = await get(asked, { headers: accepted ? { 'Accept-Encoding': accepted } : {} });
    assert.equal(answer.status, 200, what);
    assert.equal(answer.headers['content-type'], type, what);
    assert.equal(answer.headers['content-encoding'], encoding, what);
    assert.equal(answer.headers['cache-control'], 'no-cache', what);
    assert.equal(answer.headers.vary, 'Accept-Encoding', what);
    assert.deepEqual(encoding ? gunzipSync(answer.body) : answer.body, Buffer.from(body), what);
  }
});

test('a path that is not a file is not found, and leaves no descriptor open', async (t) => {
  await serve(t);
  // A name below a file, a FIFO, a directory without an index.
  for (const asked of ['/index.html/a.txt', '/fifo.txt', '/empty/'])
    assert.equal((await get(asked)).status, 404, asked);
  // The directories and the FIFO are closed before they are answered: once the
  // answers are in, the server holds none of them open.
  const served = realpathSync(site);
  const closed = ['docs', 'empty', 'fifo.txt'].map((name) => path.join(served, name));
  for (let i = 0; i < 20; i++) {
    for (const [asked, status] of [['/docs', 301], ['/docs/', 200], ['/empty/', 404], ['/fifo.txt', 404], ['/index.html/a.txt', 404]])
      assert.equal((await get(asked)).status, status, asked);
  }
  const held = openPaths().filter((open) => closed.includes(open));
  assert.deepEqual(held, []);
  await assertAlive();
});

test('the server answers on 127.0.0.1 only', async (t) => {
  await serve(t);
  const { port } = new URL(server.url);
  const refused = await new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.2', port: Number(port) });
    socket.once('connect', () => { socket.destroy(); resolve(null); });
    socket.once('error', (error) => resolve(error.code));
  });
  assert.equal(refused, 'ECONNREFUSED');
});

test('run as a command, it serves a directory named relative to where it runs', async (t) => {
  server = await startCommandLine(path.basename(site), path.dirname(site));
  const running = server;
  t.after(() => running.process.kill());
  assert.equal(server.dir, path.basename(site));
  await assertAlive();
  assert.equal((await get('/docs/')).body.toString(), '<p>the docs</p>\n');
});

test('a file the server may not read is refused, and the next request is answered', async (t) => {
  await serve(t);
  for (let i = 0; i < 3; i++) {
    const answer = await get('/secret.txt');
    assert.equal(answer.status, 403);
    assert.ok(!answer.body.toString().includes('not for visitors'));
    await assertAlive();
  }
});

test('a directory asked for without its slash is sent to its slash, with the query kept', async (t) => {
  await serve(t);
  const cases = [
    // path, where it is sent
    ['/docs', '/docs/'],
    ['/docs?map=levels/a.txt', '/docs/?map=levels/a.txt'],
    ['/empty', '/empty/'],
    ['/levels', '/levels/'],
  ];
  for (const [asked, location] of cases) {
    for (const method of ['GET', 'HEAD']) {
      const answer = await get(asked, { method });
      assert.equal(answer.status, 301, `${method} ${asked}`);
      assert.equal(answer.headers.location, location, `${method} ${asked}`);
    }
  }
  const docs = await get('/docs/');
  assert.equal(docs.status, 200);
  assert.equal(docs.body.toString(), '<p>the docs</p>\n');
  // No listing of a directory without an index.
  assert.equal((await get('/empty/')).status, 404);
  assert.equal((await get('/levels/a.txt')).body.toString(), '[SECTOR]\n');
  const post = await get('/docs/', { method: 'POST' });
  assert.equal(post.status, 405);
  // The refusal names the methods that are served.
  assert.equal(post.headers.allow, 'GET, HEAD');
  assert.equal((await get('/nothing-here')).status, 404);
});

// One request of a path as it is written, without the client's own normalising.
function getRaw(asked, method = 'GET') {
  const { hostname, port } = new URL(server.url);
  return new Promise((resolve, reject) => {
    const request = http.request({ hostname, port, path: asked, method, agent: false }, (response) => {
      response.resume();
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers }));
    });
    request.on('error', reject);
    request.end();
  });
}

test('a directory is sent to a path of its own site, however many slashes the asked path begins with', async (t) => {
  await serve(t);
  const cases = [
    // path, where it is sent
    ['/.//docs', '/docs/'],
    ['//docs', '/docs/'],
    ['///docs?map=levels/a.txt', '/docs/?map=levels/a.txt'],
    ['/\\docs', '/docs/'],
    ['/./docs', '/docs/'],
    ['/%2F%2Fdocs', '/%2F%2Fdocs/'],
  ];
  for (const [asked, location] of cases) {
    for (const method of ['GET', 'HEAD']) {
      const answer = await getRaw(asked, method);
      assert.equal(answer.status, 301, `${method} ${asked}`);
      assert.equal(answer.headers.location, location, `${method} ${asked}`);
      // As a browser reads it: a path of the same host.
      assert.equal(new URL(answer.headers.location, server.url).origin, new URL(server.url).origin, `${method} ${asked}`);
    }
  }
});

test('a symbolic link is followed within the directory served and refused out of it', async (t) => {
  await serve(t);
  const cases = [
    // path, status, body
    ['/page-link.html', 200, '<p>the page</p>\n'],
    ['/docs-link/', 200, '<p>the docs</p>\n'],
    ['/docs-link/index.html', 200, '<p>the docs</p>\n'],
    ['/private-link.txt', 404],
    ['/outside-link/private.txt', 404],
    ['/outside-link/', 404],
    ['/linked-index/', 404],
    ['/levels-link/a.txt', 404],           // the mount's files are served at /levels/ only
    ['/levels/page-link.txt', 404],        // out of the mount, into the site
    ['/levels/a.txt', 200, '[SECTOR]\n'],
  ];
  for (const [asked, status, body] of cases) {
    const answer = await get(asked);
    assert.equal(answer.status, status, asked);
    assert.ok(!answer.body.toString().includes('not served'), asked);
    if (body !== undefined)
      assert.equal(answer.body.toString(), body, asked);
  }
  await assertAlive();
});

test('a download cut short releases its descriptor', async (t) => {
  await serve(t);
  // A first download of each kind, whole, so that whatever the server opens once
  // (its thread pool, zlib) is open before counting.
  for (const headers of [{}, { 'Accept-Encoding': 'gzip' }])
    assert.equal((await get('/big.data', { headers })).status, 200);
  const start = openDescriptors();
  const cuts = 200;
  for (let i = 0; i < cuts; i++)
    assert.equal(await cutDownload('/big.data', i % 2 ? { 'Accept-Encoding': 'gzip' } : {}), 200);
  // The server closes each file once it sees its client gone: wait for that,
  // up to a bound far beyond what it takes.
  let now = openDescriptors();
  for (let waited = 0; now > start + 5 && waited < 5000; waited += 50) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    now = openDescriptors();
  }
  assert.ok(now <= start + 5, `${now - start} more descriptors open after ${cuts} cut downloads`);
  await assertAlive();
  const whole = await get('/big.data');
  assert.equal(whole.body.length, bigSize);
});

test('a file deleted and made again while it is served never stops the server', async (t) => {
  await serve(t);
  const file = path.join(levels, 'saved.txt');
  const text = '[SECTOR]\n'.repeat(1000);
  writeFileSync(file, text);
  let saving = true;
  // An editor saving over and over: remove the file, then write it anew.
  const saves = (async () => {
    while (saving) {
      try {
        unlinkSync(file);
      } catch {}
      await new Promise((resolve) => setImmediate(resolve));
      writeFileSync(file, text);
      await new Promise((resolve) => setImmediate(resolve));
    }
  })();
  const seen = new Set();
  try {
    for (let i = 0; i < 400; i++) {
      const answer = await get('/levels/saved.txt', { headers: i % 2 ? { 'Accept-Encoding': 'gzip' } : {} });
      seen.add(answer.status);
      assert.ok(answer.status === 200 || answer.status === 404, `status ${answer.status}`);
    }
  } finally {
    saving = false;
    await saves;
  }
  assert.ok(seen.has(200));
  await assertAlive();
});

test('a file that grows while it is sent is sent as long as it was when opened, plain or gzipped', async (t) => {
  await serve(t);
  for (const headers of [{}, { 'Accept-Encoding': 'gzip' }]) {
    const file = path.join(levels, 'growing.data');
    const original = randomBytes(bigSize);
    writeFileSync(file, original);
    // Once the answer has begun, the file has been opened and looked at: the client
    // stops reading, so that the server is still sending when a further megabyte is
    // written to the file's end, then reads on.
    const answer = await new Promise((resolve, reject) => {
      const request = http.request(new URL('/levels/growing.data', server.url), { headers, agent: false }, (response) => {
        response.pause();
        appendFileSync(file, randomBytes(1 << 20));
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => resolve({ headers: response.headers, body: Buffer.concat(chunks) }));
        response.on('error', reject);
        setTimeout(() => response.resume(), 50);
      });
      request.on('error', reject);
      request.end();
    });
    const gzip = headers['Accept-Encoding'] === 'gzip';
    assert.equal(answer.headers['content-encoding'], gzip ? 'gzip' : undefined);
    const body = gzip ? gunzipSync(answer.body) : answer.body;
    assert.equal(body.length, bigSize, JSON.stringify(headers));
    assert.ok(body.equals(original), JSON.stringify(headers));
  }
  await assertAlive();
});

test('an empty file is sent empty, plain or gzipped, and each request closes it', async (t) => {
  await serve(t);
  const plain = await get('/empty.txt');
  assert.equal(plain.status, 200);
  assert.equal(plain.headers['content-length'], '0');
  assert.equal(plain.body.length, 0);
  const zipped = await get('/empty.txt', { headers: { 'Accept-Encoding': 'gzip' } });
  assert.equal(zipped.status, 200);
  assert.equal(zipped.headers['content-encoding'], 'gzip');
  assert.equal(gunzipSync(zipped.body).length, 0);
  const start = openDescriptors();
  const requests = 100;
  for (let i = 0; i < requests; i++) {
    const answer = await get('/empty.txt', { method: i % 2 ? 'HEAD' : 'GET', headers: i % 4 < 2 ? {} : { 'Accept-Encoding': 'gzip' } });
    assert.equal(answer.status, 200);
  }
  const now = openDescriptors();
  assert.ok(now <= start + 5, `${now - start} more descriptors open after ${requests} requests`);
  await assertAlive();
});
