// The web page in a real browser (headless Chromium), served on 127.0.0.1: its
// first picture against the desktop viewer's, walking, zoom and wire-frame, maps
// dropped, chosen and linked with ?map=, what the page asks of the network, and
// that the site holds what docs/publishing.md lists.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import {
  buildDir, canvasPicture, clearColour, dropFile, lastReport, nativeScreenshot, openPage, pictureDifference, root,
  sectormapCheck, shareNear, siteDir, startSite, viewerState, waitForReports, waitFrames,
} from './harness.mjs';

// Bounds of "the same picture" across two rasterisers (Mesa's llvmpipe on the
// desktop, SwiftShader in the browser). Measured on the shipped level: a mean
// absolute difference of 0.7 (of 255) per channel and no pixel off by more than
// 32, from filtering and edge rounding. The nearest wrong pictures, the start
// turned by 10 degrees or moved by 0.2 units, give 14 to 17 and 6 to 8 % of the
// pixels, so the bounds sit well between the two.
const kMeanAbsoluteBound = 3;
const kFarThreshold = 32;   // per channel, of 255
const kFarShareBound = 0.005;

const twoRoomsText = readFileSync(path.join(root, 'docs/two-rooms.txt'), 'utf8');
// Its first wall line (file line 8) lacks its portal number: the loader refuses it.
const refusedText = twoRoomsText.replace('\n0 0 4 0 0\n', '\n0 0 4 0\n');

let site;
const pages = [];  // every page opened, checked at the end for requests and errors
let open_ = [];    // the pages of the running test, closed after it

async function open(query = '', options = {}) {
  const handle = await openPage(site, query, options);
  pages.push({ query, watch: handle.watch });
  open_.push(handle);
  return handle;
}

function assertSamePicture(web, native, what) {
  const difference = pictureDifference(web, native, kFarThreshold);
  assert.ok(difference.meanAbsolute <= kMeanAbsoluteBound && difference.farShare <= kFarShareBound,
    `${what}: ${JSON.stringify(difference)}`);
}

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

describe('the first picture', () => {
  test('is the shipped level at its start, as the desktop viewer draws it', async () => {
    const { page } = await open('?still');
    if (process.env.SECTORWALK_SHOT_DIR)  // the picture of docs/web-page.md, as a visitor sees it
      await page.screenshot({ path: path.join(process.env.SECTORWALK_SHOT_DIR, 'web-page.png') });
    const web = await canvasPicture(page);
    const native = nativeScreenshot(path.join(site.levels.dir, 'native.png'));
    assertSamePicture(web, native, 'web against native');
    // The measure tells a slightly different view apart.
    const turned = nativeScreenshot(path.join(site.levels.dir, 'turned.png'), ['--start=1,1,-80']);
    const difference = pictureDifference(web, turned, kFarThreshold);
    assert.ok(difference.meanAbsolute > 3 * kMeanAbsoluteBound && difference.farShare > 10 * kFarShareBound,
      `a start turned by 10 degrees passes for the same picture: ${JSON.stringify(difference)}`);
  });

  test('fills the canvas at any window size, with the aspect ratio of the canvas', async () => {
    const { page } = await open('?still');
    for (const size of [{ width: 640, height: 480 }, { width: 400, height: 800 }, { width: 1000, height: 600 }]) {
      await page.setViewportSize(size);
      await page.waitForFunction(({ width, height }) => {
        const state = window.sectorwalkPage.state();
        return state.width === width && state.height === height;
      }, size);
      await waitFrames(page, 2);
      const picture = await canvasPicture(page);
      assert.equal(picture.width, size.width);
      assert.equal(picture.height, size.height);
      assert.ok(shareNear(picture, clearColour) < 0.01, `${size.width}x${size.height}: parts of the canvas are not drawn`);
    }
    // Back at the first size, the picture is the first one again.
    const native = nativeScreenshot(path.join(site.levels.dir, 'native-again.png'));
    assertSamePicture(await canvasPicture(page), native, 'after resizing back');
  });

  test('is drawn in device pixels on a screen of two a CSS pixel', async () => {
    const { page } = await open('?still', { size: { width: 500, height: 300 }, scale: 2 });
    const state = await viewerState(page);
    assert.deepEqual([state.width, state.height], [1000, 600]);
    const native = nativeScreenshot(path.join(site.levels.dir, 'native-scaled.png'));
    assertSamePicture(await canvasPicture(page), native, 'at twice the pixels of the window');
  });

  test('comes from both shader stages compiled as GLSL ES 3.00 on WebGL 2', async () => {
    const { page, watch } = await open('?still');
    const reports = watch.console.filter((m) => /ERROR::(SHADER|PROGRAM)/.test(m.text));
    assert.deepEqual(reports, []);
    const webgl2 = await page.evaluate(() => document.getElementById('canvas').getContext('webgl2') !== null);
    assert.ok(webgl2, 'the canvas has no WebGL 2 context');
  });
});

