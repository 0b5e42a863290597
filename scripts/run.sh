#!/usr/bin/env bash
# Sets up what building and running need (not the tests' tools), builds the plug-in and the
# standalone program (not the tests), installs the VST3 plug-in where VST3 hosts look (~/.vst3)
# and starts the standalone program.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KQ_BUILD_DIR:-$root/build}"
artefacts="$build/OrvaleLite_artefacts/Release"
bundle="Orvale Auto Filter Lite.vst3"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --without-tests OrvaleLite_VST3 OrvaleLite_Standalone

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$bundle"
cp -R "$artefacts/VST3/$bundle" "$HOME/.vst3/"
echo "run: installed $HOME/.vst3/$bundle"

echo "run: starting the standalone program"
exec "$artefacts/Standalone/Orvale Auto Filter Lite" "$@"
