// The host bridge against a stub of JUCE's native integration: what the page
// sends, when, and what it does with the state objects it receives.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, hostState, centreOf, dragUp } from './harness.mjs';

const KEY = 'kqwin2.kq-rendax-lite';
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const knobText = (page, label) =>
  page.evaluate((l) => document.querySelector(`.liteKnob[aria-label="${l}"]`).getAttribute('aria-valuetext'), label);

test('in a browser the bridge is inert and sends nothing', async () => {
  const face = await openPage(browser, { viewport: { width: 1280, height: 720 } });
  try {
    const r = await face.page.evaluate(() => {
      const H = window.KQHost;
      H.set('freq', 100);
      H.saveUi('x');
      H.grab('freq', true);
      H.msg({ a: 1 });
      return { active: H.active, started: H.started, touched: Object.keys(H.touched).length,
        hosted: document.body.classList.contains('hosted') };
    });
    assert.deepEqual(r, { active: false, started: false, touched: 0, hosted: false });
  } finally {
    await face.close();
  }
});

test('"ready" is the first message, sent once; sets before the first state are dropped', async () => {
  const face = await openPage(browser, { hosted: true });
  try {
    // Before any state: the user moves Resonance; the face follows, the host hears only the gesture.
    const c = await centreOf(face.page, '.liteKnob[aria-label="Resonance"]');
    await dragUp(face.page, c, 36);
    assert.equal(await knobText(face.page, 'Resonance'), '55 %');
    assert.deepEqual(await face.sent(), [
      { t: 'ready' },
      { t: 'grab', id: 'res', v: true },
      { t: 'grab', id: 'res', v: false }
    ]);
    assert.deepEqual(await face.page.evaluate(() => window.KQHost.touched), {});
    await face.page.evaluate(() => window.KQHost.saveUi('early'));

    // The first state brings the project's values; what came before it is lost, not sent late.
    await face.push(hostState({ p: { res: 60, div: 2, bypass: true } }));
    assert.equal(await knobText(face.page, 'Resonance'), '60 %');
    assert.equal(await face.page.locator('.liteControls select').inputValue(), '2');
    assert.equal(await face.page.locator('#litePower').textContent(), 'Off');
    assert.equal(await face.page.evaluate(() => window.KQHost.started), true);
    await face.run(100);
    assert.deepEqual(await face.sent(), [
      { t: 'ready' },
      { t: 'grab', id: 'res', v: true },
      { t: 'grab', id: 'res', v: false }
    ]);

    // From now on changes are sent; "ready" is never sent again.
    await face.clearSent();
    await face.page.locator('#litePower').click();
    assert.deepEqual(await face.sent(), [{ t: 'set', id: 'bypass', v: 0 }]);
  } finally {
    await face.close();
  }
});

test('fresh is false for 250 ms after a set, and the state echo waits for it', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    await face.run(10);
    const r0 = await face.page.evaluate(() => [window.KQHost.fresh('freq'), window.KQHost.fresh('never')]);
    assert.deepEqual(r0, [true, true]);

    // The wheel moves Frequency; the next echoes still carry 900 Hz.
    await face.page.locator('.liteKnob[aria-label="Frequency"]').hover();
    await face.page.mouse.wheel(0, -100);
    assert.equal(await knobText(face.page, 'Frequency'), '964 Hz');
    assert.equal(await face.page.evaluate(() => window.KQHost.fresh('freq')), false);
    await face.run(200);
    await face.push(hostState());
    assert.equal(await knobText(face.page, 'Frequency'), '964 Hz', 'pulled back inside 250 ms');
    await face.run(51);
    assert.equal(await face.page.evaluate(() => window.KQHost.fresh('freq')), true);
    await face.push(hostState());
    assert.equal(await knobText(face.page, 'Frequency'), '900 Hz');
  } finally {
    await face.close();
  }
});

