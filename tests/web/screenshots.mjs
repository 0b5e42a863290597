// Pictures of the editor for the README, at the design size:
//   node tests/web/screenshots.mjs
// docs/editor.png: the hosted look, the engine running at 120 BPM;
// docs/editor-browser.png: the page as a browser shows it.
import path from 'node:path';
import { mkdirSync } from 'node:fs';
import { launchBrowser, openPage, hostState, liveTelemetry, ROOT } from './harness.mjs';

const docs = path.join(ROOT, 'docs');
mkdirSync(docs, { recursive: true });
const browser = await launchBrowser();
try {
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

  const plain = await openPage(browser, { viewport: { width: 980, height: 640 } });
  await plain.run(200);
  await plain.page.screenshot({ path: path.join(docs, 'editor-browser.png') });
  await plain.close();
} finally {
  await browser.close();
}
