#!/usr/bin/env bash
# in-home.sh HOME PROGRAM [ARGS...]
# Runs a program with HOME, and the XDG folders inside it, so that nothing it keeps goes to the
# user's own folders: the XDG variables would send the files elsewhere, and Mesa (its shader
# cache) takes the home folder from the password file, not from HOME, unless XDG_CACHE_HOME
# names one.
set -u
home="$1"
shift
exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state" "$@"