describe('input', () => {
  test('W, S, A and D walk the eye at 5 units a second the way the view looks', async () => {
    const { page } = await open();
    // The start looks north (world -z); right is east (+x).
    const keys = [
      { key: 'w', axis: 'z', sign: -1 },
      { key: 's', axis: 'z', sign: +1 },
      { key: 'a', axis: 'x', sign: -1 },
      { key: 'd', axis: 'x', sign: +1 },
    ];
    for (const { key, axis, sign } of keys) {
      const other = axis === 'x' ? 'z' : 'x';
      const before = await viewerState(page);
      const pictureBefore = await canvasPicture(page);
      const downAt = Date.now();
      await page.keyboard.down(key);
      await page.waitForTimeout(300);
      await page.keyboard.up(key);
      const held = (Date.now() - downAt) / 1000;
      await waitFrames(page, 2);
      const after = await viewerState(page);
      const moved = (after[axis] - before[axis]) * sign;
      // 5 units a second over the frames that saw the key: the time it was held,
      // give or take the longest step a frame takes (a quarter second).
      assert.ok(moved > 5 * (held - 0.25) && moved < 5 * (held + 0.25), `${key}: moved ${moved} in ${held} s`);
      assert.ok(Math.abs(after[other] - before[other]) < 1e-4, `${key}: drifted along ${other}`);
      assert.equal(after.yaw, before.yaw);
      const change = pictureDifference(pictureBefore, await canvasPicture(page));
      assert.ok(change.meanAbsolute > 5, `${key}: the picture hardly changed: ${JSON.stringify(change)}`);
    }
  });

  test('P turns playtest on and off, the hint bar and the console say so, and in playtest a wall stops the eye', async () => {
    // A closed room, map x -3..5 and y -3..4: from the start at (1, 1) looking
    // north, the north wall is 4 units ahead.
    site.levels.write('closed-room.txt',
      '[SECTOR]\n1 0 4 0 3\n[WALL]\n-3 -3 5 -3 0\n5 -3 5 4 0\n5 4 -3 4 0\n-3 4 -3 -3 0\n');
    const { page, watch } = await open('?map=levels/closed-room.txt');
    const hintText = () => page.evaluate(() => document.getElementById('hint').textContent);
    const said = (text) => watch.console.filter((m) => m.text === text).length;
    const walkNorth = async (ms) => {
      await page.keyboard.down('w');
      await page.waitForTimeout(ms);
      await page.keyboard.up('w');
      await waitFrames(page, 2);
      return (await viewerState(page)).z;
    };
    assert.equal((await viewerState(page)).playtest, false);
    assert.ok(!(await hintText()).includes('playtest on'));

    await page.keyboard.press('p');
    await waitFrames(page, 2);
    assert.equal((await viewerState(page)).playtest, true);
    assert.ok((await hintText()).startsWith('playtest on · '), await hintText());
    assert.equal(said('playtest on'), 1);
    // 1.5 s at 5 units a second would carry the eye 7.5 units: the wall stops the
    // body a radius (0.25) short of it.
    const stopped = await walkNorth(1500);
    assert.ok(Math.abs(stopped - (-3 + 0.25)) < 1e-3, `stopped at z ${stopped}`);

    await page.keyboard.press('p');
    await waitFrames(page, 2);
    assert.equal((await viewerState(page)).playtest, false);
    assert.ok((await hintText()).startsWith('playtest off · '), await hintText());
    assert.equal(said('playtest off'), 1);
    const through = await walkNorth(500);
    assert.ok(through < -3, `the walker stayed at z ${through}`);
  });

  test('the wheel zooms, one degree of field of view a notch, forward narrowing', async () => {
    const { page } = await open('?still');
    const wide = await canvasPicture(page);
    await page.mouse.move(500, 300);
    await page.mouse.wheel(0, -3000);  // 30 notches of 100 pixels
    await waitFrames(page, 2);
    assert.equal((await viewerState(page)).fov, 60);
    const narrow = await canvasPicture(page);
    assert.ok(pictureDifference(wide, narrow).meanAbsolute > 5, 'the picture did not change with the zoom');
    await page.mouse.wheel(0, 200);
    await waitFrames(page, 2);
    assert.equal((await viewerState(page)).fov, 62);
  });

  test('H draws wire-frame and F fills again', async () => {
    const { page } = await open('?still');
    const filled = await canvasPicture(page);
    assert.ok(shareNear(filled, clearColour) < 0.01);
    await page.keyboard.press('h');
    await waitFrames(page, 2);
    assert.equal((await viewerState(page)).wireframe, true);
    const lines = await canvasPicture(page);
    // The clear colour shows between the edges.
    assert.ok(shareNear(lines, clearColour) > 0.6, `wire-frame covers too much: ${shareNear(lines, clearColour)}`);
    await page.keyboard.press('f');
    await waitFrames(page, 2);
    assert.equal((await viewerState(page)).wireframe, false);
    assert.equal(pictureDifference(filled, await canvasPicture(page)).meanAbsolute, 0);
  });

  test('a click captures the mouse, which then turns the view; Escape quits nothing', async () => {
    const { page } = await open('?still');
    const before = await viewerState(page);
    const hint = () => document.getElementById('hint').textContent;
    const freeHint = await page.evaluate(hint);
    await page.mouse.move(500, 300);
    await page.mouse.click(500, 300);
    await page.waitForFunction(() => document.pointerLockElement === document.getElementById('canvas'));
    // Captured, the hint bar names the keys (said once the browser tells the page);
    // released, it is as it was.
    await page.waitForFunction(() => document.getElementById('hint').textContent.startsWith('Esc frees the mouse · '));
    // Right and up: the movement of each event turns the view (0.1 degree a pixel).
    for (let i = 1; i <= 10; i++) {
      await page.mouse.move(500 + 10 * i, 300 - 5 * i);
      await waitFrames(page, 1);
    }
    const turned = await viewerState(page);
    assert.ok(turned.yaw > before.yaw + 5 && turned.yaw <= before.yaw + 10, `yaw ${before.yaw} -> ${turned.yaw}`);
    assert.ok(turned.pitch > before.pitch + 2.5 && turned.pitch <= before.pitch + 5, `pitch ${before.pitch} -> ${turned.pitch}`);
    // Escape ends nothing on the web: the frames go on. (Releasing the mouse on
    // Escape is the browser's own doing, which keys sent to a page do not reach;
    // the page's release stands in for it.)
    await page.keyboard.press('Escape');
    await waitFrames(page, 3);
    await page.evaluate(() => document.exitPointerLock());
    await page.waitForFunction(() => document.pointerLockElement === null);
    await page.waitForFunction((free) => document.getElementById('hint').textContent === free, freeHint);
    // Released, the mouse no longer turns the view.
    await page.mouse.move(100, 100);
    await waitFrames(page, 3);
    assert.equal((await viewerState(page)).yaw, turned.yaw);
  });

  test('a new capture starts the look where the pointer is, with no turn from the last one', async () => {
    const { page } = await open('?still');
    const canvas = () => document.pointerLockElement === document.getElementById('canvas');
    await page.mouse.move(500, 300);
    await page.mouse.click(500, 300);
    await page.waitForFunction(canvas);
    for (let i = 1; i <= 10; i++) {
      await page.mouse.move(500 + 10 * i, 300);
      await waitFrames(page, 1);
    }
    await page.evaluate(() => document.exitPointerLock());
    await page.waitForFunction(() => document.pointerLockElement === null);
    // Released, the pointer goes 500 pixels left and 200 up, and captures again there.
    await page.mouse.move(100, 100);
    await waitFrames(page, 2);
    const before = await viewerState(page);
    await page.mouse.click(100, 100);
    await page.waitForFunction(canvas);
    // Two moves of 10 pixels right: the first starts the look, the second turns 1 degree.
    // Five moves of 10 pixels right: the first starts the look, and each after it
    // turns the view by a degree (no turn of 40 degrees left and 20 down, or more).
    for (let i = 1; i <= 5; i++) {
      await page.mouse.move(100 + 10 * i, 100);
      await waitFrames(page, 1);
    }
    const after = await viewerState(page);
    assert.ok(after.yaw > before.yaw + 2 && after.yaw <= before.yaw + 5, `yaw ${before.yaw} -> ${after.yaw}`);
    assert.equal(after.pitch, before.pitch);
  });
});

