#!/usr/bin/env python3
"""The program's options: --help and --version print one text on stdout and exit 0, anything
else prints one line on stderr and exits 2. All run without an X display, so a case that
started the window instead would fail with the no-display exit code 1.

usage: options_test.py path/to/fenu VERSION
"""
import os
import re
import subprocess
import sys

program, version = sys.argv[1:3]
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
failures = []


def run(*args):
    return subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=10)


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


help_text = run("--help").stdout
# (arguments, exit code, what stdout must be, or None for "one line on stderr naming the culprit")
cases = [
    (["--help"], 0, help_text),
    (["-h"], 0, help_text),
    (["--version"], 0, f"fenu {version}\n"),
    (["--version", "--help"], 0, f"fenu {version}\n"),
    (["--help", "--version"], 0, help_text),
    (["--verbose"], 2, None),
    (["--help=yes"], 2, None),
    (["-V"], 2, None),
    (["song.mid"], 2, None),
    (["--help", "--nonsense"], 2, None),
]
for args, code, stdout in cases:
    done = run(*args)
    label = " ".join(args)
    check(done.returncode == code, f"{label}: exit code {done.returncode}, wanted {code}")
    if stdout is not None:
        check(done.stdout == stdout and done.stderr == "", f"{label}: the text on stdout, nothing on stderr")
    else:
        culprit = next(a for a in args if a not in ("--help", "-h", "--version"))
        lines = done.stderr.splitlines()
        check(done.stdout == "" and len(lines) == 1 and culprit in lines[0],
              f"{label}: one line on stderr naming {culprit}: {done.stderr!r}")

# The help text is short, and every option it lists is one the program takes.
check(0 < len(help_text.splitlines()) <= 24 and help_text.isascii(),
      f"help is short ASCII ({len(help_text.splitlines())} lines)")
listed = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", help_text))
check({"-h", "--help", "--version"} <= listed, f"help lists its options: {sorted(listed)}")
for option in sorted(listed):
    check(run(option).returncode == 0, f"{option}, named in the help, is accepted")
for name in ("DISPLAY", "FENU_MIDI_LOG"):
    check(name in help_text, f"help names {name}")

print(f"{len(failures)} failed" if failures else "all checks passed")
sys.exit(1 if failures else 0)
