// Shared helpers for the page's browser tests: Debian's Chromium driven by
// playwright-core, the 15 stored page files served from their sources, a stub
// of JUCE's native integration, and Playwright's clock.
//
//   const browser = await launchBrowser();
//   const face = await openPage(browser, { hosted: true, firstState: hostState() });
//   await face.run(100);                 // advance the page's clock
//   await face.push(hostState({ p: { freq: 20 } }));
//   (await face.sent()).filter(m => m.t === 'set');
//   await face.close();                  // fails on stray requests or page errors
import { chromium } from 'playwright-core';
import { readFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import os from 'node:os';
import path from 'node:path';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const PAGE_FILES = JSON.parse(readFileSync(path.join(ROOT, 'web', 'page-files.json'), 'utf8'));
// The resource root JUCE's web view serves the stored files under.
export const ORIGIN = 'https://juce.backend';
export const DESIGN = { width: 900, height: 560 };

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2'
};

export const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync'
];

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const exe = path.join(dir, name);
      if (dir && existsSync(exe)) return exe;
    }
  }
  throw new Error('chromium not found on PATH');
}

// Chromium keeps its crash reports, dconf's cache and PulseAudio's files under HOME, whatever
// profile it is given: each browser gets a home folder of its own, with the XDG folders in it,
// removed when it closes.
export async function launchBrowser() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'kq-chromium-home-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_STATE_HOME: path.join(home, '.local', 'state')
  };
  const removeHome = () => rmSync(home, { recursive: true, force: true });
  try {
    const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: CHROMIUM_ARGS, env });
    browser.on('disconnected', removeHome);
    return browser;
  } catch (e) {
    removeHome();
    throw e;
  }
}

const fileCache = new Map();
function storedFile(name) {
  if (!fileCache.has(name)) fileCache.set(name, readFileSync(path.join(ROOT, PAGE_FILES[name])));
  return fileCache.get(name);
}

// A state object as the native side pushes it (a full push), with overrides;
// `p` and `x` are merged key by key.
export function hostState(over = {}) {
  const base = {
    p: { freq: 900, res: 35, depth: 2, div: 4, mix: 100, bypass: false },
    x: { type: 'meter', inPk: 0, outPk: 0, latency: 83, load: 0, overruns: 0, sr: 48000, live: false, span: 0 },
    peak: 0, rms: 0, clip: 1, bpm: 120, playing: false, ppq: 0, hasPos: false,
    ui: '', sr: 48000, standalone: false
  };
  const out = { ...base, ...over };
  out.p = { ...base.p, ...(over.p || {}) };
  out.x = { ...base.x, ...(over.x || {}) };
  return out;
}

// Telemetry of a running engine: frame keys plus the auto filter's keys.
export function liveTelemetry(over = {}) {
  return {
    type: 'meter', inPk: 0.25, outPk: 0.2, latency: 83, load: 0.02, overruns: 0, sr: 48000, live: true, span: 1600,
    cutL: 900, cutR: 900, env: 0, lfoPh: 0.25, lfoN: 3, lfoL: 0, lfoR: 0, keyed: false, rate: 2, circ: 0,
    ...over
  };
}

// Runs in the page before any of its scripts: JUCE's backend object, recording
// what the page emits and delivering "kqState" objects like the native side
// (a separate task, never inside the page's own call).
function backendStub(cfg) {
  const listeners = {};
  const sent = [];
  const queue = [];
  const channel = new MessageChannel();
  const deliver = (state) => (listeners.kqState || []).slice().forEach((fn) => fn(state));
  channel.port1.onmessage = () => deliver(queue.shift());
  const later = (state) => { queue.push(state); channel.port2.postMessage(0); };
  window.__kqTest.sent = sent;
  window.__kqTest.push = (state) => deliver(JSON.parse(JSON.stringify(state)));
  // Without the JSON round trip: NaN, Infinity and undefined arrive as they are.
  window.__kqTest.pushRaw = (state) => deliver(state);
  window.__JUCE__ = {
    backend: {
      addEventListener(name, fn) {
        (listeners[name] = listeners[name] || []).push(fn);
        return [name, listeners[name].length];
      },
      removeEventListener() {},
      emitEvent(name, payload) {
        const copy = JSON.parse(JSON.stringify(payload));
        sent.push({ name, payload: copy });
        if (name === 'kq' && copy && copy.t === 'ready' && cfg.firstState) later(cfg.firstState);
      }
    }
  };
}