describe('maps', () => {
  const ways = [
    { way: 'dropped on the page', give: (page, name, text) => dropFile(page, name, text) },
    {
      way: 'chosen with the button',
      give: (page, name, text) => page.setInputFiles('#open', { name, mimeType: 'text/plain', buffer: Buffer.from(text) }),
    },
  ];

  for (const { way, give } of ways) {
    test(`a good map ${way} replaces the level`, async () => {
      const { page } = await open('?still');
      const shipped = await canvasPicture(page);
      const reports = (await page.evaluate(() => window.sectorwalkPage.reports.length));
      await give(page, 'two-rooms.txt', twoRoomsText);
      await waitForReports(page, reports + 1);
      const state = await viewerState(page);
      assert.equal(state.sectors, 2);
      assert.equal(state.walls, 8);
      assert.deepEqual(await lastReport(page), { text: 'two-rooms.txt: 2 sectors, 8 walls', refused: false, visible: true });
      await waitFrames(page, 2);
      const native = nativeScreenshot(path.join(site.levels.dir, 'two-rooms.png'), [path.join(root, 'docs/two-rooms.txt')]);
      assertSamePicture(await canvasPicture(page), native, 'the dropped map against the desktop viewer');
      assert.ok(pictureDifference(shipped, await canvasPicture(page)).meanAbsolute > 10);
    });

    test(`a refused map ${way} shows its errors as sectormap check prints them and keeps the level`, async () => {
      const { page } = await open('?still');
      const shipped = await canvasPicture(page);
      const reports = (await page.evaluate(() => window.sectorwalkPage.reports.length));
      await give(page, 'broken.txt', refusedText);
      await waitForReports(page, reports + 1);
      const check = sectormapCheck(site.levels.write('broken.txt', refusedText));
      assert.equal(check.status, 1);
      assert.match(check.stdout, /^broken\.txt:8: error: /);
      assert.deepEqual(await lastReport(page), { text: check.stdout.trimEnd(), refused: true, visible: true });
      assert.equal((await viewerState(page)).sectors, 15);
      await waitFrames(page, 2);
      assert.equal(pictureDifference(shipped, await canvasPicture(page)).meanAbsolute, 0);
      // The next good map still loads.
      await give(page, 'two-rooms.txt', twoRoomsText);
      await waitForReports(page, reports + 2);
      assert.equal((await viewerState(page)).sectors, 2);
    });
  }

  test('?map= opens a map beside the page as the first picture', async () => {
    site.levels.write('two-rooms.txt', twoRoomsText);
    const { page } = await open('?still&map=levels/two-rooms.txt');
    assert.equal((await viewerState(page)).sectors, 2);
    assert.deepEqual(await lastReport(page), { text: 'levels/two-rooms.txt: 2 sectors, 8 walls', refused: false, visible: true });
    const native = nativeScreenshot(path.join(site.levels.dir, 'linked.png'), [path.join(root, 'docs/two-rooms.txt')]);
    assertSamePicture(await canvasPicture(page), native, '?map= against the desktop viewer');
  });

  test('a ?map= file that is not there is named on the page, over the shipped level', async () => {
    const { page, watch } = await open('?map=levels/missing.txt');
    assert.deepEqual(await lastReport(page),
      { text: 'levels/missing.txt: cannot open the map (HTTP 404 Not Found)', refused: true, visible: true });
    assert.equal((await viewerState(page)).sectors, 15);
    assert.ok(watch.requests.includes(`${site.url}levels/missing.txt`));
  });

  test('a ?map= on another host is not fetched', async () => {
    const { page, watch } = await open('?map=http://example.invalid/x.txt');
    assert.deepEqual(await lastReport(page),
      { text: 'http://example.invalid/x.txt: only a map beside this page can be opened', refused: true, visible: true });
    assert.equal((await viewerState(page)).sectors, 15);
    assert.deepEqual(watch.requests.filter((url) => new URL(url).host === 'example.invalid'), []);
  });
});

