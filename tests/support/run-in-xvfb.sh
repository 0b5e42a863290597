#!/usr/bin/env bash
# run-in-xvfb.sh SECONDS PROGRAM [ARGS...]
# Runs a program that opens windows (and perhaps a web view, whose WebKit child process can
# outlive a killed parent) on its own virtual display, in its own process group, and ends the
# whole group afterwards, whatever happened.
set -u
limit="$1"
shift

setsid xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" timeout --kill-after=10 "$limit" "$@" &
leader=$!
wait "$leader"
status=$?
kill -TERM -- "-$leader" 2>/dev/null
sleep 0.5
kill -KILL -- "-$leader" 2>/dev/null
exit "$status"
