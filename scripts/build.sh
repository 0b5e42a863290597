#!/usr/bin/env bash
# build.sh [--without-tests] [TARGET...]
# Configures build/ and builds the given targets, or everything (plug-in, standalone program,
# tests, tools) when none are given. --without-tests configures a new build folder without the
# tests and the benchmark, whose packages only the test set-up installs; a folder that has them
# keeps them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KQ_BUILD_DIR:-$root/build}"

configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--without-tests" ]; then
  shift
  [ -f "$build/CMakeCache.txt" ] || configure+=(-DKQ_BUILD_TESTS=OFF -DKQ_BUILD_BENCH=OFF)
elif [ $# -eq 0 ]; then
  configure+=(-DKQ_BUILD_TESTS=ON -DKQ_BUILD_BENCH=ON)
fi

[ -f "$build/CMakeCache.txt" ] || echo "build: configuring $build"
cmake -S "$root" -B "$build" "${configure[@]}"

what="everything"
targets=()
if [ $# -gt 0 ]; then
  what="$*"
  for t in "$@"; do targets+=(--target "$t"); done
fi
if [ -f "$build/.ninja_log" ]; then
  echo "build: building $what (only what changed)"
else
  echo "build: building $what; the first build compiles JUCE and takes a few minutes"
fi
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
