#!/usr/bin/env bash
# end-to-end.sh PROGRAM HOME
# Runs the editor end to end on a virtual display with a fresh home folder, then checks that
# WebKit kept everything in the editor's data folder (named after this program).
set -u
program="$1"
home="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/../support/fresh-home.sh" "$home" "$here/../support/run-in-xvfb.sh" 120 "$program" || exit 1
"$here/../support/check-home.sh" "$home" ".config/Kelvary/WebView/kqeditore2e-dpi2"
