// The editor in the page (index.html?edit) in a real browser: the desktop's keys
// in the 3-D view and what Save downloads, undo and redo, the work kept across a
// reload, the plan, the diagnostics, and Share: a link that carries the map, read
// on a fresh page with the same loader and checks as a file, a damaged one named.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { after, afterEach, before, describe, test } from 'node:test';

import {
  canvasPicture, lastReport, nativeScreenshot, openPage, pictureDifference, root, sectormapCheck, sectormapEdit,
  startSite,
  viewerState, waitFrames,
} from './harness.mjs';

// The bounds of "the same picture" of page.test.mjs, where they are worked out.
const kMeanAbsoluteBound = 3;
const kFarThreshold = 32;
const kFarShareBound = 0.005;

const twoRoomsText = readFileSync(path.join(root, 'docs/two-rooms.txt'), 'utf8');
const shippedBytes = readFileSync(path.join(root, 'map.txt'));
// The same map with CRLF line ends and a comment on the line an edit changes.
const crlfText = twoRoomsText.replace('\n2 4 4 0.5 2.5\n', '\n2 4 4 0.5 2.5   # the alcove\n').replace(/\n/g, '\r\n');

let site;
const pages = [];  // every page opened, checked at the end for requests and errors
let open_ = [];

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

// The document as the viewer holds it.
function editState(page) {
  return page.evaluate(() => JSON.parse(Module.ccall('sectorwalk_edit_state', 'string', [], [])));
}

async function status(page) {
  return page.evaluate(() => ({
    counts: document.getElementById('counts').textContent,
    lastEdit: document.getElementById('last-edit').textContent,
    refused: document.getElementById('last-edit').classList.contains('refused'),
  }));
}

