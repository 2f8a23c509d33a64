#!/usr/bin/env python3
"""Auto-repeat on a nested X server (Xephyr inside the test's Xvfb): the outer server's
repeats reach Fenu as release and press pairs with equal times, whatever the nested
server says of detectable auto-repeat; a held key still sounds once.

usage: repeat_test.py path/to/fenu build/folder
"""
import os
import select
import shutil
import subprocess
import sys
import time

from fenu_session import Failure, Fenu, note_off, note_on, set_layout, stop_process, wait_until

D, G = 40, 42
# Longer than the outer server's auto-repeat delay: a dozen repeats come.
HOLD_S = 1.2


def start_xephyr(outer):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xephyr", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
         "-screen", "640x480"],
        pass_fds=(write_end,), env=dict(os.environ, DISPLAY=outer),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 10)
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            server.kill()
            server.wait()
            raise Failure("Xephyr did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def outer_xdotool(outer, *args):
    return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=outer),
                          check=True, capture_output=True, text=True).stdout


def main(program, workdir):
    if not shutil.which("Xephyr"):
        raise Failure("Xephyr is missing: run scripts/setup.sh")
    outer = os.environ["DISPLAY"]
    set_layout("jp")
    server, inner = start_xephyr(outer)
    fenu = None
    try:
        nested = wait_until("the Xephyr window", lambda: outer_xdotool(
            outer, "search", "--onlyvisible", "--class", "Xephyr").split())[0]
        os.environ["DISPLAY"] = inner
        set_layout("jp")
        fenu = Fenu(program, workdir, "repeat")
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
        # Keys typed on the outer server reach the nested one through its window.
        outer_xdotool(outer, "windowfocus", "--sync", nested)
        outer_xdotool(outer, "keydown", str(D))
        time.sleep(HOLD_S)
        outer_xdotool(outer, "keyup", str(D))
        outer_xdotool(outer, "key", str(G))
        # G's note-off ends what the hold caused.
        calls = wait_until("G's note-off", lambda: [
            c for c in fenu.log()[fenu.read:] if c[1:3] == ("short", note_off(64))]
            and fenu.log()[fenu.read:])
        got = [(c[1], c[2]) for c in calls]
        wanted = [("short", note_on(60)), ("short", note_off(60)),
                  ("short", note_on(64)), ("short", note_off(64))]
        if got != wanted:
            raise Failure("D held on a nested server: %d calls, %d note-ons of D: %s" % (
                len(got), got.count(("short", note_on(60))), got[:8]))
        fenu.skip_all()
        fenu.keys("Escape")
        fenu.expect_closed("Esc")
    finally:
        if fenu:
            fenu.stop()
        os.environ["DISPLAY"] = outer
        stop_process(server)
    print("repeat on a nested server: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
