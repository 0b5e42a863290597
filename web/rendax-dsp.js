'use strict';
/* exported orvaleRendaxMath, orvaleRendaxWorklet */

// The auto filter in script, for the page's preview in an ordinary browser.
// It is the native engine's twin: same gliding values, constants, tables and
// order of steps. The page never calls these functions; it pastes their source
// text into the worklet module, so each refers only to its own arguments, the
// worklet scope and the standard maths.

// Tables, constants and pure functions of the filter.
function orvaleRendaxMath() {
  'use strict';

  const sqrt = Math.sqrt, pow = Math.pow, min = Math.min, max = Math.max, floor = Math.floor,
    abs = Math.abs, sin = Math.sin, tan = Math.tan, hypot = Math.hypot, PI = Math.PI;

  const CIRCUITS = {
    clean: { name: 'Clean', note: 'State-variable filter: exact and linear until DRIVE is raised.' },
    ladder: { name: 'Ladder', note: 'Four saturating stages in a loop: round and thick, and the bass thins as RESONANCE rises.' },
    bite: { name: 'Bite', note: 'A hard clipper in the resonance path: the peak rings up to a ceiling and rasps.' }
  };
  const TYPES = {
    lp: { name: 'Low-pass' }, hp: { name: 'High-pass' }, bp: { name: 'Band-pass' },
    notch: { name: 'Notch' }, peak: { name: 'Peak' }
  };
  const SLOPES = { s12: { name: '12 dB' }, s24: { name: '24 dB' } };
  const SHAPES = {
    sine: { name: 'Sine' }, tri: { name: 'Tri' }, up: { name: 'Saw up' }, down: { name: 'Saw dn' },
    square: { name: 'Square' }, sh: { name: 'S&H' }, drift: { name: 'Drift' }
  };
  const SHAPE_KEYS = Object.keys(SHAPES);
  const DIVS = {
    b4: { name: '4 bars', beats: 16 }, b2: { name: '2 bars', beats: 8 }, b1: { name: '1 bar', beats: 4 },
    n2: { name: '1/2', beats: 2 }, n4: { name: '1/4', beats: 1 }, n8: { name: '1/8', beats: 0.5 },
    n8t: { name: '1/8 T', beats: 1 / 3 }, n16: { name: '1/16', beats: 0.25 }
  };

  const Q_MIN = 0.7071067811865476, Q_MAX = 40, K_MAX = 3.9, F_LOW = 16;
  const EDGE_S = 0.002;
  const BITE_C = 1.5, LADDER_C = 0.6;
  const OSR = 8;

  // State-variable output weights: high-pass, band-pass (times the damping),
  // band-pass (times the damping at resonance 0), low-pass.
  const SMIX = {
    lp: [0, 0, 0, 1],
    hp: [1, 0, 0, 0],
    bp: [0, 1, 0, 0],
    notch: [1, 0, 0, 1],
    peak: [1, 0, 1, 1]
  };
  // Ladder output weights of y0 .. y4 and of the plain driven input.
  const LMIX = {
    lp: { s12: [0, 0, 1, 0, 0, 0], s24: [0, 0, 0, 0, 1, 0] },
    hp: { s12: [1, -2, 1, 0, 0, 0], s24: [1, -4, 6, -4, 1, 0] },
    bp: { s12: [0, 2, -2, 0, 0, 0], s24: [0, 0, 4, -8, 4, 0] },
    notch: { s12: [1, -2, 2, 0, 0, 0], s24: [1, -4, 8, -8, 4, 0] },
    peak: { s12: [0.5, 0, 0, 0, 0, 0.5], s24: [1, 0, 0, 0, 0, 0] }
  };

  function topHz(fs) { return min(21000, 0.475 * fs); }
  function clampHz(f, fs) { return min(max(f, F_LOW), topHz(fs)); }
  function qOf(res) { return Q_MIN * pow(Q_MAX / Q_MIN, res / 100); }
  function dampOf(res, slope) { return slope === 's24' ? 1 / sqrt(qOf(res)) : 1 / qOf(res); }
  function ladderK(res) { const r = 1 - res / 100; return K_MAX * (1 - r * r); }
  // The ladder's make-up exponent per type; made once, as ladderMakeup runs for every block.
  const MAKEUP = { lp: 0.5, hp: 0, bp: 0, notch: 0.25, peak: 0.25 };
  function ladderMakeup(res, type) {
    const e = Object.prototype.hasOwnProperty.call(MAKEUP, type) ? MAKEUP[type] : 0;
    return pow(1 + ladderK(res), e);
  }
  function driveK(drive) { return 4 * drive / 100; }
  function driveGain(circuit, drive) {
    const k = driveK(drive);
    return circuit === 'bite' ? sqrt(sqrt(1 + k * k * k * k)) : sqrt(1 + k * k);
  }
  function rateOf(p) {
    if (!p.sync) return p.rate;
    const d = Object.prototype.hasOwnProperty.call(DIVS, p.div) ? DIVS[p.div] : DIVS.n4;
    return p.tempo / 60 / d.beats;
  }
  // A rate that is not a number gives no edge, as natively.
  function edgeOf(rate) { const e = rate * EDGE_S; return e > 0 ? min(0.25, e) : 0; }

  // MurmurHash3's 32-bit finaliser on n plus the golden-ratio constant: a level in [-1, 1).
  function hash(n) {
    let h = ((n >>> 0) + 0x9E3779B9) >>> 0;
    h = (h ^ (h >>> 16)) >>> 0;
    h = Math.imul(h, 0x85EBCA6B) >>> 0;
    h = (h ^ (h >>> 13)) >>> 0;
    h = Math.imul(h, 0xC2B2AE35) >>> 0;
    h = (h ^ (h >>> 16)) >>> 0;
    return h / 2147483648 - 1;
  }

  // The LFO's waveform for shape index si at phase ph of cycle n, edges w cycles wide.
  function lfo(si, ph, n, w) {
    switch (si) {
      case 0: return sin(2 * PI * ph);
      case 1: { const f = ph + 0.25 - floor(ph + 0.25); return 1 - 4 * abs(f - 0.5); }
      case 2: return ph < 1 - w ? -1 + 2 * ph / (1 - w) : 1 - 2 * (ph - (1 - w)) / w;
      case 3: return ph < 1 - w ? 1 - 2 * ph / (1 - w) : -1 + 2 * (ph - (1 - w)) / w;
      case 4:
        if (ph < w) return -1 + 2 * ph / w;
        if (ph < 0.5) return 1;
        if (ph < 0.5 + w) return 1 - 2 * (ph - 0.5) / w;
        return -1;
      case 5: {
        const b = hash(n);
        if (ph < w) { const a = hash((n - 1) & 0xfffff); return a + (b - a) * ph / w; }
        return b;
      }
      default: {
        const a = hash(n), b = hash((n + 1) & 0xfffff);
        return a + (b - a) * (ph * ph * (3 - 2 * ph));
      }
    }
  }

  function sweep(p) { return [-p.depth + min(0, p.amount), p.depth + max(0, p.amount)]; }

  // Small-signal gain at f for cutoff fc.
  function response(circuit, type, slope, res, f, fc, fs) {
    const w = tan(PI * min(f, 0.4995 * fs) / fs) / tan(PI * clampHz(fc, fs) / fs);
    if (circuit === 'ladder') {
      const rows = Object.prototype.hasOwnProperty.call(LMIX, type) ? LMIX[type] : LMIX.lp;
      const m = Object.prototype.hasOwnProperty.call(rows, slope) ? rows[slope] : rows.s12;
      const K = ladderK(res);
      // Powers of a = 1 + jw.
      const a1 = [1, w], a2 = [1 - w * w, 2 * w];
      const a3 = [a2[0] - a2[1] * w, a2[0] * w + a2[1]];
      const a4 = [a3[0] - a3[1] * w, a3[0] * w + a3[1]];
      const den = [a4[0] + K, a4[1]];
      const re = m[0] * a4[0] + m[1] * a3[0] + m[2] * a2[0] + m[3] * a1[0] + m[4] + m[5] * den[0];
      const im = m[0] * a4[1] + m[1] * a3[1] + m[2] * a2[1] + m[3] * a1[1] + m[5] * den[1];
      return hypot(re, im) / hypot(den[0], den[1]) * ladderMakeup(res, type);
    }
    const k = dampOf(res, slope), k0 = dampOf(0, slope);
    const m = Object.prototype.hasOwnProperty.call(SMIX, type) ? SMIX[type] : SMIX.lp;
    const mag = hypot(m[3] - m[0] * w * w, (m[1] * k + m[2] * k0) * w) / hypot(1 - w * w, k * w);
    return slope === 's24' ? mag * mag : mag;
  }

  return {
    CIRCUITS, TYPES, SLOPES, SHAPES, SHAPE_KEYS, DIVS, Q_MIN, Q_MAX, K_MAX, F_LOW, EDGE_S, BITE_C, LADDER_C,
    SMIX, LMIX, OSR, topHz, clampHz, qOf, dampOf, ladderK, ladderMakeup, driveK, driveGain, rateOf, edgeOf,
    hash, lfo, sweep, response
  };
}

