// The tide-mill scene, read back from the canvas: water levels, water marks,
// readouts, meters and the Note period, hosted and in a browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, hostState, liveTelemetry } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Scene geometry at the design size (860 x 302): openings and their sides.
const LEFT = { centre: 347, markX: 296 }; // opening 302..392, marks 9..3 px to its left
const RIGHT = { centre: 513 }; // opening 468..558
const SILL = 272;
const levelY = (f) => SILL - Math.min(1, Math.max(0, Math.log(f / 20) / Math.log(1000))) * (SILL - 88);

// The dam's stone runs from the wall top (72) to the sill + 4.
const onDam = (y, scale = 1) => y >= 72 * scale && y < 276 * scale;

// One column of canvas pixels, as [r, g, b] rows.
async function column(page, x) {
  return page.evaluate((cx) => {
    const c = document.getElementById('scene');
    const d = c.getContext('2d').getImageData(cx, 0, 1, c.height).data;
    const rows = [];
    for (let i = 0; i < d.length; i += 4) rows.push([d[i], d[i + 1], d[i + 2]]);
    return rows;
  }, x);
}
// The first row below the lintel's shadow where the water shows.
async function surface(page, x, scale = 1) {
  const rows = await column(page, Math.round(x * scale));
  for (let y = Math.ceil(91 * scale); y < rows.length; y++) if (rows[y][0] + rows[y][1] + rows[y][2] > 250) return y;
  return -1;
}
// Rows of the blue set mark (the only blue on the dam's stone).
async function setMarkRows(page, x = LEFT.markX, scale = 1) {
  const rows = await column(page, Math.round(x * scale));
  return rows.map((p, y) => (p[2] - p[0] > 20 && onDam(y, scale) ? y : -1)).filter((y) => y >= 0);
}
// Rows of the gold high- and low-water marks.
async function goldRows(page, x = LEFT.markX) {
  const rows = await column(page, x);
  return rows.map((p, y) => (p[0] > 140 && p[0] - p[2] > 30 && onDam(y) ? y : -1)).filter((y) => y >= 0);
}
// The two readouts as last drawn: a frame draws a text again only when it changes.
async function readouts(face) {
  const last = await face.page.evaluate(() => window.__kqTest.last);
  return [last.left, last.right];
}

test('the water stands at each channel\'s cutoff: 20 Hz at the sill, 20 kHz under the lintel', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState({ p: { res: 0 } }) });
  try {
    await face.run(50);
    await face.push(hostState({ p: { res: 0 }, x: liveTelemetry({ cutL: 20, cutR: 632.456 }) }));
    await face.run(300);
    const left = await surface(face.page, LEFT.centre);
    const right = await surface(face.page, RIGHT.centre);
    assert.ok(left >= SILL - 4 && left <= SILL, `left surface at ${left}`);
    assert.ok(right >= 180 - 4 && right <= 180, `right surface at ${right}`);
    // The readout shows the geometric mean of the two cutoffs.
    assert.deepEqual(await readouts(face), ['1/4  ·  112 Hz', '120 BPM']);

    await face.push(hostState({ p: { res: 0 }, x: liveTelemetry({ cutL: 20, cutR: 20000 }) }));
    await face.run(300);
    assert.equal(await surface(face.page, RIGHT.centre), 91, 'opening full up to the lintel');

    // Telemetry that is not live is not taken: inside the 400 ms the scene keeps the last live cutoffs.
    await face.push(hostState({ p: { res: 0 }, x: liveTelemetry({ cutL: 20, cutR: 20000 }) }));
    await face.run(50);
    await face.push(hostState({ p: { res: 0 }, x: liveTelemetry({ live: false, cutL: 5000, cutR: 5000 }) }));
    await face.run(200);
    const held = await surface(face.page, LEFT.centre);
    assert.ok(held >= SILL - 4 && held <= SILL, `left surface at ${held} after telemetry with live false`);
    assert.equal(await surface(face.page, RIGHT.centre), 91, 'right side left the lintel');
    assert.deepEqual(await readouts(face), ['1/4  ·  632 Hz', '120 BPM']);

    // 400 ms without live telemetry: the water settles at Frequency.
    await face.run(400);
    const rest = Math.round(levelY(900));
    for (const x of [LEFT.centre, RIGHT.centre]) {
      const y = await surface(face.page, x);
      assert.ok(y >= rest - 4 && y <= rest, `rest at ${y}, not ${rest}`);
    }
    assert.deepEqual(await readouts(face), ['1/4  ·  900 Hz', '120 BPM']);
  } finally {
    await face.close();
  }
});

