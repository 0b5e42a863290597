// The twin test: the native auto filter (rendax_twin_render, the plug-in's own
// engine) and the page's script filter (the worklet module as the face builds
// it) render the same input with the same settings, host data and block
// lengths; their outputs must agree within the 32-bit rounding of each chunk's
// input and output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loadWorklet, block, lcg } from '../preview/support/page.mjs';
import { RENDER, NO_RENDER, nativeTable, KEYS } from './native.mjs';

// The native settings table, as the renderer prints it: ids in index order, the defaults
// and the switches.
const ENGINE = RENDER ? nativeTable().engine : [];
const IDS = ENGINE.map((s) => s.id);
const DEFAULTS = ENGINE.map((s) => s.default);
const SWITCHES = ENGINE.filter((s) => s.type === 'bool').map((s) => s.id);

// Native settings (32-bit floats) from the defaults with overrides; choices may be given by key.
function nativeSettings(over = {}) {
  const s = Float32Array.from(DEFAULTS);
  s[IDS.indexOf('out')] = 0;
  for (const [id, v] of Object.entries(over)) {
    const i = IDS.indexOf(id);
    assert.ok(i >= 0, 'unknown setting ' + id);
    s[i] = typeof v === 'string' ? KEYS[id].indexOf(v) : (v === true ? 1 : v === false ? 0 : v);
  }
  return s;
}

// The same settings as the script filter's state message: the very same float values.
function scriptState(s) {
  const st = {};
  IDS.forEach((id, i) => {
    if (KEYS[id]) st[id] = KEYS[id][Math.round(s[i])];
    else if (SWITCHES.includes(id)) st[id] = s[i] > 0.5;
    else st[id] = s[i];
  });
  return st;
}

// A rich stereo test signal: tones, a sweep and noise, with a swelling level.
function testSignal(n, sr, seed, level = 0.35) {
  const r = lcg(seed);
  const L = new Float32Array(n), R = new Float32Array(n);
  let nl = 0, nr = 0;
  for (let i = 0; i < n; i++) {
    const t = i / sr;
    nl = 0.7 * nl + 0.3 * r();
    nr = 0.7 * nr + 0.3 * r();
    const env = 0.55 + 0.45 * Math.sin(2 * Math.PI * 1.7 * t);
    const sweep = Math.sin(2 * Math.PI * (60 * t + 900 * t * t));
    L[i] = level * env * (0.5 * Math.sin(2 * Math.PI * 110 * t) + 0.25 * sweep + 0.35 * nl);
    R[i] = level * env * (0.5 * Math.sin(2 * Math.PI * 165 * t + 0.4) + 0.25 * sweep + 0.35 * nr);
  }
  return [L, R];
}

// Bursts of noise for a side-chain key.
function keySignal(n, sr, seed) {
  const r = lcg(seed);
  const L = new Float32Array(n), R = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const gate = Math.floor(i / (0.09 * sr)) % 3 === 0 ? 0.8 : 0.02;
    L[i] = gate * r();
    R[i] = gate * r();
  }
  return [L, R];
}

// The song as a list of segments from a sample on: playing or not, position at that sample, tempo.
function songAt(song, at, sr) {
  if (!song) return { bpm: 120, hasBpm: false, playing: false, hasPos: false, ppq: 0 };
  let seg = song[0];
  for (const s of song) if (s.from <= at) seg = s;
  const ppq = seg.ppq + (seg.playing ? (at - seg.from) / sr * seg.bpm / 60 : 0);
  return { bpm: seg.bpm, hasBpm: true, playing: seg.playing, hasPos: true, ppq };
}

// Splits a case into blocks with their settings and host records.
function plan(c) {
  const blocks = [];
  const lengths = c.blocks || [128];
  for (let at = 0, b = 0; at < c.length; b++) {
    const n = Math.min(lengths[b % lengths.length], c.length - at);
    let over = c.settings || {};
    for (const ch of c.changes || []) if (at >= Math.round(ch.at * c.sr)) over = { ...over, ...ch.settings };
    blocks.push({ n, at, settings: Array.from(nativeSettings(over)), host: songAt(c.song, at, c.sr) });
    at += n;
  }
  return blocks;
}

