#!/usr/bin/env bash
# setup.sh [--tests] [--list]
# Sets up what building and running the plug-in and the standalone program need on a Debian 12
# machine: Debian packages, the page's fonts (npm) and JUCE 8.0.6 from Debian's source package.
# With --tests, also what the tests and benchmarks need: GoogleTest, Google Benchmark, Chromium,
# Xvfb and the X tools, ImageMagick, a JACK server and ALSA's plug-ins, clang-format, Python, and
# the browser test driver and ESLint (npm). With --list, prints the Debian packages of the set
# and ends. Safe to run again: every step is skipped when done.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"
juce_version="8.0.6+ds-2"
juce_dir="$deps/juce-8.0.6"

tests=0
list=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1 ;;
    --list) list=1 ;;
    *)
      echo "usage: $0 [--tests] [--list]" >&2
      exit 2
      ;;
  esac
done

# Building and running: JACK's headers are enough, JUCE opens libjack at run time; a JACK
# server is the user's own choice.
packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev ca-certificates
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libgl-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nodejs npm
)
# The tests and benchmarks. ALSA's plug-ins stay out of the set above: they add a dozen virtual
# devices to the standalone program's outputs; the editor benchmark plays through their JACK one.
test_packages=(
  libgtest-dev libbenchmark-dev
  jackd2 libasound2-plugins
  xvfb xauth x11-utils imagemagick
  chromium
  clang-format
  python3
)
[ "$tests" -eq 1 ] && packages+=("${test_packages[@]}")

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    # nodejs/npm may come from another repository on developer machines.
    case "$p" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_if_needed apt-get update -q
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Downloads JUCE's source package into .deps/src, once.
fetch_juce() {
  if [ -f "$deps/src/juce_${juce_version}.dsc" ]; then
    return
  fi
  # The source package comes from the Debian archive this machine's apt uses (a mirror or a
  # proxy works as well as deb.debian.org), at the suite that has JUCE 8.
  local archive
  if ! archive="$("$root/scripts/debian-archive.sh")"; then
    echo "setup: JUCE is fetched as Debian's source package from the Debian archive in this machine's apt sources;" \
      "add one (for example 'deb http://deb.debian.org/debian bookworm main' to /etc/apt/sources.list) and run setup again" >&2
    exit 1
  fi
  echo "setup: fetching JUCE $juce_version's source package from Debian trixie at $archive" \
    "(the suite's source index and about 13 MB of sources, once)"
  local apt_dir="$deps/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$deps/src"
  cat > "$apt_dir/trixie-src.sources" <<SRC
Types: deb-src
URIs: $archive
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  local opts=(
    -o "Dir::Etc::SourceList=$apt_dir/trixie-src.sources"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
  )
  mkdir -p "$apt_dir/cache/archives/partial"
  # As root apt would download into a folder its sandbox user cannot write, and warn; it does
  # the same without the warning when told to stay root.
  if [ "$(id -u)" -eq 0 ]; then opts+=(-o "APT::Sandbox::User=root"); fi
  apt-get "${opts[@]}" update -q
  if ! (cd "$deps/src" && apt-get "${opts[@]}" source --download-only "juce=$juce_version"); then
    echo "setup: $archive has no JUCE $juce_version in trixie (a partial mirror, or one frozen at an older date?)" >&2
    exit 1
  fi
}

# Unpacks JUCE with Debian's patch series, then our own mends to it (patches/juce, applied in
# name order). The tree records a hash of the series it carries; when the series changes, JUCE
# is unpacked afresh from the downloaded source package and the whole series applied again, so
# a tree never keeps a mend that the series no longer has.
unpack_juce() {
  local series_dir="$root/patches/juce"
  local stamp="$juce_dir/.kq-patches"
  local series=()
  [ -d "$series_dir" ] && mapfile -t series < <(find "$series_dir" -maxdepth 1 -name '*.patch' | LC_ALL=C sort)
  local want
  want="$(for p in "${series[@]}"; do basename "$p"; sha256sum < "$p"; done | sha256sum | cut -d' ' -f1)"
  if [ -f "$juce_dir/.unpacked" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return
  fi

  fetch_juce
  local dsc="$deps/src/juce_${juce_version}.dsc"
  echo "setup: unpacking JUCE and applying ${#series[@]} patch(es) from patches/juce; dpkg-source cannot check" \
    "the .dsc's own signature without Debian's developer keyring and warns so: harmless, apt has already" \
    "checked every file against the archive's signed index"
  local fresh="$juce_dir.new"
  rm -rf "$fresh"
  dpkg-source -q -x "$dsc" "$fresh" > /dev/null
  for p in "${series[@]}"; do
    if ! patch -d "$fresh" -p1 --forward --batch --silent --no-backup-if-mismatch < "$p"; then
      echo "setup: JUCE patch $(basename "$p") does not apply to JUCE $juce_version" >&2
      rm -rf "$fresh"
      exit 1
    fi
  done
  touch "$fresh/.unpacked"
  echo "$want" > "$fresh/.kq-patches"
  rm -rf "$juce_dir"
  mv "$fresh" "$juce_dir"
}

# The page's fonts are the npm package's dependencies; the browser test driver and ESLint are its
# devDependencies, installed for the tests only.
npm_set_installed() {
  node -e '
    const fs = require("fs");
    const [lock, installed, all] = process.argv.slice(1);
    let have;
    try { have = JSON.parse(fs.readFileSync(installed, "utf8")).packages; } catch { process.exit(1); }
    const want = Object.entries(JSON.parse(fs.readFileSync(lock, "utf8")).packages)
      .filter(([path, p]) => path !== "" && (all === "1" || !p.dev));
    process.exit(want.every(([path, p]) => have[path] && have[path].version === p.version) ? 0 : 1);
  ' "$root/package-lock.json" "$root/node_modules/.package-lock.json" "$tests"
}

install_npm() {
  npm_set_installed && return
  local npm_args=(ci --no-audit --no-fund --no-update-notifier)
  if [ "$tests" -eq 1 ]; then
    echo "setup: installing npm packages (the page's fonts, the browser test driver and ESLint, a few MB)"
    npm_args+=(--include=dev)
  else
    echo "setup: installing npm packages (the page's fonts)"
    npm_args+=(--omit=dev)
  fi
  (cd "$root" && npm "${npm_args[@]}")
}

# The browser tests' driver (playwright-core) refuses Node.js before 20; Debian 12's own is 18,
# which the packages above bring only where no Node.js is installed. Building and running need
# no more than 18.
check_test_node() {
  local major
  major="$(node -p 'process.versions.node.split(".")[0]')"
  if [ "$major" -lt 20 ]; then
    echo "setup: warning: Node.js $(node --version) is older than the browser tests need (20 or newer; Debian 12 carries 18):" \
      "the tests that drive Chromium will fail until a Node.js 20 is first on PATH" >&2
  fi
}

install_packages
unpack_juce
[ -f "$root/package.json" ] && install_npm
[ "$tests" -eq 1 ] && check_test_node
echo "setup: done"
