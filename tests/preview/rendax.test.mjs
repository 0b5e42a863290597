// The script filter's own rules: its maths, its settings, the modulation's lag,
// the circuit cross-fades and its report. (Agreement with the native engine
// sample for sample is the twin test's job.)
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadWorklet, loadBase, block, render, lcg } from './support/page.mjs';

const { M } = loadBase();

function previewState(over = {}) {
  return {
    freq: 900, res: 35, depth: 2, mix: 100, drive: 0, type: 'lp', slope: 's24', circuit: 'clean', rate: 0.25,
    sync: false, tempo: 104, div: 'n4', shape: 'sine', phase: 30, amount: 0, attack: 5, release: 150, sens: 0,
    key: false, out: 0, bypass: false, ...over
  };
}

function filterWith(over = {}, sampleRate = 48000) {
  const p = loadWorklet(sampleRate).create();
  p.port.send({ type: 'state', state: previewState(over) });
  return p;
}

const noise = (n, seed = 1, level = 0.5) => { const r = lcg(seed); return Float32Array.from({ length: n }, () => level * r()); };
const close = (a, b, tol) => Math.abs(a - b) <= tol;

// MurmurHash3's finaliser in exact integer arithmetic, as a reference.
function fmix32(n) {
  const M32 = 0xffffffffn;
  let h = (BigInt(n) + 0x9E3779B9n) & M32;
  h ^= h >> 16n; h = (h * 0x85EBCA6Bn) & M32;
  h ^= h >> 13n; h = (h * 0xC2B2AE35n) & M32;
  h ^= h >> 16n;
  return Number(h) / 2147483648 - 1;
}

