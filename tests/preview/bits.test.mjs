// The script filter's output, bit for bit: each case renders through the worklet
// module as the face builds it, and a hash of every output sample (its 32 bits)
// and of the report after every block (its doubles) must equal the recorded one.
// The hashes were recorded from the script filter as it was before it was made
// faster; any change of an output bit shows here. (Agreement with the native
// engine is the twin test's job; this guards the script's own bits.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadWorklet, lcg } from './support/page.mjs';

// 64-bit FNV-1a over 32-bit words.
class Hash {
  constructor() { this.h = 0xcbf29ce484222325n; }
  word(w) { this.h = BigInt.asUintN(64, (this.h ^ BigInt(w >>> 0)) * 0x100000001b3n); }
  floats(a) { for (const w of new Uint32Array(a.buffer, a.byteOffset, a.length)) this.word(w); }
  double(v) { const d = new Uint32Array(Float64Array.of(v).buffer); this.word(d[0]); this.word(d[1]); }
  hex() { return this.h.toString(16).padStart(16, '0'); }
}

const PREVIEW = {
  freq: 900, res: 35, depth: 2, mix: 100, drive: 0, type: 'lp', slope: 's24', circuit: 'clean', rate: 0.25,
  sync: true, tempo: 104, div: 'n4', shape: 'sine', phase: 30, amount: 0, attack: 5, release: 150, sens: 0,
  key: false, out: -3, bypass: false
};
const FREE = { ...PREVIEW, sync: false, phase: 0, out: 0 };

// Tones, a sweep and noise with a swelling level; `bad` puts samples the frame must clean and a
// stretch near silence (for the memory's flush) into the left channel.
function signal(n, sr, seed, level, bad) {
  const r = lcg(seed);
  const L = new Float32Array(n), R = new Float32Array(n);
  let nl = 0, nr = 0;
  for (let i = 0; i < n; i++) {
    const t = i / sr;
    nl = 0.7 * nl + 0.3 * r();
    nr = 0.7 * nr + 0.3 * r();
    const env = 0.55 + 0.45 * Math.sin(2 * Math.PI * 2.3 * t);
    L[i] = level * env * (0.5 * Math.sin(2 * Math.PI * 110 * t) + 0.3 * Math.sin(2 * Math.PI * (70 * t + 3000 * t * t)) + 0.35 * nl);
    R[i] = level * env * (0.5 * Math.sin(2 * Math.PI * 165 * t + 0.4) + 0.35 * nr);
  }
  if (bad) {
    [NaN, Infinity, -Infinity, 1e30, -100, 1e-30].forEach((v, k) => { L[Math.floor((k + 1) * n / 8)] = v; });
    for (let i = Math.floor(n / 2); i < Math.floor(0.7 * n); i++) { L[i] *= 1e-22; R[i] *= 1e-22; }
  }
  return [L, R];
}

function keySignal(n, sr) {
  const r = lcg(5);
  const L = new Float32Array(n), R = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const gate = Math.floor(i / (0.04 * sr)) % 3 === 0 ? 0.8 : 0.02;
    L[i] = gate * r();
    R[i] = gate * r();
  }
  return [L, R];
}

