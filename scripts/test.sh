#!/usr/bin/env bash
# The whole suite: installs what is missing, checks formatting, then builds every preset and runs
# its tests. Usage: scripts/test.sh [STAGE...]  (default: default m32 asan windows fuzz bare-clone)
#
# A stage is a preset (default, m32, asan, win32, win64), "windows", "fuzz" or "bare-clone".
# "windows" builds the 32-bit Windows DLL and programs and runs their tests under Wine; on a
# machine whose kernel runs no 32-bit programs (and so not Wine's 32-bit loader) it runs the tests
# of the 64-bit Windows build under wine64 instead. MOX_WINDOWS_STAGE=win64 forces that way, =win32
# the other. "bare-clone" clones the repository (its committed state) alone into a fresh folder,
# with nothing beside it, and runs "scripts/test.sh default" there: what a new user's clone does.
#
# The conformance suites are found at MOX_CONFORMANCE_DIR (default: ../shared/conformance). Without
# them their tests are skipped, except in CI (CI set), which always runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi
scripts/check-format.sh

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(default m32 asan windows fuzz bare-clone)

conformance=${MOX_CONFORMANCE_DIR:-$(cd .. && pwd)/shared/conformance}
if [ -d "$conformance" ]; then
  echo "=== conformance suites: $conformance"
elif [ -n "${CI:-}" ]; then
  echo "=== conformance suites: none at $conformance; CI runs them (set MOX_CONFORMANCE_DIR)" >&2
  exit 1
else
  echo "=== conformance suites: none at $conformance; their tests are skipped (set MOX_CONFORMANCE_DIR)"
fi
export MOX_CONFORMANCE_DIR="$conformance"

# configure PRESET: configures it, repeating the configure step's "mox:" lines (how the tests of a
# cross build run) as "=== preset PRESET: ...".
configure() {
  local preset=$1 log="build-$1.configure.log"
  cmake --preset "$preset" > "$log" 2>&1 || { cat "$log"; exit 1; }
  grep -h '^-- mox: ' "$log" | sed 's/^-- mox: /=== preset '"$preset"': /' || true
  rm -f "$log"
}

# run_preset PRESET [build-only]: configures and builds it, then runs its tests.
run_preset() {
  local preset=$1 start=$SECONDS
  echo "=== preset $preset: configure and build"
  configure "$preset"
  cmake --build --preset "$preset"
  if [ "${2:-}" = build-only ]; then
    echo "=== preset $preset: built in $((SECONDS - start)) s (no tests run)"
    return
  fi
  echo "=== preset $preset: tests"
  ctest --preset "$preset"
  echo "=== preset $preset: done in $((SECONDS - start)) s"
}

windows_stage() {
  local start=$SECONDS way=${MOX_WINDOWS_STAGE:-} why
  if [ -n "$way" ]; then
    why="MOX_WINDOWS_STAGE=$way"
  elif [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version > /dev/null 2>&1; then
    way=win32
    why="this kernel runs Wine's 32-bit loader"
  else
    way=win64
    why="this kernel does not run Wine's 32-bit loader"
  fi
  case "$way" in
    win32)
      echo "=== windows: the 32-bit build's tests under Wine ($why)"
      run_preset win32
      ;;
    win64)
      echo "=== windows: the 32-bit build compiled, the 64-bit build's tests under wine64 ($why)"
      run_preset win32 build-only
      run_preset win64
      ;;
    *)
      echo "MOX_WINDOWS_STAGE must be win32 or win64, not '$way'" >&2
      exit 2
      ;;
  esac
  echo "=== windows: done in $((SECONDS - start)) s"
}

# The repository alone, as a user clones it: no ../shared beside it, no suites, nothing left by
# earlier builds. Kept for a look when it fails, removed when it passes.
bare_clone_stage() {
  local start=$SECONDS work
  work=$(mktemp -d)
  git clone -q "$PWD" "$work/repo"
  echo "=== bare-clone: $(git -C "$work/repo" rev-parse --short HEAD) cloned alone into $work/repo"
  git diff --quiet HEAD || echo "=== bare-clone: changes not committed here are not in the clone"
  if ! (cd "$work/repo" && env -u MOX_CONFORMANCE_DIR -u CI scripts/test.sh default); then
    echo "=== bare-clone: failed; the clone stays in $work/repo" >&2
    exit 1
  fi
  rm -rf "$work"
  echo "=== bare-clone: done in $((SECONDS - start)) s"
}

for stage in "${stages[@]}"; do
  case "$stage" in
    bare-clone) bare_clone_stage ;;
    fuzz)
      start=$SECONDS
      echo "=== fuzz: build, then run each target for ${MOX_FUZZ_SECONDS:-25} s"
      fuzz/run.sh "${MOX_FUZZ_SECONDS:-25}"
      echo "=== fuzz: done in $((SECONDS - start)) s"
      ;;
    windows) windows_stage ;;
    *) run_preset "$stage" ;;
  esac
done

# Editors and clang-tidy find the compile commands at the top of the tree.
[ -f build/default/compile_commands.json ] && ln -sf build/default/compile_commands.json compile_commands.json
echo "=== all stages passed: ${stages[*]}"
