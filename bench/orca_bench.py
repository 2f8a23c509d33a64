#!/usr/bin/env python3
"""An XTest key press of D to its note-on at the MIDI output (FENU_MIDI_LOG), with Debian's
Orca 43 running and hearing every key through the registry, and with the registry frozen
(SIGSTOP) under it, against Orca off: fenu_startup_bench (20 presses each) on a private
Xvfb with a private session bus, Debian's accessibility bus and registry, and Orca's own
settings folder and no speech server (tests/desktop/e2e/orca_session.py), the conditions
taken in turn, round after round:

  orca off   the bus and registry, Fenu registered, no screen reader
  orca       Orca running: each key goes to the registry's device event controller
  frozen     the same with the registry stopped (SIGSTOP) once Fenu has registered, before
             the first press: the bus queues what Fenu sends it

and, Orca off and frozen, the keypad's 9 with Num Lock off (Page Up) to its volume call: a
keypad key waits for the registry's answer (Orca, running, takes it for its flat review).

Orca runs once on a machine: with another Orca running this says so and stops.

usage: python3 bench/orca_bench.py build/linux [rounds]
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
from fenu_session import set_layout, wait_until  # noqa: E402
from orca_session import OrcaDesktop, missing, other_orca  # noqa: E402
from with_xvfb import start_xvfb, stop_process  # noqa: E402

CONDITIONS = ("orca off", "orca", "frozen")
# The keypad's 9 with Num Lock off, Page Up: a key that waits for the registry's answer.
KEYPAD_PAGE_UP = "81"


def key_path(build, env, keys=None, bus=None, workdir=None):
    """D (or the X keycodes keys names) to its call at the MIDI output. With bus, the
    registry is frozen once the program has registered, before the first press, and
    continued after the last."""
    run_env = dict(env, FENU_ACCESSIBILITY="1")
    if keys:
        run_env["FENU_BENCH_KEYS"] = keys
    go = os.path.join(workdir, "go") if bus else None
    if go:
        if os.path.exists(go):
            os.remove(go)
        run_env["FENU_BENCH_WAIT_FILE"] = go
        registered = bus.registered_applications()
    bench = subprocess.Popen([os.path.join(build, "fenu_startup_bench"),
                              os.path.join(build, "fenu"), "1"],
                             env=run_env, stdout=subprocess.PIPE, text=True)
    registry = None
    try:
        if go:
            wait_until("the program registered",
                       lambda: bus.registered_applications() > registered)
            registry = bus.registry_pid()
            os.kill(registry, signal.SIGSTOP)
            open(go, "w").close()
        out = bench.communicate(timeout=120)[0]
    finally:
        if registry:
            os.kill(registry, signal.SIGCONT)
        if bench.poll() is None:
            bench.kill()
            bench.wait()
    key = re.search(r"(\d+) presses: median (\d+) us, max (\d+) us", out)
    if not key:
        raise RuntimeError("fenu_startup_bench: %s" % out)
    return int(key.group(2)), int(key.group(3)), int(key.group(1))


def main(build, rounds=3):
    why = missing() or (other_orca() and "another Orca runs (pid %s)" % other_orca())
    if why:
        print("skipped: " + why)
        return 0
    with open("/proc/loadavg") as f:
        load_before = f.read().split()[:3]
    server, display = start_xvfb("1024x768")
    os.environ["DISPLAY"] = display
    workdir = tempfile.mkdtemp(prefix="fenu-orca-bench-")
    results = {name: [] for name in CONDITIONS}
    keypad = {"orca off": [], "frozen": []}
    heard = []
    desktop = None
    try:
        set_layout("jp")
        # No window manager: fenu_startup_bench watches for the program's own window to map.
        desktop = OrcaDesktop(workdir, window_manager=False, orca=False)
        env = dict(desktop.env, DISPLAY=display)
        for _ in range(int(rounds)):
            results["orca off"].append(key_path(build, env))
            keypad["orca off"].append(key_path(build, env, KEYPAD_PAGE_UP))
            desktop.start_orca()
            results["orca"].append(key_path(build, env))
            # What Orca heard of them: the presses of D its record shows it handled.
            desktop.record.drain()
            heard.append(sum("PROCESS ATSPI_KEY_PRESSED_EVENT: 'd' (40) ^^^^^" in line
                             for line in desktop.record.lines))
            results["frozen"].append(key_path(build, env, bus=desktop.bus, workdir=workdir))
            keypad["frozen"].append(key_path(build, env, KEYPAD_PAGE_UP, desktop.bus, workdir))
            desktop.stop_orca()
    finally:
        if desktop:
            desktop.stop()
        stop_process(server)
        shutil.rmtree(workdir, ignore_errors=True)
    with open("/proc/loadavg") as f:
        load = f.read().split()[:3]
    print("D to note-on, median / max of 20 presses per round, in us (load average %s before, "
          "%s after)" % (" ".join(load_before), " ".join(load)))
    for name, rows in results.items():
        print("%-9s %s" % (name, "  ".join("%d/%d" % (r[0], r[1]) for r in rows)))
    print("presses of D Orca handled, per round: %s" % " ".join(str(n) for n in heard))
    print("keypad 9 (Page Up, Num Lock off) to its volume call, waiting for the registry's "
          "answer (Orca takes it when running: not measured there)")
    for name, rows in keypad.items():
        print("%-9s %s" % (name, "  ".join("%d/%d" % (r[0], r[1]) for r in rows)))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
