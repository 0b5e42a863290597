#!/usr/bin/env bash
# check-home.sh HOME DATA-FOLDER [ALLOWED...]
# After a run with a fresh home folder: passes when WebKit kept its storage in the web view's
# data folder (a path under HOME) and nothing else was left under HOME, apart from the
# ALLOWED paths (the test's own files, the program's settings) and the shared caches of the
# desktop's libraries, which every GTK, GStreamer or Mesa program keeps there. A TMPDIR at HOME/tmp
# must be left empty.
set -u
home="$1"
data="$2"
shift 2
allowed=("$data" "tmp" ".cache/dconf" ".cache/gstreamer-1.0" ".cache/fontconfig" ".cache/mesa_shader_cache" "$@")

status=0
if [ ! -d "$home/$data/storage" ]; then
  echo "check-home: WebKit's storage is not in the data folder $data"
  status=1
fi

while IFS= read -r -d '' path; do
  rel="${path#"$home"/}"
  ok=0
  for a in "${allowed[@]}"; do
    case "$rel" in "$a" | "$a"/*) ok=1 ;; esac
    # The folders that lead to an allowed path.
    case "$a" in "$rel"/*) ok=1 ;; esac
    [ "$ok" -eq 1 ] && break
  done
  if [ "$ok" -eq 0 ]; then
    # One line for a folder, not one for each file in it.
    case "$rel" in "${reported:-//}"/*) ;; *) echo "check-home: left behind: $rel"; reported="$rel" ;; esac
    status=1
  fi
done < <(find "$home" -mindepth 1 -print0)

if [ -d "$home/tmp" ] && [ -n "$(ls -A "$home/tmp")" ]; then
  echo "check-home: left in TMPDIR: $(ls -A "$home/tmp" | tr '\n' ' ')"
  status=1
fi

[ "$status" -eq 0 ] && echo "check-home: only the data folder $data"
exit "$status"
