#!/usr/bin/env bash
# fresh-home.sh HOME PROGRAM [ARGS...]
# Runs a program with an empty home folder of its own (and a TMPDIR inside it), so that what
# it leaves under HOME can be checked afterwards. The XDG folder variables would send the
# files elsewhere, so they are cleared.
set -u
home="$1"
shift
rm -rf "$home"
mkdir -p "$home/tmp"
exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    HOME="$home" TMPDIR="$home/tmp" "$@"
