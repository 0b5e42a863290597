#!/usr/bin/env bash
# standalone-starts.sh PROGRAM HOME
# Starts the standalone program on its own virtual display, in its own process
# group, with no audio device, no JACK server and a fresh home folder; passes when it is
# still running after a few seconds, printed none of libjack's messages about the missing
# server, and left nothing under its home folder but its settings and the web view's data
# folder. The whole group (the display, the program and any web view helper) is ended
# afterwards, whatever happened.
set -u
program="$1"
home="$2"
seconds=6

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

rm -rf "$home"
mkdir -p "$home"
log="$home/standalone.log"

# An empty ALSA configuration: no sound card, whatever the machine has; and a JACK server
# name that nothing serves, whatever runs here.
: > "$home/asound.conf"
"$here/../support/in-home.sh" "$home" env ALSA_CONFIG_PATH="$home/asound.conf" JACK_DEFAULT_SERVER="kq-none-$$" \
    setsid xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$program" > "$log" 2>&1 &
leader=$!

sleep "$seconds"
if kill -0 "$leader" 2>/dev/null; then
    status=0
    echo "standalone: still running after ${seconds}s"
else
    wait "$leader"
    echo "standalone: ended early with status $?"
    status=1
fi

kill -TERM -- "-$leader" 2>/dev/null
for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 -- "-$leader" 2>/dev/null || break
    sleep 0.5
done
kill -KILL -- "-$leader" 2>/dev/null

[ "$status" -eq 0 ] || cat "$log"

# JUCE's JACK device type looks for a server at the start; libjack keeps quiet about it.
if grep -i "jack" "$log"; then
    echo "standalone: libjack spoke of the missing server"
    status=1
fi

# WebKit kept its data in the program's web view data folder and left nothing else.
"$here/../support/check-home.sh" "$home" ".config/Kelvary/WebView/OrvaleAutoFilterLite-dpi2" \
    asound.conf standalone.log ".config/Orvale Auto Filter Lite.settings" || status=1
exit "$status"
