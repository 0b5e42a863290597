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
async function readouts(face) {
  const t = (await face.texts()).slice(-2);
  return t.map((e) => e.text);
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
