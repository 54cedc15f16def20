#!/usr/bin/env python3
"""The account is in colour on a terminal, and plain when NO_COLOR is set to anything (an empty
NO_COLOR counts as unset) or when the output is no terminal.

usage: colour_test.py MOX_HOST_COMMAND..."""
import os
import pty
import subprocess
import sys

ESCAPE = b"\x1b["


def account(command, no_colour, terminal):
    env = dict(os.environ)
    env.pop("NO_COLOR", None)
    if no_colour is not None:
        env["NO_COLOR"] = no_colour
    if not terminal:
        return subprocess.run(command + ["run"], env=env, capture_output=True, timeout=60).stdout
    leader, follower = pty.openpty()
    process = subprocess.Popen(command + ["run"], env=env, stdout=follower, stderr=subprocess.DEVNULL)
    os.close(follower)
    output = b""
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the terminal closes with the program
            break
        if not chunk:
            break
        output += chunk
    os.close(leader)
    process.wait(timeout=60)
    return output


def main():
    command = sys.argv[1:]
    cases = [  # NO_COLOR, on a terminal, colour expected
        (None, True, True),
        ("", True, True),
        ("1", True, False),
        ("0", True, False),
        (None, False, False),
    ]
    failures = []
    for no_colour, terminal, coloured in cases:
        output = account(command, no_colour, terminal)
        if b"step 1" not in output:
            failures.append("NO_COLOR=%r, terminal %s: no account:\n%r" % (no_colour, terminal, output[:400]))
        elif (ESCAPE in output) != coloured:
            failures.append("NO_COLOR=%r, terminal %s: %s" % (no_colour, terminal,
                                                             "no colour" if coloured else "colour"))
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
