// Orvale.preview against a recording stand-in of the browser: the audio graph,
// starts and stops, sources, files, the monitor and the plug-in's placeholder.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './support/page.mjs';
import { fakeBrowser, fakeFile, settle } from './support/webaudio.mjs';

const CODE = 'registerProcessor("orvale-rendax", class {});';

function preview(opts = {}, extra = {}) {
  const b = fakeBrowser(opts);
  const page = loadPage(b.globals);
  const seen = { ready: [], messages: [] };
  const eng = page.Orvale.preview({
    code: CODE, name: 'orvale-rendax', els: b.els,
    onReady: (e) => seen.ready.push(e), onMessage: (d) => seen.messages.push(d), ...extra
  });
  return { ...b, page, eng, seen };
}

// Objects made in the page's realm, compared by value.
const plain = (o) => JSON.parse(JSON.stringify(o));
const hostPosts = (node) => node.posted.filter((m) => m.type === 'host');
const live = (log) => log.sources.filter((s) => s.started !== null && !s.stopped && s.connections.length);

describe('the audio graph', () => {
  test('built once at the first start: context, module from a data address, node and monitor', async () => {
    const { eng, log, seen } = preview({ search: '?rate=44100' });
    assert.equal(eng.ctx, null, 'nothing before a gesture');
    await eng.start();
    assert.equal(log.contexts.length, 1);
    const ctx = log.contexts[0];
    assert.deepEqual(plain(ctx.opts), { latencyHint: 'interactive', sampleRate: 44100 });
    assert.deepEqual(ctx.modules, ['data:application/javascript;charset=utf-8,' + encodeURIComponent(CODE)]);
    const node = log.nodes[0];
    assert.equal(node.name, 'orvale-rendax');
    assert.deepEqual(plain(node.opts), {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], channelCount: 2, channelCountMode: 'explicit'
    });
    assert.equal(node.connections[0][0], eng.mon);
    assert.equal(eng.mon.connections[0][0], ctx.destination);
    assert.deepEqual(seen.ready, [eng]);
    node.port.onmessage({ data: { type: 'meter', latency: 83 } });
    assert.deepEqual(plain(seen.messages), [{ type: 'meter', latency: 83 }]);
  });

  test('a rate outside 8..192 kHz, or none, leaves the browser its own', async () => {
    for (const search of ['?rate=4000', '', '?rate=abc', '?rate=200000']) {
      const { eng, log } = preview({ search });
      await eng.ensure();
      assert.deepEqual(plain(log.contexts[0].opts), { latencyHint: 'interactive' }, search);
    }
  });

  test('two starts while the first is pending make one context and one node', async () => {
    const { eng, els, log, seen } = preview();
    const first = eng.start();
    els.play.click(); // a quick second click, before the first start has finished
    const third = eng.loadFile(fakeFile('take.wav', 'RIFF....'));
    await Promise.all([first, third]);
    await settle();
    assert.equal(log.contexts.length, 1);
    assert.equal(log.nodes.length, 1);
    assert.equal(seen.ready.length, 1);
    assert.equal(live(log).length, 1, 'one source plays');
    assert.equal(eng.playing, true);
  });

  test('a module that fails to load shows why, and a later start builds afresh', async () => {
    const { eng, els, log } = preview({ moduleFails: 'bad <b>module</b>' });
    await eng.start();
    assert.equal(els.status.textContent, 'Audio could not start: bad <b>module</b>');
    assert.deepEqual(log.markup, []);
    assert.equal(eng.playing, false);
    assert.equal(log.contexts[0].closed, true, 'the failed context is closed');
    await eng.start();
    assert.equal(log.contexts.length, 2);
  });

  test('posting before the node exists does nothing', () => {
    const { eng } = preview();
    eng.post({ type: 'state', state: {} });
  });
});

