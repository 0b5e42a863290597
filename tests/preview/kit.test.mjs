// The series control kit's utilities and formatters.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './support/page.mjs';

// A document just big enough for el().
const document = {
  createElement: (tag) => ({ tagName: tag.toUpperCase(), className: '', textContent: undefined })
};
const { Orvale } = loadPage({ document });

test('the kit defines exactly its members, in order', () => {
  const page = loadPage({ document });
  // orvale-audio.js adds preview and sounds after the kit's own seven.
  assert.deepEqual(Object.keys(page.Orvale), ['clamp', 'el', 'fmtHz', 'fmtDb', 'parseNum', 'knob', 'seg', 'sounds', 'preview']);
});

test('fmtHz', () => {
  for (const [f, s] of [[50, '50.0 Hz'], [99.96, '100.0 Hz'], [440, '440 Hz'], [999.6, '1000 Hz'], [1000, '1.00 kHz'],
    [1500, '1.50 kHz'], [9999, '10.00 kHz'], [12000, '12.0 kHz'], [12345, '12.3 kHz']]) {
    assert.equal(Orvale.fmtHz(f), s, String(f));
  }
});

test('fmtDb', () => {
  for (const [v, d, s] of [[0, undefined, '+0.0 dB'], [-3.5, undefined, '-3.5 dB'], [-0.04, undefined, '-0.0 dB'],
    [6, 2, '+6.00 dB'], [-12.345, 0, '-12 dB']]) {
    assert.equal(Orvale.fmtDb(v, d), s, String(v));
  }
});

test('parseNum', () => {
  for (const [text, want] of [['2.4k', 2400], ['2.5 k', 2500], ['250 hz', 250], ['-3.5 dB', -3.5], ['.5', 0.5],
    ['  +7 ', 7], ['1e3', 1], ['12K', 12000], ['k2', NaN], ['', NaN], ['abc', NaN], [null, NaN], ['-.25k', -250]]) {
    const got = Orvale.parseNum(text);
    assert.ok(Object.is(got, want) || got === want, `${JSON.stringify(text)}: ${got}`);
  }
});

test('clamp and el', () => {
  assert.equal(Orvale.clamp(5, 0, 3), 3);
  assert.equal(Orvale.clamp(-1, 0, 3), 0);
  assert.equal(Orvale.clamp(2, 0, 3), 2);
  const a = Orvale.el('div', 'knob', 0);
  assert.deepEqual([a.tagName, a.className, a.textContent], ['DIV', 'knob', 0]);
  const b = Orvale.el('span', '', '');
  assert.deepEqual([b.className, b.textContent], ['', '']);
  const c = Orvale.el('b', null, null);
  assert.equal(c.textContent, undefined, 'null text leaves the text alone');
});