test('the set mark follows Frequency; Depth sets the high- and low-water marks', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    await face.run(50);
    for (const [freq, row] of [[20, 272], [20000, 88], [632.46, 180]]) {
      await face.push(hostState({ p: { freq } }));
      await face.run(40);
      assert.deepEqual(await setMarkRows(face.page), [row], `Frequency ${freq}`);
      assert.deepEqual(await setMarkRows(face.page, 563), [row], `right side, Frequency ${freq}`);
    }
    // 900 Hz and 5 octaves: 28.8 kHz clamps at the lintel, 28.1 Hz stands near the sill.
    await face.push(hostState({ p: { freq: 900, depth: 5 } }));
    await face.run(40);
    assert.deepEqual(await goldRows(face.page), [88, Math.round(levelY(900 / 32))]);
  } finally {
    await face.close();
  }
});

test('the scene is drawn from its layout size at 125 %, hosted and in a browser', async () => {
  for (const opts of [
    { hosted: true, viewport: { width: 1125, height: 700 }, firstState: hostState() },
    { storage: { 'kqwin2.kq-rendax-lite': '1.25' }, viewport: { width: 1280, height: 720 } }
  ]) {
    const face = await openPage(browser, opts);
    try {
      await face.run(50);
      const size = await face.page.evaluate(() => {
        const c = document.getElementById('scene');
        return [c.width, c.height];
      });
      assert.deepEqual(size, [1075, 378]);
      // The set mark for 900 Hz at CSS row 171 lands on canvas row 214.
      const rows = await setMarkRows(face.page, LEFT.markX, 1.25);
      assert.ok(rows.includes(214) && rows.every((y) => y >= 213 && y <= 215), `rows ${rows}`);
      const right = (await readouts(face))[1];
      assert.equal(right, opts.hosted ? '120 BPM' : '104 BPM · preview');
    } finally {
      await face.close();
    }
  }
});

test('tempo: the native tempo above 1 is taken, rounded to a tenth in the readout', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState({ bpm: 128.04 }) });
  try {
    await face.run(50);
    assert.equal((await readouts(face))[1], '128 BPM');
    for (const bpm of [0, undefined, 'fast', 1]) {
      await face.push(hostState({ bpm }));
      await face.run(20);
      assert.equal((await readouts(face))[1], '128 BPM', `bpm ${bpm}`);
    }
    await face.push(hostState({ bpm: 97.46 }));
    await face.run(20);
    assert.equal((await readouts(face))[1], '97.5 BPM');
  } finally {
    await face.close();
  }
});

test('the Note period: from the tempo, or from the LFO rate while it reports', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState({ bpm: 120 }) });
  try {
    const period = () => face.page.locator('.liteSwitch small').textContent();
    await face.run(20);
    assert.equal(await period(), '500 ms');
    await face.push(hostState({ x: liveTelemetry({ rate: 0.8 }) }));
    await face.run(20);
    assert.equal(await period(), '1.25 s');
    await face.run(500);
    assert.equal(await period(), '500 ms');
  } finally {
    await face.close();
  }
  const browserFace = await openPage(browser, { viewport: { width: 1280, height: 720 } });
  try {
    await browserFace.page.selectOption('.liteControls select', '0');
    assert.equal(await browserFace.page.locator('.liteSwitch small').textContent(), '9.23 s'); // 4 bars at 104 BPM
    await browserFace.run(20);
    assert.deepEqual(await readouts(browserFace), ['4 bars  ·  900 Hz', '104 BPM · preview']);
  } finally {
    await browserFace.close();
  }
});

