// The browser tests' one harness: the built page served on 127.0.0.1, headless
// Chromium through playwright-core, a page opened and watched (its requests, its
// uncaught errors, its console), and pictures as raw pixels.
//
//   SECTORWALK_WEB_SITE_DIR   the built site (default build-web/)
//   SECTORWALK_BUILD_DIR      the desktop build, for sectorwalk and sectormap (default build/)
//   SECTORWALK_CHROMIUM       the browser (default: chromium on PATH)
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { startServer } from '../../scripts/static-server.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.SECTORWALK_WEB_SITE_DIR || path.join(root, 'build-web');
export const buildDir = process.env.SECTORWALK_BUILD_DIR || path.join(root, 'build');

// The canvas size of every test page, the desktop window's size.
export const viewport = { width: 1000, height: 600 };
// The scene's clear colour, (0.2, 0.3, 0.3) in 8 bits.
export const clearColour = [51, 77, 77];
// The page's own text and controls, hidden when the canvas alone is compared.
const hideOverlays = '#bar, #report { display: none !important; }';

export function chromiumPath() {
  if (process.env.SECTORWALK_CHROMIUM)
    return process.env.SECTORWALK_CHROMIUM;
  const found = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).stdout.trim();
  if (!found)
    throw new Error('no chromium on PATH (set SECTORWALK_CHROMIUM)');
  return found;
}

// Software GL that works in headless Chromium on a machine without a GPU.
export const chromiumArgs = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

// A scratch directory served under /levels/ beside the page.
export function makeLevels() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'sectorwalk-levels-'));
  return {
    dir,
    write(name, text) {
      writeFileSync(path.join(dir, name), text);
      return path.join(dir, name);
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// The server and the browser for one test file; close() ends both.
export async function startSite({ extraArgs = [] } = {}) {
  if (!existsSync(path.join(siteDir, 'index.html')))
    throw new Error(`no built page in ${siteDir}: run scripts/web --build-only`);
  const levels = makeLevels();
  const server = await startServer({ root: siteDir, mounts: { '/levels/': levels.dir } });
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: [...chromiumArgs, ...extraArgs] });
  return {
    url: server.url,
    levels,
    browser,
    async close() {
      await browser.close();
      await server.close();
      levels.remove();
    },
  };
}

// Open the page at query (e.g. "?still") in a window of size CSS pixels at scale
// device pixels each, and wait for its first picture. The returned watch lists
// every request, uncaught error and console message.
export async function openPage(site, query = '', { waitForPicture = true, size = viewport, scale = 1 } = {}) {
  const context = await site.browser.newContext({ viewport: size, deviceScaleFactor: scale });
  const page = await context.newPage();
  const watch = { requests: [], errors: [], console: [] };
  page.on('request', (request) => watch.requests.push(request.url()));
  // Nothing leaves this machine, whatever the page asks: a request to any other
  // origin is refused here (and still listed, for the tests to see).
  await context.route((url) => url.origin !== new URL(site.url).origin && url.protocol !== 'data:',
    (route) => route.abort('blockedbyclient'));
  page.on('pageerror', (error) => watch.errors.push(error.message));
  page.on('console', (message) => watch.console.push({ type: message.type(), text: message.text() }));
  await page.bringToFront();  // the mouse is captured only for the page in front
  await page.goto(site.url + query);
  if (waitForPicture)
    await page.waitForFunction(() => window.sectorwalkPage && window.sectorwalkPage.firstPictureAt !== null);
  return { page, watch, close: () => context.close() };
}

// The viewer's state: eye (x, y, z, yaw, pitch, fov), frames drawn, wireframe,
// sectors and walls of the level, canvas size.
export function viewerState(page) {
  return page.evaluate(() => window.sectorwalkPage.state());
}

// Wait until the viewer has drawn n more frames.
export async function waitFrames(page, n) {
  const start = (await viewerState(page)).frames;
  await page.waitForFunction((target) => window.sectorwalkPage.state().frames >= target, start + n);
}

// The last report on the page: { text, refused } as shown in its report box.
export async function lastReport(page) {
  return page.evaluate(() => {
    const box = document.getElementById('report');
    return { text: box.textContent, refused: box.classList.contains('refused'), visible: getComputedStyle(box).display !== 'none' };
  });
}

