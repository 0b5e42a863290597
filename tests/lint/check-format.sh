#!/usr/bin/env bash
# check-format.sh CLANG_FORMAT ROOT [BUILD_DIR]
# Fails when a C++ file of the repository at ROOT differs from what clang-format makes of it with
# the repository's .clang-format, and names each place. Fetched and built trees (.deps, build*,
# node_modules, BUILD_DIR) are not ours and are left out.
set -euo pipefail
clang_format="$1"
root="$2"
build_dir="${3:-}"

if ! command -v "$clang_format" > /dev/null 2>&1; then
    echo "lint: clang-format not found ('$clang_format'); scripts/setup.sh installs it" >&2
    exit 1
fi

prune=(-path "$root/.git" -o -path "$root/.deps" -o -path "$root/build*" -o -name node_modules)
[ -n "$build_dir" ] && prune+=(-o -path "$build_dir")

files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$root" \( "${prune[@]}" \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' -o -name '*.c' -o -name '*.mm' \) -print0 | LC_ALL=C sort -z)

if [ "${#files[@]}" -eq 0 ]; then
    echo "lint: no C++ files found under $root" >&2
    exit 1
fi

if "$clang_format" --style=file --dry-run --Werror "${files[@]}"; then
    echo "lint: ${#files[@]} C++ files match .clang-format ($("$clang_format" --version))"
else
    echo "lint: the files above differ from .clang-format; clang-format -i <file> rewrites one ($("$clang_format" --version))" >&2
    exit 1
fi