test('meters show the peaks on a -54..0 dB scale and fall about 30 dB a second', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    await face.run(20);
    await face.push(hostState({ x: liveTelemetry({ inPk: 1, outPk: 0.5 }) }));
    await face.run(17);
    const heights = () => face.page.evaluate(() => ['mIn', 'mOut'].map((id) =>
      parseFloat(document.querySelector(`#${id} i`).style.height)));
    const [inH, outH] = await heights();
    assert.ok(Math.abs(inH - 100) < 3 && Math.abs(outH - 88.85) < 3, `${inH} ${outH}`);
    await face.run(1000);
    const [inLater] = await heights();
    // 0.03 per second: -30.5 dB
    assert.ok(Math.abs(inLater - 100 * (54 + 20 * Math.log10(0.03)) / 54) < 3, `${inLater}`);
    // Peaks are held as the largest since the last frame, not replaced.
    await face.push(hostState({ x: liveTelemetry({ inPk: 0.001, outPk: 0 }) }));
    await face.run(17);
    assert.ok((await heights())[0] > 40);
  } finally {
    await face.close();
  }
});

test('bypass dims the outflow line; the scene is not drawn in a canvas under 60 px', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    await face.run(50);
    const line = async () => (await column(face.page, 850)).slice(276, 278).map((p) => p[1]);
    const [on, below] = await line();
    await face.push(hostState({ p: { bypass: true } }));
    await face.run(40);
    const [off] = await line();
    assert.ok(Math.abs(on - (0.38 * 226 + 0.62 * below)) < 5, `line ${on} over ${below}`);
    assert.ok(Math.abs(off - (0.26 * 226 + 0.74 * below)) < 5, `bypassed line ${off} over ${below}`);

    const drawn = () => face.page.evaluate(() => window.__kqTest.drawn);
    await face.page.addStyleTag({ content: '.liteScene{flex:none;height:59px}' });
    await face.page.evaluate(() => window.dispatchEvent(new Event('resize')));
    const before = await drawn();
    await face.run(200);
    assert.equal(await drawn(), before, 'drew into a 59 px canvas');
    await face.page.evaluate(() => document.querySelector('style:last-of-type').remove());
    await face.run(40);
    assert.ok((await drawn()) > before, 'did not draw again at the design size');
  } finally {
    await face.close();
  }
});

// The canvas's pixels, for comparing two pages exactly.
async function pixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('scene');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return { w: c.width, h: c.height, data: btoa(s) };
  });
}
// Pixels differing by more than `tolerance` in a channel, and their bounding box.
function differing(a, b, tolerance = 0) {
  const x = Buffer.from(a.data, 'base64');
  const y = Buffer.from(b.data, 'base64');
  let n = 0;
  let box = null;
  for (let i = 0; i < x.length; i += 4) {
    let same = true;
    for (let k = 0; k < 4; k++) if (Math.abs(x[i + k] - y[i + k]) > tolerance) same = false;
    if (same) continue;
    n++;
    const px = (i / 4) % a.w;
    const py = Math.floor(i / 4 / a.w);
    box = box ? [Math.min(box[0], px), Math.min(box[1], py), Math.max(box[2], px), Math.max(box[3], py)] : [px, py, px, py];
  }
  return { n, box };
}

