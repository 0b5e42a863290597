#!/usr/bin/env bash
# standalone-window.sh PROGRAM HOME
# Runs the standalone window test on a virtual display with a fresh home and no sound card.
set -u
program="$1"
home="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/../support/fresh-home.sh" "$home" env ALSA_CONFIG_PATH=/dev/null \
    "$here/../support/run-in-xvfb.sh" 90 "$program"
