"""What the benches of the desktop front ends share: a compositor nested in a private Xvfb,
the program started on it with a MIDI log of its own, and the first key struck until it
plays. Importing this puts the tests' session helpers on the path."""
import contextlib
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "desktop", "e2e")
sys.path.insert(0, E2E)
sys.path.insert(0, os.path.join(E2E, ".."))

from fenu_session import Failure, wait_until  # noqa: E402
from wayland_session import Skip  # noqa: E402
from with_xvfb import start_xvfb, stop_process  # noqa: E402

A = 38  # X keycode of A, which plays a note


@contextlib.contextmanager
def nested_in_xvfb(size, start, name):
    """The compositor start() gives, on a private Xvfb of that size (DISPLAY is set to it);
    both are stopped at the end. None, said in one line, where it cannot run."""
    server, display = start_xvfb(size)
    os.environ["DISPLAY"] = display
    try:
        try:
            compositor = start()
        except Skip as why:
            print("%s skipped: %s" % (name, why))
            compositor = None
        try:
            yield compositor
        finally:
            if compositor is not None:
                compositor.stop()
    finally:
        stop_process(server)


def xwayland_display(weston):
    """The X display weston's XWayland listens on, from its log."""
    def found():
        with open(weston.log_path) as f:
            m = re.search(r"xserver listening on display (:\d+)", f.read())
        return m and m.group(1)
    return wait_until("weston's XWayland", found, timeout=20)


def fresh(log):
    """The path of a MIDI log no earlier run has written."""
    if os.path.exists(log):
        os.remove(log)
    return log


@contextlib.contextmanager
def fenu_started(program, env):
    """The program with env as its environment; killed at the end unless it has ended."""
    process = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
    try:
        yield process
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def output_opened(log):
    wait_until("the output opened", lambda: os.path.exists(log) and "volume" in open(log).read())


def strike_until_played(strike, log):
    """strike() A until its note-on and note-off are in the log: the compositor may hand the
    keyboard elsewhere for a moment after the window appears."""
    for _ in range(50):
        strike()
        try:
            wait_until("A", lambda: open(log).read().count("short") >= 2, timeout=0.5)
            return
        except Failure:
            pass


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))
