// KQHost: the page's side of the native shell. Inside the plug-in or the
// standalone program (window.__JUCE__.backend exists) it sends page messages on
// "kq", hands the "kqState" objects to the face and keeps the face scaled to the
// part of the web view that really shows. In a browser it stays inert.
(() => {
  'use strict';

  const juce = window.__JUCE__;
  const active = !!(juce && juce.backend);

  // #050506 is the editor window's own background.
  const HOSTED_CSS = [
    'body.hosted{background:#050506}',
    'body.hosted.win{display:block!important;position:fixed;left:0;top:0;overflow:hidden;min-height:0;margin:0}',
    'html:has(body.hosted){overflow:hidden;background:#050506}',
    '[data-kqhost]{zoom:1!important;justify-self:start!important;margin:0!important}',
    'body.hosted .std{display:none}',
    '.kqHostHide{visibility:hidden!important}',
    'body.hosted #app{border-radius:0!important}',
    'body.hosted #source,body.hosted #play,body.hosted .mon{display:none!important}'
  ].join('\n');

  // How far the editor's scale may be from a size menu entry and still be shown as
  // it: a couple of pixels of rounding at the smallest window.
  const SIZE_MATCH = 0.005;

  // Plug-in format names in status lines; the standalone program says "Standalone".
  const LABEL = /VST3(?:\s*\u00b7\s*(?:Audio Unit|AU))?|Audio Unit\s*\u00b7\s*VST3/g;

  const H = {
    active: active,
    clip: 1,
    touched: {},
    sr: 0,
    started: false
  };

  function send(m) {
    try {
      window.__JUCE__.backend.emitEvent('kq', m);
    } catch (e) {
      /* no native side here */
    }
  }

  function isObject(x) {
    return x !== null && typeof x === 'object';
  }

  // Values the face shows before the first state are its own defaults; sending
  // them would overwrite the project's values, so they are dropped.
  H.set = (id, v) => {
    if (!H.started) return;
    H.touched[id] = performance.now();
    send({ t: 'set', id: id, v: v });
  };

  H.grab = (id, on) => {
    send({ t: 'grab', id: id, v: !!on });
  };

  H.saveUi = (text) => {
    if (!H.started) return;
    send({ t: 'ui', v: String(text).slice(0, 8000) });
  };

  H.msg = (v) => {
    const out = {};
    for (const k in v) {
      const x = v[k];
      out[k] = ArrayBuffer.isView(x) ? Array.prototype.slice.call(x) : x;
    }
    send({ t: 'msg', v: out });
  };

  // False for 250 ms after the page set the id, so a state echo does not pull a
  // control back under the user's hand. An id the page never set is fresh.
  H.fresh = (id) => {
    const at = H.touched[id];
    return typeof at !== 'number' || performance.now() - at > 250;
  };

  function relabelText(node) {
    const text = node.nodeValue;
    if (text && text.indexOf('VST3') >= 0) {
      const next = text.replace(LABEL, 'Standalone');
      if (next !== text) node.nodeValue = next;
    }
  }

  function relabel(node) {
    if (!node) return;
    if (node.nodeType === 3) {
      relabelText(node);
    } else if (node.nodeType === 1) {
      const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
      let text;
      while ((text = walker.nextNode())) relabelText(text);
    }
  }

  function standaloneLabels() {
    relabel(document.body);
    new MutationObserver((records) => {
      records.forEach((r) => {
        if (r.type === 'characterData') relabel(r.target);
        for (let i = 0; i < r.addedNodes.length; i++) relabel(r.addedNodes[i]);
      });
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  }

  H.attach = (o) => {
    if (!active) return;
    const app = o.app;
    const width = o.width;
    const height = o.height;

    const style = document.createElement('style');
    style.textContent = HOSTED_CSS;
    document.head.appendChild(style);
    document.body.classList.add('hosted');
    (o.hide || []).forEach((sel) => {
      document.querySelectorAll(sel).forEach((el) => { el.classList.add('kqHostHide'); });
    });
    // The web view's own menu (Back, Forward, Reload) has nothing to offer inside the plug-in.
    document.addEventListener('contextmenu', (e) => { e.preventDefault(); });

    // Scaling by transform: some web engines keep text at 9 px or more under CSS
    // zoom. Faces keep reading the zoom for their pointer and canvas maths and
    // get the scale; a zoom they write is ignored.
    let scale = 1;
    app.style.removeProperty('zoom');
    app.setAttribute('data-kqhost', '');
    try {
      Object.defineProperty(app.style, 'zoom', {
        configurable: true,
        get: () => String(scale),
        set: () => {}
      });
    } catch (e) {
      /* the transform still scales the face */
    }
    const realComputed = window.getComputedStyle;
    window.getComputedStyle = (el, pseudo) => {
      const cs = realComputed.call(window, el, pseudo);
      if (el !== app) return cs;
      return new Proxy(cs, {
        get: (target, k) => {
          if (k === 'zoom') return String(scale);
          const v = target[k];
          return typeof v === 'function' ? v.bind(target) : v;
        }
      });
    };

    // The size menu shows this editor's own size, not the choice stored for every
    // instance: the web view is kept at the editor's size, so the face's fitted
    // scale is the editor's. A size no entry matches (the host resized the window
    // freely) selects none, so that every entry is then a change.
    const menu = document.getElementById('winSize');
    let shownFor = NaN;
    function showSize(z) {
      // Only when the size moved: a choice keeps showing until its window arrives.
      if (!menu || Math.abs(z - shownFor) <= SIZE_MATCH) return;
      shownFor = z;
      let index = -1;
      for (let i = 0; i < menu.options.length && index < 0; i++) {
        const n = Number(menu.options[i].value);
        if (n && Math.abs(n - z) <= SIZE_MATCH) index = i;
      }
      menu.selectedIndex = index;
    }

    function fit() {
      const vw = window.innerWidth * H.clip;
      const vh = window.innerHeight * H.clip;
      const z = Math.min(vw / width, vh / height);
      document.body.style.width = vw + 'px';
      document.body.style.height = vh + 'px';
      if (z > 0.05 && isFinite(z)) {
        scale = z;
        app.style.transformOrigin = '0 0';
        app.style.transform = 'scale(' + z + ')';
        showSize(z);
      }
    }

    // Every choice in the menu asks for its size; opening and resizing by hand
    // choose nothing, so the size the host saved with the project stays. The
    // page then fits itself to whatever window it gets. Read in the capture
    // phase, before the window script applies the choice and the face refits.
    function menuZoom() {
      const value = menu.value;
      if (value === 'fit') return 1;
      const n = Number(value);
      return !n || isNaN(n) ? 1 : n;
    }
    if (menu) {
      document.addEventListener('change', (e) => {
        if (e.target === menu) send({ t: 'zoom', v: menuZoom() });
      }, true);
    }

    window.addEventListener('kqwindow', fit);
    window.addEventListener('resize', fit);
    if (window.ResizeObserver) new ResizeObserver(fit).observe(document.documentElement);

    juce.backend.addEventListener('kqState', (d) => {
      if (!isObject(d)) return;
      const clip = d.clip;
      if (typeof clip === 'number' && clip > 0.2 && clip <= 1 && Math.abs(clip - H.clip) > 0.004) {
        H.clip = clip;
        fit();
      }
      if (typeof d.sr === 'number' && isFinite(d.sr) && d.sr > 0) H.sr = d.sr;
      if (d.standalone === true && H.standalone !== true) {
        H.standalone = true;
        standaloneLabels();
      }
      try {
        if (typeof d.ui === 'string' && o.onUi) o.onUi(d.ui);
        if (o.onState) o.onState(d);
      } catch (e) {
        /* the face must never stop the stream */
      }
      H.started = true;
    });

    fit();
    send({ t: 'ready' });
  };

  // For the series' one-knob faces: one amount knob and two slots A and B.
  H.oneKnob = (o) => {
    const S = o.S;
    let sent = {};

    function clamp(v, a, b) {
      return Math.min(b, Math.max(a, v));
    }
    function current() {
      const slot = S.slots[S.slot];
      const m = { amount: slot.amt, character: slot.preset, bypass: S.bypass };
      const more = o.more ? o.more() : null;
      if (isObject(more)) for (const k in more) m[k] = more[k];
      return m;
    }

    function push() {
      const m = current();
      for (const k in m) {
        if (sent[k] !== m[k]) {
          sent[k] = m[k];
          H.set(k, m[k]);
        }
      }
    }

    function save() {
      const u = { slot: S.slot, slots: S.slots };
      const extra = o.extra ? o.extra() : null;
      if (isObject(extra)) for (const k in extra) u[k] = extra[k];
      H.saveUi(JSON.stringify(u));
    }

    function onUi(text) {
      let u;
      try { u = JSON.parse(text); } catch (e) { return; }
      if (!isObject(u)) return;
      const slots = isObject(u.slots) ? u.slots : {};
      ['A', 'B'].forEach((name) => {
        const from = slots[name];
        if (!isObject(from) || !S.slots[name]) return;
        if (typeof from.amt === 'number' && isFinite(from.amt)) S.slots[name].amt = clamp(from.amt, 0, 1);
        if (typeof from.preset === 'number' && isFinite(from.preset))
          S.slots[name].preset = clamp(Math.round(from.preset), 0, o.count - 1);
      });
      if (u.slot === 'A' || u.slot === 'B') S.slot = u.slot;
      if (o.restore) o.restore(u);
    }

    function onState(d) {
      const p = isObject(d.p) ? d.p : {};
      const slot = S.slots[S.slot];
      let changed = false;
      if (typeof p.amount === 'number' && isFinite(p.amount) && H.fresh('amount') &&
          Math.abs(p.amount - slot.amt) > 1e-4) {
        slot.amt = clamp(p.amount, 0, 1);
        changed = true;
      }
      if (typeof p.character === 'number' && isFinite(p.character) && H.fresh('character') &&
          Math.round(p.character) !== slot.preset) {
        slot.preset = clamp(Math.round(p.character), 0, o.count - 1);
        changed = true;
      }
      if (typeof p.bypass === 'boolean' && H.fresh('bypass') && p.bypass !== S.bypass) {
        S.bypass = p.bypass;
        changed = true;
      }
      if (o.take && o.take(p, d)) changed = true;
      if (typeof d.ui === 'string') changed = true;
      if (changed) {
        sent = current();
        o.paint();
      }
    }

    return { push: push, save: save, onUi: onUi, onState: onState };
  };

  window.KQHost = H;
})();