// The second of two pages stepped alike sizes its scene again (as after a
// window-size change) and draws the next frame whole: the pixels that then
// differ from the first page's.
async function unlikeWhole(faces, tolerance) {
  await faces[1].page.evaluate(() => window.dispatchEvent(new Event('kqwindow')));
  for (const face of faces) await face.frames(1);
  const [a, b] = [await pixels(faces[0].page), await pixels(faces[1].page)];
  assert.deepEqual([a.w, a.h], [b.w, b.h]);
  return differing(a, b, tolerance);
}

// Two pages opened alike and stepped alike (pushes, frames, a knob turned up, the
// fonts let in), then compared as unlikeWhole does.
async function steppedUnlikeWhole(opts, steps, tolerance) {
  const faces = [await openPage(browser, opts), await openPage(browser, opts)];
  try {
    for (const step of steps) {
      for (const face of faces) {
        if (step.push) await face.push(step.push);
        if (step.frames) await face.frames(step.frames);
        if (step.knob) {
          await face.page.locator(`.liteKnob[aria-label="${step.knob}"]`).focus();
          await face.page.keyboard.press('ArrowUp');
        }
        if (step.fonts) await face.releaseFonts();
      }
    }
    return await unlikeWhole(faces, tolerance);
  } finally {
    for (const face of faces) await face.close();
  }
}

// A running engine over 1.5 s: both channels and the tide moving, the meters
// fed, the knobs turned by the host halfway, then the telemetry stopping.
function playing() {
  const steps = [];
  const p = { freq: 1200, res: 48, depth: 2.5, div: 4, mix: 85, bypass: false };
  for (let i = 0; i < 45; i++) {
    const t = i / 30;
    if (i === 20) Object.assign(p, { freq: 400, res: 90, depth: 4, mix: 30, div: 6 });
    if (i === 30) p.bypass = true;
    steps.push({ push: hostState({ p, bpm: 120 + i, x: liveTelemetry({
      cutL: 1200 * Math.pow(2, 2 * Math.sin(6 * t)), cutR: 900 * Math.pow(2, 2 * Math.cos(5 * t)),
      lfoL: Math.sin(6 * t), lfoPh: (2 * t) % 1, lfoN: Math.floor(2 * t), inPk: 0.5 * Math.random(), outPk: 0.4,
      rate: 2 + t }) }) });
    steps.push({ frames: 2 });
  }
  steps.push({ frames: 16 });
  return steps;
}

test('a frame drawn part by part is the whole scene drawn at the same clock', async () => {
  const cases = [
    { name: 'at rest', opts: { hosted: true, firstState: hostState() }, steps: [{ frames: 120 }] },
    { name: 'playing', opts: { hosted: true, firstState: hostState() }, steps: playing() },
    // At 125 % two parts meet inside one device pixel (the estuary and the outflow at
    // x 258, device 322.5): that pixel's anti-aliased blend may come out one level apart.
    { name: 'playing at 125 %', opts: { hosted: true, viewport: { width: 1125, height: 700 }, firstState: hostState() },
      steps: playing(), tolerance: 1 },
    { name: 'in a browser at 125 %', opts: { storage: { 'kqwin2.kq-rendax-lite': '1.25' }, viewport: { width: 1280, height: 720 } },
      steps: [{ frames: 40 }, { knob: 'Resonance' }, { frames: 40 }], tolerance: 1 }
  ];
  for (const c of cases) {
    const opts = { ...c.opts, frozen: true, stepped: true };
    assert.deepEqual(await steppedUnlikeWhole(opts, c.steps, c.tolerance), { n: 0, box: null }, c.name);
  }
});

