// The preview and the control kit in Debian's Chromium: the assembled worklet
// module in a real audio worklet, the preview engine with real Web Audio, the
// knob and the segmented row, and the face's own preview wiring.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../web/harness.mjs';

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

// The face's own preview wiring (its foot's Play button, source select and status).
test('the face in a browser: Play, meters, a bad file and the moving scene', async (t) => {
  const face = await openPage(browser, { path: '/?rate=44100' });
  try {
    const { page } = face;
    if (await page.locator('#play').count() === 0) {
      t.skip('the face does not wire the preview yet');
      return;
    }
    await page.evaluate(() => {
      window.__meters = [];
      const N = window.AudioWorkletNode;
      window.AudioWorkletNode = class extends N {
        constructor(...a) {
          super(...a);
          this.port.addEventListener('message', (e) => { if (e.data && e.data.type === 'meter') window.__meters.push(e.data); });
        }
      };
    });
    const frame = () => page.evaluate(() => document.getElementById('scene').toDataURL());
    await face.run(100);
    const still = await frame();
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'), null, { timeout: 20000 });
    assert.equal(await text(page, '#liteStatus'), 'Drum loop · 44.1 kHz');
    assert.equal(await text(page, '#play'), 'Stop');
    await page.waitForFunction(() => window.__meters.length >= 4, null, { timeout: 20000 });
    const meters = await page.evaluate(() => window.__meters.slice());
    assert.ok(meters.every((m) => m.latency === 83 && m.span === 512));
    await face.run(200);
    const a = await frame();
    await page.waitForFunction((n) => window.__meters.length > n + 4, meters.length, { timeout: 20000 });
    await face.run(200);
    const b = await frame();
    assert.notEqual(a, still);
    assert.notEqual(b, a, 'the scene moves while the preview plays');
    await page.setInputFiles('input[type=file]', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('text') });
    await page.waitForFunction(() => document.getElementById('liteStatus').textContent.startsWith('That'), null, { timeout: 20000 });
    assert.equal(await text(page, '#liteStatus'), 'That file could not be read as audio');
  } finally {
    await face.close();
  }
});
