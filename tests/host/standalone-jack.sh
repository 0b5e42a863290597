#!/usr/bin/env bash
# standalone-jack.sh PROGRAM HOME
# With a JACK server running (a dummy one of this test's own) and no sound card, the
# standalone program finds JACK among its audio devices and plays through it: its ports
# appear on the server. Server and program run in process groups of their own and are
# ended afterwards, whatever happened.
set -u
program="$1"
home="$2"
client="Orvale Auto Filter Lite"

for tool in jackd jack_lsp; do
  command -v "$tool" > /dev/null || { echo "jack: $tool is missing (scripts/setup.sh --tests installs jackd2)"; exit 1; }
done

rm -rf "$home"
mkdir -p "$home"
: > "$home/asound.conf"
export JACK_DEFAULT_SERVER="kqtest$$"

setsid jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$home/jackd.log" 2>&1 &
server=$!
program_group=""

finish() {
  [ -n "$program_group" ] && kill -TERM -- "-$program_group" 2>/dev/null
  sleep 1
  [ -n "$program_group" ] && kill -KILL -- "-$program_group" 2>/dev/null
  kill -TERM -- "-$server" 2>/dev/null
  sleep 0.5
  kill -KILL -- "-$server" 2>/dev/null
}
trap finish EXIT

for _ in $(seq 1 20); do jack_lsp > /dev/null 2>&1 && break; sleep 0.25; done
if ! jack_lsp > /dev/null 2>&1; then
  echo "jack: the dummy server did not start"
  cat "$home/jackd.log"
  exit 1
fi

"$(dirname "${BASH_SOURCE[0]}")/../support/in-home.sh" "$home" env ALSA_CONFIG_PATH="$home/asound.conf" \
    setsid xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$program" > "$home/standalone.log" 2>&1 &
program_group=$!

for _ in $(seq 1 40); do
  if jack_lsp 2> /dev/null | grep -q "^$client:out_1$"; then
    echo "jack: the program plays through JACK: $(jack_lsp 2> /dev/null | grep "^$client:" | tr '\n' ' ')"
    exit 0
  fi
  sleep 0.5
done

echo "jack: no ports of \"$client\" on the server after 20 s; the server has: $(jack_lsp 2>&1 | tr '\n' ' ')"
cat "$home/standalone.log"
exit 1