describe('maths', () => {
  test('hash is the 32-bit finaliser, in [-1, 1), on the cycle number taken as 32 bits', () => {
    for (const n of [0, 1, 2, 1000, 0xfffff, 0x7fffffff, 0xffffffff]) {
      assert.equal(M.hash(n), fmix32(n), `hash(${n})`);
    }
    assert.equal(M.hash(-1), fmix32(0xffffffff));
    for (let n = 0; n < 5000; n++) { const h = M.hash(n); assert.ok(h >= -1 && h < 1); }
  });

  test('waveforms at their landmarks', () => {
    const w = 0.02;
    const cases = [
      ['sine', 0.25, 1], ['sine', 0.75, -1],
      ['tri', 0, 0], ['tri', 0.25, 1], ['tri', 0.5, 0], ['tri', 0.75, -1],
      ['up', 0, -1], ['up', 0.49, 0], ['up', 0.99, 0],
      ['down', 0, 1], ['down', 0.49, 0], ['down', 0.99, 0],
      ['square', 0, -1], ['square', 0.01, 0], ['square', 0.3, 1], ['square', 0.51, 0], ['square', 0.8, -1]
    ];
    for (const [shape, ph, want] of cases) {
      const v = M.lfo(M.SHAPE_KEYS.indexOf(shape), ph, 5, w);
      assert.ok(close(v, want, 1e-12), `${shape} at ${ph}: ${v}`);
    }
    // S&H glides from the last cycle's level to this one's over the edge; cycle 0 follows 1048575.
    const sh = M.SHAPE_KEYS.indexOf('sh');
    assert.equal(M.lfo(sh, 0, 0, w), M.hash(0xfffff));
    assert.ok(close(M.lfo(sh, w / 2, 0, w), (M.hash(0xfffff) + M.hash(0)) / 2, 1e-15));
    assert.equal(M.lfo(sh, 0.5, 0, w), M.hash(0));
    // Drift runs from this cycle's level to the next one's; any other shape index is Drift too.
    const drift = M.SHAPE_KEYS.indexOf('drift');
    assert.equal(M.lfo(drift, 0, 0xfffff, w), M.hash(0xfffff));
    assert.ok(close(M.lfo(drift, 0.5, 0xfffff, w), (M.hash(0xfffff) + M.hash(0)) / 2, 1e-15));
    assert.equal(M.lfo(9, 0.3, 7, w), M.lfo(drift, 0.3, 7, w));
  });

  test('the processor\'s block of LFO levels is the waveform, to the bit, for every shape', () => {
    const p = filterWith();
    const n = 600, ph = new Float64Array(n), cy = new Int32Array(n), out = new Float64Array(n);
    // Phases all over the cycle and on the edges, cycles that change mid-block and wrap at 2^20.
    const marks = [0, 1e-9, 0.01, 0.02, 0.25, 0.49, 0.5, 0.51, 0.52, 0.75, 0.98, 0.99, 1 - 1e-12];
    for (let i = 0; i < n; i++) {
      ph[i] = i < marks.length ? marks[i] : (i * 0.6180339887) % 1;
      cy[i] = [0xfffff, 0, 1, 77][Math.floor(i / 150)];
    }
    for (let si = 0; si < M.SHAPE_KEYS.length; si++) {
      for (const w of [0, 0.02, 0.25]) {
        p.waves(si, w, n, ph, cy, out);
        for (let i = 0; i < n; i++) {
          assert.ok(Object.is(out[i], M.lfo(si, ph[i], cy[i], w)), `${M.SHAPE_KEYS[si]}, edge ${w}, phase ${ph[i]}, cycle ${cy[i]}`);
        }
      }
    }
  });

  test('damping, ladder feedback and edges', () => {
    assert.ok(close(M.dampOf(0, 's12'), Math.SQRT2, 1e-15));
    assert.ok(close(M.dampOf(0, 's24'), Math.pow(2, 0.25), 1e-15));
    assert.ok(close(M.dampOf(100, 's12'), 0.025, 1e-15));
    assert.ok(close(M.dampOf(100, 's24'), 1 / Math.sqrt(40), 1e-15));
    assert.equal(M.ladderK(100), 3.9);
    assert.ok(close(M.ladderMakeup(100, 'lp'), Math.sqrt(4.9), 1e-15));
    assert.equal(M.ladderMakeup(100, 'nonsense'), 1);
    assert.ok(close(M.edgeOf(10), 0.02, 1e-15));
    assert.ok(close(M.edgeOf(0.01), 0.00002, 1e-18));
    assert.ok(close(M.edgeOf(30), 0.06, 1e-15));
    assert.equal(M.edgeOf(1000), 0.25);
    assert.equal(M.edgeOf(NaN), 0);
    assert.equal(M.topHz(48000), 21000);
    assert.equal(M.topHz(22050), 0.475 * 22050);
    assert.deepEqual(Array.from(M.sweep({ depth: 2, amount: -3 })), [-5, 2]);
    assert.ok(close(M.rateOf({ sync: true, tempo: 120, div: 'n8t', rate: 1 }), 6, 1e-12));
    assert.equal(M.rateOf({ sync: true, tempo: 120, div: 'bogus', rate: 1 }), 2);
  });

  test('small-signal response: pass band, cutoff and make-up', () => {
    const cases = [
      ['clean', 'lp', 's12', 0, 20, 5000, 1, 1e-3],
      ['clean', 'lp', 's12', 0, 5000, 5000, Math.SQRT1_2, 1e-9],
      ['clean', 'lp', 's24', 0, 5000, 5000, Math.SQRT1_2, 1e-9],
      ['clean', 'hp', 's24', 30, 20000, 100, 1, 2e-3],
      ['clean', 'peak', 's12', 0, 1234, 800, 1, 1e-12],
      ['ladder', 'lp', 's24', 0, 20, 5000, 1, 1e-3],
      ['ladder', 'lp', 's24', 100, 20, 5000, Math.sqrt(4.9) / 4.9, 1e-3]
    ];
    for (const [c, t, s, res, f, fc, want, tol] of cases) {
      const g = M.response(c, t, s, res, f, fc, 48000);
      assert.ok(close(g, want, tol), `${c} ${t} ${s} res ${res} at ${f} Hz for ${fc} Hz: ${g}`);
    }
  });
});

