#!/usr/bin/env bash
# debian-archive.test.sh SCRIPT FIXTURES
# Runs scripts/debian-archive.sh on each apt folder under FIXTURES and compares what it prints
# with the folder's "expected": an address, or "error" for a machine without a Debian archive
# (status 1 and a message, nothing on standard output).
set -u
script="$1"
fixtures="$2"
failed=0
err="$(mktemp)"
trap 'rm -f "$err"' EXIT

for dir in "$fixtures"/*/; do
    name="$(basename "$dir")"
    expected="$(cat "$dir/expected")"
    out="$("$script" "$dir" 2> "$err")"
    status=$?
    if [ "$expected" = "error" ]; then
        if [ "$status" -ne 1 ] || [ -n "$out" ] || ! grep -q "no Debian package archive found" "$err"; then
            echo "FAIL $name: wanted the error, got status $status, output '$out', message '$(cat "$err")'"
            failed=1
        else
            echo "ok   $name: no archive, as wanted"
        fi
    elif [ "$status" -ne 0 ] || [ "$out" != "$expected" ]; then
        echo "FAIL $name: wanted '$expected', got status $status, output '$out' $(cat "$err")"
        failed=1
    else
        echo "ok   $name: $out"
    fi
done
exit "$failed"
