// The page skeleton, the chassis boxes and the kit's texts, hosted and in a browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, copyFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, openPage, hostState, PAGE_FILES, ROOT } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

function boxes(page) {
  return page.evaluate(() => {
    const size = (sel) => {
      const el = document.querySelector(sel);
      return { w: el.offsetWidth, h: el.offsetHeight };
    };
    return { frame: size('#app'), scene: size('#scene'), plate: size('.litePlate') };
  });
}

for (const look of [
  { name: 'hosted at 900 x 560', hosted: true, viewport: { width: 900, height: 560 } },
  { name: 'in a browser at 100 %', hosted: false, viewport: { width: 1280, height: 720 } }
]) {
  test(`chassis boxes at the design size, ${look.name}`, async () => {
    const face = await openPage(browser, { hosted: look.hosted, viewport: look.viewport, firstState: hostState() });
    try {
      assert.deepEqual(await boxes(face.page), {
        frame: { w: 900, h: 560 },
        scene: { w: 860, h: 302 },
        plate: { w: 860, h: 156 }
      });
      // Drawn at one CSS pixel per canvas pixel at scale 1.
      const canvas = await face.page.evaluate(() => {
        const c = document.getElementById('scene');
        return { w: c.width, h: c.height };
      });
      assert.deepEqual(canvas, { w: 860, h: 302 });
      const rect = await face.page.locator('#app').boundingBox();
      if (look.hosted) assert.deepEqual([rect.x, rect.y], [0, 0]);
      else assert.deepEqual([rect.x, rect.y], [190, 80]); // centred in the window
    } finally {
      await face.close();
    }
  });
}

test('the page loads exactly its 15 files, by bare name', async () => {
  const face = await openPage(browser, { viewport: { width: 1280, height: 720 } });
  try {
    assert.deepEqual([...new Set(face.requested)].sort(), Object.keys(PAGE_FILES).sort());
    const order = await face.page.evaluate(() => [...document.scripts].map((s) => s.getAttribute('src')));
    assert.deepEqual(order, ['kq-host.js', 'kq-window.js', 'orvale.js', 'orvale-audio.js', 'orvale-worklet.js',
      'rendax-dsp.js', 'kq-lite.js', 'rendax-lite.js']);
    const globals = await face.page.evaluate(() => ({
      host: typeof window.KQHost, win: typeof window.KQWindow, lite: typeof window.KQLite, active: window.KQHost.active
    }));
    assert.deepEqual(globals, { host: 'object', win: 'object', lite: 'object', active: false });
  } finally {
    await face.close();
  }
});

test('the kit writes the chassis texts and builds five controls in plate order', async () => {
  const face = await openPage(browser, { viewport: { width: 1280, height: 720 } });
  try {
    const t = await face.page.evaluate(() => ({
      title: document.title,
      name: document.querySelector('.liteName b').textContent,
      tagline: document.querySelector('.liteName span').textContent,
      seal: document.querySelector('.liteSeal').textContent,
      status: document.getElementById('liteStatus').textContent,
      get: document.querySelector('.liteGet').textContent,
      getTitle: document.querySelector('.liteGet').getAttribute('title'),
      power: document.getElementById('litePower').textContent,
      pressed: document.getElementById('litePower').getAttribute('aria-pressed'),
      labels: [...document.querySelectorAll('.liteControls > * > i')].map((i) => i.textContent),
      kinds: [...document.querySelectorAll('.liteControls > *')].map((e) => e.className),
      values: [...document.querySelectorAll('.liteKnob')].map((k) => k.getAttribute('aria-valuetext')),
      notes: [...document.querySelectorAll('.liteControls select option')].map((o) => o.value + ':' + o.textContent),
      note: document.querySelector('.liteControls select').value,
      period: document.querySelector('.liteSwitch small').textContent
    }));
    assert.deepEqual(t, {
      title: 'Orvale Auto Filter Lite — Kelvary',
      name: 'Auto Filter',
      tagline: 'Tide filter · Lite',
      seal: 'Lite · Free',
      status: 'Preview · loop at 104 BPM',
      get: 'Get the full version',
      getTitle: 'Orvale Auto Filter: five types, three circuits, seven LFO shapes, envelope, key',
      power: 'On',
      pressed: 'true',
      labels: ['Frequency', 'Resonance', 'Depth', 'Note', 'Mix'],
      kinds: ['liteKnob', 'liteKnob', 'liteKnob', 'liteSwitch', 'liteKnob'],
      values: ['900 Hz', '35 %', '2.0 oct', '100 %'],
      notes: ['0:4 bars', '1:2 bars', '2:1 bar', '3:1/2', '4:1/4', '5:1/8', '6:1/8 T', '7:1/16'],
      note: '4',
      // 60000 / 104 BPM for a quarter note
      period: '577 ms'
    });
  } finally {
    await face.close();
  }
});

