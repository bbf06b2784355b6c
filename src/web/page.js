// The page around the viewer (index.js, built from the C++ sources): the canvas,
// capturing the mouse on a click, maps dropped or chosen with the button, the map
// named by ?map= beside the page or carried by the link itself (#map=, link.js),
// and the report of the last map loaded. With ?edit the editor (editor.js) is
// beside the canvas.
//
// Every map goes the same way: its bytes are written into the viewer's in-memory
// file system and the viewer loads that path with its own loader and checks, which
// keep the current level when they refuse it. Nothing is fetched from another host.
//
// The textures a map names are looked for as on the desktop, in folders beside the
// map and in the data's sources/textures/. The in-memory files are laid out as the
// site is (a ?map= file lies at its own path from the page), so each image the
// viewer lacks is fetched from the same path on the site, and the level's textures
// loaded again; the viewer knows the site's palette, and names for each image the
// one folder that can hold it (none on the site for a link's own textures). PNG
// files dropped or chosen with a map go in textures/ beside it.
//
//   index.html?map=levels/x.txt   open that map, relative to the page
//   index.html#map=DATA&name=F    open the map the link carries (before any ?map=)
//   index.html?edit               edit the level (with any of the others)
//   index.html?still              the still picture: one simulated second, then hold
//   index.html?scale=S            draw at S (0.5 to 1) of each side of the canvas,
//                                 instead of a scale that follows the frame time
'use strict';

