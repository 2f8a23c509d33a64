#!/usr/bin/env python3
"""How a session of the program ends when something outside it ends it: a launcher that
closed its standard descriptors, a signal, another client destroying the window, the X
server dying. Each case runs on an Xvfb of its own. In every one the program closes as
its close box does: the MIDI log ends with a reset and a close, and the exit code is 0;
whatever it says is one line.

usage: process_test.py path/to/fenu build/folder
"""
import os
import re
import signal
import sys

from fenu_session import Failure, Fenu, PrivateDisplay, note_off, note_on, run_cases

D = 40


def escape(fenu, display):
    fenu.xdotool("key", "Escape")


def send(signum):
    return lambda fenu, display: os.kill(fenu.process.pid, signum)


def destroy_window(fenu, display):
    fenu.xdotool("windowclose", fenu.window)


def kill_server(fenu, display):
    display.kill()


def ignored_interrupt_then_escape(fenu, display):
    # The launcher ignores SIGINT (a background job): it stays ignored, and the program
    # plays on. A key after it is the proof: the signal came first.
    os.kill(fenu.process.pid, signal.SIGINT)
    fenu.keys(D)
    fenu.expect("a key after an ignored SIGINT", [("short", note_on(60)), ("short", note_off(60))])
    if fenu.process.poll() is not None:
        raise Failure("an ignored SIGINT ended the program with %d" % fenu.process.returncode)
    escape(fenu, display)


# name, descriptors closed at start, signals ignored at start, the action, what the
# program may say besides the line about having no sound output (a pattern or None).
CASES = [
    ("stderr-closed", (2,), (), escape, None),
    ("all-standard-closed", (0, 1, 2), (), escape, None),
    ("sigterm", (), (), send(signal.SIGTERM), None),
    ("sighup", (), (), send(signal.SIGHUP), None),
    ("sigint", (), (), send(signal.SIGINT), None),
    ("sigint-ignored", (), (signal.SIGINT,), ignored_interrupt_then_escape, None),
    ("window-destroyed", (), (), destroy_window, r"another program destroyed the window"),
    ("server-killed", (), (), kill_server, r"the X display is gone"),
]


def check_said(fenu, closed, pattern, name):
    if 2 in closed:
        return
    said = [line for line in fenu.said() if "no audio output" not in line]
    wanted = 0 if pattern is None else 1
    if len(said) != wanted or (pattern and not re.search(pattern, said[0])):
        raise Failure("%s: stderr %s, wanted %s" % (name, said, pattern or "nothing"))
    if pattern and not said[0].startswith("fenu: "):
        raise Failure("%s: not a line of ours: %s" % (name, said[0]))


def run_case(program, workdir, case):
    name, closed, ignored, action, pattern = case
    display = PrivateDisplay()
    fenu = None
    try:
        fenu = Fenu(program, workdir, "process-" + name, display=display, closed=closed,
                    ignored=ignored)
        fenu.skip_all()
        action(fenu, display)
        fenu.expect_closed(name)
        fenu.expect_nothing_more("after the close")
        check_said(fenu, closed, pattern, name)
    finally:
        if fenu:
            fenu.stop()
        display.stop()


def main(program, workdir):
    run_cases("process", CASES, lambda case: run_case(program, workdir, case))


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
