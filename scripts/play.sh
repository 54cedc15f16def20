#!/usr/bin/env bash
# Plays a scenario through the plugin with mox-host: installs what is missing, builds the host and
# the plugin in the default preset, then runs the scenario (the built-in ranked victory without one).
# Usage: scripts/play.sh [SCENARIO] [mox-host run options...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi
log=build/play-build.log
mkdir -p build
start=$SECONDS
if [ ! -f build/default/build.ninja ]; then
  echo "play.sh: configuring the default preset (once)"
  cmake --preset default > "$log" 2>&1 || { cat "$log"; exit 1; }
  echo "play.sh: building mox-host and the plugin: the first build takes about a minute on two cores"
else
  echo "play.sh: building mox-host and the plugin (only what changed)"
fi
cmake --build --preset default --target mox_host > "$log" 2>&1 || { cat "$log"; exit 1; }
echo "play.sh: built in $((SECONDS - start)) s; playing"
# A scenario named relative to where the caller stood.
args=()
for arg in "$@"; do
  if [ -f "$OLDPWD/$arg" ]; then args+=("$OLDPWD/$arg"); else args+=("$arg"); fi
done
exec "$root/build/default/tools/mox_host/mox-host" run "${args[@]}"
