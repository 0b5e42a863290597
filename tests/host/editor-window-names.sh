#!/usr/bin/env bash
# editor-window-names.sh NAME HOME PROGRAM [ARGS...]
# Opens an editor (PROGRAM is a host or the standalone program) on a virtual display with a
# home folder of its own and, once its web view runs, reads the class of every window on the
# display: the web view helper's windows must be named after NAME, the program that hosts the
# editor, and none after the helper's temporary file. WebKit's own processes name theirs.
set -u
name="$1"
home="$2"
shift 2

rm -rf "$home"
mkdir -p "$home"

list="$home/windows.txt"
"$(dirname "${BASH_SOURCE[0]}")/../support/in-home.sh" "$home" \
    setsid xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" bash -c '
        list="$0"
        "$@" > /dev/null 2>&1 &
        for _ in $(seq 1 150); do pgrep -s 0 WebKitWebProces > /dev/null && break; sleep 0.1; done
        sleep 1.5
        for w in $(xwininfo -root -tree | awk "/^ *0x/ { print \$1 }"); do
          class="$(xprop -id "$w" WM_CLASS 2> /dev/null)"
          case "$class" in *" = "*) echo "$w ${class#* = }" ;; esac
        done > "$list"
        kill -KILL %1' "$list" "$@" &
leader=$!
wait "$leader"
pkill -KILL -s "$leader" 2> /dev/null

[ -s "$list" ] || { echo "window-names: no named window on the display"; exit 1; }
sed 's/^/window-names: /' "$list"

status=0
grep -q "juce_linux_subprocess" "$list" && { echo "window-names: a window is named after the helper's file"; status=1; }
grep -v '"WebKitWebProcess"' "$list" | grep -vq "^0x[0-9a-f]* \"$name\"," && {
  echo "window-names: a window is not named after $name"
  status=1
}
exit "$status"
