// What each command installs: the run command's set (scripts/setup.sh) builds and runs the
// program, the test command's (setup.sh --tests) adds the tests' tools. The page's build takes
// its fonts from npm, so they must come with the run set's npm install (npm ci --omit=dev).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const SETUP = join(ROOT, 'scripts', 'setup.sh');
const readJson = (name) => JSON.parse(readFileSync(join(ROOT, name), 'utf8'));
const listed = (...args) => execFileSync(SETUP, ['--list', ...args], { encoding: 'utf8' }).trim().split('\n');

// Debian packages only the tests and benchmarks use.
const TEST_TOOLS = [
  ['libgtest-dev', 'GoogleTest'],
  ['libbenchmark-dev', 'Google Benchmark'],
  ['chromium', 'the page tests and the worklet benchmark'],
  ['clang-format', 'the format check'],
  ['xvfb', 'the virtual display'],
  ['xauth', 'xvfb-run'],
  ['x11-utils', 'the X window checks'],
  ['imagemagick', 'the screenshot check'],
  ['jackd2', 'the JACK test'],
  ['libasound2-plugins', 'the editor benchmark, and a dozen virtual devices in the standalone program']
];

// npm packages only the tests use.
const NPM_TEST_TOOLS = ['playwright-core', 'eslint', '@eslint/js', 'globals'];

test('the run set holds no test tool, the test set all of them and the whole run set', () => {
  const run = listed();
  const all = listed('--tests');
  for (const [name, why] of TEST_TOOLS) {
    assert.ok(!run.includes(name), `${name} (${why}) is in the run set`);
    assert.ok(all.includes(name), `${name} (${why}) is missing from the test set`);
  }
  assert.deepEqual(run.filter((p) => !all.includes(p)), []);
});

test("the page's npm files come with the run set's install, the test tools do not", () => {
  const pkg = readJson('package.json');
  const lock = readJson('package-lock.json').packages;
  const dependencies = Object.keys(pkg.dependencies || {});
  for (const [file, from] of Object.entries(readJson('web/page-files.json'))) {
    const m = /^node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(from);
    if (!m) continue;
    assert.ok(dependencies.includes(m[1]), `${file} comes from ${m[1]}, which is not among the dependencies`);
    // npm ci --omit=dev leaves out what the lock file marks dev, whatever package.json says.
    const entry = lock[`node_modules/${m[1]}`];
    assert.ok(entry && !entry.dev, `${m[1]} is not in package-lock.json as a dependency (npm install --package-lock-only)`);
  }
  for (const name of NPM_TEST_TOOLS) {
    assert.ok(!dependencies.includes(name), `${name} is among the dependencies`);
    assert.ok(name in (pkg.devDependencies || {}), `${name} is not among the devDependencies`);
  }
});
