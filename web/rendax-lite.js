// The auto filter's face: five controls on the Lite chassis, the live values
// from the engine, the Note period and the tide-mill scene. The water in each
// opening of the gate is that channel's cutoff, the moon and the mill wheel
// follow the LFO.
(function () {
  'use strict';

  var HOST = !!(window.KQHost && window.KQHost.active);
  var NOTES = ['4 bars', '2 bars', '1 bar', '1/2', '1/4', '1/8', '1/8 T', '1/16'];
  var KEYS = ['b4', 'b2', 'b1', 'n2', 'n4', 'n8', 'n8t', 'n16'];
  var BEATS = [16, 8, 4, 2, 1, 0.5, 1 / 3, 0.25];
  var PREVIEW_BPM = 104;

  function fmtHz(v) {
    if (v < 1000) return Math.round(v) + ' Hz';
    if (v < 10000) return (v / 1000).toFixed(2) + ' kHz';
    return (v / 1000).toFixed(1) + ' kHz';
  }
  function fmtT(v) {
    return v < 1000 ? Math.round(v) + ' ms' : (v / 1000).toFixed(2) + ' s';
  }
  function lim(v, a, b) {
    return Math.min(b, Math.max(a, v));
  }
  function num(x, d) {
    return typeof x === 'number' && isFinite(x) ? x : d === undefined ? 0 : d;
  }

  var song = { bpm: PREVIEW_BPM };
  var live = { inPk: 0, outPk: 0, cutL: 0, cutR: 0, lfoL: 0, ph: 0, n: 0, rate: 0, at: 0, seen: false };
  var shown = { l: 0, r: 0, lfo: 0, turn: 0 };
  var preview = null; // the browser preview's engine, once it exists

  function fresh() {
    return live.seen && performance.now() - live.at < 400;
  }

  var K = window.KQLite.init({
    id: 'rendax-lite',
    name: 'Auto Filter',
    tagline: 'Tide filter \u00b7 Lite',
    preview: 'Preview',
    full: 'Orvale Auto Filter: five types, three circuits, seven LFO shapes, envelope, key',
    params: [
      { id: 'freq', label: 'Frequency', min: 20, max: 20000, def: 900, log: true, fmt: fmtHz },
      { id: 'res', label: 'Resonance', min: 0, max: 100, def: 35, fmt: function (v) { return Math.round(v) + ' %'; } },
      { id: 'depth', label: 'Depth', min: 0, max: 5, def: 2, fmt: function (v) { return v.toFixed(1) + ' oct'; } },
      { id: 'div', label: 'Note', choices: NOTES, def: 4 },
      { id: 'mix', label: 'Mix', min: 0, max: 100, def: 100, fmt: function (v) { return Math.round(v) + ' %'; } }
    ],
    onChange: function () {
      push();
      paintPeriod();
    },
    onState: fromHost
  });
  var V = K.v;

  function noteIndex() {
    return lim(Math.round(num(V.div, 4)), 0, 7);
  }
  function bypassed() {
    return V.bypass === 1;
  }

  function take(x) {
    live.inPk = Math.max(live.inPk, num(x.inPk));
    live.outPk = Math.max(live.outPk, num(x.outPk));
    live.cutL = lim(num(x.cutL, V.freq), 10, 30000);
    live.cutR = lim(num(x.cutR, V.freq), 10, 30000);
    live.lfoL = lim(num(x.lfoL), -1, 1);
    live.ph = lim(num(x.lfoPh), 0, 1);
    live.n = num(x.lfoN) | 0;
    live.rate = num(x.rate);
    live.at = performance.now();
    live.seen = true;
  }

  function fromHost(d) {
    if (num(d.bpm) > 1) song.bpm = d.bpm;
    var x = d.x;
    // A silent engine reports live false: the scene then comes to rest.
    if (x && typeof x === 'object' && x.type === 'meter' && x.live) take(x);
  }

  // The full engine's settings with the Lite's fixed choices, as the plug-in runs them.
  function settings() {
    return {
      freq: V.freq, res: V.res, depth: V.depth, mix: V.mix,
      drive: 0, type: 'lp', slope: 's24', circuit: 'clean', rate: 0.25, sync: true, tempo: song.bpm,
      div: KEYS[noteIndex()], shape: 'sine', phase: 30, amount: 0, attack: 5, release: 150, sens: 0,
      key: false, out: -3, bypass: bypassed()
    };
  }

  function push() {
    if (HOST || !preview) return;
    preview.post({ type: 'state', state: settings() });
    preview.post({ type: 'host', bpm: song.bpm });
  }

  // Note period, under the Note choice.
  var noteSelect = document.querySelector('.litePlate select');
  var period = null;
  if (noteSelect && noteSelect.parentNode) period = noteSelect.parentNode.appendChild(document.createElement('small'));

  function paintPeriod() {
    if (!period) return;
    var ms = live.rate > 0 && fresh() ? 1000 / live.rate : 60000 / song.bpm * BEATS[noteIndex()];
    var text = fmtT(ms);
    if (period.textContent !== text) period.textContent = text;
  }

  // ---- Scene ----
  var canvas = document.getElementById('scene');
  var app = document.getElementById('app');
  var meterIn = document.getElementById('mIn');
  var meterOut = document.getElementById('mOut');
  var ctx = canvas ? canvas.getContext('2d') : null;
  var W = 0;
  var H = 0;
  var ratio = 1;
  var still = null;
  var clock = 0;
  var lastFrame = null;
  var G = null; // geometry of the current size

  // The layout size, not the scaled box: the pixel ratio carries the zoom.
  function sizeScene() {
    if (!canvas) return;
    var z = Number(app && app.style.zoom) || 1;
    var w = canvas.clientWidth;
    var h = canvas.clientHeight;
    if (w < 60 || h < 60) {
      W = 0;
      return;
    }
    ratio = Math.min(2.5, (window.devicePixelRatio || 1) * z);
    W = w;
    H = h;
    canvas.width = Math.round(W * ratio);
    canvas.height = Math.round(H * ratio);
    still = null;
    geometry();
  }

  function geometry() {
    var cx = Math.round(W / 2);
    var x0 = cx - 168;
    var x1 = cx + 168;
    G = {
      x0: x0, x1: x1,
      open: [[x0 + 40, x0 + 130], [x1 - 130, x1 - 40]],
      top: 88, sill: H - 30, wall: 72, sea: 176,
      wheel: { x: x1 + 68, y: H - 44, r: 36 },
      mill: { l: x1 + 116, r: W - 30, top: 118, ridge: 80 },
      moon: 160
    };
  }

  // 20 Hz at the sill, 20 kHz under the lintel, each decade a third of the height.
  function levelY(f) {
    return G.sill - lim(Math.log(f / 20) / Math.log(1000), 0, 1) * (G.sill - G.top);
  }

  function vgrad(c, y0, y1, stops) {
    var g = c.createLinearGradient(0, y0, 0, y1);
    stops.forEach(function (s) { g.addColorStop(s[0], s[1]); });
    return g;
  }

  function buildStill() {
    still = document.createElement('canvas');
    still.width = canvas.width;
    still.height = canvas.height;
    var c = still.getContext('2d');
    c.setTransform(ratio, 0, 0, ratio, 0, 0);
    var x0 = G.x0;
    var x1 = G.x1;
    var sill = G.sill;
    var sea = G.sea;
    var x;
    var y;

    c.fillStyle = vgrad(c, 0, sea, [[0, '#070b14'], [0.7, '#132033'], [1, '#22344a']]);
    c.fillRect(0, 0, W, sea);

    c.beginPath();
    c.moveTo(0, sea);
    for (x = 0; x < W + 10; x += 10) {
      var sx = Math.min(x, W);
      c.lineTo(sx, sea - 8 - 5 * Math.sin(sx / 70 + 1.2) - 3 * Math.sin(sx / 23));
    }
    c.lineTo(W, sea);
    c.closePath();
    c.fillStyle = '#121b26';
    c.fill();

    c.fillStyle = vgrad(c, sea, H, [[0, '#1b2b3b'], [1, '#070c12']]);
    c.fillRect(0, sea, W, H - sea);

    var m = G.mill;
    if (m.r > m.l) {
      c.fillStyle = vgrad(c, m.top, sill + 4, [[0, '#4a4a4c'], [1, '#2a2b2e']]);
      c.fillRect(m.l, m.top, m.r - m.l, sill + 4 - m.top);
      c.beginPath();
      c.moveTo(m.l - 8, m.top);
      c.lineTo((m.l + m.r) / 2, m.ridge);
      c.lineTo(m.r + 8, m.top);
      c.closePath();
      c.fillStyle = '#20252c';
      c.fill();
      c.lineWidth = 1;
      c.strokeStyle = 'rgba(200,214,226,.12)';
      c.stroke();
      c.fillStyle = 'rgba(0,0,0,.25)';
      for (y = m.top + 10; y <= sill; y += 10) c.fillRect(m.l, y, m.r - m.l, 1);
      [0.3, 0.7].forEach(function (share) {
        var wx = m.l + share * (m.r - m.l);
        c.beginPath();
        c.moveTo(wx - 8, m.top + 54);
        c.lineTo(wx - 8, m.top + 36);
        c.arc(wx, m.top + 36, 8, Math.PI, 0);
        c.lineTo(wx + 8, m.top + 54);
        c.closePath();
        c.fillStyle = '#0b0f14';
        c.fill();
        c.strokeStyle = 'rgba(200,214,226,.14)';
        c.stroke();
      });
    }

    c.fillStyle = vgrad(c, G.wall, sill + 4, [[0, '#6a6660'], [1, '#3a3834']]);
    c.fillRect(x0, G.wall, x1 - x0, sill + 4 - G.wall);
    c.save();
    c.beginPath();
    c.rect(x0, G.wall, x1 - x0, sill + 4 - G.wall);
    c.clip();
    c.fillStyle = 'rgba(0,0,0,.28)';
    for (var course = 0, cy = G.wall + 12; cy <= sill; cy += 12, course++) {
      c.fillRect(x0, cy, x1 - x0, 1);
      for (x = x0 + (course % 2 ? 14 : 0); x < x1; x += 28) c.fillRect(x, cy, 1, 12);
    }
    c.restore();

    G.open.forEach(function (o) {
      var w = o[1] - o[0];
      c.fillStyle = vgrad(c, G.top, sill, [[0, '#0a0e13'], [1, '#121a22']]);
      c.fillRect(o[0], G.top, w, sill - G.top);
      c.fillStyle = 'rgba(0,0,0,.5)';
      c.fillRect(o[0], G.top, w, 3);
      c.lineWidth = 1;
      c.strokeStyle = 'rgba(214,206,190,.16)';
      c.strokeRect(o[0] - 0.5, G.top - 0.5, w + 1, sill - G.top + 1);
    });

    c.fillStyle = '#7d786f';
    c.fillRect(x0 - 6, G.wall - 6, x1 - x0 + 12, 6);
    c.fillStyle = 'rgba(0,0,0,.4)';
    c.fillRect(x0 - 6, G.wall, x1 - x0 + 12, 1);

    var mid = (G.open[0][1] + G.open[1][0]) / 2;
    c.fillStyle = '#2b2620';
    c.fillRect(mid - 30, 40, 5, G.wall - 6 - 40);
    c.fillRect(mid + 25, 40, 5, G.wall - 6 - 40);
    c.fillRect(mid - 34, 36, 68, 5);

    c.fillStyle = 'rgba(232,224,206,.32)';
    [100, 1000, 10000].forEach(function (f) {
      var ny = Math.round(levelY(f));
      c.fillRect(G.open[0][0] - 9, ny, 6, 1);
      c.fillRect(G.open[1][1] + 3, ny, 6, 1);
    });
  }

  function dbT(v) {
    return lim((20 * Math.log10(Math.max(v, 1e-6)) + 54) / 54, 0, 1);
  }

  function draw() {
    var c = ctx;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, canvas.width, canvas.height);
    c.drawImage(still, 0, 0);
    c.setTransform(ratio, 0, 0, ratio, 0, 0);

    var mixShare = 0.45 + 0.55 * V.mix / 100;
    var wet = mixShare * (bypassed() ? 0.4 : 1);
    var lfo = shown.lfo;
    var sea = G.sea;
    var sill = G.sill;
    var i;
    var x;

    // Moon
    var mx = G.moon;
    var my = 78 - 26 * lfo;
    var halo = c.createRadialGradient(mx, my, 15, mx, my, 48);
    halo.addColorStop(0, 'rgba(206,224,236,.16)');
    halo.addColorStop(1, 'rgba(206,224,236,0)');
    c.fillStyle = halo;
    c.beginPath();
    c.arc(mx, my, 48, 0, 2 * Math.PI);
    c.fill();
    var disc = c.createRadialGradient(mx - 5, my - 5, 2, mx, my, 15);
    disc.addColorStop(0, '#f2f1e8');
    disc.addColorStop(1, '#c9cdc8');
    c.fillStyle = disc;
    c.beginPath();
    c.arc(mx, my, 15, 0, 2 * Math.PI);
    c.fill();
    c.fillStyle = 'rgba(120,128,130,.22)';
    [[-4, -3, 3.2], [5, 2, 2.4], [-1, 6, 1.8]].forEach(function (k) {
      c.beginPath();
      c.arc(mx + k[0], my + k[1], k[2], 0, 2 * Math.PI);
      c.fill();
    });

    // The moon's path and the swells on the estuary, left of the dam
    var right = G.x0 - 4;
    c.save();
    c.beginPath();
    c.rect(0, sea + 2, Math.max(0, right), H - sea - 2);
    c.clip();
    for (i = 0; i < 14; i++) {
      var sw = 10 + 3.2 * i + 6 * Math.sin(1.7 * clock + 1.3 * i);
      var scx = mx + 7 * Math.sin(0.9 * clock + 2.1 * i) + 3 * lfo;
      c.fillStyle = 'rgba(214,230,238,' + (0.2 * wet * (1 - i / 16)).toFixed(4) + ')';
      c.fillRect(scx - sw / 2, sea + 6 + 8 * i, sw, 1);
    }
    c.strokeStyle = 'rgba(150,186,204,.10)';
    c.lineWidth = 1;
    for (i = 0; i < 4; i++) {
      var y = sea + 18 + 24 * i - 4 * lfo;
      c.beginPath();
      for (x = 0; x <= right; x += 6) {
        var yy = y + 2 * Math.sin(x / 40 + clock * (0.8 + 0.2 * i) + i);
        if (x === 0) c.moveTo(x, yy);
        else c.lineTo(x, yy);
      }
      c.stroke();
    }
    c.restore();

    // Water marks: high and low water from Depth, the set level from Frequency
    var hi = levelY(V.freq * Math.pow(2, V.depth));
    var lo = levelY(V.freq * Math.pow(2, -V.depth));
    var set = levelY(V.freq);
    G.open.forEach(function (o) {
      c.fillStyle = 'rgba(239,217,168,.55)';
      [hi, lo].forEach(function (my2) {
        var ry = Math.round(my2);
        c.fillRect(o[0] - 9, ry, 6, 1.5);
        c.fillRect(o[1] + 3, ry, 6, 1.5);
      });
      c.fillStyle = 'rgba(239,217,168,.22)';
      c.fillRect(o[0] - 7, Math.round(hi), 1, lo - hi);
      c.fillRect(o[1] + 6, Math.round(hi), 1, lo - hi);
      c.fillStyle = 'rgba(169,208,226,.8)';
      c.fillRect(o[0] - 9, Math.round(set), 6, 1);
      c.fillRect(o[1] + 3, Math.round(set), 6, 1);
    });

    // The water standing in each opening
    var res = V.res / 100;
    var crest = 9 * res * res + 1;
    var lineAlpha = (0.45 + 0.4 * mixShare).toFixed(4);
    G.open.forEach(function (o, side) {
      var level = side ? shown.r : shown.l;
      var ow = o[1] - o[0];
      var wob = Math.sin(3.1 * clock + 1.7 * side) * (0.6 + 1.6 * res);
      var pts = [];
      for (x = o[0]; ; x += 3) {
        var px = Math.min(x, o[1]);
        var u = (px - o[0]) / ow;
        var q = (u - 0.5) * 3.2;
        pts.push([px, level - crest * Math.exp(-q * q) + wob * Math.sin(2 * Math.PI * u + 2 * clock)]);
        if (px >= o[1]) break;
      }
      c.save();
      c.beginPath();
      c.rect(o[0], G.top + 3, ow, sill - G.top - 3);
      c.clip();
      c.beginPath();
      c.moveTo(o[0], sill + 2);
      pts.forEach(function (p) { c.lineTo(p[0], p[1]); });
      c.lineTo(o[1], sill + 2);
      c.closePath();
      c.fillStyle = vgrad(c, level - crest, sill,
        [[0, 'rgba(70,128,150,.95)'], [0.25, 'rgba(30,70,92,.95)'], [1, 'rgba(10,26,38,1)']]);
      c.fill();
      c.beginPath();
      pts.forEach(function (p, k) {
        if (k) c.lineTo(p[0], p[1]);
        else c.moveTo(p[0], p[1]);
      });
      c.lineWidth = 1.2;
      c.strokeStyle = 'rgba(196,226,238,' + lineAlpha + ')';
      c.stroke();
      c.restore();
    });

    // Outflow under the dam, out to the wheel
    var ox = G.x0 - 4;
    c.fillStyle = vgrad(c, sill + 4, H, [[0, 'rgba(30,58,76,.95)'], [1, 'rgba(6,12,18,1)']]);
    c.fillRect(ox, sill + 4, W - ox, H - sill - 4);
    c.fillStyle = 'rgba(196,226,238,' + (0.18 + 0.2 * wet).toFixed(4) + ')';
    c.fillRect(ox, sill + 4, W - ox, 1);

    // Mill wheel: one paddle, an eighth of a turn, per LFO cycle
    var wh = G.wheel;
    c.save();
    c.beginPath();
    c.rect(G.x1 + 4, 0, W - G.x1 - 4, sill + 5);
    c.clip();
    c.translate(wh.x, wh.y);
    c.rotate(shown.turn * 2 * Math.PI / 8);
    c.lineWidth = 4;
    c.strokeStyle = '#3a3128';
    c.beginPath();
    c.arc(0, 0, wh.r, 0, 2 * Math.PI);
    c.stroke();
    c.lineWidth = 2;
    c.strokeStyle = '#4a3f33';
    c.beginPath();
    c.arc(0, 0, 0.55 * wh.r, 0, 2 * Math.PI);
    c.stroke();
    c.lineWidth = 3;
    c.strokeStyle = '#52463a';
    c.beginPath();
    for (i = 0; i < 8; i++) {
      var pa = i * Math.PI / 4;
      c.moveTo(Math.cos(pa) * 4, Math.sin(pa) * 4);
      c.lineTo(Math.cos(pa) * 42, Math.sin(pa) * 42);
    }
    c.stroke();
    c.fillStyle = '#2a241d';
    c.beginPath();
    c.arc(0, 0, 5, 0, 2 * Math.PI);
    c.fill();
    c.restore();

    // Readouts
    var cut = fresh() ? Math.sqrt(live.cutL * live.cutR) : V.freq;
    c.font = '500 10px Montserrat, -apple-system, sans-serif';
    c.textBaseline = 'top';
    c.textAlign = 'left';
    c.fillStyle = 'rgba(230,236,240,.8)';
    c.fillText(NOTES[noteIndex()] + '  \u00b7  ' + fmtHz(cut), 18, 16);
    c.textAlign = 'right';
    c.fillStyle = 'rgba(169,182,192,.72)';
    c.fillText(Math.round(song.bpm * 10) / 10 + ' BPM' + (HOST ? '' : ' \u00b7 preview'), W - 18, 16);
  }

  function step(target, value, k) {
    return value === 0 ? target : value + k * (target - value);
  }

  function frame() {
    var now = performance.now();
    var dt = lastFrame === null ? 0 : lim((now - lastFrame) / 1000, 0, 0.1);
    lastFrame = now;
    clock += dt;
    window.requestAnimationFrame(frame);

    if (!W) {
      sizeScene();
      return;
    }
    if (!still) buildStill();

    K.meter(meterIn, dbT(live.inPk));
    K.meter(meterOut, dbT(live.outPk));
    var fall = Math.pow(0.03, dt);
    live.inPk *= fall;
    live.outPk *= fall;

    var on = fresh();
    var k = 1 - Math.exp(-dt / 0.03);
    shown.l = step(levelY(on ? live.cutL : V.freq), shown.l, k);
    shown.r = step(levelY(on ? live.cutR : V.freq), shown.r, k);
    shown.lfo += k * ((on ? live.lfoL : 0) - shown.lfo);
    if (on) shown.turn = live.n + live.ph;

    draw();
    paintPeriod();
  }

  if (canvas && ctx) {
    window.addEventListener('resize', sizeScene);
    window.addEventListener('kqwindow', sizeScene);
  }

  // Browser preview: outside the host the page makes its own sound, the script
  // filter in an audio worklet fed by the foot's play and source controls.
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function previewCode() {
    return 'const B=(' + orvaleWorkletBase.toString() + ')();const M=(' + orvaleRendaxMath.toString() +
      ')();(' + orvaleRendaxWorklet.toString() + ')(B,M);';
  }

  function wirePreview() {
    var foot = document.querySelector('.liteFoot');
    if (!foot) return;
    var left = el('span', 'left');
    var controls = left.appendChild(el('span', 'litePreview'));
    var play = controls.appendChild(el('button', 'liteBtn', 'Play'));
    play.id = 'play';
    play.type = 'button';
    var source = controls.appendChild(el('select'));
    source.id = 'source';
    source.setAttribute('aria-label', 'Sound to play');
    [['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file\u2026']].forEach(function (s) {
      var opt = source.appendChild(el('option', '', s[1]));
      opt.value = s[0];
    });
    var status = document.getElementById('liteStatus') || el('span');
    status.id = 'liteStatus';
    left.appendChild(status);
    foot.insertBefore(left, foot.firstChild);

    var file = foot.appendChild(el('input'));
    file.type = 'file';
    file.accept = 'audio/*';
    file.hidden = true;
    var monitor = foot.appendChild(el('input', 'mon'));
    monitor.type = 'range';
    monitor.min = '-60';
    monitor.max = '6';
    monitor.value = '0';
    monitor.hidden = true;
    monitor.setAttribute('aria-label', 'Monitor level');

    status.textContent = 'Preview \u00b7 loop at ' + PREVIEW_BPM + ' BPM';

    preview = window.Orvale.preview({
      code: previewCode(),
      name: 'orvale-rendax',
      els: { source: source, play: play, monitor: monitor, status: status, file: file },
      onReady: push,
      // The script frame's meters carry no live flag: each one is taken.
      onMessage: function (d) {
        if (d && typeof d === 'object' && d.type === 'meter') take(d);
      }
    });
  }

  if (!HOST && window.Orvale && typeof window.Orvale.preview === 'function' &&
      typeof orvaleWorkletBase === 'function' && typeof orvaleRendaxMath === 'function' &&
      typeof orvaleRendaxWorklet === 'function') {
    wirePreview();
  }

  push();
  paintPeriod();
  if (canvas && ctx) {
    sizeScene();
    window.requestAnimationFrame(frame);
  }
})();
