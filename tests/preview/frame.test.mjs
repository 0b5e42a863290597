// The worklet frame's rules, run on the assembled module (the product's
// processor) and on small fixture processors built on the same frame.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadWorklet, loadBase, block, render, lcg } from './support/page.mjs';

const LAT = 83;

// The preview's settings as the face sends them (the native defaults, the Lite's fixed values).
function previewState(over = {}) {
  return {
    freq: 900, res: 35, depth: 2, mix: 100, drive: 0, type: 'lp', slope: 's24', circuit: 'clean', rate: 0.25,
    sync: true, tempo: 104, div: 'n4', shape: 'sine', phase: 30, amount: 0, attack: 5, release: 150, sens: 0,
    key: false, out: -3, bypass: false, ...over
  };
}

function noise(n, seed = 1, level = 0.5) {
  const r = lcg(seed);
  return Float32Array.from({ length: n }, () => level * r());
}

// A processor on the bare frame whose delay, output and failures a test sets.
function fixture(B, sampleRate = 48000) {
  return class Fixture extends B.OrvaleProcessor {
    constructor() {
      super({ gain2: { min: 0, max: 4, def: 1 }, mode: { options: ['a', 'b'], def: 'a' } });
    }
    start() { this.latency = 0; this.resets = 0; this.throwAt = new Set(); this.blocks = 0; this.poison = -1; this.sr = sampleRate; }
    reset() { this.resets++; }
    latencyFor() { return this.latency; }
    run(L, R, n) {
      const b = this.blocks++;
      if (this.throwAt.has(b)) throw new Error('render failed in block ' + b);
      for (let i = 0; i < n; i++) { L[i] *= this.p.gain2; R[i] *= this.p.gain2; }
      if (b === this.poison) L[3] = NaN;
    }
    report() { return { blocks: this.blocks }; }
  };
}

describe('state messages', () => {
  test('bypass is on only for the boolean true; missing or 1 means off', () => {
    const cases = [
      { state: previewState(), on: false },
      { state: (({ bypass, ...rest }) => rest)(previewState({ bypass: true })), on: false },
      { state: previewState({ bypass: 1 }), on: false },
      { state: previewState({ bypass: 'true' }), on: false },
      { state: previewState({ bypass: true }), on: true }
    ];
    for (const c of cases) {
      const p = loadWorklet().create();
      p.port.send({ type: 'state', state: c.state });
      assert.equal(p.p.bypass, c.on, JSON.stringify(c.state.bypass));
      assert.equal(p.byp, c.on ? 1 : 0);
    }
  });

  test('numbers are clamped, wrong kinds keep the value, choices must be listed', () => {
    const p = loadWorklet().create();
    p.port.send({ type: 'state', state: previewState({ mix: 1000, freq: 50000, res: -5 }) });
    assert.equal(p.p.mix, 100);
    assert.equal(p.p.freq, 20000);
    assert.equal(p.p.res, 0);
    p.port.send({ type: 'state', state: previewState({ mix: '50', depth: NaN, shape: 'wobble', type: 2, rate: 100 }) });
    assert.equal(p.p.mix, 100, 'a string keeps the value');
    assert.equal(p.p.depth, 2, 'NaN keeps the value');
    assert.equal(p.p.shape, 'sine', 'an unlisted key keeps the choice');
    assert.equal(p.p.type, 'lp', 'an index is no key');
    assert.equal(p.p.rate, 30);
    p.port.send({ type: 'state', state: { freq: 440 } });
    assert.equal(p.p.freq, 440);
    assert.equal(p.p.res, 35, 'a missing number keeps its value');
    assert.equal(p.p.sync, false, 'a missing switch becomes false');
  });

  test('the first state takes mix, gain and bypass at once; later ones glide', () => {
    const p = loadWorklet().create();
    p.port.send({ type: 'state', state: previewState({ mix: 40, out: -6 }) });
    assert.equal(p.mix, 0.4);
    assert.ok(Math.abs(p.gain - Math.pow(10, -6 / 20)) < 1e-15);
    p.port.send({ type: 'state', state: previewState({ mix: 100, out: -6 }) });
    assert.equal(p.mix, 0.4, 'no jump on a later state');
    block(p, noise(128));
    const k = 1 - Math.exp(-128 / (48000 * 0.02));
    assert.ok(Math.abs(p.mix - (0.4 + 0.6 * k)) < 1e-12, `mix ${p.mix}`);
  });

  test('messages that are not objects are ignored, unknown types reach message()', () => {
    const { B } = loadBase();
    const seen = [];
    class P extends fixture(B) { message(d) { seen.push(d.type); } }
    const p = new P();
    for (const d of [null, 3, 'state', true, undefined]) p.port.send(d);
    p.port.send({ type: 'poke' });
    p.port.send({ type: 'state', state: 'nonsense' });
    assert.deepEqual(seen, ['poke']);
    assert.equal(p.ready, false, 'a state that is no object applies nothing');
    assert.deepEqual(p.port.posted, []);
  });

  test('a handler that throws is a fault', () => {
    const { B } = loadBase();
    class P extends fixture(B) { changed() { throw new Error('changed failed'); } }
    const p = new P();
    p.port.send({ type: 'state', state: {} });
    assert.deepEqual(p.port.take('fault'), [{ type: 'fault', message: 'changed failed' }]);
  });
});

