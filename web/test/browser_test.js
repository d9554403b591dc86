// The web build in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core. Each case runs a page as a user would and compares what
// it shows and leaves with the same program run natively on the same files
// (the screenshot tool, which runs it in-process with a key script).
//
// Usage: node web/test/browser_test.js SITE ARTIFACTS
// Environment: ORVALE_CHROMIUM (default: chromium on the PATH),
// ORVALE_SCREENSHOT (the native screenshot tool). Writes each page's
// screenshot and the measured budgets (budgets.json) into ARTIFACTS.
'use strict';
const assert = require('assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('../serve.js');

const [site, artifacts] = process.argv.slice(2).map((p) => path.resolve(p));
const screenshotTool = process.env.ORVALE_SCREENSHOT;
const chromium = process.env.ORVALE_CHROMIUM || 'chromium';
const WASM_BUDGET = 250 * 1024;
const FIRST_SCREEN_BUDGET_MS = 1000;
const FRAME_MS = 1000 / 60;

const results = [];
async function test(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}\n${error.stack}`);
  }
}

// The results as a JUnit file, in the form ctest writes, so that the test
// command's total counts the browser tests too.
function writeJunit(file) {
  const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
  const cases = results.map((r) =>
    `<testcase name="${escaped(r.name)}" status="${r.ok ? 'run' : 'fail'}">\n</testcase>`);
  fs.writeFileSync(file, `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="browser">\n${cases.join('\n')}\n</testsuite>\n`);
}

// ---- The native run to compare with ----

// A copy of a page's data (data/NAME/), so that the native run leaves the
// site as it is; gives the folder.
function copyOfData(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `orvale-web-${name}-`));
  fs.cpSync(path.join(site, 'data', name), folder, { recursive: true });
  for (const drive of ['A', 'C', 'Z']) fs.mkdirSync(path.join(folder, drive), { recursive: true });
  return folder;
}

// Runs the program natively on a copy of its page's data with a key
// script, less the files of leaveOut; gives the folder, the screens asked
// for (shots: {N: name}) as text and pictures, the exit status and the first
// line of its output.
function nativeRun(name, { cwd, keys, shots, printer, leaveOut = [] }) {
  const folder = copyOfData(name);
  for (const file of leaveOut) fs.rmSync(path.join(folder, file));
  const args = ['--drive', `A=${folder}/A`, '--drive', `C=${folder}/C`, '--drive', `Z=${folder}/Z`,
    '--start', path.join(folder, cwd), '--keys', keys, '--printer', printer || '/dev/null'];
  for (const [index, shot] of Object.entries(shots))
    args.push('--shot', `${index}=${folder}/${shot}.txt`, '--shot', `${index}=${folder}/${shot}.png`);
  const said = execFileSync(screenshotTool, [...args, name], { encoding: 'utf8' });
  const ended = said.match(/ended with exit status (\d+)(?:: (.*))?/);
  const screens = {};
  for (const shot of Object.values(shots))
    screens[shot] = fs.readFileSync(`${folder}/${shot}.txt`, 'utf8').split('\n').slice(0, 25);
  const picture = (shot) => `${folder}/${shot}.png`;
  return { folder, screens, picture, status: Number(ended[1]), output: ended[2] || '' };
}

// Every file below a folder: {relative path with '/': bytes}.
function treeOf(folder) {
  const tree = {};
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const relative = prefix + entry.name;
      if (entry.isDirectory()) walk(path.join(dir, entry.name), `${relative}/`);
      else tree[relative] = fs.readFileSync(path.join(dir, entry.name));
    }
  };
  walk(folder, '');
  return tree;
}

// The files of a ZIP archive, read through its central directory: {name: bytes}.
function unzip(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = bytes.length - 22;
  while (end >= 0 && view.getUint32(end, true) !== 0x06054B50) --end;
  assert.ok(end >= 0, 'the ZIP has no end of central directory');
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const files = {};
  for (let i = 0; i < count; ++i) {
    assert.equal(view.getUint32(at, true), 0x02014B50, 'a central directory entry');
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = Buffer.from(bytes.subarray(at + 46, at + 46 + nameLength)).toString('utf8');
    assert.equal(view.getUint32(local, true), 0x04034B50, `the local header of ${name}`);
    const data = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (!name.endsWith('/')) files[name] = Buffer.from(bytes.subarray(data, data + size));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return files;
}

// ---- The page ----

async function openPage(browser, base, name) {
  const page = await browser.newPage();
  // Room for the screen at twice its size: drawn with whole pixels.
  await page.setViewport({ width: 1400, height: 1000 });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  await page.goto(`${base}/${name}.html`);
  page.problems = problems;
  return page;
}

const screenOf = (page) => page.evaluate(() => window.screenText());
const statusOf = (page) => page.evaluate(() => window.programStatus());

// Waits until the screen shows text (and the program still runs, unless
// ended is set); on a timeout the screen is part of the error.
async function waitForScreen(page, text, { ended = false, timeout = 10000 } = {}) {
  try {
    await page.waitForFunction((wanted, whenEnded) => window.screenText &&
      window.screenText().join('\n').includes(wanted) && (whenEnded || window.programStatus() === null),
    { timeout, polling: 20 }, text, ended);
  } catch (error) {
    throw new Error(`"${text}" never showed (${error.message}); the screen:\n${(await screenOf(page)).join("\n")}`);
  }
}

async function waitForEnd(page) {
  await page.waitForFunction(() => window.programStatus() !== null, { timeout: 20000, polling: 20 });
  return statusOf(page);
}

// Types a key script of the screenshot tool as a user would: characters,
// and {Name} for keys, named as the browser names them.
const BROWSER_KEYS = { Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', Esc: 'Escape' };
async function typeKeys(page, script) {
  for (const part of script.match(/\{[^}]+\}|[^{]/g)) {
    const name = part.slice(1, -1);
    if (part.startsWith('{')) await page.keyboard.press(BROWSER_KEYS[name] || name);
    else await page.keyboard.type(part);
  }
}

// Presses Enter at each "Insert WEST disk" prompt once it shows (keys
// typed while the installer unpacks are passed over) until the program
// ends; atFirst runs at the first prompt. Gives the prompts.
async function answerDiskPrompts(page, atFirst) {
  const prompts = [];
  for (;;) {
    await page.waitForFunction((seen) => window.programStatus() !== null ||
      window.screenText().some((line) => /Insert WEST disk \d\d/.test(line) && !seen.includes(line.trim())),
    { timeout: 20000, polling: 20 }, prompts);
    if (await statusOf(page) !== null) return prompts;
    if (!prompts.length && atFirst) await atFirst();
    prompts.push((await screenOf(page)).find((line) => /Insert WEST disk \d\d/.test(line)).trim());
    await page.keyboard.press('Enter');
  }
}

// The screenshot of the canvas, saved as an artifact, read back as cells:
// each cell's pixels against the glyph of the character the page says it
// shows, in that cell's two colours; and, given the native screenshot
// tool's picture of the same screen (the README's pictures), against its
// pixels. Gives the cells that differ.
async function checkScreenshot(page, file, nativePicture) {
  const canvas = await page.$('#screen');
  const png = await canvas.screenshot({ path: path.join(artifacts, file) });
  // Whole pixels: the picture is the screen's 640 x 400 times a whole number.
  const width = Buffer.from(png).readUInt32BE(16);
  const height = Buffer.from(png).readUInt32BE(20);
  assert.ok(width % 640 === 0 && height === width / 640 * 400, `the screen is ${width} x ${height}`);
  return page.evaluate(async (data, native) => {
    const read = async (base64) => {
      const picture = new Image();
      picture.src = `data:image/png;base64,${base64}`;
      await picture.decode();
      const scratch = document.createElement('canvas');
      scratch.width = picture.width;
      scratch.height = picture.height;
      const context = scratch.getContext('2d');
      context.drawImage(picture, 0, 0);
      const pixels = context.getImageData(0, 0, picture.width, picture.height).data;
      const scale = picture.width / 640;
      // The colour of font pixel (x, y) of a cell, at the middle of its square.
      return (row, col, x, y) => {
        const i = (Math.floor((row * 16 + y + 0.5) * scale) * picture.width + Math.floor((col * 8 + x + 0.5) * scale)) * 4;
        return (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
      };
    };
    const shot = await read(data);
    const reference = native ? await read(native) : null;
    const { glyphs, unicode } = window.screenFont();
    // The characters of every bitmap: characters whose glyphs look the
    // same are told apart by nothing on the screen either.
    const looks = new Map();
    for (let code = 0; code < 256; ++code) {
      const key = glyphs.slice(code * 16, code * 16 + 16).join(',');
      looks.set(key, (looks.get(key) || '') + String.fromCharCode(unicode[code]));
    }
    const lines = window.screenText();
    const { cursor } = window.screenFont();
    const wrong = [];
    let cursorShown = false;
    for (let row = 0; row < 25; ++row) {
      for (let col = 0; col < 80; ++col) {
        // The cell's two colours: its top left pixel is ground in every
        // PC glyph; any other colour is ink.
        const ground = shot(row, col, 0, 0);
        const rows = [];
        let unlike = false;
        for (let y = 0; y < 16; ++y) {
          let bits = 0;
          for (let x = 0; x < 8; ++x) {
            if (shot(row, col, x, y) !== ground) bits |= 0x80 >> x;
            if (reference && shot(row, col, x, y) !== reference(row, col, x, y)) unlike = true;
          }
          rows.push(bits);
        }
        const seen = looks.get(rows.join(',')) || '';
        const glyphShown = seen.includes(lines[row][col]);
        if (cursor && row === cursor.row && col === cursor.col) {
          // The cursor blinks: its cell shows the glyph alone, or the
          // cursor over it as the native picture has it.
          if (reference && !unlike) cursorShown = true;
          else if (!glyphShown) wrong.push({ row, col, page: lines[row][col], seen, cursor: true });
        } else if (!glyphShown || unlike) {
          wrong.push({ row, col, page: lines[row][col], seen, unlike });
        }
      }
    }
    return { wrong, cursorShown, cursor: Boolean(cursor) };
  }, Buffer.from(png).toString('base64'), nativePicture ? fs.readFileSync(nativePicture).toString('base64') : null);
}

// Checks screenshots of the page until one has caught the cursor in the
// visible half of its blink (when there is a cursor and a native picture
// to hold its shape against); every one must show the cells.
async function expectScreenshot(page, file, nativePicture) {
  for (let attempt = 0; attempt < 20; ++attempt) {
    const { wrong, cursorShown, cursor } = await checkScreenshot(page, file, nativePicture);
    assert.deepEqual(wrong, [], `the screenshot ${file} differs from the cells`);
    if (!cursor || !nativePicture || cursorShown) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`${file}: the cursor never showed as in the native picture`);
}

async function zipOfPage(page) {
  const base64 = await page.evaluate(async () => {
    const link = document.getElementById('zip');
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

// ---- The cases ----

async function main() {
  fs.mkdirSync(artifacts, { recursive: true });
  const { server, port } = await serve(site, 0);
  const base = `http://127.0.0.1:${port}`;
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // Chromium's sandbox refuses to run as root.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  const budgets = { tavoWasmBytes: fs.statSync(path.join(site, 'tavo.wasm')).size,
    installWasmBytes: fs.statSync(path.join(site, 'install.wasm')).size };

  try {
    const denverKeys = 'denver{Down}{Enter}';
    const tavoNative = nativeRun('tavo', {
      cwd: 'C/APD', keys: `${denverKeys} {Right}{Enter}{Right}{Enter}`,
      shots: { 0: 'first', 8: 'denver', 11: 'printed' },
      printer: path.join(os.tmpdir(), `orvale-web-prn-${process.pid}.txt`),
    });
    const tavo = await openPage(browser, base, 'tavo');

    await test('tavo: the first screen', async () => {
      await waitForScreen(tavo, 'Show-Info');
      assert.deepEqual(await screenOf(tavo), tavoNative.screens.first);
      await tavo.waitForFunction(() => window.pageTimes.firstScreen !== null);
      budgets.firstScreenMs = await tavo.evaluate(() => window.pageTimes.firstScreen);
      await expectScreenshot(tavo, 'tavo-first.png', tavoNative.picture('first'));
    });

    await test('tavo: Denver looked up, with its information window', async () => {
      await typeKeys(tavo, denverKeys);
      await waitForScreen(tavo, 'Hit any key');
      assert.deepEqual(await screenOf(tavo), tavoNative.screens.denver);
      await expectScreenshot(tavo, 'tavo-denver.png', tavoNative.picture('denver'));
    });

    await test('tavo: Print-Info appends to PRN.TXT, shown and offered as a download', async () => {
      await typeKeys(tavo, ' {Right}{Enter}');
      await tavo.waitForSelector('#printer:not([hidden])', { timeout: 10000 });
      await waitForScreen(tavo, 'Print-Info');
      assert.deepEqual(await screenOf(tavo), tavoNative.screens.printed);
      const printed = Buffer.from(await tavo.evaluate(async () => {
        const link = document.getElementById('printer-download');
        return Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
      }));
      const expected = fs.readFileSync(path.join(os.tmpdir(), `orvale-web-prn-${process.pid}.txt`));
      assert.ok(expected.length > 0);
      assert.deepEqual(printed, expected);
      await tavo.click('#printer-show');
      const shown = await tavo.$eval('#printer-text', (pre) => pre.textContent);
      const airport = expected.toString('latin1').split(/\r?\n/).find((line) => line.includes('Airport'));
      assert.ok(airport && shown.includes(airport), shown);
      await tavo.focus('#screen');  // the keys go to the screen again, not to the button
      await typeKeys(tavo, '{Right}{Enter}');
      assert.equal(await waitForEnd(tavo), tavoNative.status);
      assert.match(await tavo.$eval('#status', (p) => p.textContent), new RegExp(`exit status ${tavoNative.status}`));
    });

    await test('tavo: started again; F1, Tab, Backspace and the arrows kept from the browser', async () => {
      await tavo.click('#again');
      await waitForScreen(tavo, 'Show-Info');
      assert.deepEqual(await screenOf(tavo), tavoNative.screens.first);
      assert.ok(await tavo.$eval('#printer', (section) => section.hidden), 'a new start has printed nothing');
      await tavo.evaluate(() => {
        window.kept = [];
        document.addEventListener('keydown', (event) => window.kept.push([event.key, event.defaultPrevented]));
      });
      await tavo.focus('#screen');
      const keys = ['F1', 'Tab', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'];
      for (const key of keys) await tavo.keyboard.press(key);
      assert.deepEqual(await tavo.evaluate(() => window.kept), keys.map((key) => [key, true]));
      assert.equal(await tavo.evaluate(() => document.activeElement.id), 'screen');
      assert.deepEqual(tavo.problems, []);
    });

    await test('the screen: blinking text, the blinking cursor in its cell\'s colour', async () => {
      const page = await openPage(browser, base, 'index');
      await page.addScriptTag({ url: 'orvale.js' });
      const phases = await page.evaluate(async () => {
        const glyphs = new Uint8Array(await (await fetch('cp437-8x16.bin')).arrayBuffer());
        const frame = document.body.appendChild(document.createElement('div'));
        const canvas = frame.appendChild(document.createElement('canvas'));
        const screen = new Orvale.Screen(canvas, glyphs);
        const cells = new Uint8Array(4000);
        for (let i = 0; i < 2000; ++i) [cells[i * 2], cells[i * 2 + 1]] = [0x20, 0x07];
        [cells[0], cells[1]] = [0xDB, 0x9E];  // a full block, blinking: yellow on blue
        [cells[2], cells[3]] = [0xDB, 0x1E];  // the same, steady
        const colors = new Uint8Array(48).map((_, i) => (i * 37) % 256);
        screen.draw(cells, colors, { row: 1, col: 0, top: 14, bottom: 16 });  // an underline
        const context = canvas.getContext('2d');
        const pixel = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3));
        const seen = [];
        for (let phase = 0; phase < 4; ++phase) {
          seen.push({ blinking: pixel(4, 8), steady: pixel(12, 8), underline: pixel(4, 31), above: pixel(4, 29) });
          screen.tick();
        }
        return { seen, colors: Array.from(colors) };
      });
      const color = (index) => phases.colors.slice(index * 3, index * 3 + 3);
      // Four ticks of 133 ms: the cursor on in every other one, blinking
      // text on in the first two, in the ground colour in the last two.
      assert.deepEqual(phases.seen, [0, 1, 2, 3].map((phase) => ({
        blinking: color(phase < 2 ? 14 : 1),
        steady: color(14),
        underline: color(phase % 2 === 0 ? 7 : 0),
        above: color(0),
      })));
      await page.close();
    });

    await test('tavo: a file of the page missing on the server is named on the page', async () => {
      const page = await browser.newPage();
      await page.setRequestInterception(true);
      page.on('request', (request) => (request.url().endsWith('/USA.LUP')
        ? request.respond({ status: 404, body: 'gone' }) : request.continue()));
      await page.goto(`${base}/tavo.html`);
      await page.waitForFunction(() => /could not start/.test(document.getElementById('status').textContent));
      assert.match(await page.$eval('#status', (p) => p.textContent), /tavo could not start: data\/tavo\/C\/APD\/USA\.LUP: 404/);
      await page.close();
    });

    const installKeys = '{Enter}{Enter}{Enter}{Enter}{Wait 1000000}{Enter}{Wait 1000000}{Enter}';
    const installNative = nativeRun('install', { cwd: 'A', keys: installKeys, shots: { 0: 'dialog' } });
    const install = await openPage(browser, base, 'install');

    await test('install: through the dialog and every disk prompt to "Installation Complete"', async () => {
      await waitForScreen(install, 'Accept');
      assert.deepEqual(await screenOf(install), installNative.screens.dialog);
      await expectScreenshot(install, 'install-dialog.png', installNative.picture('dialog'));
      await typeKeys(install, '{Enter}{Enter}{Enter}');
      const prompts = await answerDiskPrompts(install, async () => {
        await expectScreenshot(install, 'install-disk-prompt.png');
      });
      assert.ok(prompts.length >= 2, `disk prompts: ${prompts}`);
      assert.equal(await statusOf(install), installNative.status);
      assert.match(await install.$eval('#output', (pre) => pre.textContent), /Installation Complete/);
      assert.equal(installNative.output, 'Installation Complete');
    });

    await test('install: C: listed and offered as a ZIP, FS5.INI updated', async () => {
      await install.waitForSelector('#installed:not([hidden])');
      const listing = await install.$eval('#listing', (pre) => pre.textContent);
      assert.match(listing, /C:\\FLTSIM5\\FS5\.INI {2}\d+ bytes/);
      const zipped = unzip(await zipOfPage(install));
      const native = treeOf(path.join(installNative.folder, 'C'));
      assert.deepEqual(Object.keys(zipped).sort(), Object.keys(native).sort());
      for (const name of Object.keys(native)) assert.ok(zipped[name].equals(native[name]), `${name} differs`);
      const ini = zipped['FLTSIM5/FS5.INI'].toString('latin1');
      assert.match(ini, /DEVICE=HOLMDRV\.FSO/i);
      const before = fs.readFileSync(path.join(site, 'data/install/C/FLTSIM5/FS5.INI'));
      assert.ok(zipped['FLTSIM5/fs5.usa'].equals(before), 'the old FS5.INI is kept as FS5.USA');
      fs.writeFileSync(path.join(artifacts, 'orvale-c-drive.zip'), await zipOfPage(install));
    });

    await test('install: Esc at a disk prompt ends the installation', async () => {
      const aborted = nativeRun('install', {
        cwd: 'A', keys: '{Enter}{Enter}{Enter}{Wait 1000000}{Esc}', shots: { 0: 'dialog' },
      });
      await install.click('#again');
      await waitForScreen(install, 'Accept');
      await typeKeys(install, '{Enter}{Enter}{Enter}');
      await waitForScreen(install, 'Insert WEST disk');
      await install.keyboard.press('Escape');
      assert.equal(await waitForEnd(install), aborted.status);
      assert.match(await install.$eval('#output', (pre) => pre.textContent), new RegExp(aborted.output));
      assert.equal(aborted.output, 'Installation Aborted');
      assert.deepEqual(install.problems, []);
    });

    await test('install: the user\'s own disk files in place of the sample set', async () => {
      // The sample's disk files but one, picked as a user would: A: holds
      // these and no others, so the installer cannot copy the one left out.
      const leaveOut = ['A/tresmap.exe'];
      const own = nativeRun('install', { cwd: 'A', keys: installKeys, shots: { 0: 'dialog' }, leaveOut });
      const picked = fs.readdirSync(path.join(own.folder, 'A')).map((f) => path.join(copyOfData('install'), 'A', f));
      await (await install.$('#disk-files')).uploadFile(...picked);
      await install.waitForFunction(() => document.getElementById('disk-source').textContent.startsWith('your'));
      await waitForScreen(install, 'Accept');
      await install.focus('#screen');
      await typeKeys(install, '{Enter}{Enter}{Enter}');
      await answerDiskPrompts(install);
      assert.equal(await statusOf(install), own.status);
      assert.match(await install.$eval('#output', (pre) => pre.textContent), new RegExp(own.output.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&')));
      await install.waitForSelector('#installed:not([hidden])');
      const zipped = unzip(await zipOfPage(install));
      const native = treeOf(path.join(own.folder, 'C'));
      assert.deepEqual(Object.keys(zipped).sort(), Object.keys(native).sort());
      for (const name of Object.keys(native)) assert.ok(zipped[name].equals(native[name]), `${name} differs`);
      // The file left out is missed: the tree is not the sample's.
      assert.notDeepEqual(Object.keys(native).sort(), Object.keys(treeOf(path.join(installNative.folder, 'C'))).sort());
    });

    await test('budgets: the tavo page\'s .wasm, its first screen and its answer to a key', async () => {
      // A page of its own, keys a user's pace apart (100 ms): each key's
      // time from its keydown to the program's answer drawn on the canvas,
      // and to the next frame after that.
      const measured = await openPage(browser, base, 'tavo');
      await waitForScreen(measured, 'Show-Info');
      await measured.waitForFunction(() => window.pageTimes.firstScreen !== null);
      budgets.firstScreenMs = await measured.evaluate(() => window.pageTimes.firstScreen);
      for (const key of [...'denver', 'ArrowDown', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'Backspace', 'ArrowRight']) {
        await measured.keyboard.press(key);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      const keys = await measured.evaluate(() => window.pageTimes.keys);
      const sorted = (field) => keys.map((k) => k[field]).sort((a, b) => a - b);
      budgets.keys = keys.length;
      budgets.keyDrawnMsMedian = sorted('drawn')[keys.length >> 1];
      budgets.keyDrawnMsMax = sorted('drawn')[keys.length - 1];
      budgets.keyShownMsMax = sorted('shown')[keys.length - 1];
      fs.writeFileSync(path.join(artifacts, 'budgets.json'), `${JSON.stringify(budgets, null, 2)}\n`);
      console.log(`budgets (measured in the browser): ${JSON.stringify(budgets)}`);
      assert.equal(keys.length, 13);
      assert.ok(budgets.tavoWasmBytes <= WASM_BUDGET, `tavo.wasm has ${budgets.tavoWasmBytes} bytes`);
      // Timings are reported above; asserted with room for a loaded machine.
      assert.ok(budgets.firstScreenMs < 3 * FIRST_SCREEN_BUDGET_MS, `first screen at ${budgets.firstScreenMs} ms`);
      assert.ok(budgets.keyDrawnMsMedian < 3 * FRAME_MS, `half the keys answered in more than ${budgets.keyDrawnMsMedian} ms`);
      await measured.close();
    });
  } finally {
    await browser.close();
    server.close();
  }
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} of ${results.length} browser tests passed`);
  if (process.env.ORVALE_JUNIT) writeJunit(process.env.ORVALE_JUNIT);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
