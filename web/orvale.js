// The page side of the web front-end (platform/web_frontend.cpp), shared by
// tavo.html and install.html: draws the 80 x 25 cells on a canvas with the
// PC's font, queues the keys, lays out the in-memory drives, runs the
// program and shows how it ended. Everything stays in the page: files the
// user picks are read here and never sent anywhere.
//
// For tests: window.screenText() (25 strings of 80 characters) and
// window.programStatus() (null while the program runs, else its exit
// status); window.pageTimes holds the first screen's and each key's times
// (ms), window.screenFont() the font.
'use strict';

const Orvale = (() => {
  const COLUMNS = 80, ROWS = 25, CELL_W = 8, CELL_H = 16;
  const WIDTH = COLUMNS * CELL_W, HEIGHT = ROWS * CELL_H;
  // The PC's cursor blinks every 8 frames of its 60 Hz screen, blinking
  // text every 16.
  const CURSOR_BLINK_MS = 133;

  // ---- The screen ----

  class Screen {
    constructor(canvas, glyphs) {
      this.canvas = canvas;
      this.context = canvas.getContext('2d', { alpha: false });
      this.image = this.context.createImageData(WIDTH, HEIGHT);
      this.pixels = new Uint32Array(this.image.data.buffer);
      this.glyphs = glyphs;
      this.unicode = null;
      this.cells = new Uint8Array(COLUMNS * ROWS * 2);
      this.colors = new Uint8Array(48);
      this.cursor = null;
      this.phase = 0;
      canvas.width = WIDTH;
      canvas.height = HEIGHT;
      this.fit();
      window.addEventListener('resize', () => this.fit());
      setInterval(() => this.tick(), CURSOR_BLINK_MS);
    }

    // Whole device pixels a font pixel, as large as the window allows.
    fit() {
      const ratio = window.devicePixelRatio || 1;
      const box = this.canvas.parentElement.getBoundingClientRect();
      const room = Math.min(box.width * ratio / WIDTH, (window.innerHeight - box.top - 8) * ratio / HEIGHT);
      const scale = Math.max(1, Math.floor(room));
      this.canvas.style.width = `${WIDTH * scale / ratio}px`;
      this.canvas.style.height = `${HEIGHT * scale / ratio}px`;
    }

    draw(cells, colors, cursor) {
      this.cells = cells;
      this.colors = colors;
      this.cursor = cursor;
      this.paint();
    }

    tick() {
      this.phase = (this.phase + 1) % 4;
      if (this.cursor || this.cells.some((byte, i) => i % 2 === 1 && byte & 0x80)) this.paint();
    }

    paint() {
      const rgba = [];
      for (let i = 0; i < 16; ++i)
        rgba.push(0xFF000000 | this.colors[i * 3 + 2] << 16 | this.colors[i * 3 + 1] << 8 | this.colors[i * 3]);
      const blinkOff = this.phase >= 2, cursorOn = this.phase % 2 === 0;
      for (let row = 0; row < ROWS; ++row) {
        for (let col = 0; col < COLUMNS; ++col) {
          const cell = (row * COLUMNS + col) * 2;
          const attr = this.cells[cell + 1];
          const bg = rgba[attr >> 4 & 7];
          const fg = attr & 0x80 && blinkOff ? bg : rgba[attr & 15];
          const glyph = this.cells[cell] * CELL_H;
          const cursor = cursorOn && this.cursor && this.cursor.row === row && this.cursor.col === col;
          for (let y = 0; y < CELL_H; ++y) {
            let bits = this.glyphs[glyph + y];
            if (cursor && y >= this.cursor.top && y < this.cursor.bottom) bits = 0xFF;
            let at = (row * CELL_H + y) * WIDTH + col * CELL_W;
            for (let mask = 0x80; mask; mask >>= 1) this.pixels[at++] = bits & mask ? fg : bg;
          }
        }
      }
      this.context.putImageData(this.image, 0, 0);
    }

    text() {
      const lines = [];
      for (let row = 0; row < ROWS; ++row) {
        let line = '';
        for (let col = 0; col < COLUMNS; ++col)
          line += String.fromCharCode(this.unicode ? this.unicode[this.cells[(row * COLUMNS + col) * 2]] : 32);
        lines.push(line);
      }
      return lines;
    }
  }

  // ---- The keyboard ----

  // Keys the browser would act on itself (help, focus, going back,
  // scrolling) are kept from it whenever the program gets them.
  class Keyboard {
    constructor(target) {
      this.events = [];
      this.waiter = null;
      this.times = [];  // when each queued event arrived
      this.answering = null;
      target.addEventListener('keydown', (event) => this.keydown(event));
    }

    keydown(event) {
      if (!this.active || event.isComposing) return;
      const control = event.target.closest && event.target.closest('input, button, a, select, textarea');
      if (control) return;
      const altGraph = event.getModifierState && event.getModifierState('AltGraph');
      if ((event.ctrlKey || event.metaKey) && !altGraph) return;  // the browser's own shortcuts
      const character = [...event.key].length === 1 ? event.key.charCodeAt(0) : 0;
      const modifiers = (event.shiftKey ? 1 : 0) | (event.altKey && !altGraph ? 2 : 0);
      this.events.push((event.keyCode & 0xFF) | (character & 0xFFFF) << 8 | modifiers << 24);
      this.times.push(performance.now());
      event.preventDefault();
      if (this.waiter) {
        this.waiter();
        this.waiter = null;
      }
    }

    take() {
      if (!this.events.length) return -1;
      this.answering = this.times.shift();
      return this.events.shift();
    }

    arrival() {
      return this.events.length ? Promise.resolve() : new Promise((resolve) => { this.waiter = resolve; });
    }
  }

  // ---- Files ----

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  // The files a page starts with, as the build listed them in data/NAME.json:
  // {"cwd": "/C/APD", "files": ["C/APD/USA.LUP", ...]}.
  async function loadData(name) {
    const list = await (await fetch(`data/${name}.json`)).json();
    const files = await Promise.all(list.files.map(async (path) => ({
      path: `/${path}`, bytes: await fetchBytes(`data/${name}/${path}`),
    })));
    return { cwd: list.cwd, files };
  }

  // Every file below a folder of the module's file system, by path.
  function filesBelow(FS, folder) {
    const found = [];
    const walk = (path) => {
      for (const name of FS.readdir(path).sort()) {
        if (name === '.' || name === '..') continue;
        const full = `${path}/${name}`;
        if (FS.isDir(FS.stat(full).mode)) {
          found.push({ path: full, folder: true });
          walk(full);
        } else {
          found.push({ path: full, bytes: FS.readFile(full), time: FS.stat(full).mtime });
        }
      }
    };
    walk(folder);
    return found;
  }

  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // A ZIP archive of entries {name, bytes | folder, time} stored as they are.
  function zip(entries) {
    const parts = [], central = [];
    let offset = 0;
    const encoder = new TextEncoder();
    for (const entry of entries) {
      const name = encoder.encode(entry.folder ? `${entry.name}/` : entry.name);
      const bytes = entry.folder ? new Uint8Array(0) : entry.bytes;
      const crc = crc32(bytes);
      const t = entry.time || new Date();
      const dosTime = t.getHours() << 11 | t.getMinutes() << 5 | t.getSeconds() >> 1;
      const dosDate = Math.max(0, t.getFullYear() - 1980) << 9 | (t.getMonth() + 1) << 5 | t.getDate();
      // The local and central headers carry the same fields, the central one two bytes later.
      const header = (size, signature, at) => {
        const view = new DataView(new ArrayBuffer(size));
        view.setUint32(0, signature, true);
        view.setUint16(4, 10, true);
        view.setUint16(at, dosTime, true);
        view.setUint16(at + 2, dosDate, true);
        view.setUint32(at + 4, crc, true);
        view.setUint32(at + 8, bytes.length, true);
        view.setUint32(at + 12, bytes.length, true);
        view.setUint16(at + 16, name.length, true);
        return view;
      };
      parts.push(new Uint8Array(header(30, 0x04034B50, 10).buffer), name, bytes);
      const entryHeader = header(46, 0x02014B50, 12);
      entryHeader.setUint16(6, 10, true);
      entryHeader.setUint32(38, entry.folder ? 0x10 : 0, true);  // the DOS folder attribute
      entryHeader.setUint32(42, offset, true);
      central.push(new Uint8Array(entryHeader.buffer), name);
      offset += 30 + name.length + bytes.length;
    }
    const size = central.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054B50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, size, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: 'application/zip' });
  }

  function downloadLink(link, blob, name) {
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(blob);
    link.download = name;
  }

  // ---- The program ----

  // Runs a program page. options: {name (tavo or install), factory (the
  // module's create function), files () => the files and folder to start
  // in, starting() at each start, shown(module) after each drawing,
  // ended(module, status)}.
  async function runPage(options) {
    const times = window.pageTimes = { firstScreen: null, keys: [] };
    // The screen, how the program runs or ended, a button to start it
    // again and its standard output, in the page's #program.
    const place = document.getElementById('program');
    place.innerHTML = '<div id="frame"><canvas id="screen" tabindex="0"></canvas></div>' +
      '<p id="status" role="status"></p><button id="again" hidden></button><pre id="output"></pre>';
    const canvas = document.getElementById('screen');
    const statusLine = document.getElementById('status');
    const again = document.getElementById('again');
    const output = document.getElementById('output');
    canvas.setAttribute('aria-label', `${options.name}'s screen`);
    again.textContent = `Start ${options.name} again`;
    const glyphs = await fetchBytes('cp437-8x16.bin');
    if (glyphs.length !== 256 * CELL_H) throw new Error('cp437-8x16.bin is not a font of 8 x 16 glyphs');
    const screen = new Screen(canvas, glyphs);
    const keyboard = new Keyboard(document);
    let status = null;
    let generation = 0;  // a start abandons the run before it
    window.screenText = () => screen.text();
    window.programStatus = () => status;
    // The font and the characters the page draws with, and where the
    // cursor is: what a test needs to read a screenshot back as text.
    window.screenFont = () => ({ glyphs: Array.from(glyphs), unicode: Array.from(screen.unicode || []), cursor: screen.cursor });

    async function run() {
      const started = ++generation;
      keyboard.events.length = 0;
      keyboard.times.length = 0;
      keyboard.waiter = null;
      status = null;
      if (options.starting) options.starting();
      again.hidden = true;
      output.textContent = '';
      statusLine.textContent = `Starting ${options.name}...`;
      const { cwd, files } = await options.files();
      let module = null;
      const page = {
        charset: (unicode) => { screen.unicode = unicode; },
        draw: (cells, colors, cursor) => {
          if (started !== generation) return;
          screen.draw(cells, colors, cursor);
          if (options.shown) options.shown(module);
        },
        takeKey: () => (started === generation ? keyboard.take() : -1),
        keyArrival: () => {
          if (started !== generation) return new Promise(() => {});  // abandoned: never resumes
          // The program has drawn its answer and waits again.
          const answered = keyboard.answering;
          keyboard.answering = null;
          const drawn = performance.now();
          requestAnimationFrame(() => {
            const shown = performance.now();
            if (times.firstScreen === null) times.firstScreen = shown;
            else if (answered !== null) times.keys.push({ drawn: drawn - answered, shown: shown - answered });
          });
          return keyboard.arrival();
        },
      };
      const print = (line) => { output.textContent += `${line}\n`; };
      module = await options.factory({
        orvale: page,
        print,
        printErr: print,
        preRun: [(m) => {
          // Drives as a DOS machine of the demo has them: A: the disk, C:
          // the hard disk, Z: an empty folder (not the module's root).
          for (const drive of ['A', 'C', 'Z']) {
            m.FS.mkdirTree(`/${drive}`);
            m.ENV[`DOSDRIVE_${drive}`] = `/${drive}`;
          }
          for (const file of files) {
            m.FS.mkdirTree(file.path.slice(0, file.path.lastIndexOf('/')));
            m.FS.writeFile(file.path, file.bytes);
          }
          m.FS.chdir(cwd);
        }],
      });
      keyboard.active = true;
      canvas.focus();
      statusLine.textContent = `${options.name} is running: type on the screen.`;
      const name = new TextEncoder().encode(`${options.name}\0`);
      const argv = module._malloc(8 + name.length);
      module.HEAPU8.set(name, argv + 8);
      module.HEAPU32[argv >> 2] = argv + 8;
      module.HEAPU32[(argv >> 2) + 1] = 0;
      let ended;
      try {
        ended = await module.ccall('main', 'number', ['number', 'number'], [1, argv], { async: true });
      } catch (error) {
        ended = error;
      }
      if (started !== generation) return;
      status = typeof ended === 'number' ? ended : -1;
      statusLine.textContent = typeof ended === 'number' ? `${options.name} ended with exit status ${status}.`
        : `${options.name} stopped on an error: ${ended}`;
      keyboard.active = false;
      keyboard.events.length = 0;
      keyboard.times.length = 0;
      again.hidden = false;
      again.focus();
      if (options.ended) options.ended(module, status);
    }

    // A start that fails (a file of the page missing) says so on the page.
    const start = () => run().catch((error) => {
      statusLine.textContent = `${options.name} could not start: ${error.message || error}`;
    });
    again.addEventListener('click', () => start());
    // Printed or stored text as the PC shows it: CP437, line ends kept.
    const text = (bytes) => Array.from(bytes, (b) => String.fromCharCode(b < 32 ? b : screen.unicode[b])).join('');
    return { start, text };
  }

  return { runPage, loadData, filesBelow, zip, downloadLink, Screen };
})();