// RGB pixels of a PNG file or buffer: { width, height, data } with data a Buffer of
// width * height * 3 bytes, top row first. Decoded by ImageMagick.
export function decodePng(png) {
  const input = typeof png === 'string' ? undefined : png;
  const source = typeof png === 'string' ? png : 'png:-';
  const size = execFileSync('identify', ['-format', '%w %h', source], { input }).toString().trim().split(' ');
  const data = execFileSync('convert', [source, '-depth', '8', 'rgb:-'], { input, maxBuffer: 64 << 20 });
  return { width: Number(size[0]), height: Number(size[1]), data };
}

// The canvas alone (the page's text hidden), as PNG and as pixels.
export async function canvasPicture(page) {
  const style = await page.addStyleTag({ content: hideOverlays });
  const png = await page.locator('#canvas').screenshot();
  await style.evaluate((node) => node.remove());
  return { png, ...decodePng(png) };
}

// How two pictures of one size differ: the mean absolute difference of all
// channels (0 to 255), and the share of pixels with some channel off by more
// than threshold.
export function pictureDifference(a, b, threshold = 48) {
  if (a.width !== b.width || a.height !== b.height)
    throw new Error(`sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`);
  let sum = 0;
  let far = 0;
  for (let i = 0; i < a.data.length; i += 3) {
    let worst = 0;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a.data[i + c] - b.data[i + c]);
      sum += d;
      if (d > worst)
        worst = d;
    }
    if (worst > threshold)
      far += 1;
  }
  return { meanAbsolute: sum / a.data.length, farShare: far / (a.data.length / 3) };
}

// Share of pixels within tolerance of colour.
export function shareNear(picture, colour, tolerance = 12) {
  let near = 0;
  for (let i = 0; i < picture.data.length; i += 3) {
    if (Math.abs(picture.data[i] - colour[0]) <= tolerance && Math.abs(picture.data[i + 1] - colour[1]) <= tolerance &&
        Math.abs(picture.data[i + 2] - colour[2]) <= tolerance)
      near += 1;
  }
  return near / (picture.data.length / 3);
}

// The native viewer's --screenshot of a map (default the shipped one) at the
// test size; extra arguments such as "--start=X,Y,YAW" go before the map. Needs
// an X display (scripts/test provides one).
export function nativeScreenshot(file, extra = []) {
  const viewer = path.join(buildDir, 'sectorwalk');
  const run = spawnSync(viewer, ['--screenshot', file, ...extra], { encoding: 'utf8', timeout: 60000 });
  if (run.status !== 0)
    throw new Error(`${viewer} --screenshot exited ${run.status}: ${run.stdout}${run.stderr}`);
  return decodePng(file);
}

// What `sectormap check FILE` prints for a map file, run in the file's directory
// so that FILE is the bare name the page shows.
export function sectormapCheck(file) {
  const run = spawnSync(path.join(buildDir, 'sectormap'), ['check', path.basename(file)],
    { cwd: path.dirname(file), encoding: 'utf8' });
  return { status: run.status, stdout: run.stdout };
}

// sectormap edit run on file with these words, as an author runs it: its exit
// status, standard output and standard error, as latin1 text (byte for byte).
export function sectormapEdit(file, words) {
  const run = spawnSync(path.join(buildDir, 'sectormap'), ['edit', file, ...words], { encoding: 'latin1' });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

// Drop a file with the given name and text on the page, as a visitor dragging it
// from the desktop does.
export async function dropFile(page, name, text) {
  const transfer = await page.evaluateHandle(([fileName, fileText]) => {
    const data = new DataTransfer();
    data.items.add(new File([fileText], fileName, { type: 'text/plain' }));
    return data;
  }, [name, text]);
  await page.dispatchEvent('#canvas', 'dragover', { dataTransfer: transfer });
  await page.dispatchEvent('#canvas', 'drop', { dataTransfer: transfer });
}

// Wait until the page has shown count reports in all.
export function waitForReports(page, count) {
  return page.waitForFunction((n) => window.sectorwalkPage.reports.length >= n, count);
}