// What Save downloads: its file name and bytes.
async function saved(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

async function reload(page) {
  await page.reload();
  await page.waitForFunction(() => window.sectorwalkPage && window.sectorwalkPage.firstPictureAt !== null);
}

async function share(page) {
  await page.click('#share');
  await page.waitForFunction(() => /link|shared/.test(document.getElementById('last-edit').textContent));
  return page.evaluate(() => {
    const box = document.getElementById('share-link');
    return box.hidden ? null : box.value;
  });
}

// A link that Share made, as the address beside the page that openPage takes, with
// query before its fragment.
function opening(link, query) {
  assert.ok(link.startsWith(site.url), link);
  return link.slice(site.url.length).replace('#', `${query}#`);
}

// A point of the map on the plan, in page pixels.
function onPlan(page, point) {
  return page.evaluate((p) => window.sectorwalkEditor.toWindow(p), point);
}

// Three wheel notches out about a point of the plan (page pixels), for room
// north of the level, clear of the hint bar.
async function zoomOut(page, [x, y]) {
  const corner = await onPlan(page, [0, 0]);
  await page.mouse.move(x, y);
  await page.mouse.wheel(0, 300);
  await page.waitForFunction(([cx, cy]) => window.sectorwalkEditor.toWindow([0, 0])[1] !== cy, corner);
}

before(async () => {
  site = await startSite();
  site.levels.write('two-rooms.txt', twoRoomsText);
  site.levels.write('crlf.txt', crlfText);
});

afterEach(async () => {
  for (const { close } of open_.splice(0))
    await close();
});

after(async () => {
  await site.close();
});

describe('the 3-D view', () => {
  // The start looks east through the opening at the alcove's east wall (wall 5,
  // in the run of sector 2): PageUp and PageDown move the alcove's floor (0.5).
  const cases = [
    { file: 'two-rooms.txt', text: twoRoomsText, keys: ['PageUp', 'PageUp'], line: '2 4 4 0.75 2.5', floor: 0.75 },
    { file: 'two-rooms.txt', text: twoRoomsText, keys: ['Shift+PageDown'], line: '2 4 4 -0.5 2.5', floor: -0.5 },
    { file: 'crlf.txt', text: crlfText, keys: ['PageUp', 'PageUp', 'PageUp', 'PageDown'], line: '2 4 4 0.75 2.5   # the alcove', floor: 0.75 },
  ];
  for (const { file, text, keys, line, floor } of cases) {
    test(`${keys.join(', ')} on ${file}: the floor aimed at moves, and Save downloads that number changed, no other byte`, async () => {
      const { page } = await open(`?edit&still&map=levels/${file}`);
      assert.equal(await page.title(), `levels/${file} — sectorwalk`);
      const before = await viewerState(page);
      const pictureBefore = await canvasPicture(page);
      for (const key of keys)
        await page.keyboard.press(key);
      assert.equal((await editState(page)).sectors[1].floor, floor);
      assert.equal(await page.title(), `*levels/${file} — sectorwalk`);
      const shown = await status(page);
      assert.equal(shown.counts, '2 sectors, 8 walls');
      assert.equal(shown.lastEdit, `floor of sector 2 to ${floor} · the checks pass`);
      // The level is replaced in place: the eye stays, the picture changes.
      await waitFrames(page, 3);
      const after_ = await viewerState(page);
      assert.deepEqual([after_.x, after_.z, after_.yaw], [before.x, before.z, before.yaw]);
      assert.ok(pictureDifference(pictureBefore, await canvasPicture(page)).meanAbsolute > 0.5, 'the picture did not change');

      const { name, bytes } = await saved(page);
      assert.equal(name, file);
      const eol = text.includes('\r\n') ? '\r\n' : '\n';
      const original = text.split(eol).find((l) => l.startsWith('2 4 4 0.5 2.5'));
      assert.equal(bytes.toString('latin1'), text.replace(`${eol}${original}${eol}`, `${eol}${line}${eol}`));
      assert.equal(await page.title(), `levels/${file} — sectorwalk`);
    });
  }

  test('Ctrl+Z undoes to the original bytes; Ctrl+Shift+Z and Ctrl+Y redo', async () => {
    const { page } = await open('?edit&still&map=levels/crlf.txt');
    await page.keyboard.press('PageUp');
    await page.keyboard.press('PageUp');
    await page.keyboard.press('Control+z');
    assert.equal((await status(page)).lastEdit, 'undo: floor of sector 2 to 0.75 · the checks pass');
    await page.keyboard.press('Control+z');
    assert.equal((await status(page)).lastEdit, 'undo: floor of sector 2 to 0.625 · the checks pass');
    assert.deepEqual((await saved(page)).bytes, Buffer.from(crlfText, 'latin1'));
    assert.equal((await status(page)).lastEdit.startsWith('saved as crlf.txt'), true);
    await page.keyboard.press('Control+Shift+z');
    assert.equal((await editState(page)).sectors[1].floor, 0.625);
    await page.keyboard.press('Control+y');
    assert.equal((await editState(page)).sectors[1].floor, 0.75);
    assert.equal((await status(page)).lastEdit, 'redo: floor of sector 2 to 0.75 · the checks pass');
    await page.keyboard.press('Control+y');  // nothing left to redo
    assert.equal((await status(page)).refused, true);
    assert.equal((await editState(page)).sectors[1].floor, 0.75);
  });

  test('Home sets the start to the eye; keys typed in a field go to the field, not the walk', async () => {
    const { page } = await open('?edit&map=levels/two-rooms.txt');  // time runs: the eye walks
    await page.keyboard.down('w');  // east
    await page.waitForTimeout(300);
    await page.keyboard.up('w');
    await waitFrames(page, 2);
    const eye = await viewerState(page);
    assert.ok(eye.x > 2, `the eye did not walk: ${eye.x}`);
    await page.keyboard.press('Home');
    const start = (await editState(page)).start;
    assert.ok(Math.abs(start.point[0] - eye.x) < 1e-4 && Math.abs(start.point[1] - eye.z) < 1e-4 && start.yaw === 0,
      JSON.stringify(start));

    await page.focus('#start-yaw');
    await page.keyboard.press('ArrowUp');  // the field's own key
    for (const key of ['w', 'w', 'PageUp', 'Tab'])
      await page.keyboard.press(key);
    await waitFrames(page, 3);
    assert.equal((await viewerState(page)).x, eye.x);
    assert.equal((await editState(page)).sectors[1].floor, 0.5);
  });
});

describe('the outline of what the cross aims at', () => {
  test('the alcove\'s east wall, aimed at from the start, is outlined where the eye sees its corners', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.waitForFunction(() => JSON.parse(Module.ccall('sectorwalk_edit_aim', 'string', [], [])).outline.length);
    const eye = await viewerState(page);
    assert.equal(eye.yaw, 0);
    assert.equal(eye.pitch, 0);
    // Looking east (+x) from the eye, right is +z and up +y: a point at
    // (x, y, z) shows at 0.5 + 0.5 (z - ez) / ((x - ex) t a) across and
    // 0.5 - 0.5 (y - ey) / ((x - ex) t) down, t the tangent of half the field of
    // view, a the canvas's width over its height.
    const t = Math.tan((eye.fov * Math.PI) / 360);
    const a = eye.width / eye.height;
    const seen = ([x, y, z]) => [0.5 + (0.5 * (z - eye.z)) / ((x - eye.x) * t * a), 0.5 - (0.5 * (y - eye.y)) / ((x - eye.x) * t)];
    // Wall 5, (6, 0) to (6, 4), from the alcove's floor 0.5 to its ceiling 2.5.
    const expected = [[6, 0.5, 0], [6, 0.5, 4], [6, 2.5, 4], [6, 2.5, 0]].map(seen);
    const { outline } = await page.evaluate(() => JSON.parse(Module.ccall('sectorwalk_edit_aim', 'string', [], [])));
    assert.equal(outline.length, 4, JSON.stringify(outline));
    outline.forEach((p, i) => {
      assert.ok(Math.abs(p[0] - expected[i][0]) < 1e-4 && Math.abs(p[1] - expected[i][1]) < 1e-4,
        `corner ${i}: ${p} against ${expected[i]}`);
    });
    // Drawn over the view: the middle of its bottom edge is lit, the middle of the face is not.
    const lit = await page.evaluate(([bottom, middle]) => {
      const canvas = document.getElementById('aim-outline');
      const ctx = canvas.getContext('2d');
      const at = ([x, y]) => Array.from(ctx.getImageData(Math.round(x * canvas.width), Math.round(y * canvas.height), 1, 1).data);
      return { bottom: at(bottom), middle: at(middle) };
    }, [[(expected[0][0] + expected[1][0]) / 2, expected[0][1]], [(expected[0][0] + expected[1][0]) / 2, (expected[0][1] + expected[3][1]) / 2]]);
    assert.ok(lit.bottom[3] > 128, JSON.stringify(lit));
    assert.equal(lit.middle[3], 0, JSON.stringify(lit));
  });
});