// Runs in every page: keeps the last texts drawn on a canvas, and the last one
// of each alignment, so that tests can read the scene's readouts.
function canvasTextRecorder() {
  window.__kqTest = { texts: [], drawn: 0, last: {} };
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, x, y, ...rest) {
    const list = window.__kqTest.texts;
    window.__kqTest.drawn++;
    list.push({ text: String(text), x, y, align: this.textAlign, font: this.font });
    window.__kqTest.last[this.textAlign] = String(text);
    if (list.length > 16) list.splice(0, list.length - 16);
    return fillText.call(this, text, x, y, ...rest);
  };
}

// Runs in the page when asked: animation frames only when a test steps them, at a
// time of its own, so that two pages stepped alike draw exactly the same frames.
function steppedFrames() {
  let now = 0;
  let queue = [];
  performance.now = () => now;
  window.requestAnimationFrame = (fn) => { queue.push(fn); return queue.length; };
  window.__kqTest.frames = (n, ms) => {
    for (let i = 0; i < n; i++) {
      now += ms;
      const due = queue;
      queue = [];
      due.forEach((fn) => fn(now));
    }
  };
  // Time passing without frames, as for a hidden page.
  window.__kqTest.pause = (ms) => { now += ms; };
}

function storageSetup(cfg) {
  if (cfg.throws) {
    const fail = () => { throw new DOMException('Storage is off', 'SecurityError'); };
    try {
      Object.defineProperty(window, 'localStorage', { configurable: true, get: fail });
    } catch (e) {
      Storage.prototype.getItem = fail;
      Storage.prototype.setItem = fail;
    }
    return;
  }
  if (sessionStorage.getItem('kqTestSeeded')) return;
  sessionStorage.setItem('kqTestSeeded', '1');
  for (const [k, v] of Object.entries(cfg.values)) localStorage.setItem(k, v);
}

/**
 * Opens the page in a fresh browser context.
 * Options: hosted (stub JUCE's backend), firstState (delivered after "ready"),
 * viewport, storage (local storage to seed), storageThrows, extraFiles (name to
 * text, served beside the 15 files), path (default "/", the empty path serves
 * index.html), frozen (the page's clock stands still from the start), stepped
 * (animation frames run only through `frames`, at a time of their own, and
 * Playwright's clock is not installed: timers run in real time), init (a function
 * run in the page before any of its scripts, after the stubs above), holdFonts
 * (the .woff2 files are answered only at `releaseFonts`, as over a slow network:
 * the page draws in the fallback faces until then).
 */