function renderNative(c, blocks, input, side) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rendax-twin-'));
  try {
    const caseFile = path.join(dir, 'case.json'), inFile = path.join(dir, 'in.f32'), outFile = path.join(dir, 'out.f32');
    fs.writeFileSync(caseFile, JSON.stringify({
      sampleRate: c.sr, length: c.length, side: !!side,
      blocks: blocks.map((b) => ({ n: b.n, settings: b.settings, host: b.host }))
    }));
    const parts = side ? [...input, ...side] : input;
    fs.writeFileSync(inFile, Buffer.concat(parts.map((a) => Buffer.from(a.buffer, a.byteOffset, a.byteLength))));
    execFileSync(RENDER, [caseFile, inFile, outFile], { stdio: ['ignore', 'inherit', 'inherit'] });
    const raw = fs.readFileSync(outFile);
    const all = new Float32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.byteLength));
    return [all.slice(0, c.length), all.slice(c.length)];
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The script filter in the native frame's chunks: each host block cut into pieces of at most 128.
function renderScript(c, blocks, input, side) {
  const proc = loadWorklet(c.sr).create();
  const [L, R] = input;
  const outL = new Float32Array(c.length), outR = new Float32Array(c.length);
  const chunks = [];
  let posted = null;
  for (const b of blocks) {
    const key = b.settings.join(',');
    if (key !== posted) {
      proc.port.send({ type: 'state', state: scriptState(Float32Array.from(b.settings)) });
      posted = key;
    }
    const h = b.host;
    proc.port.send({ type: 'host', bpm: h.hasBpm ? h.bpm : null, playing: h.playing, ppq: h.hasPos ? h.ppq : null });
    for (let off = 0; off < b.n; off += 128) {
      const n = Math.min(128, b.n - off), at = b.at + off;
      const sideIn = side ? [side[0].subarray(at, at + n), side[1].subarray(at, at + n)] : null;
      const [oL, oR] = block(proc, L.subarray(at, at + n), R.subarray(at, at + n), { side: sideIn });
      outL.set(oL, at);
      outR.set(oR, at);
      chunks.push({ at, n });
    }
  }
  const faults = proc.port.posted.filter((m) => m.type === 'fault');
  assert.deepEqual(faults, [], 'the script filter reported faults');
  return { out: [outL, outR], chunks };
}

// Differences per chunk against the 32-bit rounding of that chunk's input and output.
function compare(input, nativeOut, scriptOut, chunks) {
  const EPS = 2 ** -24;
  let maxAbs = 0, worstRatio = 0, worstAt = -1, sumSq = 0, count = 0;
  for (const { at, n } of chunks) {
    let pkIn = 0, pkOut = 0, d = 0, dAt = at;
    for (let ch = 0; ch < 2; ch++) {
      for (let i = at; i < at + n; i++) {
        pkIn = Math.max(pkIn, Math.abs(input[ch][i]));
        pkOut = Math.max(pkOut, Math.abs(nativeOut[ch][i]), Math.abs(scriptOut[ch][i]));
        const e = Math.abs(nativeOut[ch][i] - scriptOut[ch][i]);
        if (!(e <= d)) { d = e; dAt = i; }
        sumSq += nativeOut[ch][i] * nativeOut[ch][i];
        count++;
      }
    }
    const tol = 2 * EPS * (pkIn + pkOut);
    const ratio = d === 0 ? 0 : d / tol;
    if (!(ratio <= worstRatio)) { worstRatio = ratio; worstAt = dAt; }
    maxAbs = Math.max(maxAbs, d);
  }
  const rms = Math.sqrt(sumSq / count);
  return { maxAbs, rms, relative: rms > 0 ? maxAbs / rms : 0, worstRatio, worstAt };
}

