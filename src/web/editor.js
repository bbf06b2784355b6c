// The editor in the page (index.html?edit): the plan, the selection's numbers,
// the checker's diagnostics, the status line, Save and Share, beside the viewer's
// canvas, and the desktop editor's keys in the 3-D view.
//
// The document lives in the viewer (the edit model, through the sectorwalk_edit_*
// functions of web_main.cpp): every edit goes through it, and the level it gives
// replaces the one drawn, the eye staying where it is. The page keeps the work
// (the text and its undo and redo) in the browser's storage under the map's name
// after every change, until it is saved or discarded, and offers it back when the
// same map opens again. Texts cross between the viewer and the page through the
// viewer's memory, byte for byte (sectorwalk_edit_work...), never as files; the
// status line shows the command layer's words (core/edit_command.h), as the
// desktop's does.
//
// window.sectorwalkEditor: start(page) once, before the viewer runs (its keys
// come before the viewer's); opened() after every map the viewer takes.
'use strict';

(function () {
  const kStoragePrefix = 'sectorwalk-work:';  // localStorage key: this, then the map's name
  const kPickReachPixels = 8;                 // how near the pointer a corner, wall or start is picked
  const kDragPixels = 3;                      // a press that moves less is a click
  const kFitMarginPixels = 40;                // on each side, clear of the hint bar
  const kZoomPerNotch = 1.15;
  const kGrids = [1, 0.5, 0.25, 0.125];       // map units, as the edit model's grids
  const kNotchPixels = 100;                   // a wheel notch, in pixels
  const kMinGridPixels = 8;                   // finer grid lines than this are not drawn
  const kStepSmall = 0.125;                   // world units: PageUp / PageDown
  const kStepLarge = 1;                       // with Shift
  const kStartTurnPerNotch = 15;              // degrees the wheel turns the start arrow

  let page = null;      // what page.js gives: show, loadBytes, canvas, fetchTextures
  let view = '3d';      // '3d' or 'plan'
  let doc = null;       // the viewer's sectorwalk_edit_state()
  let selection = { kind: 'none' };  // { kind: 'sector'|'wall'|'corner'|'start', index, corner }
  let gridIndex = 0;
  let lastEdit = '';    // the status line's report of the last edit
  let lastRefused = false;
  let original = null;  // { name, bytes, linked } as the map opened, before any kept work
  let kept = null;      // work found in storage for this map, not yet restored
  const plan = { center: [0, 0], scale: 40, fitted: false };
  let drag = null;      // the press on the plan being followed
  let drawn = null;     // while drawing a new sector (N): its corners so far, on the grid
  let drawnRings = [];  // while drawing: the outline and holes done (N again starts a hole)

  const $ = (id) => document.getElementById(id);

  function call(name, types = [], args = []) {
    return JSON.parse(Module.ccall(name, 'string', types, args));
  }

  // Bytes as a string of one character a byte, and back: storage holds strings,
  // and this keeps any byte the author wrote.
  function bytesToBinary(bytes) {
    let out = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return out;
  }
  function binaryToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++)
      bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }

  // The viewer's memory, as it is now (it grows with a map, and the view with it).
  const heap = () => Module.HEAPU8 || HEAPU8;

  // A part of the work the viewer holds (0 the text, 1 the saved text, 2 an undo
  // step, 3 a redo step), read out of its memory as a binary string.
  function workPart(which, index = 0) {
    const at = Module.ccall('sectorwalk_edit_work_bytes', 'number', ['number', 'number'], [which, index]);
    const size = Module.ccall('sectorwalk_edit_work_size', 'number', ['number', 'number'], [which, index]);
    return bytesToBinary(heap().subarray(at, at + size));
  }

  // The document's text and history, as binary strings, with the labels of its steps.
  function documentWork() {
    const counts = call('sectorwalk_edit_work');
    const work = {
      text: workPart(0),
      saved: workPart(1),
      undo: Array.from({ length: counts.undo }, (_, i) => workPart(2, i)),
      redo: Array.from({ length: counts.redo }, (_, i) => workPart(3, i)),
      undoLabels: counts.undoLabels,
      redoLabels: counts.redoLabels,
    };
    Module.ccall('sectorwalk_edit_work_clear', null, [], []);
    return work;
  }

  function restoreWork(name, work) {
    Module.ccall('sectorwalk_edit_work_clear', null, [], []);
    const put = (which, text, label = '') => {
      const at = Module.ccall('sectorwalk_edit_work_add', 'number', ['number', 'number', 'string'],
        [which, text.length, label]);
      heap().set(binaryToBytes(text), at);
    };
    put(0, work.text);
    put(1, work.saved);
    work.undo.forEach((text, i) => put(2, text, (work.undoLabels || [])[i] || ''));
    work.redo.forEach((text, i) => put(3, text, (work.redoLabels || [])[i] || ''));
    return Module.ccall('sectorwalk_edit_restore', 'number', ['string'], [name]) === 1;
  }

  function storageKey(name) {
    return kStoragePrefix + name;
  }

  // The work as keepWork stores it: the text, the saved text, and the undo and redo
  // texts, all strings; and when it was kept (ms since 1970), if known.
  function isWork(work) {
    const strings = (list) => Array.isArray(list) && list.every((text) => typeof text === 'string');
    return work !== null && typeof work === 'object' && typeof work.text === 'string' &&
      typeof work.saved === 'string' && strings(work.undo) && strings(work.redo);
  }

  // The work kept under the map's name: null when there is none (or storage is
  // refused, as in private mode), 'damaged' when what is there is not work.
  function readKept(name) {
    let text = null;
    try {
      text = window.localStorage.getItem(storageKey(name));
    } catch (error) {
      return null;
    }
    if (text === null)
      return null;
    try {
      const work = JSON.parse(text);
      return isWork(work) ? work : 'damaged';
    } catch (error) {
      return 'damaged';
    }
  }

  // " from DATE" for work kept at a known time, else nothing.
  function keptWhen(work) {
    return Number.isFinite(work.at) ? ` from ${new Date(work.at).toLocaleString()}` : '';
  }

  function forget(name) {
    try {
      window.localStorage.removeItem(storageKey(name));
    } catch (error) {
      // storage refused: there is nothing to forget
    }
  }

  // The work kept under the map's name after every change; when storage is full,
  // the oldest undo steps go first, and the status line says so.
  function keepWork() {
    if (!doc || !doc.loaded)
      return;
    const work = documentWork();
    if (!work.undo.length && !work.redo.length && work.text === work.saved) {
      forget(doc.name);
      return;
    }
    for (;;) {
      try {
        window.localStorage.setItem(storageKey(doc.name), JSON.stringify({ ...work, at: Date.now() }));
        return;
      } catch (error) {
        if (work.undo.length === 0) {
          lastEdit += ' · the browser would not keep this work: Save it';
          return;
        }
        const dropped = Math.max(1, Math.floor(work.undo.length / 4));
        work.undo.splice(0, dropped);
        work.undoLabels.splice(0, dropped);
      }
    }
  }

  function refresh() {
    doc = call('sectorwalk_edit_state');
    document.title = `${doc.modified ? '*' : ''}${doc.name} — sectorwalk`;
    if (!validSelection())
      selection = { kind: 'none' };
    showPanel();
    drawPlan();
  }

  function validSelection() {
    if (selection.kind === 'sector')
      return selection.index >= 1 && selection.index <= doc.sectors.length;
    if (selection.kind === 'wall')
      return selection.index < doc.walls.length;
    if (selection.kind === 'corner')
      return doc.walls.some((w) => same(w.p1, selection.corner) || same(w.p2, selection.corner));
    return true;
  }

  const same = (a, b) => a[0] === b[0] && a[1] === b[1];

  // An edit's answer on the status line, the work kept, everything shown again.
  function edited(answer) {
    lastRefused = answer.refused;
    if (answer.made)
      lastEdit = answer.what + (answer.report.length ? ` · ${answer.report.length} to check` : ' · the checks pass') +
        (answer.note ? ` · ${answer.note}` : '');
    else if (answer.refused)
      lastEdit = `not made: ${answer.reason}`;
    else
      lastEdit = answer.what;
    refresh();
    if (answer.made)
      keepWork();
    showStatus();
  }

  function edit(name, types, args) {
    edited(call(name, types, args));
  }

  const undo = () => edit('sectorwalk_edit_undo');
  const redo = () => edit('sectorwalk_edit_redo');

  // Save: the document's bytes downloaded under the map's name; the work kept is
  // forgotten, as the document is saved.
  function save() {
    const bytes = binaryToBytes(documentWork().text);
    const answer = call('sectorwalk_edit_save');
    if (!answer.made) {
      lastEdit = `not saved: ${answer.reason}`;
      lastRefused = true;
      showStatus();
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = window.sectorwalkLink.fileName(doc.name, 'map.txt');
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
    forget(doc.name);
    lastEdit = `saved as ${link.download} (${bytes.length} bytes)`;
    lastRefused = false;
    refresh();
    showStatus();
  }

  // Share: a link carrying the map, shown and put on the clipboard; a map too long
  // for a link says so instead.
  async function share() {
    const box = $('share-link');
    const text = binaryToBytes(documentWork().text);
    const { encode, linkTo, kLongestLink } = window.sectorwalkLink;
    const link = linkTo(window.location.href, await encode(text), doc.name);
    if (link.length > kLongestLink) {
      box.hidden = true;
      box.value = '';
      lastEdit = `not shared: ${doc.name} would need a link of ${link.length} characters, and a link carries at most ` +
        `${kLongestLink}; Save it and send the file instead`;
      lastRefused = true;
      showStatus();
      return;
    }
    box.value = link;
    box.hidden = false;
    box.select();
    lastRefused = false;
    try {
      await navigator.clipboard.writeText(link);
      lastEdit = `the link (${link.length} characters) is on the clipboard`;
    } catch (error) {
      lastEdit = `the link (${link.length} characters) is in the box: copy it from there`;
    }
    showStatus();
  }

  function showStatus() {
    $('counts').textContent = doc && doc.loaded ? doc.counts : 'the map does not load: fix its errors first';
    const last = $('last-edit');
    last.textContent = lastEdit;
    last.classList.toggle('refused', lastRefused);
  }

  // The map opened (the first picture, or a map dropped, chosen or linked): its
  // kept work restored when it was begun on these very bytes, else offered.
  function opened() {
    doc = call('sectorwalk_edit_state');
    const work = documentWork();
    original = { name: doc.name, bytes: binaryToBytes(work.text), linked: doc.linked };
    selection = { kind: 'none' };
    plan.fitted = false;
    lastEdit = '';
    lastRefused = false;
    kept = readKept(doc.name);
    if (kept === 'damaged') {
      // Not work this page kept, or no longer whole: the map opens as it is, and
      // the damaged work stays until it is discarded or new work is kept.
      kept = null;
      showKept(`The unsaved work kept for ${doc.name} is damaged and cannot be restored.`, false);
      lastEdit = `the work kept for ${doc.name} is damaged: Discard it`;
      lastRefused = true;
    } else if (kept && kept.saved === work.text && restoreWork(doc.name, kept)) {
      showKept(`Restored your unsaved work on ${doc.name}${keptWhen(kept)}.`, false);
      kept = null;
    } else if (kept) {
      showKept(`You have unsaved work on ${doc.name}${keptWhen(kept)}, begun on other ` +
        'bytes than the file has now.', true);
    } else {
      $('kept').hidden = true;
    }
    refresh();
    showStatus();
  }

  function showKept(text, offer) {
    $('kept-text').textContent = text;
    $('kept-restore').hidden = !offer;
    $('kept').hidden = false;
  }

  // Discard: the kept work forgotten, the map as it opened.
  function discard() {
    const name = doc.name;
    forget(name);
    kept = null;
    $('kept').hidden = true;
    if (original && original.name === name)
      page.loadBytes(original.bytes, name, original.linked);
  }

  function restoreOffered() {
    if (!kept)
      return;
    const work = kept;
    kept = null;
    $('kept').hidden = true;
    if (restoreWork(doc.name, work)) {
      lastEdit = `restored your work${keptWhen(work)}`;
      lastRefused = false;
    } else {
      lastEdit = 'the kept work does not load: Discard it';
      lastRefused = true;
    }
    refresh();
    showStatus();
  }

  // The panel: the selection's numbers, the start's, the diagnostics.
  function showPanel() {
    const heading = $('selection-heading');
    const sectorFields = $('sector-fields');
    const cornerFields = $('corner-fields');
    sectorFields.hidden = true;
    cornerFields.hidden = true;
    $('wall-fields').hidden = true;
    let sector = 0;
    if (selection.kind === 'sector') {
      sector = selection.index;
      heading.textContent = `Sector ${sector} (walls ${doc.sectors[sector - 1].wallStart} to ` +
        `${doc.sectors[sector - 1].wallStart + doc.sectors[sector - 1].wallCount - 1})`;
    } else if (selection.kind === 'wall') {
      const wall = doc.walls[selection.index];
      sector = wall.sector;
      heading.textContent = `Wall ${selection.index}: ${wall.p1.join(', ')} to ${wall.p2.join(', ')}, ` +
        (wall.portal ? `an opening into sector ${wall.portal}` : 'solid') + (sector ? `, of sector ${sector}` : '');
      $('wall-fields').hidden = false;
      $('wall-toggle').textContent = wall.portal ? 'Make solid (O)' : 'Open (O)';
    } else if (selection.kind === 'corner') {
      heading.textContent = `Corner at ${selection.corner.join(', ')}`;
      cornerFields.hidden = false;
      setField('corner-x', selection.corner[0]);
      setField('corner-y', selection.corner[1]);
    } else if (selection.kind === 'start') {
      heading.textContent = 'The start';
    } else {
      heading.textContent = 'Nothing selected: click the plan (Tab)';
    }
    showSurfaces();
    if (sector) {
      sectorFields.hidden = false;
      $('sector-fields').dataset.sector = String(sector);
      setField('floor', doc.sectors[sector - 1].floor);
      setField('ceiling', doc.sectors[sector - 1].ceiling);
    }
    setField('start-x', doc.start.point[0]);
    setField('start-y', doc.start.point[1]);
    setField('start-yaw', doc.start.yaw);
    $('grid').value = String(kGrids[gridIndex]);
    $('undo').disabled = !doc.canUndo;
    $('redo').disabled = !doc.canRedo;

    const list = $('diagnostics');
    list.textContent = '';
    for (const d of doc.diagnostics) {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = d.text;
      button.className = d.error ? 'error' : 'warning';
      button.disabled = d.kind === 'none';
      button.addEventListener('click', () => {
        selection = d.kind === 'none' ? { kind: 'none' } : { kind: d.kind, index: d.index };
        refresh();
      });
      item.appendChild(button);
      list.appendChild(item);
    }
    if (!doc.diagnostics.length) {
      const item = document.createElement('li');
      item.textContent = 'The checks pass.';
      list.appendChild(item);
    }
  }

  // The panel's surfaces: the selected sector's or wall's texture names, light and
  // offsets, and the level's textures as thumbnails with their names (its own
  // folder's first, then the site's palette); a click on one names the surface
  // chosen above them. Each change is the field's command, as a typed one is.
  const kTextureKeys = { sector: ['floor', 'ceiling'], wall: ['texture', 'upper', 'lower'] };
  const textureKey = { sector: 'floor', wall: 'texture' };
  let catalogText = '';  // sectorwalk_texture_catalog() as the thumbnails show it

  function surfaceLine() {
    if (selection.kind === 'sector')
      return { kind: 'sector', line: 0, index: selection.index };
    if (selection.kind === 'wall')
      return { kind: 'wall', line: 1, index: selection.index };
    return null;
  }

  function showSurfaces() {
    const target = surfaceLine();
    $('surface-fields').hidden = !target;
    if (!target)
      return;
    const fields = call('sectorwalk_edit_surfaces', ['number', 'number'], [target.line, target.index]);
    $('sector-surfaces').hidden = target.kind !== 'sector';
    $('wall-surfaces').hidden = target.kind !== 'wall';
    const pair = (p) => p.join(',');
    const shown = target.kind === 'sector'
      ? { 'floor-texture': fields.floor, 'ceiling-texture': fields.ceiling, light: fields.light }
      : { 'wall-texture': fields.texture, 'wall-upper': fields.upper, 'wall-lower': fields.lower,
          'wall-offset': pair(fields.offset), 'wall-upper-offset': pair(fields.upperOffset),
          'wall-lower-offset': pair(fields.lowerOffset) };
    for (const [id, value] of Object.entries(shown))
      setField(id, value);

    const choices = $('texture-target');
    choices.textContent = 'a click names the ';
    for (const key of kTextureKeys[target.kind]) {
      const label = document.createElement('label');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'texture-target';
      radio.value = key;
      radio.checked = textureKey[target.kind] === key;
      radio.addEventListener('change', () => { textureKey[target.kind] = key; });
      label.append(radio, ` ${key}`);
      choices.appendChild(label);
    }
    showThumbnails();
  }

  // The thumbnails, made again only when the textures the level can name change.
  function showThumbnails() {
    const text = Module.ccall('sectorwalk_texture_catalog', 'string', [], []);
    if (text === catalogText)
      return;
    catalogText = text;
    const list = $('thumbnails');
    for (const img of list.querySelectorAll('img'))
      if (img.src.startsWith('blob:'))
        URL.revokeObjectURL(img.src);
    list.textContent = '';
    const base = new URL('.', window.location.href);
    for (const { name, file } of JSON.parse(text)) {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.texture = name;
      button.title = name;
      const img = document.createElement('img');
      img.alt = '';
      let bytes = null;
      try {
        bytes = FS.readFile(file);  // an image beside the map, in the viewer's files
      } catch (e) {
        bytes = null;  // the site's palette
      }
      img.src = bytes ? URL.createObjectURL(new Blob([bytes], { type: 'image/png' }))
        : new URL('.' + file.split('/').map(encodeURIComponent).join('/'), base).href;
      button.append(img, name);
      button.addEventListener('click', () => {
        const target = surfaceLine();
        if (target)
          setSurface(target, textureKey[target.kind], name);
      });
      list.appendChild(button);
    }
  }

  // A field set; a texture the level now names and the page lacks is fetched from
  // the site, as those of a map opened are.
  function setSurface(target, key, value) {
    const answer = call('sectorwalk_edit_field', ['number', 'number', 'string', 'string'],
      [target.line, target.index, key, value]);
    edited(answer);
    if (answer.made)
      page.fetchTextures();
  }

  // A typed name, light or offset: Enter or leaving the field sets it; empty takes it off.
  function surfaceChanged(event) {
    const target = surfaceLine();
    if (target)
      setSurface(target, event.target.dataset.key, event.target.value.trim());
  }

  // A number field shows the document's value, unless the visitor is typing in it.
  function setField(id, value) {
    const field = $(id);
    if (document.activeElement !== field)
      field.value = String(value);
  }

  function fieldNumber(id) {
    const text = $(id).value;
    const value = Number(text);
    return text.trim() !== '' && Number.isFinite(value) ? value : null;
  }

  function heightChanged(id, ceiling) {
    const sector = Number($('sector-fields').dataset.sector);
    const value = fieldNumber(id);
    if (!sector || value === null)
      return refresh();
    const now = ceiling ? doc.sectors[sector - 1].ceiling : doc.sectors[sector - 1].floor;
    if (value !== now)
      edit('sectorwalk_edit_height_to', ['number', 'number', 'number'], [sector, ceiling ? 1 : 0, value]);
  }

  function startChanged() {
    const [x, y, yaw] = ['start-x', 'start-y', 'start-yaw'].map(fieldNumber);
    if (x === null || y === null || yaw === null)
      return refresh();
    edit('sectorwalk_edit_start', ['number', 'number', 'number'], [x, y, yaw]);
  }

  function cornerChanged() {
    const [x, y] = ['corner-x', 'corner-y'].map(fieldNumber);
    if (x === null || y === null || selection.kind !== 'corner')
      return refresh();
    const from = selection.corner;
    const answer = call('sectorwalk_edit_move_corner', ['number', 'number', 'number', 'number', 'number'],
      [from[0], from[1], x, y, kGrids[gridIndex]]);
    if (answer.made)
      selection = { kind: 'corner', corner: snapped([x, y]) };
    edited(answer);
  }

  function snapped(p) {
    const grid = kGrids[gridIndex];
    return p.map((v) => Math.round(v / grid) * grid);
  }

  // The views: Tab switches between the 3-D view and the plan, in the same place.
  function setView(next) {
    view = next;
    drawn = null;
    drawnRings = [];
    document.body.classList.toggle('plan-view', view === 'plan');
    $('view-button').textContent = view === 'plan' ? '3-D view (Tab)' : 'Plan (Tab)';
    if (view === 'plan' && document.pointerLockElement)
      document.exitPointerLock();
    drawPlan();
  }

  // The plan: north (map -y) up, so window y grows with map y.
  function planSize() {
    const box = $('plan').getBoundingClientRect();
    return [box.width, box.height];
  }
  function toWindow(p) {
    const [w, h] = planSize();
    return [(p[0] - plan.center[0]) * plan.scale + w / 2, (p[1] - plan.center[1]) * plan.scale + h / 2];
  }
  function toMap(x, y) {
    const [w, h] = planSize();
    return [(x - w / 2) / plan.scale + plan.center[0], (y - h / 2) / plan.scale + plan.center[1]];
  }

  function fitPlan() {
    const [w, h] = planSize();
    if (!doc.walls.length || w <= 0 || h <= 0)
      return;
    const xs = doc.walls.flatMap((wall) => [wall.p1[0], wall.p2[0]]);
    const ys = doc.walls.flatMap((wall) => [wall.p1[1], wall.p2[1]]);
    const [x0, x1, y0, y1] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    plan.center = [(x0 + x1) / 2, (y0 + y1) / 2];
    plan.scale = Math.min((w - 2 * kFitMarginPixels) / Math.max(x1 - x0, 1e-3),
      (h - 2 * kFitMarginPixels) / Math.max(y1 - y0, 1e-3));
    plan.fitted = true;
  }

  function arrow(ctx, point, yaw, colour, length) {
    const [x, y] = toWindow(point);
    const a = (yaw * Math.PI) / 180;  // 0 east (+x), -90 north (-y)
    const [dx, dy] = [Math.cos(a), Math.sin(a)];
    ctx.strokeStyle = colour;
    ctx.fillStyle = colour;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(x - dx * length * 0.5, y - dy * length * 0.5);
    ctx.lineTo(x + dx * length * 0.5, y + dy * length * 0.5);
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(x + dx * length * 0.7, y + dy * length * 0.7);
    ctx.lineTo(x + dx * length * 0.2 - dy * length * 0.3, y + dy * length * 0.2 + dx * length * 0.3);
    ctx.lineTo(x + dx * length * 0.2 + dy * length * 0.3, y + dy * length * 0.2 - dx * length * 0.3);
    ctx.closePath();
    ctx.fill();
  }

  function drawPlan() {
    const canvas = $('plan');
    if (view !== 'plan' || !doc)
      return;
    const [w, h] = planSize();
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
      canvas.width = Math.round(w * ratio);
      canvas.height = Math.round(h * ratio);
    }
    if (!plan.fitted)
      fitPlan();
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = '#1d2b2b';
    ctx.fillRect(0, 0, w, h);

    // The grid, coarser where the chosen one would be too fine to see.
    let step = kGrids[gridIndex];
    while (step * plan.scale < kMinGridPixels)
      step *= 2;
    const [mx0, my0] = toMap(0, 0);
    const [mx1, my1] = toMap(w, h);
    ctx.lineWidth = 1;
    for (let gx = Math.ceil(mx0 / step) * step; gx <= mx1; gx += step) {
      ctx.strokeStyle = Math.abs(gx % 1) < 1e-6 ? '#3a5050' : '#2a3c3c';
      const x = toWindow([gx, 0])[0];
      ctx.beginPath();
      ctx.moveTo(x, 0);
      ctx.lineTo(x, h);
      ctx.stroke();
    }
    for (let gy = Math.ceil(my0 / step) * step; gy <= my1; gy += step) {
      ctx.strokeStyle = Math.abs(gy % 1) < 1e-6 ? '#3a5050' : '#2a3c3c';
      const y = toWindow([0, gy])[1];
      ctx.beginPath();
      ctx.moveTo(0, y);
      ctx.lineTo(w, y);
      ctx.stroke();
    }

    // The sectors: their runs filled, the selected one lit.
    const walls = doc.walls.map((wall) => movedWall(wall));
    doc.sectors.forEach((sector, i) => {
      if (!sector.wallCount)
        return;
      ctx.beginPath();
      for (let k = sector.wallStart; k < sector.wallStart + sector.wallCount && k < walls.length; k++) {
        const [x, y] = toWindow(walls[k].p1);
        if (k === sector.wallStart)
          ctx.moveTo(x, y);
        else
          ctx.lineTo(x, y);
      }
      ctx.closePath();
      const lit = selection.kind === 'sector' && selection.index === i + 1;
      ctx.fillStyle = lit ? 'rgba(240, 200, 90, 0.35)' : 'rgba(120, 170, 170, 0.18)';
      ctx.fill();
    });

    // The walls: solid ones white, openings dashed; the selected one lit.
    walls.forEach((wall, k) => {
      const [x1, y1] = toWindow(wall.p1);
      const [x2, y2] = toWindow(wall.p2);
      const lit = selection.kind === 'wall' && selection.index === k;
      ctx.strokeStyle = lit ? '#ffcc33' : wall.portal ? '#7fb0d0' : '#e8e8e8';
      ctx.lineWidth = lit ? 4 : 2;
      ctx.setLineDash(wall.portal && !lit ? [6, 4] : []);
      ctx.beginPath();
      ctx.moveTo(x1, y1);
      ctx.lineTo(x2, y2);
      ctx.stroke();
    });
    ctx.setLineDash([]);

    // The corners.
    for (const wall of walls) {
      for (const p of [wall.p1, wall.p2]) {
        const [x, y] = toWindow(p);
        const lit = (selection.kind === 'corner' && same(p, selection.corner)) ||
          (drag && drag.mode === 'corner' && drag.moved && same(p, drag.to));
        ctx.fillStyle = lit ? '#ffcc33' : '#e8e8e8';
        ctx.fillRect(x - (lit ? 4 : 2.5), y - (lit ? 4 : 2.5), lit ? 8 : 5, lit ? 8 : 5);
      }
    }

    // The start and the eye, as arrows.
    const start = drag && drag.mode === 'start' && drag.moved ? drag.to : doc.start.point;
    arrow(ctx, start, doc.start.yaw, selection.kind === 'start' ? '#ffcc33' : '#5fd35f', 22);
    arrow(ctx, doc.eye.point, doc.eye.yaw, '#ff8040', 18);

    // The new sector being drawn: its corners and the sides between them, and the
    // outline and holes done before them.
    if (drawn) {
      ctx.strokeStyle = '#ff8cdc';
      ctx.lineWidth = 2;
      for (const ring of drawnRings) {
        ctx.beginPath();
        ring.forEach((p, i) => {
          const [x, y] = toWindow(p);
          if (i === 0)
            ctx.moveTo(x, y);
          else
            ctx.lineTo(x, y);
        });
        ctx.closePath();
        ctx.stroke();
      }
      ctx.fillStyle = '#ff8cdc';
      ctx.lineWidth = 2;
      ctx.beginPath();
      drawn.forEach((p, i) => {
        const [x, y] = toWindow(p);
        if (i === 0)
          ctx.moveTo(x, y);
        else
          ctx.lineTo(x, y);
      });
      ctx.stroke();
      for (const p of drawn) {
        const [x, y] = toWindow(p);
        ctx.fillRect(x - 3, y - 3, 6, 6);
      }
    }
  }

  // A wall as drawn while a corner is dragged: its ends at the corner follow.
  function movedWall(wall) {
    if (!drag || drag.mode !== 'corner' || !drag.moved)
      return wall;
    return {
      ...wall,
      p1: same(wall.p1, drag.from) ? drag.to : wall.p1,
      p2: same(wall.p2, drag.from) ? drag.to : wall.p2,
    };
  }

  function planPick(x, y) {
    const [mx, my] = toMap(x, y);
    return call('sectorwalk_edit_plan_pick', ['number', 'number', 'number'], [mx, my, kPickReachPixels / plan.scale]);
  }

  function pointer(event) {
    const box = $('plan').getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  }

  function planPressed(event) {
    if (!doc.loaded)
      return;
    const [x, y] = pointer(event);
    if (drawn && event.button === 0) {
      drawn.push(snapped(toMap(x, y)));
      drawPlan();
      event.preventDefault();
      return;
    }
    const pick = planPick(x, y);
    let mode = 'pan';
    if (event.button === 0 && pick.kind === 'corner')
      mode = 'corner';
    else if (event.button === 0 && pick.kind === 'start')
      mode = 'start';
    drag = { mode, pick, at: [x, y], last: [x, y], moved: false, from: pick.corner, to: pick.corner, button: event.button };
    $('plan').setPointerCapture(event.pointerId);
    event.preventDefault();
  }

  function planMoved(event) {
    if (!drag)
      return;
    const [x, y] = pointer(event);
    if (!drag.moved && Math.hypot(x - drag.at[0], y - drag.at[1]) < kDragPixels)
      return;
    drag.moved = true;
    if (drag.mode === 'pan') {
      plan.center = [plan.center[0] - (x - drag.last[0]) / plan.scale, plan.center[1] - (y - drag.last[1]) / plan.scale];
    } else {
      drag.to = snapped(toMap(x, y));
    }
    drag.last = [x, y];
    drawPlan();
  }

  function planReleased() {
    if (!drag)
      return;
    const done = drag;
    drag = null;
    if (!done.moved) {
      if (done.button === 0) {
        const pick = done.pick;
        if (pick.kind === 'corner')
          selection = { kind: 'corner', corner: pick.corner };
        else if (pick.kind === 'wall')
          selection = { kind: 'wall', index: pick.wall };
        else if (pick.kind === 'sector')
          selection = { kind: 'sector', index: pick.sector };
        else if (pick.kind === 'start')
          selection = { kind: 'start' };
        else
          selection = { kind: 'none' };
      }
      refresh();
      return;
    }
    if (done.mode === 'corner') {
      if (same(done.to, done.from))
        return refresh();
      const answer = call('sectorwalk_edit_move_corner', ['number', 'number', 'number', 'number', 'number'],
        [done.from[0], done.from[1], done.to[0], done.to[1], kGrids[gridIndex]]);
      selection = { kind: 'corner', corner: answer.made ? done.to : done.from };
      edited(answer);
    } else if (done.mode === 'start') {
      selection = { kind: 'start' };
      edit('sectorwalk_edit_start', ['number', 'number', 'number'], [done.to[0], done.to[1], doc.start.yaw]);
    } else {
      drawPlan();
    }
  }

  function planDoubleClicked(event) {
    if (!doc.loaded || drawn)
      return;
    const [x, y] = pointer(event);
    const pick = planPick(x, y);
    if (pick.kind !== 'wall')
      return;
    const [mx, my] = toMap(x, y);
    selection = { kind: 'wall', index: pick.wall };
    edit('sectorwalk_edit_split', ['number', 'number', 'number', 'number'], [pick.wall, mx, my, kGrids[gridIndex]]);
  }

  // The wheel over the start turns it, elsewhere zooms about the pointer.
  function planWheel(event) {
    event.preventDefault();
    const [x, y] = pointer(event);
    const notches = -event.deltaY / (event.deltaMode === 0 ? kNotchPixels : event.deltaMode === 1 ? 3 : 1);
    if (doc.loaded && !drag && planPick(x, y).kind === 'start') {
      selection = { kind: 'start' };
      edit('sectorwalk_edit_start', ['number', 'number', 'number'],
        [doc.start.point[0], doc.start.point[1], doc.start.yaw + notches * kStartTurnPerNotch]);
      return;
    }
    const before = toMap(x, y);
    plan.scale *= Math.pow(kZoomPerNotch, notches);
    const after = toMap(x, y);
    plan.center = [plan.center[0] + before[0] - after[0], plan.center[1] + before[1] - after[1]];
    drawPlan();
  }

  function isField(target) {
    return target && (target.tagName === 'TEXTAREA' || target.tagName === 'SELECT' ||
      (target.tagName === 'INPUT' && !target.readOnly && !['button', 'checkbox', 'radio', 'file'].includes(target.type)));
  }

  // The editor's keys, before the viewer's: a field with the keyboard has every
  // key; while Ctrl is held, no key walks; Tab, PageUp, PageDown and Home are the
  // editor's, not the browser's.
  function keyDown(event) {
    if (isField(event.target)) {
      event.stopImmediatePropagation();
      if (event.key === 'Escape')
        event.target.blur();
      return;
    }
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (event.ctrlKey || event.metaKey) {
      event.stopImmediatePropagation();
      if (key === 'z' && event.shiftKey)
        redo();
      else if (key === 'z')
        undo();
      else if (key === 'y')
        redo();
      else if (key === 's')
        save();
      else
        return;  // the browser's own shortcut
      event.preventDefault();
      return;
    }
    if (key === 'Tab') {
      event.preventDefault();
      event.stopImmediatePropagation();
      setView(view === 'plan' ? '3d' : 'plan');
      return;
    }
    if (view === '3d' && (key === 'PageUp' || key === 'PageDown')) {
      event.preventDefault();
      event.stopImmediatePropagation();
      const step = event.shiftKey ? kStepLarge : kStepSmall;
      edit('sectorwalk_edit_raise', ['number'], [key === 'PageUp' ? step : -step]);
      return;
    }
    if (view === '3d' && key === 'Home') {
      event.preventDefault();
      event.stopImmediatePropagation();
      edit('sectorwalk_edit_start_at_eye');
      return;
    }
    if (view === 'plan' && (key === 'Delete' || key === 'Backspace') && selection.kind === 'sector') {
      event.preventDefault();
      event.stopImmediatePropagation();
      edit('sectorwalk_edit_delete', ['number'], [selection.index]);
      return;
    }
    if (view === 'plan' && key === 'o' && selection.kind === 'wall') {
      event.stopImmediatePropagation();
      toggleWall();
      return;
    }
    if (view === 'plan' && key === 'n' && drawn && drawn.length >= 3) {
      // N again while drawing: the outline so far is done, a hole in it begins.
      event.stopImmediatePropagation();
      drawnRings.push(drawn);
      drawn = [];
      lastEdit = 'drawing a hole: click its corners, N for another, Enter (Escape cancels)';
      lastRefused = false;
      showStatus();
      drawPlan();
      return;
    }
    if (view === 'plan' && key === 'n' && doc.loaded) {
      event.stopImmediatePropagation();
      drawn = [];
      drawnRings = [];
      lastEdit = 'drawing a new sector: click its corners, N for a hole, Enter (Escape cancels)';
      lastRefused = false;
      showStatus();
      drawPlan();
      return;
    }
    if (drawn && key === 'Escape') {
      event.stopImmediatePropagation();
      drawn = null;
      drawnRings = [];
      lastEdit = 'no new sector';
      lastRefused = false;
      showStatus();
      drawPlan();
      return;
    }
    if (drawn && key === 'Enter') {
      event.preventDefault();
      event.stopImmediatePropagation();
      addDrawn();
      return;
    }
    if (view === 'plan' && key === 'g') {
      gridIndex = (gridIndex + 1) % kGrids.length;
      lastEdit = `the grid is ${kGrids[gridIndex]}`;
      lastRefused = false;
      refresh();
      showStatus();
    }
  }

  // Enter while drawing: the new sector through the corners clicked, with the
  // selected sector's heights, or the usual ones.
  function addDrawn() {
    const rings = drawn.length > 0 || drawnRings.length === 0 ? [...drawnRings, drawn] : drawnRings;
    drawn = null;
    drawnRings = [];
    // The command takes the selected sector's heights, or the usual ones; the
    // outline, then each hole, after a ';'.
    const answer = call('sectorwalk_edit_add_sector', ['string', 'number'],
      [rings.map((ring) => ring.map((p) => `${p[0]} ${p[1]}`).join(' ')).join(' ; '),
        selection.kind === 'sector' ? selection.index : 0]);
    if (answer.made)
      selection = { kind: 'sector', index: doc.sectors.length + 1 };
    edited(answer);
  }

  // O or the panel's button: the selected wall solid, or open, both sides at once.
  function toggleWall() {
    edit('sectorwalk_edit_toggle_wall', ['number'], [selection.index]);
  }

  // What the crosshair picks, under it, and the eye's arrow in the plan, a few
  // times a second.
  function followEye() {
    if (doc && doc.loaded) {
      doc = { ...doc, ...call('sectorwalk_edit_state') };
      const c = doc.crosshair;
      const sector = doc.sectors[c.sector - 1];
      let text = 'nothing';
      if (c.kind === 'floor' || c.kind === 'wall')
        text = `${c.kind === 'wall' ? `wall ${c.wall}: ` : ''}floor of sector ${c.sector} (${sector ? sector.floor : '?'})`;
      else if (c.kind === 'ceiling')
        text = `ceiling of sector ${c.sector} (${sector ? sector.ceiling : '?'})`;
      $('aim').textContent = text;
      if (view === 'plan' && !drag)
        drawPlan();
    }
    setTimeout(followEye, 250);
  }

  // The outline of what the crosshair picks, over the 3-D view, every frame.
  function drawAim() {
    const canvas = $('aim-outline');
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(box.width * ratio) || canvas.height !== Math.round(box.height * ratio)) {
      canvas.width = Math.round(box.width * ratio);
      canvas.height = Math.round(box.height * ratio);
    }
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, box.width, box.height);
    if (view === '3d' && doc && doc.loaded) {
      const outline = call('sectorwalk_edit_aim').outline;
      if (outline.length) {
        ctx.strokeStyle = '#ffcc33';
        ctx.lineWidth = 2;
        ctx.beginPath();
        outline.forEach(([x, y], i) => (i ? ctx.lineTo : ctx.moveTo).call(ctx, x * box.width, y * box.height));
        ctx.closePath();
        ctx.stroke();
      }
    }
    window.requestAnimationFrame(drawAim);
  }

  function start(pageApi) {
    page = pageApi;
    document.body.classList.add('editing');
    $('editor').hidden = false;
    $('hint').textContent = 'Tab plan (N new sector: clicks, Enter; the wheel on the start turns it) · PageUp/PageDown raise/lower what the cross aims at (Shift: by 1) · ' +
      'Home start here · Ctrl+Z undo · click to look, W A S D walk';
    window.addEventListener('keydown', keyDown, true);  // before the viewer's own, added when it starts

    const plan_ = $('plan');
    plan_.addEventListener('pointerdown', planPressed);
    plan_.addEventListener('pointermove', planMoved);
    plan_.addEventListener('pointerup', planReleased);
    plan_.addEventListener('pointercancel', planReleased);
    plan_.addEventListener('dblclick', planDoubleClicked);
    plan_.addEventListener('wheel', planWheel, { passive: false });
    plan_.addEventListener('contextmenu', (event) => event.preventDefault());
    window.addEventListener('resize', drawPlan);

    $('view-button').addEventListener('click', () => setView(view === 'plan' ? '3d' : 'plan'));
    $('undo').addEventListener('click', undo);
    $('wall-toggle').addEventListener('click', toggleWall);
    $('redo').addEventListener('click', redo);
    $('save').addEventListener('click', save);
    $('share').addEventListener('click', () => { share(); });
    $('kept-discard').addEventListener('click', discard);
    $('kept-restore').addEventListener('click', restoreOffered);
    $('floor').addEventListener('change', () => heightChanged('floor', false));
    $('ceiling').addEventListener('change', () => heightChanged('ceiling', true));
    for (const id of ['start-x', 'start-y', 'start-yaw'])
      $(id).addEventListener('change', startChanged);
    for (const id of ['corner-x', 'corner-y'])
      $(id).addEventListener('change', cornerChanged);
    for (const field of $('surface-fields').querySelectorAll('input[type=text]'))
      field.addEventListener('change', surfaceChanged);
    $('grid').addEventListener('change', () => {
      gridIndex = Math.max(0, kGrids.indexOf(Number($('grid').value)));
      refresh();
    });
    setTimeout(followEye, 250);
    window.requestAnimationFrame(drawAim);
  }

  // The level's textures loaded again (fetched from the site): the checks anew.
  function texturesLoaded() {
    if (doc)
      refresh();
  }

  window.sectorwalkEditor = {
    start,
    opened,
    texturesLoaded,
    // For the tests: the view, the selection, the plan's transform, the corners drawn.
    view: () => view,
    selection: () => selection,
    toWindow: (p) => toWindow(p),
    drawn: () => drawn,
    drawnRings: () => drawnRings,
  };
})();
