// The auto filter's face: five controls on the Lite chassis, the live values
// from the engine, the Note period and the tide-mill scene. The water in each
// opening of the gate is that channel's cutoff, the moon and the mill wheel
// follow the LFO.
(() => {
  'use strict';

  const HOST = !!(window.KQHost && window.KQHost.active);
  const NOTES = ['4 bars', '2 bars', '1 bar', '1/2', '1/4', '1/8', '1/8 T', '1/16'];
  const KEYS = ['b4', 'b2', 'b1', 'n2', 'n4', 'n8', 'n8t', 'n16'];
  const BEATS = [16, 8, 4, 2, 1, 0.5, 1 / 3, 0.25];
  const PREVIEW_BPM = 104;
  const PEAK_MAX = 1e9; // the engine frame silences any larger output sample
  const FONT = '500 10px Montserrat, -apple-system, sans-serif';
  // Device pixels a shape cut to a region keeps beyond it, so that no edge of the
  // cut, nor a narrower shape's other rasterising, reaches into the region.
  const SPARE = 8;

  function fmtHz(v) {
    if (v < 1000) return Math.round(v) + ' Hz';
    if (v < 10000) return (v / 1000).toFixed(2) + ' kHz';
    return (v / 1000).toFixed(1) + ' kHz';
  }
  function fmtT(v) {
    return v < 1000 ? Math.round(v) + ' ms' : (v / 1000).toFixed(2) + ' s';
  }
  // A tempo too large to round to a tenth is shown whole, never as Infinity.
  function fmtBpm(v) {
    const r = Math.round(v * 10) / 10;
    return (isFinite(r) ? r : Math.round(v)) + ' BPM';
  }
  function lim(v, a, b) {
    return Math.min(b, Math.max(a, v));
  }
  function num(x, d) {
    return typeof x === 'number' && isFinite(x) ? x : d === undefined ? 0 : d;
  }

  const song = { bpm: PREVIEW_BPM };
  const live = { inPk: 0, outPk: 0, cutL: 0, cutR: 0, lfoL: 0, ph: 0, n: 0, rate: 0, at: 0, seen: false };
  const shown = { l: 0, r: 0, lfo: 0, turn: 0 };
  let preview = null; // the browser preview's engine, once it exists

  function fresh() {
    return live.seen && performance.now() - live.at < 400;
  }

  const K = window.KQLite.init({
    id: 'rendax-lite',
    name: 'Auto Filter',
    tagline: 'Tide filter \u00b7 Lite',
    preview: 'Preview',
    full: 'Orvale Auto Filter: five types, three circuits, seven LFO shapes, envelope, key',
    params: [
      { id: 'freq', label: 'Frequency', min: 20, max: 20000, def: 900, log: true, fmt: fmtHz },
      { id: 'res', label: 'Resonance', min: 0, max: 100, def: 35, fmt: (v) => Math.round(v) + ' %' },
      { id: 'depth', label: 'Depth', min: 0, max: 5, def: 2, fmt: (v) => v.toFixed(1) + ' oct' },
      { id: 'div', label: 'Note', choices: NOTES, def: 4 },
      { id: 'mix', label: 'Mix', min: 0, max: 100, def: 100, fmt: (v) => Math.round(v) + ' %' }
    ],
    onChange: () => {
      push();
      paintPeriod();
    },
    onState: fromHost
  });
  const V = K.v;

  function noteIndex() {
    return lim(Math.round(num(V.div, 4)), 0, 7);
  }
  function bypassed() {
    return V.bypass === 1;
  }

  // Peaks are held until the frames let them fall; a hidden page draws no frames, so it
  // holds only the latest.
  function take(x) {
    const held = document.hidden ? 0 : 1;
    live.inPk = Math.max(held * live.inPk, lim(num(x.inPk), 0, PEAK_MAX));
    live.outPk = Math.max(held * live.outPk, lim(num(x.outPk), 0, PEAK_MAX));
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
    const x = d.x;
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
  const noteSelect = document.querySelector('.litePlate select');
  let period = null;
  if (noteSelect && noteSelect.parentNode) period = noteSelect.parentNode.appendChild(document.createElement('small'));

  function paintPeriod() {
    if (!period) return;
    let ms = live.rate > 0 && fresh() ? 1000 / live.rate : Infinity;
    // A rate too slow for a period of finite length counts as no rate.
    if (!isFinite(ms)) ms = 60000 / song.bpm * BEATS[noteIndex()];
    const text = fmtT(ms);
    if (period.textContent !== text) period.textContent = text;
  }

  // ---- Scene ----
  const canvas = document.getElementById('scene');
  const app = document.getElementById('app');
  const meterIn = document.getElementById('mIn');
  const meterOut = document.getElementById('mOut');
  const ctx = canvas ? canvas.getContext('2d') : null;
  let W = 0;
  let H = 0;
  let ratio = 1;
  let still = null;
  let drawn = null; // each part of the scene as the canvas shows it: its inputs and boxes
  const meterShown = [-1, -1];
  let clock = 0;
  let lastFrame = null;
  const RESUME_MS = 250;
  let G = null; // geometry of the current size
  // Text drawn before the page's fonts arrive is in a fallback face: each arrival
  // counts, so that the readouts are drawn again in the fonts.
  let fontsIn = 0;
  if (document.fonts && typeof document.fonts.addEventListener === 'function') {
    document.fonts.addEventListener('loadingdone', () => { fontsIn++; });
    document.fonts.ready.then(() => { fontsIn++; });
  }

  // The layout size, not the scaled box: the pixel ratio carries the zoom.
  function sizeScene() {
    if (!canvas) return;
    const z = Number(app && app.style.zoom) || 1;
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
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
    drawn = null;
    painted(false);
    geometry();
  }

  function geometry() {
    const cx = Math.round(W / 2);
    const x0 = cx - 168;
    const x1 = cx + 168;
    G = {
      x0: x0, x1: x1,
      open: [[x0 + 40, x0 + 130], [x1 - 130, x1 - 40]],
      top: 88, sill: H - 30, wall: 72, sea: 176,
      wheel: { x: x1 + 68, y: H - 44, r: 36 },
      mill: { l: x1 + 116, r: W - 30, top: 118, ridge: 80 },
      moon: 160
    };
  }

  // 20 Hz at the sill, 20 kHz under the lintel, each decade a third of the height;
  // anything below 20 Hz, and what is not a frequency, stands at the sill.
  function levelY(f) {
    const t = Math.log(f / 20) / Math.log(1000);
    return G.sill - (t > 0 ? Math.min(t, 1) : 0) * (G.sill - G.top);
  }

  function vgrad(c, y0, y1, stops) {
    const g = c.createLinearGradient(0, y0, 0, y1);
    stops.forEach((s) => { g.addColorStop(s[0], s[1]); });
    return g;
  }

  // The static layer: everything that changes only with the size, drawn once per size.
  function buildStill() {
    still = document.createElement('canvas');
    still.width = canvas.width;
    still.height = canvas.height;
    const c = still.getContext('2d');
    c.setTransform(ratio, 0, 0, ratio, 0, 0);
    paintSky(c);
    paintShore(c);
    paintSea(c);
    if (G.mill.r > G.mill.l) paintMill(c, G.mill);
    paintWall(c);
    G.open.forEach((o) => { paintOpening(c, o); });
    paintCoping(c);
    paintGateFrame(c);
    paintScale(c);
  }

  function paintSky(c) {
    c.fillStyle = vgrad(c, 0, G.sea, [[0, '#070b14'], [0.7, '#132033'], [1, '#22344a']]);
    c.fillRect(0, 0, W, G.sea);
  }

  // The far shore's low hills along the horizon.
  function paintShore(c) {
    const sea = G.sea;
    c.beginPath();
    c.moveTo(0, sea);
    for (let x = 0; x < W + 10; x += 10) {
      const sx = Math.min(x, W);
      c.lineTo(sx, sea - 8 - 5 * Math.sin(sx / 70 + 1.2) - 3 * Math.sin(sx / 23));
    }
    c.lineTo(W, sea);
    c.closePath();
    c.fillStyle = '#121b26';
    c.fill();
  }

  function paintSea(c) {
    c.fillStyle = vgrad(c, G.sea, H, [[0, '#1b2b3b'], [1, '#070c12']]);
    c.fillRect(0, G.sea, W, H - G.sea);
  }

  // The mill house right of the wheel: walls, roof, boarding and two windows.
  function paintMill(c, m) {
    const sill = G.sill;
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
    for (let y = m.top + 10; y <= sill; y += 10) c.fillRect(m.l, y, m.r - m.l, 1);
    [0.3, 0.7].forEach((share) => {
      const wx = m.l + share * (m.r - m.l);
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

  // The dam's face, its stone courses laid in a running bond.
  function paintWall(c) {
    const x0 = G.x0;
    const x1 = G.x1;
    const sill = G.sill;
    c.fillStyle = vgrad(c, G.wall, sill + 4, [[0, '#6a6660'], [1, '#3a3834']]);
    c.fillRect(x0, G.wall, x1 - x0, sill + 4 - G.wall);
    c.save();
    c.beginPath();
    c.rect(x0, G.wall, x1 - x0, sill + 4 - G.wall);
    c.clip();
    c.fillStyle = 'rgba(0,0,0,.28)';
    for (let course = 0, cy = G.wall + 12; cy <= sill; cy += 12, course++) {
      c.fillRect(x0, cy, x1 - x0, 1);
      for (let x = x0 + (course % 2 ? 14 : 0); x < x1; x += 28) c.fillRect(x, cy, 1, 12);
    }
    c.restore();
  }

  // One opening of the gate, empty: the water is drawn over it each frame.
  function paintOpening(c, o) {
    const sill = G.sill;
    const w = o[1] - o[0];
    c.fillStyle = vgrad(c, G.top, sill, [[0, '#0a0e13'], [1, '#121a22']]);
    c.fillRect(o[0], G.top, w, sill - G.top);
    c.fillStyle = 'rgba(0,0,0,.5)';
    c.fillRect(o[0], G.top, w, 3);
    c.lineWidth = 1;
    c.strokeStyle = 'rgba(214,206,190,.16)';
    c.strokeRect(o[0] - 0.5, G.top - 0.5, w + 1, sill - G.top + 1);
  }

  function paintCoping(c) {
    const x0 = G.x0;
    const x1 = G.x1;
    c.fillStyle = '#7d786f';
    c.fillRect(x0 - 6, G.wall - 6, x1 - x0 + 12, 6);
    c.fillStyle = 'rgba(0,0,0,.4)';
    c.fillRect(x0 - 6, G.wall, x1 - x0 + 12, 1);
  }

  // The frame over the pier between the openings.
  function paintGateFrame(c) {
    const mid = (G.open[0][1] + G.open[1][0]) / 2;
    c.fillStyle = '#2b2620';
    c.fillRect(mid - 30, 40, 5, G.wall - 6 - 40);
    c.fillRect(mid + 25, 40, 5, G.wall - 6 - 40);
    c.fillRect(mid - 34, 36, 68, 5);
  }

  // Ticks at 100 Hz, 1 kHz and 10 kHz beside both openings.
  function paintScale(c) {
    c.fillStyle = 'rgba(232,224,206,.32)';
    [100, 1000, 10000].forEach((f) => {
      const ny = Math.round(levelY(f));
      c.fillRect(G.open[0][0] - 9, ny, 6, 1);
      c.fillRect(G.open[1][1] + 3, ny, 6, 1);
    });
  }

  function dbT(v) {
    return lim((20 * Math.log10(Math.max(v, 1e-6)) + 54) / 54, 0, 1);
  }

  // What this frame shows: the values every part is drawn from, and the box each
  // part's pixels may cover (CSS pixels, with room for anti-aliasing).
  function pose() {
    const mixShare = 0.45 + 0.55 * V.mix / 100;
    const res = V.res / 100;
    const P = {
      mixShare: mixShare,
      wet: mixShare * (bypassed() ? 0.4 : 1),
      lfo: shown.lfo,
      my: 78 - 26 * shown.lfo,
      hi: levelY(V.freq * Math.pow(2, V.depth)),
      lo: levelY(V.freq * Math.pow(2, -V.depth)),
      set: levelY(V.freq),
      res: res,
      crest: 9 * res * res + 1,
      levels: [shown.l, shown.r],
      lineAlpha: (0.45 + 0.4 * mixShare).toFixed(4),
      // Turned by a whole paddle the wheel looks the same; a large turn would
      // lose its fraction in the rotation's single precision.
      turn: shown.turn - Math.floor(shown.turn),
      textL: NOTES[noteIndex()] + '  \u00b7  ' + fmtHz(fresh() ? Math.sqrt(live.cutL * live.cutR) : V.freq),
      textR: fmtBpm(song.bpm) + (HOST ? '' : ' \u00b7 preview')
    };
    const sill = G.sill;
    const wh = G.wheel;
    ctx.font = FONT;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'top';
    P.box = {
      moon: [G.moon - 49, P.my - 49, 98, 98],
      estuary: [0, G.sea + 2, Math.max(0, G.x0 - 4), Math.min(H, G.sea + 114) - G.sea - 2],
      marks: G.open.map((o) => {
        const y = Math.round(P.hi) - 1;
        const h = Math.round(P.lo) + 3 - y;
        return [[o[0] - 10, y, 8, h], [o[1] + 2, y, 8, h]];
      }),
      water: G.open.map((o) => [o[0], G.top + 3, o[1] - o[0], sill - G.top - 3]),
      outflow: [G.x0 - 4, sill + 4, W - G.x0 + 4, H - sill - 4],
      wheel: meet([wh.x - 45, wh.y - 45, 90, 90], [G.x1 + 4, 0, W - G.x1 - 4, sill + 5]),
      textL: textBox(P.textL, 18, false),
      textR: textBox(P.textR, W - 18, true)
    };
    return P;
  }

  // The box a readout's pixels cover, in the face the canvas has now (set
  // left-aligned from the top): the advance with room for anti-aliasing, and any
  // glyph reaching beyond it.
  function textBox(text, x, right) {
    const m = ctx.measureText(text);
    const a = right ? x - m.width : x;
    const l = Math.min(a - 1, a - num(m.actualBoundingBoxLeft) - 1);
    const r = Math.max(a + m.width + 2, a + num(m.actualBoundingBoxRight) + 1);
    const t = Math.min(14, 16 - num(m.actualBoundingBoxAscent) - 1);
    const b = Math.max(30, 16 + num(m.actualBoundingBoxDescent) + 1);
    return [l, t, r - l, b - t];
  }

  // The scene's parts: a part is drawn again when its inputs change. A water's
  // body changes with its level; its surface band moves with the clock too.
  function parts(P) {
    const B = P.box;
    const out = {
      moon: [P.my, B.moon],
      estuary: [clock + '|' + P.lfo + '|' + P.wet, B.estuary],
      marks: [P.hi + '|' + P.lo + '|' + P.set, B.marks[0].concat(B.marks[1])],
      outflow: [P.wet, B.outflow],
      wheel: [P.turn, B.wheel],
      // The box is part of the key: what a readout painted is cleared, in
      // whichever face it was painted.
      textL: [P.textL + '|' + B.textL + '|' + fontsIn, B.textL],
      textR: [P.textR + '|' + B.textR + '|' + fontsIn, B.textR]
    };
    G.open.forEach((o, side) => {
      const level = P.levels[side];
      const swing = 0.6 + 1.6 * P.res;
      const band = meet([o[0], level - P.crest - swing - 3, o[1] - o[0], P.crest + 2 * swing + 6], B.water[side]);
      out['body' + side] = [level + '|' + P.crest, B.water[side]];
      out['water' + side] = [level + '|' + P.crest + '|' + P.res + '|' + clock + '|' + P.lineAlpha, band];
    });
    Object.keys(out).forEach((k) => {
      const box = out[k][1];
      out[k] = { key: String(out[k][0]), boxes: !box ? [] : typeof box[0] === 'number' ? [box] : box };
    });
    return out;
  }

  // Device-pixel rectangles to draw again: everything at first, then the old and
  // new boxes of each part that changed, overlapping ones joined.
  function regions(P) {
    const now = parts(P);
    const out = [];
    if (!drawn) out.push([0, 0, canvas.width, canvas.height]);
    else {
      Object.keys(now).forEach((k) => {
        if (drawn[k].key === now[k].key) return;
        drawn[k].boxes.concat(now[k].boxes).forEach((b) => {
          const d = toDevice(b);
          if (d) out.push(d);
        });
      });
    }
    drawn = now;
    return joined(out);
  }

  function toDevice(b) {
    const x0 = Math.max(0, Math.floor(b[0] * ratio));
    const y0 = Math.max(0, Math.floor(b[1] * ratio));
    const x1 = Math.min(canvas.width, Math.ceil((b[0] + b[2]) * ratio));
    const y1 = Math.min(canvas.height, Math.ceil((b[1] + b[3]) * ratio));
    return x1 > x0 && y1 > y0 ? [x0, y0, x1 - x0, y1 - y0] : null;
  }

  function meets(a, b) {
    return !!a && !!b && a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
  }

  function meet(a, b) {
    const x = Math.max(a[0], b[0]);
    const y = Math.max(a[1], b[1]);
    const w = Math.min(a[0] + a[2], b[0] + b[2]) - x;
    const h = Math.min(a[1] + a[3], b[1] + b[3]) - y;
    return w > 0 && h > 0 ? [x, y, w, h] : null;
  }

  function joined(list) {
    const out = [];
    list.forEach((r) => {
      for (let i = 0; i < out.length; i++) {
        if (!meets(out[i], r)) continue;
        const x = Math.min(r[0], out[i][0]);
        const y = Math.min(r[1], out[i][1]);
        r = [x, y, Math.max(r[0] + r[2], out[i][0] + out[i][2]) - x, Math.max(r[1] + r[3], out[i][1] + out[i][3]) - y];
        out.splice(i, 1);
        i = -1;
      }
      out.push(r);
    });
    return out;
  }

  // One region: the static layer under it, then every part that reaches into it,
  // in the scene's order, clipped to it.
  function paintRegion(d, P) {
    const c = ctx;
    c.save();
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.beginPath();
    c.rect(d[0], d[1], d[2], d[3]);
    c.clip();
    c.clearRect(d[0], d[1], d[2], d[3]);
    c.drawImage(still, d[0], d[1], d[2], d[3], d[0], d[1], d[2], d[3]);
    c.setTransform(ratio, 0, 0, ratio, 0, 0);
    draw(P, [d[0] / ratio, d[1] / ratio, d[2] / ratio, d[3] / ratio], d);
    c.restore();
  }

  // The canvas covers its box once drawn: the box's blurred inset shadow would only
  // be painted again, unseen, under every pixel a frame changes.
  function painted(on) {
    const box = canvas && canvas.parentNode;
    if (box && box.classList && box.classList.contains('painted') !== on) box.classList.toggle('painted', on);
  }

  function showMeter(i, el, t) {
    if (meterShown[i] === t) return;
    meterShown[i] = t;
    K.meter(el, t);
  }

  // Draws the parts that reach into R (CSS pixels; d, the same in device pixels)
  // over the static layer already there, in the scene's order.
  function draw(P, R, d) {
    const c = ctx;
    const B = P.box;
    if (meets(R, B.moon)) drawMoon(c, P.my);
    if (meets(R, B.estuary)) drawEstuary(c, P.lfo, P.wet);
    G.open.forEach((o, side) => {
      if (meets(R, B.marks[side][0]) || meets(R, B.marks[side][1])) drawMarks(c, o, P);
    });
    // The body's fill ends below the region: nothing lower changes.
    const floor = Math.min(G.sill + 2, (d[1] + d[3] + SPARE) / ratio);
    G.open.forEach((o, side) => {
      if (meets(R, B.water[side])) drawWater(c, o, side, P, floor);
    });
    if (meets(R, B.outflow)) drawOutflow(c, P.wet, d);
    if (meets(R, B.wheel)) drawWheel(c, P.turn);
    drawReadouts(c, P, R);
  }

  function drawMoon(c, my) {
    const mx = G.moon;
    const halo = c.createRadialGradient(mx, my, 15, mx, my, 48);
    halo.addColorStop(0, 'rgba(206,224,236,.16)');
    halo.addColorStop(1, 'rgba(206,224,236,0)');
    c.fillStyle = halo;
    c.beginPath();
    c.arc(mx, my, 48, 0, 2 * Math.PI);
    c.fill();
    const disc = c.createRadialGradient(mx - 5, my - 5, 2, mx, my, 15);
    disc.addColorStop(0, '#f2f1e8');
    disc.addColorStop(1, '#c9cdc8');
    c.fillStyle = disc;
    c.beginPath();
    c.arc(mx, my, 15, 0, 2 * Math.PI);
    c.fill();
    c.fillStyle = 'rgba(120,128,130,.22)';
    [[-4, -3, 3.2], [5, 2, 2.4], [-1, 6, 1.8]].forEach((k) => {
      c.beginPath();
      c.arc(mx + k[0], my + k[1], k[2], 0, 2 * Math.PI);
      c.fill();
    });
  }

  // The estuary left of the dam: the moon's path on it and its swells.
  function drawEstuary(c, lfo, wet) {
    const sea = G.sea;
    const right = G.x0 - 4;
    c.save();
    c.beginPath();
    c.rect(0, sea + 2, Math.max(0, right), H - sea - 2);
    c.clip();
    drawMoonPath(c, lfo, wet);
    drawSwells(c, lfo, right);
    c.restore();
  }

  function drawMoonPath(c, lfo, wet) {
    const sea = G.sea;
    const mx = G.moon;
    for (let i = 0; i < 14; i++) {
      const sw = 10 + 3.2 * i + 6 * Math.sin(1.7 * clock + 1.3 * i);
      const scx = mx + 7 * Math.sin(0.9 * clock + 2.1 * i) + 3 * lfo;
      c.fillStyle = 'rgba(214,230,238,' + (0.2 * wet * (1 - i / 16)).toFixed(4) + ')';
      c.fillRect(scx - sw / 2, sea + 6 + 8 * i, sw, 1);
    }
  }

  function drawSwells(c, lfo, right) {
    const sea = G.sea;
    c.strokeStyle = 'rgba(150,186,204,.10)';
    c.lineWidth = 1;
    for (let i = 0; i < 4; i++) {
      const y = sea + 18 + 24 * i - 4 * lfo;
      c.beginPath();
      for (let x = 0; x <= right; x += 6) {
        const yy = y + 2 * Math.sin(x / 40 + clock * (0.8 + 0.2 * i) + i);
        if (x === 0) c.moveTo(x, yy);
        else c.lineTo(x, yy);
      }
      c.stroke();
    }
  }

  // Water marks beside an opening: high and low water from Depth, the set level from Frequency.
  function drawMarks(c, o, P) {
    const hi = P.hi;
    const lo = P.lo;
    c.fillStyle = 'rgba(239,217,168,.55)';
    drawMarkPair(c, o, hi);
    drawMarkPair(c, o, lo);
    c.fillStyle = 'rgba(239,217,168,.22)';
    c.fillRect(o[0] - 7, Math.round(hi), 1, lo - hi);
    c.fillRect(o[1] + 6, Math.round(hi), 1, lo - hi);
    c.fillStyle = 'rgba(169,208,226,.8)';
    c.fillRect(o[0] - 9, Math.round(P.set), 6, 1);
    c.fillRect(o[1] + 3, Math.round(P.set), 6, 1);
  }

  function drawMarkPair(c, o, y) {
    const ry = Math.round(y);
    c.fillRect(o[0] - 9, ry, 6, 1.5);
    c.fillRect(o[1] + 3, ry, 6, 1.5);
  }

  // The water standing in one opening, cut to the opening.
  function drawWater(c, o, side, P, floor) {
    const level = P.levels[side];
    const wob = Math.sin(3.1 * clock + 1.7 * side) * (0.6 + 1.6 * P.res);
    const pts = surfacePoints(o, level, P.crest, wob);
    c.save();
    c.beginPath();
    c.rect(o[0], G.top + 3, o[1] - o[0], G.sill - G.top - 3);
    c.clip();
    fillWaterBody(c, o, pts, floor, level - P.crest);
    strokeSurface(c, pts, P.lineAlpha);
    c.restore();
  }

  // The surface every 3 pixels across the opening: a crest in the middle that
  // grows with Resonance, and a wobble moving with the clock.
  function surfacePoints(o, level, crest, wob) {
    const ow = o[1] - o[0];
    const pts = [];
    for (let x = o[0]; ; x += 3) {
      const px = Math.min(x, o[1]);
      const u = (px - o[0]) / ow;
      const q = (u - 0.5) * 3.2;
      pts.push([px, level - crest * Math.exp(-q * q) + wob * Math.sin(2 * Math.PI * u + 2 * clock)]);
      if (px >= o[1]) break;
    }
    return pts;
  }

  function fillWaterBody(c, o, pts, floor, top) {
    c.beginPath();
    c.moveTo(o[0], floor);
    pts.forEach((p) => { c.lineTo(p[0], p[1]); });
    c.lineTo(o[1], floor);
    c.closePath();
    c.fillStyle = vgrad(c, top, G.sill,
      [[0, 'rgba(70,128,150,.95)'], [0.25, 'rgba(30,70,92,.95)'], [1, 'rgba(10,26,38,1)']]);
    c.fill();
  }

  function strokeSurface(c, pts, lineAlpha) {
    c.beginPath();
    pts.forEach((p, k) => {
      if (k) c.lineTo(p[0], p[1]);
      else c.moveTo(p[0], p[1]);
    });
    c.lineWidth = 1.2;
    c.strokeStyle = 'rgba(196,226,238,' + lineAlpha + ')';
    c.stroke();
  }

  // Outflow under the dam, out to the wheel: the region's share of it.
  function drawOutflow(c, wet, d) {
    const sill = G.sill;
    const ax = Math.max(G.x0 - 4, (d[0] - SPARE) / ratio);
    const bx = Math.min(W, (d[0] + d[2] + SPARE) / ratio);
    const ay = Math.max(sill + 4, (d[1] - SPARE) / ratio);
    const by = Math.min(H, (d[1] + d[3] + SPARE) / ratio);
    c.fillStyle = vgrad(c, sill + 4, H, [[0, 'rgba(30,58,76,.95)'], [1, 'rgba(6,12,18,1)']]);
    c.fillRect(ax, ay, bx - ax, by - ay);
    c.fillStyle = 'rgba(196,226,238,' + (0.18 + 0.2 * wet).toFixed(4) + ')';
    c.fillRect(ax, sill + 4, bx - ax, 1);
  }

  // Mill wheel: one paddle, an eighth of a turn, per LFO cycle
  function drawWheel(c, turn) {
    const wh = G.wheel;
    c.save();
    c.beginPath();
    c.rect(G.x1 + 4, 0, W - G.x1 - 4, G.sill + 5);
    c.clip();
    c.translate(wh.x, wh.y);
    c.rotate(turn * 2 * Math.PI / 8);
    strokeRing(c, wh.r, 4, '#3a3128');
    strokeRing(c, 0.55 * wh.r, 2, '#4a3f33');
    drawPaddles(c);
    c.fillStyle = '#2a241d';
    c.beginPath();
    c.arc(0, 0, 5, 0, 2 * Math.PI);
    c.fill();
    c.restore();
  }

  function strokeRing(c, r, width, colour) {
    c.lineWidth = width;
    c.strokeStyle = colour;
    c.beginPath();
    c.arc(0, 0, r, 0, 2 * Math.PI);
    c.stroke();
  }

  function drawPaddles(c) {
    c.lineWidth = 3;
    c.strokeStyle = '#52463a';
    c.beginPath();
    for (let i = 0; i < 8; i++) {
      const pa = i * Math.PI / 4;
      c.moveTo(Math.cos(pa) * 4, Math.sin(pa) * 4);
      c.lineTo(Math.cos(pa) * 42, Math.sin(pa) * 42);
    }
    c.stroke();
  }

  function drawReadouts(c, P, R) {
    c.font = FONT;
    c.textBaseline = 'top';
    if (meets(R, P.box.textL)) {
      c.textAlign = 'left';
      c.fillStyle = 'rgba(230,236,240,.8)';
      c.fillText(P.textL, 18, 16);
    }
    if (meets(R, P.box.textR)) {
      c.textAlign = 'right';
      c.fillStyle = 'rgba(169,182,192,.72)';
      c.fillText(P.textR, W - 18, 16);
    }
  }

  // A value not shown yet, or not a number, takes its target at once.
  function step(target, value, k) {
    return value === 0 || !isFinite(value) ? target : value + k * (target - value);
  }

  function frame() {
    const now = performance.now();
    // After a pause in the frames (the page hidden) the scene carries on from the values of
    // now: nothing eases in from what it showed before, and its clock goes on where it stopped.
    const resumed = lastFrame !== null && now - lastFrame > RESUME_MS;
    const dt = lastFrame === null || resumed ? 0 : lim((now - lastFrame) / 1000, 0, 0.1);
    lastFrame = now;
    clock += dt;
    window.requestAnimationFrame(frame);

    if (!W) {
      sizeScene();
      return;
    }
    if (!still) buildStill();

    showMeter(0, meterIn, dbT(live.inPk));
    showMeter(1, meterOut, dbT(live.outPk));
    const fall = Math.pow(0.03, dt);
    live.inPk *= fall;
    live.outPk *= fall;

    const on = fresh();
    const k = resumed ? 1 : 1 - Math.exp(-dt / 0.03);
    shown.l = step(levelY(on ? live.cutL : V.freq), shown.l, k);
    shown.r = step(levelY(on ? live.cutR : V.freq), shown.r, k);
    shown.lfo += k * ((on ? live.lfoL : 0) - shown.lfo);
    if (on) shown.turn = live.n + live.ph;

    const P = pose();
    regions(P).forEach((d) => { paintRegion(d, P); });
    painted(true);
    paintPeriod();
  }

  // What the peaks held when the page was hidden is old by the time it shows again.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) live.inPk = live.outPk = 0;
  });

  if (canvas && ctx) {
    window.addEventListener('resize', sizeScene);
    window.addEventListener('kqwindow', sizeScene);
  }

  // Browser preview: outside the host the page makes its own sound, the script
  // filter in an audio worklet fed by the foot's play and source controls.
  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function previewCode() {
    return 'const B=(' + orvaleWorkletBase.toString() + ')();const M=(' + orvaleRendaxMath.toString() +
      ')();(' + orvaleRendaxWorklet.toString() + ')(B,M);';
  }

  function wirePreview() {
    const foot = document.querySelector('.liteFoot');
    if (!foot) return;
    const left = el('span', 'left');
    const controls = left.appendChild(el('span', 'litePreview'));
    const play = controls.appendChild(el('button', 'liteBtn', 'Play'));
    play.id = 'play';
    play.type = 'button';
    const source = controls.appendChild(el('select'));
    source.id = 'source';
    source.setAttribute('aria-label', 'Sound to play');
    [['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file\u2026']].forEach((s) => {
      const opt = source.appendChild(el('option', '', s[1]));
      opt.value = s[0];
    });
    const status = document.getElementById('liteStatus') || el('span');
    status.id = 'liteStatus';
    left.appendChild(status);
    foot.insertBefore(left, foot.firstChild);

    const file = foot.appendChild(el('input'));
    file.type = 'file';
    file.accept = 'audio/*';
    file.hidden = true;
    const monitor = foot.appendChild(el('input', 'mon'));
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
      onMessage: (d) => {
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
