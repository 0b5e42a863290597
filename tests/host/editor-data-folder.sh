#!/usr/bin/env bash
# editor-data-folder.sh HOST BUNDLE HOME
# Opens and closes the plug-in's editor three times in our host, with a fresh home folder,
# on a virtual display. Each opening starts a new web view helper; WebKit must keep all of
# its data in the editor's data folder and leave nothing else behind.
set -u
host="$1"
bundle="$2"
home="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/../support/fresh-home.sh" "$home" \
    "$here/../support/run-in-xvfb.sh" 90 "$host" "--bundle=$bundle" --editor-openings=3 || exit 1

# The data folder is named after the host program (kq_vst3_host).
"$here/../support/check-home.sh" "$home" ".config/Kelvary/WebView/kqvst3host-dpi2"