test('clip rescales the face to the visible share, within its bounds', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    await face.run(10);
    const look = () => face.page.evaluate(() => ({
      clip: window.KQHost.clip,
      body: [document.body.style.width, document.body.style.height],
      transform: document.getElementById('app').style.transform,
      zoom: document.getElementById('app').style.zoom,
      computed: getComputedStyle(document.getElementById('app')).zoom
    }));
    assert.deepEqual(await look(), { clip: 1, body: ['900px', '560px'], transform: 'scale(1)', zoom: '1', computed: '1' });

    const steps = [
      { clip: 0.2, expect: 1 },          // the lower bound is excluded
      { clip: 0, expect: 1 },
      { clip: 1.5, expect: 1 },
      { clip: '0.5', expect: 1 },        // not a number
      { clip: 0.2001, expect: 0.2001 },
      { clip: 0.204, expect: 0.2001 },   // a change of 0.004 or less
      { clip: 0.5, expect: 0.5 },
      { clip: 1, expect: 1 }
    ];
    for (const s of steps) {
      await face.push(hostState({ clip: s.clip }));
      assert.equal(await face.page.evaluate(() => window.KQHost.clip), s.expect, `clip ${s.clip}`);
    }
    await face.push(hostState({ clip: 0.5 }));
    assert.deepEqual(await look(), {
      clip: 0.5, body: ['450px', '280px'], transform: 'scale(0.5)', zoom: '0.5', computed: '0.5'
    });
    const box = await face.page.locator('#app').boundingBox();
    assert.deepEqual([box.x, box.y, box.width, box.height], [0, 0, 450, 280]);
  } finally {
    await face.close();
  }
});

test('a window too small to scale into keeps the last transform', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState({ clip: 0.25 }) });
  try {
    await face.run(10);
    const scaleNow = () => face.page.evaluate(() => {
      const m = /^scale\((.*)\)$/.exec(document.getElementById('app').style.transform);
      return [document.body.style.width, Number(m[1]).toFixed(4), document.getElementById('app').style.zoom];
    });
    await face.resize(400, 300);
    // z = min(100 / 900, 75 / 560) = 0.111
    assert.deepEqual(await scaleNow(), ['100px', '0.1111', String(1 / 9)]);
    await face.resize(160, 120);
    // z = 40 / 900 = 0.044: the body follows, the scale stays
    assert.deepEqual(await scaleNow(), ['40px', '0.1111', String(1 / 9)]);
  } finally {
    await face.close();
  }
});

test('state fields: sr, a face that throws, objects that are not states', async () => {
  const face = await openPage(browser, { hosted: true });
  try {
    // The face's state handler throws on the first state; the stream goes on.
    await face.page.evaluate(() => {
      const fresh = window.KQHost.fresh;
      window.KQHost.fresh = () => { window.KQHost.fresh = fresh; throw new Error('face failed'); };
    });
    await face.push(hostState({ sr: 44100, p: { res: 70 } }));
    assert.equal(await face.page.evaluate(() => window.KQHost.started), true);
    assert.equal(await face.page.evaluate(() => window.KQHost.sr), 44100);
    await face.push(hostState({ sr: 0, p: { res: 70 } }));
    assert.equal(await face.page.evaluate(() => window.KQHost.sr), 44100);
    assert.equal(await knobText(face.page, 'Resonance'), '70 %');

    for (const junk of [null, 5, 'state', [1, 2]]) await face.push(junk);
    await face.push(hostState({ p: { res: 'loud', mix: null, depth: 3 } }));
    assert.deepEqual(
      await face.page.evaluate(() => [...document.querySelectorAll('.liteKnob')].map((k) => k.getAttribute('aria-valuetext'))),
      ['900 Hz', '70 %', '3.0 oct', '100 %']);
  } finally {
    await face.close();
  }
});

test('every choice in the size menu asks for its size, and nothing else does', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    await face.run(10);
    await face.page.selectOption('#winSize', '1.25');
    await face.page.evaluate(() => window.dispatchEvent(new Event('kqwindow')));
    await face.run(200);
    await face.page.selectOption('#winSize', 'fit');
    await face.page.selectOption('#winSize', '1');
    await face.page.selectOption('#winSize', '0.75');
    const zooms = (await face.sent()).filter((m) => m.t === 'zoom');
    // "Fit" counts as 1; 100 % after it asks again, as the window may have moved meanwhile.
    assert.deepEqual(zooms, [{ t: 'zoom', v: 1.25 }, { t: 'zoom', v: 1 }, { t: 'zoom', v: 1 }, { t: 'zoom', v: 0.75 }]);
    // The zoom the window script writes is ignored while hosted.
    assert.equal(await face.page.evaluate(() => document.getElementById('app').style.zoom), '1');
  } finally {
    await face.close();
  }
});

