// Loads the page's preview scripts the way the page does (classic scripts in
// one global scope, in the page's order) and builds the worklet module text
// exactly as the face assembles it; runs that module in a stub worklet scope.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

// The preview's scripts in the order index.html loads them.
export const PAGE_SCRIPTS = [
  'Shared/web/orvale.js',
  'Shared/web/orvale-audio.js',
  'Shared/web/orvale-worklet.js',
  'web/rendax-dsp.js'
];

export function loadPage(globals = {}) {
  const ctx = vm.createContext({ console, setTimeout, clearTimeout, Promise, URLSearchParams, ...globals });
  ctx.window = ctx;
  for (const file of PAGE_SCRIPTS) {
    vm.runInContext(fs.readFileSync(path.join(root, file), 'utf8'), ctx, { filename: file });
  }
  return ctx;
}

// The same scripts from a built page folder, where the stored files lie side by side.
export function loadPageFolder(dir, globals = {}) {
  const ctx = vm.createContext({ console, setTimeout, clearTimeout, Promise, URLSearchParams, ...globals });
  ctx.window = ctx;
  for (const file of PAGE_SCRIPTS) {
    const name = path.basename(file);
    vm.runInContext(fs.readFileSync(path.join(dir, name), 'utf8'), ctx, { filename: name });
  }
  return ctx;
}

// The module text, as the face builds it from the functions' own source text.
export function moduleText(page = loadPage()) {
  return 'const B=(' + String(page.orvaleWorkletBase) + ')();const M=(' + String(page.orvaleRendaxMath) +
    ')();(' + String(page.orvaleRendaxWorklet) + ')(B,M);';
}

export class StubPort {
  constructor() {
    this.posted = [];
    this.onmessage = null;
  }
  postMessage(message) { this.posted.push(structuredClone(message)); }
  // A message from the page, delivered between blocks as the browser does.
  send(data) { if (this.onmessage) this.onmessage({ data: structuredClone(data) }); }
  take(type) {
    const hits = this.posted.filter((m) => !type || m.type === type);
    this.posted = this.posted.filter((m) => type && m.type !== type);
    return hits;
  }
}

// A worklet global scope: AudioWorkletProcessor, sampleRate, registerProcessor.
export function workletScope(sampleRate = 48000, extra = {}) {
  const registered = new Map();
  const ctx = vm.createContext({ console, Date, sampleRate, ...extra });
  ctx.registerProcessor = (name, cls) => {
    if (registered.has(name)) throw new Error('already registered: ' + name);
    registered.set(name, cls);
  };
  vm.runInContext('globalThis.AudioWorkletProcessor = class AudioWorkletProcessor {' +
    ' constructor() { this.port = new StubPort(); } };', Object.assign(ctx, { StubPort }));
  return { ctx, registered };
}

// Loads the assembled module into a fresh worklet scope; returns the scope and a node factory.
export function loadWorklet(sampleRate = 48000, text = moduleText(), extra = {}) {
  const scope = workletScope(sampleRate, extra);
  vm.runInContext(text, scope.ctx, { filename: 'orvale-rendax-module.js' });
  return {
    ...scope,
    create(name = 'orvale-rendax') { return new (scope.registered.get(name))(); }
  };
}

// The frame and maths objects alone, in a worklet scope of their own (for fixture processors).
export function loadBase(sampleRate = 48000, page = loadPage(), extra = {}) {
  const scope = workletScope(sampleRate, extra);
  const B = vm.runInContext('(' + String(page.orvaleWorkletBase) + ')()', scope.ctx);
  const M = vm.runInContext('(' + String(page.orvaleRendaxMath) + ')()', scope.ctx);
  return { ...scope, B, M };
}

// One render quantum through a processor: stereo in (or none), stereo or mono out.
export function block(proc, inL, inR = inL, { channels = 2, side = null, length } = {}) {
  const n = length ?? inL.length;
  const outs = Array.from({ length: channels }, () => new Float32Array(n));
  const inputs = [inL ? [Float32Array.from(inL), Float32Array.from(inR)] : []];
  if (side) inputs.push([Float32Array.from(side[0]), Float32Array.from(side[1] ?? side[0])]);
  const alive = proc.process(inputs, [outs]);
  if (alive !== true) throw new Error('process did not keep the node alive');
  return outs;
}

// Renders whole signals in blocks of the given lengths (cycled); returns [outL, outR].
export function render(proc, L, R = L, lengths = [128], beforeBlock = null) {
  const outL = new Float32Array(L.length), outR = new Float32Array(L.length);
  for (let at = 0, b = 0; at < L.length; b++) {
    const n = Math.min(lengths[b % lengths.length], L.length - at);
    if (beforeBlock) beforeBlock(b, at, n);
    const [oL, oR] = block(proc, L.subarray(at, at + n), R.subarray(at, at + n));
    outL.set(oL, at);
    outR.set(oR, at);
    at += n;
  }
  return [outL, outR];
}

// A repeatable test signal generator.
export function lcg(seed = 1) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296 * 2 - 1;
  };
}