describe('a map that names textures', () => {
  // One closed room whose walls name texture, and its floor and ceiling flats
  // (the same, unless given); the eye looks at a wall.
  const room = (texture, flats = texture) => {
    const wall = `  texture=${texture}\n`;
    return `start 0 2 -90\n[SECTOR]\n1 0 4 0 3  floor=${flats} ceiling=${flats}\n[WALL]\n` +
      `-4 -4 4 -4 0${wall}4 -4 4 4 0${wall}4 4 -4 4 0${wall}-4 4 -4 -4 0${wall}`;
  };
  const redPng = () => execFileSync('convert', ['-size', '4x4', 'xc:#ff0000', 'png:-']);
  const redShare = (p) => {
    let n = 0;
    for (let i = 0; i < p.data.length; i += 3)
      n += p.data[i] > 60 && p.data[i + 1] <= 3 && p.data[i + 2] <= 3 ? 1 : 0;
    return n / (p.data.length / 3);
  };
  const magentaShare = (p) => {
    let n = 0;
    for (let i = 0; i < p.data.length; i += 3)
      n += p.data[i] > 60 && p.data[i + 1] <= 3 && Math.abs(p.data[i] - p.data[i + 2]) <= 3 ? 1 : 0;
    return n / (p.data.length / 3);
  };
  const fetched = (page, n) => page.waitForFunction((k) => window.sectorwalkPage.texturesFetched >= k, n);

  test('?map= shows the textures of textures/ beside the map', async () => {
    mkdirSync(path.join(site.levels.dir, 'textures'), { recursive: true });
    writeFileSync(path.join(site.levels.dir, 'textures', 'red.png'), redPng());
    site.levels.write('red-room.txt', room('red'));
    const { page, watch } = await open('?still&map=levels/red-room.txt');
    await fetched(page, 1);
    await waitFrames(page, 3);
    const picture = await canvasPicture(page);
    assert.ok(redShare(picture) > 0.95, `red share ${redShare(picture)}`);
    assert.ok(watch.requests.includes(`${site.url}levels/textures/red.png`));
  });

  // freedoom2's MAP01 as sectormap import makes it, laid out as the site would
  // publish it (levels/freedoom2-map01/ with its textures/), where Debian's freedoom
  // package is installed.
  const freedoom2 = '/usr/share/games/doom/freedoom2.wad';
  test('?map= opens an imported level, its textures fetched from beside it, as the desktop viewer draws it',
    { skip: !existsSync(freedoom2) && 'freedoom2.wad is not installed (Debian\'s package freedoom has it)' }, async () => {
      const level = path.join(site.levels.dir, 'freedoom2-map01', 'map01.txt');
      mkdirSync(path.dirname(level), { recursive: true });
      execFileSync(path.join(buildDir, 'sectormap'), ['import', freedoom2, 'MAP01', '-o', level], { stdio: 'ignore' });
      const images = readdirSync(path.join(path.dirname(level), 'textures'));
      const { page, watch } = await open('?still&map=levels/freedoom2-map01/map01.txt');
      await fetched(page, 1);  // every image the level lacks, in one round
      await waitFrames(page, 3);
      // The images of the faces drawn, each from the import's textures/ (and no other).
      const asked = watch.requests.filter((url) => url.startsWith(`${site.url}levels/freedoom2-map01/textures/`));
      assert.ok(asked.length > 10, `${asked.length} textures asked for`);
      for (const url of asked)
        assert.ok(images.includes(path.basename(url)), url);
      const picture = await canvasPicture(page);
      assert.ok(magentaShare(picture) < 0.001, `magenta share ${magentaShare(picture)}`);
      const native = nativeScreenshot(path.join(site.levels.dir, 'map01.png'), [level]);
      assertSamePicture(picture, native, 'the imported MAP01 against the desktop viewer');
    });

  test('a textures folder whose name holds a quote, a backslash, a per cent and control characters is fetched from', async () => {
    const folder = 'odd"\\%41\x01\x1f';
    mkdirSync(path.join(site.levels.dir, folder), { recursive: true });
    writeFileSync(path.join(site.levels.dir, folder, 'red.png'), redPng());
    site.levels.write('odd-folder-room.txt', `textures ${folder}\n${room('red')}`);
    const { page, watch } = await open('?still&map=levels/odd-folder-room.txt');
    await fetched(page, 1);
    await waitFrames(page, 3);
    const picture = await canvasPicture(page);
    assert.ok(redShare(picture) > 0.95, `red share ${redShare(picture)}`);
    assert.ok(watch.requests.includes(`${site.url}levels/odd%22%5C%2541%01%1F/red.png`), watch.requests.join(' '));
  });

  test('a texture that the site has not shows the magenta and black checks', async () => {
    site.levels.write('nowhere-room.txt', room('nowhere'));
    const { page } = await open('?still&map=levels/nowhere-room.txt');
    await fetched(page, 1);
    await waitFrames(page, 3);
    const picture = await canvasPicture(page);
    assert.ok(shareNear(picture, [0, 0, 0], 3) > 0.2, 'black checks');
    let magenta = 0;
    for (let i = 0; i < picture.data.length; i += 3)
      magenta += picture.data[i] > 60 && picture.data[i + 1] <= 3 && Math.abs(picture.data[i] - picture.data[i + 2]) <= 3;
    assert.ok(magenta / (picture.data.length / 3) > 0.2, 'magenta checks');
    assert.match((await lastReport(page)).text, /floor texture 'nowhere' not found/);
  });

  test('a map naming one texture the site has and one it has not shows the one and the checks', async () => {
    mkdirSync(path.join(site.levels.dir, 'textures'), { recursive: true });
    writeFileSync(path.join(site.levels.dir, 'textures', 'red.png'), redPng());
    site.levels.write('red-walls-nowhere-flats.txt', room('red', 'nowhere'));
    const { page } = await open('?still&map=levels/red-walls-nowhere-flats.txt');
    await fetched(page, 1);
    await waitFrames(page, 3);
    const picture = await canvasPicture(page);
    assert.ok(redShare(picture) > 0.2, `red share ${redShare(picture)}`);
    assert.ok(shareNear(picture, [0, 0, 0], 3) > 0.1, 'black checks');
  });

  test('a dropped map shows a texture of the site\'s palette', async () => {
    const { page, watch } = await open('?still');
    const before = await page.evaluate(() => window.sectorwalkPage.texturesFetched);
    await dropFile(page, 'grass-room.txt', room('grass'));
    await fetched(page, before + 1);
    await waitFrames(page, 3);
    assert.ok(watch.requests.includes(`${site.url}sources/textures/grass.png`));
    assert.deepEqual(watch.requests.filter((url) => url.includes('/maps/')), []);
    const picture = await canvasPicture(page);
    assert.ok(magentaShare(picture) < 0.01, `magenta share ${magentaShare(picture)}`);
  });

  test('a map naming the palette asks the palette alone for it: no request beside the map, no 404', async () => {
    site.levels.write('palette-room.txt', room('wood', 'stone'));
    const { page, watch } = await open('?still&map=levels/palette-room.txt');
    await fetched(page, 1);
    await waitFrames(page, 3);
    for (const name of ['wood', 'stone'])
      assert.ok(watch.requests.includes(`${site.url}sources/textures/${name}.png`), `${name}: ${watch.requests}`);
    assert.deepEqual(watch.requests.filter((url) => url.includes('/levels/textures/')), []);
    assert.deepEqual(watch.console.filter((m) => /404/.test(m.text)), []);
    assert.deepEqual(await lastReport(page), { text: 'levels/palette-room.txt: 1 sectors, 4 walls', refused: false, visible: true });
    const picture = await canvasPicture(page);
    assert.ok(magentaShare(picture) < 0.01, `magenta share ${magentaShare(picture)}`);
  });

  test('a map dropped with its PNG shows the PNG', async () => {
    const { page } = await open('?still');
    const reports = (await page.evaluate(() => window.sectorwalkPage.reports.length));
    const transfer = await page.evaluateHandle(([text, png]) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'dropped-room.txt', { type: 'text/plain' }));
      data.items.add(new File([new Uint8Array(png)], 'red.png', { type: 'image/png' }));
      return data;
    }, [room('red'), Array.from(redPng())]);
    await page.dispatchEvent('#canvas', 'dragover', { dataTransfer: transfer });
    await page.dispatchEvent('#canvas', 'drop', { dataTransfer: transfer });
    await waitForReports(page, reports + 1);
    await waitFrames(page, 3);
    const picture = await canvasPicture(page);
    assert.ok(redShare(picture) > 0.95, `red share ${redShare(picture)}`);
  });
});


