// The preview and the control kit in Debian's Chromium: the assembled worklet
// module in a real audio worklet, the preview engine with real Web Audio, the
// knob and the segmented row, and the face's own preview wiring.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, copyFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, openPage, hostState, PAGE_FILES, ROOT } from '../web/harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A bare page with the preview's four scripts and the controls the preview drives,
// wired as the face wires them (module text built from the functions' own source).
const PREVIEW_PAGE = `<!doctype html><html><head><meta charset="utf-8"></head><body>
<button id="play">Play</button>
<select id="source"><option value="loop">Drum loop</option><option value="pink">Pink noise</option><option value="file">Audio file…</option></select>
<span id="status"></span><input id="file" type="file" accept="audio/*" hidden><input id="monitor" type="range" min="-60" max="6" value="0" hidden>
<script src="orvale.js"></script><script src="orvale-audio.js"></script><script src="orvale-worklet.js"></script><script src="rendax-dsp.js"></script>
<script>
window.__meters = []; window.__faults = [];
const code = 'const B=(' + orvaleWorkletBase + ')();const M=(' + orvaleRendaxMath + ')();(' + orvaleRendaxWorklet + ')(B,M);';
const $ = (id) => document.getElementById(id);
const state = { freq: 900, res: 35, depth: 2, mix: 100, drive: 0, type: 'lp', slope: 's24', circuit: 'clean', rate: 0.25,
  sync: true, tempo: 104, div: 'n4', shape: 'sine', phase: 30, amount: 0, attack: 5, release: 150, sens: 0, key: false,
  out: -3, bypass: false };
window.eng = Orvale.preview({ code, name: 'orvale-rendax',
  els: { source: $('source'), play: $('play'), monitor: $('monitor'), status: $('status'), file: $('file') },
  onReady: (e) => { e.post({ type: 'state', state }); e.post({ type: 'host', bpm: 104 }); },
  onMessage: (d) => (d && d.type === 'fault' ? window.__faults : window.__meters).push(d) });
</script></body></html>`;

const KIT_PAGE = `<!doctype html><html><head><meta charset="utf-8"></head><body><div id="box"></div>
<script src="orvale.js"></script></body></html>`;

// A short stereo 16-bit WAV file.
function wav(frames = 4800, rate = 48000) {
  const b = Buffer.alloc(44 + frames * 4);
  b.write('RIFF', 0); b.writeUInt32LE(36 + frames * 4, 4); b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(2, 22); b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 4, 28); b.writeUInt16LE(4, 32); b.writeUInt16LE(16, 34); b.write('data', 36);
  b.writeUInt32LE(frames * 4, 40);
  for (let i = 0; i < frames; i++) {
    const v = Math.round(12000 * Math.sin(2 * Math.PI * 440 * i / rate));
    b.writeInt16LE(v, 44 + i * 4); b.writeInt16LE(v, 46 + i * 4);
  }
  return b;
}

const text = (page, sel) => page.locator(sel).textContent();

describe('the preview with real Web Audio', () => {
  test('Play at ?rate=44100 runs the script filter: status, meters with latency 83 and span 512', async () => {
    const face = await openPage(browser, { extraFiles: { 'preview.html': PREVIEW_PAGE }, path: '/preview.html?rate=44100' });
    try {
      const { page } = face;
      await page.click('#play');
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('kHz'), null, { timeout: 20000 });
      assert.equal(await text(page, '#status'), 'Drum loop · 44.1 kHz');
      assert.equal(await text(page, '#play'), 'Stop');
      await page.waitForFunction(() => window.__meters.some((m) => m.outPk > 0.05), null, { timeout: 20000 });
      const meters = await page.evaluate(() => window.__meters.slice());
      assert.ok(meters.every((m) => m.type === 'meter' && m.latency === 83 && m.span === 512));
      const last = meters.at(-1);
      assert.ok(Math.abs(last.rate - 104 / 60) < 1e-9, `synced to the preview's song: ${last.rate}`);
      assert.ok(last.cutL > 16 && last.cutL < 21000 && last.cutR !== last.cutL);
      assert.deepEqual(await page.evaluate(() => window.__faults), []);
      assert.equal(await page.evaluate(() => window.eng.ctx.sampleRate), 44100);
      await page.click('#play');
      assert.equal(await text(page, '#status'), 'Audio idle');
      assert.equal(await text(page, '#play'), 'Play');
    } finally {
      await face.close();
    }
  });

  test('a quick double click makes one context and one node', async () => {
    const face = await openPage(browser, { extraFiles: { 'preview.html': PREVIEW_PAGE }, path: '/preview.html' });
    try {
      const { page } = face;
      await page.evaluate(() => {
        window.__made = { ctx: 0, node: 0 };
        const C = window.AudioContext, N = window.AudioWorkletNode;
        window.AudioContext = class extends C { constructor(o) { super(o); window.__made.ctx++; } };
        window.AudioWorkletNode = class extends N { constructor(...a) { super(...a); window.__made.node++; } };
      });
      await page.dblclick('#play');
      await page.waitForFunction(() => window.eng.playing, null, { timeout: 20000 });
      assert.deepEqual(await page.evaluate(() => window.__made), { ctx: 1, node: 1 });
    } finally {
      await face.close();
    }
  });

  test('a file that is not audio says so; an audio file plays under its name, as text', async () => {
    const face = await openPage(browser, { extraFiles: { 'preview.html': PREVIEW_PAGE }, path: '/preview.html?rate=48000' });
    try {
      const { page } = face;
      await page.setInputFiles('#file', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not audio at all') });
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('That'), null, { timeout: 20000 });
      assert.equal(await text(page, '#status'), 'That file could not be read as audio');
      const name = '<b>loud</b>.wav';
      await page.setInputFiles('#file', { name, mimeType: 'audio/wav', buffer: wav() });
      await page.waitForFunction(() => window.eng.playing, null, { timeout: 20000 });
      assert.equal(await text(page, '#status'), name + ' · 48.0 kHz');
      assert.equal(await page.locator('#status b').count(), 0, 'the name is text, not markup');
      assert.equal(await page.evaluate(() => document.getElementById('source').value), 'file');
    } finally {
      await face.close();
    }
  });
});

