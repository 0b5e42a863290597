#!/usr/bin/env bash
# debian-archive.sh [APT_DIR]
# Prints the address of the Debian package archive that this machine's apt uses (a mirror or a
# caching proxy as much as deb.debian.org), read from APT_DIR (default /etc/apt): sources.list,
# then sources.list.d/*.list and *.sources (deb822), in apt's order. Setup fetches JUCE's source
# package from the same place. An entry counts when it is enabled, is of type deb or deb-src,
# has the main component and a plain Debian suite (bookworm, trixie, stable, ...): security,
# updates and backports suites, CD-ROMs and other vendors' archives are passed over.
# Exits with 1 and a message when there is none.
set -euo pipefail
set -f # fields are split into words, never expanded as file names

apt_dir="${1:-/etc/apt}"

debian_suites=" buster bullseye bookworm trixie forky duke sid oldoldstable oldstable stable testing unstable "

is_debian_suite() { [[ "$debian_suites" == *" $1 "* ]]; }

# usable TYPES URIS SUITES COMPONENTS: prints the first URI when the entry counts.
usable() {
    local types=" $1 " uris="$2" suites="$3" components=" $4 " suite uri
    [[ "$types" == *" deb "* || "$types" == *" deb-src "* ]] || return 1
    [[ "$components" == *" main "* ]] || return 1
    for suite in $suites; do
        if is_debian_suite "$suite"; then
            for uri in $uris; do
                # A CD-ROM's name in brackets may hold spaces: none of its words starts a URI.
                [[ "$uri" == cdrom:* ]] && continue
                if [[ "$uri" =~ ^[A-Za-z][A-Za-z0-9+.-]*: ]]; then
                    echo "$uri"
                    return 0
                fi
            done
        fi
    done
    return 1
}

# One-line entries: "deb [options] URI SUITE COMPONENT..."; "#" starts a comment.
from_list() {
    local line words i
    while IFS= read -r line || [ -n "$line" ]; do
        line="${line%%#*}"
        read -r -a words <<< "$line" || true
        i=1
        if [[ "${words[1]-}" == "["* ]]; then
            while [ "$i" -lt "${#words[@]}" ] && [[ "${words[$i]}" != *"]" ]]; do i=$((i + 1)); done
            i=$((i + 1))
        fi
        [ $((i + 2)) -lt "${#words[@]}" ] || continue
        usable "${words[0]}" "${words[$i]}" "${words[$((i + 1))]}" "${words[*]:$((i + 2))}" && return 0
    done < "$1"
    return 1
}

# deb822 stanzas, separated by blank lines; a line that starts with a space or tab continues the
# field before it, "#" at the start of a line is a comment.
from_sources() {
    local line field="" value types="" uris="" suites="" components="" enabled="yes"
    stanza_counts() { [ "$enabled" != "no" ] && usable "$types" "$uris" "$suites" "$components"; }
    while IFS= read -r line || [ -n "$line" ]; do
        line="${line%$'\r'}"
        [[ "$line" == \#* ]] && continue
        if [[ "$line" =~ ^[[:space:]]*$ ]]; then
            stanza_counts && return 0
            types="" uris="" suites="" components="" enabled="yes" field=""
            continue
        fi
        if [[ "$line" =~ ^[[:space:]] ]]; then
            value="$line"
        elif [[ "$line" == *:* ]]; then
            field="${line%%:*}"
            field="${field,,}"
            value="${line#*:}"
        else
            continue
        fi
        case "$field" in
            types) types="$types $value" ;;
            uris) uris="$uris $value" ;;
            suites) suites="$suites $value" ;;
            components) components="$components $value" ;;
            enabled) read -r enabled <<< "${value,,}" || true ;;
        esac
    done < "$1"
    stanza_counts
}

files=()
[ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
if [ -d "$apt_dir/sources.list.d" ]; then
    while IFS= read -r f; do files+=("$f"); done < <(find "$apt_dir/sources.list.d" -maxdepth 1 -type f \( -name '*.list' -o -name '*.sources' \) | LC_ALL=C sort)
fi

for f in "${files[@]}"; do
    case "$f" in
        *.sources) from_sources "$f" && exit 0 ;;
        *) from_list "$f" && exit 0 ;;
    esac
done

echo "no Debian package archive found in $apt_dir/sources.list or $apt_dir/sources.list.d/ (wanted an enabled deb entry with a Debian suite such as bookworm and the main component)" >&2
exit 1
