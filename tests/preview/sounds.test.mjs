// The preview's built-in sounds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './support/page.mjs';

// Just enough of an AudioContext to build buffers.
function bufferContext(sampleRate) {
  return {
    sampleRate,
    createBuffer(channels, length, rate) {
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      return { numberOfChannels: channels, length, sampleRate: rate, getChannelData: (c) => data[c] };
    }
  };
}

const { Orvale } = loadPage();
const peakOf = (buf) => Math.max(...[0, 1].map((c) => buf.getChannelData(c).reduce((m, v) => Math.max(m, Math.abs(v)), 0)));

test('the drum loop: two bars at 104 BPM, peak 0.7, the same at every build', () => {
  for (const [rate, frames] of [[48000, 221538], [44100, 203538]]) {
    const a = Orvale.sounds.drumLoop(bufferContext(rate));
    assert.equal(a.numberOfChannels, 2);
    assert.equal(a.length, frames, `${rate} Hz`);
    assert.equal(a.sampleRate, rate);
    assert.ok(Math.abs(peakOf(a) - 0.7) < 1e-7, `peak ${peakOf(a)}`);
    const b = Orvale.sounds.drumLoop(bufferContext(rate));
    for (const c of [0, 1]) assert.deepEqual(b.getChannelData(c), a.getChannelData(c));
  }
});

test('the drum loop\'s first kick carries the generator\'s draws: 0.1941121, -0.4014704, 0.0845840, ...', () => {
  // For the loop's first half beat only the first kick, the bass (both centred) and the first hat
  // (panned left, right gain 0.65) sound; taking the hat out leaves the kick and the bass.
  const rate = 48000;
  const buf = Orvale.sounds.drumLoop(bufferContext(rate));
  const L = buf.getChannelData(0), R = buf.getChannelData(1);
  const beat = 60 / 104;
  const kick = (t) => Math.sin(2 * Math.PI * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95;
  const bass = (t) => (Math.sin(2 * Math.PI * 55 * t) + 0.3 * Math.sin(4 * Math.PI * 55 * t) +
    0.12 * Math.sin(6 * Math.PI * 55 * t)) * 0.3 * Math.min(1, t / 0.006) * (0.45 + 0.55 * Math.exp(-t / 0.25)) *
    Math.min(1, (2 * beat - 0.02 - t) / 0.02);
  const centred = (i) => L[i] - (L[i] - R[i]) / 0.35;
  const tone = (i) => kick(i / rate) + bass(i / rate);

  // The loop's scale, from the frames between the kick's 4 ms of noise (192 frames) and the second hat.
  const clean = [];
  for (let i = 192; i < Math.round(0.5 * beat * rate); i++) clean.push(i);
  const scale = clean.reduce((s, i) => s + centred(i) * tone(i), 0) / clean.reduce((s, i) => s + tone(i) ** 2, 0);
  const worst = Math.max(...clean.map((i) => Math.abs(centred(i) - scale * tone(i))));
  assert.ok(worst < 1e-6, `kick and bass off by ${worst} after the noise`);

  // The generator from seed 7, in double precision, gives the noise of every one of those 192 frames.
  let seed = 7;
  const seeds = [];
  for (let i = 0; i < 192; i++) seeds.push(seed = (seed * 1103515245 + 12345) & 0x7fffffff);
  assert.deepEqual(seeds.slice(0, 3), [1282168116, 642666240, 1164563200]);
  const want = seeds.map((s) => s / 0x3fffffff - 1);
  assert.deepEqual(want.slice(0, 3).map((d) => d.toFixed(7)), ['0.1941121', '-0.4014704', '0.0845840']);
  want.forEach((w, i) => {
    const d = (centred(i) / scale - tone(i)) / 0.3;
    assert.ok(Math.abs(d - w) < 5e-6, `draw ${i + 1}: ${d}, not ${w}`);
  });
});

test('pink noise: 8 seconds, each channel at -18 dB RMS, new at every build', () => {
  const rate = 44100;
  const a = Orvale.sounds.pinkNoise(bufferContext(rate));
  assert.equal(a.length, 8 * rate);
  for (const c of [0, 1]) {
    const d = a.getChannelData(c);
    const rms = Math.sqrt(d.reduce((s, v) => s + v * v, 0) / d.length);
    assert.ok(Math.abs(rms - 0.12589) < 1e-5, `channel ${c}: ${rms}`);
  }
  assert.notDeepEqual(a.getChannelData(0), a.getChannelData(1), 'each channel draws its own noise');
  const b = Orvale.sounds.pinkNoise(bufferContext(rate));
  assert.notDeepEqual(b.getChannelData(0), a.getChannelData(0));
  // Pink, not white: a sample-to-sample difference carries about a third of the power (white: twice).
  const d = a.getChannelData(0);
  let diff = 0, power = 0;
  for (let i = 1; i < d.length; i++) { diff += (d[i] - d[i - 1]) ** 2; power += d[i] * d[i]; }
  assert.ok(diff / power > 0.3 && diff / power < 0.42, `difference share ${diff / power}`);
});
