// The browser preview's speed: the worklet module (frame and script filter) as
// the face builds it, rendering the drum loop offline in headless Chromium.
//
//   node bench/worklet-bench.mjs [--seconds S] [--runs N] [--rates 44100,48000,...] <page folder> [<page folder> ...]
//
// Each page folder (a built page, e.g. build/page) is opened as the face, which
// hands its module text and its settings to the preview; the bench takes both
// from there, so the module is exactly the one the preview would load. For each
// rate it renders S seconds (60 by default) of stereo in an OfflineAudioContext
// and prints the real-time factor and the share of each 128-frame quantum's
// budget that the render took. With several folders the renders take turns, run
// after run, and each folder's figure is also given as a ratio to the first's
// from the same runs (e.g. the reference build first, then the new one).
import path from 'node:path';
import { readFileSync, existsSync } from 'node:fs';
import { launchBrowser } from '../tests/web/harness.mjs';

const args = process.argv.slice(2);
const folders = [];
const opts = { seconds: 60, runs: 3, rates: [44100, 48000, 96000, 192000] };
for (let i = 0; i < args.length; i++) {
  const a = args[i];
  if (a === '--seconds') opts.seconds = Number(args[++i]);
  else if (a === '--runs') opts.runs = Math.max(1, Math.round(Number(args[++i])));
  else if (a === '--rates') opts.rates = args[++i].split(',').map(Number);
  else folders.push(path.resolve(a));
}
if (!folders.length || !(opts.seconds > 0) || opts.rates.some((r) => !(r >= 8000 && r <= 384000))) {
  console.error('usage: node bench/worklet-bench.mjs [--seconds S] [--runs N] [--rates 44100,48000,...] <page folder> ...');
  process.exit(2);
}
for (const f of folders) {
  if (!existsSync(path.join(f, 'index.html'))) {
    console.error(`no page in ${f}`);
    process.exit(2);
  }
}

const ORIGIN = 'https://bench.page';
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

// Runs in the face before its scripts: Orvale.preview, once the series' script
// sets it, hands the face a stand-in that keeps the options and what the face
// posts; the scene's animation stays still so that it does not share the machine.
function captureInit() {
  const kept = { code: null, name: null, posted: [] };
  window.__bench = kept;
  window.requestAnimationFrame = () => 0;
  const standIn = (o) => {
    kept.code = o.code;
    kept.name = o.name;
    const eng = { ctx: null, node: null, post: (m) => kept.posted.push(JSON.parse(JSON.stringify(m))) };
    setTimeout(() => { if (typeof o.onReady === 'function') o.onReady(eng); }, 0);
    return eng;
  };
  let orvale;
  Object.defineProperty(window, 'Orvale', {
    configurable: true,
    get: () => orvale,
    set: (v) => {
      if (v && typeof v === 'object' && v !== orvale && !Object.getOwnPropertyDescriptor(v, 'preview')) {
        let real = null;
        Object.defineProperty(v, 'preview', {
          configurable: true,
          enumerable: true,
          get: () => (real ? standIn : undefined),
          set: (f) => { real = f; }
        });
      }
      orvale = v;
    }
  });
}

// Runs in the face: renders `seconds` of the drum loop at `rate` through the module.
async function renderOffline({ rate, seconds }) {
  const kept = window.__bench;
  const frames = Math.round(seconds * rate);
  const ctx = new OfflineAudioContext({ numberOfChannels: 2, length: frames, sampleRate: rate });
  // The same data address and node options as the preview.
  await ctx.audioWorklet.addModule('data:application/javascript;charset=utf-8,' + encodeURIComponent(kept.code));
  const node = new AudioWorkletNode(ctx, kept.name, {
    numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], channelCount: 2, channelCountMode: 'explicit'
  });
  const seen = { meters: 0, faults: [] };
  node.port.onmessage = (e) => {
    if (e.data && e.data.type === 'meter') seen.meters++;
    else if (e.data && e.data.type === 'fault') seen.faults.push(String(e.data.message));
  };
  for (const m of kept.posted) node.port.postMessage(m);
  node.port.postMessage({ type: 'host', playing: true, ppq: 0 });
  const src = ctx.createBufferSource();
  src.buffer = window.Orvale.sounds.drumLoop(ctx);
  src.loop = true;
  src.connect(node);
  node.connect(ctx.destination);
  src.start(0);
  const t0 = performance.now();
  const out = await ctx.startRendering();
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 0));
  let peak = 0;
  for (let c = 0; c < 2; c++) {
    const d = out.getChannelData(c);
    for (let i = 0; i < d.length; i++) peak = Math.max(peak, Math.abs(d[i]));
  }
  return { ms, peak, meters: seen.meters, faults: seen.faults };
}

async function openFace(browser, folder) {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    const name = url.pathname.slice(1) || 'index.html';
    const file = path.join(folder, name);
    if (url.origin === ORIGIN && !name.includes('/') && existsSync(file)) {
      return route.fulfill({ status: 200, contentType: TYPES[path.extname(name)] || 'application/octet-stream', body: readFileSync(file) });
    }
    return route.abort();
  });
  await context.addInitScript(captureInit);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(ORIGIN + '/');
  await page.waitForFunction(() => window.__bench.code && window.__bench.posted.some((m) => m.type === 'state'), null, { timeout: 20000 });
  if (errors.length) throw new Error(`${folder}: page errors: ${errors.join('; ')}`);
  return { folder, context, page };
}

const median = (xs) => { const s = xs.slice().sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

const browser = await launchBrowser();
let failed = false;
try {
  const faces = [];
  for (const f of folders) faces.push(await openFace(browser, f));
  const times = faces.map(() => Object.fromEntries(opts.rates.map((r) => [r, []])));
  console.log(`${opts.seconds} s of stereo per render, ${opts.runs} run(s), the drum loop through the face's settings`);
  for (let run = 0; run < opts.runs; run++) {
    for (const rate of opts.rates) {
      for (let k = 0; k < faces.length; k++) {
        const r = await faces[k].page.evaluate(renderOffline, { rate, seconds: opts.seconds });
        const bad = r.faults.length ? `faults: ${r.faults.join('; ')}` : !(r.peak > 0.01) ? 'silent output'
          : r.meters === 0 ? 'no meter message: the settings never arrived' : '';
        if (bad) { failed = true; console.log(`  ${faces[k].folder} at ${rate} Hz: ${bad}`); }
        times[k][rate].push(r.ms);
        const rt = opts.seconds / (r.ms / 1000);
        console.log(`  run ${run + 1}  ${String(rate).padStart(6)} Hz  ${rt.toFixed(2).padStart(7)}x real time  ${faces[k].folder}`);
      }
    }
  }
  console.log('\nmedians: real-time factor, share of the 128-frame budget (ms), ratio to the first folder');
  for (const rate of opts.rates) {
    const budget = 128 / rate * 1000;
    for (let k = 0; k < faces.length; k++) {
      const ms = median(times[k][rate]);
      const rt = opts.seconds / (ms / 1000);
      let line = `${String(rate).padStart(6)} Hz  ${rt.toFixed(2).padStart(7)}x  ${(100 / rt).toFixed(1).padStart(5)} % of ${budget.toFixed(3)} ms`;
      if (k > 0) {
        const ratios = times[k][rate].map((t, i) => times[0][rate][i] / t);
        line += `  ${median(ratios).toFixed(2)}x the first (runs ${ratios.map((x) => x.toFixed(2)).join(', ')})`;
      }
      console.log(`${line}  ${faces[k].folder}`);
    }
  }
  for (const f of faces) await f.context.close();
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