describe('host messages', () => {
  test('tempo only strictly between 1 and 2000; null clears; ppq moves on while playing', () => {
    const p = loadWorklet().create();
    const h = p.host;
    assert.deepEqual({ ...h }, { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 });
    p.port.send({ type: 'host', bpm: 1 });
    p.port.send({ type: 'host', bpm: 2000 });
    p.port.send({ type: 'host', bpm: '130' });
    assert.deepEqual([h.bpm, h.hasBpm], [120, false]);
    p.port.send({ type: 'host', bpm: 104 });
    assert.deepEqual([h.bpm, h.hasBpm], [104, true]);
    p.port.send({ type: 'host', bpm: null });
    assert.deepEqual([h.bpm, h.hasBpm], [104, false]);
    p.port.send({ type: 'host', playing: 'yes', ppq: Infinity });
    assert.deepEqual([h.playing, h.hasPosition], [false, false]);
    p.port.send({ type: 'host', playing: true, ppq: 0 });
    p.port.send({ type: 'state', state: previewState() });
    block(p, noise(128));
    block(p, noise(128));
    assert.ok(Math.abs(h.ppq - 2 * 128 / 48000 * 104 / 60) < 1e-15, `ppq ${h.ppq}`);
    p.port.send({ type: 'host', ppq: null });
    block(p, noise(128));
    assert.equal(h.hasPosition, false);
    assert.ok(Math.abs(h.ppq - 2 * 128 / 48000 * 104 / 60) < 1e-15, 'no position, no movement');
  });
});

