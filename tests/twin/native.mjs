// The native side of the twin tests: the renderer (RENDAX_TWIN_RENDER, the plug-in's
// own code) and the definitions it prints with --table, and the script filter's words
// for the native choices.
import { execFileSync } from 'node:child_process';

export const RENDER = process.env.RENDAX_TWIN_RENDER;
export const NO_RENDER = RENDER ? false : 'RENDAX_TWIN_RENDER (the native renderer) is not set';

let table = null;

/**
 * { engine: [settings], lite: { params, bypassId, bindings, fixed } }, as the renderer prints
 * it; ranges, defaults and values are the native 32-bit floats, whatever digits JSON gave them.
 */
export function nativeTable() {
  if (!table) {
    table = JSON.parse(execFileSync(RENDER, ['--table'], { encoding: 'utf8' }), (key, v) =>
      (['min', 'max', 'default', 'value'].includes(key) ? Math.fround(v) : v));
  }
  return table;
}

// The script filter's words for the native choice indices.
export const KEYS = {
  circuit: ['clean', 'ladder', 'bite'],
  type: ['lp', 'hp', 'bp', 'notch', 'peak'],
  slope: ['s12', 's24'],
  shape: ['sine', 'tri', 'up', 'down', 'square', 'sh', 'drift'],
  div: ['b4', 'b2', 'b1', 'n2', 'n4', 'n8', 'n8t', 'n16']
};