describe('the control kit', () => {
  async function kit(fn, arg) {
    const face = await openPage(browser, { extraFiles: { 'kit.html': KIT_PAGE }, path: '/kit.html' });
    try { return await face.page.evaluate(fn, arg); } finally { await face.close(); }
  }

  test('a knob: clamped start, 21 ticks, ignored non-numbers, nudges that fire at the ends', async () => {
    const r = await kit(() => {
      const fired = [];
      const k = Orvale.knob({ label: 'Freq', min: 20, max: 20000, value: 50000, skew: 'log', format: Orvale.fmtHz,
        onInput: (v) => fired.push(v) });
      document.getElementById('box').appendChild(k.el);
      const out = { start: k.get(), shown: k.el.querySelector('.value').textContent };
      out.ticks = (k.el.querySelector('path').getAttribute('d').match(/M/g) || []).length;
      k.set('300'); k.set(NaN);
      out.afterJunk = k.get();
      k.el.querySelector('.knobWrap').dispatchEvent(new WheelEvent('wheel', { deltaY: -100, bubbles: true, cancelable: true }));
      out.fired = fired.slice();
      k.set(1000, false);
      out.silentSet = fired.length;
      const face = k.el.querySelector('.knob');
      face.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
      out.afterKey = k.get();
      out.role = [face.getAttribute('role'), face.getAttribute('aria-label'), face.tabIndex];
      out.transform = k.el.querySelector('.marker').style.transform;
      k.setEnabled(false);
      out.disabled = k.el.classList.contains('disabled');
      return out;
    });
    assert.equal(r.start, 20000);
    assert.equal(r.shown, '20.0 kHz');
    assert.equal(r.ticks, 21);
    assert.equal(r.afterJunk, 20000);
    assert.deepEqual(r.fired, [20000], 'a wheel turn at the top fires the maximum again');
    assert.equal(r.silentSet, 1);
    assert.ok(Math.abs(r.afterKey - 1000 * Math.pow(1000, -0.01)) < 1e-9, `${r.afterKey}`);
    assert.deepEqual(r.role, ['slider', 'Freq', 0]);
    assert.match(r.transform, /^translateX\(-50%\) rotate\(-?[\d.]+deg\)$/);
    assert.equal(r.disabled, true);
  });

  test('typing into a knob: a number commits, anything else restores without a call', async () => {
    const r = await kit(() => {
      const fired = [];
      const k = Orvale.knob({ label: 'Res', min: 0, max: 100, value: 35, format: (v) => Math.round(v) + ' %',
        onInput: (v) => fired.push(v) });
      document.getElementById('box').appendChild(k.el);
      const shown = k.el.querySelector('.value');
      const type = (t, key) => {
        shown.click();
        const f = shown.querySelector('input');
        f.value = t;
        f.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      };
      type('wobble', 'Enter');
      const a = [shown.textContent, fired.length];
      type('72.5', 'Enter');
      const b = [shown.textContent, fired.slice()];
      type('10', 'Escape');
      return { a, b, c: [shown.textContent, k.get()], fields: k.el.querySelectorAll('input').length };
    });
    assert.deepEqual(r.a, ['35 %', 0]);
    assert.deepEqual(r.b, ['73 %', [72.5]]);
    assert.deepEqual(r.c, ['73 %', 72.5]);
    assert.equal(r.fields, 0);
  });

  test('a segmented row marks its value and calls back only for a change', async () => {
    const r = await kit(() => {
      const got = [];
      const s = Orvale.seg({ label: 'Type', options: [['lp', 'LP'], ['hp', 'HP'], [2, 'BP']], value: 'hp', onChange: (v) => got.push(v) });
      document.getElementById('box').appendChild(s.el);
      const on = () => Array.from(s.el.querySelectorAll('button')).map((b) => b.classList.contains('on'));
      const out = { cap: s.el.querySelector('.cap').textContent, first: on() };
      const [lp, hp, bp] = s.el.querySelectorAll('button');
      hp.click();
      lp.click();
      out.second = on();
      s.set('2');
      out.strict = on();
      bp.click();
      out.got = got;
      out.get = s.get();
      out.classes = Array.from(s.el.querySelectorAll('button')).map((b) => b.className.replace('on', '').trim());
      return out;
    });
    assert.equal(r.cap, 'Type');
    assert.deepEqual(r.first, [false, true, false]);
    assert.deepEqual(r.second, [true, false, false]);
    assert.deepEqual(r.strict, [false, false, false], 'strict equality: "2" is not 2');
    assert.deepEqual(r.got, ['lp', 2]);
    assert.equal(r.get, 2);
    assert.deepEqual(r.classes, ['', '', '']);
  });
});