// Shown again after a time hidden (a hidden tab; in the plug-in, a window the host hid), the
// page draws its first frame from the values of now, as a page that knew nothing from before
// would: no level easing in from what it showed then, and no peak held from then. The native
// side sends its push just before the page shows; a browser's worklet goes on sending. With
// the engine silent the scene rests where it was (the wheel's angle is from before), and only
// the meters are compared.
test('shown again after being hidden, the first frame is drawn from the values of now', async () => {
  const before = hostState({ p: { freq: 2000 }, x: liveTelemetry({ inPk: 1, outPk: 0.9, cutL: 150, cutR: 12000, lfoL: 0.9 }) });
  const now = hostState({ p: { freq: 500 }, x: liveTelemetry({ inPk: 0.05, outPk: 0.02, cutL: 700, cutR: 1500, lfoL: -0.4 }) });
  const silent = hostState({ p: { freq: 500 } });
  const cases = [
    { name: 'one push while hidden', whileHidden: [now], last: now },
    { name: 'pushes going on while hidden', whileHidden: [before, now], last: now },
    { name: 'the engine silent meanwhile', whileHidden: [silent], last: silent, metersOnly: true }
  ];
  const meters = (face) => face.page.evaluate(() => ['mIn', 'mOut'].map((id) =>
    document.querySelector(`#${id} i`).style.height));
  for (const c of cases) {
    const opts = { hosted: true, firstState: hostState(), frozen: true, stepped: true };
    const [hidden, reference] = [await openPage(browser, opts), await openPage(browser, opts)];
    try {
      // Both pages draw as many frames, the hidden one with the values of before.
      await hidden.push(before);
      for (const face of [hidden, reference]) await face.frames(20);
      await hidden.setHidden(true);
      for (const face of [hidden, reference]) await face.pause(3000);
      for (const state of c.whileHidden) await hidden.push(state);
      await reference.push(c.last);
      await hidden.setHidden(false);
      for (const face of [hidden, reference]) await face.frames(1);
      assert.deepEqual(await meters(hidden), await meters(reference), c.name + ': meters');
      if (c.metersOnly) continue;
      const [a, b] = [await pixels(hidden.page), await pixels(reference.page)];
      assert.deepEqual(differing(a, b), { n: 0, box: null }, c.name + ': scene');
    } finally {
      for (const face of [hidden, reference]) await face.close();
    }
  }
});