// s: settings (a state message before the first block, unless `late`), at: [seconds, settings
// or host fields] sent before the first block at or after that time.
const CASES = [
  { name: 'the preview: Clean LP 24 dB, sine synced to a playing song', sr: 48000, s: PREVIEW,
    at: [[0, { host: { bpm: 104, playing: true, ppq: 0 } }]] },
  { name: 'Clean HP 12 dB, triangle, blocks of 300, 77, 1, 128, 255 and 64', sr: 44100, blocks: [300, 77, 1, 128, 255, 64],
    s: { ...FREE, type: 'hp', slope: 's12', res: 80, shape: 'tri', rate: 1.3 } },
  { name: 'Clean notch 12 dB, square at 6 Hz, depth 3, 22.05 kHz', sr: 22050,
    s: { ...FREE, type: 'notch', slope: 's12', res: 60, shape: 'square', rate: 6, depth: 3 } },
  { name: 'Clean peak 24 dB, saw down, drive 70, mix 60, out -6, 96 kHz', sr: 96000, level: 0.6,
    s: { ...FREE, type: 'peak', drive: 70, mix: 60, out: -6, shape: 'down', rate: 2.5 } },
  { name: 'Clean BP 24 dB, envelope from the input', sr: 48000,
    s: { ...FREE, type: 'bp', res: 40, depth: 0.5, amount: 2.5, sens: 6, attack: 1, release: 60, freq: 300 } },
  { name: 'Ladder LP 24 dB, saw up, drive 40, resonance 70', sr: 48000, level: 0.6,
    s: { ...FREE, circuit: 'ladder', res: 70, drive: 40, shape: 'up', rate: 2 } },
  { name: 'Ladder peak 12 dB (plain input in the mix), drive 20, blocks of 129 and 7', sr: 48000, blocks: [129, 7],
    s: { ...FREE, circuit: 'ladder', type: 'peak', slope: 's12', drive: 20, res: 55, shape: 'tri', rate: 0.7 } },
  { name: 'Ladder HP 24 dB, drift, drive 100, 192 kHz', sr: 192000, level: 0.8,
    s: { ...FREE, circuit: 'ladder', type: 'hp', drive: 100, res: 30, shape: 'drift', rate: 9 } },
  { name: 'Bite notch 24 dB, S&H at 8 Hz, drive 60', sr: 48000, level: 0.6,
    s: { ...FREE, circuit: 'bite', type: 'notch', shape: 'sh', rate: 8, drive: 60, res: 60 } },
  { name: 'Bite LP 12 dB, drift, drive 0, resonance 85', sr: 48000,
    s: { ...FREE, circuit: 'bite', slope: 's12', shape: 'drift', rate: 5, res: 85 } },
  { name: 'Bite peak 24 dB, drive 100, input far beyond the table', sr: 48000, level: 40,
    s: { ...FREE, circuit: 'bite', type: 'peak', drive: 100, res: 100, rate: 1.1 } },
  { name: 'phase 180 with S&H: the right cycle one ahead', sr: 48000, s: { ...FREE, shape: 'sh', rate: 7, phase: 180, res: 45 } },
  { name: 'synced to a playing song at 128 BPM, 1/8, phase 90, a loop jump and a stop', sr: 48000,
    s: { ...FREE, sync: true, div: 'n8', phase: 90, res: 55, depth: 3 },
    at: [[0, { host: { bpm: 128, playing: true, ppq: 3.3 } }], [0.1, { host: { ppq: 1.15 } }],
      [0.17, { host: { playing: false } }]] },
  { name: 'S&H at 1/8 T: the song takes over from a free LFO mid-way', sr: 44100,
    s: { ...FREE, sync: true, div: 'n8t', shape: 'sh', phase: 150, res: 50 },
    at: [[0, { host: { bpm: 96, playing: false } }], [0.08, { host: { playing: true, ppq: 7.6 } }]] },
  { name: 'changes while running: circuit, shape, type, slope and drive glide', sr: 48000,
    s: { ...FREE, drive: 30, res: 60, rate: 3 },
    at: [[0.04, { circuit: 'ladder' }], [0.09, { circuit: 'bite', shape: 'square' }], [0.14, { type: 'bp', slope: 's12', drive: 0 }],
      [0.19, { circuit: 'clean', freq: 2500, drive: 50 }], [0.24, { phase: 90, shape: 'drift' }]] },
  { name: 'the frame: bypass, mix and output gain switched while running', sr: 48000, s: { ...FREE, mix: 80, out: -6, res: 60, rate: 2 },
    at: [[0.05, { bypass: true }], [0.1, { out: 3, mix: 30 }], [0.15, { bypass: false }]] },
  { name: 'the envelope keyed by the side-chain', sr: 48000, side: true,
    s: { ...FREE, key: true, amount: 3, sens: 6, attack: 1, release: 50, depth: 1, freq: 400 } },
  { name: 'depth 5 at FREQUENCY 20000, 384 kHz', sr: 384000, s: { ...FREE, depth: 5, freq: 20000, rate: 4, res: 20 } },
  { name: 'bad input samples and near silence, drive 50', sr: 48000, bad: true, s: { ...FREE, drive: 50, res: 90, shape: 'up' } },
  { name: 'blocks before the first state run on the defaults', sr: 32000, late: 0.05, s: { ...FREE, shape: 'down', rate: 4, res: 70 } }
];

