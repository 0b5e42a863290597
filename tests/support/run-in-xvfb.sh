#!/usr/bin/env bash
# run-in-xvfb.sh SECONDS PROGRAM [ARGS...]
# Runs a program that opens windows (and perhaps a web view, with its helper and WebKit's
# processes) on its own virtual display, in a session of its own, and ends everything in that
# session afterwards, whatever happened: a test that fails or times out leaves nothing behind.
set -u
limit="$1"
shift

setsid xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" timeout --kill-after=10 "$limit" "$@" &
leader=$!
wait "$leader"
status=$?
# timeout puts its command in a process group of its own, so end the whole session.
pkill -TERM -s "$leader" 2>/dev/null
sleep 0.5
pkill -KILL -s "$leader" 2>/dev/null
exit "$status"