// The web view has the editor's size: the menu shows that size whatever choice
// the instances of one host program stored last, and opening asks for nothing.
const HOSTED_OPENINGS = [
  { name: 'at 125 % with 75 % stored', storage: { [KEY]: '0.75' }, viewport: [1125, 700], shown: '1.25' },
  { name: 'at 75 % with 125 % stored', storage: { [KEY]: '1.25' }, viewport: [675, 420], shown: '0.75' },
  { name: 'at 100 % with 125 % stored', storage: { [KEY]: '1.25' }, viewport: [900, 560], shown: '1' },
  { name: 'at 110 % with fit stored', storage: { [KEY]: 'fit' }, viewport: [990, 616], shown: '1.1' },
  { name: 'at 150 % with nothing stored', viewport: [1350, 840], shown: '1.5' },
  // 117 %, a size the host chose freely: no entry, so each one is a change.
  { name: 'at 117 % with 125 % stored', storage: { [KEY]: '1.25' }, viewport: [1053, 655], shown: '' },
  // Half of the view shows: the visible part is the editor's size.
  { name: 'at 100 % in a view clipped to half', storage: { [KEY]: '1.5' }, viewport: [1800, 1120], clip: 0.5, shown: '1' }
];

for (const c of HOSTED_OPENINGS) {
  test(`hosted, opening ${c.name}: the menu shows ${c.shown || 'no entry'}`, async () => {
    const face = await openPage(browser, {
      hosted: true,
      storage: c.storage,
      viewport: { width: c.viewport[0], height: c.viewport[1] },
      firstState: hostState({ clip: c.clip || 1 })
    });
    try {
      await face.run(100);
      const menu = await face.page.evaluate(() => {
        const m = document.getElementById('winSize');
        return { value: m.value, none: m.selectedIndex < 0, options: m.options.length };
      });
      assert.deepEqual(menu, { value: c.shown, none: c.shown === '', options: 7 });
      assert.deepEqual(await face.sent(), [{ t: 'ready' }]);
      // The stored choice is not this editor's: it is no longer shown, so choosing it is a
      // change and asks for it.
      const stored = c.storage && c.storage[KEY];
      if (stored && stored !== c.shown) {
        await face.page.selectOption('#winSize', stored);
        assert.deepEqual((await face.sent()).slice(1), [{ t: 'zoom', v: stored === 'fit' ? 1 : Number(stored) }]);
      }
    } finally {
      await face.close();
    }
  });
}

test('hosted, the menu follows the window: a resize by the host or by hand, and a choice', async () => {
  const face = await openPage(browser, { hosted: true, storage: { [KEY]: '1.25' }, firstState: hostState() });
  try {
    await face.run(100);
    const shown = () => face.page.locator('#winSize').inputValue();
    assert.equal(await shown(), '1');
    await face.resize(1000, 640); // the user resizes the window by hand
    await face.run(100);
    assert.equal(await shown(), '');
    await face.resize(1125, 700);
    await face.run(100);
    assert.equal(await shown(), '1.25');
    assert.deepEqual(await face.sent(), [{ t: 'ready' }]);

    // A choice keeps showing until its window arrives, and then shows what it got.
    await face.page.selectOption('#winSize', '0.75');
    await face.run(100);
    assert.equal(await shown(), '0.75');
    await face.resize(675, 420);
    await face.run(100);
    assert.equal(await shown(), '0.75');
    await face.page.selectOption('#winSize', '1.5');
    await face.resize(1000, 622); // the screen allows only about 111 %
    await face.run(100);
    assert.equal(await shown(), '');
    assert.deepEqual((await face.sent()).slice(1), [{ t: 'zoom', v: 0.75 }, { t: 'zoom', v: 1.5 }]);
    // The choices are stored for every instance, as in a browser.
    assert.equal(await face.page.evaluate((k) => localStorage.getItem(k), KEY), '1.5');
  } finally {
    await face.close();
  }
});