test('hosted, the frame sits unrounded at the top left and the status text is hidden', async () => {
  const face = await openPage(browser, { hosted: true, firstState: hostState() });
  try {
    const s = await face.page.evaluate(() => ({
      hosted: document.body.classList.contains('hosted'),
      radius: getComputedStyle(document.getElementById('app')).borderTopLeftRadius,
      status: getComputedStyle(document.getElementById('liteStatus')).visibility,
      overflow: getComputedStyle(document.documentElement).overflow,
      scrollable: document.documentElement.scrollHeight > innerHeight
    }));
    assert.deepEqual(s, { hosted: true, radius: '0px', status: 'hidden', overflow: 'hidden', scrollable: false });
  } finally {
    await face.close();
  }
});

// Texts handed to the kit go in as text, never as markup.
const KIT_PAGE = `<!doctype html><html><head><meta charset="utf-8"></head><body>
<div id="app" class="lite"><div class="liteName"></div><span class="liteSeal"></span>
<button id="litePower">On</button><section class="litePlate"><div class="liteControls"></div></section>
<footer class="liteFoot"></footer></div><script src="kq-lite.js"></script></body></html>`;

test('the kit inserts name, tagline, preview text and title as text', async () => {
  const face = await openPage(browser, { path: '/kit.html', extraFiles: { 'kit.html': KIT_PAGE } });
  try {
    const r = await face.page.evaluate(() => {
      window.KQLite.init({
        id: 'probe',
        name: '<img src="x.png" id="bad">Name',
        tagline: '<b>tag</b>',
        preview: 'a <i>b</i> & c',
        full: 'says "full" <edition>',
        params: [{ id: 'on', label: 'Gate', toggle: true, def: 1 }]
      });
      return {
        img: document.querySelectorAll('img, .liteName b b, .liteName span b, #liteStatus i').length,
        name: document.querySelector('.liteName b').textContent,
        tagline: document.querySelector('.liteName span').textContent,
        status: document.getElementById('liteStatus').textContent,
        title: document.querySelector('.liteGet').getAttribute('title'),
        toggle: document.querySelector('.liteSwitch button').getAttribute('aria-pressed')
      };
    });
    assert.deepEqual(r, {
      img: 0,
      name: '<img src="x.png" id="bad">Name',
      tagline: '<b>tag</b>',
      status: 'a <i>b</i> & c',
      title: 'says "full" <edition>',
      toggle: 'true'
    });
    // The defaults when the page gives none.
    const d = await face.page.evaluate(() => {
      document.querySelector('.liteName').textContent = '';
      document.querySelector('.liteFoot').textContent = '';
      window.KQLite.init({ id: 'probe2', name: 'N', params: [] });
      return {
        tagline: document.querySelector('.liteName span').textContent,
        status: document.getElementById('liteStatus').textContent,
        title: document.querySelector('.liteGet').hasAttribute('title')
      };
    });
    assert.deepEqual(d, {
      tagline: 'Lite',
      status: 'Preview: a sound to hear it with, in the browser',
      title: false
    });
  } finally {
    await face.close();
  }
});

test('the 15 files work as a plain folder opened from disk', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'kq-page-'));
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  try {
    for (const [name, from] of Object.entries(PAGE_FILES)) copyFileSync(path.join(ROOT, from), path.join(dir, name));
    const page = await context.newPage();
    const errors = [];
    const loaded = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('requestfailed', (r) => errors.push('failed: ' + r.url()));
    page.on('requestfinished', (r) => loaded.push(path.basename(new URL(r.url()).pathname)));
    await page.goto(pathToFileURL(path.join(dir, 'index.html')).href);
    await page.evaluate(() => document.fonts.ready.then(() => true));
    assert.deepEqual(errors, []);
    assert.deepEqual([...new Set(loaded)].sort(), Object.keys(PAGE_FILES).sort());
    assert.equal(await page.locator('.liteKnob').count(), 4);
    assert.equal(await page.evaluate(() => document.fonts.check('500 12px Montserrat') &&
      document.fonts.check('34px Italiana')), true);
  } finally {
    await context.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