// Pushes no native side sends, each answered by an ordinary one. The raw ones
// skip the JSON round trip, so NaN and Infinity arrive as values. On the
// 'wheel' ones the tide has turned far, with the phase the ordinary push has:
// the wheel must stand as that push puts it.
const MALFORMED = [
  ['a Frequency of -5', hostState({ p: { freq: -5 } })],
  ['a Frequency of 0', hostState({ p: { freq: 0 } })],
  ['a Frequency of 1e308', hostState({ p: { freq: 1e308 } })],
  ['a Frequency of -1e308', hostState({ p: { freq: -1e308 } })],
  ['a Frequency of Infinity', hostState({ p: { freq: Infinity } }), 'raw'],
  ['a Frequency of NaN', hostState({ p: { freq: NaN } }), 'raw'],
  ['a Frequency as text or true', hostState({ p: { freq: '900', res: true } })],
  ['a Resonance of 1e308', hostState({ p: { res: 1e308 } })],
  ['a Resonance of 1e154 and -1e308', hostState({ p: { res: 1e154, mix: -1e308 } })],
  ['a Depth of 1e308', hostState({ p: { depth: 1e308 } })],
  ['a Depth of -1e308 and Mix of 1e308', hostState({ p: { depth: -1e308, mix: 1e308 } })],
  ['a Note of 1e308', hostState({ p: { div: 1e308 } })],
  ['a Note of -3 and 2.5', hostState({ p: { div: -3 } })],
  ['a Note of 2.5', hostState({ p: { div: 2.5 } })],
  ['a bypass of 7', hostState({ p: { bypass: 7 } })],
  ['p as text, null or a list', { ...hostState(), p: 'freq' }],
  ['p null', { ...hostState(), p: null }],
  ['p a list', { ...hostState(), p: [1, 2] }],
  ['a tempo of 1e308', hostState({ bpm: 1e308 })],
  ['a tempo of -1e308', hostState({ bpm: -1e308 })],
  ['a tempo of Infinity', hostState({ bpm: Infinity }), 'raw'],
  ['a tempo of NaN', hostState({ bpm: NaN }), 'raw'],
  ['a tempo as text', hostState({ bpm: '120' })],
  ['cutoffs of -5 and 1e308', hostState({ x: liveTelemetry({ cutL: -5, cutR: 1e308 }) })],
  ['cutoffs of NaN and -Infinity', hostState({ x: liveTelemetry({ cutL: NaN, cutR: -Infinity }) }), 'raw'],
  ['cutoffs as text and null', hostState({ x: liveTelemetry({ cutL: '900', cutR: null }) })],
  ['a tide of 1e308', hostState({ x: liveTelemetry({ lfoL: 1e308, lfoPh: -1e308, lfoN: 1e308 }) })],
  ['a tide of NaN', hostState({ x: liveTelemetry({ lfoL: NaN, lfoPh: Infinity, lfoN: -Infinity }) }), 'raw'],
  ['a turn of 800 000', hostState({ x: liveTelemetry({ lfoN: 800000 }) }), 'wheel'],
  ['a turn of 1e20', hostState({ x: liveTelemetry({ lfoN: 1e20 }) }), 'wheel'],
  ['a turn of -1e20', hostState({ x: liveTelemetry({ lfoN: -1e20 }) }), 'wheel'],
  ['a rate of 5e-324', hostState({ x: liveTelemetry({ rate: 5e-324 }) })],
  ['a rate of -1', hostState({ x: liveTelemetry({ rate: -1 }) })],
  ['a rate of Infinity', hostState({ x: liveTelemetry({ rate: Infinity }) }), 'raw'],
  ['peaks of 1e308 and -1e308', hostState({ x: liveTelemetry({ inPk: 1e308, outPk: -1e308 }) })],
  ['peaks of NaN and Infinity', hostState({ x: liveTelemetry({ inPk: NaN, outPk: Infinity }) }), 'raw'],
  ['telemetry as text', { ...hostState(), x: 'meter' }],
  ['telemetry null', { ...hostState(), x: null }],
  ['telemetry with live as text', hostState({ x: liveTelemetry({ live: 'yes', cutL: 'x' }) })],
  ['the other fields wrong', hostState({ playing: 'yes', ppq: NaN, hasPos: 5, peak: Infinity, rms: -1, clip: NaN,
    sr: -1, standalone: 'true', ui: 5 }), 'raw'],
  ['no fields at all', {}],
  ['null', null],
  ['a number', 5],
  ['a list', []]
];

// The mill wheel's pixels, above the outflow, as one string.
async function wheel(page) {
  return page.evaluate(() => {
    const d = document.getElementById('scene').getContext('2d').getImageData(620, 212, 92, 64).data;
    return Array.prototype.join.call(d, ',');
  });
}

test('malformed pushes: every readout stays a number and the scene draws again at the next push', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  const shown = () => face.page.evaluate(() => [
    ...window.__kqTest.texts.map((t) => t.text),
    ...[...document.querySelectorAll('.liteKnob')].map((k) => k.getAttribute('aria-valuetext')),
    document.querySelector('.liteSwitch small').textContent,
    ...['mIn', 'mOut'].map((id) => document.querySelector(`#${id} i`).style.height)
  ]);
  const sound = hostState({ p: { res: 0 }, bpm: 120, x: liveTelemetry({ cutL: 632.456, cutR: 20000 }) });
  try {
    await face.run(50);
    for (const [name, state, how] of MALFORMED) {
      if (how === 'raw') await face.pushRaw(state);
      else await face.push(state);
      await face.run(100);
      for (const text of await shown()) assert.doesNotMatch(String(text), /NaN|Infinity|undefined/, `${name}: "${text}"`);
      const turned = how === 'wheel' && await wheel(face.page);
      await face.push(sound);
      await face.run(300);
      if (turned) assert.ok(turned === await wheel(face.page), `${name}: the wheel stands at another angle`);
      const left = await surface(face.page, LEFT.centre);
      assert.ok(left >= 176 && left <= 180, `${name}: left water at ${left}`);
      assert.equal(await surface(face.page, RIGHT.centre), 91, `${name}: right water below the lintel`);
      assert.deepEqual(await readouts(face), ['1/4  \u00b7  3.56 kHz', '120 BPM'], name);
      for (const text of await shown()) assert.doesNotMatch(String(text), /NaN|Infinity|undefined/, `${name}, then sound: "${text}"`);
      assert.deepEqual(face.errors, [], name);
    }
  } finally {
    await face.close();
  }
});

