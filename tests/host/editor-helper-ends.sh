#!/usr/bin/env bash
# editor-helper-ends.sh MODE HOME PROGRAM [ARGS...]
# Opens an editor (PROGRAM is a host or the standalone program) on a virtual display that
# outlives the program, with a home folder of its own, waits for its web view, then
#   host-killed:   kills the program with SIGKILL. Its web view helper and WebKit's processes
#                  must be gone within a few seconds, and must take no CPU meanwhile (a helper
#                  that reads end of file from its dead host in a loop spins at a full core).
#   helper-killed: kills the web view helper with SIGKILL. The program must not spin on the
#                  helper's closed channel, and must still close its editor and end normally.
# Everything in the test's session is ended afterwards, whatever happened.
set -u
mode="$1"
home="$2"
shift 2

rm -rf "$home"
mkdir -p "$home/run"
run="$home/run"

# The program runs in the background of a shell that keeps the display up after it has gone:
# a helper must end because its host went, not because its display did.
"$(dirname "${BASH_SOURCE[0]}")/../support/in-home.sh" "$home" \
    setsid xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
    bash -c '"$@" > "$0/program.log" 2>&1 & echo $! > "$0/program.pid"; wait $!; echo $? > "$0/program.status"; sleep 60' \
    "$run" "$@" &
leader=$!

finish() {
  pkill -TERM -s "$leader" 2> /dev/null
  sleep 0.5
  pkill -KILL -s "$leader" 2> /dev/null
  wait "$leader" 2> /dev/null
}
trap finish EXIT

fail() {
  echo "helper-ends: $*"
  [ -f "$run/program.log" ] && sed 's/^/program: /' "$run/program.log" | tail -20
  exit 1
}

# CPU time in clock ticks (user + system), or nothing once the process has gone or is a zombie.
ticks() {
  local stat
  stat="$(cat "/proc/$1/stat" 2> /dev/null)" || return 0
  stat="${stat##*) }"
  set -- $stat
  [ "$1" = Z ] && return 0
  echo $((${12} + ${13}))
}

hz="$(getconf CLK_TCK)"
seconds() { awk -v t="$1" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }'; }

for _ in $(seq 1 150); do
  pgrep -s "$leader" WebKitWebProces > /dev/null && break
  sleep 0.1
done
pgrep -s "$leader" WebKitWebProces > /dev/null || fail "the editor's web view did not start"
sleep 1.5

program="$(cat "$run/program.pid")"
helper="$(pgrep -s "$leader" -f 'juce_linux_subprocess|--juce-gtkwebkitfork-child')"
webkit="$(pgrep -s "$leader" '^WebKit' | tr '\n' ' ')"
[ -n "$helper" ] || fail "no web view helper found"

case "$mode" in
  host-killed)
    declare -A last
    for p in $helper $webkit; do last[$p]="$(ticks "$p")"; done
    declare -A first
    for p in "${!last[@]}"; do first[$p]="${last[$p]}"; done

    kill -KILL "$program"
    start=$(date +%s%N)
    helper_gone=""
    for _ in $(seq 1 50); do
      alive=0
      for p in "${!last[@]}"; do
        t="$(ticks "$p")"
        if [ -n "$t" ]; then
          last[$p]="$t"
          alive=1
        elif [ "$p" = "$helper" ] && [ -z "$helper_gone" ]; then
          helper_gone=$((($(date +%s%N) - start) / 1000000))
        fi
      done
      [ "$alive" -eq 0 ] && break
      sleep 0.1
    done
    elapsed=$((($(date +%s%N) - start) / 1000000))

    taken=0
    for p in "${!last[@]}"; do taken=$((taken + last[$p] - first[$p])); done
    echo "helper-ends: host killed; helper gone after ${helper_gone:-(not gone)} ms," \
      "all of the helper and WebKit's processes ($webkit) after ${elapsed} ms;" \
      "CPU they took meanwhile: $(seconds "$taken") s"

    [ "$alive" -eq 0 ] || fail "still running 5 s after their host was killed: $(for p in "${!last[@]}"; do [ -n "$(ticks "$p")" ] && echo "$p"; done | tr '\n' ' ')"
    # A spinning process takes a tick for every tick that passes.
    awk -v t="$taken" -v hz="$hz" 'BEGIN { exit !(t / hz < 0.5) }' || fail "they took CPU after their host had gone"
    ;;

  helper-killed)
    kill -KILL "$helper"
    sleep 0.5
    before="$(ticks "$program")"
    sleep 2
    after="$(ticks "$program")"
    [ -n "$after" ] || fail "the program went with its helper"
    echo "helper-ends: helper killed; the program took $(seconds $((after - before))) s of CPU in the next 2 s"
    awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { exit !(t / hz < 1) }' || fail "the program spins on its helper's closed channel"

    for _ in $(seq 1 150); do
      [ -f "$run/program.status" ] && break
      sleep 0.1
    done
    [ -f "$run/program.status" ] || fail "the program did not close its editor and end"
    [ "$(cat "$run/program.status")" = 0 ] || fail "the program ended with status $(cat "$run/program.status")"
    echo "helper-ends: the program closed its editor and ended normally"
    ;;

  *)
    echo "usage: $0 host-killed|helper-killed HOME PROGRAM [ARGS...]"
    exit 2
    ;;
esac
exit 0