describe('the work kept in the browser', () => {
  test('survives a reload, with its undo, until saved; the page says it restored it', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('PageUp');
    await page.keyboard.press('PageUp');
    await reload(page);
    const kept = await page.evaluate(() => ({
      shown: !document.getElementById('kept').hidden,
      text: document.getElementById('kept-text').textContent,
    }));
    assert.equal(kept.shown, true);
    assert.match(kept.text, /^Restored your unsaved work on levels\/two-rooms\.txt from /);
    assert.equal((await editState(page)).sectors[1].floor, 0.75);
    assert.equal((await editState(page)).modified, true);
    await page.keyboard.press('Control+z');
    assert.equal((await editState(page)).sectors[1].floor, 0.625);
    assert.equal((await status(page)).lastEdit, 'undo: floor of sector 2 to 0.75 · the checks pass',
      'the steps kept carry their labels');
    await page.keyboard.press('Control+z');
    assert.deepEqual((await saved(page)).bytes, Buffer.from(twoRoomsText));
    // The work went between the viewer and the page through its memory, not as files.
    assert.equal(await page.evaluate(() => FS.analyzePath('/transfer').exists), false);
    // Saved: nothing kept, the file as it is on the host.
    await reload(page);
    assert.equal(await page.evaluate(() => document.getElementById('kept').hidden), true);
    assert.equal((await editState(page)).modified, false);
  });

  test('Discard forgets it and gives the map as it opened', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Shift+PageUp');
    await reload(page);
    assert.equal((await editState(page)).sectors[1].floor, 1.5);
    await page.click('#kept-discard');
    await page.waitForFunction(() => document.getElementById('kept').hidden);
    const state = await editState(page);
    assert.equal(state.sectors[1].floor, 0.5);
    assert.equal(state.modified, false);
    assert.equal(await page.evaluate(() => window.localStorage.length), 0);
    await reload(page);
    assert.equal(await page.evaluate(() => document.getElementById('kept').hidden), true);
    assert.equal((await editState(page)).sectors[1].floor, 0.5);
  });

  // What storage may hold under the map's name that is no work the page kept:
  // each opens the map as it is, says the work is damaged, offers Discard alone,
  // and leaves an editor that edits.
  const edited = twoRoomsText.replace('\n2 4 4 0.5 2.5\n', '\n2 4 4 0.75 2.5\n');
  const damagedWork = [
    { what: 'undo a string', stored: JSON.stringify({ text: edited, saved: twoRoomsText, undo: 'abc', redo: [], at: 1 }) },
    { what: 'text a number', stored: JSON.stringify({ text: 5 }) },
    { what: 'saved missing', stored: JSON.stringify({ text: edited, undo: [twoRoomsText], redo: [], at: 1 }) },
    { what: 'a redo step a number', stored: JSON.stringify({ text: edited, saved: twoRoomsText, undo: [], redo: [7], at: 1 }) },
    { what: 'JSON that does not parse', stored: `{"text":${JSON.stringify(edited)},"saved":` },
  ];
  for (const { what, stored } of damagedWork) {
    test(`damaged work (${what}) is named, with Discard, and the map opens as it is`, async () => {
      const { page, watch } = await open('?edit&still&map=levels/two-rooms.txt');
      await page.evaluate((text) => window.localStorage.setItem('sectorwalk-work:levels/two-rooms.txt', text), stored);
      await reload(page);
      assert.deepEqual(watch.errors, []);
      assert.equal(await page.title(), 'levels/two-rooms.txt — sectorwalk');
      const kept = await page.evaluate(() => ({
        shown: !document.getElementById('kept').hidden,
        text: document.getElementById('kept-text').textContent,
        restore: !document.getElementById('kept-restore').hidden,
        discard: !document.getElementById('kept-discard').hidden,
      }));
      assert.deepEqual(kept, { shown: true, restore: false, discard: true,
        text: 'The unsaved work kept for levels/two-rooms.txt is damaged and cannot be restored.' });
      assert.deepEqual(await status(page), { counts: '2 sectors, 8 walls',
        lastEdit: 'the work kept for levels/two-rooms.txt is damaged: Discard it', refused: true });
      const state = await editState(page);
      assert.equal(state.modified, false);
      assert.equal(state.sectors[1].floor, 0.5);

      await page.keyboard.press('PageUp');
      assert.equal((await editState(page)).sectors[1].floor, 0.625);
      assert.equal(await page.title(), '*levels/two-rooms.txt — sectorwalk');
      assert.equal((await status(page)).lastEdit, 'floor of sector 2 to 0.625 · the checks pass');
      await page.click('#kept-discard');
      await page.waitForFunction(() => document.getElementById('kept').hidden);
      assert.equal((await editState(page)).sectors[1].floor, 0.5);
      assert.equal(await page.evaluate(() => window.localStorage.length), 0);
    });
  }

  test('work begun on other bytes than the file has now is offered, not laid over it', async () => {
    site.levels.write('changing.txt', twoRoomsText);
    const { page } = await open('?edit&still&map=levels/changing.txt');
    await page.keyboard.press('PageUp');
    site.levels.write('changing.txt', twoRoomsText.replace('1 0 4 0.0 3.0', '1 0 4 0.0 3.5'));
    await reload(page);
    assert.match(await page.evaluate(() => document.getElementById('kept-text').textContent), /begun on other bytes/);
    assert.deepEqual((await editState(page)).sectors.map((s) => [s.floor, s.ceiling]), [[0, 3.5], [0.5, 2.5]]);
    await page.click('#kept-restore');
    assert.deepEqual((await editState(page)).sectors.map((s) => [s.floor, s.ceiling]), [[0, 3], [0.625, 2.5]]);
  });
});

