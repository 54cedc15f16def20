#!/bin/sh
# Runs a Windows program under Wine: wine_run.sh LOADER PREFIX PROGRAM [ARGUMENT...]. The prefix is
# the build folder's own; the first program to need it makes it, under a lock, while any others
# wait. Wine's own diagnostics stay off unless WINEDEBUG asks for them.
set -eu
loader=$1
prefix=$2
shift 2
export WINEPREFIX="$prefix"
export WINELOADER="$loader"
export WINEDEBUG="${WINEDEBUG:--all}"
# No offers to install Wine's .NET and HTML engines into the new prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || "$WINELOADER" wineboot --init' >/dev/null 2>&1
fi
exec "$loader" "$@"