const S = 0.5; // seconds per case
const CASES = [
  { name: 'Clean LP 24 dB, free sine at 3.7 Hz, phase 30', settings: { res: 50, rate: 3.7, phase: 30 } },
  { name: 'Clean HP 12 dB, triangle, blocks of 300, 77, 1, 128, 255 and 64',
    settings: { type: 'hp', slope: 's12', res: 80, shape: 'tri', rate: 1.3 }, blocks: [300, 77, 1, 128, 255, 64] },
  { name: 'Clean notch 12 dB, square at 6 Hz, depth 3',
    settings: { type: 'notch', slope: 's12', res: 60, shape: 'square', rate: 6, depth: 3 } },
  { name: 'Clean peak 24 dB, saw down, drive 70, mix 60, out -6',
    settings: { type: 'peak', drive: 70, mix: 60, out: -6, shape: 'down', rate: 2.5 }, level: 0.6 },
  { name: 'Clean BP 24 dB, envelope from the input, amount 2.5, sens 6',
    settings: { type: 'bp', res: 40, depth: 0.5, amount: 2.5, sens: 6, attack: 1, release: 60, freq: 300 } },
  { name: 'Ladder LP 24 dB, saw up, drive 40, resonance 70',
    settings: { circuit: 'ladder', res: 70, drive: 40, shape: 'up', rate: 2 }, level: 0.6 },
  { name: 'Ladder BP 12 dB, square, resonance 90, depth 4',
    settings: { circuit: 'ladder', type: 'bp', slope: 's12', res: 90, shape: 'square', rate: 4, depth: 4 } },
  { name: 'Ladder peak 12 dB (plain input in the mix), drive 20',
    settings: { circuit: 'ladder', type: 'peak', slope: 's12', drive: 20, res: 55, shape: 'tri', rate: 0.7 } },
  { name: 'Ladder HP 24 dB, drift, drive 100',
    settings: { circuit: 'ladder', type: 'hp', drive: 100, res: 30, shape: 'drift', rate: 9 }, level: 0.8 },
  { name: 'Bite notch 24 dB, S&H at 8 Hz, drive 60',
    settings: { circuit: 'bite', type: 'notch', shape: 'sh', rate: 8, drive: 60, res: 60 }, level: 0.6 },
  { name: 'Bite LP 12 dB, drift, drive 0, resonance 85',
    settings: { circuit: 'bite', slope: 's12', shape: 'drift', rate: 5, res: 85 } },
  { name: 'Bite peak 24 dB, sine, drive 100, loud input',
    settings: { circuit: 'bite', type: 'peak', drive: 100, res: 70, rate: 1.1 }, level: 1.5 },
  { name: 'Phase offset 180 with S&H (right cycle one ahead)',
    settings: { shape: 'sh', rate: 7, phase: 180, res: 45 } },
  { name: 'Sync locked to a playing song at 128 BPM, 1/8, phase 90, with a loop jump and a stop',
    settings: { sync: true, div: 'n8', phase: 90, res: 55, depth: 3 },
    song: [{ from: 0, playing: true, ppq: 3.3, bpm: 128 }, { from: 9000, playing: true, ppq: 1.15, bpm: 128 },
      { from: 17000, playing: false, ppq: 2.9, bpm: 128 }] },
  { name: 'Sync, S&H, 1/8 T: the song takes over from a free LFO mid-way',
    settings: { sync: true, div: 'n8t', shape: 'sh', phase: 150, res: 50 },
    song: [{ from: 0, playing: false, ppq: 0, bpm: 96 }, { from: 7000, playing: true, ppq: 7.6, bpm: 96 }] },
  { name: 'Sync to the TEMPO setting (host gives no tempo), 1 bar, drift',
    settings: { sync: true, div: 'b1', shape: 'drift', tempo: 150, res: 40 } },
  { name: 'Changes while running: circuit, shape, type and slope glide',
    settings: { drive: 30, res: 60, shape: 'sine', rate: 3 },
    changes: [{ at: 0.08, settings: { circuit: 'ladder' } }, { at: 0.18, settings: { circuit: 'bite', shape: 'square' } },
      { at: 0.28, settings: { type: 'bp', slope: 's12' } }, { at: 0.38, settings: { circuit: 'clean', freq: 2500 } }] },
  { name: 'The frames: bypass, mix and output gain switched while running',
    settings: { mix: 80, out: -6, res: 60, rate: 2 },
    changes: [{ at: 0.1, settings: { bypass: true } }, { at: 0.2, settings: { out: 3, mix: 30 } },
      { at: 0.3, settings: { bypass: false } }] },
  { name: 'Envelope keyed by the side-chain, amount 3, sens 6',
    settings: { key: true, amount: 3, sens: 6, attack: 1, release: 50, depth: 1, freq: 400 }, side: true },
  { name: 'Depth 5 at the table ends: FREQUENCY 20000',
    settings: { depth: 5, freq: 20000, rate: 4, res: 20 } },
  { name: '44.1 kHz, Ladder LP 24 dB, sine', sr: 44100, settings: { circuit: 'ladder', res: 65, rate: 2.2, drive: 30 } },
  { name: '96 kHz, Bite BP 12 dB, S&H', sr: 96000,
    settings: { circuit: 'bite', type: 'bp', slope: 's12', shape: 'sh', rate: 6, drive: 50 } },
  { name: '22.05 kHz, Clean LP 24 dB, square', sr: 22050, settings: { shape: 'square', rate: 3, res: 70 } }
];

const results = [];

for (const c0 of CASES) {
  test(c0.name, { skip: NO_RENDER }, (t) => {
    const c = { sr: 48000, ...c0 };
    c.length = Math.round(S * c.sr);
    const input = testSignal(c.length, c.sr, 11 + CASES.indexOf(c0), c.level);
    const side = c.side ? keySignal(c.length, c.sr, 5) : null;
    const blocks = plan(c);
    const nativeOut = renderNative(c, blocks, input, side);
    const { out: scriptOut, chunks } = renderScript(c, blocks, input, side);
    const r = compare(input, nativeOut, scriptOut, chunks);
    results.push({ name: c.name, ...r });
    t.diagnostic(`max |native - script| ${r.maxAbs.toExponential(3)}, output RMS ${r.rms.toExponential(3)}, ` +
      `relative ${r.relative.toExponential(3)}, ${r.worstRatio.toFixed(3)} of the tolerance (sample ${r.worstAt})`);
    assert.ok(r.rms > 1e-3, 'the case must make sound');
    assert.ok(r.worstRatio <= 1, `native and script differ by ${r.maxAbs} (${r.worstRatio.toFixed(2)} times the ` +
      `32-bit rounding of the chunk) near sample ${r.worstAt}`);
  });
}