describe('the plan', () => {
  test('a ceiling typed in the panel has the words, numbers and bytes of sectormap edit and the desktop', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Tab');
    const [x, y] = await onPlan(page, [5, 2]);
    await page.mouse.click(x, y);
    await page.fill('#ceiling', '1234.6927');
    await page.press('#ceiling', 'Enter');
    await page.locator('#ceiling').blur();
    const words = 'ceiling of sector 2 to 1234.6927';
    assert.equal((await status(page)).lastEdit, `${words} · the checks pass`);
    await page.mouse.click(x, y);  // shown again, the field not being typed in
    assert.equal(await page.inputValue('#ceiling'), '1234.6927', 'the panel shows the file\'s number');
    // The same command on the same file from the command line (the desktop's
    // words are the same function's: sectormap_edit_test).
    const file = site.levels.write('two-rooms-copy.txt', twoRoomsText);
    const tool = sectormapEdit(file, ['--dry-run', 'ceiling', '2', '=1234.6927']);
    assert.equal(tool.status, 0, tool.stderr);
    assert.equal(tool.stderr, `${words}\n`);
    assert.equal((await saved(page)).bytes.toString('latin1'), tool.stdout);
  });

  test('a click selects a sector, its floor typed in the panel; a corner dragged moves, snapped to the grid', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => window.sectorwalkEditor.view()), 'plan');
    const [x, y] = await onPlan(page, [5, 2]);
    await page.mouse.click(x, y);
    assert.match(await page.textContent('#selection-heading'), /^Sector 2 /);
    assert.equal(await page.inputValue('#floor'), '0.5');
    await page.fill('#floor', '1');
    await page.press('#floor', 'Enter');
    await page.locator('#floor').blur();
    assert.equal((await editState(page)).sectors[1].floor, 1);

    // The corner at (6, 0) to (7.1, -0.05): on the grid of 1, (7, 0).
    const [fx, fy] = await onPlan(page, [6, 0]);
    const [tx, ty] = await onPlan(page, [7.1, -0.05]);
    await page.mouse.move(fx, fy);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++)
      await page.mouse.move(fx + ((tx - fx) * i) / 5, fy + ((ty - fy) * i) / 5);
    await page.mouse.up();
    assert.match(await page.textContent('#selection-heading'), /^Corner at 7, 0$/);
    const expected = twoRoomsText.replace('\n2 4 4 0.5 2.5\n', '\n2 4 4 1 2.5\n')
      .replace('\n4 0 6 0 0\n6 0 6 4 0\n', '\n4 0 7 0 0\n7 0 6 4 0\n');
    assert.equal((await saved(page)).bytes.toString(), expected);
  });

  // A corner at (4.123456, 0) needs all of a float's digits: written shorter
  // (4.12346), the page would pick a corner no wall ends at, and its drag be refused.
  test('a corner whose number needs every digit is picked where it is and dragged', async () => {
    const fine = 'start 1 2 0\n[SECTOR]\n1 0 4 0 3\n[WALL]\n0 0 4.123456 0 0\n4.123456 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n';
    site.levels.write('fine.txt', fine);
    const { page } = await open('?edit&still&map=levels/fine.txt');
    await page.keyboard.press('Tab');
    assert.deepEqual((await editState(page)).walls[0].p2, [4.123456, 0]);
    const [fx, fy] = await onPlan(page, [4.123456, 0]);
    const [tx, ty] = await onPlan(page, [5.1, -0.05]);
    await page.mouse.move(fx, fy);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++)
      await page.mouse.move(fx + ((tx - fx) * i) / 5, fy + ((ty - fy) * i) / 5);
    await page.mouse.up();
    const shown = await status(page);
    assert.equal(shown.refused, false, JSON.stringify(shown));
    assert.match(await page.textContent('#selection-heading'), /^Corner at 5, 0$/);
    assert.equal((await saved(page)).bytes.toString(), fine.replace(/4\.123456 0/g, '5 0'));
  });

  test('a wall\'s texture chosen by its thumbnail, its step and offset typed, a sector\'s light: the words and text of sectormap edit', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Tab');
    const [x, y] = await onPlan(page, [6, 2]);  // wall 5, the alcove's east wall
    await page.mouse.click(x, y);
    assert.deepEqual(await page.evaluate(() => window.sectorwalkEditor.selection()).then((s) => s.kind), 'wall');
    // The site's palette, by name, each thumbnail its image.
    const palette = readdirSync(path.join(root, 'sources/textures')).filter((f) => f.endsWith('.png'))
      .map((f) => f.slice(0, -4)).sort();
    await page.waitForFunction(() => [...document.querySelectorAll('#thumbnails img')]
      .every((img) => img.complete && img.naturalWidth > 0));
    const thumbnails = await page.locator('#thumbnails button').evaluateAll((all) => all.map((b) => ({
      name: b.dataset.texture, text: b.textContent, width: b.querySelector('img').naturalWidth })));
    assert.deepEqual(thumbnails.map((t) => t.name), palette);
    assert.deepEqual(thumbnails.map((t) => t.text), palette);
    assert.ok(thumbnails.every((t) => t.width > 0), JSON.stringify(thumbnails));

    const file = site.levels.write('two-rooms-surfaces.txt', twoRoomsText);
    const steps = [
      { act: () => page.locator('#thumbnails button[data-texture="tiles"]').click(), edit: ['set', 'wall', '5', 'texture=tiles'] },
      { act: () => page.fill('#wall-upper', 'stone').then(() => page.press('#wall-upper', 'Enter')),
        edit: ['set', 'wall', '5', 'upper=stone'] },
      { act: () => page.fill('#wall-offset', '0.5,0.25').then(() => page.press('#wall-offset', 'Enter')),
        edit: ['set', 'wall', '5', 'offset=0.5,0.25'] },
      { act: () => page.locator('#texture-target input[value="lower"]').check()
        .then(() => page.locator('#thumbnails button[data-texture="metal"]').click()),
        edit: ['set', 'wall', '5', 'lower=metal'] },
    ];
    for (const step of steps) {
      await step.act();
      await page.locator('#panel').click({ position: { x: 5, y: 5 } });  // out of the field
      const tool = sectormapEdit(file, step.edit);
      assert.equal(tool.status, 0, tool.stderr);
      assert.equal((await status(page)).lastEdit.split(' · ')[0], tool.stdout.split('\n')[0]);
    }
    // The palette's image the wall now shows is fetched from the site: no check names it.
    await page.waitForFunction(() => window.sectorwalkPage.texturesFetched >= 2 &&
      ![...document.querySelectorAll('#diagnostics button')].some((b) => b.textContent.includes("'tiles'")))
      .catch(async () => assert.fail(String(await page.locator('#diagnostics').textContent())));
    assert.equal(await page.inputValue('#wall-texture'), 'tiles');
    assert.equal(await page.inputValue('#wall-lower'), 'metal');
    assert.equal(await page.inputValue('#wall-offset'), '0.5,0.25');
    assert.equal((await saved(page)).bytes.toString('latin1'), readFileSync(file, 'latin1'));

    // A sector: its light typed, its ceiling chosen by sight.
    const [sx, sy] = await onPlan(page, [5, 2]);
    await page.mouse.click(sx, sy);
    await page.fill('#light', '0.5');
    await page.press('#light', 'Enter');
    await page.locator('#texture-target input[value="ceiling"]').check();
    await page.locator('#thumbnails button[data-texture="wood"]').click();
    assert.equal((await status(page)).lastEdit.split(' · ')[0], 'ceiling texture of sector 2 to wood');
    assert.match((await saved(page)).bytes.toString('latin1'), /\n2 4 4 0\.5 2\.5 light=0\.5 ceiling=wood\n/);
  });

  test('a diagnostic is the checker\'s line, and choosing it selects what it is about', async () => {
    const warned = twoRoomsText.replace('\n2 4 4 0.5 2.5\n', '\n2 4 4 3 2.5\n');
    const file = site.levels.write('warned.txt', warned);
    const { page } = await open('?edit&still&map=levels/warned.txt');
    const check = sectormapCheck(file);
    const lines = check.stdout.trimEnd().split('\n').map((l) => `levels/${l}`);
    const listed = await page.locator('#diagnostics button').allTextContents();
    assert.deepEqual(listed, lines);
    const sectorLine = listed.findIndex((l) => l.startsWith('levels/warned.txt:6:'));
    assert.ok(sectorLine >= 0, `no diagnostic of the sector line: ${listed}`);
    await page.locator('#diagnostics button').nth(sectorLine).click();
    assert.deepEqual(await page.evaluate(() => window.sectorwalkEditor.selection()), { kind: 'sector', index: 2 });
    assert.match(await page.textContent('#selection-heading'), /^Sector 2 /);
  });

  test('the checks listed are every warning check gives, the fields\' and a texture not found among them, after an edit too', async () => {
    const warned = twoRoomsText.replace('\n1 0 4 0.0 3.0\n', '\n1 0 4 0.0 3.0 floor=stoen light=0,5\n')
      .replace('\n[WALL]\n', '\n[Walls]\n[WALL]\n');
    const file = site.levels.write('stoen.txt', warned);
    // Opened outside the pages checked at the end: the site answers 404 for the
    // image it lacks, which the browser logs as an error.
    const handle = await openPage(site, '?edit&still&map=levels/stoen.txt');
    open_.push(handle);
    const { page } = handle;
    // The folders looked in are the page's own, not the checker's.
    const folders = (line) => line.replace(/\(looked in [^)]*\)/, '(looked in ...)');
    const lines = sectormapCheck(file).stdout.trimEnd().split('\n').map((l) => folders(`levels/${l}`));
    assert.ok(lines.some((l) => l.includes('floor texture \'stoen\' not found')), lines.join('\n'));
    assert.ok(lines.some((l) => l.includes('not a comma')), lines.join('\n'));
    assert.ok(lines.some((l) => l.includes('\'[Walls]\' is not a section header')), lines.join('\n'));
    const listed = async () => (await page.locator('#diagnostics button').allTextContents()).map(folders);
    assert.deepEqual(await listed(), lines);
    const edit = await page.evaluate(() => JSON.parse(Module.ccall('sectorwalk_edit_height', 'string',
      ['number', 'number', 'number'], [2, 0, 0.125])));
    assert.equal(edit.made, true, JSON.stringify(edit));
    assert.deepEqual(edit.report.map(folders), lines);
    assert.deepEqual(await listed(), lines);
  });

  test('a double click splits a wall, past the 128 walls of the designed store too', async () => {
    // A room [0,125] x [0,4] whose south side is 125 walls: 128 walls, all the designed
    // store holds; the level takes a 129th.
    const south = Array.from({ length: 125 }, (_, k) => `${k} 0 ${k + 1} 0 0`);
    const full = ['start 1 2 0', '[SECTOR]', '1 0 128 0 3', '[WALL]', ...south, '125 0 125 4 0', '125 4 0 4 0', '0 4 0 0 0', '']
      .join('\n');
    site.levels.write('full.txt', full);
    site.levels.write('split.txt', twoRoomsText);
    for (const { file, text, at, made, expected } of [
      { file: 'split.txt', text: twoRoomsText, at: [2.2, 4], made: true,
        expected: twoRoomsText.replace('1 0 4 0.0 3.0', '1 0 5 0.0 3.0').replace('2 4 4 0.5 2.5', '2 5 4 0.5 2.5')
          .replace('\n4 4 0 4 0\n', '\n4 4 2 4 0\n2 4 0 4 0\n') },
      { file: 'full.txt', text: full, at: [60.3, 4], made: true,
        expected: full.replace('1 0 128 0 3', '1 0 129 0 3').replace('\n125 4 0 4 0\n', '\n125 4 60 4 0\n60 4 0 4 0\n') },
    ]) {
      const { page } = await open(`?edit&still&map=levels/${file}`);
      await page.keyboard.press('Tab');
      const [x, y] = await onPlan(page, at);
      await page.mouse.dblclick(x, y);
      const shown = await status(page);
      assert.equal(shown.refused, !made, JSON.stringify(shown));
      assert.equal((await editState(page)).modified, made);
      assert.equal((await saved(page)).bytes.toString(), expected);
      assert.equal(text === expected, !made);
    }
  });

  test('N, clicks and Enter draw a new sector with the selected one\'s heights, its side on a wall an opening; undo gives the bytes back', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Tab');
    const [sx, sy] = await onPlan(page, [5, 2]);
    await page.mouse.click(sx, sy);  // the alcove: heights 0.5 and 2.5
    await zoomOut(page, [sx, sy]);
    assert.equal((await status(page)).counts, '2 sectors, 8 walls');
    await page.keyboard.press('n');
    // North of the room, off the grid of 1 by a little: (0, -1), (4, -1), (4, 0), (0, 0).
    for (const p of [[-0.2, -0.9], [4.3, -1.1], [3.8, 0.2], [0.1, -0.1]]) {
      const [x, y] = await onPlan(page, p);
      await page.mouse.click(x, y);
    }
    assert.equal((await editState(page)).modified, false, 'a click while drawing is no edit');
    await page.keyboard.press('Enter');
    const shown = await status(page);
    assert.equal(shown.refused, false, JSON.stringify(shown));
    assert.equal(shown.counts, '3 sectors, 12 walls');
    assert.match(await page.textContent('#selection-heading'), /^Sector 3 \(walls 8 to 11\)/);
    // The room's north wall (0,0)-(4,0) opens into sector 3, whose south side
    // (4,0)-(0,0) opens back into the room.
    const expected = twoRoomsText.replace('\n2 4 4 0.5 2.5\n', '\n2 4 4 0.5 2.5\n3 8 4 0.5 2.5\n')
      .replace('\n0 0 4 0 0\n', '\n0 0 4 0 3\n') + '0 -1 4 -1 0\n4 -1 4 0 0\n4 0 0 0 1\n0 0 0 -1 0\n';
    assert.equal((await saved(page)).bytes.toString(), expected);
    await page.keyboard.press('Control+z');
    assert.equal((await saved(page)).bytes.toString(), twoRoomsText);
    assert.equal((await status(page)).counts, '2 sectors, 8 walls');
  });

  test('N again while drawing starts a hole: a room with a pillar, cut into sectors of one group, one step of undo', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Tab');
    await zoomOut(page, await onPlan(page, [5, 2]));
    await page.keyboard.press('g');  // the grid of 0.5
    await page.keyboard.press('n');
    // North of the room: (0, -2) to (4, 0), a pillar (1, -1.5) to (3, -0.5) in it.
    for (const p of [[0, -2], [4, -2], [4, 0], [0, 0]]) {
      const [x, y] = await onPlan(page, p);
      await page.mouse.click(x, y);
    }
    await page.keyboard.press('n');
    for (const p of [[1, -1.5], [3, -1.5], [3, -0.5], [1, -0.5]]) {
      const [x, y] = await onPlan(page, p);
      await page.mouse.click(x, y);
    }
    assert.deepEqual(await page.evaluate(() => window.sectorwalkEditor.drawnRings()), [[[0, -2], [4, -2], [4, 0], [0, 0]]]);
    await page.keyboard.press('Enter');
    const shown = await status(page);
    assert.equal(shown.refused, false, JSON.stringify(shown));
    assert.match(shown.lastEdit, /new sectors 3, 4, 5 and 6, group 1/);
    assert.equal(shown.counts, '6 sectors, 24 walls');
    // The bytes sectormap edit gives for sector 0,-2 4,-2 4,0 0,0 --hole 1,-1.5 3,-1.5 3,-0.5 1,-0.5.
    const expected = twoRoomsText
      .replace('\n2 4 4 0.5 2.5\n', '\n2 4 4 0.5 2.5\n3 8 4 0 3 group=1\n4 12 4 0 3 group=1\n5 16 4 0 3 group=1\n6 20 4 0 3 group=1\n')
      .replace('\n0 0 4 0 0\n', '\n0 0 4 0 4\n') +
      '1 -1.5 1 -0.5 0\n1 -0.5 0 0 4\n0 0 0 -2 0\n0 -2 1 -1.5 6\n4 0 0 0 1\n0 0 1 -0.5 3\n1 -0.5 3 -0.5 0\n3 -0.5 4 0 5\n' +
      '4 -2 4 0 0\n4 0 3 -0.5 4\n3 -0.5 3 -1.5 0\n3 -1.5 4 -2 6\n0 -2 4 -2 0\n4 -2 3 -1.5 5\n3 -1.5 1 -1.5 0\n1 -1.5 0 -2 3\n';
    assert.equal((await saved(page)).bytes.toString(), expected);
    await page.keyboard.press('Control+z');
    assert.equal((await saved(page)).bytes.toString(), twoRoomsText);
  });

  test('O and the panel\'s button close the selected opening and open it again, both sides', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Tab');
    const [x, y] = await onPlan(page, [3.95, 2]);
    await page.mouse.click(x, y);
    assert.equal((await page.evaluate(() => window.sectorwalkEditor.selection())).kind, 'wall');
    await page.keyboard.press('o');
    const shown = await status(page);
    assert.equal(shown.refused, false, JSON.stringify(shown));
    assert.match(shown.lastEdit, /wall 1 and wall 7: closed/);
    const closed = twoRoomsText.replace('\n4 0 4 4 2\n', '\n4 0 4 4 0\n').replace('\n4 4 4 0 1\n', '\n4 4 4 0 0\n');
    assert.equal((await saved(page)).bytes.toString(), closed);
    await page.click('#wall-toggle');
    assert.match((await status(page)).lastEdit, /wall 1 and wall 7: opened/);
    assert.equal((await saved(page)).bytes.toString(), twoRoomsText);
  });

  test('Escape while drawing draws nothing; the clicks made select nothing', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Tab');
    await zoomOut(page, await onPlan(page, [5, 2]));
    await page.keyboard.press('n');
    for (const p of [[0, -1], [4, -1], [4, 0]]) {
      const [x, y] = await onPlan(page, p);
      await page.mouse.click(x, y);
    }
    assert.deepEqual(await page.evaluate(() => window.sectorwalkEditor.drawn()), [[0, -1], [4, -1], [4, 0]]);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.sectorwalkEditor.drawn()), null);
    await page.keyboard.press('Enter');
    const state = await editState(page);
    assert.equal(state.sectors.length, 2);
    assert.equal(state.canUndo, false);
    assert.deepEqual(await page.evaluate(() => window.sectorwalkEditor.selection()), { kind: 'none' });
  });

  test('the wheel over the start arrow turns it 15 degrees a notch, forward adding; elsewhere it zooms', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('Tab');
    const [x, y] = await onPlan(page, [1.5, 3]);  // the start, looking east (yaw 0)
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -200);  // two notches forward
    await page.waitForFunction(() => !document.getElementById('undo').disabled);
    assert.equal((await editState(page)).start.yaw, 30);
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => JSON.parse(Module.ccall('sectorwalk_edit_state', 'string', [], [])).start.yaw !== 30);
    assert.equal((await editState(page)).start.yaw, 15);
    assert.equal((await saved(page)).bytes.toString(), twoRoomsText.replace('\nstart 1.5 3 0 ', '\nstart 1.5 3 15 '));

    // Over the room, away from the start: the plan zooms, the start stays.
    const [rx, ry] = await onPlan(page, [3, 1]);
    await page.mouse.move(rx, ry);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(([px, py]) => {
      const [qx, qy] = window.sectorwalkEditor.toWindow([1.5, 3]);
      return qx !== px || qy !== py;
    }, [x, y]);
    assert.equal((await editState(page)).start.yaw, 15);
  });
});

