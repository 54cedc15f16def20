#!/usr/bin/env python3
"""Scenarios with the mistakes people make: each is refused whole, before the plugin is loaded,
with exit status 2, a message naming the place (file:line:column, the step counted from 1), and
nothing played (no transcript line at all).

usage: broken_scenarios_test.py [--serve] -- MOX_HOST_COMMAND...
--serve: serve is built too; every case is also given to it and must be refused the same way."""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

CALL = "  - call: { method: GET, path: /mox-end-of-game/v1/eog-stats-block }\n"

# name, file name, text, expected message (a regular expression, after "mox-host: ").
CASES = [
    # Keys that do not exist are typos of ones that do.
    ("top_key_typo", "s.yaml", "step:\n  - advance: 1\n",
     r"s\.yaml:1:1: unknown key 'step' at the top of the scenario; did you mean 'steps'\?"),
    ("peers_typo", "s.yaml", "peer:\n  /mox-login/v1/session: { state: SUCCEEDED }\nsteps: []\n",
     r"s\.yaml:1:1: unknown key 'peer' at the top of the scenario; did you mean 'peers'\?"),
    ("expect_typo", "s.yaml", "steps:\n" + CALL + "    expcet: { status: 200 }\n",
     r"s\.yaml:3:5: step 1 \(call\): unknown key 'expcet'; did you mean 'expect'\?"),
    ("method_typo", "s.yaml", "steps:\n  - advance: 1\n  - call: { methd: GET, path: /x }\n",
     r"s\.yaml:3:13: step 2 \(call\): unknown key 'methd' in 'call'; did you mean 'method'\?"),
    ("expect_key_typo", "s.yaml", "steps:\n" + CALL + "    expect: { stauts: 200 }\n",
     r"s\.yaml:3:15: step 1 \(call\): unknown key 'stauts' in 'expect'; did you mean 'status'\?"),
    ("far_from_any_key", "s.yaml", "steps:\n  - advance: 1\n    colour: red\n",
     r"s\.yaml:3:5: step 1 \(advance\): unknown key 'colour'; the keys there are advance"),
    ("json_typo", "s.json", '{"name": "typo",\n "steps": [\n   {"advance": 1},\n   {"call": {"path": "/x"}, "expcet": {}}]}',
     r"s\.json:4:29: step 2 \(call\): unknown key 'expcet'; did you mean 'expect'\?"),
    # Operations: unknown, misspelt, two at once, none.
    ("unknown_operation", "s.yaml", "steps:\n  - advance: 1\n  - explode: now\n",
     r"s\.yaml:3:5: step 2: unknown operation 'explode'; a step is one of update, create, delete, lcds, "
     r"serviceProxy, call, expectEvent, expectRequest, expectLog, advance, shutdown"),
    ("operation_typo", "s.yaml", "steps:\n  - updte: /mox-gameflow/v1/session\n    data: {}\n",
     r"s\.yaml:2:5: step 1: unknown operation 'updte'; did you mean 'update'\?"),
    ("two_operations", "s.yaml", "steps:\n  - update: /a\n    data: 1\n    advance: 1\n",
     r"s\.yaml:2:5: step 1: one operation a step, not 2 \(advance and update\)"),
    ("step_without_operation", "s.yaml", "steps:\n  - data: { phase: None }\n",
     r"s\.yaml:2:5: step 1: no operation; a step is one of update, "),
    ("step_not_a_mapping", "s.yaml", "steps:\n  - advance\n",
     r"s\.yaml:2:5: step 1: a step is a mapping such as \{ advance: 1 \}, not \"advance\""),
    # Values of the wrong kind or out of range.
    ("advance_word", "s.yaml", "steps:\n  - advance: soon\n",
     r"s\.yaml:2:14: step 1 \(advance\): 'advance' needs seconds, a number from 0 to 86400, not \"soon\""),
    ("advance_negative", "s.yaml", "steps:\n  - advance: -5\n", r"s\.yaml:2:14: step 1 \(advance\): .* not -5"),
    ("advance_list", "s.yaml", "steps:\n  - advance: [1]\n", r"s\.yaml:2:14: step 1 \(advance\): .* not a list"),
    ("advance_beyond_a_day", "s.yaml", "steps:\n  - advance: 90000\n", r"step 1 \(advance\): .* not 90000"),
    ("status_out_of_range", "s.yaml", "steps:\n" + CALL + "    expect: { status: 2000 }\n",
     r"s\.yaml:3:23: step 1 \(call\): 'status' is an HTTP status, a whole number from 100 to 599, not 2000"),
    ("status_as_text", "s.yaml", "steps:\n" + CALL + "    expect: { status: \"200\" }\n",
     r"step 1 \(call\): 'status' is an HTTP status, .* not \"200\""),
    ("event_type_lower_case", "s.yaml", "steps:\n  - expectEvent: { uri: /a, eventType: create }\n",
     r"s\.yaml:2:40: step 1 \(expectEvent\): 'eventType' is Create, Update or Delete, not \"create\""),
    ("method_lower_case", "s.yaml", "steps:\n  - call: { method: get, path: /a }\n",
     r"step 1 \(call\): 'method' is written in capitals, such as GET or POST, not \"get\""),
    ("path_without_slash", "s.yaml", "steps:\n  - call: { path: mox-end-of-game/v1/eog-stats-block }\n",
     r"step 1 \(call\): 'path' needs an address beginning with '/'"),
    ("call_without_path", "s.yaml", "steps:\n  - call: { method: GET }\n",
     r"step 1 \(call\): 'path' needs an address beginning with '/', not nothing"),
    ("update_without_data", "s.yaml", "steps:\n  - update: /mox-gameflow/v1/session\n",
     r"s\.yaml:2:5: step 1 \(update\): 'update' needs 'data', the resource's new value"),
    ("odd_hex_body", "s.yaml",
     "steps:\n  - call: { method: POST, path: /a, bodyHex: \"81a\", contentType: application/x-msgpack }\n",
     r"step 1 \(call\): 'bodyHex' is not an even run of hexadecimal digits"),
    ("text_body_without_type", "s.yaml", "steps:\n  - call: { method: POST, path: /a, bodyText: \"a: 1\" }\n",
     r"step 1 \(call\): 'bodyText' and 'bodyHex' need a 'contentType'"),
    ("payload_not_text", "s.yaml",
     "steps:\n  - serviceProxy: { serviceName: s, methodName: m, payload: { a: 1 } }\n",
     r"step 1 \(serviceProxy\): 'payload' is a text, not a mapping"),
    ("shutdown_with_value", "s.yaml", "steps:\n  - shutdown: now\n",
     r"step 1 \(shutdown\): 'shutdown' takes nothing: write shutdown: \{\}, not \"now\""),
    ("version_as_number", "s.yaml", "host: { version: 18.2 }\nsteps: []\n",
     r"s\.yaml:1:18: 'host.version' is \"major.minor.patch\" in quotes, such as \"18.2.0\", not 18.2"),
    ("peer_address_without_slash", "s.yaml", "peers:\n  mox-login/v1/session: {}\n",
     r"s\.yaml:2:3: the peer address 'mox-login/v1/session' does not begin with '/'"),
    ("response_status_word", "s.yaml",
     "responses:\n  - match: { method: POST, path: /a }\n    respond: { status: bad }\n",
     r"s\.yaml:3:24: response 1: 'status' is an HTTP status"),
    ("withheld_word", "s.yaml", "serviceProxy:\n  report.reportPlayer: { withheld: maybe }\n",
     r"serviceProxy 'report.reportPlayer': 'withheld' is true or false, not \"maybe\""),
    # The file as a whole.
    ("steps_not_a_list", "s.yaml", "steps: { advance: 1 }\n", r"s\.yaml:1:8: 'steps' is a list of steps"),
    ("not_a_mapping", "s.yaml", "- advance: 1\n", r"s\.yaml:1:1: the scenario is a mapping with 'steps' and more, not a list"),
    ("empty_file", "s.yaml", "", r"s\.yaml: the scenario is empty"),
    # Files that do not decode: the decoder's reason, at 1-based positions.
    ("tab_indent", "s.yaml", "name: tab\n\tsteps: []\n",
     r"s\.yaml:2:1: YAML parser error: found a tab character that violates indentation\."),
    ("unclosed_flow", "s.yaml",
     "name: unreadable\nsteps:\n  - update: /mox-gameflow/v1/session\n    data: { phase: [InProgress }\n",
     r"s\.yaml:4:32: YAML parser error: did not find expected ',' or '\]'\."),
    ("json_missing_colon", "s.json", '{"name" "unreadable"}', r"s\.json:1:9: Missing a colon after a name of object member\."),
    ("json_second_line", "s.json", '{"name": "x",\n  "steps": [}', r"s\.json:2:13: Invalid value\."),
    # Several mistakes: all of them, in the order of the file, under one headline.
    ("several", "s.yaml", "step: []\nsteps:\n  - advance: soon\n  - lcds: X\n    bdy: {}\n",
     r"s\.yaml is no scenario to play: 3 problems, nothing was played\n"
     r"  [^\n]*s\.yaml:1:1: unknown key 'step'[^\n]*\n"
     r"  [^\n]*s\.yaml:3:14: step 1 \(advance\)[^\n]*\n"
     r"  [^\n]*s\.yaml:5:5: step 2 \(lcds\): unknown key 'bdy'; did you mean 'body'\?"),
]