describe('large maps', () => {
  // A map holding one comment line of 5,000,000 characters loads on the desktop;
  // the page loads it too, and draws on. The loader's cap is 64 MiB, 67108864 bytes:
  // a map one byte longer is refused with the desktop's message.
  const longLineText = `# ${'x'.repeat(5000000)}\n${twoRoomsText}`;
  const kCapBytes = 67108864;

  test('a map with a line of 5 MB opens with ?map= and the page draws on', async () => {
    site.levels.write('long-line.txt', longLineText);
    const { page } = await open('?still&map=levels/long-line.txt');
    assert.equal((await viewerState(page)).sectors, 2);
    assert.deepEqual(await lastReport(page), { text: 'levels/long-line.txt: 2 sectors, 8 walls', refused: false, visible: true });
    await waitFrames(page, 3);
  });

  test('a ?map= file a mebibyte past the cap is refused with the loader\'s message', async () => {
    // The page hands the loader the first byte past the cap, and no more.
    const tail = `\n${twoRoomsText}`;
    site.levels.write('too-large.txt', `#${'x'.repeat(kCapBytes + 1024 * 1024 - 1 - tail.length)}${tail}`);
    const { page } = await open('?still&map=levels/too-large.txt');
    const report = await lastReport(page);
    assert.equal(report.refused, true);
    assert.match(report.text, /^levels\/too-large\.txt: .*the file is too large: a map holds at most 64 MiB/);
  });

  test('a dropped map with a line of 5 MB or of the whole cap replaces the level, and one past the cap is refused', async () => {
    const { page } = await open('?still');
    const reports = await page.evaluate(() => window.sectorwalkPage.reports.length);
    await dropFile(page, 'long-line.txt', longLineText);
    await waitForReports(page, reports + 1);
    assert.deepEqual(await lastReport(page), { text: 'long-line.txt: 2 sectors, 8 walls', refused: false, visible: true });
    await waitFrames(page, 3);

    // Made in the page: one comment line, then the rooms, size bytes in all.
    const dropSized = async (name, size) => {
      const transfer = await page.evaluateHandle(([fileName, rooms, bytesInAll]) => {
        const tail = new TextEncoder().encode(`\n${rooms}`);
        const bytes = new Uint8Array(bytesInAll).fill('x'.charCodeAt(0));
        bytes[0] = '#'.charCodeAt(0);
        bytes.set(tail, bytesInAll - tail.length);
        const data = new DataTransfer();
        data.items.add(new File([bytes], fileName, { type: 'text/plain' }));
        return data;
      }, [name, twoRoomsText, size]);
      await page.dispatchEvent('#canvas', 'drop', { dataTransfer: transfer });
    };
    await dropSized('at-the-cap.txt', kCapBytes);
    await waitForReports(page, reports + 2);
    assert.deepEqual(await lastReport(page), { text: 'at-the-cap.txt: 2 sectors, 8 walls', refused: false, visible: true });
    await dropSized('too-large.txt', kCapBytes + 1);
    await waitForReports(page, reports + 3);
    const report = await lastReport(page);
    assert.equal(report.refused, true);
    assert.match(report.text, /^too-large\.txt: .*the file is too large: a map holds at most 64 MiB/);
    assert.equal((await viewerState(page)).sectors, 2);
    await waitFrames(page, 3);
  });
});

