#!/usr/bin/env python3
"""How a session of the program ends when something outside it ends it: a launcher that
closed its standard descriptors, a signal, another client destroying the window, the X
server dying. Each case runs on an Xvfb of its own. In every one the program closes as
its close box does: the MIDI log ends with a reset and a close, and the exit code is 0;
whatever it says is one line. The same holds when the X server has stopped answering
(SIGSTOP): the close waits for it only so long. A second end signal of any kind, while
the first one's close goes on, ends the program at once.

usage: process_test.py path/to/fenu build/folder
"""
import os
import re
import signal
import sys
import time

from fenu_session import Failure, Fenu, PrivateDisplay, note_off, note_on, run_cases, wait_until

D = 40


def escape(fenu, display):
    fenu.xdotool("key", "Escape")


def send(signum):
    return lambda fenu, display: os.kill(fenu.process.pid, signum)


def destroy_window(fenu, display):
    fenu.xdotool("windowclose", fenu.window)


def kill_server(fenu, display):
    display.kill()


def frozen_then(signum):
    def action(fenu, display):
        display.freeze()
        os.kill(fenu.process.pid, signum)
    return action


def ignored_interrupt_then_escape(fenu, display):
    # The launcher ignores SIGINT (a background job): it stays ignored, and the program
    # plays on. A key after it is the proof: the signal came first.
    os.kill(fenu.process.pid, signal.SIGINT)
    fenu.keys(D)
    fenu.expect("a key after an ignored SIGINT", [("short", note_on(60)), ("short", note_off(60))])
    if fenu.process.poll() is not None:
        raise Failure("an ignored SIGINT ended the program with %d" % fenu.process.returncode)
    escape(fenu, display)


END_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
FROZEN_SAID = r"the X server did not answer"
# How long the program waits for a server that does not answer, at most.
FROZEN_WAIT_S = 1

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
    ("frozen-server-sigterm", (), (), frozen_then(signal.SIGTERM), FROZEN_SAID),
    ("frozen-server-sighup", (), (), frozen_then(signal.SIGHUP), FROZEN_SAID),
    ("frozen-server-sigint", (), (), frozen_then(signal.SIGINT), FROZEN_SAID),
]

# The first signal, then another: the second ends the program by its own default action
# whichever the first was. The server is stopped so that the first one's close cannot
# end before the second comes.
SECOND_SIGNALS = [(first, second) for first in END_SIGNALS for second in END_SIGNALS
                  if first != second]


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


def caught(pid):
    """The signals the process has a handler for, from its status."""
    with open("/proc/%d/status" % pid) as f:
        mask = int(re.search(r"^SigCgt:\s+([0-9a-f]+)", f.read(), re.M).group(1), 16)
    return {s for s in END_SIGNALS if mask >> (s - 1) & 1}


def second_signal(fenu, first, second):
    """Sends first, then second once the first has reached its handler. True when the
    second was sent in time to tell: before the close of the first could have given up
    on the server."""
    sent = time.monotonic()
    os.kill(fenu.process.pid, first)
    wait_until("the handler of %s" % first.name, lambda: first not in caught(fenu.process.pid))
    os.kill(fenu.process.pid, second)
    return time.monotonic() - sent < FROZEN_WAIT_S


def run_second_signal(program, workdir, case):
    name, (first, second) = case
    # A test slowed so much that the second signal came later than the program would
    # wait for the server shows nothing either way: it runs again.
    for attempt in range(3):
        display = PrivateDisplay()
        fenu = None
        try:
            fenu = Fenu(program, workdir, "process-" + name, display=display)
            fenu.skip_all()
            display.freeze()
            in_time = second_signal(fenu, first, second)
            code = fenu.wait_exit()
            if not in_time:
                continue
            if code != -second:
                raise Failure("ended with %d after %s then %s, wanted %d (by %s)" % (
                    code, first.name, second.name, -second, second.name))
            return
        finally:
            if fenu:
                fenu.stop()
            display.stop()
    raise Failure("could not send the second signal in time")


def main(program, workdir):
    failures = []
    for name, table, run in (
            ("process", CASES, run_case),
            ("process, a second signal", [("%s-then-%s" % (a.name, b.name), (a, b))
                                          for a, b in SECOND_SIGNALS], run_second_signal)):
        try:
            run_cases(name, table, lambda case: run(program, workdir, case))
        except Failure as failure:
            failures.append(str(failure))
    if failures:
        raise Failure("\n  ".join(failures))


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