def refused(command, args, expected, cwd):
    """None when the command exits 2 with the message and prints nothing, else what went wrong."""
    try:
        done = subprocess.run(command + args, cwd=cwd, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return "still running after 60 s: the scenario was accepted"
    problems = []
    if done.returncode != 2:
        problems.append("exit status %d, not 2" % done.returncode)
    if not re.search("mox-host: .*" + expected, done.stderr):
        problems.append("standard error does not match %r" % expected)
    if done.stdout.strip():
        problems.append("something was played")
    if not problems:
        return None
    return "; ".join(problems) + "\nstdout:\n" + done.stdout + "\nstderr:\n" + done.stderr


def main():
    args = sys.argv[1:]
    split = args.index("--")
    serve = "--serve" in args[:split]
    command = args[split + 1:]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        checks = []
        for name, file_name, text, expected in CASES:
            folder = os.path.join(work, name)
            os.mkdir(folder)
            path = os.path.join(folder, file_name)
            with open(path, "w", encoding="utf-8", newline="") as out:
                out.write(text)
            checks.append((name, ["run", path, "--jsonl"], expected, folder))
            if serve:
                checks.append((name, ["serve", path, "--lockfile", os.path.join(folder, "lock")], expected, folder))
        # A few at a time: under an emulator each start of the program takes a while.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            outcomes = pool.map(lambda check: refused(command, check[1], check[2], check[3]), checks)
            for (name, run, _, _), problem in zip(checks, outcomes):
                if problem:
                    failures.append("%s (%s): %s" % (name, run[0], problem))
        folder_problem = refused(command, ["run", work, "--jsonl"], r"is a folder; give one scenario file in it",
                                 work)
        if folder_problem:
            failures.append("a folder: " + folder_problem)
        missing = refused(command, ["run", os.path.join(work, "none.yaml")], r"cannot open .*none\.yaml", work)
        if missing:
            failures.append("a missing file: " + missing)
    for failure in failures:
        print("FAILED " + failure + "\n")
    print("%d of %d cases refused as expected" % (len(CASES) + 2 - len(failures), len(CASES) + 2))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
