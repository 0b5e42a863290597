#!/usr/bin/env bash
# editor-shows-page.sh HOST BUNDLE SCREENSHOT HOME
# Opens the plug-in's editor in our host on a virtual display, with a fresh home folder, and
# passes when the picture shows a drawn page: a blank web view or a bare editor background is a
# single flat colour.
set -u
host="$1"
bundle="$2"
shot="$3"
home="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/../support/fresh-home.sh" "$home" \
    "$here/../support/run-in-xvfb.sh" 90 "$host" "--bundle=$bundle" "--editor-screenshot=$shot" || exit 1

spread=$(convert "$shot" -colorspace Gray -format "%[fx:standard_deviation]" info:) || exit 1
echo "editor screenshot $shot: grey level spread $spread"
awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'
