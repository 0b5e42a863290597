#!/usr/bin/env bash
# Sets up what building, the tests and the benchmarks need, builds everything and runs every
# test: unit tests, the in-repo VST3 host, the editor under Xvfb, the page in headless
# Chromium, the script twin of the filter, the set-up script's checks and the lint checks.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KQ_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh" --tests
"$root/scripts/build.sh"

cd "$build"
echo "test: running every test (under a minute on 8 cores)"
ctest --output-on-failure -j "$(nproc)"
