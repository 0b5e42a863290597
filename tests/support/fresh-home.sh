#!/usr/bin/env bash
# fresh-home.sh HOME PROGRAM [ARGS...]
# Runs a program with an empty home folder of its own (and a TMPDIR inside it), so that what
# it leaves under HOME can be checked afterwards; the XDG folders are inside it too (in-home.sh).
set -u
home="$1"
shift
rm -rf "$home"
mkdir -p "$home/tmp"
exec "$(dirname "${BASH_SOURCE[0]}")/in-home.sh" "$home" env TMPDIR="$home/tmp" "$@"
