// The page's idea of the Lite against the native definition that rendax_twin_render
// --table prints: the parameters as the face hands them to the Lite kit (ids, names,
// ranges, defaults, choice texts, travel, units) and the full engine settings the face
// sends its preview in a browser, which must be those the Lite map makes of the same
// values. Both are read from the page running in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../web/harness.mjs';
import { RENDER, NO_RENDER, nativeTable, KEYS } from './native.mjs';

// Runs in the page before its scripts: keeps what the face gives KQLite.init and the
// kit's values, and hands the face a stand-in preview that keeps what it posts.
function captureFace() {
  const kept = { params: null, values: null, posted: [] };
  window.__lite = kept;
  let kit;
  Object.defineProperty(window, 'KQLite', {
    configurable: true,
    get: () => kit,
    set: (v) => {
      if (v && typeof v.init === 'function' && v !== kit) {
        const init = v.init;
        v.init = (o) => {
          kept.params = JSON.parse(JSON.stringify(o.params || [])); // the formatters drop out
          const k = init(o);
          kept.values = k.v;
          return k;
        };
      }
      kit = v;
    }
  });
  const standIn = (o) => {
    const eng = { ctx: null, node: null, post: (m) => kept.posted.push(JSON.parse(JSON.stringify(m))) };
    setTimeout(() => { if (typeof o.onReady === 'function') o.onReady(eng); }, 0);
    return eng;
  };
  let orvale;
  Object.defineProperty(window, 'Orvale', {
    configurable: true,
    get: () => orvale,
    set: (v) => {
      if (v && typeof v === 'object' && v !== orvale && !Object.getOwnPropertyDescriptor(v, 'preview')) {
        let real = null;
        Object.defineProperty(v, 'preview', {
          configurable: true,
          enumerable: true,
          get: () => (real ? standIn : undefined),
          set: (f) => { real = f; }
        });
      }
      orvale = v;
    }
  });
}

let browser;
let face;
before(async () => {
  if (!RENDER) return;
  browser = await launchBrowser();
  face = await openPage(browser, { init: captureFace });
  await face.run(20);
});
after(async () => {
  await face?.close();
  await browser?.close();
});

const kept = () => face.page.evaluate(() => ({ ...window.__lite, values: { ...window.__lite.values } }));
// The last settings the face posted to its preview, with the host message after them.
async function lastPosted() {
  const { posted } = await kept();
  const at = posted.findLastIndex((m) => m.type === 'state');
  assert.ok(at >= 0, 'the face posted no settings to its preview');
  return { state: posted[at].state, host: posted.slice(at + 1).find((m) => m.type === 'host') };
}

// A native value as the host holds it: a 32-bit float.
const f32 = Math.fround;

// A setting from the face's preview message in the native engine's terms.
function nativeValue(setting, v) {
  if (setting.type === 'choice') {
    assert.ok(KEYS[setting.id], `no script words for the native choice ${setting.id}`);
    assert.equal(KEYS[setting.id].length, setting.choices.length, `the script's words for ${setting.id}`);
    const i = KEYS[setting.id].indexOf(v);
    assert.ok(i >= 0, `${setting.id}: ${JSON.stringify(v)} is none of the script filter's words`);
    return i;
  }
  if (setting.type === 'bool') {
    assert.equal(typeof v, 'boolean', `${setting.id} is sent as ${JSON.stringify(v)}`);
    return v ? 1 : 0;
  }
  assert.ok(Number.isFinite(v), `${setting.id} is sent as ${JSON.stringify(v)}`);
  return f32(v);
}

// The full settings the Lite map makes of the face's values, as {id: value}.
function expanded(values) {
  const { engine, lite } = nativeTable();
  const out = {};
  for (const f of lite.fixed) out[f.id] = f.value;
  for (const b of lite.bindings) out[b.full] = f32(values[b.lite]);
  assert.deepEqual(Object.keys(out).sort(), engine.map((s) => s.id).sort(), 'the table covers every setting');
  return out;
}

// The face's settings against the map's; `tempo` is the one the engine uses when the host
// gives none, and the preview always gives one: its song's, sent as the setting too.
async function assertSettingsMatch(what) {
  const { engine } = nativeTable();
  const { state, host } = await lastPosted();
  const { values } = await kept();
  assert.deepEqual(Object.keys(state).sort(), engine.map((s) => s.id).sort(), `${what}: the settings' ids`);
  const want = expanded(values);
  for (const s of engine) {
    if (s.id === 'tempo') {
      assert.ok(host && host.bpm > 0, `${what}: the preview's host message carries its tempo`);
      assert.equal(state.tempo, host.bpm, `${what}: tempo`);
      continue;
    }
    assert.equal(nativeValue(s, state[s.id]), want[s.id], `${what}: ${s.id}`);
  }
}

