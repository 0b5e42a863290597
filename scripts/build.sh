#!/usr/bin/env bash
# build.sh [TARGET...]
# Configures build/ and builds the given targets, or everything (plug-in, standalone program,
# tests, tools) when none are given.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KQ_BUILD_DIR:-$root/build}"

[ -f "$build/CMakeCache.txt" ] || echo "build: configuring $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release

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