test('a pushed value out of a control\'s range is shown at the nearest value the control has', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  const knobs = () => face.page.evaluate(() => [...document.querySelectorAll('.liteKnob')]
    .map((k) => k.getAttribute('aria-valuetext')));
  try {
    await face.run(20);
    await face.push(hostState({ p: { freq: -5, res: 1e308, depth: -1, mix: 250, div: 9.6, bypass: 7 } }));
    await face.run(40);
    assert.deepEqual(await knobs(), ['20 Hz', '100 %', '0.0 oct', '100 %']);
    assert.equal(await face.page.locator('.liteControls select').inputValue(), '7');
    assert.equal(await face.page.locator('#litePower').textContent(), 'Off');
    assert.deepEqual(await readouts(face), ['1/16  \u00b7  20 Hz', '120 BPM']);
    await face.push(hostState({ p: { div: 2.5 }, bpm: 1e308 }));
    await face.run(40);
    assert.equal(await face.page.locator('.liteControls select').inputValue(), '3');
    assert.equal((await readouts(face))[1], '1e+308 BPM');
  } finally {
    await face.close();
  }
});

// The fonts arrive late, as over a slow network: what the scene drew in the
// fallback face before them must not outlive them. Each case ends as the
// whole scene drawn at the same clock, which draws every text in the fonts.
test('readouts drawn before the fonts arrive are drawn again in them, and leave nothing behind', async () => {
  const high = hostState({ p: { res: 0 }, x: liveTelemetry({ cutL: 632.456, cutR: 20000 }) }); // "1/4  ·  3.56 kHz"
  const cases = [
    { name: 'the readouts stand still', steps: [{ frames: 20 }, { fonts: true }, { frames: 20 }] },
    { name: 'a readout gets shorter once the fonts are in',
      steps: [{ push: high }, { frames: 20 }, { fonts: true }, { push: high }, { frames: 60 }] },
    { name: 'the tempo\'s readout gets shorter once the fonts are in',
      steps: [{ push: hostState({ bpm: 128.8 }) }, { frames: 10 }, { fonts: true }, { frames: 10 },
        { push: hostState({ bpm: 99 }) }, { frames: 10 }] },
    // A frame may come between the fonts' arrival and the page's hearing of it.
    { name: 'a frame comes as the fonts arrive, before the page hears of them',
      opts: { init: () => document.fonts.addEventListener('loadingdone', () => window.__kqTest.frames(1, 16), { once: true }) },
      steps: [{ push: high }, { frames: 20 }, { fonts: true }, { frames: 40 }] },
    { name: 'at 125 %', opts: { viewport: { width: 1125, height: 700 } }, tolerance: 1,
      steps: [{ push: high }, { frames: 20 }, { fonts: true }, { frames: 40 }] }
  ];
  const found = [];
  for (const c of cases) {
    const opts = { hosted: true, firstState: hostState(), ...c.opts, frozen: true, stepped: true, holdFonts: true };
    found.push({ name: c.name, ...await steppedUnlikeWhole(opts, c.steps, c.tolerance) });
  }
  assert.deepEqual(found, cases.map((c) => ({ name: c.name, n: 0, box: null })));
});