describe('dry path, latency and bypass', () => {
  test('full bypass gives the dry signal 83 samples late at unity, even at out -48 dB', () => {
    const p = loadWorklet().create();
    p.port.send({ type: 'state', state: previewState({ bypass: true, out: -48, drive: 100, circuit: 'bite' }) });
    const L = noise(1280, 2), R = noise(1280, 3);
    const [oL, oR] = render(p, L, R, [128]);
    for (let i = 0; i < LAT; i++) assert.equal(oL[i], 0);
    for (let i = LAT; i < L.length; i++) {
      assert.equal(oL[i], L[i - LAT], `left ${i}`);
      assert.equal(oR[i], R[i - LAT], `right ${i}`);
    }
    const meters = p.port.take('meter');
    assert.equal(meters.length, 1280 / 512 | 0);
    for (const m of meters) { assert.equal(m.latency, LAT); assert.equal(m.span, 512); }
  });

  test('mix 0 gives the dry signal 83 samples late times the output gain', () => {
    const p = loadWorklet().create();
    p.port.send({ type: 'state', state: previewState({ mix: 0, out: -6 }) });
    const L = noise(640, 4);
    const [oL] = render(p, L, L, [128]);
    const g = Math.pow(10, -6 / 20);
    for (let i = LAT; i < L.length; i++) assert.equal(oL[i], Math.fround(L[i - LAT] * g));
  });

  test('no meter message before the first state; then one every 512 samples', () => {
    const p = loadWorklet().create();
    render(p, noise(1024), undefined, [128]);
    assert.deepEqual(p.port.take('meter'), []);
    p.port.send({ type: 'state', state: previewState() });
    render(p, noise(1536), undefined, [128]);
    const meters = p.port.take('meter');
    assert.equal(meters.length, 3);
    const keys = ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'cutL', 'cutR', 'env', 'lfoPh',
      'lfoN', 'lfoL', 'lfoR', 'keyed', 'rate', 'circ'];
    assert.deepEqual(Object.keys(meters[0]), keys);
    assert.ok(meters.every((m) => m.inPk > 0.4 && m.inPk <= 0.5 && m.span === 512));
  });

  test('a change of delay from 83 to 200 fades down, switches while silent, waits and fades up', () => {
    const { B } = loadBase();
    const p = new (fixture(B))();
    p.latency = LAT;
    p.port.send({ type: 'state', state: {} });
    const sig = Float32Array.from({ length: 128 }, () => 0.5);
    block(p, sig);
    assert.deepEqual([p.lat, p.gate, p.wait, p.resets], [LAT, 1, 0, 1], 'the first block takes the delay at once');
    for (let i = 0; i < 4; i++) block(p, sig);
    p.latency = 200;
    const gates = [], peaks = [];
    for (let i = 0; i < 10; i++) {
      const [oL] = block(p, sig);
      gates.push(Math.round(p.gate * 1000) / 1000);
      peaks.push(Math.max(...oL.map(Math.abs)));
    }
    assert.deepEqual(gates, [0.733, 0.467, 0.2, 0, 0, 0, 0.267, 0.533, 0.8, 1]);
    assert.equal(p.lat, 200);
    assert.equal(p.resets, 2, 'one reset at the switch');
    assert.ok(peaks[3] > 0 && peaks[4] === 0 && peaks[5] === 0, `silent while switched and waiting: ${peaks}`);
    assert.ok(peaks[6] > 0, 'fading up again');
  });

  test('a delay that changes and changes back before silence does not switch', () => {
    const { B } = loadBase();
    const p = new (fixture(B))();
    p.latency = LAT;
    p.port.send({ type: 'state', state: {} });
    const sig = Float32Array.from({ length: 128 }, () => 0.5);
    block(p, sig);
    p.latency = 200;
    block(p, sig);
    block(p, sig);
    p.latency = LAT;
    for (let i = 0; i < 4; i++) block(p, sig);
    assert.deepEqual([p.lat, p.resets, p.gate], [LAT, 1, 1]);
  });
});

describe('faults', () => {
  test('a render error passes the cleaned input of that block and posts one fault', () => {
    const { B } = loadBase();
    const p = new (fixture(B))();
    p.latency = LAT;
    p.port.send({ type: 'state', state: { gain2: 2 } });
    render(p, noise(512), undefined, [128]);
    p.throwAt.add(p.blocks);
    const L = Float32Array.from({ length: 128 }, (_, i) => [NaN, 1e-21, Infinity, -100][i % 4] ?? 0.25);
    L[5] = 0.25;
    const R = Float32Array.from({ length: 128 }, (_, i) => [0.5, -0.125, -0.25][i % 3]);
    const [oL, oR] = block(p, L, R);
    assert.deepEqual(Array.from(oL.slice(0, 6)), [0, 0, 64, -64, 0, 0.25]);
    assert.deepEqual(Array.from(oR), Array.from(R), 'not delayed, not processed');
    assert.deepEqual(p.port.take('fault'), [{ type: 'fault', message: 'render failed in block 4' }]);
    assert.equal(p.resets, 2);
    // The next block is processed normally again.
    const sig = noise(128, 9);
    const [next] = block(p, sig);
    assert.deepEqual(Array.from(next), Array.from(sig, (v) => Math.fround(2 * v)));
    assert.deepEqual(p.port.take('fault'), []);
  });

  test('only three faults are posted; a fourth still resets', () => {
    const { B } = loadBase();
    const p = new (fixture(B))();
    p.port.send({ type: 'state', state: {} });
    for (let i = 0; i < 5; i++) p.throwAt.add(i);
    render(p, noise(640), undefined, [128]);
    assert.equal(p.port.take('fault').length, 3);
    assert.equal(p.faults, 5);
    assert.equal(p.resets, 5);
  });

  test('an output sample that is not a number becomes 0 on both channels and is a fault', () => {
    const { B } = loadBase();
    const p = new (fixture(B))();
    p.port.send({ type: 'state', state: {} });
    p.poison = 1;
    block(p, noise(128));
    const [oL, oR] = block(p, noise(128, 2), noise(128, 3));
    assert.equal(oL[3], 0);
    assert.equal(oR[3], 0);
    assert.ok(oL[2] !== 0 && oR[4] !== 0, 'the other samples are kept');
    assert.deepEqual(p.port.take('fault'), [{ type: 'fault', message: 'output was not a number' }]);
  });

  test('input that is missing or of the wrong length is silence; a mono output gets the left result', () => {
    const { B } = loadBase();
    const p = new (fixture(B))();
    p.port.send({ type: 'state', state: {} });
    const out = [new Float32Array(128)];
    assert.equal(p.process([[new Float32Array(64).fill(1)]], [out]), true);
    assert.ok(out[0].every((v) => v === 0));
    const [mono] = block(p, noise(128, 2), noise(128, 3), { channels: 1 });
    const L = noise(128, 2);
    assert.deepEqual(Array.from(mono), Array.from(L));
    assert.equal(p.process([], []), true, 'no output: nothing to do');
  });
});

