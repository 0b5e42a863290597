// The Lite kit's controls on this page, hosted: knob travel at any scale, the
// wheel and keys, gestures, the Note choice and the power button.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, hostState, centreOf, dragUp } from './harness.mjs';

const FREQ = '.liteKnob[aria-label="Frequency"]';
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function hostedFace(p = {}, viewport) {
  const face = await openPage(browser, { hosted: true, viewport, firstState: hostState({ p }) });
  await face.run(10);
  await face.clearSent();
  return face;
}
const sets = async (face, id) => (await face.sent()).filter((m) => m.t === 'set' && (!id || m.id === id));
const value = (face, id) => face.page.evaluate((i) => document.querySelector(`.liteKnob[aria-label="${i}"]`)
  .getAttribute('aria-valuetext'), id);
const close = (a, b, tol = 0.01) => Math.abs(a - b) <= tol;

for (const c of [
  { name: 'at scale 1, 90 CSS pixels', viewport: { width: 900, height: 560 }, dy: 90 },
  { name: 'at scale 1.25, 112.5 screen pixels', viewport: { width: 1125, height: 700 }, dy: 112.5 }
]) {
  test(`Frequency dragged up from 20 Hz ${c.name} reaches 632.46 Hz`, async () => {
    const face = await hostedFace({ freq: 20 }, c.viewport);
    try {
      await dragUp(face.page, await centreOf(face.page, FREQ), c.dy);
      const s = await sets(face, 'freq');
      const last = s.at(-1).v;
      assert.ok(close(last, 632.46), `reached ${last}`);
      assert.equal(await value(face, 'Frequency'), '632 Hz');
      // Exactly one gesture around the drag, its start before the first change.
      const sent = await face.sent();
      const grabs = sent.filter((m) => m.t === 'grab');
      assert.deepEqual(grabs, [{ t: 'grab', id: 'freq', v: true }, { t: 'grab', id: 'freq', v: false }]);
      assert.equal(sent[0].t, 'grab');
      assert.equal(sent.at(-1).t, 'grab');
    } finally {
      await face.close();
    }
  });
}

test('in a browser at 125 % the same travel takes 112.5 screen pixels', async () => {
  const face = await openPage(browser, { storage: { 'kqwin2.kq-rendax-lite': '1.25' }, viewport: { width: 1280, height: 720 } });
  try {
    const c = await centreOf(face.page, FREQ);
    const hz = (t) => Math.round(20 * Math.pow(1000, t)) + ' Hz';
    const t900 = Math.log(900 / 20) / Math.log(1000);
    await dragUp(face.page, c, -112.5);
    assert.equal(await value(face, 'Frequency'), hz(t900 - 0.5)); // 28 Hz
    await dragUp(face.page, c, 56.25);
    assert.equal(await value(face, 'Frequency'), hz(t900 - 0.25)); // 160 Hz
  } finally {
    await face.close();
  }
});

test('dragging beyond either end holds the value at the range ends', async () => {
  const face = await hostedFace({ freq: 900 }, { width: 900, height: 900 });
  try {
    const c = await centreOf(face.page, FREQ);
    await dragUp(face.page, c, 400);
    assert.equal((await sets(face, 'freq')).at(-1).v, 20000);
    await dragUp(face.page, c, -400);
    assert.equal((await sets(face, 'freq')).at(-1).v, 20);
    // Shift slows the travel: 70 pixels are a tenth of the range.
    await face.page.keyboard.down('Shift');
    await dragUp(face.page, c, 70);
    await face.page.keyboard.up('Shift');
    assert.ok(close((await sets(face, 'freq')).at(-1).v, 20 * Math.pow(1000, 0.1)));
    assert.equal((await face.sent()).filter((m) => m.t === 'grab').length, 6);
  } finally {
    await face.close();
  }
});

test('the wheel at 900 Hz moves a hundredth of the travel', async () => {
  const face = await hostedFace({ freq: 900 });
  try {
    await face.page.locator(FREQ).hover();
    await face.page.mouse.wheel(0, -100);
    await face.run(300);
    await face.push(hostState({ p: { freq: 900 } }));
    await face.page.mouse.wheel(0, 100);
    const v = (await sets(face, 'freq')).map((m) => m.v);
    assert.equal(v.length, 2);
    assert.ok(close(v[0], 964.37), `up ${v[0]}`);
    assert.ok(close(v[1], 839.93), `down ${v[1]}`);
    // The wheel opens no gesture, and the page did not scroll.
    assert.equal((await face.sent()).filter((m) => m.t === 'grab').length, 0);
    assert.equal(await face.page.evaluate(() => scrollY), 0);
  } finally {
    await face.close();
  }
});

