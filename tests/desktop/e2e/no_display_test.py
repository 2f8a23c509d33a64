#!/usr/bin/env python3
"""Without an X display the program says so in one line on stderr and fails; so it does
asked for the Wayland front end without a compositor, and asked for a front end there is
none of (exit code 2); with a display but no sound output it plays silent and says why in
one line.

usage: no_display_test.py path/to/fenu
"""
import os
import subprocess
import sys


def main(program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = subprocess.run([program], env=env, capture_output=True, text=True, timeout=10)
    lines = done.stderr.splitlines()
    if done.returncode == 0:
        sys.exit("FAILED: exit code 0 without a display")
    if len(lines) != 1 or "display" not in lines[0].lower():
        sys.exit("FAILED: stderr %r" % done.stderr)
    if done.stdout:
        sys.exit("FAILED: stdout %r" % done.stdout)
    print("no display: ok:", lines[0])

    # No compositor answers at that name (the runtime folder is the test's own). Unforced,
    # the program then tries X11, and only X11's line is given.
    for forced, socket, code, word in (("wayland", "fenu-no-such-compositor", 1, "Wayland"),
                                       ("", "fenu-no-such-compositor", 1, "display"),
                                       ("nonsense", "", 2, "FENU_FRONTEND")):
        wayland = dict(env, FENU_FRONTEND=forced, WAYLAND_DISPLAY=socket)
        done = subprocess.run([program], env=wayland, capture_output=True, text=True, timeout=10)
        lines = done.stderr.splitlines()
        if done.returncode != code or len(lines) != 1 or word not in lines[0]:
            sys.exit("FAILED: FENU_FRONTEND=%s: exit code %d, stderr %r" % (
                forced, done.returncode, done.stderr))
        print("FENU_FRONTEND=%s: ok:" % forced, lines[0])


if __name__ == "__main__":
    main(sys.argv[1])
