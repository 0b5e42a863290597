// ESLint for the page's scripts (classic scripts, each defining one global) and
// for the tests and benches (ES modules under node). Run: npx eslint .
import js from '@eslint/js';
import globals from 'globals';

const PAGE = ['Shared/web/**/*.js', 'web/**/*.js'];
// Their functions run in the audio worklet: the page pastes their source text into its module.
const WORKLET = ['Shared/web/orvale-worklet.js', 'web/rendax-dsp.js'];

// What the page's scripts define for one another.
const PAGE_GLOBALS = {
  KQHost: 'readonly',
  KQWindow: 'readonly',
  KQLite: 'readonly',
  Orvale: 'readonly',
  orvaleWorkletBase: 'readonly',
  orvaleRendaxMath: 'readonly',
  orvaleRendaxWorklet: 'readonly'
};

export default [
  { ignores: ['.deps/', 'build*/', 'node_modules/'] },
  js.configs.recommended,
  {
    rules: {
      'no-var': 'error',
      'prefer-const': 'error',
      'prefer-arrow-callback': 'error',
      eqeqeq: 'error',
      // A let or const read before its declaration throws, where a var read undefined.
      'no-use-before-define': ['error', { functions: false, classes: false }],
      'no-unused-vars': ['error', { caughtErrors: 'none', ignoreRestSiblings: true }]
    }
  },
  {
    files: PAGE,
    languageOptions: { ecmaVersion: 2022, sourceType: 'script' },
    rules: { 'no-implicit-globals': 'error' }
  },
  {
    files: PAGE,
    ignores: WORKLET,
    languageOptions: { globals: { ...globals.browser, ...PAGE_GLOBALS } }
  },
  {
    files: WORKLET,
    languageOptions: { globals: globals.audioWorklet }
  },
  {
    files: ['**/*.mjs'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      // Functions the tests hand to the browser run there, beside the page's scripts.
      globals: { ...globals.node, ...globals.browser, ...PAGE_GLOBALS }
    }
  }
];
