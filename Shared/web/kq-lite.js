// KQLite: the face kit of the series' Lite pages. Builds one control per
// parameter on the label plate, runs the power (bypass) button and the meters,
// keeps the current values, and inside the host sends the user's changes and
// merges the values the native side pushes.
(function () {
  'use strict';

  var HOST = !!(window.KQHost && window.KQHost.active);
  var SVG_NS = 'http://www.w3.org/2000/svg';
  var A = 2.36; // half the knob's travel in radians, 0 pointing up
  var DESIGN_W = 900;
  var DESIGN_H = 560;

  function clamp(v, a, b) {
    return Math.min(b, Math.max(a, v));
  }

  function toNorm(p, x) {
    return p.log ? Math.log(x / p.min) / Math.log(p.max / p.min) : (x - p.min) / (p.max - p.min);
  }

  function fromNorm(p, t) {
    t = clamp(t, 0, 1);
    var x = p.log ? p.min * Math.pow(p.max / p.min, t) : p.min + (p.max - p.min) * t;
    if (p.step) x = Math.round(x / p.step) * p.step;
    return x;
  }

  function valueText(p, x) {
    if (p.fmt) return p.fmt(x);
    return Math.round(x * 10) / 10 + (p.unit ? ' ' + p.unit : '');
  }

  function svg(tag, attrs) {
    var el = document.createElementNS(SVG_NS, tag);
    for (var k in attrs) el.setAttribute(k, attrs[k]);
    return el;
  }

  function html(tag, cls, text) {
    var el = document.createElement(tag);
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

  function init(o) {
    var params = o.params || [];
    var v = {};
    var specs = {};
    var controls = [];
    var lastState = 0;
    var gotState = false;
    var app = document.getElementById('app');
    var power = document.getElementById('litePower');

    params.forEach(function (p) {
      v[p.id] = typeof p.def === 'number' ? p.def : 0;
      specs[p.id] = p;
    });
    v.bypass = 0;

    function paint() {
      controls.forEach(function (c) { c.paint(); });
      if (power) {
        power.setAttribute('aria-pressed', v.bypass ? 'false' : 'true');
        power.textContent = v.bypass ? 'Off' : 'On';
      }
    }

    function set(id, x, fromHost) {
      var p = specs[id];
      x = Number(x);
      if (!isFinite(x)) return;
      if (p && !p.toggle && !p.choices) x = clamp(x, p.min, p.max);
      if (v[id] === x) return;
      v[id] = x;
      if (HOST && !fromHost) window.KQHost.set(id, p && p.toggle ? !!x : x);
      paint();
      if (o.onChange) o.onChange(id, x);
    }

    function meter(el, t) {
      if (!el) return;
      var bar = el.querySelector('i');
      if (!bar) bar = el.appendChild(document.createElement('i'));
      t = Number(t);
      bar.style.height = clamp(isFinite(t) ? t : 0, 0, 1) * 100 + '%';
    }

    function appZoom() {
      var z = app ? Number(window.getComputedStyle(app).zoom) : 1;
      return z > 0 && isFinite(z) ? z : 1;
    }

    function knob(p) {
      var el = html('div', 'liteKnob');
      el.tabIndex = 0;
      el.setAttribute('role', 'slider');
      el.setAttribute('aria-label', p.label);

      var drawing = svg('svg', { viewBox: '-40 -40 80 80' });
      var gradId = 'lk_' + p.id;
      var grad = svg('radialGradient', { id: gradId, cx: '35%', cy: '28%', r: '85%' });
      grad.appendChild(svg('stop', { offset: '0', style: 'stop-color:var(--lite-metal2)' }));
      grad.appendChild(svg('stop', { offset: '0.5', style: 'stop-color:var(--lite-metal)' }));
      grad.appendChild(svg('stop', { offset: '1', 'stop-color': '#3b2a12' }));
      var defs = svg('defs', {});
      defs.appendChild(grad);
      drawing.appendChild(defs);
      drawing.appendChild(svg('circle', { r: '35', fill: 'rgba(0,0,0,.55)', style: 'stroke:var(--lite-line)' }));
      drawing.appendChild(svg('path', {
        class: 't', d: arc(-A, A, 30), fill: 'none', 'stroke-width': '3.5', 'stroke-linecap': 'round',
        style: 'stroke:var(--lite-line)'
      }));
      var valueArc = svg('path', {
        class: 'a', d: '', fill: 'none', 'stroke-width': '3.5', 'stroke-linecap': 'round',
        style: 'stroke:var(--lite-accent)'
      });
      drawing.appendChild(valueArc);
      drawing.appendChild(svg('circle', { r: '23', fill: 'url(#' + gradId + ')', stroke: '#140f07' }));
      drawing.appendChild(svg('circle', { r: '18', fill: 'none', stroke: 'rgba(255,255,255,.12)' }));
      var needle = svg('line', {
        class: 'n', x1: '0', y1: '-8', x2: '0', y2: '-20', stroke: '#140f07', 'stroke-width': '3',
        'stroke-linecap': 'round'
      });
      drawing.appendChild(needle);
      el.appendChild(drawing);
      el.appendChild(html('i', '', p.label));
      var shown = el.appendChild(html('b', ''));

      var def = typeof p.def === 'number' ? p.def : 0;
      var drag = null;

      el.addEventListener('pointerdown', function (e) {
        if (drag) return;
        el.setPointerCapture(e.pointerId);
        drag = { id: e.pointerId, y0: e.clientY, t0: toNorm(p, v[p.id]) };
        if (HOST) window.KQHost.grab(p.id, true);
        el.focus();
        e.preventDefault();
      });
      el.addEventListener('pointermove', function (e) {
        if (!drag || e.pointerId !== drag.id || !el.hasPointerCapture(e.pointerId)) return;
        // 180 CSS pixels of travel on the face sweep the range (700 with Shift), at any scale.
        var travel = (drag.y0 - e.clientY) / appZoom() / (e.shiftKey ? 700 : 180);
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
      el.addEventListener('dblclick', function () { set(p.id, def); });
      el.addEventListener('wheel', function (e) {
        e.preventDefault();
        set(p.id, fromNorm(p, toNorm(p, v[p.id]) + (e.deltaY < 0 ? 0.01 : -0.01)));
      }, { passive: false });
      el.addEventListener('keydown', function (e) {
        var dir = e.key === 'ArrowUp' || e.key === 'ArrowRight' ? 1
          : e.key === 'ArrowDown' || e.key === 'ArrowLeft' ? -1 : 0;
        if (!dir) return;
        e.preventDefault();
        // A fixed share of the travel per key press: 0.02, or 0.005 with Shift.
        set(p.id, fromNorm(p, toNorm(p, v[p.id]) + dir * (e.shiftKey ? 0.005 : 0.02)));
      });

      return {
        el: el,
        paint: function () {
          var t = clamp(toNorm(p, v[p.id]), 0, 1);
          if (!isFinite(t)) t = 0;
          var a = -A + t * 2 * A;
          var a0 = p.bipolar ? 0 : -A;
          var lo = Math.min(a0, a);
          var hi = Math.max(a0, a);
          valueArc.setAttribute('d', hi - lo < 0.01 ? '' : arc(lo, hi, 30));
          needle.setAttribute('transform', 'rotate(' + (a * 180 / Math.PI).toFixed(2) + ')');
          var text = valueText(p, v[p.id]);
          shown.textContent = text;
          el.setAttribute('aria-valuetext', text);
        }
      };
    }

    function toggle(p) {
      var el = html('div', 'liteSwitch');
      var button = el.appendChild(html('button', 'liteBtn', p.on || 'On'));
      el.appendChild(html('i', '', p.label));
      button.addEventListener('click', function () { set(p.id, v[p.id] ? 0 : 1); });
      return {
        el: el,
        paint: function () { button.setAttribute('aria-pressed', v[p.id] ? 'true' : 'false'); }
      };
    }

    function choice(p) {
      var el = html('div', 'liteSwitch');
      var select = el.appendChild(html('select', 'liteBtn'));
      select.setAttribute('aria-label', p.label);
      p.choices.forEach(function (text, i) {
        var option = html('option', '', text);
        option.value = String(i);
        select.appendChild(option);
      });
      el.appendChild(html('i', '', p.label));
      function show() { select.value = String(Math.round(v[p.id])); }
      select.addEventListener('change', function () { set(p.id, select.selectedIndex); });
      // A host change that arrived while the user held the menu shows once it is let go.
      select.addEventListener('blur', show);
      return {
        el: el,
        paint: function () { if (document.activeElement !== select) show(); }
      };
    }

    // Chassis texts, as text: nothing given here is parsed as markup.
    var name = document.querySelector('.liteName');
    if (name) {
      name.textContent = '';
      name.appendChild(html('b', '', String(o.name || '')));
      name.appendChild(html('span', '', String(o.tagline || 'Lite')));
    }
    var foot = document.querySelector('.liteFoot');
    if (foot) {
      var status = html('span', '', String(o.preview || 'Preview: a sound to hear it with, in the browser'));
      status.id = 'liteStatus';
      foot.appendChild(status);
      var get = html('span', 'liteGet', 'Get the full version');
      if (o.full) get.setAttribute('title', String(o.full));
      foot.appendChild(get);
    }
    var seal = document.querySelector('.liteSeal');
    if (seal) seal.textContent = 'Lite \u00b7 Free';

    var plate = document.querySelector('.litePlate .liteControls') || document.querySelector('.litePlate');
    params.forEach(function (p) {
      var c = p.toggle ? toggle(p) : p.choices ? choice(p) : knob(p);
      controls.push(c);
      if (plate) plate.appendChild(c.el);
    });

    if (power) power.addEventListener('click', function () { set('bypass', v.bypass ? 0 : 1); });

    // A pushed value in the control's own terms, as the user could set it: a knob's
    // within its range, a choice's a whole index, the bypass and toggles 0 or 1.
    function taken(p, n) {
      if (!p || p.toggle) return n ? 1 : 0;
      if (p.choices) return clamp(Math.round(n), 0, p.choices.length - 1);
      return clamp(n, p.min, p.max);
    }

    function merge(d) {
      lastState = performance.now();
      gotState = true;
      var p = d && typeof d.p === 'object' && d.p ? d.p : {};
      Object.keys(v).forEach(function (id) {
        var x = p[id];
        if (typeof x !== 'number' && typeof x !== 'boolean') return;
        var n = Number(x);
        if (!isFinite(n)) return;
        n = taken(specs[id], n);
        if (!window.KQHost.fresh(id) || n === v[id]) return;
        v[id] = n;
        if (o.onChange) o.onChange(id, n);
        paint();
      });
      if (o.onState) o.onState(d);
    }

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
      waiting: function () { return HOST && (!gotState || performance.now() - lastState > 1000); },
      specs: specs
    };
  }

  window.KQLite = { init: init, HOST: HOST };
})();
