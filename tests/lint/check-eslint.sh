#!/usr/bin/env bash
# check-eslint.sh NODE ROOT [BUILD_DIR]
# Runs the repository's own ESLint (node_modules, pinned in package-lock.json) over the
# page's scripts, the tests and the benches with eslint.config.mjs, and fails on any
# finding. A build folder inside ROOT holds copies of the page and is left out.
set -euo pipefail
node="$1"
root="$2"
build_dir="${3:-}"

if ! command -v "$node" > /dev/null 2>&1; then
    echo "lint: node not found ('$node'); scripts/setup.sh installs it" >&2
    exit 1
fi
eslint="$root/node_modules/eslint/bin/eslint.js"
if [ ! -f "$eslint" ]; then
    echo "lint: ESLint is not installed in $root/node_modules; scripts/setup.sh installs it (npm ci)" >&2
    exit 1
fi

args=(--max-warnings 0)
case "$build_dir" in
    "$root"/*) args+=(--ignore-pattern "${build_dir#"$root"/}/") ;;
esac

cd "$root"
if "$node" "$eslint" "${args[@]}" .; then
    echo "lint: the scripts match eslint.config.mjs (ESLint $("$node" "$eslint" --version))"
else
    echo "lint: ESLint found the faults above; node_modules/.bin/eslint --fix . mends the dialect ones" >&2
    exit 1
fi
