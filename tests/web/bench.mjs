// The web page's figures, for scripts/bench (not a test: nothing here passes or
// fails). The built page is served on 127.0.0.1 and opened in headless Chromium at
// the desktop window's size, each run in a browser of its own:
//
//   first picture   ms from the start of the page's navigation to its first frame
//   page weight     bytes transferred (the server gzips as static hosts do), with
//                   and without the two textures packed inside index.data
//   frame rate      frames a second under the browser's usual cap, and with the cap
//                   lifted (--disable-gpu-vsync --disable-frame-rate-limit); a frame
//                   counts once it is drawn (a one-pixel read-back after each waits
//                   for it), not when its commands are handed to the GPU process.
//                   Under the cap twice: with the render scale following the frame
//                   time (the scale it settles at beside it), and fixed at ?scale=1
//   frame time      where a frame's time goes at ?scale=1: the viewer's own frame
//                   (simulation, buffer updates, draw calls, in wasm) against the
//                   wait for the drawn picture (the rasteriser's fill, in the GPU
//                   process), per frame
//
//   node bench.mjs [--runs N] [--seconds S] [--label TEXT] [--map FILE]
//
// With --map the page opens FILE (served with its folder, textures and all, as
// levels/FOLDER/) by ?map= in place of the shipped level.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { chromium } from 'playwright-core';

import { startServer } from '../../scripts/static-server.mjs';
import { chromiumArgs, chromiumPath, root, siteDir, viewport } from './harness.mjs';

const options = { runs: 5, seconds: 5, label: '', map: '' };
for (let i = 2; i < process.argv.length; i += 2) {
  const [name, value] = [process.argv[i].replace(/^--/, ''), process.argv[i + 1]];
  if (!(name in options) || value === undefined) {
    console.error('usage: node bench.mjs [--runs N] [--seconds S] [--label TEXT] [--map FILE]');
    process.exit(2);
  }
  options[name] = name === 'label' || name === 'map' ? value : Number(value);
}
const uncapped = ['--disable-gpu-vsync', '--disable-frame-rate-limit'];
const textures = ['sources/textures/brks_y.png', 'sources/textures/w65b_2.png'];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const list = (values, digits = 0) => values.map((v) => v.toFixed(digits)).join(' ');

// One run: a new browser opens the page at query; the first picture, the bytes,
// and the frames drawn over options.seconds after warmMs of warming up (time for a
// scale that follows the frame time to settle).
async function run(server, extraArgs, query = '', warmMs = 1000) {
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: [...chromiumArgs, ...extraArgs] });
  try {
    const page = await browser.newPage({ viewport });
    // A frame counts once the browser has drawn it, not when its commands are
    // sent: after each frame, read back one pixel, which waits for the drawing.
    // The time of each part is summed in window.benchTimes.
    await page.addInitScript(() => {
      const pixel = new Uint8Array(4);
      const request = window.requestAnimationFrame.bind(window);
      window.benchTimes = { frames: 0, viewerMs: 0, fillMs: 0 };
      window.requestAnimationFrame = (callback) => request((time) => {
        const t0 = performance.now();
        callback(time);
        const t1 = performance.now();
        const gl = document.getElementById('canvas').getContext('webgl2');
        if (gl)
          gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        const times = window.benchTimes;
        times.frames += 1;
        times.viewerMs += t1 - t0;
        times.fillMs += performance.now() - t1;
      });
    });
    await page.goto(server.url + query);
    await page.waitForFunction(() => window.sectorwalkPage && window.sectorwalkPage.firstPictureAt !== null);
    const firstPicture = await page.evaluate(() => window.sectorwalkPage.firstPictureAt);
    const bytes = await page.evaluate(() => [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
      .reduce((sum, entry) => sum + entry.transferSize, 0));
    await page.waitForTimeout(warmMs);
    const counted = await page.evaluate(async (seconds) => {
      const start = window.sectorwalkPage.state().frames;
      const before = { ...window.benchTimes };
      const t0 = performance.now();
      await new Promise((done) => setTimeout(done, seconds * 1000));
      const ms = performance.now() - t0;
      const after = window.benchTimes;
      const frames = after.frames - before.frames;
      return {
        frames: window.sectorwalkPage.state().frames - start, ms, scale: window.sectorwalkPage.state().scale,
        viewerMs: (after.viewerMs - before.viewerMs) / frames, fillMs: (after.fillMs - before.fillMs) / frames,
        intervalMs: ms / frames,
      };
    }, options.seconds);
    return { firstPicture, bytes, fps: counted.frames / (counted.ms / 1000), ...counted };
  } finally {
    await browser.close();
  }
}

const folder = options.map ? path.basename(path.dirname(path.resolve(options.map))) : '';
const server = await startServer(options.map
  ? { root: siteDir, mounts: { [`/levels/${folder}/`]: path.dirname(path.resolve(options.map)) } }
  : { root: siteDir });
// The page's query: the map's, then the others.
const query = (rest) => (options.map ? `?map=levels/${folder}/${path.basename(options.map)}${rest.replace('?', '&')}` : rest);
try {
  const capped = [];
  const full = [];
  const lifted = [];
  for (let i = 0; i < options.runs; i++) {
    capped.push(await run(server, [], query(''), 8000));
    full.push(await run(server, [], query('?scale=1')));
    lifted.push(await run(server, uncapped, query('?scale=1')));
  }
  const label = options.label ? ` ${options.label}` : '';
  const firstPictures = capped.map((r) => r.firstPicture);
  const texturesGzipped = textures.reduce((sum, t) => sum + gzipSync(readFileSync(path.join(root, t)), { level: 9 }).length, 0);
  const bytes = median(capped.map((r) => r.bytes));
  console.log(`web${label}: first picture after ${median(firstPictures).toFixed(0)} ms, median (${list(firstPictures)}); goal <= 1000 ms`);
  console.log(`web${label}: page weight ${(bytes / 1024).toFixed(1)} KB transferred gzipped, ` +
    `${((bytes - texturesGzipped) / 1024).toFixed(1)} KB without the textures (${(texturesGzipped / 1024).toFixed(1)} KB); goal < 400 KB`);
  console.log(`web${label}: frame rate under the browser's cap, the scale following the frame time: ` +
    `median ${median(capped.map((r) => r.fps)).toFixed(1)} fps (${list(capped.map((r) => r.fps), 1)}); goal >= 54 (0.9 of 60)`);
  console.log(`web${label}: the scale it settled at: median ${median(capped.map((r) => r.scale)).toFixed(2)} ` +
    `(${list(capped.map((r) => r.scale), 2)})`);
  console.log(`web${label}: frame rate under the browser's cap at ?scale=1: median ${median(full.map((r) => r.fps)).toFixed(1)} fps ` +
    `(${list(full.map((r) => r.fps), 1)})`);
  console.log(`web${label}: frame rate with the cap lifted at ?scale=1: median ${median(lifted.map((r) => r.fps)).toFixed(1)} fps ` +
    `(${list(lifted.map((r) => r.fps), 1)})`);
  console.log(`web${label}: a frame at ?scale=1 with the cap lifted: ${median(lifted.map((r) => r.intervalMs)).toFixed(1)} ms, ` +
    `of which the viewer's own frame (wasm) ${median(lifted.map((r) => r.viewerMs)).toFixed(2)} ms and the wait for ` +
    `the drawn picture (the fill) ${median(lifted.map((r) => r.fillMs)).toFixed(1)} ms (medians of the runs' means)`);
} finally {
  await server.close();
}