// The face's own preview wiring: its foot's Play button, source select and
// status, the settings it posts to the script filter and the scene it feeds.
describe('the face\'s preview', () => {
  // The 21 settings the face posts at the defaults: the Lite's fixed choices.
  const DEFAULTS = { freq: 900, res: 35, depth: 2, mix: 100, drive: 0, type: 'lp', slope: 's24', circuit: 'clean',
    rate: 0.25, sync: true, tempo: 104, div: 'n4', shape: 'sine', phase: 30, amount: 0, attack: 5, release: 150,
    sens: 0, key: false, out: -3, bypass: false };

  // Counts the audio contexts and nodes made, and records what the face posts to
  // the node and the node's meter messages.
  function spyAudio() {
    window.__made = { ctx: 0, node: 0 };
    window.__posted = [];
    window.__meters = [];
    const C = window.AudioContext, N = window.AudioWorkletNode;
    window.AudioContext = class extends C { constructor(o) { super(o); window.__made.ctx++; } };
    window.AudioWorkletNode = class extends N {
      constructor(...a) {
        super(...a);
        window.__made.node++;
        const post = this.port.postMessage.bind(this.port);
        this.port.postMessage = (m, t) => { window.__posted.push(JSON.parse(JSON.stringify(m))); return post(m, t); };
        this.port.addEventListener('message', (e) => { if (e.data && e.data.type === 'meter') window.__meters.push(e.data); });
      }
    };
  }

  // The page reloaded with the spy in place before any of its scripts.
  async function openSpied(opts) {
    const face = await openPage(browser, opts);
    await face.context.addInitScript(spyAudio);
    await face.page.reload();
    await face.page.evaluate(() => document.fonts.ready.then(() => true));
    return face;
  }

  const foot = (page) => page.evaluate(() => {
    const left = document.querySelector('.liteFoot').firstElementChild;
    const src = document.getElementById('source');
    const file = document.querySelector('.liteFoot input[type=file]');
    const mon = document.querySelector('.liteFoot input[type=range]');
    return {
      left: [left.tagName, left.className, [...left.children].map((e) => e.className || e.id)],
      preview: [...document.querySelectorAll('.litePreview > *')].map((e) => e.id + ':' + e.className),
      play: document.getElementById('play').textContent,
      source: [src.getAttribute('aria-label'), [...src.options].map((o) => o.value + ':' + o.text)],
      status: document.getElementById('liteStatus').textContent,
      file: [file.accept, file.hidden],
      mon: [mon.min, mon.max, mon.value, mon.hidden],
      made: window.__made
    };
  });

  test('in a browser: the foot, nothing made before Play, and the script filter played through it', async () => {
    const face = await openSpied({ path: '/?rate=44100' });
    try {
      const { page } = face;
      assert.deepEqual(await foot(page), {
        left: ['SPAN', 'left', ['litePreview', 'liteStatus']],
        preview: ['play:liteBtn', 'source:'],
        play: 'Play',
        source: ['Sound to play', ['loop:Drum loop', 'pink:Pink noise', 'file:Audio file…']],
        status: 'Preview · loop at 104 BPM',
        file: ['audio/*', true],
        mon: ['-60', '6', '0', true],
        made: { ctx: 0, node: 0 }
      });
      const frame = () => page.evaluate(() => document.getElementById('scene').toDataURL());
      await face.run(100);
      const still = await frame();

      await page.click('#play');
      await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'), null, { timeout: 20000 });
      assert.equal(await text(page, '#liteStatus'), 'Drum loop · 44.1 kHz');
      assert.equal(await text(page, '#play'), 'Stop');
      // Once ready the face posts its settings and the song's tempo; the start then
      // stops what played and starts the song at bar 1.
      assert.deepEqual(await page.evaluate(() => window.__posted.slice(0, 4)), [
        { type: 'state', state: DEFAULTS }, { type: 'host', bpm: 104 },
        { type: 'host', playing: false }, { type: 'host', playing: true, ppq: 0 }
      ]);

      await page.waitForFunction(() => window.__meters.length >= 4, null, { timeout: 20000 });
      const meters = await page.evaluate(() => window.__meters.slice());
      assert.ok(meters.every((m) => m.latency === 83 && m.span === 512));
      await face.run(200);
      const a = await frame();
      const seen = { readouts: new Set(), meterIn: 0 };
      for (let i = 0; i < 4; i++) {
        const n = await page.evaluate(() => window.__meters.length);
        await page.waitForFunction((k) => window.__meters.length > k + 4, n, { timeout: 20000 });
        await face.run(100);
        seen.readouts.add((await face.texts()).at(-2).text);
        seen.meterIn = Math.max(seen.meterIn, parseFloat(await page.evaluate(() => document.querySelector('#mIn i').style.height)));
      }
      const b = await frame();
      assert.notEqual(a, still);
      assert.notEqual(b, a, 'the scene moves while the preview plays');
      // The readout follows the swept cutoff, not the resting Frequency, and the input meter is lit.
      assert.ok([...seen.readouts].some((r) => r !== '1/4  ·  900 Hz'), [...seen.readouts].join(' | '));
      assert.ok(seen.meterIn > 50, `input meter at ${seen.meterIn} %`);

      // A change of a control goes to the filter at once: the Note, then the bypass.
      await page.evaluate(() => { window.__posted.length = 0; });
      await page.selectOption('.liteControls select', '7');
      await page.click('#litePower');
      const posted = await page.evaluate(() => window.__posted);
      assert.deepEqual(posted.filter((m) => m.type === 'state').map((m) => [m.state.div, m.state.bypass]),
        [['n16', false], ['n16', true]]);
      assert.deepEqual(posted.filter((m) => m.type === 'host'), [{ type: 'host', bpm: 104 }, { type: 'host', bpm: 104 }]);

      await page.setInputFiles('.liteFoot input[type=file]', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('text') });
      await page.waitForFunction(() => document.getElementById('liteStatus').textContent.startsWith('That'), null, { timeout: 20000 });
      assert.equal(await text(page, '#liteStatus'), 'That file could not be read as audio');
      await page.click('#play');
      assert.equal(await text(page, '#liteStatus'), 'Audio idle');
      assert.equal(await text(page, '#play'), 'Play');
      assert.deepEqual(await page.evaluate(() => window.__made), { ctx: 1, node: 1 });
    } finally {
      await face.close();
    }
  });

  test('opened from its folder on disk, Play still loads the worklet and plays', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'kq-preview-'));
    const context = await browser.newContext();
    try {
      for (const [name, from] of Object.entries(PAGE_FILES)) copyFileSync(path.join(ROOT, from), path.join(dir, name));
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(pathToFileURL(path.join(dir, 'index.html')).href);
      await page.click('#play');
      await page.waitForFunction(() => /kHz|could not/.test(document.getElementById('liteStatus').textContent), null,
        { timeout: 20000 });
      assert.match(await text(page, '#liteStatus'), /^Drum loop · \d+\.\d kHz$/);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('hosted: no preview controls and no audio context', async () => {
    const face = await openSpied({ hosted: true, firstState: hostState() });
    try {
      const { page } = face;
      await face.run(100);
      const r = await page.evaluate(() => ({
        controls: document.querySelectorAll('#play, #source, .litePreview, .liteFoot .left, .liteFoot input').length,
        status: document.getElementById('liteStatus').textContent,
        made: window.__made,
        ctx: typeof window.AudioContext === 'function'
      }));
      assert.deepEqual(r, { controls: 0, status: 'Preview', made: { ctx: 0, node: 0 }, ctx: true });
      assert.deepEqual((await face.sent()).filter((m) => m.t === 'msg'), [], 'nothing is posted to the engine');
    } finally {
      await face.close();
    }
  });
});
