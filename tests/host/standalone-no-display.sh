#!/usr/bin/env bash
# standalone-no-display.sh PROGRAM HOME
# Started without a display (DISPLAY unset, or naming a display that does not exist), the
# standalone program says in one line that it needs one and ends with a failure status,
# instead of running on with no window.
set -u
program="$1"
home="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
status=0

for display in "" ":97531"; do
  rm -rf "$home"
  mkdir -p "$home"
  : > "$home/asound.conf"
  if [ -z "$display" ]; then what="DISPLAY unset"; set_display=(-u DISPLAY); else what="DISPLAY=$display"; set_display=(DISPLAY="$display"); fi

  "$here/../support/in-home.sh" "$home" env "${set_display[@]}" ALSA_CONFIG_PATH="$home/asound.conf" \
      setsid timeout --kill-after=5 20 "$program" > "$home/out" 2> "$home/err" < /dev/null
  code=$?
  said=$(grep -c "needs a desktop display" "$home/err")

  if [ "$code" -eq 0 ] || [ "$code" -ge 124 ]; then
    echo "$what: ended with status $code (0 or a timeout)"
    status=1
  elif [ "$said" -ne 1 ]; then
    echo "$what: status $code, but no line saying it needs a display:"
    cat "$home/err"
    status=1
  else
    echo "$what: status $code, $(grep "needs a desktop display" "$home/err")"
  fi
done
exit "$status"