test('arrow keys move a knob by 0.02 of its travel, 0.005 with Shift', async () => {
  const face = await hostedFace({ freq: 900, res: 35 });
  try {
    await face.page.locator(FREQ).focus();
    await face.page.keyboard.press('ArrowUp');
    await face.page.keyboard.press('ArrowLeft');
    await face.page.keyboard.press('Shift+ArrowRight');
    await face.page.keyboard.press('ArrowDown');
    await face.page.keyboard.press('Enter'); // other keys do nothing
    const res = face.page.locator('.liteKnob[aria-label="Resonance"]');
    await res.focus();
    await face.page.keyboard.press('ArrowRight');
    const f = (await sets(face, 'freq')).map((m) => m.v);
    const expected = [900 * Math.pow(1000, 0.02), 900, 900 * Math.pow(1000, 0.005), 900 * Math.pow(1000, -0.015)];
    assert.equal(f.length, 4);
    f.forEach((v, i) => assert.ok(close(v, expected[i]), `key ${i}: ${v} for ${expected[i]}`));
    assert.ok(close((await sets(face, 'res'))[0].v, 37));
    assert.equal(await value(face, 'Resonance'), '37 %');
  } finally {
    await face.close();
  }
});

test('a value equal to the current one is not sent; a double click restores the default', async () => {
  const face = await hostedFace({ freq: 20000, mix: 40 });
  try {
    await face.page.locator(FREQ).focus();
    await face.page.keyboard.press('ArrowUp'); // already at the top
    assert.deepEqual(await sets(face), []);
    await face.page.locator('.liteKnob[aria-label="Mix"]').dblclick();
    assert.deepEqual(await sets(face), [{ t: 'set', id: 'mix', v: 100 }]);
  } finally {
    await face.close();
  }
});

test('Note is sent as its index, the power button as 0 or 1; neither opens a gesture', async () => {
  const face = await hostedFace();
  try {
    await face.page.selectOption('.liteControls select', '6');
    await face.page.locator('#litePower').click();
    const off = [await face.page.locator('#litePower').textContent(),
      await face.page.locator('#litePower').getAttribute('aria-pressed')];
    await face.page.locator('#litePower').click();
    assert.deepEqual(await face.sent(), [
      { t: 'set', id: 'div', v: 6 },
      { t: 'set', id: 'bypass', v: 1 },
      { t: 'set', id: 'bypass', v: 0 }
    ]);
    assert.deepEqual(off, ['Off', 'false']);
  } finally {
    await face.close();
  }
});

test('a state with bypass true shows "Off"; div 6 selects "1/8 T"', async () => {
  const face = await hostedFace();
  try {
    await face.push(hostState({ p: { bypass: true, div: 6 } }));
    const r = await face.page.evaluate(() => {
      const s = document.querySelector('.liteControls select');
      const b = document.getElementById('litePower');
      return [b.textContent, b.getAttribute('aria-pressed'), s.options[s.selectedIndex].textContent];
    });
    assert.deepEqual(r, ['Off', 'false', '1/8 T']);
    await face.push(hostState({ p: { bypass: false } }));
    assert.equal(await face.page.locator('#litePower').textContent(), 'On');
    // The host's values are not sent back.
    assert.deepEqual(await sets(face), []);
  } finally {
    await face.close();
  }
});

test('a focused Note choice keeps its value under the host, then shows the host value on blur', async () => {
  const face = await hostedFace({ div: 4 });
  try {
    const select = face.page.locator('.liteControls select');
    await select.focus();
    await face.push(hostState({ p: { div: 1 } }));
    assert.equal(await select.inputValue(), '4', 'changed under the user');
    await face.push(hostState({ p: { div: 1 } })); // the same value again: nothing to repaint
    await face.page.locator(FREQ).focus();
    assert.equal(await select.inputValue(), '1');
    assert.equal(await face.page.locator('.liteSwitch small').textContent(), '4.00 s'); // 2 bars at 120 BPM
  } finally {
    await face.close();
  }
});

test('knob texts: Frequency in Hz or kHz, Resonance and Mix in %, Depth in octaves', async () => {
  const face = await hostedFace();
  try {
    const cases = [
      [{ freq: 999.6, res: 12.4, depth: 0.04, mix: 99.5 }, ['1000 Hz', '12 %', '0.0 oct', '100 %']],
      [{ freq: 1000, res: 0, depth: 5, mix: 0 }, ['1.00 kHz', '0 %', '5.0 oct', '0 %']],
      [{ freq: 9999, res: 100, depth: 2.25, mix: 50 }, ['10.00 kHz', '100 %', '2.3 oct', '50 %']],
      [{ freq: 12345 }, ['12.3 kHz', '35 %', '2.0 oct', '100 %']]
    ];
    for (const [p, texts] of cases) {
      await face.push(hostState({ p }));
      const shown = await face.page.evaluate(() => [...document.querySelectorAll('.liteKnob')]
        .map((k) => k.querySelector('b').textContent));
      assert.deepEqual(shown, texts, JSON.stringify(p));
    }
  } finally {
    await face.close();
  }
});