const HASHES = {
  'the preview: Clean LP 24 dB, sine synced to a playing song': 'ad3c4094737b1c2b',
  'Clean HP 12 dB, triangle, blocks of 300, 77, 1, 128, 255 and 64': '959f8d942be6d899',
  'Clean notch 12 dB, square at 6 Hz, depth 3, 22.05 kHz': '0acbd11bfb3feeb2',
  'Clean peak 24 dB, saw down, drive 70, mix 60, out -6, 96 kHz': '0c278cfa91043318',
  'Clean BP 24 dB, envelope from the input': 'b51a1fcd2d466de4',
  'Ladder LP 24 dB, saw up, drive 40, resonance 70': '98bf99f025ca63f9',
  'Ladder peak 12 dB (plain input in the mix), drive 20, blocks of 129 and 7': '10eb743db272c98b',
  'Ladder HP 24 dB, drift, drive 100, 192 kHz': '9437753d3fb64b8d',
  'Bite notch 24 dB, S&H at 8 Hz, drive 60': '3d77dcb2a0965249',
  'Bite LP 12 dB, drift, drive 0, resonance 85': 'a58882cb07821345',
  'Bite peak 24 dB, drive 100, input far beyond the table': '327ccb2977db3a15',
  'phase 180 with S&H: the right cycle one ahead': '57b9df1617e9e5ba',
  'synced to a playing song at 128 BPM, 1/8, phase 90, a loop jump and a stop': '5d07cfeb93516b08',
  'S&H at 1/8 T: the song takes over from a free LFO mid-way': '901692b9255413a6',
  'changes while running: circuit, shape, type, slope and drive glide': 'daa262926a5fbc69',
  'the frame: bypass, mix and output gain switched while running': '05ddb399e4af2936',
  'the envelope keyed by the side-chain': '88595197760967c3',
  'depth 5 at FREQUENCY 20000, 384 kHz': '185e4f7aaca2faf9',
  'bad input samples and near silence, drive 50': '7a76fb43323b4b8c',
  'blocks before the first state run on the defaults': 'f5f648aa3e6b4b70'
};

const SECONDS = 0.3;

function render(c) {
  const proc = loadWorklet(c.sr, undefined, { Date: { now: () => 0 } }).create();
  const n = Math.round(SECONDS * c.sr);
  const [L, R] = signal(n, c.sr, 3 + CASES.indexOf(c), c.level ?? 0.35, c.bad);
  const side = c.side ? keySignal(n, c.sr) : null;
  const events = (c.at || []).map(([t, d]) => ({ at: Math.round(t * c.sr), d }));
  if (c.late === undefined) proc.port.send({ type: 'state', state: c.s });
  else events.push({ at: Math.round(c.late * c.sr), d: {} });
  events.sort((a, b) => a.at - b.at);
  let settings = c.s;
  const hash = new Hash();
  const lengths = c.blocks || [128];
  for (let at = 0, b = 0, e = 0; at < n; b++) {
    while (e < events.length && events[e].at <= at) {
      const { host, ...rest } = events[e++].d;
      if (host) proc.port.send({ type: 'host', ...host });
      else proc.port.send({ type: 'state', state: settings = { ...settings, ...rest } });
    }
    const len = Math.min(lengths[b % lengths.length], n - at);
    const out = [new Float32Array(len), new Float32Array(len)];
    const inputs = [[L.slice(at, at + len), R.slice(at, at + len)]];
    if (side) inputs.push([side[0].slice(at, at + len), side[1].slice(at, at + len)]);
    proc.process(inputs, [out]);
    hash.floats(out[0]);
    hash.floats(out[1]);
    for (const v of Object.values(proc.report())) hash.double(v);
    at += len;
  }
  assert.deepEqual(proc.port.take('fault'), [], 'the script filter reported faults');
  return hash.hex();
}

for (const c of CASES) {
  test(c.name, () => {
    assert.equal(render(c), HASHES[c.name], 'the output differs from the recorded bits');
  });
}