describe('playing', () => {
  test('Play starts the drum loop, tells the processor the song starts, and Stop ends it', async () => {
    const { eng, els, log } = preview({ search: '?rate=44100' });
    els.play.click();
    await settle();
    assert.equal(els.status.textContent, 'Drum loop · 44.1 kHz');
    assert.equal(els.play.textContent, 'Stop');
    assert.ok(els.play.classList.contains('on'));
    const node = log.nodes[0];
    assert.deepEqual(plain(hostPosts(node).at(-1)), { type: 'host', playing: true, ppq: 0 });
    const src = live(log)[0];
    assert.equal(src.loop, true);
    assert.equal(src.buffer, eng.buffers.loop);
    assert.equal(src.started, 0.05);
    assert.equal(src.connections[0][0], node);
    els.play.click();
    assert.equal(els.status.textContent, 'Audio idle');
    assert.equal(els.play.textContent, 'Play');
    assert.ok(!els.play.classList.contains('on'));
    assert.deepEqual(plain(hostPosts(node).at(-1)), { type: 'host', playing: false });
    assert.equal(live(log).length, 0);
  });

  test('changing the sound while playing restarts with it; the loop is built once', async () => {
    const { eng, els, log } = preview();
    await eng.start();
    const loop = eng.buffers.loop;
    els.source.value = 'pink';
    els.source.fire('change');
    await settle();
    assert.ok(els.status.textContent.startsWith('Pink noise · 48.0 kHz'));
    assert.equal(live(log).length, 1);
    els.source.value = 'loop';
    els.source.fire('change');
    await settle();
    assert.equal(eng.buffers.loop, loop);
  });

  test('"file" with no file decoded stops what plays, opens the picker and plays nothing', async () => {
    const { eng, els, log } = preview();
    await eng.start();
    const loop = eng.src;
    els.source.value = 'file'; // set without its change event, which opens the picker by itself
    await eng.start();
    assert.equal(els.file.clicks, 1);
    assert.equal(loop.stopped, true, 'the drum loop still plays');
    assert.deepEqual(loop.connections, []);
    assert.equal(eng.src, null);
    assert.equal(eng.playing, false);
    assert.equal(els.play.textContent, 'Play');
    assert.deepEqual(plain(hostPosts(log.nodes[0]).at(-1)), { type: 'host', playing: false });
    assert.equal(live(log).length, 0);
  });

  test('the live input mutes the monitor before it opens', async () => {
    const { eng, els, log, tracks } = preview();
    await eng.ensure();
    els.source.value = 'input';
    await eng.start();
    assert.equal(els.monitor.value, -60);
    assert.equal(eng.mon.gain.value, 0);
    assert.deepEqual(plain(log.userMedia), { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
    assert.equal(els.status.textContent, 'Live input · monitor muted · 48.0 kHz');
    eng.stop();
    assert.equal(tracks[0].stopped, true);
    assert.equal(eng.stream, null);
  });

  test('a refused live input stops everything and says why', async () => {
    const { eng, els } = preview({ mediaFails: 'Permission denied' });
    els.source.value = 'input';
    await eng.start();
    assert.equal(els.status.textContent, 'Audio could not start: Permission denied');
    assert.equal(els.play.textContent, 'Play');
  });

  test('a custom sound plays its side buffer into the second input', async () => {
    const b = fakeBrowser();
    b.els.source.options.push({ value: 'duck', text: 'Ducked bass' });
    const page = loadPage(b.globals);
    const eng = page.Orvale.preview({
      code: CODE, name: 'orvale-rendax', els: b.els, inputs: 2,
      custom: { duck: (ctx) => ({ main: ctx.createBuffer(2, 10, ctx.sampleRate), side: ctx.createBuffer(2, 10, ctx.sampleRate) }) }
    });
    b.els.source.value = 'duck';
    await eng.start();
    assert.equal(b.log.nodes[0].opts.numberOfInputs, 2);
    assert.deepEqual(plain(eng.sideIn.connections[0].slice(1)), [0, 1]);
    assert.equal(eng.sideSrc.connections[0][0], eng.sideIn);
    assert.equal(eng.sideSrc.started, eng.src.started);
    assert.equal(b.els.status.textContent, 'Ducked bass · 48.0 kHz');
  });
});

describe('files and the monitor', () => {
  test('a chosen file plays under its own name, as text', async () => {
    const { eng, els, log } = preview();
    const name = '<img src=x onerror=alert(1)>.wav';
    els.file.files = [fakeFile(name, 'RIFFdata')];
    els.file.value = 'C:\\fakepath\\x.wav';
    els.file.fire('change');
    assert.equal(els.file.value, '', 'cleared, so the same file can be chosen again');
    await settle(40);
    assert.equal(els.source.value, 'file');
    assert.equal(eng.fileName, name);
    assert.equal(els.status.textContent, name + ' · 48.0 kHz');
    assert.deepEqual(log.markup, []);
  });

  test('a file that is not audio says so and keeps the previous file', async () => {
    const { eng, els } = preview();
    await eng.loadFile(fakeFile('a.wav', 'RIFFgood'));
    const good = eng.file;
    await eng.loadFile(fakeFile('notes.txt', 'hello'));
    assert.equal(els.status.textContent, 'That file could not be read as audio');
    assert.equal(eng.file, good);
    assert.equal(eng.fileName, 'a.wav');
  });

  test('the monitor range sets the gain in dB, silent at -60 and below', async () => {
    const { eng, els } = preview();
    els.monitor.value = '6';
    els.monitor.fire('input'); // before the graph exists: nothing to move
    await eng.ensure();
    assert.ok(Math.abs(eng.mon.gain.value - Math.pow(10, 6 / 20)) < 1e-12, 'built at the range value');
    for (const [v, g] of [['-60', 0], ['-72', 0], ['0', 1], ['-6', Math.pow(10, -6 / 20)]]) {
      els.monitor.value = v;
      els.monitor.fire('input');
      const [target, , tc] = eng.mon.gain.targets.at(-1);
      assert.ok(Math.abs(target - g) < 1e-12, `${v} dB`);
      assert.equal(tc, 0.02);
    }
  });
});

test('inside the plug-in: a silent placeholder that routes to the host bridge', async () => {
  const msgs = [];
  const b = fakeBrowser();
  const page = loadPage({ ...b.globals, KQHost: { active: true, msg: (m) => msgs.push(m) } });
  const ready = [], fed = [];
  const eng = page.Orvale.preview({ code: CODE, name: 'x', els: b.els, onReady: (e) => ready.push(e), onMessage: (d) => fed.push(d) });
  assert.equal(eng.host, true);
  assert.deepEqual(plain(eng.ctx), { sampleRate: 48000, currentTime: 0, state: 'running' });
  assert.equal(ready.length, 0, 'onReady comes after the return');
  await settle();
  assert.deepEqual(ready, [eng]);
  const states = [];
  eng.onState = (s) => states.push(s);
  eng.post({ type: 'state', state: { freq: 1 } });
  eng.post({ type: 'poke', v: 2 });
  eng.feed({ type: 'meter' });
  assert.deepEqual(plain(states), [{ freq: 1 }]);
  assert.deepEqual(plain(msgs), [{ type: 'poke', v: 2 }]);
  assert.deepEqual(plain(fed), [{ type: 'meter' }]);
  await eng.start();
  assert.equal(b.log.contexts.length, 0, 'no sound inside the plug-in');
});