describe('a level that travels as a link', () => {
  test('Share gives a link to the page that opens the same level on a fresh page', async () => {
    const { page, watch } = await open('?edit&still&map=levels/two-rooms.txt');
    const link = await share(page);
    assert.ok(link.startsWith(`${site.url}#map=`), link);
    assert.ok(link.endsWith('&name=two-rooms.txt'), link);
    assert.match((await status(page)).lastEdit, /^the link \(\d+ characters\) is (on the clipboard|in the box)/);
    const data = new URLSearchParams(new URL(link).hash.slice(1)).get('map');
    assert.equal(inflateRawSync(Buffer.from(data, 'base64url')).toString(), twoRoomsText);

    const viewer = await open(opening(link, '?still'));
    assert.deepEqual(await lastReport(viewer.page), { text: 'two-rooms.txt: 2 sectors, 8 walls', refused: false, visible: true });
    const native = nativeScreenshot(path.join(site.levels.dir, 'two-rooms.png'), [path.join(root, 'docs/two-rooms.txt')]);
    assertSamePicture(await canvasPicture(viewer.page), native, 'the shared link against the map file');
    // The map never left the browser: no request carries it.
    for (const url of [...watch.requests, ...viewer.watch.requests])
      assert.ok(!url.includes(data.slice(0, 24)) && !url.includes('#'), `the map was sent: ${url}`);

    // With ?edit, the link's map is the document, under the link's name.
    const edited = await open(opening(link, '?edit&still'));
    const state = await editState(edited.page);
    assert.equal(state.name, 'two-rooms.txt');
    assert.deepEqual((await saved(edited.page)).bytes, Buffer.from(twoRoomsText));
  });

  test('a link carries the edits made', async () => {
    const { page } = await open('?edit&still&map=levels/two-rooms.txt');
    await page.keyboard.press('PageUp');
    const edited = await open(opening(await share(page), '?edit&still'));
    assert.equal((await editState(edited.page)).sectors[1].floor, 0.625);
  });

  const refusedText = twoRoomsText.replace('\n0 0 4 0 0\n', '\n0 0 4 0\n');
  const damaged = [
    { what: 'not base64url', fragment: '#map=PU7B*SgMx&name=x.txt', reason: 'not base64url' },
    { what: 'a cut base64url', fragment: '#map=PU7BS&name=x.txt', reason: 'not base64url' },
    { what: 'not raw deflate', fragment: `#map=${Buffer.from([0xff, 0xfe, 0xfd, 0xfc]).toString('base64url')}&name=x.txt`, reason: 'not raw deflate' },
    { what: 'deflate cut short', fragment: `#map=${deflateRawSync(Buffer.from(twoRoomsText)).subarray(0, 60).toString('base64url')}&name=x.txt`, reason: 'not raw deflate' },
    { what: 'not text', fragment: `#map=${deflateRawSync(Buffer.from('[SECTOR]\n1 0 4 0 3\0\x01\n')).toString('base64url')}&name=x.txt`, reason: 'not text' },
    { what: 'empty', fragment: '#map=&name=x.txt', reason: 'it carries no map' },
    { what: 'too long inflated', fragment: `#map=${deflateRawSync(Buffer.alloc((1 << 20) + 1, 0x20)).toString('base64url')}&name=x.txt`, reason: 'its map is longer than 1048576 bytes' },
  ];
  for (const { what, fragment, reason } of damaged) {
    test(`a damaged link (${what}) is named on the page and never run`, async () => {
      const { page } = await open(`?still${fragment}`);
      assert.deepEqual(await lastReport(page), { text: `x.txt: cannot open the map in the link (${reason})`, refused: true, visible: true });
      assert.equal((await viewerState(page)).sectors, 15);
    });
  }

  // A map is text with the control bytes a text file holds (a tab between fields,
  // CR line ends, a vertical tab or form feed in a comment), and Share makes links
  // of such maps; NUL and DEL are no text.
  const controlBytes = [
    { what: 'tab', text: twoRoomsText.replace('\n1 0 4 0.0 3.0\n', '\n1\t0 4 0.0 3.0\n'), taken: true },
    { what: 'CR', text: twoRoomsText.replace(/\n/g, '\r\n'), taken: true },
    { what: 'vertical tab', text: `# a\vcomment\n${twoRoomsText}`, taken: true },
    { what: 'form feed', text: `# a\fcomment\n${twoRoomsText}`, taken: true },
    { what: 'NUL', text: `# a\0comment\n${twoRoomsText}`, taken: false },
    { what: 'DEL', text: `# a\x7fcomment\n${twoRoomsText}`, taken: false },
  ];
  for (const { what, text, taken } of controlBytes) {
    test(`a link of a map holding a ${what} is ${taken ? 'opened' : 'refused as not text'}`, async () => {
      const { page } = await open(`?still#map=${deflateRawSync(Buffer.from(text)).toString('base64url')}&name=x.txt`);
      if (taken) {
        assert.deepEqual(await lastReport(page), { text: 'x.txt: 2 sectors, 8 walls', refused: false, visible: true });
        assert.equal((await viewerState(page)).sectors, 2);
      } else {
        assert.deepEqual(await lastReport(page), { text: 'x.txt: cannot open the map in the link (not text)', refused: true, visible: true });
        assert.equal((await viewerState(page)).sectors, 15);
      }
    });
  }

  test('a link\'s map goes through the loader\'s checks as a file does', async () => {
    const { page } = await open(`?still#map=${deflateRawSync(Buffer.from(refusedText)).toString('base64url')}&name=broken.txt`);
    const check = sectormapCheck(site.levels.write('broken.txt', refusedText));
    assert.equal(check.status, 1);
    assert.deepEqual(await lastReport(page), { text: check.stdout.trimEnd(), refused: true, visible: true });
    assert.equal((await viewerState(page)).sectors, 15);
  });

  test('a link holds the map\'s text only: a texture of the author\'s own is named as not on this site, and the checks list it', async () => {
    // The room's floor and the alcove's east wall name the author's own mosaic;
    // the room's ceiling names stone, of the site's palette.
    const text = twoRoomsText.replace('\n1 0 4 0.0 3.0\n', '\n1 0 4 0.0 3.0  floor=mosaic ceiling=stone\n')
      .replace('\n6 0 6 4 0\n', '\n6 0 6 4 0  texture=mosaic\n');
    const fragment = `#map=${deflateRawSync(Buffer.from(text)).toString('base64url')}&name=mosaic.txt`;
    const lacking = [
      'mosaic.txt:5: warning: sector 1: floor texture \'mosaic\' not found: mosaic.png is not on this site',
      'mosaic.txt:13: warning: wall 5: texture \'mosaic\' not found: mosaic.png is not on this site',
    ];
    const report = [...lacking, 'mosaic.txt: 2 sectors, 8 walls',
      'mosaic.txt: a link holds the map\'s text only, not the textures beside it'].join('\n');
    const fetched = (page, n) => page.waitForFunction((k) => window.sectorwalkPage.texturesFetched >= k, n);

    const { page, watch } = await open(`?edit&still${fragment}`);
    await fetched(page, 1);
    assert.deepEqual(await lastReport(page), { text: report, refused: false, visible: true });
    assert.deepEqual(await page.locator('#diagnostics button').allTextContents(), lacking);
    // Stone from the palette, mosaic asked of no folder: the site has none for a link.
    assert.ok(watch.requests.includes(`${site.url}sources/textures/stone.png`), watch.requests.join('\n'));
    assert.deepEqual(watch.requests.filter((url) => /mosaic|\/maps\//.test(url)), []);
    // An edit keeps the list; Discard of the work kept opens the link's map as it came.
    await page.keyboard.press('PageUp');
    assert.deepEqual(await page.locator('#diagnostics button').allTextContents(), lacking);
    await reload(page);
    assert.equal((await editState(page)).sectors[1].floor, 0.625);
    const reports = await page.evaluate(() => window.sectorwalkPage.reports.length);
    await page.click('#kept-discard');
    await page.waitForFunction((n) => window.sectorwalkPage.reports.length > n, reports);
    assert.equal((await editState(page)).sectors[1].floor, 0.5);
    assert.deepEqual(await lastReport(page), { text: report, refused: false, visible: true });
    assert.deepEqual(await page.locator('#diagnostics button').allTextContents(), lacking);

    // In the viewer alone, and pasted into an open page, the same report.
    const viewer = await open(`?still${fragment}`);
    await fetched(viewer.page, 1);
    assert.deepEqual(await lastReport(viewer.page), { text: report, refused: false, visible: true });
    const pasted = await open('?still');
    const before = await pasted.page.evaluate(() => window.sectorwalkPage.texturesFetched);
    await pasted.page.evaluate((hash) => { window.location.hash = hash; }, fragment);
    await fetched(pasted.page, before + 1);
    assert.deepEqual(await lastReport(pasted.page), { text: report, refused: false, visible: true });
  });

  test('a link pasted into an open page opens its map', async () => {
    const { page } = await open('?still');
    await page.evaluate((data) => { window.location.hash = `map=${data}&name=pasted.txt`; },
      deflateRawSync(Buffer.from(twoRoomsText)).toString('base64url'));
    await page.waitForFunction(() => window.sectorwalkPage.state().sectors === 2);
    assert.equal((await lastReport(page)).text, 'pasted.txt: 2 sectors, 8 walls');
  });

  test('a map too long for a link: Share says so instead', async () => {
    // Random text does not compress: 12,000 bytes of it need a link of about 16,000 characters.
    const long = `# ${randomBytes(9000).toString('base64')}\n${twoRoomsText}`;
    site.levels.write('long.txt', long);
    const { page } = await open('?edit&still&map=levels/long.txt');
    assert.equal(await share(page), null);
    const shown = await status(page);
    assert.equal(shown.refused, true);
    assert.match(shown.lastEdit,
      /^not shared: levels\/long\.txt would need a link of \d{5} characters, and a link carries at most 8000; Save it and send the file instead$/);
  });

  test('the sample link of docs/web-editor.md carries the shipped level, and shows its first picture', async () => {
    const doc = readFileSync(path.join(root, 'docs/web-editor.md'), 'utf8');
    const sample = doc.match(/https?:\/\/\S*#map=[A-Za-z0-9_-]+&name=map\.txt/);
    assert.ok(sample, 'no sample link in docs/web-editor.md');
    const fragment = new URL(sample[0]).hash;
    const data = new URLSearchParams(fragment.slice(1)).get('map');
    assert.deepEqual(inflateRawSync(Buffer.from(data, 'base64url')), shippedBytes);
    const { page } = await open(`?still${fragment}`);
    assert.equal((await lastReport(page)).refused, false);
    const native = nativeScreenshot(path.join(site.levels.dir, 'shipped.png'));
    assertSamePicture(await canvasPicture(page), native, 'the sample link against the shipped map');
  });

  test('the page\'s own Share of the shipped level (the picture and link of docs/web-editor.md)', async () => {
    const { page } = await open('?edit&still');
    const link = await share(page);
    const data = new URLSearchParams(new URL(link).hash.slice(1)).get('map');
    assert.deepEqual(inflateRawSync(Buffer.from(data, 'base64url')), shippedBytes);
    assert.ok(link.length < 8000);
    if (process.env.SECTORWALK_SHOT_DIR) {
      const dir = process.env.SECTORWALK_SHOT_DIR;
      writeFileSync(path.join(dir, 'web-editor-link.txt'), `${link.replace(site.url, 'http://127.0.0.1:8080/')}\n`);
      await page.keyboard.press('Tab');
      const [x, y] = await onPlan(page, [-5, 1]);  // the corridor
      await page.mouse.click(x, y);
      await page.screenshot({ path: path.join(dir, 'web-editor.png') });
    }
  });
});

describe('every page opened above', () => {
  test('asked only its own host for anything and raised no uncaught error', () => {
    assert.ok(pages.length > 10);
    for (const { query, watch } of pages) {
      const elsewhere = watch.requests.filter((url) => new URL(url).origin !== new URL(site.url).origin);
      assert.deepEqual(elsewhere, [], `${query}: requests to other hosts`);
      assert.deepEqual(watch.errors, [], `${query}: uncaught errors`);
      assert.deepEqual(watch.console.filter((m) => m.type === 'error'), [], `${query}: console errors`);
    }
  });
});