test('late blocks are counted and the load is the busy share of a second of audio', () => {
  let t = 0;
  const { B } = loadBase(48000, undefined, { Date: { now: () => t } });
  class Slow extends fixture(B) {
    run(L, R, n) { t += this.cost; super.run(L, R, n); }
  }
  const p = new Slow();
  p.port.send({ type: 'state', state: {} });
  // 128 samples at 48 kHz: a budget of 2.67 ms, late from 4 ms on.
  p.cost = 3;
  block(p, noise(128));
  assert.equal(p.overruns, 0);
  p.cost = 4;
  block(p, noise(128));
  assert.equal(p.overruns, 1);
  p.cost = 1;
  const before = p.load;
  render(p, noise(128 * 370), undefined, [128]);
  assert.equal(p.load, before, 'no load figure before a second of audio');
  render(p, noise(128 * 10), undefined, [128]);
  // About 1 ms of work per 2.67 ms of audio.
  assert.ok(Math.abs(p.load - 0.38) < 0.003, `load ${p.load}`);
  assert.equal(p.port.take('meter').at(-1).overruns, 1);
});

describe('oversamplers', () => {
  // A memoryless stand-in for the work at the higher rate, different for each phase of the call.
  const work = (v, phase) => Math.sin(3 * v + phase) * 0.5 + 0.1 * phase;
  const x = Float64Array.from(noise(4000, 9));

  // The same samples one by one through step and in blocks through up, the work, and down.
  function both(Kind, ratio, lengths) {
    const bySteps = new Kind(), byBlocks = new Kind();
    const want = Float64Array.from(x, (v) => bySteps.step(v, work));
    const got = new Float64Array(x.length);
    for (let at = 0, b = 0; at < x.length; b++) {
      const n = Math.min(lengths[b % lengths.length], x.length - at);
      const hi = new Float64Array(ratio * n + 1), res = new Float64Array(ratio * n), out = new Float64Array(n);
      byBlocks.up(x.subarray(at, at + n), n, hi, 1);
      for (let q = 0; q < ratio * n; q++) res[q] = work(hi[q + 1], q % ratio);
      byBlocks.down(res, n, out);
      got.set(out, at);
      at += n;
    }
    return { want, got, bySteps, byBlocks };
  }

  const { B } = loadBase();
  const KINDS = [
    ['Oversampler', B.Oversampler, 4, ['x', 'w', 'bx', 'bw', 'i', 'j']],
    ['OversamplerMore', B.OversamplerMore, 2, ['x', 'w', 'i']]
  ];
  for (const [name, Kind, ratio, fields] of KINDS) {
    test(`${name}: a block at a time gives what step gives, to the bit, and leaves the same state`, () => {
      for (const lengths of [[128], [1, 7, 300, 33], [513]]) {
        const { want, got, bySteps, byBlocks } = both(Kind, ratio, lengths);
        assert.deepEqual(Array.from(got), Array.from(want), `blocks of ${lengths}`);
        for (const k of fields) {
          const a = byBlocks[k], b = bySteps[k];
          assert.deepEqual(typeof a === 'number' ? a : Array.from(a), typeof b === 'number' ? b : Array.from(b), `${k}, blocks of ${lengths}`);
        }
      }
    });
  }
});