test('the face declares the Lite\'s parameters as the native definition does', { skip: NO_RENDER }, async () => {
  const { lite } = nativeTable();
  const { params, values } = await kept();
  assert.ok(params, 'the face never called KQLite.init');
  const byId = Object.fromEntries(params.map((p) => [p.id, p]));
  // The bypass is the kit's power button, not a control on the plate.
  assert.deepEqual(params.map((p) => p.id), lite.params.map((n) => n.id).filter((id) => id !== lite.bypassId),
    'the plate\'s controls in the definition\'s order');
  assert.deepEqual(Object.keys(values).sort(), lite.params.map((n) => n.id).sort(), 'the kit keeps every value');

  for (const n of lite.params) {
    assert.equal(f32(values[n.id]), n.default, `${n.id}: the kit starts from the default`);
    const p = byId[n.id];
    if (n.id === lite.bypassId) {
      assert.equal(n.type, 'bool');
      continue;
    }
    assert.equal(p.label, n.name, `${n.id}: label`);
    if (n.type === 'choice') {
      assert.deepEqual(p.choices, n.choices, `${n.id}: choice texts`);
      assert.deepEqual([0, p.choices.length - 1], [n.min, n.max], `${n.id}: range`);
      assert.equal(p.def, n.default, `${n.id}: default`);
    } else if (n.type === 'bool') {
      assert.ok(p.toggle, `${n.id}: a switch`);
    } else {
      assert.ok(!p.toggle && !p.choices, `${n.id}: a knob`);
      assert.deepEqual([f32(p.min), f32(p.max), f32(p.def)], [n.min, n.max, n.default], `${n.id}: range and default`);
      assert.equal(!!p.log, n.scale === 2, `${n.id}: logarithmic travel`);
      const text = await face.page.evaluate((label) =>
        document.querySelector(`.liteKnob[aria-label="${label}"]`).getAttribute('aria-valuetext'), p.label);
      assert.ok(text.endsWith(n.unit), `${n.id}: "${text}" is not in ${n.unit}`);
    }
  }
  // The power button shows the bypass's default.
  const pressed = await face.page.getAttribute('#litePower', 'aria-pressed');
  assert.equal(pressed, lite.params.find((n) => n.id === lite.bypassId).default ? 'false' : 'true');
});

test('the preview runs the full settings the Lite map makes of the face\'s values', { skip: NO_RENDER }, async () => {
  await assertSettingsMatch('at the defaults');
});

test('each control drives the full setting its binding names, and only that one', { skip: NO_RENDER }, async () => {
  const { lite, engine } = nativeTable();
  const specs = Object.fromEntries(lite.params.map((n) => [n.id, n]));
  // The moves of one control: a knob one key step, the power button a click, a choice to
  // each of its other entries in turn.
  const moves = (b, values) => {
    const n = specs[b.lite];
    if (b.lite === lite.bypassId) return [() => face.page.click('#litePower')];
    if (n.type === 'choice') {
      return n.choices.map((_, i) => i).filter((i) => i !== values[b.lite])
        .map((i) => () => face.page.selectOption('.liteControls select', String(i)));
    }
    return [async () => {
      await face.page.focus(`.liteKnob[aria-label="${n.name}"]`);
      await face.page.keyboard.press(f32(values[b.lite]) < n.max ? 'ArrowUp' : 'ArrowDown');
    }];
  };
  for (const b of lite.bindings) {
    for (const move of moves(b, (await kept()).values)) {
      const before = (await lastPosted()).state;
      const was = (await kept()).values[b.lite];
      await move();
      await face.run(20);
      assert.notEqual((await kept()).values[b.lite], was, `${b.lite} did not move`);
      await assertSettingsMatch(`${b.lite} moved`);
      const { state } = await lastPosted();
      const changed = engine.map((s) => s.id).filter((id) => JSON.stringify(state[id]) !== JSON.stringify(before[id]));
      assert.deepEqual(changed, [b.full], `moving ${b.lite} changed these settings`);
    }
  }
});
