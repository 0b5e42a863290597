// Orvale.preview: the series' preview sound for a page opened in an ordinary
// browser. The product's processor runs as an audio worklet fed by a drum loop,
// pink noise, an audio file or the live input. Inside the plug-in the host makes
// the sound and the same call returns a silent stand-in.
(() => {
  'use strict';

  const Orvale = window.Orvale = window.Orvale || {};

  // ---- built-in sounds ----

  function pinkNoise(ctx) {
    const sr = ctx.sampleRate, frames = 8 * sr;
    const buf = ctx.createBuffer(2, frames, sr);
    for (let c = 0; c < 2; c++) {
      const d = buf.getChannelData(c);
      let b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
      for (let i = 0; i < d.length; i++) {
        const w = Math.random() * 2 - 1;
        b0 = 0.99886 * b0 + 0.0555179 * w;
        b1 = 0.99332 * b1 + 0.0750759 * w;
        b2 = 0.969 * b2 + 0.153852 * w;
        b3 = 0.8665 * b3 + 0.3104856 * w;
        b4 = 0.55 * b4 + 0.5329522 * w;
        b5 = -0.7616 * b5 - 0.016898 * w;
        const s = b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w;
        b6 = 0.115926 * w;
        d[i] = s;
        sum += s * s;
      }
      const rms = Math.sqrt(sum / d.length);
      const g = rms > 0 ? Math.pow(10, -18 / 20) / rms : 0;
      for (let i = 0; i < d.length; i++) d[i] *= g;
    }
    return buf;
  }

  // Two bars at 104 BPM, the same at every build for a given rate.
  function drumLoop(ctx) {
    const sr = ctx.sampleRate, beat = 60 / 104;
    const length = Math.round(8 * beat * sr);
    const buf = ctx.createBuffer(2, length, sr);
    const L = buf.getChannelData(0), R = buf.getChannelData(1);

    // The series' generator, in double precision as script numbers go (not exact integers).
    let seed = 7;
    function draw() {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed / 0x3fffffff - 1;
    }

    function place(time, dur, pan, sound) {
      const start = Math.round(time * sr), count = Math.round(dur * sr);
      const gl = Math.min(1, 1 - pan), gr = Math.min(1, 1 + pan);
      for (let i = 0; i < count; i++) {
        const at = start + i;
        if (at >= length) break;
        const v = sound(i / sr);
        L[at] += v * gl;
        R[at] += v * gr;
      }
    }

    function kick(t) {
      let v = Math.sin(2 * Math.PI * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95;
      if (t < 0.004) v += 0.3 * draw();
      return v;
    }
    function snare(t) {
      return draw() * 0.5 * Math.exp(-t / 0.085) + Math.sin(2 * Math.PI * 190 * t) * 0.4 * Math.exp(-t / 0.05);
    }
    let prevHat = 0;
    function hat(A) {
      return (t) => {
        const r = draw(), d = r - prevHat;
        prevHat = r;
        return d * A * Math.exp(-t / 0.028);
      };
    }
    function bass(f) {
      return (t) => (Math.sin(2 * Math.PI * f * t) + 0.3 * Math.sin(4 * Math.PI * f * t) + 0.12 * Math.sin(6 * Math.PI * f * t)) *
        0.3 * Math.min(1, t / 0.006) * (0.45 + 0.55 * Math.exp(-t / 0.25)) * Math.min(1, (2 * beat - 0.02 - t) / 0.02);
    }

    [0, 1.5, 2, 4, 5.5, 6, 6.75].forEach((b) => { place(b * beat, 0.6, 0, kick); });
    [1, 3, 5, 7].forEach((b) => { place(b * beat, 0.4, 0.1, snare); });
    place(7.5 * beat, 0.3, -0.1, (t) => 0.5 * snare(t));
    for (let h = 0; h < 16; h++) {
      const odd = h % 2 === 1;
      place(h * 0.5 * beat, 0.15, odd ? 0.35 : -0.35, hat(odd ? 0.2 : 0.11));
    }
    [[0, 55], [2, 55], [4, 65.41], [6, 49]].forEach((n) => { place(n[0] * beat, 2 * beat - 0.02, 0, bass(n[1])); });

    let peak = 0;
    for (let i = 0; i < length; i++) peak = Math.max(peak, Math.abs(L[i]), Math.abs(R[i]));
    const g = peak > 0 ? 0.7 / peak : 0;
    for (let i = 0; i < length; i++) { L[i] *= g; R[i] *= g; }
    return buf;
  }

  Orvale.sounds = { pinkNoise: pinkNoise, drumLoop: drumLoop };

  // ---- the preview engine ----

  function monitorGain(v) {
    v = Number(v);
    return !(v > -60) ? 0 : Math.pow(10, v / 20);
  }

  function errorText(e) {
    return e && e.message ? String(e.message) : String(e);
  }

  function hostedEngine(o) {
    const eng = {
      host: true,
      ctx: { sampleRate: 48000, currentTime: 0, state: 'running' },
      node: {},
      mon: null,
      src: null,
      playing: false,
      buffers: {},
      post: (m) => {
        if (m && m.type === 'state') {
          if (typeof eng.onState === 'function') eng.onState(m.state);
        } else if (m && typeof m === 'object' && typeof window.KQHost.msg === 'function') {
          window.KQHost.msg(m);
        }
      },
      feed: (d) => { if (typeof o.onMessage === 'function') o.onMessage(d); },
      ensure: () => Promise.resolve(),
      start: () => Promise.resolve(),
      stop: () => {},
      loadFile: () => Promise.resolve()
    };
    setTimeout(() => { if (typeof o.onReady === 'function') o.onReady(eng); }, 0);
    return eng;
  }

  Orvale.preview = (o) => {
    o = o || {};
    if (window.KQHost && window.KQHost.active) return hostedEngine(o);

    const els = o.els || {};
    const eng = {
      ctx: null, node: null, mon: null, src: null, sideSrc: null, stream: null,
      file: null, fileName: '', playing: false, buffers: {}, sideIn: null
    };
    let building = null;  // the graph being made; every caller waits for the same one
    let starting = Promise.resolve();  // starts run one after the other

    function status(text) { if (els.status) els.status.textContent = text; }

    function playButton(on) {
      if (!els.play) return;
      els.play.textContent = on ? 'Stop' : 'Play';
      els.play.classList.toggle('on', on);
    }

    function queryRate() {
      try { return Number(new URLSearchParams(window.location.search).get('rate')); } catch (e) { return NaN; }
    }

    function build() {
      const rate = queryRate();
      const opts = { latencyHint: 'interactive' };
      if (rate >= 8000 && rate <= 192000) opts.sampleRate = rate;
      const Ctx = window.AudioContext || window.webkitAudioContext;
      const ctx = new Ctx(opts);
      const url = 'data:application/javascript;charset=utf-8,' + encodeURIComponent(o.code);
      return ctx.audioWorklet.addModule(url).then(() => {
        const inputs = o.inputs === 2 ? 2 : 1;
        const node = new AudioWorkletNode(ctx, o.name, {
          numberOfInputs: inputs, numberOfOutputs: 1, outputChannelCount: [2],
          channelCount: 2, channelCountMode: 'explicit'
        });
        if (inputs === 2) {
          eng.sideIn = ctx.createGain();
          eng.sideIn.connect(node, 0, 1);
        }
        const mon = ctx.createGain();
        mon.gain.value = monitorGain(els.monitor ? els.monitor.value : 0);
        node.connect(mon);
        mon.connect(ctx.destination);
        node.port.onmessage = (e) => { if (typeof o.onMessage === 'function') o.onMessage(e.data); };
        eng.ctx = ctx;
        eng.node = node;
        eng.mon = mon;
        if (typeof o.onReady === 'function') o.onReady(eng);
      }, (err) => {
        // A context that never got its processor is closed, so a retry starts clean.
        try { ctx.close(); } catch (e) { /* already closed */ }
        throw err;
      });
    }

    function ensure() {
      if (eng.ctx) return Promise.resolve();
      if (!building) {
        building = Promise.resolve().then(build);
        building.catch(() => { building = null; });
      }
      return building;
    }

    function post(message, transfer) {
      if (eng.node && eng.node.port) eng.node.port.postMessage(message, transfer || []);
    }

    function stop() {
      [eng.src, eng.sideSrc].forEach((s) => {
        if (!s) return;
        try { s.disconnect(); } catch (e) { /* not connected */ }
        try { if (typeof s.stop === 'function') s.stop(); } catch (e) { /* already stopped */ }
      });
      eng.src = null;
      eng.sideSrc = null;
      if (eng.stream) {
        eng.stream.getTracks().forEach((t) => { t.stop(); });
        eng.stream = null;
      }
      eng.playing = false;
      post({ type: 'host', playing: false });
      playButton(false);
    }

    function selectedText() {
      const s = els.source;
      const opt = s && s.options && s.selectedIndex >= 0 ? s.options[s.selectedIndex] : null;
      return opt ? opt.text : '';
    }

    function isCustom(v) {
      return !!(o.custom && Object.prototype.hasOwnProperty.call(o.custom, v) && typeof o.custom[v] === 'function');
    }

    function startNow() {
      let label;
      return ensure().then(() => {
        const v = els.source ? els.source.value : 'loop';
        const ctx = eng.ctx;
        return ctx.resume().then(() => {
          stop();
          if (v === 'input') {
            if (els.monitor) els.monitor.value = -60;
            eng.mon.gain.value = 0;
            label = 'Live input \u00b7 monitor muted';
            return navigator.mediaDevices.getUserMedia({
              audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false }
            }).then((stream) => {
              eng.stream = stream;
              eng.src = ctx.createMediaStreamSource(stream);
              return true;
            });
          }
          if (v === 'file' && !eng.file) {
            if (els.file) els.file.click();
            return false;
          }
          let main, side = null;
          if (isCustom(v)) {
            if (!eng.buffers[v]) eng.buffers[v] = o.custom[v](ctx);
            main = eng.buffers[v].main;
            side = eng.buffers[v].side || null;
            label = selectedText();
          } else if (v === 'file') {
            main = eng.file;
            label = eng.fileName;
          } else if (v === 'pink') {
            main = eng.buffers.pink = eng.buffers.pink || pinkNoise(ctx);
            label = 'Pink noise';
          } else {
            main = eng.buffers.loop = eng.buffers.loop || drumLoop(ctx);
            label = 'Drum loop';
          }
          const when = ctx.currentTime + 0.05;
          const src = ctx.createBufferSource();
          src.buffer = main;
          src.loop = true;
          src.start(when);
          eng.src = src;
          if (side && eng.sideIn) {
            const ss = ctx.createBufferSource();
            ss.buffer = side;
            ss.loop = true;
            ss.connect(eng.sideIn);
            ss.start(when);
            eng.sideSrc = ss;
          }
          return true;
        }).then((playing) => {
          if (!playing) return;
          eng.src.connect(eng.node);
          if (typeof o.tap === 'function') o.tap(eng);
          eng.playing = true;
          post({ type: 'host', playing: true, ppq: 0 });
          playButton(true);
          status(label + ' \u00b7 ' + (ctx.sampleRate / 1000).toFixed(1) + ' kHz');
        });
      }).catch((err) => {
        stop();
        status('Audio could not start: ' + errorText(err));
      });
    }

    // A start asked for while another is under way waits for it, so there is
    // only ever one context, one node and one playing source.
    function start() {
      const run = starting.then(startNow, startNow);
      starting = run;
      return run;
    }

    function loadFile(file) {
      return ensure().then(() => {
        status('Reading ' + file.name + '\u2026');
        return file.arrayBuffer();
      }).then((bytes) => {
        return eng.ctx.decodeAudioData(bytes);
      }).then((decoded) => {
        eng.file = decoded;
        eng.fileName = file.name;
        if (els.source) els.source.value = 'file';
        return start();
      }).catch(() => {
        status('That file could not be read as audio');
      });
    }

    eng.ensure = ensure;
    eng.post = post;
    eng.start = start;
    eng.stop = stop;
    eng.loadFile = loadFile;

    if (els.play) {
      els.play.addEventListener('click', () => {
        if (eng.playing) { stop(); status('Audio idle'); }
        else start();
      });
    }
    if (els.source) {
      els.source.addEventListener('change', () => {
        if (els.source.value === 'file') { if (els.file) els.file.click(); }
        else if (eng.playing) start();
      });
    }
    if (els.file) {
      els.file.addEventListener('change', () => {
        const f = els.file.files && els.file.files[0];
        if (f) loadFile(f);
        els.file.value = '';
      });
    }
    if (els.monitor) {
      els.monitor.addEventListener('input', () => {
        if (eng.mon) eng.mon.gain.setTargetAtTime(monitorGain(els.monitor.value), eng.ctx.currentTime, 0.02);
      });
    }

    return eng;
  };
})();