export async function openPage(browser, opts = {}) {
  const viewport = opts.viewport || DESIGN;
  const context = await browser.newContext({
    viewport,
    deviceScaleFactor: 1,
    serviceWorkers: 'block'
  });
  const stray = [];
  const requested = [];
  const errors = [];
  const extra = opts.extraFiles || {};
  let heldFonts = opts.holdFonts ? [] : null;
  let fontAsked;
  const fontsAsked = new Promise((r) => { fontAsked = r; });

  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    const name = url.pathname.slice(1) || 'index.html';
    if (url.origin === ORIGIN && Object.hasOwn(PAGE_FILES, name)) {
      requested.push(name);
      const answer = () => route.fulfill({ status: 200, contentType: TYPES[path.extname(name)], body: storedFile(name) });
      if (heldFonts && name.endsWith('.woff2')) {
        fontAsked();
        return new Promise((r) => { heldFonts.push(() => r(answer())); });
      }
      return answer();
    }
    if (url.origin === ORIGIN && Object.hasOwn(extra, name)) {
      return route.fulfill({ status: 200, contentType: TYPES[path.extname(name)], body: extra[name] });
    }
    stray.push(route.request().url());
    return route.abort();
  });

  await context.addInitScript(canvasTextRecorder);
  if (opts.stepped) await context.addInitScript(steppedFrames);
  if (opts.hosted) await context.addInitScript(backendStub, { firstState: opts.firstState || null });
  if (opts.storage || opts.storageThrows) {
    await context.addInitScript(storageSetup, { values: opts.storage || {}, throws: !!opts.storageThrows });
  }
  if (opts.init) await context.addInitScript(opts.init);

  // Stepped frames keep their own time; Playwright's clock would take it over.
  if (!opts.stepped) await context.clock.install({ time: new Date('2026-01-05T10:00:00Z') });
  if (opts.frozen && !opts.stepped) await context.clock.pauseAt(new Date('2026-01-05T10:00:00Z'));
  const page = await context.newPage();
  page.on('pageerror', (e) => errors.push(String(e && e.stack ? e.stack : e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });

  // Held fonts would hold the load event too.
  await page.goto(ORIGIN + (opts.path || '/'), opts.holdFonts ? { waitUntil: 'domcontentloaded' } : {});
  if (!opts.holdFonts) await page.evaluate(() => document.fonts.ready.then(() => true));
  // From here on the page's time moves only when a test runs the clock.
  if (!opts.stepped) await context.clock.pauseAt(new Date('2026-01-05T10:01:00Z'));

  const face = {
    page,
    context,
    requested,
    stray,
    errors,
    /** Messages the page emitted on "kq", in order. */
    async sent() {
      return page.evaluate(() => (window.__kqTest.sent || []).filter((m) => m.name === 'kq').map((m) => m.payload));
    },
    async clearSent() {
      await page.evaluate(() => { if (window.__kqTest.sent) window.__kqTest.sent.length = 0; });
    },
    /** Delivers one "kqState" object, as the native side's push does. */
    async push(state) {
      await page.evaluate((s) => window.__kqTest.push(s), state);
    },
    /** Delivers a value as it is, even one that JSON cannot carry (NaN, Infinity). */
    async pushRaw(state) {
      await page.evaluate((s) => window.__kqTest.pushRaw(s), state);
    },
    /** Advances the page's clock, firing its timers and animation frames. */
    async run(ms) {
      await context.clock.runFor(ms);
    },
    /** Resizes the window and waits until the page has seen the browser's resize event. */
    async resize(width, height) {
      await page.evaluate(() => {
        window.__kqResized = new Promise((r) => window.addEventListener('resize', () => r(true), { once: true }));
      });
      await page.setViewportSize({ width, height });
      await page.evaluate(() => window.__kqResized);
    },
    /** With `stepped`: runs n animation frames, ms apart. */
    async frames(n, ms = 16) {
      await page.evaluate(([k, t]) => window.__kqTest.frames(k, t), [n, ms]);
    },
    /** With `holdFonts`: answers the font requests (once the page has made one) and waits until it has its fonts. */
    async releaseFonts() {
      await fontsAsked;
      const due = heldFonts || [];
      heldFonts = null;
      await Promise.all(due.map((fn) => fn()));
      await page.evaluate(() => document.fonts.ready.then(() => document.fonts.status));
    },
    /** With `stepped`: lets ms pass without a frame. */
    async pause(ms) {
      await page.evaluate((t) => window.__kqTest.pause(t), ms);
    },
    /** Hides or shows the page, as the browser does with a hidden tab or window. */
    async setHidden(hidden) {
      await page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
    },
    async texts() {
      return page.evaluate(() => window.__kqTest.texts.slice());
    },
    async close() {
      await context.close();
      if (stray.length) throw new Error('page requested files it does not own: ' + stray.join(', '));
      if (errors.length) throw new Error('page errors:\n' + errors.join('\n'));
    }
  };
  return face;
}

/** The centre of an element in viewport pixels. */
export async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Drags with the mouse from a point straight up by dy viewport pixels. */
export async function dragUp(page, from, dy, steps = 6) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x, from.y - dy, { steps });
  await page.mouse.up();
}
