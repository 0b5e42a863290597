// KQWindow: a page designed at one fixed size, scaled as a whole from a size
// menu (remembered in local storage) and never reflowed. Every application of a
// size is announced with the window events "kqwindow" and then "resize". Inside
// the plug-in the host bridge shows the editor's own size in the menu instead.
(() => {
  'use strict';

  const SIZES = [
    { value: '0.75', label: '75 %' },
    { value: '0.9', label: '90 %' },
    { value: '1', label: '100 %' },
    { value: '1.1', label: '110 %' },
    { value: '1.25', label: '125 %' },
    { value: '1.5', label: '150 %' },
    { value: 'fit', label: 'Fit' }
  ];

  const CSS = [
    'html:has(body.win),body.win{height:100%}',
    'body.win{margin:0!important;padding:0!important;overflow:hidden;display:grid;place-items:center}',
    '.app.win{width:var(--w)!important;height:var(--h)!important;max-width:none!important;flex:none;' +
      'overflow:hidden!important;margin:0!important}',
    '.kqWinSize{font:inherit;font-size:11px}'
  ].join('\n');

  function isSize(value) {
    for (let i = 0; i < SIZES.length; i++) if (SIZES[i].value === value) return true;
    return false;
  }

  // Storage may be switched off or throw; the choice then lasts for this load only.
  function readChoice(name) {
    try { return window.localStorage.getItem(name); } catch (e) { return null; }
  }
  function storeChoice(name, value) {
    try { window.localStorage.setItem(name, value); } catch (e) { /* kept for this load */ }
  }

  function addCss() {
    if (document.getElementById('kqWinCss')) return;
    const style = document.createElement('style');
    style.id = 'kqWinCss';
    style.textContent = CSS;
    document.head.appendChild(style);
  }

  function init(app, w, h, key, sel) {
    addCss();
    document.body.classList.add('win');
    app.classList.add('win');
    app.style.setProperty('--w', w + 'px');
    app.style.setProperty('--h', h + 'px');

    const storageKey = 'kqwin2.' + key;
    let mode = readChoice(storageKey);
    if (!isSize(mode)) mode = '1';
    let busy = false;
    let timer = null;

    function apply() {
      let fit = Math.min(window.innerWidth / (w + 16), window.innerHeight / (h + 16));
      fit = Math.min(2, Math.max(0.5, fit));
      const z = mode === 'fit' ? fit : mode === '1' ? Math.min(1, fit) : Number(mode);
      app.style.zoom = String(z);
      busy = true;
      try {
        window.dispatchEvent(new Event('kqwindow'));
        window.dispatchEvent(new Event('resize'));
      } finally {
        busy = false;
      }
    }

    const menu = sel || document.getElementById('winSize');
    if (menu) {
      menu.textContent = '';
      menu.classList.add('kqWinSize');
      SIZES.forEach((s) => {
        const option = document.createElement('option');
        option.value = s.value;
        option.textContent = s.label;
        menu.appendChild(option);
      });
      menu.value = mode;
      menu.title = 'Window size \u2014 designed at ' + w + ' \u00d7 ' + h;
      menu.addEventListener('change', () => {
        mode = isSize(menu.value) ? menu.value : '1';
        storeChoice(storageKey, mode);
        apply();
      });
    }

    // Only the window-following modes react to the browser window; a burst of
    // resizes re-applies once, after it has settled.
    window.addEventListener('resize', () => {
      if (busy || (mode !== 'fit' && mode !== '1')) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        apply();
      }, 80);
    });

    apply();
  }

  function auto(key, w, h, palette) {
    function go() {
      const app = document.getElementById('app');
      if (!app || app.classList.contains('win')) return;
      if (palette && window.KQFinish) window.KQFinish.init(key, palette, document.getElementById('finish'));
      init(app, w, h, key);
    }
    if (document.readyState === 'complete') go();
    else window.addEventListener('load', go);
  }

  window.KQWindow = { init: init, auto: auto, SIZES: SIZES };

  const script = document.currentScript;
  if (script && script.dataset && script.dataset.auto) {
    auto(script.dataset.auto, Number(script.dataset.w) || 1180, Number(script.dataset.h) || 760,
      script.dataset.palette);
  }
})();
