// KQLite: the face kit of the series' Lite pages. Builds one control per
// parameter on the label plate, runs the power (bypass) button and the meters,
// keeps the current values, and inside the host sends the user's changes and
// merges the values the native side pushes.
(() => {
  'use strict';

  const HOST = !!(window.KQHost && window.KQHost.active);
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const A = 2.36; // half the knob's travel in radians, 0 pointing up
  const DESIGN_W = 900;
  const DESIGN_H = 560;

  function clamp(v, a, b) {
    return Math.min(b, Math.max(a, v));
  }

  function toNorm(p, x) {
    return p.log ? Math.log(x / p.min) / Math.log(p.max / p.min) : (x - p.min) / (p.max - p.min);
  }

  function fromNorm(p, t) {
    t = clamp(t, 0, 1);
    let x = p.log ? p.min * Math.pow(p.max / p.min, t) : p.min + (p.max - p.min) * t;
    if (p.step) x = Math.round(x / p.step) * p.step;
    return x;
  }

  function valueText(p, x) {
    if (p.fmt) return p.fmt(x);
    return Math.round(x * 10) / 10 + (p.unit ? ' ' + p.unit : '');
  }

  function svg(tag, attrs) {
    const el = document.createElementNS(SVG_NS, tag);
    for (const k in attrs) el.setAttribute(k, attrs[k]);
    return el;
  }

  function html(tag, cls, text) {
    const el = document.createElement(tag);
    if (cls) el.className = cls;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  function point(a, r) {
    return (Math.sin(a) * r).toFixed(2) + ' ' + (-Math.cos(a) * r).toFixed(2);
  }

  function arc(a0, a1, r) {
    return 'M' + point(a0, r) + ' A' + r + ' ' + r + ' 0 ' + (a1 - a0 > Math.PI ? 1 : 0) + ' 1 ' + point(a1, r);
  }

  // The values start at the parameters' defaults, the bypass off; merges walk them in this order.
  function startValues(params) {
    const v = {};
    const specs = {};
    params.forEach((p) => {
      v[p.id] = typeof p.def === 'number' ? p.def : 0;
      specs[p.id] = p;
    });
    v.bypass = 0;
    return { v, specs };
  }

  function meter(el, t) {
    if (!el) return;
    let bar = el.querySelector('i');
    if (!bar) bar = el.appendChild(document.createElement('i'));
    t = Number(t);
    bar.style.height = clamp(isFinite(t) ? t : 0, 0, 1) * 100 + '%';
  }

  function appZoom(app) {
    const z = app ? Number(window.getComputedStyle(app).zoom) : 1;
    return z > 0 && isFinite(z) ? z : 1;
  }

  // The knob's picture: track, value arc, cap and needle. Returns the parts a paint moves.
  function knobDrawing(p) {
    const drawing = svg('svg', { viewBox: '-40 -40 80 80' });
    const gradId = 'lk_' + p.id;
    const grad = svg('radialGradient', { id: gradId, cx: '35%', cy: '28%', r: '85%' });
    grad.appendChild(svg('stop', { offset: '0', style: 'stop-color:var(--lite-metal2)' }));
    grad.appendChild(svg('stop', { offset: '0.5', style: 'stop-color:var(--lite-metal)' }));
    grad.appendChild(svg('stop', { offset: '1', 'stop-color': '#3b2a12' }));
    const defs = svg('defs', {});
    defs.appendChild(grad);
    drawing.appendChild(defs);
    drawing.appendChild(svg('circle', { r: '35', fill: 'rgba(0,0,0,.55)', style: 'stroke:var(--lite-line)' }));
    drawing.appendChild(svg('path', {
      class: 't', d: arc(-A, A, 30), fill: 'none', 'stroke-width': '3.5', 'stroke-linecap': 'round',
      style: 'stroke:var(--lite-line)'
    }));
    const valueArc = svg('path', {
      class: 'a', d: '', fill: 'none', 'stroke-width': '3.5', 'stroke-linecap': 'round',
      style: 'stroke:var(--lite-accent)'
    });
    drawing.appendChild(valueArc);
    drawing.appendChild(svg('circle', { r: '23', fill: 'url(#' + gradId + ')', stroke: '#140f07' }));
    drawing.appendChild(svg('circle', { r: '18', fill: 'none', stroke: 'rgba(255,255,255,.12)' }));
    const needle = svg('line', {
      class: 'n', x1: '0', y1: '-8', x2: '0', y2: '-20', stroke: '#140f07', 'stroke-width': '3',
      'stroke-linecap': 'round'
    });
    drawing.appendChild(needle);
    return { drawing, valueArc, needle };
  }

  // Dragging, double click to the default, the wheel and the arrow keys.
  function knobInput(el, p, face) {
    const v = face.v;
    const set = face.set;
    const def = typeof p.def === 'number' ? p.def : 0;
    let drag = null;

    el.addEventListener('pointerdown', (e) => {
      if (drag) return;
      el.setPointerCapture(e.pointerId);
      drag = { id: e.pointerId, y0: e.clientY, t0: toNorm(p, v[p.id]) };
      if (HOST) window.KQHost.grab(p.id, true);
      el.focus();
      e.preventDefault();
    });
    el.addEventListener('pointermove', (e) => {
      if (!drag || e.pointerId !== drag.id || !el.hasPointerCapture(e.pointerId)) return;
      // 180 CSS pixels of travel on the face sweep the range (700 with Shift), at any scale.
      const travel = (drag.y0 - e.clientY) / face.zoom() / (e.shiftKey ? 700 : 180);
      set(p.id, fromNorm(p, drag.t0 + travel));
    });
    function end(e) {
      if (!drag || e.pointerId !== drag.id) return;
      drag = null;
      if (el.hasPointerCapture(e.pointerId)) el.releasePointerCapture(e.pointerId);
      if (HOST) window.KQHost.grab(p.id, false);
    }
    el.addEventListener('pointerup', end);
    el.addEventListener('pointercancel', end);
    el.addEventListener('lostpointercapture', end);
    el.addEventListener('dblclick', () => { set(p.id, def); });
    el.addEventListener('wheel', (e) => {
      e.preventDefault();
      set(p.id, fromNorm(p, toNorm(p, v[p.id]) + (e.deltaY < 0 ? 0.01 : -0.01)));
    }, { passive: false });
    el.addEventListener('keydown', (e) => {
      const dir = e.key === 'ArrowUp' || e.key === 'ArrowRight' ? 1
        : e.key === 'ArrowDown' || e.key === 'ArrowLeft' ? -1 : 0;
      if (!dir) return;
      e.preventDefault();
      // A fixed share of the travel per key press: 0.02, or 0.005 with Shift.
      set(p.id, fromNorm(p, toNorm(p, v[p.id]) + dir * (e.shiftKey ? 0.005 : 0.02)));
    });
  }

  function knob(p, face) {
    const v = face.v;
    const el = html('div', 'liteKnob');
    el.tabIndex = 0;
    el.setAttribute('role', 'slider');
    el.setAttribute('aria-label', p.label);

    const { drawing, valueArc, needle } = knobDrawing(p);
    el.appendChild(drawing);
    el.appendChild(html('i', '', p.label));
    const shown = el.appendChild(html('b', ''));

    knobInput(el, p, face);

    return {
      el: el,
      paint: () => {
        let t = clamp(toNorm(p, v[p.id]), 0, 1);
        if (!isFinite(t)) t = 0;
        const a = -A + t * 2 * A;
        const a0 = p.bipolar ? 0 : -A;
        const lo = Math.min(a0, a);
        const hi = Math.max(a0, a);
        valueArc.setAttribute('d', hi - lo < 0.01 ? '' : arc(lo, hi, 30));
        needle.setAttribute('transform', 'rotate(' + (a * 180 / Math.PI).toFixed(2) + ')');
        const text = valueText(p, v[p.id]);
        shown.textContent = text;
        el.setAttribute('aria-valuetext', text);
      }
    };
  }

  function toggle(p, face) {
    const v = face.v;
    const el = html('div', 'liteSwitch');
    const button = el.appendChild(html('button', 'liteBtn', p.on || 'On'));
    el.appendChild(html('i', '', p.label));
    button.addEventListener('click', () => { face.set(p.id, v[p.id] ? 0 : 1); });
    return {
      el: el,
      paint: () => { button.setAttribute('aria-pressed', v[p.id] ? 'true' : 'false'); }
    };
  }

  function choice(p, face) {
    const v = face.v;
    const el = html('div', 'liteSwitch');
    const select = el.appendChild(html('select', 'liteBtn'));
    select.setAttribute('aria-label', p.label);
    p.choices.forEach((text, i) => {
      const option = html('option', '', text);
      option.value = String(i);
      select.appendChild(option);
    });
    el.appendChild(html('i', '', p.label));
    function show() { select.value = String(Math.round(v[p.id])); }
    select.addEventListener('change', () => { face.set(p.id, select.selectedIndex); });
    // A host change that arrived while the user held the menu shows once it is let go.
    select.addEventListener('blur', show);
    return {
      el: el,
      paint: () => { if (document.activeElement !== select) show(); }
    };
  }

  // Chassis texts, as text: nothing given here is parsed as markup.
  function writeChassis(o) {
    const name = document.querySelector('.liteName');
    if (name) {
      name.textContent = '';
      name.appendChild(html('b', '', String(o.name || '')));
      name.appendChild(html('span', '', String(o.tagline || 'Lite')));
    }
    const foot = document.querySelector('.liteFoot');
    if (foot) {
      const status = html('span', '', String(o.preview || 'Preview: a sound to hear it with, in the browser'));
      status.id = 'liteStatus';
      foot.appendChild(status);
      const get = html('span', 'liteGet', 'Get the full version');
      if (o.full) get.setAttribute('title', String(o.full));
      foot.appendChild(get);
    }
    const seal = document.querySelector('.liteSeal');
    if (seal) seal.textContent = 'Lite \u00b7 Free';
  }

  // One control per parameter, on the plate in the parameters' order.
  function buildControls(params, face) {
    const plate = document.querySelector('.litePlate .liteControls') || document.querySelector('.litePlate');
    return params.map((p) => {
      const c = p.toggle ? toggle(p, face) : p.choices ? choice(p, face) : knob(p, face);
      if (plate) plate.appendChild(c.el);
      return c;
    });
  }

  // A pushed value in the control's own terms, as the user could set it: a knob's
  // within its range, a choice's a whole index, the bypass and toggles 0 or 1.
  function taken(p, n) {
    if (!p || p.toggle) return n ? 1 : 0;
    if (p.choices) return clamp(Math.round(n), 0, p.choices.length - 1);
    return clamp(n, p.min, p.max);
  }

  function init(o) {
    const params = o.params || [];
    const { v, specs } = startValues(params);
    let controls = [];
    let lastState = 0;
    let gotState = false;
    const app = document.getElementById('app');
    const power = document.getElementById('litePower');

    function paint() {
      controls.forEach((c) => { c.paint(); });
      if (power) {
        power.setAttribute('aria-pressed', v.bypass ? 'false' : 'true');
        power.textContent = v.bypass ? 'Off' : 'On';
      }
    }

    function set(id, x, fromHost) {
      const p = specs[id];
      x = Number(x);
      if (!isFinite(x)) return;
      if (p && !p.toggle && !p.choices) x = clamp(x, p.min, p.max);
      if (v[id] === x) return;
      v[id] = x;
      if (HOST && !fromHost) window.KQHost.set(id, p && p.toggle ? !!x : x);
      paint();
      if (o.onChange) o.onChange(id, x);
    }

    function merge(d) {
      lastState = performance.now();
      gotState = true;
      const p = d && typeof d.p === 'object' && d.p ? d.p : {};
      Object.keys(v).forEach((id) => {
        const x = p[id];
        if (typeof x !== 'number' && typeof x !== 'boolean') return;
        let n = Number(x);
        if (!isFinite(n)) return;
        n = taken(specs[id], n);
        if (!window.KQHost.fresh(id) || n === v[id]) return;
        v[id] = n;
        if (o.onChange) o.onChange(id, n);
        paint();
      });
      if (o.onState) o.onState(d);
    }

    writeChassis(o);
    controls = buildControls(params, { v, set, zoom: () => appZoom(app) });
    if (power) power.addEventListener('click', () => { set('bypass', v.bypass ? 0 : 1); });

    // The size menu is set up from the stored choice before the bridge attaches,
    // so that opening sends no window-size request.
    if (window.KQWindow && app) window.KQWindow.init(app, DESIGN_W, DESIGN_H, 'kq-' + o.id);
    if (HOST) window.KQHost.attach({ app: app, width: DESIGN_W, height: DESIGN_H, onState: merge });

    paint();

    return {
      v: v,
      set: set,
      meter: meter,
      HOST: HOST,
      waiting: () => HOST && (!gotState || performance.now() - lastState > 1000),
      specs: specs
    };
  }

  window.KQLite = { init: init, HOST: HOST };
})();