describe('processor', () => {
  test('its delay is 83 samples and a constant input comes through unchanged on LP Clean', () => {
    for (const slope of ['s12', 's24']) {
      const p = filterWith({ depth: 0, slope, phase: 0 });
      assert.equal(p.latencyFor(), 83);
      const L = new Float32Array(4096).fill(0.5);
      const [oL, oR] = render(p, L, L, [128]);
      for (let i = 1500; i < L.length; i++) {
        assert.ok(close(oL[i], 0.5, 2e-6) && close(oR[i], 0.5, 2e-6), `${slope} sample ${i}: ${oL[i]}`);
      }
    }
  });

  test('the envelope hears a click 41 samples after it came in', () => {
    const p = filterWith();
    const click = [1], quiet = [0];
    const seen = [];
    for (let i = 0; i < 60; i++) { block(p, i === 0 ? click : quiet); seen.push(p.envNow > 0); }
    assert.equal(seen.indexOf(true), 41);
  });

  test('before the first state every block snaps; after it, changes glide', () => {
    const p = loadWorklet().create();
    render(p, noise(512), undefined, [128]);
    assert.equal(p.snap, true);
    assert.deepEqual(Array.from(p.cv), Array.from(p.tv));
    p.port.send({ type: 'state', state: previewState({ freq: 900, depth: 0 }) });
    block(p, noise(128));
    assert.equal(p.snap, false);
    assert.ok(close(p.report().cutL, 900, 1e-6), `starts at its setting: ${p.report().cutL}`);
    p.port.send({ type: 'state', state: previewState({ freq: 3600, depth: 0 }) });
    block(p, noise(128));
    const share = 1 - Math.exp(-128 / (0.02 * 48000));
    const want = Math.log(900) + (Math.log(3600) - Math.log(900)) * share;
    assert.ok(close(p.cv[17], want, 1e-12), `ln cutoff ${p.cv[17]}, want ${want}`);
  });

  test('Ladder glides in and keeps Bite\'s share; Bite then glides the Ladder out', () => {
    const p = filterWith({ circuit: 'bite' });
    render(p, noise(256), undefined, [128]);
    assert.deepEqual([p.cv[16], p.cv[6], p.report().circ], [0, 1, 2]);
    p.port.send({ type: 'state', state: previewState({ circuit: 'ladder' }) });
    const circs = [];
    for (let i = 0; i < 120; i++) { block(p, noise(128, i)); circs.push(p.report().circ); }
    assert.equal(circs[0], -1);
    assert.equal(circs.at(-1), 1);
    assert.equal(p.cv[6], 1, 'Bite\'s share stays');
    assert.equal(p.svfOn, false, 'the state-variable circuit stops once the Ladder has settled');
    p.port.send({ type: 'state', state: previewState({ circuit: 'bite' }) });
    circs.length = 0;
    for (let i = 0; i < 120; i++) { block(p, noise(128, i)); circs.push(p.report().circ); }
    assert.equal(circs[0], -1);
    assert.equal(circs.at(-1), 2);
    assert.equal(p.ladOn, false);
  });

  test('an unknown shape key keeps the shape; a changed shape fades the jump out', () => {
    const p = filterWith({ shape: 'square', rate: 2 });
    render(p, noise(512), undefined, [128]);
    p.port.send({ type: 'state', state: previewState({ shape: 'warble', rate: 2 }) });
    assert.equal(p.p.shape, 'square');
    const before = p.report().lfoL;
    p.port.send({ type: 'state', state: previewState({ shape: 'sine', rate: 2 }) });
    block(p, [0]);
    const after = p.report().lfoL;
    assert.ok(Math.abs(after - before) < 0.01, `continuous across the change: ${before} -> ${after}`);
    assert.notEqual(p.lo0, 0);
    render(p, noise(4800), undefined, [128]);
    assert.equal(p.lo0, 0, 'the offset decays and is dropped');
  });

  test('phase 180 mirrors the right channel; phase 0 makes it the left one exactly', () => {
    const half = filterWith({ phase: 180, rate: 3 });
    const zero = filterWith({ phase: 0, rate: 3 });
    for (let i = 0; i < 20; i++) {
      block(half, noise(128, i));
      block(zero, noise(128, i));
      const h = half.report(), z = zero.report();
      assert.ok(close(h.lfoR, -h.lfoL, 1e-12), `block ${i}: ${h.lfoL} ${h.lfoR}`);
      assert.equal(z.lfoR, z.lfoL);
      assert.equal(z.cutR, z.cutL);
    }
  });

  test('the report: synced rate, whole cycle numbers, no key without a side-chain', () => {
    const p = filterWith({ sync: true, div: 'n4', key: true, amount: 2 });
    p.port.send({ type: 'host', bpm: 104 });
    render(p, noise(48000), undefined, [128]);
    const r = p.report();
    assert.ok(close(r.rate, 104 / 60, 1e-12));
    assert.ok(Number.isInteger(r.lfoN) && r.lfoN >= 1, `lfoN ${r.lfoN}`);
    assert.equal(r.keyed, 0);
    assert.ok(r.env > 0 && r.env <= 1);
    assert.deepEqual(Object.keys(r), ['cutL', 'cutR', 'env', 'lfoPh', 'lfoN', 'lfoL', 'lfoR', 'keyed', 'rate', 'circ']);
  });

  test('a side-chain on the second input keys the envelope when Ext key is on', () => {
    const p = filterWith({ key: true });
    const quiet = new Float32Array(128);
    for (let i = 0; i < 20; i++) block(p, quiet, quiet, { side: [noise(128, i), noise(128, i + 50)] });
    const r = p.report();
    assert.equal(r.keyed, 1);
    assert.ok(r.env > 0.1, `env ${r.env}`);
  });

  test('the song locks the LFO: phase from the position 41 samples back, cycle from the bar', () => {
    const p = filterWith({ sync: true, div: 'n4', depth: 0 });
    p.port.send({ type: 'host', bpm: 120, playing: true, ppq: 10.25 });
    block(p, new Float32Array(128));
    const start = 10.25 - 41 / 48000 * 2;
    assert.ok(p.lfo.locked);
    assert.ok(close(p.lfoPh, start - Math.floor(start) + 128 * 2 / 48000, 1e-12), `phase ${p.lfoPh}`);
    assert.equal(p.lfoCyc, 10);
    // Stopped, the LFO runs on at the tempo from where it was.
    p.port.send({ type: 'host', playing: false });
    const ph = p.lfoPh;
    block(p, new Float32Array(128));
    assert.equal(p.lfo.locked, false);
    assert.ok(close(p.lfoPh, ph + 128 * 2 / 48000, 1e-12));
  });

  test('a Bite input far beyond its table stays finite', () => {
    const p = filterWith({ circuit: 'bite', drive: 100, res: 100 });
    const L = Float32Array.from({ length: 4096 }, (_, i) => (i % 50 < 25 ? 64 : -64));
    const [oL, oR] = render(p, L, L, [128]);
    assert.ok(oL.every(Number.isFinite) && oR.every(Number.isFinite));
    assert.deepEqual(p.port.take('fault'), []);
  });

  test('every rate the page may run at builds its tables and filters', () => {
    for (const sr of [22050, 44100, 96000, 192000]) {
      const p = filterWith({ circuit: 'ladder' }, sr);
      const [oL] = render(p, noise(2048), undefined, [128]);
      assert.ok(oL.some((v) => v !== 0) && oL.every(Number.isFinite), `${sr} Hz`);
      assert.ok(close(p.gt[4096], Math.tan(Math.PI * M.topHz(sr) / sr), 1e-9), `${sr} Hz table top`);
    }
  });
});
