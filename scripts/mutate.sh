#!/usr/bin/env bash
# Puts small faults into the code one at a time, builds, runs the tests, and reports each fault that
# no test caught. A tool for finding what the tests miss, not a gate: nothing runs it on its own.
#
#   scripts/mutate.sh [-p PRESET] [-t TESTS] [-s SECONDS] LIST...
#
# LIST is a plain text file of faults (tests/mutations/ holds the team's). A fault is the file's path
# from the top of the repository, then one or more changes to it written as in a diff: "- " before
# the text as it stands (whole lines or a part of one; it must occur exactly once), "+ " before what
# it becomes (no '+' line: it is removed). A '-' line after a '+' line starts the next change, made
# to the file as the ones before it left it. "? REGEX" chooses the tests of this fault (else -t).
# Faults are apart by a blank line; '#' starts a comment line. For example:
#
#   end_of_game/player_reporting.cpp
#   -     if (sent.Failed()) {
#   +     if (!sent.Failed()) {
#   ? ^EndOfGamePluginTest\.
#
#   -p PRESET   the build preset (default: default)
#   -t TESTS    a ctest regex of the tests to run (default: every test of the preset)
#   -s SECONDS  the limit of each test (default: 300)
# The tree is restored after each fault, also when the run is interrupted. Exit status: 0 when the
# run ended (whatever survived), 2 for a list that cannot be applied or a tree that fails unchanged.
set -uo pipefail

cd "$(dirname "$0")/.."
preset=default
tests=""
limit=300
while getopts "p:t:s:h" option; do
  case "$option" in
    p) preset=$OPTARG ;;
    t) tests=$OPTARG ;;
    s) limit=$OPTARG ;;
    *) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
  echo "mutate.sh: name at least one list of faults (see tests/mutations/)" >&2
  exit 2
fi

work=$(mktemp -d)
mutated=""  # the file that holds a fault right now; its original is "$work/original"
restore() {
  if [ -n "$mutated" ]; then
    # A plain copy gives the file a new time, so the next build recompiles it.
    cat "$work/original" > "$mutated"
    mutated=""
  fi
}
trap 'restore; rm -rf "$work"' EXIT
trap 'echo; echo "mutate.sh: interrupted; $mutated restored" >&2; restore; exit 130' INT TERM HUP

# The faults of every list, one JSON object a line: file, changes [[text, replacement]], tests, where.
python3 - "$@" > "$work/faults" <<'PY' || exit 2
import json, sys
ok = True
for name in sys.argv[1:]:
    try:
        lines = open(name, encoding="utf-8").read().split("\n")
    except OSError as error:
        print(f"mutate.sh: {error}", file=sys.stderr)
        sys.exit(2)
    fault = {}
    def flush():
        global ok
        if not fault:
            return
        if not fault.get("file") or not fault["changes"]:
            print(f"mutate.sh: {fault['where']}: a fault needs a file and a '- ' line", file=sys.stderr)
            ok = False
        else:
            fault["changes"] = [["\n".join(old), "\n".join(new)] for old, new in fault["changes"]]
            print(json.dumps(fault))
        fault.clear()
    for number, line in enumerate(lines, 1):
        if line.startswith("#"):
            continue
        if not line.strip():
            flush()
            continue
        if not fault:
            fault.update(file="", changes=[], tests="", where=f"{name}:{number}")
        marker, text = line[:1], line[2:]
        if marker == "-" and line[1:2] in ("", " "):
            if not fault["changes"] or fault["changes"][-1][1]:
                fault["changes"].append([[], []])
            fault["changes"][-1][0].append(text)
        elif marker == "+" and line[1:2] in ("", " ") and fault["changes"]:
            fault["changes"][-1][1].append(text)
        elif marker == "?" and line[1:2] == " ":
            fault["tests"] = text
        else:
            fault["file"] = line.strip()
    flush()
sys.exit(0 if ok else 2)
PY

# Reads one fault: "file", "tests" or "label".
field() {
  python3 - "$1" "$2" <<'PY'
import json, sys
fault = json.loads(sys.argv[1])
if sys.argv[2] == "label":
    text, replacement = fault["changes"][0]
    more = len(fault["changes"]) - 1
    print("%s %s: %r -> %r%s" % (fault["where"], fault["file"], text.strip(), replacement.strip(),
                                 " (and %d more changes)" % more if more else ""))
else:
    print(fault[sys.argv[2]])
PY
}

# Makes the fault's changes; says why when one cannot be made.
apply_fault() {
  python3 - "$1" <<'PY'
import json, sys
fault = json.loads(sys.argv[1])
path = fault["file"]
source = open(path, encoding="utf-8").read()
for text, replacement in fault["changes"]:
    count = source.count(text)
    if count != 1:
        print(f"{text.strip()!r} occurs {count} times in {path}", file=sys.stderr)
        sys.exit(1)
    source = source.replace(text, replacement)
open(path, "w", encoding="utf-8").write(source)
PY
}

run_tests() {
  local regex=$1
  local arguments=(--preset "$preset" --timeout "$limit" --stop-on-failure)
  [ -n "$regex" ] && arguments+=(-R "$regex")
  ctest "${arguments[@]}" > "$work/test.log" 2>&1
}

total=$(wc -l < "$work/faults")
echo "=== mutate.sh: $total faults, preset $preset, tests ${tests:-all}"
[ -d "build/$preset" ] || cmake --preset "$preset" > "$work/configure.log" 2>&1 || {
  cat "$work/configure.log"; exit 2; }
echo "=== the tree as it is must build and pass first"
if ! cmake --build --preset "$preset" -j2 > "$work/build.log" 2>&1; then
  tail -30 "$work/build.log"; exit 2
fi
if ! run_tests "$tests"; then
  tail -30 "$work/test.log"; echo "mutate.sh: the tests fail without a fault" >&2; exit 2
fi

caught=0
survivors=()
errors=()
number=0
while IFS= read -r -u 3 fault; do
  number=$((number + 1))
  file=$(field "$fault" file)
  regex=$(field "$fault" tests)
  label=$(field "$fault" label)
  if [ ! -f "$file" ]; then
    errors+=("$label: no such file"); echo "[$number/$total] ERROR   $label: no such file"; continue
  fi
  cp "$file" "$work/original"
  mutated=$file
  if ! reason=$(apply_fault "$fault" 2>&1); then
    restore
    errors+=("$label: $reason"); echo "[$number/$total] ERROR   $label: $reason"; continue
  fi
  started=$SECONDS
  if ! cmake --build --preset "$preset" -j2 > "$work/build.log" 2>&1; then
    verdict="caught (does not build)"
    caught=$((caught + 1))
  elif run_tests "${regex:-$tests}"; then
    verdict="SURVIVED"
    survivors+=("$label")
  else
    failed=$(grep -m1 -E '^\s*[0-9]+ - ' "$work/test.log" | sed -E 's/^\s*[0-9]+ - //')
    verdict="caught by ${failed:-a failing test}"
    caught=$((caught + 1))
  fi
  restore
  echo "[$number/$total] $verdict ($((SECONDS - started)) s): $label"
done 3< "$work/faults"

# Leave the build as the tree is.
cmake --build --preset "$preset" -j2 > "$work/build.log" 2>&1 || tail -30 "$work/build.log"

echo "=== mutate.sh: $caught of $total caught, ${#survivors[@]} survived, ${#errors[@]} not applied"
for survivor in "${survivors[@]}"; do echo "SURVIVED $survivor"; done
for error in "${errors[@]}"; do echo "ERROR    $error"; done
[ ${#errors[@]} -eq 0 ] || exit 2
exit 0
