// Pictures of the editor for the README, at the design size:
//   node tests/web/screenshots.mjs [hosted|browser]   (both when not given)
// docs/editor.png: the hosted look, the engine running at 120 BPM;
// docs/editor-browser.png: the page as a browser shows it, the preview playing
// the drum loop through the script filter.
import path from 'node:path';
import { mkdirSync } from 'node:fs';
import { launchBrowser, openPage, hostState, liveTelemetry, ROOT } from './harness.mjs';

const docs = path.join(ROOT, 'docs');
mkdirSync(docs, { recursive: true });
const only = process.argv[2];
const browser = await launchBrowser();
try {
  if (only !== 'browser') await hostedPicture();
  if (only !== 'hosted') await browserPicture();
} finally {
  await browser.close();
}

async function hostedPicture() {
  const hosted = await openPage(browser, {
    hosted: true,
    firstState: hostState({ p: { freq: 1200, res: 48, depth: 2.5, div: 4, mix: 85 } })
  });
  await hosted.run(100);
  // A running engine: the two channels apart, the tide a little above the middle.
  for (let i = 0; i < 12; i++) {
    await hosted.push(hostState({
      p: { freq: 1200, res: 48, depth: 2.5, div: 4, mix: 85 },
      x: liveTelemetry({ inPk: 0.42, outPk: 0.33, cutL: 640, cutR: 2100, lfoL: 0.35, lfoPh: 0.4, lfoN: 5, rate: 2 })
    }));
    await hosted.run(33);
  }
  await hosted.page.screenshot({ path: path.join(docs, 'editor.png') });
  await hosted.close();
}

async function browserPicture() {
  const plain = await openPage(browser, { viewport: { width: 980, height: 640 } });
  const { page } = plain;
  await page.evaluate(() => {
    window.__meters = 0;
    const N = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends N {
      constructor(...a) {
        super(...a);
        this.port.addEventListener('message', () => { window.__meters++; });
      }
    };
  });
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'), null, { timeout: 20000 });
  // Let the filter run a while, the page's frames following its meters.
  for (let i = 0; i < 12; i++) {
    const n = await page.evaluate(() => window.__meters);
    await page.waitForFunction((k) => window.__meters > k + 2, n, { timeout: 20000 });
    await plain.run(33);
  }
  await page.screenshot({ path: path.join(docs, 'editor-browser.png') });
  await plain.close();
}
