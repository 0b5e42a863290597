// Renders the same cases through the worklet modules of two page folders (the
// module built as the face builds it) and compares, after every block, each
// output sample bit for bit and the filter's whole state exactly. A faster
// build of the script filter must give what the reference gives, to the bit.
//
//   node bench/worklet-same.mjs <reference page folder> <page folder> [--cases N] [--seed S]
//
// e.g. node bench/worklet-same.mjs ../base/build/page build/page --cases 400
// Cases are drawn at random (repeatably, from the seed): every circuit, type,
// slope, shape, drive, free or synced LFO, a playing and jumping song, the
// side-chain key, frame settings, changes while running, bad input samples,
// silence, rates from 22.05 to 384 kHz and blocks of odd lengths.
import path from 'node:path';
import { loadPageFolder, moduleText, loadWorklet, lcg } from '../tests/preview/support/page.mjs';

const args = process.argv.slice(2);
const folders = args.filter((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1].startsWith('--')));
const opt = (name, def) => { const i = args.indexOf('--' + name); return i >= 0 ? Number(args[i + 1]) : def; };
if (folders.length !== 2) {
  console.error('usage: node bench/worklet-same.mjs <reference page folder> <page folder> [--cases N] [--seed S]');
  process.exit(2);
}
const CASES = opt('cases', 200), SEED = opt('seed', 1);
const texts = folders.map((f) => moduleText(loadPageFolder(path.resolve(f))));

const RATES = [22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000];
const KEYS = {
  type: ['lp', 'hp', 'bp', 'notch', 'peak'], slope: ['s12', 's24'], circuit: ['clean', 'ladder', 'bite'],
  div: ['b4', 'b2', 'b1', 'n2', 'n4', 'n8', 'n8t', 'n16'], shape: ['sine', 'tri', 'up', 'down', 'square', 'sh', 'drift']
};
const RANGES = {
  freq: [20, 20000], res: [0, 100], drive: [0, 100], depth: [0, 5], rate: [0.01, 30], tempo: [40, 240],
  phase: [0, 180], amount: [-6, 6], attack: [0.1, 200], release: [10, 2000], sens: [-24, 24], mix: [0, 100], out: [-48, 48]
};

function drawCase(r) {
  const pick = (list) => list[Math.floor((r() * 0.5 + 0.5) * list.length) % list.length];
  const u = () => r() * 0.5 + 0.5;
  const num = (k) => {
    const [lo, hi] = RANGES[k];
    const e = u();
    // Ends and zero often, since that is where the branches are.
    if (e < 0.12) return lo;
    if (e < 0.2) return hi;
    if (e < 0.28 && lo < 0 && hi > 0) return 0;
    return lo + (hi - lo) * u();
  };
  const settings = () => {
    const s = {};
    for (const k of Object.keys(RANGES)) s[k] = num(k);
    for (const k of Object.keys(KEYS)) s[k] = pick(KEYS[k]);
    s.sync = u() < 0.4;
    s.key = u() < 0.3;
    s.bypass = u() < 0.08;
    if (u() < 0.35) s.drive = 0;
    if (u() < 0.3) s.mix = 100;
    return s;
  };
  const partial = () => {
    const s = settings(), out = {};
    for (const k of Object.keys(s)) if (u() < 0.3) out[k] = s[k];
    return out;
  };
  const sr = pick(RATES);
  const length = Math.round((0.06 + 0.2 * u()) * sr);
  const blocks = u() < 0.4 ? [128] : Array.from({ length: 1 + Math.floor(u() * 6) }, () => pick([1, 2, 3, 7, 31, 64, 100, 127, 128, 129, 255, 300, 513]));
  const c = { sr, length, blocks, settings: settings(), changes: [], song: [], side: u() < 0.3, level: pick([0.05, 0.3, 0.8, 2, 70]) };
  const nChanges = Math.floor(u() * 4);
  for (let i = 0; i < nChanges; i++) c.changes.push({ at: Math.floor(u() * length), state: partial() });
  if (u() < 0.15) c.changes.push({ at: 0, state: 'none' }); // blocks before the first state
  const nSong = Math.floor(u() * 4);
  for (let i = 0; i < nSong; i++) {
    const m = { at: Math.floor(u() * length) };
    const e = u();
    if (e < 0.4) m.bpm = pick([null, 0.5, 1, 60, 96, 128.5, 174, 1999, 2000]);
    if (u() < 0.6) m.playing = u() < 0.7;
    if (u() < 0.6) m.ppq = pick([null, 0, 1.15, 3.3, 7.6, 1e16, -2.5, 100.49999]);
    c.song.push(m);
  }
  c.bad = u() < 0.2;
  c.quiet = u() < 0.25;
  return c;
}

function signal(c, r) {
  const n = c.length, L = new Float32Array(n), R = new Float32Array(n), SL = new Float32Array(n), SR = new Float32Array(n);
  let nl = 0, nr = 0;
  for (let i = 0; i < n; i++) {
    const t = i / c.sr;
    nl = 0.7 * nl + 0.3 * r();
    nr = 0.7 * nr + 0.3 * r();
    const env = 0.55 + 0.45 * Math.sin(2 * Math.PI * 2.3 * t);
    const quiet = c.quiet && i > n / 3 && i < (2 * n) / 3 ? 1e-22 : 1;
    L[i] = quiet * c.level * env * (0.5 * Math.sin(2 * Math.PI * 110 * t) + 0.3 * Math.sin(2 * Math.PI * (80 * t + 4000 * t * t)) + 0.35 * nl);
    R[i] = quiet * c.level * env * (0.5 * Math.sin(2 * Math.PI * 165 * t + 0.4) + 0.35 * nr);
    const gate = Math.floor(i / (0.05 * c.sr)) % 3 === 0 ? 0.8 : 0.02;
    SL[i] = gate * r();
    SR[i] = gate * r();
  }
  if (c.bad) for (let k = 0; k < 6; k++) { const i = Math.floor((r() * 0.5 + 0.5) * n); L[i] = [NaN, Infinity, -Infinity, 1e30, -100, 1e-30][k]; }
  return { L, R, SL, SR };
}