// The filter processor on the worklet frame B, with the maths M; registers "orvale-rendax".
function orvaleRendaxWorklet(B, M) {
  'use strict';

  const abs = Math.abs, exp = Math.exp, log = Math.log, log1p = Math.log1p, sqrt = Math.sqrt,
    pow = Math.pow, tan = Math.tan, min = Math.min, max = Math.max, round = Math.round, PI = Math.PI,
    floor = Math.floor, sin = Math.sin, LN2 = Math.LN2;

  const SN = 10;
  const OSR = M.OSR;
  const LAT = B.OS_LATENCY + B.OS_MORE_LATENCY;
  const DIN = (B.OS_LATENCY >> 1) + 1;
  const K_ = 0, MH = 1, MB = 2, ML = 3, W24 = 4, KIN = 5, BT = 6, LK = 7, M0 = 8, M1 = 9, M2 = 10,
    M3 = 11, M4 = 12, MX = 13, LGI = 14, LGO = 15, XF = 16, LNF = 17, DEP = 18, AMT = 19, OFF = 20,
    SENS = 21;
  const NP = 22;
  const GT = 4096;
  const BITE_C = M.BITE_C, LADDER_C = M.LADDER_C;
  const SHAPE_INDEX = {};
  M.SHAPE_KEYS.forEach((k, i) => { SHAPE_INDEX[k] = i; });
  const wave = M.lfo;

  // The ladder's stage curve (bend), its antiderivative (bendAD) and its mean along a line
  // (bendMean) are written out where the ladder's pass uses them, and Bite's table is read
  // where the drive curve's pass uses it, so that those loops make no calls: with
  // u = LADDER_C x and z = |u|,
  //   bend(x) = -5/3 for u < -3, 5/3 for u > 3, else x (27 + u^2) / (27 + 9 u^2);
  //   bendAD(x) = (z + BEND_T3 - 3) / 0.36 for z > 3, else (z^2 / 18 + 4/3 log1p(z^2 / 3)) / 0.36;
  //   bendMean(a, b) = (bendAD(b) - bendAD(a)) / (b - a), or bend((a + b) / 2) when |b - a| <= 1e-5.
  const BEND_T3 = (4 / 3) * log(4) + 0.5;
  // Bite's curve.
  function hardF(u) { return u / sqrt(sqrt(1 + u * u * u * u)); }

  // The right channel's phase and cycle for a left phase and cycle.
  function rightOf(ph, cyc, off, out) {
    let pR = ph + off, kR = cyc;
    if (pR >= 1) { pR -= 1; kR = (cyc + 1) & 0xfffff; }
    out[0] = pR;
    out[1] = kR;
  }

  // The levels of the cycles before, at and after cycle k (S&H glides from the one before,
  // Drift towards the one after), into out.
  function cycleLevels(k, out) {
    out[0] = M.hash((k - 1) & 0xfffff);
    out[1] = M.hash(k);
    out[2] = M.hash((k + 1) & 0xfffff);
  }

  class OrvaleRendax extends B.OrvaleProcessor {
    constructor() {
      super({
        freq: { min: 20, max: 20000, def: 1000 },
        res: { min: 0, max: 100, def: 30 },
        drive: { min: 0, max: 100, def: 0 },
        type: { options: Object.keys(M.TYPES), def: 'lp' },
        slope: { options: Object.keys(M.SLOPES), def: 's12' },
        circuit: { options: Object.keys(M.CIRCUITS), def: 'clean' },
        depth: { min: 0, max: 5, def: 2 },
        rate: { min: 0.01, max: 30, def: 0.5 },
        sync: { bool: true, def: false },
        tempo: { min: 40, max: 240, def: 120 },
        div: { options: Object.keys(M.DIVS), def: 'n4' },
        shape: { options: M.SHAPE_KEYS.slice(), def: 'sine' },
        phase: { min: 0, max: 180, def: 0 },
        amount: { min: -6, max: 6, def: 0 },
        attack: { min: 0.1, max: 200, def: 5 },
        release: { min: 10, max: 2000, def: 150 },
        sens: { min: -24, max: 24, def: 0 },
        key: { bool: true, def: false }
      });
    }

    start() {
      const fs = this.fs;
      this.cv = new Float64Array(NP);
      this.tv = new Float64Array(NP);
      this.dv = new Float64Array(NP);
      this.ev = new Float64Array(NP);
      this.ch = [new Float64Array(SN * OSR), new Float64Array(SN * OSR)];
      this.os = [new B.Oversampler(), new B.Oversampler()];
      this.more = [new B.OversamplerMore(), new B.OversamplerMore()];
      this.xp = new Float64Array(2);
      this.gNow = new Float64Array(2);
      this.svfOn = true;
      this.ladOn = false;
      this.two = false;
      this.nl = false;
      this.HAD = B.antiderivative(hardF, -32, 32, 32768);
      this.ring = new Float64Array(64);
      this.rw = 0;
      this.lfo = new B.SongPhase();
      this.hh = { bpm: 120, playing: false, hasPosition: false, ppq: 0 };
      this.lnLow = log(M.F_LOW);
      this.gScale = GT / (log(M.topHz(fs)) - this.lnLow);
      this.gt = new Float64Array(GT + 2);
      for (let i = 0; i < GT + 2; i++) this.gt[i] = tan((PI / fs) * exp(i / this.gScale + this.lnLow));
      this.snap = true;
      this.envRaw = 0;
      this.envNow = 0;
      this.envPk = 0;
      this.lfoPh = 0;
      this.lfoCyc = 0;
      this.si = 0;
      this.lo0 = 0;
      this.lo1 = 0;
      this.cutL = 1000;
      this.cutR = 1000;
      this.lfoL = 0;
      this.lfoR = 0;
      this.keyed = 0;
      this.rateNow = 0.5;
      this.pr = new Float64Array(2);
      this.lv = new Float64Array(3);
      this.hr = new Float64Array(9);
      this.room(128);
    }

    // Block buffers for n samples, made again only for a longer block: the gliding values of
    // each host sample (rows of NP), the envelope, the LFO's phases, cycles and levels, each
    // channel's cutoff coefficients, and one channel's 4x stream, 8x stream (after the previous
    // 8x sample), drive curve output and results.
    room(n) {
      if (this.gs && this.gs[0].length >= n) return;
      this.sv = new Float64Array(NP * n);
      this.en = new Float64Array(n);
      this.phL = new Float64Array(n);
      this.phR = new Float64Array(n);
      this.cyL = new Int32Array(n);
      this.cyR = new Int32Array(n);
      this.wL = new Float64Array(n);
      this.wR = new Float64Array(n);
      this.gs = [new Float64Array(n), new Float64Array(n)];
      this.u4 = new Float64Array(4 * n);
      this.u8 = new Float64Array(8 * n + 1);
      this.v8 = new Float64Array(8 * n);
      this.y8 = new Float64Array(8 * n);
    }

    reset() {
      this.envRaw = 0;
      this.envNow = 0;
      this.envPk = 0;
      this.lo0 = 0;
      this.lo1 = 0;
      this.snap = true;
      if (!isFinite(this.lfoPh)) this.lfoPh = 0;
      this.ch[0].fill(0);
      this.ch[1].fill(0);
      for (let c = 0; c < 2; c++) {
        this.os[c].reset();
        this.more[c].reset();
        this.xp[c] = 0;
      }
      this.ring.fill(0);
    }

    latencyFor() { return LAT; }

    // The settings as the 22 gliding targets.
    aim(p) {
      const tv = this.tv;
      const type = p.type, slope = p.slope;
      const sm = M.SMIX[type];
      const d = p.drive / 100;
      tv[K_] = M.dampOf(p.res, slope);
      tv[MH] = sm[0];
      tv[MB] = M.dampOf(0, slope) * sm[2] + tv[K_] * sm[1];
      tv[ML] = sm[3];
      tv[KIN] = 4 * d;
      tv[W24] = slope === 's24' ? 1 : 0;
      if (p.circuit === 'ladder') {
        tv[XF] = 1;
      } else {
        tv[BT] = p.circuit === 'bite' ? 1 : 0;
        tv[XF] = 0;
      }
      const gs = sqrt(16 * d * d + 1);
      tv[LK] = M.ladderK(p.res);
      const lm = M.LMIX[type][slope];
      for (let i = 0; i < 6; i++) tv[M0 + i] = lm[i];
      tv[LGI] = gs * gs;
      tv[LGO] = M.ladderMakeup(p.res, type) / gs;
      tv[LNF] = log(p.freq);
      tv[DEP] = p.depth;
      tv[AMT] = p.amount;
      tv[OFF] = p.phase / 360;
      tv[SENS] = pow(10, p.sens / 20);
    }

    // Which circuits run this block; a circuit or section that is off comes back from silence.
    select() {
      const cv = this.cv, tv = this.tv;
      this.svfOn = cv[XF] < 1 || tv[XF] < 1;
      this.ladOn = cv[XF] > 0 || tv[XF] > 0;
      this.two = cv[W24] > 0 || tv[W24] > 0;
      this.nl = cv[KIN] > 0 || tv[KIN] > 0 || cv[BT] > 0 || tv[BT] > 0;
      const k = cv[K_];
      for (let c = 0; c < 2; c++) {
        const m = this.ch[c];
        for (let b = 0; b < SN * OSR; b += SN) {
          if (!this.svfOn) { for (let s = 0; s < 6; s++) m[b + s] = 0; }
          else if (!this.two) { m[b + 3] = 0; m[b + 4] = 0; m[b + 5] = k; }
          if (!this.nl) { m[b + 2] = k; m[b + 5] = k; }
          if (!this.ladOn) { for (let s = 6; s < 10; s++) m[b + s] = 0; }
        }
      }
    }

    // Memory that ran away returns to rest; denormal-range values are flushed.
    cleanState() {
      const k = this.cv[K_];
      for (let c = 0; c < 2; c++) {
        const m = this.ch[c];
        for (let i = 0; i < SN * OSR; i++) {
          const v = m[i], slot = i % SN, damp = slot === 2 || slot === 5;
          if (!(v > -1e6 && v < 1e6)) m[i] = damp ? k : 0;
          else if (!damp && v > -1e-20 && v < 1e-20) m[i] = 0;
        }
        if (!isFinite(this.xp[c])) this.xp[c] = 0;
      }
    }

    // The gliding values of every host sample, as the per-sample steps leave them (row i is
    // after i + 1 steps); a block in which nothing moves keeps its one row.
    rows(n, moving) {
      const sv = this.sv, cv = this.cv, dv = this.dv;
      if (!moving) {
        for (let j = 0; j < NP; j++) sv[j] = cv[j];
        return;
      }
      for (let j = 0; j < NP; j++) {
        const d = dv[j];
        let v = cv[j];
        for (let o = j; o < NP * n; o += NP) { v += d; sv[o] = v; }
      }
    }

    // The LFO's levels for the phases ph and cycles cy the block's loop left, into out: the
    // waveform of M.lfo, the same formulas shape by shape, so that the loops make no calls.
    // S&H's and Drift's levels are taken once per cycle.
    waves(si, w, n, ph, cy, out) {
      const lv = this.lv;
      switch (si) {
        case 0:
          for (let i = 0; i < n; i++) out[i] = sin(2 * PI * ph[i]);
          break;
        case 1:
          for (let i = 0; i < n; i++) { const f = ph[i] + 0.25 - floor(ph[i] + 0.25); out[i] = 1 - 4 * abs(f - 0.5); }
          break;
        case 2:
          for (let i = 0; i < n; i++) {
            const p = ph[i];
            out[i] = p < 1 - w ? -1 + 2 * p / (1 - w) : 1 - 2 * (p - (1 - w)) / w;
          }
          break;
        case 3:
          for (let i = 0; i < n; i++) {
            const p = ph[i];
            out[i] = p < 1 - w ? 1 - 2 * p / (1 - w) : -1 + 2 * (p - (1 - w)) / w;
          }
          break;
        case 4:
          for (let i = 0; i < n; i++) {
            const p = ph[i];
            if (p < w) out[i] = -1 + 2 * p / w;
            else if (p < 0.5) out[i] = 1;
            else if (p < 0.5 + w) out[i] = 1 - 2 * (p - 0.5) / w;
            else out[i] = -1;
          }
          break;
        case 5:
          for (let i = 0, k = -1; i < n; i++) {
            if (cy[i] !== k) { k = cy[i]; cycleLevels(k, lv); }
            const p = ph[i], a = lv[0], b = lv[1];
            out[i] = p < w ? a + (b - a) * p / w : b;
          }
          break;
        default:
          for (let i = 0, k = -1; i < n; i++) {
            if (cy[i] !== k) { k = cy[i]; cycleLevels(k, lv); }
            const p = ph[i], a = lv[1], b = lv[2];
            out[i] = a + (b - a) * (p * p * (3 - 2 * p));
          }
          break;
      }
    }

    // Channel c's block, in place in io: up to 8x, each 8x sub-sample through its own memory copy
    // with its host sample's gliding values (row step st) and cutoff, and down again. The
    // sub-samples of a host sample run through copies 0 to 7 in turn.
    filterChannel(c, io, n, st) {
      const u4 = this.u4, u8 = this.u8, y8 = this.y8;
      this.os[c].up(io, n, u4, 0);
      this.more[c].up(u4, 4 * n, u8, 1);
      u8[0] = this.xp[c];
      if (this.svfOn) {
        // DRIVE at 0 all through the block (the preview's case): the plain sections take the mean themselves.
        const mean = !this.nl && this.cv[KIN] === 0 && this.dv[KIN] === 0;
        if (!mean) this.driveCurve(n, st);
        if (this.nl) this.levelSections(c, n, st);
        else this.plainSections(c, n, st, mean);
      } else {
        y8.fill(0, 0, 8 * n);
      }
      if (this.ladOn) this.ladderLanes(c, n, st);
      this.xp[c] = u8[8 * n];
      this.more[c].down(y8, 4 * n, u4);
      this.os[c].down(u4, n, io);
    }

    // The state-variable circuit's input: the drive curve averaged over the line from the
    // previous 8x sample to this one. At k = 0 that is the plain mean, to the bit. A root or
    // table reading at the previous sample is the one the sub-sample before worked out.
    driveCurve(n, st) {
      const u8 = this.u8, v8 = this.v8, sv = this.sv, hr = this.hr;
      const tb = this.HAD.table, T = tb.T, S = tb.S, lo = tb.lo, hi = tb.hi, h = tb.h, last = tb.n - 1, zero = tb.zero;
      for (let i = 0, o = 0, e0 = 0; i < n; i++, o += st, e0 += 8) {
        const k = sv[o + KIN], bt = sv[o + BT];
        if (k === 0) {
          for (let e = e0; e < e0 + 8; e++) v8[e] = (u8[e] + u8[e + 1]) * 0.5;
          continue;
        }
        const k2 = k * k, sg = sqrt(1 + k2);
        let x1 = u8[e0];
        let q1 = sqrt(1 + k2 * x1 * x1);
        if (bt <= 0 || k <= 0) {
          for (let e = e0; e < e0 + 8; e++) {
            const x = u8[e + 1], q = sqrt(1 + k2 * x * x);
            v8[e] = sg * (x1 + x) / (q1 + q);
            x1 = x;
            q1 = q;
          }
          continue;
        }
        // Bite's hard curve too, by its tabulated antiderivative HAD (read as B.antiderivative
        // reads it) at the nine 8x samples of the host sample, mixed by Bite's share.
        const hg = sqrt(sqrt(1 + k * k * k * k)) / k;
        for (let j = 0; j <= 8; j++) {
          const u = k * u8[e0 + j];
          let at;
          if (u <= lo) {
            at = T[0] + S[0] * (u - lo);
          } else if (u >= hi) {
            at = T[last + 1] + S[last + 1] * (u - hi);
          } else {
            const q = (u - lo) / h;
            let c = floor(q);
            if (c > last) c = last;
            const fr = q - c, f2 = fr * fr, f3 = f2 * fr;
            at = (2 * f3 - 3 * f2 + 1) * T[c] + (f3 - 2 * f2 + fr) * h * S[c] +
              (3 * f2 - 2 * f3) * T[c + 1] + (f3 - f2) * h * S[c + 1];
          }
          hr[j] = at - zero;
        }
        // At Bite's full share the soft curve does not count.
        const full = bt >= 1;
        for (let e = e0, j = 0; j < 8; e++, j++) {
          const x = u8[e + 1];
          const u = k * x, u1 = k * x1, du = u - u1;
          let mean;
          if (du > 1e-4 || du < -1e-4) {
            mean = (hr[j + 1] - hr[j]) / du;
          } else {
            const mid = (u1 + u) / 2; // hardF, written out
            mean = mid / sqrt(sqrt(1 + mid * mid * mid * mid));
          }
          const hard = hg * mean;
          if (full) {
            v8[e] = hard;
          } else {
            const q = sqrt(1 + k2 * x * x);
            const soft = sg * (x1 + x) / (q1 + q);
            v8[e] = soft + bt * (hard - soft);
            q1 = q;
          }
          x1 = x;
        }
      }
    }

    // The state-variable sections with the plain damping, four memory copies at a time, each
    // copy's numbers held through the whole block. Their input is the drive curve's, or with
    // mean the plain mean of the two 8x samples, which is what the curve gives at k = 0.
    plainSections(c, n, st, mean) {
      const u8 = this.u8, v8 = this.v8, y8 = this.y8, m = this.ch[c], gs = this.gs[c], two = this.two, sv = this.sv;
      for (let s = 0; s < 8; s += 4) {
        const b0 = s * SN, b1 = b0 + SN, b2 = b1 + SN, b3 = b2 + SN;
        // Slots 0, 1 (first section) and 3, 4 (second section) of each of the four copies.
        let a0 = m[b0], a1 = m[b0 + 1], a3 = m[b0 + 3], a4 = m[b0 + 4];
        let c0 = m[b1], c1 = m[b1 + 1], c3 = m[b1 + 3], c4 = m[b1 + 4];
        let d0 = m[b2], d1 = m[b2 + 1], d3 = m[b2 + 3], d4 = m[b2 + 4];
        let f0 = m[b3], f1 = m[b3 + 1], f3 = m[b3 + 3], f4 = m[b3 + 4];
        for (let i = 0, o = 0, e = s; i < n; i++, o += st, e += 8) {
          const g = gs[i], kD = sv[o + K_], mh = sv[o + MH], mb = sv[o + MB], ml = sv[o + ML];
          const den = (kD + g) * g + 1;
          let va, vc, vd, vf;
          if (mean) {
            const x0 = u8[e], x1 = u8[e + 1], x2 = u8[e + 2], x3 = u8[e + 3], x4 = u8[e + 4];
            va = (x0 + x1) * 0.5; vc = (x1 + x2) * 0.5; vd = (x2 + x3) * 0.5; vf = (x3 + x4) * 0.5;
          } else {
            va = v8[e]; vc = v8[e + 1]; vd = v8[e + 2]; vf = v8[e + 3];
          }
          let ta = a0 + g * (va - a1), tc = c0 + g * (vc - c1), td = d0 + g * (vd - d1), tf = f0 + g * (vf - f1);
          let pa = ta / den, pc = tc / den, pd = td / den, pf = tf / den;
          let la = a1 + g * pa, lc = c1 + g * pc, ld = d1 + g * pd, lf = f1 + g * pf;
          a0 = 2 * pa - a0; a1 = 2 * la - a1;
          c0 = 2 * pc - c0; c1 = 2 * lc - c1;
          d0 = 2 * pd - d0; d1 = 2 * ld - d1;
          f0 = 2 * pf - f0; f1 = 2 * lf - f1;
          const ya = mh * (va - kD * pa - la) + mb * pa + ml * la;
          const yc = mh * (vc - kD * pc - lc) + mb * pc + ml * lc;
          const yd = mh * (vd - kD * pd - ld) + mb * pd + ml * ld;
          const yf = mh * (vf - kD * pf - lf) + mb * pf + ml * lf;
          if (two) {
            ta = a3 + g * (ya - a4); tc = c3 + g * (yc - c4); td = d3 + g * (yd - d4); tf = f3 + g * (yf - f4);
            pa = ta / den; pc = tc / den; pd = td / den; pf = tf / den;
            la = a4 + g * pa; lc = c4 + g * pc; ld = d4 + g * pd; lf = f4 + g * pf;
            a3 = 2 * pa - a3; a4 = 2 * la - a4;
            c3 = 2 * pc - c3; c4 = 2 * lc - c4;
            d3 = 2 * pd - d3; d4 = 2 * ld - d4;
            f3 = 2 * pf - f3; f4 = 2 * lf - f4;
            const w24 = sv[o + W24];
            y8[e] = ya + w24 * (mh * (ya - kD * pa - la) + mb * pa + ml * la - ya);
            y8[e + 1] = yc + w24 * (mh * (yc - kD * pc - lc) + mb * pc + ml * lc - yc);
            y8[e + 2] = yd + w24 * (mh * (yd - kD * pd - ld) + mb * pd + ml * ld - yd);
            y8[e + 3] = yf + w24 * (mh * (yf - kD * pf - lf) + mb * pf + ml * lf - yf);
          } else {
            y8[e] = ya;
            y8[e + 1] = yc;
            y8[e + 2] = yd;
            y8[e + 3] = yf;
          }
        }
        m[b0] = a0; m[b0 + 1] = a1; m[b0 + 3] = a3; m[b0 + 4] = a4;
        m[b1] = c0; m[b1 + 1] = c1; m[b1 + 3] = c3; m[b1 + 4] = c4;
        m[b2] = d0; m[b2 + 1] = d1; m[b2 + 3] = d3; m[b2 + 4] = d4;
        m[b3] = f0; m[b3 + 1] = f1; m[b3 + 3] = f3; m[b3 + 4] = f4;
      }
    }

    // The state-variable sections whose damping follows the band-pass level (DRIVE above 0 or
    // Bite), estimated with the damping the section used last: through the soft law while
    // Bite's share is below 1 and through Bite's law while it is above 0.
    levelSections(c, n, st) {
      const v8 = this.v8, y8 = this.y8, m = this.ch[c], gs = this.gs[c], two = this.two, sv = this.sv;
      for (let i = 0, o = 0, e = 0; i < n; i++, o += st) {
        const g = gs[i], kD = sv[o + K_], mh = sv[o + MH], mb = sv[o + MB], ml = sv[o + ML];
        const bt = sv[o + BT], kHalf = sv[o + KIN] * 0.5, omb = 1 - bt, tmk = 2 - kD, w24 = sv[o + W24];
        for (let b = 0; b < SN * OSR; b += SN, e++) {
          const v = v8[e];
          let ic1 = m[b], ic2 = m[b + 1];
          let t = ic1 + g * (v - ic2);
          let be = t / ((g + m[b + 2]) * g + 1);
          let r = 0;
          if (bt < 1) { const q = kHalf * be; r = omb / sqrt(1 + q * q); }
          if (bt > 0) { const q = BITE_C * be; r = r + bt / sqrt(sqrt(1 + q * q * q * q)); }
          let keff = 2 - tmk * r;
          m[b + 2] = keff;
          let bp = t / ((keff + g) * g + 1);
          let lp = ic2 + g * bp;
          m[b] = 2 * bp - ic1;
          m[b + 1] = 2 * lp - ic2;
          let y = mh * (v - keff * bp - lp) + mb * bp + ml * lp;
          if (two) {
            ic1 = m[b + 3];
            ic2 = m[b + 4];
            t = ic1 + g * (y - ic2);
            be = t / ((g + m[b + 5]) * g + 1);
            r = 0;
            if (bt < 1) { const q = kHalf * be; r = omb / sqrt(1 + q * q); }
            if (bt > 0) { const q = BITE_C * be; r = r + bt / sqrt(sqrt(1 + q * q * q * q)); }
            keff = 2 - tmk * r;
            m[b + 5] = keff;
            bp = t / ((keff + g) * g + 1);
            lp = ic2 + g * bp;
            m[b + 3] = 2 * bp - ic1;
            m[b + 4] = 2 * lp - ic2;
            const y2 = mh * (y - keff * bp - lp) + mb * bp + ml * lp;
            y = y + w24 * (y2 - y);
          }
          y8[e] = y;
        }
      }
    }

    // The ladder on slots 6 .. 9 of each copy, cross-faded into the results by its share. Its
    // loop's own part, worked out as if the stages did not bend, closes the loop without a
    // delay. The curves are written out (see bend above); bendAD of the plain driven input is
    // taken at the nine 8x samples of a host sample first.
    ladderLanes(c, n, st) {
      const u8 = this.u8, y8 = this.y8, m = this.ch[c], gs = this.gs[c], sv = this.sv, ad = this.hr;
      const C = LADDER_C, TOP = 1.6666666666666667;
      for (let i = 0, o = 0, e = 0; i < n; i++, o += st) {
        const g = gs[i], G = g / (g + 1), K = sv[o + LK], G2 = G * G;
        const a = 1 / (G2 * K * G2 + 1), fbk = a * K * (1 - G), lgi = sv[o + LGI], lgo = sv[o + LGO];
        const xf = sv[o + XF], m0 = sv[o + M0], m1 = sv[o + M1], m2 = sv[o + M2], m3 = sv[o + M3], m4 = sv[o + M4];
        const mx = sv[o + MX], mxOn = mx !== 0;
        if (mxOn) {
          for (let j = 0; j <= 8; j++) {
            const z = abs(C * (u8[e + j] * lgi));
            ad[j] = z > 3 ? (z + BEND_T3 - 3) / 0.36 : (z * z / 18 + (4 / 3) * log1p(z * z / 3)) / 0.36;
          }
        }
        for (let b = 0, j = 0; b < SN * OSR; b += SN, e++, j++) {
          const xin = u8[e + 1] * lgi, xin1 = u8[e] * lgi;
          const s6 = m[b + 6], s7 = m[b + 7], s8 = m[b + 8], s9 = m[b + 9];
          const fb = fbk * (((s6 * G + s7) * G + s8) * G + s9);
          // y0 = bendMean(from, to)
          const from = a * xin1 - fb, to = a * xin - fb, d0 = to - from;
          let y0;
          if (d0 > 1e-5 || d0 < -1e-5) {
            const zt = abs(C * to), zf = abs(C * from);
            const it = zt > 3 ? (zt + BEND_T3 - 3) / 0.36 : (zt * zt / 18 + (4 / 3) * log1p(zt * zt / 3)) / 0.36;
            const iF = zf > 3 ? (zf + BEND_T3 - 3) / 0.36 : (zf * zf / 18 + (4 / 3) * log1p(zf * zf / 3)) / 0.36;
            y0 = (it - iF) / d0;
          } else {
            const x = (from + to) * 0.5, u = C * x;
            y0 = u < -3 ? -TOP : (u > 3 ? TOP : x * (27 + u * u) / (27 + 9 * u * u));
          }
          let sp = (y0 - s6) * G;
          const y1 = sp + s6;
          m[b + 6] = y1 + sp;
          let u = C * y1;
          sp = ((u < -3 ? -TOP : (u > 3 ? TOP : y1 * (27 + u * u) / (27 + 9 * u * u))) - s7) * G;
          const y2 = sp + s7;
          m[b + 7] = y2 + sp;
          u = C * y2;
          sp = ((u < -3 ? -TOP : (u > 3 ? TOP : y2 * (27 + u * u) / (27 + 9 * u * u))) - s8) * G;
          const y3 = sp + s8;
          m[b + 8] = y3 + sp;
          u = C * y3;
          sp = ((u < -3 ? -TOP : (u > 3 ? TOP : y3 * (27 + u * u) / (27 + 9 * u * u))) - s9) * G;
          const y4 = sp + s9;
          m[b + 9] = y4 + sp;
          let extra = 0;
          if (mxOn) {
            // mx bendMean(xin1, xin)
            const d = xin - xin1;
            let mean;
            if (d > 1e-5 || d < -1e-5) {
              mean = (ad[j + 1] - ad[j]) / d;
            } else {
              const x = (xin1 + xin) * 0.5;
              u = C * x;
              mean = u < -3 ? -TOP : (u > 3 ? TOP : x * (27 + u * u) / (27 + 9 * u * u));
            }
            extra = mx * mean;
          }
          const lad = (m0 * y0 + m1 * y1 + m2 * y2 + m3 * y3 + m4 * y4 + extra) * lgo;
          const y = y8[e];
          y8[e] = y + xf * (lad - y);
        }
      }
    }

    run(L, R, n) {
      const p = this.p, fs = this.fs, host = this.host;
      const cv = this.cv, tv = this.tv, dv = this.dv, ev = this.ev;

      this.aim(p);
      let snapBlock = false;
      if (this.snap) {
        cv.set(tv);
        this.si = SHAPE_INDEX[p.shape];
        // Until the first settings arrive every block starts at its targets.
        this.snap = !this.ready;
        snapBlock = true;
      }

      const glide = 1 - exp(-n / (0.02 * fs));
      let moving = false;
      for (let j = 0; j < NP; j++) {
        let end = cv[j] + (tv[j] - cv[j]) * glide;
        if (abs(tv[j] - end) < 1e-6) end = tv[j];
        ev[j] = end;
        dv[j] = (end - cv[j]) / n;
        if (dv[j] !== 0) moving = true;
      }

      this.select();
      const stereo = cv[OFF] > 0 || tv[OFF] > 0;

      // LFO: free, synced, or locked to the song DIN samples back.
      const bpm = host.hasBpm ? host.bpm : p.tempo;
      const beats = p.sync ? M.DIVS[p.div].beats : 0;
      const rate = p.sync ? bpm / 60 / beats : p.rate;
      const w = M.edgeOf(rate);
      const dec = exp(-1 / (0.005 * fs));
      const newShape = SHAPE_INDEX[p.shape];
      const hh = this.hh, lfo = this.lfo;
      hh.bpm = bpm;
      hh.playing = host.playing;
      hh.hasPosition = host.hasPosition;
      hh.ppq = host.ppq - DIN / fs * bpm / 60;
      const wasLocked = lfo.locked, ph0 = this.lfoPh, cyc0 = this.lfoCyc;
      // Times 1: the phase stays an unboxed number through the loop below, which then allocates nothing.
      let ph = lfo.block(hh, beats, rate, n, fs) * 1;
      const lock = lfo.locked, inc = lfo.inc;
      let cyc;
      if (lock) {
        let k = round(hh.ppq / beats - ph);
        if (!(k > -1e15 && k < 1e15)) k = 0;
        cyc = k & 0xfffff;
      } else {
        cyc = this.lfoCyc;
      }

      let si = this.si, lo0 = this.lo0, lo1 = this.lo1;
      const off0 = cv[OFF], pr = this.pr;
      if (lock && !wasLocked && !snapBlock) {
        lo0 += wave(si, ph0, cyc0, w) - wave(si, ph, cyc, w);
        rightOf(ph0, cyc0, off0, pr);
        const a = wave(si, pr[0], pr[1], w);
        rightOf(ph, cyc, off0, pr);
        lo1 += a - wave(si, pr[0], pr[1], w);
      }
      if (newShape !== si) {
        lo0 += wave(si, ph, cyc, w) - wave(newShape, ph, cyc, w);
        rightOf(ph, cyc, off0, pr);
        lo1 += wave(si, pr[0], pr[1], w) - wave(newShape, pr[0], pr[1], w);
        si = newShape;
      }

      // Envelope follower: keyed by the side-chain when asked and connected.
      const ext = !!(p.key && this.hasSide);
      const eL = ext ? this.sideL : L, eR = ext ? this.sideR : R;
      const aAt = 1 - exp(-1000 / (p.attack * fs));
      const aRe = 1 - exp(-1000 / (p.release * fs));
      const aSm = 1 - exp(-1000 / fs);
      const pkDec = exp(-100 / fs);

      // The modulation for the whole block first: it hears only the input (or the key), and
      // leaves each host sample's cutoff coefficients for the filter. The gliding values are
      // the rows of each host sample.
      this.room(n);
      this.rows(n, moving);
      const st = moving ? NP : 0, sv = this.sv;
      const ring = this.ring, gNow = this.gNow, gt = this.gt, gsL = this.gs[0], gsR = this.gs[1];
      const en = this.en, phL = this.phL, cyL = this.cyL, phR = this.phR, cyR = this.cyR, wL = this.wL, wR = this.wR;
      const lnLow = this.lnLow, gScale = this.gScale, c8 = gScale * LN2;
      let rw = this.rw, envPk = this.envPk, envRaw = this.envRaw, envNow = this.envNow;

      // The envelope and the LFO's phase, sample by sample.
      for (let i = 0, o = 0; i < n; i++, o += st) {
        const m = max(abs(eL[i]), abs(eR[i]));
        ring[rw] = m;
        const src = ring[(rw - DIN) & 63] * sv[o + SENS];
        rw = (rw + 1) & 63;
        envPk = src > envPk ? src : envPk * pkDec;
        envRaw += (envPk > envRaw ? aAt : aRe) * (envPk - envRaw);
        envNow += aSm * (envRaw - envNow);
        en[i] = min(1, envNow);

        phL[i] = ph;
        cyL[i] = cyc;
        if (stereo) {
          let pR = ph + sv[o + OFF], kR = cyc;
          if (pR >= 1) { pR -= 1; kR = (cyc + 1) & 0xfffff; }
          phR[i] = pR;
          cyR[i] = kR;
        }
        ph += inc;
        // floor, not a subtraction of 1: a step of a cycle or more still lands inside 0..1
        if (ph >= 1) { ph -= floor(ph); cyc = (cyc + 1) & 0xfffff; }
      }

      this.waves(si, w, n, phL, cyL, wL);
      if (stereo) this.waves(si, w, n, phR, cyR, wR);

      // The cutoffs, with the fading offsets of a take-over or a change of shape.
      let uL = 0, uR = 0, lv = 0, rv = 0;
      for (let i = 0, o = 0; i < n; i++, o += st) {
        lv = wL[i] + lo0;
        const bias = (sv[o + LNF] - lnLow) * gScale + c8 * sv[o + AMT] * en[i];
        uL = bias + c8 * sv[o + DEP] * lv;
        if (!(uL > 0)) uL = 0;
        else if (uL > GT) uL = GT;
        if (stereo) {
          rv = wR[i] + lo1;
          uR = bias + c8 * sv[o + DEP] * rv;
          if (!(uR > 0)) uR = 0;
          else if (uR > GT) uR = GT;
        } else {
          rv = lv;
          uR = uL;
        }
        if (lo0 !== 0 || lo1 !== 0) {
          lo0 *= dec;
          lo1 *= dec;
          if (abs(lo0) < 1e-7) lo0 = 0;
          if (abs(lo1) < 1e-7) lo1 = 0;
        }
        const iL = uL | 0, iR = uR | 0;
        gsL[i] = gt[iL] + (uL - iL) * (gt[iL + 1] - gt[iL]);
        gsR[i] = gt[iR] + (uR - iR) * (gt[iR + 1] - gt[iR]);
      }
      gNow[0] = gsL[n - 1];
      gNow[1] = gsR[n - 1];

      this.filterChannel(0, L, n, st);
      this.filterChannel(1, R, n, st);

      cv.set(ev);
      this.cleanState();
      for (let j = 0; j < NP; j++) {
        if (!isFinite(cv[j])) { cv[j] = tv[j]; this.snap = true; }
      }

      if (!isFinite(envRaw) || abs(envRaw) < 1e-20) envRaw = 0;
      if (!isFinite(envNow) || abs(envNow) < 1e-20) envNow = 0;
      if (!isFinite(envPk) || abs(envPk) < 1e-20) envPk = 0;
      if (!(ph >= 0 && ph < 1)) ph = 0;
      if (!isFinite(lo0)) lo0 = 0;
      if (!isFinite(lo1)) lo1 = 0;

      this.rw = rw;
      this.envPk = envPk;
      this.envRaw = envRaw;
      this.envNow = envNow;
      this.lfoPh = ph;
      lfo.ph = ph;
      this.lfoCyc = cyc;
      this.si = si;
      this.lo0 = lo0;
      this.lo1 = lo1;
      this.cutL = exp(lnLow + uL / gScale);
      this.cutR = exp(lnLow + uR / gScale);
      this.lfoL = lv;
      this.lfoR = rv;
      this.keyed = ext ? 1 : 0;
      this.rateNow = rate;
    }

    report() {
      const cv = this.cv;
      let circ = 0;
      if (cv[XF] >= 1) circ = 1;
      else if (cv[XF] > 0) circ = -1;
      else if (cv[BT] >= 1) circ = 2;
      else if (cv[BT] > 0) circ = -1;
      return {
        cutL: this.cutL, cutR: this.cutR, env: min(1, this.envNow), lfoPh: this.lfoPh, lfoN: this.lfoCyc,
        lfoL: this.lfoL, lfoR: this.lfoR, keyed: this.keyed, rate: this.rateNow, circ
      };
    }
  }

  registerProcessor('orvale-rendax', OrvaleRendax);
}
