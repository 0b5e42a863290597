// Orvale: the control kit shared by the series' pages: small utilities, number
// formatters and parsers, a rotary knob and a segmented button row.
(() => {
  'use strict';

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const C = 61, R = 50, START = -138, SWEEP = 276;

  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (typeof cls === 'string' && cls !== '') e.className = cls;
    if (text !== null && text !== undefined) e.textContent = text;
    return e;
  }

  function fmtHz(f) {
    if (f >= 1000) return (f / 1000).toFixed(f < 10000 ? 2 : 1) + ' kHz';
    return (f < 100 ? f.toFixed(1) : String(Math.round(f))) + ' Hz';
  }

  function fmtDb(v, d) {
    return (v >= 0 ? '+' : '') + v.toFixed(d === undefined ? 1 : d) + ' dB';
  }

  // "2.4k" -> 2400, "250 hz" -> 250, ".5" -> 0.5; no exponent; NaN when the start is no number.
  const NUM_START = /^([+-]?\d*\.?\d+)(\s*k)?/;
  function parseNum(s) {
    const m = NUM_START.exec(String(s).trim().toLowerCase());
    if (!m) return NaN;
    return parseFloat(m[1]) * (m[2] ? 1000 : 1);
  }

  function svg(tag, attrs) {
    const e = document.createElementNS(SVG_NS, tag);
    for (const k in attrs) if (Object.prototype.hasOwnProperty.call(attrs, k)) e.setAttribute(k, attrs[k]);
    return e;
  }

  function pointAt(p, r) {
    const a = (START + SWEEP * p) * Math.PI / 180;
    return (C + r * Math.sin(a)).toFixed(2) + ' ' + (C - r * Math.cos(a)).toFixed(2);
  }

  function arcPath(p0, p1) {
    if (p0 > p1) { const t = p0; p0 = p1; p1 = t; }
    if (p1 - p0 < 1e-4) return '';
    const large = (p1 - p0) * SWEEP > 180 ? 1 : 0;
    return 'M ' + pointAt(p0, R) + ' A ' + R + ' ' + R + ' 0 ' + large + ' 1 ' + pointAt(p1, R);
  }

  function tickPath() {
    const d = [];
    for (let i = 0; i <= 20; i++) {
      const p = i / 20;
      d.push('M ' + pointAt(p, i % 2 === 0 ? 54 : 56) + ' L ' + pointAt(p, 60));
    }
    return d.join(' ');
  }

  function knob(o) {
    const min = o.min, max = o.max, log = o.skew === 'log';
    const toP = log ? (v) => Math.log(v / min) / Math.log(max / min) : (v) => (v - min) / (max - min);
    const fromP = log ? (p) => min * Math.pow(max / min, p) : (p) => min + p * (max - min);
    const format = typeof o.format === 'function' ? o.format : (v) => String(v);
    const initial = o.value;
    let v = clamp(initial, min, max);
    const origin = o.origin !== undefined && o.origin !== null ? toP(o.origin) : 0;
    let lastY = 0, field = null;

    const root = el('div', 'knobBox');
    const wrap = el('div', 'knobWrap');
    const drawing = svg('svg', { viewBox: '0 0 122 122' });
    drawing.appendChild(svg('path', { d: tickPath(), stroke: '#8e9499', 'stroke-width': 1, opacity: 0.75, fill: 'none' }));
    drawing.appendChild(svg('path', {
      d: arcPath(0, 1), stroke: '#d6b66d30', 'stroke-width': 1.5, fill: 'none', 'stroke-linecap': 'round'
    }));
    const arc = svg('path', { d: '', stroke: '#d6b66d', 'stroke-width': 2.5, fill: 'none', 'stroke-linecap': 'round' });
    drawing.appendChild(arc);
    const face = el('div', 'knob');
    const marker = el('div', 'marker');
    face.appendChild(marker);
    wrap.appendChild(drawing);
    wrap.appendChild(face);
    const shown = el('div', 'value');
    const label = el('div', 'label', o.label);
    root.appendChild(wrap);
    root.appendChild(shown);
    root.appendChild(label);

    face.tabIndex = 0;
    face.setAttribute('role', 'slider');
    if (o.label !== undefined && o.label !== null) face.setAttribute('aria-label', String(o.label));

    function paint() {
      const p = toP(v);
      marker.style.transform = 'translateX(-50%) rotate(' + (START + p * SWEEP) + 'deg)';
      arc.setAttribute('d', arcPath(origin, p));
      if (!field) shown.textContent = format(v);
      face.setAttribute('aria-valuetext', format(v));
    }

    function set(nv, fire) {
      if (typeof nv !== 'number' || nv !== nv) return;
      nv = clamp(nv, min, max);
      if (nv === v && !fire) { paint(); return; }
      v = nv;
      paint();
      if (fire && typeof o.onInput === 'function') o.onInput(v);
    }

    function nudge(dp) { set(fromP(clamp(toP(v) + dp, 0, 1)), true); }

    wrap.addEventListener('pointerdown', (e) => {
      if (wrap.setPointerCapture) wrap.setPointerCapture(e.pointerId);
      lastY = e.clientY;
      e.preventDefault();
    });
    wrap.addEventListener('pointermove', (e) => {
      if (!wrap.hasPointerCapture || !wrap.hasPointerCapture(e.pointerId)) return;
      nudge((lastY - e.clientY) / 190 * (e.shiftKey ? 0.15 : 1));
      lastY = e.clientY;
    });
    wrap.addEventListener('wheel', (e) => {
      e.preventDefault();
      const step = e.shiftKey ? 0.002 : 0.012;
      nudge(e.deltaY < 0 ? step : -step);
    }, { passive: false });
    wrap.addEventListener('dblclick', () => {
      set(o.def !== undefined ? o.def : initial, true);
    });
    face.addEventListener('keydown', (e) => {
      const step = e.shiftKey ? 0.001 : 0.01;
      if (e.key === 'ArrowUp' || e.key === 'ArrowRight') { e.preventDefault(); nudge(step); }
      else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') { e.preventDefault(); nudge(-step); }
    });

    shown.addEventListener('click', () => {
      if (field) return;
      field = document.createElement('input');
      field.type = 'text';
      field.value = format(v);
      shown.textContent = '';
      shown.appendChild(field);
      field.focus();
      field.select();
      let closed = false;
      function close(commit) {
        if (closed) return;
        closed = true;
        const text = field.value;
        if (field.parentNode) field.parentNode.removeChild(field);
        field = null;
        const x = parseNum(text);
        if (commit && isFinite(x)) set(x, true);
        else paint();
      }
      field.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') close(true);
        else if (e.key === 'Escape') close(false);
      });
      field.addEventListener('blur', () => { close(true); });
    });

    paint();

    return {
      el: root,
      set: set,
      get: () => v,
      setEnabled: (on) => { root.classList.toggle('disabled', !on); }
    };
  }

  function seg(o) {
    const root = el('div', 'segBox');
    if (o.label !== undefined && o.label !== null && o.label !== '') root.appendChild(el('span', 'cap', o.label));
    const row = el('div', 'seg');
    const buttons = [];
    let current;
    (o.options || []).forEach((opt) => {
      const b = el('button', null, opt[1]);
      b.type = 'button';
      b.addEventListener('click', () => {
        if (opt[0] === current) return;
        set(opt[0]);
        if (typeof o.onChange === 'function') o.onChange(opt[0]);
      });
      buttons.push({ b: b, value: opt[0] });
      row.appendChild(b);
    });
    root.appendChild(row);

    function set(value) {
      current = value;
      buttons.forEach((x) => { x.b.classList.toggle('on', x.value === value); });
    }
    set(o.value);

    return {
      el: root,
      set: set,
      get: () => current,
      setEnabled: (on) => { root.classList.toggle('disabled', !on); }
    };
  }

  window.Orvale = {
    clamp: clamp,
    el: el,
    fmtHz: fmtHz,
    fmtDb: fmtDb,
    parseNum: parseNum,
    knob: knob,
    seg: seg
  };
})();
