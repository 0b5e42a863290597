#!/usr/bin/env bash
# lane-build-bits.sh SHIPPED PROGRAM BUILD
# The checksum lines of PROGRAM (a build of the benchmark) running the engine's BUILD lane build
# (baseline, avx2 or avx512) must be those of SHIPPED (the product's own benchmark, running the
# build its processor picks). Exits 77, skipped, where this processor lacks the instruction set.
set -euo pipefail

shipped="$1" program="$2" build="$3"

case "$build" in
  baseline) needs="" ;;
  avx2) needs="avx2" ;;
  avx512) needs="avx512f" ;;
  *) echo "unknown lane build: $build" >&2; exit 2 ;;
esac
if [ -n "$needs" ] && ! grep -m1 '^flags' /proc/cpuinfo | grep -qw "$needs"; then
  echo "skipped: this processor has no ${needs^^}, so it cannot run the $build lane build"
  exit 77
fi

expected="$("$shipped" --checksum)"
got="$("$program" --checksum --lanes="$build")"
lines="$(printf '%s\n' "$expected" | grep -c ' Hz  [0-9a-f]\{16\}$' || true)"
if [ "$lines" -ne 12 ]; then
  printf 'the shipped program printed %s checksum lines, not 12:\n%s\n' "$lines" "$expected"
  exit 1
fi
if [ "$got" != "$expected" ]; then
  echo "$(basename "$program") --lanes=$build differs from the shipped build ($(basename "$shipped")):"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true
  exit 1
fi
echo "$(basename "$program") --lanes=$build gives the shipped build's bits:"
printf '%s\n' "$got"
