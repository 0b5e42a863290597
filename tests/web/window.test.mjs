// The window-size script in a browser: the size menu, the stored choice, the
// zoom it applies and the debounced re-fit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from './harness.mjs';

const KEY = 'kqwin2.kq-rendax-lite';
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

function zoomOf(page) {
  return page.evaluate(() => Number(document.getElementById('app').style.zoom));
}

// Counts the window events that each application of a size dispatches.
function watchEvents(page) {
  return page.evaluate(() => {
    window.__events = [];
    for (const name of ['kqwindow', 'resize']) window.addEventListener(name, () => window.__events.push(name));
  });
}
const events = (page) => page.evaluate(() => window.__events.slice());

test('the size menu lists seven sizes and opens at 100 % by default', async () => {
  const face = await openPage(browser, { viewport: { width: 1280, height: 720 } });
  try {
    const menu = await face.page.evaluate(() => {
      const s = document.getElementById('winSize');
      return {
        options: [...s.options].map((o) => [o.value, o.textContent]),
        value: s.value,
        title: s.title,
        cls: s.classList.contains('kqWinSize'),
        win: document.body.classList.contains('win') && document.getElementById('app').classList.contains('win'),
        w: document.getElementById('app').style.getPropertyValue('--w'),
        h: document.getElementById('app').style.getPropertyValue('--h'),
        styles: document.querySelectorAll('#kqWinCss').length,
        sizes: window.KQWindow.SIZES.length
      };
    });
    assert.deepEqual(menu, {
      options: [['0.75', '75 %'], ['0.9', '90 %'], ['1', '100 %'], ['1.1', '110 %'], ['1.25', '125 %'],
        ['1.5', '150 %'], ['fit', 'Fit']],
      value: '1',
      title: 'Window size — designed at 900 × 560',
      cls: true,
      win: true,
      w: '900px',
      h: '560px',
      styles: 1,
      sizes: 7
    });
    // min(1280 / 916, 720 / 576) = 1.25, held at 100 %
    assert.equal(await zoomOf(face.page), 1);
  } finally {
    await face.close();
  }
});

const OPENINGS = [
  { name: 'no choice, a small window', storage: {}, viewport: [700, 500], mode: '1', zoom: 700 / 916 },
  { name: 'stored 1.25', storage: { [KEY]: '1.25' }, viewport: [700, 500], mode: '1.25', zoom: 1.25 },
  { name: 'stored fit, a large window', storage: { [KEY]: 'fit' }, viewport: [2000, 1200], mode: 'fit', zoom: 2 },
  { name: 'stored fit, a small window', storage: { [KEY]: 'fit' }, viewport: [700, 500], mode: 'fit', zoom: 700 / 916 },
  { name: 'stored "2" (no such size)', storage: { [KEY]: '2' }, viewport: [1280, 720], mode: '1', zoom: 1 },
  { name: 'stored "abc"', storage: { [KEY]: 'abc' }, viewport: [1280, 720], mode: '1', zoom: 1 },
  { name: 'a choice stored under another key', storage: { 'kqwin2.other': '1.5' }, viewport: [1280, 720], mode: '1', zoom: 1 },
  { name: 'a storage that throws', storageThrows: true, viewport: [1280, 720], mode: '1', zoom: 1 }
];

for (const c of OPENINGS) {
  test(`opening with ${c.name}: menu ${c.mode}, zoom ${c.zoom.toFixed(3)}`, async () => {
    const face = await openPage(browser, {
      storage: c.storage,
      storageThrows: c.storageThrows,
      viewport: { width: c.viewport[0], height: c.viewport[1] }
    });
    try {
      assert.equal(await face.page.locator('#winSize').inputValue(), c.mode);
      const zoom = await zoomOf(face.page);
      assert.ok(Math.abs(zoom - c.zoom) < 1e-3, `zoom ${zoom}`);
    } finally {
      await face.close();
    }
  });
}

test('choosing a size stores it, applies it and announces it once', async () => {
  const face = await openPage(browser, { viewport: { width: 1280, height: 720 } });
  try {
    await watchEvents(face.page);
    await face.page.selectOption('#winSize', '1.25');
    assert.equal(await zoomOf(face.page), 1.25);
    assert.deepEqual(await events(face.page), ['kqwindow', 'resize']);
    assert.equal(await face.page.evaluate((k) => localStorage.getItem(k), KEY), '1.25');
    // The stored choice is what the next load opens at.
    await face.page.reload();
    assert.equal(await face.page.locator('#winSize').inputValue(), '1.25');
    assert.equal(await zoomOf(face.page), 1.25);
  } finally {
    await face.close();
  }
});

test('with a storage that throws the menu still works for this load', async () => {
  const face = await openPage(browser, { storageThrows: true, viewport: { width: 1280, height: 720 } });
  try {
    await face.page.selectOption('#winSize', '0.75');
    assert.equal(await zoomOf(face.page), 0.75);
    await face.page.reload();
    assert.equal(await face.page.locator('#winSize').inputValue(), '1');
  } finally {
    await face.close();
  }
});

test('in mode 100 % a burst of resizes re-applies once, 80 ms after the last', async () => {
  const face = await openPage(browser, { viewport: { width: 1280, height: 720 } });
  try {
    await watchEvents(face.page);
    for (const w of [820, 780, 740]) await face.resize(w, 720);
    const bursts = (await events(face.page)).length; // the browser's own resize events
    assert.ok(bursts >= 1);
    await face.run(79);
    assert.equal((await events(face.page)).length, bursts, 'applied before 80 ms');
    await face.run(2);
    assert.deepEqual((await events(face.page)).slice(bursts), ['kqwindow', 'resize']);
    assert.ok(Math.abs((await zoomOf(face.page)) - 740 / 916) < 1e-3);
    // The resize that apply dispatched schedules nothing further.
    await face.run(200);
    assert.equal((await events(face.page)).length, bursts + 2);
  } finally {
    await face.close();
  }
});

test('in a fixed size the window resizing does not re-apply', async () => {
  const face = await openPage(browser, { storage: { [KEY]: '1.25' }, viewport: { width: 1280, height: 720 } });
  try {
    await watchEvents(face.page);
    await face.resize(700, 500);
    await face.run(200);
    assert.ok(!(await events(face.page)).includes('kqwindow'));
    assert.equal(await zoomOf(face.page), 1.25);
  } finally {
    await face.close();
  }
});

test('mode fit follows the window and the page never scrolls', async () => {
  const face = await openPage(browser, { storage: { [KEY]: 'fit' }, viewport: { width: 1280, height: 720 } });
  try {
    assert.equal(await zoomOf(face.page), 1.25);
    await face.resize(2000, 1200);
    await face.run(100);
    assert.equal(await zoomOf(face.page), 2);
    const scroll = await face.page.evaluate(() => ({
      overflow: getComputedStyle(document.body).overflow,
      x: document.scrollingElement.scrollWidth <= innerWidth,
      y: document.scrollingElement.scrollHeight <= innerHeight
    }));
    assert.deepEqual(scroll, { overflow: 'hidden', x: true, y: true });
  } finally {
    await face.close();
  }
});