(function () {
  const params = new URLSearchParams(window.location.search);
  const canvas = document.getElementById('canvas');
  const report = document.getElementById('report');
  const openInput = document.getElementById('open');
  const hint = document.getElementById('hint');
  const freeHint = hint.textContent;
  const capturedHint =
    'Esc frees the mouse · W A S D walk · space jumps · scroll zooms · H wire-frame, F filled · P playtest';
  let scaleHint = '';      // said while the picture is drawn at less than full scale
  let playtestHint = '';   // "playtest on" or "playtest off" once P has turned it
  const mapDirectory = '/maps';
  const editor = params.has('edit') ? window.sectorwalkEditor : null;
  // The loader reads a map up to one byte past its cap (64 MiB) and refuses it
  // there, so the page never hands it more than that.
  const kMapBytesRead = 64 * 1024 * 1024 + 1;
  let running = false;     // the viewer has drawn its first picture
  const waiting = [];      // maps handed over before that
  let mapsLoaded = 0;
  let linkedPath = null;   // where the ?map= file lies in the in-memory files

  // Milliseconds of busy work added to every frame: a test's way to make the
  // page slow on purpose (sectorwalkPage.addFrameWork(ms); 0 stops it).
  let frameWorkMs = 0;

  // What the tests and the benchmark read: window.sectorwalkPage.
  const page = {
    firstPictureAt: null,  // ms after the page's navigation started
    reports: [],           // every report, in order: { text, refused }
    state: () => JSON.parse(Module.ccall('sectorwalk_state', 'string', [], [])),
    addFrameWork: (ms) => { frameWorkMs = ms; },
    texturesFetched: 0,    // times the level's textures were loaded again after fetching
  };
  window.sectorwalkPage = page;

  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => requestFrame((time) => {
    callback(time);
    for (const end = performance.now() + frameWorkMs; performance.now() < end;)
      ;
  });

  function showHint() {
    const base = document.pointerLockElement === canvas ? capturedHint : freeHint;
    hint.textContent = [playtestHint, base, scaleHint].filter((part) => part).join(' · ');
  }

  function show(text, refused) {
    page.reports.push({ text, refused });
    report.textContent = text.replace(/\n+$/, '');
    report.classList.toggle('refused', refused);
  }

  // A file name as one path component of the in-memory file system.
  function memoryPath(name) {
    mapsLoaded += 1;
    return `${mapDirectory}/${mapsLoaded}-${name.replace(/[^A-Za-z0-9._-]/g, '_')}`;
  }

  // The lines of a map's bytes that begin with a number (after white space): its
  // sector and wall lines, and none of its comments.
  function dataLines(bytes) {
    let lines = 0;
    let lineStart = true;
    for (let i = 0; i < bytes.length; i++) {
      const c = bytes[i];
      if (c === 10) {
        lineStart = true;
      } else if (lineStart && c !== 32 && c !== 9 && c !== 13) {
        lineStart = false;
        if ((c >= 48 && c <= 57) || c === 45 || c === 43 || c === 46)
          lines += 1;
      }
    }
    return lines;
  }

  // Whether the viewer's memory would not hold a map of these bytes beside the
  // level on show; when so, it is refused with a message before it is handed over
  // (a map past the memory would stop the viewer where it ran out, saying nothing).
  function refusedAsTooLarge(bytes, name) {
    const room = JSON.parse(Module.ccall('sectorwalk_map_memory', 'string', ['number', 'number'],
      [bytes.length, dataLines(bytes)]));
    if (room.need <= room.free)
      return false;
    const mib = (n) => Math.ceil(n / (1024 * 1024));
    show(`${name}: the page cannot hold this map: it would need about ${mib(room.need)} MiB of memory, ` +
      `and ${Math.floor(room.free / (1024 * 1024))} MiB of the page's ${mib(room.all)} MiB are free; ` +
      'sectorwalk on the desktop opens it\n', true);
    return true;
  }

  // A map's bytes to the viewer, shown as name; linked when a link carried them.
  function loadBytes(bytes, name, linked = false) {
    if (!running) {
      waiting.push([bytes, name, linked]);
      return;
    }
    if (refusedAsTooLarge(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), name))
      return;
    const path = memoryPath(name);
    FS.writeFile(path, new Uint8Array(bytes));
    const taken = Module.ccall('sectorwalk_load_map', 'number', ['string', 'string', 'number'], [path, name, linked ? 1 : 0]);
    FS.unlink(path);  // read whole by the loader: the copy would only take memory
    if (editor && taken)
      editor.opened();
  }

  // The images the level lacks, fetched from the site's same paths; then the
  // level's textures loaded again. One the site has not is the missing-texture checks.
  function fetchTextures() {
    const wanted = JSON.parse(Module.ccall('sectorwalk_texture_files', 'string', [], []));
    const base = new URL('.', window.location.href);
    // One texture: its files in turn, until the site has one.
    const fetchFirst = (files) => {
      if (files.length === 0)
        return Promise.resolve(false);
      const [file, ...rest] = files;
      // Each name as it is: a '%', '?' or '\\' of a folder's name is no part of a URL's syntax.
      const url = new URL('.' + file.split('/').map(encodeURIComponent).join('/'), base);
      if (url.origin !== window.location.origin)
        return fetchFirst(rest);
      return fetch(url, { cache: 'no-cache' })
        .then((response) => (response.ok ? response.arrayBuffer() : null))
        .catch(() => null)
        .then((bytes) => {
          if (!bytes)
            return fetchFirst(rest);
          FS.mkdirTree(file.slice(0, file.lastIndexOf('/')));
          FS.writeFile(file, new Uint8Array(bytes));
          return true;
        });
    };
    Promise.all(wanted.map(fetchFirst)).then((got) => {
      if (got.some((g) => g)) {
        Module.ccall('sectorwalk_reload_textures', null, [], []);
        if (editor)
          editor.texturesLoaded();
      }
      page.texturesFetched += 1;
    });
  }

  function loadFile(file) {
    file.slice(0, kMapBytesRead).arrayBuffer().then(
      (bytes) => { loadBytes(bytes, file.name); if (running) fetchTextures(); },
      (error) => show(`${file.name}: cannot read the file (${error.message})`, true));
  }

  // The map a link carries (#map=), read before the viewer starts like ?map=: the
  // viewer's loader and checks have it, and a damaged link is named, never loaded.
  function readLinkMap(linked, loaded) {
    return window.sectorwalkLink.decode(linked.data).then(loaded,
      (error) => show(`${linked.name}: cannot open the map in the link (${error.message})`, true));
  }

  // Several files at once: the PNG files first, as textures beside the maps, then
  // the maps.
  function loadFiles(files) {
    const all = Array.from(files);
    const images = all.filter((f) => /\.png$/i.test(f.name));
    const maps = all.filter((f) => !/\.png$/i.test(f.name));
    Promise.all(images.map((f) => f.arrayBuffer().then((bytes) => [f.name, bytes]))).then((read) => {
      FS.mkdirTree(`${mapDirectory}/textures`);
      for (const [name, bytes] of read)
        FS.writeFile(`${mapDirectory}/textures/${name.replace(/[^A-Za-z0-9._-]/g, '_')}`, new Uint8Array(bytes));
      for (const file of maps)
        loadFile(file);
      if (maps.length === 0 && running)
        Module.ccall('sectorwalk_reload_textures', null, [], []);
    });
  }

  // The first limit bytes of a response's body, or all of it when shorter.
  async function readAtMost(response, limit) {
    const reader = response.body.getReader();
    const chunks = [];
    let size = 0;
    while (size < limit) {
      const { done, value } = await reader.read();
      if (done)
        break;
      chunks.push(value);
      size += value.length;
    }
    if (size >= limit)
      reader.cancel().catch(() => {});
    const bytes = new Uint8Array(Math.min(size, limit));
    let at = 0;
    for (const chunk of chunks) {
      const part = chunk.subarray(0, bytes.length - at);
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  // ?map=: fetched from the page's own host before the viewer starts, so the first
  // picture is already that map; the viewer gets it as its arguments. A map in
  // the link comes first, and then nothing is fetched.
  function fetchLinkedMap() {
    const linked = window.sectorwalkLink.fromHash(window.location.hash);
    if (linked) {
      addRunDependency('linked map');
      readLinkMap(linked, (bytes) => {
        const path = memoryPath(linked.name);
        FS.writeFile(path, bytes);
        linkedPath = path;
        Module.arguments.push('--link', path, linked.name);
      }).finally(() => removeRunDependency('linked map'));
      return;
    }
    const name = params.get('map');
    if (!name)
      return;
    const url = new URL(name, window.location.href);
    if (url.origin !== window.location.origin) {
      show(`${name}: only a map beside this page can be opened`, true);
      return;
    }
    addRunDependency('linked map');
    fetch(url, { cache: 'no-cache' })
      .then((response) => {
        if (!response.ok)
          throw new Error(`HTTP ${response.status}${response.statusText ? ' ' + response.statusText : ''}`);
        return readAtMost(response, kMapBytesRead);
      })
      .then((bytes) => {
        // At its own path from the page, so that its texture folders are the site's.
        const base = new URL('.', window.location.href);
        const path = url.pathname.startsWith(base.pathname)
          ? '/' + decodeURIComponent(url.pathname.slice(base.pathname.length))
          : memoryPath(name.split('/').pop());
        FS.mkdirTree(path.slice(0, path.lastIndexOf('/')) || '/');
        FS.writeFile(path, bytes);
        linkedPath = path;
        Module.arguments.push(path, name);
      })
      .catch((error) => show(`${name}: cannot open the map (${error.message})`, true))
      .finally(() => removeRunDependency('linked map'));
  }

  // ?scale=S, as a whole percent for the viewer; another value is named and ignored.
  // S is decimal, as every number of the viewer's ("0.75", "75e-2"; not "0x1").
  const decimalNumber = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
  function fixedScale() {
    if (!params.has('scale') || params.has('still'))
      return [];
    const text = params.get('scale');
    const value = Number(text);
    if (!decimalNumber.test(text.trim()) || !Number.isFinite(value) || value < 0.5 || value > 1) {
      show(`?scale=${text}: the scale is a number from 0.5 to 1; following the frame time instead`, true);
      return [];
    }
    return ['--scale', String(Math.round(value * 100))];
  }

  window.Module = {
    canvas,
    arguments: [...(editor ? ['--edit'] : []), ...(params.has('still') ? ['--still'] : fixedScale())],
    preRun: [() => {
      FS.mkdir(mapDirectory);
      fetchLinkedMap();
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    sectorwalkReport: show,
    sectorwalkScaleChanged: (scale) => {
      scaleHint = scale < 1 ? `drawing at ${Math.round(scale * 100)} % to keep pace` : '';
      showHint();
    },
    sectorwalkPlaytest: (on) => {
      playtestHint = on ? 'playtest on' : 'playtest off';
      showHint();
    },
    sectorwalkFirstPicture: () => {
      page.firstPictureAt = performance.now();
      running = true;
      if (linkedPath) {
        FS.unlink(linkedPath);  // the ?map= file, loaded before the first picture
        linkedPath = null;
      }
      if (editor)
        editor.opened();
      for (const [bytes, name, linked] of waiting.splice(0))
        loadBytes(bytes, name, linked);
      fetchTextures();
    },
  };

  if (editor)
    editor.start({ show, loadBytes, canvas, fetchTextures });

  // A new link pasted into the address of the open page changes only its fragment.
  window.addEventListener('hashchange', () => {
    const linked = window.sectorwalkLink.fromHash(window.location.hash);
    if (linked)
      readLinkMap(linked, (bytes) => {
        loadBytes(bytes, linked.name, true);
        if (running)
          fetchTextures();
      });
  });

  // The browser captures the mouse only for a click; Escape gives it back.
  canvas.addEventListener('click', () => {
    if (document.pointerLockElement === canvas)
      return;
    const request = canvas.requestPointerLock();
    if (request && request.catch)
      request.catch(() => {});  // refused (say, the window lost focus): the next click tries again
  });

  document.addEventListener('pointerlockchange', showHint);

  report.addEventListener('click', () => {
    report.textContent = '';
  });

  openInput.addEventListener('change', () => {
    if (openInput.files.length > 0)
      loadFiles(openInput.files);
    openInput.value = '';  // the same file chosen again loads again
  });

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = event.dataTransfer && event.dataTransfer.files;
    if (files && files.length > 0)
      loadFiles(files);
  });
})();
