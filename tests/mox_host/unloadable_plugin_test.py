#!/usr/bin/env python3
"""A file that is no plugin library, given to run, describe and serve: each exits 2 before anything
is played, with the loader's own reason for that file. Exit 77 (skipped) when the case's file
cannot be made here.

usage: unloadable_plugin_test.py CASE [--serve] [--windows] [--no-entry LIBRARY]
                                 [--other-cc "COMPILER [FLAG]"] -- MOX_HOST_COMMAND...
CASE: folder, text_file, other_architecture or no_entry."""
import os
import re
import shlex
import subprocess
import sys
import tempfile

# The loader's reason for each case, on Linux and on Windows (through Wine).
REASONS = {
    "folder": (r"cannot read file data: Is a directory", r"cannot load the plugin library .*: \S"),
    "text_file": (r"invalid ELF header", r"cannot load the plugin library .*: \S"),
    "other_architecture": (r"wrong ELF class: ELFCLASS(32|64)", r"cannot load the plugin library .*: \S"),
    "no_entry": (r"is no plugin: it does not export load_mox_end_of_game \(.*undefined symbol: load_mox_end_of_game\)",
                 r"is no plugin: it does not export load_mox_end_of_game \(.+\)"),
}


def make_file(case, work, options):
    """The unloadable file for the case, or (None, why) when it cannot be made here."""
    if case == "folder":
        path = os.path.join(work, "plugin-folder")
        os.mkdir(path)
        return path, None
    if case == "text_file":
        path = os.path.join(work, "notes.so")
        with open(path, "w") as out:
            out.write("These are notes about the plugin, not the plugin itself.\n" * 4)
        return path, None
    if case == "no_entry":
        return options["no-entry"], None
    source = os.path.join(work, "other.c")
    with open(source, "w") as out:
        out.write("int mox_other_architecture(void) { return 32; }\n")
    path = os.path.join(work, "other-architecture.so")
    compiler = shlex.split(options.get("other-cc", ""))
    if not compiler:
        return None, "no compiler for the other architecture was given"
    try:
        built = subprocess.run(compiler + ["-shared", "-fPIC", "-o", path, source], capture_output=True, text=True)
    except OSError as error:
        return None, "%s cannot be started: %s" % (compiler[0], error)
    if built.returncode != 0:
        return None, "%s cannot build a library for the other architecture:\n%s" % (" ".join(compiler), built.stderr)
    return path, None


def main():
    args = sys.argv[1:]
    split = args.index("--")
    command = args[split + 1:]
    case = args[0]
    options = {}
    flags = args[1:split]
    i = 0
    while i < len(flags):
        name = flags[i][2:]
        if name in ("serve", "windows"):
            options[name] = True
            i += 1
        else:
            options[name] = flags[i + 1]
            i += 2
    reason = REASONS[case][1 if options.get("windows") else 0]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        plugin, why = make_file(case, work, options)
        if plugin is None:
            print("SKIPPED: " + why)
            return 77
        runs = [["run", "--jsonl", "--plugin", plugin], ["describe", "--plugin", plugin]]
        if options.get("serve"):
            runs.append(["serve", "--plugin", plugin, "--lockfile", os.path.join(work, "lock")])
        for run in runs:
            try:
                done = subprocess.run(command + run, cwd=work, capture_output=True, text=True, timeout=60)
            except subprocess.TimeoutExpired:
                failures.append("%s: still running after 60 s" % run[0])
                continue
            problems = []
            if done.returncode != 2:
                problems.append("exit status %d, not 2" % done.returncode)
            if not re.search(r"^mox-host: .*" + reason, done.stderr, re.MULTILINE):
                problems.append("standard error does not give the reason %r" % reason)
            if "misbehaved" in done.stderr:
                problems.append("the plugin is blamed for misbehaving, though none of it ran")
            if done.stdout.strip():
                problems.append("something was played or printed")
            if problems:
                failures.append("%s: %s\nstdout:\n%s\nstderr:\n%s" % (run[0], "; ".join(problems), done.stdout,
                                                                     done.stderr))
            else:
                print("%-8s %s" % (run[0], done.stderr.strip()))
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