const SCALARS = ['envRaw', 'envNow', 'envPk', 'lfoPh', 'lfoCyc', 'si', 'lo0', 'lo1', 'rw', 'snap', 'svfOn', 'ladOn', 'two', 'nl',
  'cutL', 'cutR', 'lfoL', 'lfoR', 'keyed', 'rateNow', 'mix', 'gain', 'byp', 'gate', 'lat', 'wait', 'dpos', 'count', 'ready', 'faults'];
const ARRAYS = ['cv', 'tv', 'dv', 'ev', 'kk', 'xp', 'gNow', 'ring', 'peak'];

function same(a, b) { return Object.is(a, b); }

// Where the two processors differ, or null.
function differ(a, b, full) {
  for (const k of SCALARS) if (!same(a[k], b[k])) return k;
  for (const k of ARRAYS) for (let i = 0; i < a[k].length; i++) if (!same(a[k][i], b[k][i])) return `${k}[${i}]`;
  for (let c = 0; c < 2; c++) {
    for (let i = 0; i < a.ch[c].length; i++) if (!same(a.ch[c][i], b.ch[c][i])) return `ch[${c}][${i}]`;
    for (const k of ['x', 'w', 'bx', 'bw', 'i', 'j']) {
      const va = a.os[c][k], vb = b.os[c][k];
      if (typeof va === 'number' ? !same(va, vb) : va.some((v, i) => !same(v, vb[i]))) return `os[${c}].${k}`;
    }
    for (const k of ['x', 'w', 'i']) {
      const va = a.more[c][k], vb = b.more[c][k];
      if (typeof va === 'number' ? !same(va, vb) : va.some((v, i) => !same(v, vb[i]))) return `more[${c}].${k}`;
    }
  }
  for (const k of ['ph', 'inc', 'locked']) if (!same(a.lfo[k], b.lfo[k])) return 'lfo.' + k;
  for (const k of ['bpm', 'hasBpm', 'playing', 'hasPosition', 'ppq']) if (!same(a.host[k], b.host[k])) return 'host.' + k;
  if (full) for (let c = 0; c < 2; c++) for (let i = 0; i < a.dry[c].length; i++) if (!same(a.dry[c][i], b.dry[c][i])) return `dry[${c}][${i}]`;
  return null;
}

function bitsEqual(x, y) {
  const a = new Uint32Array(x.buffer, x.byteOffset, x.length), b = new Uint32Array(y.buffer, y.byteOffset, y.length);
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return i;
  return -1;
}

function runCase(c, r) {
  const clock = { Date: { now: () => 0 } };
  const procs = texts.map((t) => loadWorklet(c.sr, t, clock).create());
  const sig = signal(c, r);
  const events = [...c.changes.map((e) => ({ ...e, kind: 'state' })), ...c.song.map((e) => ({ ...e, kind: 'host' }))]
    .sort((x, y) => x.at - y.at);
  const noFirstState = c.changes.some((e) => e.state === 'none');
  const send = (d) => procs.forEach((p) => p.port.send(d));
  if (!noFirstState) send({ type: 'state', state: c.settings });
  let ev = 0;
  for (let at = 0, b = 0; at < c.length; b++) {
    const n = Math.min(c.blocks[b % c.blocks.length], c.length - at);
    while (ev < events.length && events[ev].at <= at) {
      const e = events[ev++];
      if (e.kind === 'state') send({ type: 'state', state: e.state === 'none' ? c.settings : { ...c.settings, ...e.state } });
      else { const { at: _, kind: __, ...d } = e; send({ type: 'host', ...d }); }
    }
    const outs = procs.map((p) => {
      const o = [new Float32Array(n), new Float32Array(n)];
      const inputs = [[sig.L.slice(at, at + n), sig.R.slice(at, at + n)]];
      if (c.side) inputs.push([sig.SL.slice(at, at + n), sig.SR.slice(at, at + n)]);
      p.process(inputs, [o]);
      return o;
    });
    for (let ch = 0; ch < 2; ch++) {
      const i = bitsEqual(outs[0][ch], outs[1][ch]);
      if (i >= 0) return `channel ${ch} sample ${at + i}: ${outs[0][ch][i]} vs ${outs[1][ch][i]}`;
    }
    const d = differ(procs[0], procs[1], at + n >= c.length);
    if (d) return `state ${d} after the block at ${at}`;
    const pa = JSON.stringify(procs[0].port.take()), pb = JSON.stringify(procs[1].port.take());
    if (pa !== pb) return `posted messages after the block at ${at}: ${pa} vs ${pb}`;
    const ra = procs[0].report(), rb = procs[1].report();
    for (const k of Object.keys(ra)) if (!same(ra[k], rb[k])) return `report ${k} after the block at ${at}`;
    at += n;
  }
  return null;
}

const r = lcg(SEED);
let failed = 0, samples = 0;
const t0 = Date.now();
for (let k = 0; k < CASES; k++) {
  const c = drawCase(r);
  const why = runCase(c, r);
  samples += c.length;
  if (why) {
    failed++;
    console.log(`case ${k} differs: ${why}\n  ${JSON.stringify(c)}`);
  }
}
console.log(`${CASES - failed} of ${CASES} cases the same to the bit (${samples} stereo samples, ${((Date.now() - t0) / 1000).toFixed(1)} s)`);
process.exit(failed ? 1 : 0);
