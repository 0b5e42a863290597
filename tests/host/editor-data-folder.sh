#!/usr/bin/env bash
# editor-data-folder.sh HOST BUNDLE HOME
# Opens and closes the plug-in's editor three times in our host, with a fresh home folder,
# on a virtual display, then opens it once more and kills the host while the editor is
# open. Each opening starts a new web view helper; WebKit must keep all of its data in the
# editor's data folder, and neither the openings nor the killed host may leave anything
# else behind, in the home folder or in TMPDIR.
set -u
host="$1"
bundle="$2"
home="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/../support/fresh-home.sh" "$home" \
    "$here/../support/run-in-xvfb.sh" 90 "$host" "--bundle=$bundle" --editor-openings=3 || exit 1

# TMPDIR for the host only: xvfb-run, killed as well, keeps its own files there.
"$here/../support/in-home.sh" "$home" \
    setsid xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
    env TMPDIR="$home/tmp" "$host" "--bundle=$bundle" --editor-openings=1 &
leader=$!
for _ in $(seq 1 100); do
  pgrep -s "$leader" WebKitWebProces > /dev/null && break
  sleep 0.1
done
sleep 0.5
# Only the host: xvfb-run then ends as usual and removes its own files. WebKit's processes
# end when their helper does, and the helper when the host has gone.
pkill -KILL -s "$leader" -x "$(basename "$host")"
for _ in $(seq 1 50); do
  kill -0 "$leader" 2> /dev/null || break
  sleep 0.1
done
pkill -KILL -s "$leader" 2> /dev/null
wait "$leader" 2> /dev/null
echo "host killed with its editor open"

# The data folder is named after the host program (kq_vst3_host).
"$here/../support/check-home.sh" "$home" ".config/Kelvary/WebView/kqvst3host-dpi2"
