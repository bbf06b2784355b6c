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
//                   for it), not when its commands are handed to the GPU process
//
//   node bench.mjs [--runs N] [--seconds S] [--label TEXT]
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { chromium } from 'playwright-core';

import { startServer } from '../../scripts/static-server.mjs';
import { chromiumArgs, chromiumPath, root, siteDir, viewport } from './harness.mjs';

const options = { runs: 5, seconds: 5, label: '' };
for (let i = 2; i < process.argv.length; i += 2) {
  const [name, value] = [process.argv[i].replace(/^--/, ''), process.argv[i + 1]];
  if (!(name in options) || value === undefined) {
    console.error('usage: node bench.mjs [--runs N] [--seconds S] [--label TEXT]');
    process.exit(2);
  }
  options[name] = name === 'label' ? value : Number(value);
}
const uncapped = ['--disable-gpu-vsync', '--disable-frame-rate-limit'];
const textures = ['sources/textures/brks_y.png', 'sources/textures/w65b_2.png'];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const list = (values, digits = 0) => values.map((v) => v.toFixed(digits)).join(' ');

// One run: a new browser opens the page; the first picture, the bytes, and the
// frames drawn over options.seconds after a second of warming up.
async function run(server, extraArgs) {
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: [...chromiumArgs, ...extraArgs] });
  try {
    const page = await browser.newPage({ viewport });
    // A frame counts once the browser has drawn it, not when its commands are
    // sent: after each frame, read back one pixel, which waits for the drawing.
    await page.addInitScript(() => {
      const pixel = new Uint8Array(4);
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => request((time) => {
        callback(time);
        const gl = document.getElementById('canvas').getContext('webgl2');
        if (gl)
          gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      });
    });
    await page.goto(server.url);
    await page.waitForFunction(() => window.sectorwalkPage && window.sectorwalkPage.firstPictureAt !== null);
    const firstPicture = await page.evaluate(() => window.sectorwalkPage.firstPictureAt);
    const bytes = await page.evaluate(() => [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
      .reduce((sum, entry) => sum + entry.transferSize, 0));
    await page.waitForTimeout(1000);
    const counted = await page.evaluate(async (seconds) => {
      const start = window.sectorwalkPage.state().frames;
      const t0 = performance.now();
      await new Promise((done) => setTimeout(done, seconds * 1000));
      return { frames: window.sectorwalkPage.state().frames - start, ms: performance.now() - t0 };
    }, options.seconds);
    return { firstPicture, bytes, fps: counted.frames / (counted.ms / 1000) };
  } finally {
    await browser.close();
  }
}

const server = await startServer({ root: siteDir });
try {
  const capped = [];
  const lifted = [];
  for (let i = 0; i < options.runs; i++) {
    capped.push(await run(server, []));
    lifted.push(await run(server, uncapped));
  }
  const label = options.label ? ` ${options.label}` : '';
  const firstPictures = capped.map((r) => r.firstPicture);
  const texturesGzipped = textures.reduce((sum, t) => sum + gzipSync(readFileSync(path.join(root, t)), { level: 9 }).length, 0);
  const bytes = median(capped.map((r) => r.bytes));
  console.log(`web${label}: first picture after ${median(firstPictures).toFixed(0)} ms, median (${list(firstPictures)}); goal <= 1000 ms`);
  console.log(`web${label}: page weight ${(bytes / 1024).toFixed(1)} KB transferred gzipped, ` +
    `${((bytes - texturesGzipped) / 1024).toFixed(1)} KB without the textures (${(texturesGzipped / 1024).toFixed(1)} KB); goal < 400 KB`);
  console.log(`web${label}: frame rate under the browser's cap: median ${median(capped.map((r) => r.fps)).toFixed(1)} fps ` +
    `(${list(capped.map((r) => r.fps), 1)}); goal 60`);
  console.log(`web${label}: frame rate with the cap lifted: median ${median(lifted.map((r) => r.fps)).toFixed(1)} fps ` +
    `(${list(lifted.map((r) => r.fps), 1)})`);
} finally {
  await server.close();
}
