// The page's render scale in a real browser: a page made slow on purpose (busy
// work added to every frame through sectorwalkPage.addFrameWork) draws fewer
// pixels until it keeps pace, and all of them again once the work stops; ?scale=
// fixes the scale or is named and ignored.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';

import { openPage, startSite, viewerState } from './harness.mjs';

// A small canvas, so that even a slow machine holds the pace at full scale once
// the added work stops.
const size = { width: 320, height: 200 };
const kSlowFrameMs = 45;  // added to each frame: well under 60 frames a second at any scale

let site;
let open_ = [];

async function open(query) {
  const handle = await openPage(site, query, { size });
  open_.push(handle);
  return handle;
}

const hintText = (page) => page.evaluate(() => document.getElementById('hint').textContent);
const canvasCssWidth = (page) => page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().width);

before(async () => {
  site = await startSite();
});

afterEach(async () => {
  for (const { close } of open_.splice(0))
    await close();
});

after(async () => {
  await site.close();
});

test('a slow page draws at a lower scale, says so, and comes back to full scale when the work stops', async () => {
  const { page, watch } = await open('');
  assert.equal((await viewerState(page)).scale, 1);
  await page.evaluate((ms) => window.sectorwalkPage.addFrameWork(ms), kSlowFrameMs);
  await page.waitForFunction(() => window.sectorwalkPage.state().scale <= 0.6, null, { timeout: 30000 });
  const slow = await viewerState(page);
  assert.ok(slow.scale >= 0.5, `scale ${slow.scale}`);
  assert.equal(slow.width, Math.round(size.width * slow.scale));
  assert.equal(slow.height, Math.round(size.height * slow.scale));
  assert.equal(await canvasCssWidth(page), size.width, 'the canvas keeps its size on the page');
  await page.waitForFunction(() => /drawing at \d+ % to keep pace/.test(document.getElementById('hint').textContent));
  assert.match(await hintText(page), new RegExp(`drawing at ${Math.round(slow.scale * 100)} % to keep pace`));

  await page.evaluate(() => window.sectorwalkPage.addFrameWork(0));
  await page.waitForFunction(() => window.sectorwalkPage.state().scale === 1, null, { timeout: 60000 });
  const back = await viewerState(page);
  assert.deepEqual([back.width, back.height], [size.width, size.height]);
  assert.doesNotMatch(await hintText(page), /drawing at/);
  assert.deepEqual(watch.errors, []);
});

test('?scale=1 never changes the scale, however slow the frames', async () => {
  const { page } = await open('?scale=1');
  await page.evaluate((ms) => window.sectorwalkPage.addFrameWork(ms), kSlowFrameMs);
  const seen = new Set();
  for (let i = 0; i < 16; i++) {
    await page.waitForTimeout(250);
    const state = await viewerState(page);
    seen.add(`${state.scale} ${state.width}x${state.height}`);
  }
  assert.deepEqual([...seen], [`1 ${size.width}x${size.height}`]);
  assert.doesNotMatch(await hintText(page), /drawing at/);
});

for (const value of ['0.7', '7e-1']) {
  test(`?scale= of ${value} draws 70 % of each side from the first picture`, async () => {
    const { page } = await open(`?scale=${value}`);
    const state = await viewerState(page);
    assert.deepEqual([state.scale, state.width, state.height], [0.7, 224, 140]);
  });
}

// Numbers are decimal: hexadecimal, binary and octal spellings are no scale.
for (const value of ['2', '0.4', 'fast', '', '0x1', '0b1', '0o1']) {
  test(`?scale=${value} is named on the page and ignored`, async () => {
    const { page } = await open(`?scale=${value}`);
    const report = await page.evaluate(() => document.getElementById('report').textContent);
    assert.match(report, new RegExp(`^\\?scale=${value}: the scale is a number from 0\\.5 to 1`));
    assert.equal((await viewerState(page)).scale, 1);
  });
}