test('msg flattens typed arrays; saveUi cuts to 8000 characters', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    await face.run(10);
    await face.clearSent();
    await face.page.evaluate(() => {
      window.KQHost.msg({ a: new Float32Array([1, 2.5]), b: 'x', c: [3] });
      window.KQHost.saveUi('u'.repeat(9000));
    });
    const [msg, ui] = await face.sent();
    assert.deepEqual(msg, { t: 'msg', v: { a: [1, 2.5], b: 'x', c: [3] } });
    assert.equal(ui.t, 'ui');
    assert.equal(ui.v.length, 8000);
  } finally {
    await face.close();
  }
});

test('in the standalone program plug-in format names read "Standalone"', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState({ standalone: true }) });
  try {
    await face.page.evaluate(() => {
      const s = document.createElement('span');
      s.id = 'fmt1';
      s.textContent = 'VST3 · Audio Unit · 48.0 kHz';
      document.querySelector('.liteFoot').appendChild(s);
    });
    await face.run(10);
    const fmt1 = await face.page.locator('#fmt1').textContent();
    // A text written later is relabelled too.
    await face.page.evaluate(() => { document.getElementById('fmt1').firstChild.nodeValue = 'Audio Unit·VST3 ready'; });
    await face.run(10);
    assert.deepEqual([fmt1, await face.page.locator('#fmt1').textContent()], ['Standalone · 48.0 kHz', 'Standalone ready']);
    assert.equal(await face.page.evaluate(() => window.KQHost.standalone), true);
  } finally {
    await face.close();
  }
});

test('oneKnob sends only what changed and restores its slots from the UI text', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    await face.run(10);
    await face.clearSent();
    await face.page.evaluate(() => {
      const S = { slot: 'A', slots: { A: { amt: 0.5, preset: 1 }, B: { amt: 0.2, preset: 0 } }, bypass: false };
      const t = (window.__oneKnob = { S, painted: 0 });
      t.k = window.KQHost.oneKnob({ S, count: 4, paint: () => { t.painted++; } });
      t.k.push();
      S.slots.A.amt = 0.75;
      t.k.push();
      t.k.push(); // nothing changed
      t.k.onUi(JSON.stringify({ slot: 'B', slots: { A: { amt: 3, preset: 9.4 }, B: { amt: -1, preset: 2 } } }));
      t.k.onUi('not json');
      t.k.onState({ p: { amount: 0.9 } }); // set by the page just now: not fresh
    });
    await face.run(300);
    const r = await face.page.evaluate(() => {
      const t = window.__oneKnob;
      t.k.onState({ p: { amount: 0.9, character: 1, bypass: true } });
      t.k.save();
      return { S: t.S, painted: t.painted };
    });
    assert.deepEqual(r.S, { slot: 'B', slots: { A: { amt: 1, preset: 3 }, B: { amt: 0.9, preset: 1 } }, bypass: true });
    assert.equal(r.painted, 1);
    const sent = await face.sent();
    assert.deepEqual(sent.slice(0, 4), [
      { t: 'set', id: 'amount', v: 0.5 },
      { t: 'set', id: 'character', v: 1 },
      { t: 'set', id: 'bypass', v: false },
      { t: 'set', id: 'amount', v: 0.75 }
    ]);
    assert.deepEqual(JSON.parse(sent[4].v), { slot: 'B', slots: r.S.slots });
  } finally {
    await face.close();
  }
});

test('a right click shows no browser menu in the plug-in; a browser keeps its own', async () => {
  for (const hosted of [true, false]) {
    const face = await openPage(browser, { hosted, viewport: { width: 1280, height: 720 }, firstState: hostState() });
    try {
      await face.run(10);
      await face.page.evaluate(() => {
        window.__menus = [];
        window.addEventListener('contextmenu', (e) => window.__menus.push(e.defaultPrevented));
      });
      for (const sel of ['#scene', '.liteKnob[aria-label="Mix"]', '.liteFoot']) {
        const box = await face.page.locator(sel).boundingBox();
        await face.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
      }
      assert.deepEqual(await face.page.evaluate(() => window.__menus), [hosted, hosted, hosted], `hosted ${hosted}`);
    } finally {
      await face.close();
    }
  }
});
