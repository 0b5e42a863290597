'use strict';
/* exported orvaleWorkletBase */

// The series' worklet processing frame and its shared building blocks.
// The page never calls this function: it takes its source text and puts it at
// the head of the worklet module, so the body must refer to nothing outside
// itself but the worklet scope's AudioWorkletProcessor, sampleRate and Date.
function orvaleWorkletBase() {
  'use strict';

  const abs = Math.abs, exp = Math.exp, floor = Math.floor, ceil = Math.ceil, sqrt = Math.sqrt,
    sin = Math.sin, cos = Math.cos, log = Math.log, log1p = Math.log1p, pow = Math.pow,
    min = Math.min, max = Math.max, round = Math.round, PI = Math.PI;

  const DLEN = 131072;
  const DMASK = DLEN - 1;
  const LIMIT = 64;
  const LAT_MAX = DLEN - 4096;
  const METER_SPAN = 512;

  function tiny(v) { return v > -1e-20 && v < 1e-20; }

  function clean(v) {
    if (typeof v !== 'number' || v !== v || tiny(v)) return 0;
    if (v > LIMIT) return LIMIT;
    if (v < -LIMIT) return -LIMIT;
    return v;
  }

  // The cleaned samples of src into dst (a loop of its own, so clean is compiled into it).
  function cleanInto(dst, src, n) {
    for (let i = 0; i < n; i++) dst[i] = clean(src[i]);
  }

  function num(v, lo, hi, fallback) {
    if (typeof v !== 'number' || v !== v) return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
  }

  // Smoothing toward a target that lands on it once within 1e-5.
  function glide(cur, target, k) {
    const v = cur + (target - cur) * k;
    return abs(target - v) < 1e-5 ? target : v;
  }

  function errorText(err) {
    if (err && typeof err === 'object' && err.message !== undefined && err.message !== null) return String(err.message);
    return String(err);
  }

  const now = typeof Date !== 'undefined' && Date.now ? () => Date.now() : null;

  // ---- half-band oversampling (twin of the native oversampler) ----

  function besselI0(z) {
    let s = 1, term = 1;
    for (let n = 1; n <= 39; n++) {
      const q = z / (2 * n);
      term = term * (q * q);
      s = s + term;
    }
    return s;
  }

  function halfband(M, beta) {
    const D = (M + 1) >> 1;
    const c = new Float64Array(D);
    const i0b = besselI0(beta);
    let sum = 0;
    for (let t = 0; t < D; t++) {
      const k = 2 * t + 1;
      const r = k / (M + 1);
      const win = besselI0(beta * sqrt(1 - r * r)) / i0b;
      c[t] = sin(PI * k / 2) / (PI * k) * win;
      sum += c[t];
    }
    const scale = 0.25 / sum;
    for (let t = 0; t < D; t++) c[t] *= scale;
    return c;
  }

  const HB_M = 71, HB2_M = 15, HB3_M = 11;
  const HB = halfband(HB_M, 10.5), HB_D = HB.length;
  const HB2 = halfband(HB2_M, 13), HB2_D = HB2.length;
  const HB3 = halfband(HB3_M, 12), HB3_D = HB3.length;
  const OS_LATENCY = HB_M + 1 + HB2_D;
  const OS_MORE_LATENCY = (HB3_M + 1) / 4;

  // A linear copy of a block with the history its filters need in front: room for n samples
  // after `hist` samples, made again only when a longer block comes.
  function roomFor(hist, n) { return new Float64Array(hist + max(n, 128)); }

  // The last `hist` values of a ring of length mask + 1 that ends just before `at`, into lin.
  function history(ring, mask, at, hist, lin) {
    for (let k = 0; k < hist; k++) lin[k] = ring[(at - hist + k) & mask];
  }

  // A ring as `count` writes of lin[hist ..] from `at` on leave it.
  function writeBack(ring, mask, at, lin, hist, count) {
    const from = count > mask + 1 ? count - mask - 1 : 0;
    for (let k = from; k < count; k++) ring[(at + k) & mask] = lin[hist + k];
  }

  // Host rate to 4x and back: fn sees the 4x stream, phase 0..3 in time order.
  // up and down do the same for a whole block, with the same sums in the same order: up gives
  // the 4x stream that fn would see, the caller works on it, and down takes the results back
  // to the host rate and moves the counters on. A block's up must come before its down.
  class Oversampler {
    constructor() {
      this.hb = HB;
      this.hb2 = HB2;
      this.x = new Float64Array(128);
      this.w = new Float64Array(256);
      this.bx = new Float64Array(64);
      this.bw = new Float64Array(128);
      this.i = 0;
      this.j = 0;
      this.ux = new Float64Array(72 + 128);
      this.ubx = new Float64Array(16 + 256);
      this.dbw = new Float64Array(32 + 512);
      this.dw = new Float64Array(144 + 256);
    }

    reset() {
      this.x.fill(0); this.w.fill(0); this.bx.fill(0); this.bw.fill(0);
      this.i = 0; this.j = 0;
    }

    step(v, fn) {
      const hb = this.hb, hb2 = this.hb2, x = this.x, w = this.w, bx = this.bx, bw = this.bw;
      const i = this.i;
      let j = this.j;
      x[i & 127] = v;
      let o = 0;
      for (let t = 0; t < HB_D; t++) o += hb[t] * (x[(i - 36 - t) & 127] + x[(i - 35 + t) & 127]);
      const p0 = x[(i - 36) & 127], p1 = 2 * o;
      for (let h = 0; h < 2; h++) {
        bx[j & 63] = h === 0 ? p0 : p1;
        let o2 = 0;
        for (let t = 0; t < HB2_D; t++) o2 += hb2[t] * (bx[(j - 8 - t) & 63] + bx[(j - 7 + t) & 63]);
        bw[(2 * j) & 127] = fn(bx[(j - 8) & 63], 2 * h);
        bw[(2 * j + 1) & 127] = fn(2 * o2, 2 * h + 1);
        const c2 = 2 * (j - 8);
        let y2 = 0.5 * bw[c2 & 127];
        for (let t = 0; t < HB2_D; t++) y2 += hb2[t] * (bw[(c2 - 2 * t - 1) & 127] + bw[(c2 + 2 * t + 1) & 127]);
        w[(2 * i + h) & 255] = y2;
        j = j + 1;
      }
      const c = 2 * (i - 36);
      let y = 0.5 * w[c & 255];
      for (let t = 0; t < HB_D; t++) y += hb[t] * (w[(c - 2 * t - 1) & 255] + w[(c + 2 * t + 1) & 255]);
      this.i = (i + 1) & 65535;
      this.j = j & 65535;
      return y;
    }

    // n host samples of src up to 4x: dst[at + 4k .. at + 4k + 3] are what fn would see for src[k].
    up(src, n, dst, at) {
      const hb = this.hb, hb2 = this.hb2, i0 = this.i, j0 = this.j;
      if (this.ux.length < 72 + n) { this.ux = roomFor(72, n); this.ubx = roomFor(16, 2 * n); }
      const a = this.ux, b = this.ubx;
      history(this.x, 127, i0, 72, a);
      history(this.bx, 63, j0, 16, b);
      for (let k = 0; k < n; k++) a[72 + k] = src[k];
      // To 2x: the delayed sample, then the interpolated one. Four sums at a time, each in its own
      // order, so that they do not wait for one another; the pairs of the next tap are those of
      // this one moved along by one sum, so each tap reads two new samples.
      let k = 0;
      for (; k + 4 <= n; k += 4) {
        const c = 72 + k;
        let o0 = 0, o1 = 0, o2 = 0, o3 = 0;
        let p0 = a[c - 36], p1 = a[c - 35], p2 = a[c - 34], p3 = a[c - 33];
        let q0 = a[c - 35], q1 = a[c - 34], q2 = a[c - 33], q3 = a[c - 32];
        for (let t = 0; t < HB_D - 1; t++) {
          const h = hb[t];
          o0 += h * (p0 + q0);
          o1 += h * (p1 + q1);
          o2 += h * (p2 + q2);
          o3 += h * (p3 + q3);
          p3 = p2; p2 = p1; p1 = p0; p0 = a[c - 37 - t];
          q0 = q1; q1 = q2; q2 = q3; q3 = a[c - 31 + t];
        }
        const h = hb[HB_D - 1];
        o0 += h * (p0 + q0);
        o1 += h * (p1 + q1);
        o2 += h * (p2 + q2);
        o3 += h * (p3 + q3);
        const m = 16 + 2 * k;
        b[m] = a[c - 36]; b[m + 1] = 2 * o0;
        b[m + 2] = a[c - 35]; b[m + 3] = 2 * o1;
        b[m + 4] = a[c - 34]; b[m + 5] = 2 * o2;
        b[m + 6] = a[c - 33]; b[m + 7] = 2 * o3;
      }
      for (; k < n; k++) {
        const c = 72 + k;
        let o = 0;
        for (let t = 0; t < HB_D; t++) o += hb[t] * (a[c - 36 - t] + a[c - 35 + t]);
        b[16 + 2 * k] = a[c - 36];
        b[17 + 2 * k] = 2 * o;
      }
      // To 4x.
      const h0 = hb2[0], h1 = hb2[1], h2 = hb2[2], h3 = hb2[3], h4 = hb2[4], h5 = hb2[5], h6 = hb2[6], h7 = hb2[7];
      // The sixteen samples the sum needs, b[m - 15] .. b[m], held as they slide along.
      let w0 = b[1], w1 = b[2], w2 = b[3], w3 = b[4], w4 = b[5], w5 = b[6], w6 = b[7], w7 = b[8];
      let w8 = b[9], w9 = b[10], w10 = b[11], w11 = b[12], w12 = b[13], w13 = b[14], w14 = b[15];
      for (let m = 16, d = at; m < 16 + 2 * n; m++, d += 2) {
        const w15 = b[m];
        dst[d] = w7;
        dst[d + 1] = 2 * (0 + h0 * (w7 + w8) + h1 * (w6 + w9) + h2 * (w5 + w10) + h3 * (w4 + w11) +
          h4 * (w3 + w12) + h5 * (w2 + w13) + h6 * (w1 + w14) + h7 * (w0 + w15));
        w0 = w1; w1 = w2; w2 = w3; w3 = w4; w4 = w5; w5 = w6; w6 = w7; w7 = w8;
        w8 = w9; w9 = w10; w10 = w11; w11 = w12; w12 = w13; w13 = w14; w14 = w15;
      }
      writeBack(this.x, 127, i0, a, 72, n);
      writeBack(this.bx, 63, j0, b, 16, 2 * n);
    }

    // The 4n results for the block's 4x stream back to n host samples in dst.
    down(src, n, dst) {
      const hb = this.hb, hb2 = this.hb2, i0 = this.i, j0 = this.j;
      if (this.dw.length < 144 + 2 * n) { this.dbw = roomFor(32, 4 * n); this.dw = roomFor(144, 2 * n); }
      const a = this.dbw, b = this.dw;
      history(this.bw, 127, 2 * j0, 32, a);
      history(this.w, 255, 2 * i0, 144, b);
      for (let q = 0; q < 4 * n; q++) a[32 + q] = src[q];
      // To 2x.
      const h0 = hb2[0], h1 = hb2[1], h2 = hb2[2], h3 = hb2[3], h4 = hb2[4], h5 = hb2[5], h6 = hb2[6], h7 = hb2[7];
      // The odd neighbours a[c - 15], a[c - 13] .. a[c + 15] of the centre c, held as they slide along.
      let w0 = a[1], w1 = a[3], w2 = a[5], w3 = a[7], w4 = a[9], w5 = a[11], w6 = a[13], w7 = a[15];
      let w8 = a[17], w9 = a[19], w10 = a[21], w11 = a[23], w12 = a[25], w13 = a[27], w14 = a[29];
      for (let m = 0, c = 16; m < 2 * n; m++, c += 2) {
        const w15 = a[c + 15];
        b[144 + m] = 0.5 * a[c] + h0 * (w7 + w8) + h1 * (w6 + w9) + h2 * (w5 + w10) + h3 * (w4 + w11) +
          h4 * (w3 + w12) + h5 * (w2 + w13) + h6 * (w1 + w14) + h7 * (w0 + w15);
        w0 = w1; w1 = w2; w2 = w3; w3 = w4; w4 = w5; w5 = w6; w6 = w7; w7 = w8;
        w8 = w9; w9 = w10; w10 = w11; w11 = w12; w12 = w13; w13 = w14; w14 = w15;
      }
      // To the host rate, four sums at a time as in up.
      let k = 0;
      for (; k + 4 <= n; k += 4) {
        const c = 72 + 2 * k;
        let y0 = 0.5 * b[c], y1 = 0.5 * b[c + 2], y2 = 0.5 * b[c + 4], y3 = 0.5 * b[c + 6];
        let p0 = b[c - 1], p1 = b[c + 1], p2 = b[c + 3], p3 = b[c + 5];
        let q0 = b[c + 1], q1 = b[c + 3], q2 = b[c + 5], q3 = b[c + 7];
        for (let t = 0; t < HB_D - 1; t++) {
          const h = hb[t];
          y0 += h * (p0 + q0);
          y1 += h * (p1 + q1);
          y2 += h * (p2 + q2);
          y3 += h * (p3 + q3);
          p3 = p2; p2 = p1; p1 = p0; p0 = b[c - 3 - 2 * t];
          q0 = q1; q1 = q2; q2 = q3; q3 = b[c + 9 + 2 * t];
        }
        const h = hb[HB_D - 1];
        y0 += h * (p0 + q0);
        y1 += h * (p1 + q1);
        y2 += h * (p2 + q2);
        y3 += h * (p3 + q3);
        dst[k] = y0;
        dst[k + 1] = y1;
        dst[k + 2] = y2;
        dst[k + 3] = y3;
      }
      for (; k < n; k++) {
        const c = 72 + 2 * k;
        let y = 0.5 * b[c];
        for (let t = 0; t < HB_D; t++) y += hb[t] * (b[c - 2 * t - 1] + b[c + 2 * t + 1]);
        dst[k] = y;
      }
      writeBack(this.bw, 127, 2 * j0, a, 32, 4 * n);
      writeBack(this.w, 255, 2 * i0, b, 144, 2 * n);
      this.i = (i0 + n) & 65535;
      this.j = (j0 + 2 * n) & 65535;
    }
  }

  // 4x to 8x and back: fn sees the 8x stream, phase 0 or 1; up and down as in Oversampler.
  class OversamplerMore {
    constructor() {
      this.hb3 = HB3;
      this.x = new Float64Array(32);
      this.w = new Float64Array(64);
      this.i = 0;
      this.ux = new Float64Array(12 + 512);
      this.dw = new Float64Array(24 + 1024);
    }

    reset() { this.x.fill(0); this.w.fill(0); this.i = 0; }

    step(v, fn) {
      const hb3 = this.hb3, x = this.x, w = this.w, i = this.i;
      x[i & 31] = v;
      let o = 0;
      for (let t = 0; t < HB3_D; t++) o += hb3[t] * (x[(i - 6 - t) & 31] + x[(i - 5 + t) & 31]);
      w[(2 * i) & 63] = fn(x[(i - 6) & 31], 0);
      w[(2 * i + 1) & 63] = fn(2 * o, 1);
      const c = 2 * (i - 6);
      let y = 0.5 * w[c & 63];
      for (let t = 0; t < HB3_D; t++) y += hb3[t] * (w[(c - 2 * t - 1) & 63] + w[(c + 2 * t + 1) & 63]);
      this.i = (i + 1) & 65535;
      return y;
    }

    up(src, n, dst, at) {
      const i0 = this.i;
      if (this.ux.length < 12 + n) this.ux = roomFor(12, n);
      const a = this.ux;
      history(this.x, 31, i0, 12, a);
      const hb3 = this.hb3, h0 = hb3[0], h1 = hb3[1], h2 = hb3[2], h3 = hb3[3], h4 = hb3[4], h5 = hb3[5];
      for (let k = 0; k < n; k++) a[12 + k] = src[k];
      // The twelve samples the sum needs, a[c - 11] .. a[c], held as they slide along.
      let w0 = a[1], w1 = a[2], w2 = a[3], w3 = a[4], w4 = a[5], w5 = a[6];
      let w6 = a[7], w7 = a[8], w8 = a[9], w9 = a[10], w10 = a[11];
      for (let k = 0, d = at; k < n; k++, d += 2) {
        const w11 = a[12 + k];
        dst[d] = w5;
        dst[d + 1] = 2 * (0 + h0 * (w5 + w6) + h1 * (w4 + w7) + h2 * (w3 + w8) + h3 * (w2 + w9) +
          h4 * (w1 + w10) + h5 * (w0 + w11));
        w0 = w1; w1 = w2; w2 = w3; w3 = w4; w4 = w5; w5 = w6;
        w6 = w7; w7 = w8; w8 = w9; w9 = w10; w10 = w11;
      }
      writeBack(this.x, 31, i0, a, 12, n);
    }

    down(src, n, dst) {
      const i0 = this.i;
      if (this.dw.length < 24 + 2 * n) this.dw = roomFor(24, 2 * n);
      const a = this.dw;
      history(this.w, 63, 2 * i0, 24, a);
      for (let q = 0; q < 2 * n; q++) a[24 + q] = src[q];
      const hb3 = this.hb3, h0 = hb3[0], h1 = hb3[1], h2 = hb3[2], h3 = hb3[3], h4 = hb3[4], h5 = hb3[5];
      // The odd neighbours a[c - 11], a[c - 9] .. a[c + 11] of the centre c, held as they slide along.
      let w0 = a[1], w1 = a[3], w2 = a[5], w3 = a[7], w4 = a[9], w5 = a[11];
      let w6 = a[13], w7 = a[15], w8 = a[17], w9 = a[19], w10 = a[21];
      for (let k = 0, c = 12; k < n; k++, c += 2) {
        const w11 = a[c + 11];
        dst[k] = 0.5 * a[c] + h0 * (w5 + w6) + h1 * (w4 + w7) + h2 * (w3 + w8) + h3 * (w2 + w9) +
          h4 * (w1 + w10) + h5 * (w0 + w11);
        w0 = w1; w1 = w2; w2 = w3; w3 = w4; w4 = w5; w5 = w6;
        w6 = w7; w7 = w8; w8 = w9; w9 = w10; w10 = w11;
      }
      writeBack(this.w, 63, 2 * i0, a, 24, 2 * n);
      this.i = (i0 + n) & 65535;
    }
  }

  // ---- tabulated antiderivative, read by cubic Hermite interpolation ----

  function antiderivative(f, lo, hi, n) {
    if (lo === undefined) lo = -64;
    if (hi === undefined) hi = 64;
    if (n === undefined) n = 16384;
    const h = (hi - lo) / n;
    const T = new Float64Array(n + 1), S = new Float64Array(n + 1);
    for (let j = 0; j <= n; j++) S[j] = f(lo + j * h);
    for (let j = 0; j < n; j++) {
      const a = lo + j * h;
      T[j + 1] = T[j] + h / 90 * (7 * S[j] + 32 * f(a + h / 4) + 12 * f(a + h / 2) + 32 * f(a + 3 * h / 4) + 7 * S[j + 1]);
    }
    const at = (x) => {
      if (x <= lo) return T[0] + S[0] * (x - lo);
      if (x >= hi) return T[n] + S[n] * (x - hi);
      const q = (x - lo) / h;
      let i = floor(q);
      if (i > n - 1) i = n - 1;
      const fr = q - i, f2 = fr * fr, f3 = f2 * fr;
      return (2 * f3 - 3 * f2 + 1) * T[i] + (f3 - 2 * f2 + fr) * h * S[i] +
        (3 * f2 - 2 * f3) * T[i + 1] + (f3 - f2) * h * S[i + 1];
    };
    const zero = lo < 0 && 0 < hi ? at(0) : 0;
    const F = (x) => at(x) - zero;
    // The table itself, for callers that read it inline in their own loops.
    F.table = { T, S, lo, hi, h, n, zero };
    return F;
  }

  // ---- the LFO's phase follower: free running, or locked to a playing song ----

  class SongPhase {
    constructor() { this.ph = 0; this.inc = 0; this.locked = false; }

    reset() { this.ph = 0; this.locked = false; }

    block(host, beats, hz, n, fs) {
      const lock = !!(host.playing && host.hasPosition && beats > 0 && host.bpm > 0);
      this.inc = (lock ? host.bpm / 60 / beats : hz) / fs;
      if (lock) {
        const q = host.ppq / beats;
        let d = (q - floor(q)) - this.ph;
        d -= round(d);
        if (!this.locked || abs(d) < 1e-7) this.ph += d;
        else this.ph += d * (1 - exp(-n / (fs * 0.015)));
      }
      this.locked = lock;
      let p0 = this.ph - floor(this.ph);
      if (!(p0 >= 0 && p0 < 1)) p0 = 0;
      let p1 = p0 + this.inc * n;
      p1 -= floor(p1);
      this.ph = p1 >= 0 && p1 < 1 ? p1 : 0;
      return p0;
    }
  }

  // ---- series blocks this product's page does not use ----

  function biquad(type, f, q, fs, gainDb) {
    f = min(max(f, 5), 0.45 * fs);
    q = max(q, 0.05);
    const A = pow(10, (gainDb || 0) / 40);
    const w0 = 2 * PI * f / fs, cw = cos(w0), sw = sin(w0), al = sw / (2 * q);
    let b0, b1, b2, a0, a1, a2;
    if (type === 'lowpass') {
      b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = b0; a0 = 1 + al; a1 = -2 * cw; a2 = 1 - al;
    } else if (type === 'highpass') {
      b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = b0; a0 = 1 + al; a1 = -2 * cw; a2 = 1 - al;
    } else if (type === 'bandpass') {
      b0 = al; b1 = 0; b2 = -al; a0 = 1 + al; a1 = -2 * cw; a2 = 1 - al;
    } else if (type === 'notch') {
      b0 = 1; b1 = -2 * cw; b2 = 1; a0 = 1 + al; a1 = -2 * cw; a2 = 1 - al;
    } else if (type === 'allpass') {
      b0 = 1 - al; b1 = -2 * cw; b2 = 1 + al; a0 = 1 + al; a1 = -2 * cw; a2 = 1 - al;
    } else if (type === 'peak') {
      b0 = 1 + al * A; b1 = -2 * cw; b2 = 1 - al * A; a0 = 1 + al / A; a1 = -2 * cw; a2 = 1 - al / A;
    } else {
      const s = 2 * sqrt(A) * al;
      if (type === 'lowshelf') {
        b0 = A * ((A + 1) - (A - 1) * cw + s); b1 = 2 * A * ((A - 1) - (A + 1) * cw); b2 = A * ((A + 1) - (A - 1) * cw - s);
        a0 = (A + 1) + (A - 1) * cw + s; a1 = -2 * ((A - 1) + (A + 1) * cw); a2 = (A + 1) + (A - 1) * cw - s;
      } else {
        b0 = A * ((A + 1) + (A - 1) * cw + s); b1 = -2 * A * ((A - 1) + (A + 1) * cw); b2 = A * ((A + 1) + (A - 1) * cw - s);
        a0 = (A + 1) - (A - 1) * cw + s; a1 = 2 * ((A - 1) - (A + 1) * cw); a2 = (A + 1) - (A - 1) * cw - s;
      }
    }
    return [b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0];
  }

  // Transposed direct form II.
  function filt(c, z, x) {
    const y = c[0] * x + z[0];
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    return y;
  }

  function flush(z) {
    for (let i = 0; i < z.length; i++) if (!isFinite(z[i]) || tiny(z[i])) z[i] = 0;
  }

  // Curves with their antiderivatives, each with slope 1 at the centre.
  const curves = {
    tanh: {
      f: (x) => Math.tanh(x),
      F: (x) => { const a = abs(x); return a + log1p(exp(-2 * a)) - Math.LN2; }
    },
    clip: {
      f: (x) => (x > 1 ? 1 : (x < -1 ? -1 : x)),
      F: (x) => { const a = abs(x); return a <= 1 ? 0.5 * x * x : a - 0.5; }
    },
    soft: {
      f: (x) => x / sqrt(1 + x * x),
      F: (x) => sqrt(1 + x * x) - 1
    },
    fold: {
      f: (x) => sin(x),
      F: (x) => 1 - cos(x)
    },
    tube: {
      // The negative half bends later than the positive one.
      f: (x) => (x >= 0 ? Math.tanh(x) : 2 * Math.tanh(0.5 * x)),
      F: (x) => {
        const a = x >= 0 ? abs(x) : abs(0.5 * x);
        const lc = a + log1p(exp(-2 * a)) - Math.LN2;
        return x >= 0 ? lc : 4 * lc;
      }
    }
  };

  const ADAA_HALF = [0.7368669226425726, -0.30801216332569653, 0.08130957840902053, -0.010165467411389073];
  const ADAA_TAPS = (() => {
    const taps = [ADAA_HALF[3], ADAA_HALF[2], ADAA_HALF[1], ADAA_HALF[0], ADAA_HALF[0], ADAA_HALF[1], ADAA_HALF[2], ADAA_HALF[3]];
    let s = 0;
    for (let i = 0; i < 8; i++) s += taps[i];
    return new Float64Array(taps.map((c) => c / s));
  })();
  const ADAA_LATENCY = 1;

  // First-order antiderivative antialiasing of a memoryless curve.
  class Adaa {
    constructor(f, F) {
      this.f = f;
      this.F = F;
      this.hist = new Float64Array(8);
      this.reset();
    }

    reset() { this.x1 = 0; this.F1 = this.F(0); this.hist.fill(0); this.k = 0; }

    changed() { this.F1 = this.F(this.x1); }

    step(x) {
      const d = x - this.x1;
      const Fx = this.F(x);
      const y = abs(d) > 1e-5 ? (Fx - this.F1) / d : this.f(0.5 * (x + this.x1));
      this.x1 = x;
      this.F1 = Fx;
      return y;
    }

    flat(x) {
      const h = this.hist;
      this.k = (this.k + 1) & 7;
      h[this.k] = this.step(x);
      let y = 0;
      for (let t = 0; t < 8; t++) y += ADAA_TAPS[t] * h[(this.k - t) & 7];
      return y;
    }
  }

  const fftCache = new Map();

  function fftTables(n) {
    let tb = fftCache.get(n);
    if (tb) return tb;
    const bits = Math.round(log(n) / Math.LN2);
    const rev = new Uint32Array(n);
    for (let i = 0; i < n; i++) {
      let r = 0;
      for (let b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
      rev[i] = r;
    }
    const cs = new Float64Array(n >> 1), sn = new Float64Array(n >> 1);
    for (let i = 0; i < n >> 1; i++) { cs[i] = cos(2 * PI * i / n); sn[i] = sin(2 * PI * i / n); }
    tb = { rev, cs, sn };
    fftCache.set(n, tb);
    return tb;
  }

  // In-place radix-2 transform; the inverse divides by the length.
  function fft(re, im, inverse) {
    const n = re.length;
    if (n < 2 || (n & (n - 1)) !== 0) return;
    const { rev, cs, sn } = fftTables(n);
    for (let i = 0; i < n; i++) {
      const r = rev[i];
      if (r > i) {
        let t = re[i]; re[i] = re[r]; re[r] = t;
        t = im[i]; im[i] = im[r]; im[r] = t;
      }
    }
    const sg = inverse ? 1 : -1;
    for (let size = 2; size <= n; size <<= 1) {
      const half = size >> 1, stride = n / size;
      for (let s = 0; s < n; s += size) {
        for (let k = 0; k < half; k++) {
          const wr = cs[k * stride], wi = sg * sn[k * stride];
          const a = s + k, b = a + half;
          const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
          re[b] = re[a] - tr; im[b] = im[a] - ti;
          re[a] += tr; im[a] += ti;
        }
      }
    }
    if (inverse) for (let i = 0; i < n; i++) { re[i] /= n; im[i] /= n; }
  }

  // Short-time processing of one channel: sine window in and out, hop size / 4.
  class Spectral {
    constructor(size) {
      this.size = size;
      this.hop = size >> 2;
      this.win = new Float64Array(size);
      for (let i = 0; i < size; i++) this.win[i] = sin(PI * (i + 0.5) / size);
      this.inp = new Float64Array(size);
      this.acc = new Float64Array(2 * size);
      this.re = new Float64Array(size);
      this.im = new Float64Array(size);
      this.t = 0;
    }

    reset() { this.inp.fill(0); this.acc.fill(0); this.t = 0; }

    step(x, work, channel) {
      const N = this.size, t = this.t;
      this.inp[t % N] = x;
      const ai = t % (2 * N);
      const y = this.acc[ai];
      this.acc[ai] = 0;
      if ((t + 1) % this.hop === 0) {
        const re = this.re, im = this.im, win = this.win;
        for (let k = 0; k < N; k++) { re[k] = this.inp[(t + 1 + k) % N] * win[k]; im[k] = 0; }
        fft(re, im, false);
        work(re, im, channel);
        fft(re, im, true);
        for (let k = 0; k < N; k++) this.acc[(t + 1 + k) % (2 * N)] += re[k] * win[k] * 0.5;
      }
      this.t = (t + 1) % (4 * N);
      return y;
    }
  }

  // ---- the processing frame ----

  const FRAME_SETTINGS = {
    mix: { min: 0, max: 100, def: 100 },
    out: { min: -48, max: 48, def: 0 },
    bypass: { bool: true, def: false }
  };

  class OrvaleProcessor extends AudioWorkletProcessor {
    constructor(settings) {
      super();
      this.fs = sampleRate;
      this.settings = Object.assign({}, FRAME_SETTINGS, settings || {});
      this.p = {};
      for (const k of Object.keys(this.settings)) this.p[k] = this.settings[k].def;
      this.ready = false;
      this.faults = 0;
      this.n = 0;
      this.mix = 1;
      this.gain = 1;
      this.byp = 0;
      this.gate = 1;
      this.lat = 0;
      this.wait = 0;
      this.started = false;
      this.dry = [new Float32Array(DLEN), new Float32Array(DLEN)];
      this.dpos = 0;
      this.peak = [0, 0];
      this.count = 0;
      this.busyMs = 0;
      this.spanMs = 0;
      this.load = 0;
      this.overruns = 0;
      this.host = { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 };
      this.L = new Float32Array(0);
      this.R = new Float32Array(0);
      this.dryL = new Float32Array(0);
      this.dryR = new Float32Array(0);
      this.sideL = new Float32Array(0);
      this.sideR = new Float32Array(0);
      this.hasSide = false;
      this.start();
      this.port.onmessage = (e) => this.receive(e && e.data);
    }

    start() {}
    reset() {}
    latencyFor() { return 0; }
    run() {}
    report() { return null; }

    receive(d) {
      if (!d || typeof d !== 'object') return;
      try {
        if (d.type === 'state') this.apply(d.state);
        else if (d.type === 'host') this.song(d);
        else if (typeof this.message === 'function') this.message(d);
      } catch (err) {
        this.fault(err);
      }
    }

    apply(s) {
      if (!s || typeof s !== 'object') return;
      const p = this.p, settings = this.settings;
      for (const k of Object.keys(settings)) {
        const desc = settings[k], v = s[k];
        if (desc.bool) p[k] = v === true;
        else if (desc.options) { if (typeof v === 'string' && desc.options.indexOf(v) >= 0) p[k] = v; }
        else p[k] = num(v, desc.min, desc.max, p[k]);
      }
      if (!this.ready) {
        this.mix = p.mix / 100;
        this.gain = pow(10, p.out / 20);
        this.byp = p.bypass ? 1 : 0;
        this.ready = true;
      }
      if (typeof this.changed === 'function') this.changed(p);
    }

    song(d) {
      const h = this.host;
      if (typeof d.bpm === 'number' && d.bpm > 1 && d.bpm < 2000) { h.bpm = d.bpm; h.hasBpm = true; }
      else if (d.bpm === null) h.hasBpm = false;
      if (typeof d.playing === 'boolean') h.playing = d.playing;
      if (typeof d.ppq === 'number' && isFinite(d.ppq)) { h.ppq = d.ppq; h.hasPosition = true; }
      else if (d.ppq === null) h.hasPosition = false;
    }

    fault(err) {
      this.faults += 1;
      try { this.reset(); } catch (e) { /* the first error is the one reported */ }
      this.dry[0].fill(0);
      this.dry[1].fill(0);
      if (!isFinite(this.mix)) this.mix = 1;
      if (!isFinite(this.gain)) this.gain = 1;
      if (!isFinite(this.byp)) this.byp = 0;
      if (this.faults <= 3) this.port.postMessage({ type: 'fault', message: errorText(err) });
    }

    process(inputs, outputs) {
      const o = outputs && outputs[0];
      if (!o || !o[0]) return true;
      const t0 = now ? now() : 0;
      try {
        this.render(inputs, o);
      } catch (err) {
        const input = inputs && inputs[0];
        for (let c = 0; c < o.length; c++) {
          const src = input ? (c === 0 ? input[0] : (input[1] || input[0])) : null;
          const out = o[c];
          for (let i = 0; i < out.length; i++) out[i] = src && i < src.length ? clean(src[i]) : 0;
        }
        this.fault(err);
      }
      if (now) {
        const ms = now() - t0;
        const budget = o[0].length / this.fs * 1000;
        this.busyMs += ms;
        this.spanMs += budget;
        if (ms >= ceil(budget) + 1) this.overruns += 1;
        if (this.spanMs >= 1000) {
          this.load = this.busyMs / this.spanMs;
          this.busyMs = 0;
          this.spanMs = 0;
        }
      }
      return true;
    }

    render(inputs, o) {
      const oL = o[0], oR = o[1] || oL, n = oL.length;
      if (n === 0) return;
      if (n !== this.n) {
        this.n = n;
        this.L = new Float32Array(n); this.R = new Float32Array(n);
        this.dryL = new Float32Array(n); this.dryR = new Float32Array(n);
        this.sideL = new Float32Array(n); this.sideR = new Float32Array(n);
      }
      const L = this.L, R = this.R, dryL = this.dryL, dryR = this.dryR;

      const side = inputs && inputs[1];
      const s0 = side && side[0], s1 = side && (side[1] || side[0]);
      this.hasSide = !!(s0 && s1 && s0.length === n && s1.length === n);
      if (this.hasSide) { cleanInto(this.sideL, s0, n); cleanInto(this.sideR, s1, n); }
      else { this.sideL.fill(0); this.sideR.fill(0); }

      const input = inputs && inputs[0];
      const i0 = input && input[0], i1 = input && (input[1] || input[0]);
      if (i0 && i1 && i0.length === n && i1.length === n) { cleanInto(L, i0, n); cleanInto(R, i1, n); }
      else { L.fill(0); R.fill(0); }

      let pk = this.peak[0];
      for (let i = 0; i < n; i++) pk = max(pk, abs(L[i]), abs(R[i]));
      this.peak[0] = pk;

      // Latency: fade down, switch while silent, wait for the new delay, fade up.
      let want = round(this.latencyFor(this.p));
      if (want !== want || typeof want !== 'number') want = 0;
      want = want < 0 ? 0 : (want > LAT_MAX ? LAT_MAX : want);
      const change = want !== this.lat;
      const gate0 = this.gate, stepG = n / (this.fs * 0.010);
      if (this.wait > 0) this.wait -= n;
      let gate1 = change || this.wait > 0 ? max(0, gate0 - stepG) : min(1, gate0 + stepG);
      if (change && (gate0 === 0 || !this.started)) {
        this.lat = want;
        this.wait = this.started ? want : 0;
        this.reset();
        this.dry[0].fill(0);
        this.dry[1].fill(0);
        gate1 = this.started ? 0 : 1;
      }
      this.gate = gate1;
      this.started = true;

      const d0 = this.dry[0], d1 = this.dry[1], lat = this.lat;
      const dpos = this.dpos;
      for (let i = 0; i < n; i++) {
        const w = (dpos + i) & DMASK;
        d0[w] = L[i];
        d1[w] = R[i];
        const r = (dpos + i - lat) & DMASK;
        dryL[i] = d0[r];
        dryR[i] = d1[r];
      }
      this.dpos = (dpos + n) & DMASK;

      this.run(L, R, n);

      const h = this.host;
      if (h.playing && h.hasPosition) h.ppq += n / this.fs * h.bpm / 60;

      const p = this.p;
      const k = 1 - exp(-n / (this.fs * 0.02));
      const m0 = this.mix, g0 = this.gain, b0 = this.byp;
      const m1 = this.mix = glide(m0, p.mix / 100, k);
      const g1 = this.gain = glide(g0, pow(10, p.out / 20), k);
      const b1 = this.byp = glide(b0, p.bypass ? 1 : 0, k);

      let broken = false, opk = this.peak[1];
      const separate = oR !== oL;
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n;
        const byp = b0 + (b1 - b0) * t;
        const wet = (m0 + (m1 - m0) * t) * (1 - byp);
        const gain = g0 + (g1 - g0) * t;
        const g = gain + byp * (1 - gain);
        const gl = gate0 + (gate1 - gate0) * t;
        const gate = gl * gl * (3 - 2 * gl);
        let l = (dryL[i] + wet * (L[i] - dryL[i])) * g * gate;
        let r = (dryR[i] + wet * (R[i] - dryR[i])) * g * gate;
        if (!(l > -1e9 && l < 1e9 && r > -1e9 && r < 1e9)) { l = 0; r = 0; broken = true; }
        oL[i] = l;
        if (separate) oR[i] = r;
        opk = max(opk, abs(l), abs(r));
      }
      this.peak[1] = opk;
      if (broken) this.fault('output was not a number');

      this.count += n;
      if (this.count >= METER_SPAN) {
        const msg = {
          type: 'meter', inPk: this.peak[0], outPk: this.peak[1], latency: this.lat,
          load: this.load, overruns: this.overruns, span: this.count
        };
        const extra = this.report();
        if (extra && typeof extra === 'object') for (const key of Object.keys(extra)) msg[key] = extra[key];
        if (this.ready) this.port.postMessage(msg);
        this.peak[0] = 0;
        this.peak[1] = 0;
        this.count = 0;
      }
    }
  }

  return {
    OrvaleProcessor, tiny, clean, num, DLEN, biquad, filt, flush, Oversampler, OS_LATENCY,
    OversamplerMore, OS_MORE_LATENCY, Adaa, ADAA_LATENCY, curves, antiderivative, SongPhase, fft, Spectral
  };
}