describe('maps past what the page reports or holds', () => {
  // A map made in the page and dropped on the canvas, named name: the two rooms
  // with count words 'a' after the numbers of the first sector line ('words'), or
  // count rooms of four walls side by side ('rooms').
  const dropMade = async (page, name, kind, count) => {
    const transfer = await page.evaluateHandle(([fileName, what, n, rooms]) => {
      const parts = [];
      if (what === 'words') {
        const at = rooms.indexOf('\n', rooms.indexOf('[SECTOR]\n') + 9);
        parts.push(rooms.slice(0, at), ' a'.repeat(n), rooms.slice(at));
      } else {
        parts.push('start 0.5 0.5 0\n[SECTOR]\n');
        for (let s = 0; s < n; s++)
          parts.push(`${s + 1} ${4 * s} 4 0 3\n`);
        parts.push('[WALL]\n');
        for (let s = 0, x = 0; s < n; s++, x += 2)
          parts.push(`${x} 0 ${x + 1} 0 0\n${x + 1} 0 ${x + 1} 1 0\n${x + 1} 1 ${x} 1 0\n${x} 1 ${x} 0 0\n`);
      }
      const data = new DataTransfer();
      data.items.add(new File(parts, fileName, { type: 'text/plain' }));
      return data;
    }, [name, kind, count, twoRoomsText]);
    await page.dispatchEvent('#canvas', 'drop', { dataTransfer: transfer });
  };

  test('a dropped map of one 60 MB line of bad words says five and a count, as check does', async () => {
    const { page } = await open('?still');
    const reports = await page.evaluate(() => window.sectorwalkPage.reports.length);
    await dropMade(page, 'words.txt', 'words', 30000000);
    await waitForReports(page, reports + 1);
    const warning = "words.txt:5: warning: sector 1: 'a' is not a key=value field\n";
    assert.deepEqual(await lastReport(page), {
      text: `${warning.repeat(5)}words.txt:5: warning: sector 1: … and 29999995 more on this line\n` +
        'words.txt: 2 sectors, 8 walls',
      refused: false, visible: true });
    await waitFrames(page, 3);
  });

  test('a dropped map of more rooms than the page can hold is refused with a message, and the level stays', async () => {
    // Editing, the page holds each line twice: in the document and on show.
    const { page, watch } = await open('?still&edit');
    const before = (await viewerState(page)).sectors;
    const reports = await page.evaluate(() => window.sectorwalkPage.reports.length);
    await dropMade(page, 'rooms.txt', 'rooms', 600000);  // 3,000,000 lines of numbers, 60 MB: 2.5 GB when edited
    await waitForReports(page, reports + 1);
    const report = await lastReport(page);
    assert.equal(report.refused, true);
    assert.match(report.text, /^rooms\.txt: the page cannot hold this map: it would need about \d+ MiB of memory, and \d+ MiB of the page's 2048 MiB are free; sectorwalk on the desktop opens it$/);
    assert.equal((await viewerState(page)).sectors, before, 'the level on show stays');
    await waitFrames(page, 3);
    assert.deepEqual(watch.errors, []);
  });
});

describe('a map corner in the plane of the eye', () => {
  // Three rooms in a row along x, open into each other, with corners at (1, 0), (1, 4),
  // (3, 0) and (3, 4): each start below stands in the vertical plane through the eye,
  // across the view, of two of them, where a face's slopes across the screen can
  // give no normal.
  const rooms = ['[SECTOR]', '1 0 4 0 3', '2 4 4 0 3', '3 8 4 0 3', '[WALL]',
    '-1 0 1 0 0', '1 0 1 4 2', '1 4 -1 4 0', '-1 4 -1 0 0',
    '1 0 3 0 0', '3 0 3 4 3', '3 4 1 4 0', '1 4 1 0 1',
    '3 0 5 0 0', '5 0 5 4 0', '5 4 3 4 0', '3 4 3 0 2', ''].join('\n');
  for (const start of ['1 2 0', '1 3 0', '3 2 180']) {
    test(`a start of ${start} draws floor and ceiling as the desktop viewer does`, async () => {
      const name = `corner-${start.replace(/ /g, '_')}.txt`;
      const file = site.levels.write(name, `start ${start}\n${rooms}`);
      const { page } = await open(`?still&map=levels/${name}`);
      assert.equal((await viewerState(page)).sectors, 3);
      const native = nativeScreenshot(file.replace(/\.txt$/, '.png'), [file]);
      assertSamePicture(await canvasPicture(page), native, `the start ${start} against the desktop viewer`);
    });
  }
});

describe('the site', () => {
  // Every file the build put in the site, by its path in the site.
  function siteFiles(dir, prefix = '') {
    return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => entry.isDirectory()
      ? siteFiles(path.join(dir, entry.name), `${prefix}${entry.name}/`)
      : [`${prefix}${entry.name}`]);
  }

  test('holds what docs/publishing.md lists, and index.data the level, four shaders and two textures', () => {
    const doc = readFileSync(path.join(root, 'docs/publishing.md'), 'utf8');
    const table = doc.slice(doc.indexOf('What the site holds:')).split('\n\n')[1];
    assert.ok(table && table.startsWith('| file | what |'), 'no table of what the site holds');
    const rows = table.split('\n').slice(2).map((row) => row.split('|').slice(1, 3));
    const named = (cell) => [...cell.matchAll(/`([^`]+)`/g)].map((m) => m[1]);
    const listed = rows.flatMap(([file]) => named(file));
    const files = siteFiles(siteDir);
    for (const file of files)
      assert.ok(listed.some((name) => name === file || (name.endsWith('/') && file.startsWith(name))),
        `the site's ${file} is not in docs/publishing.md`);
    for (const name of listed)
      assert.ok(files.some((file) => file === name || (name.endsWith('/') && file.startsWith(name))),
        `docs/publishing.md lists ${name}, which the site has not`);
    // A folder's row names each of its files.
    for (const [file, what] of rows)
      for (const folder of named(file).filter((name) => name.endsWith('/')))
        assert.deepEqual(files.filter((f) => f.startsWith(folder)).map((f) => f.slice(folder.length).replace(/\.png$/, '')).sort(),
          named(what).filter((name) => !name.includes('.')).sort(), `the files of ${folder}`);

    // The preloaded package, as index.js names its files.
    const packed = [...readFileSync(path.join(siteDir, 'index.js'), 'utf8').matchAll(/"filename":\s*"([^"]+)"/g)]
      .map((m) => m[1]).sort();
    assert.deepEqual(packed, ['/fragmentshader.glsl', '/map.txt', '/sources/textures/brks_y.png',
      '/sources/textures/w65b_2.png', '/surfacefragment.glsl', '/surfacevertex.glsl', '/vertexshader.glsl']);
  });
});

describe('every page opened above', () => {
  test('asked only its own host for anything and raised no uncaught error', () => {
    assert.ok(pages.length > 5);
    for (const { query, watch } of pages) {
      const elsewhere = watch.requests.filter((url) => new URL(url).origin !== new URL(site.url).origin && !url.startsWith('data:'));
      assert.deepEqual(elsewhere, [], `${query}: requests to other hosts`);
      assert.deepEqual(watch.errors, [], `${query}: uncaught errors`);
      // The console errors a page may show are the browser's own notes of the missing
      // ?map= file and of the texture that no folder of the site holds.
      const errors = watch.console.filter((m) => m.type === 'error' &&
        !((query.includes('missing.txt') || query.includes('nowhere')) && /404/.test(m.text)));
      assert.deepEqual(errors, [], `${query}: console errors`);
    }
  });
});
