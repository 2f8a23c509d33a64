#!/usr/bin/env python3
"""Start-up and the key path of the real program with and without the accessibility bus,
in one run: fenu_startup_bench (start to the window mapped, peak memory, X key press to
note-on at the MIDI output, and Page Up and Page Down in turn to their volume calls, which
change the slider and so make events) on a private Xvfb, under four conditions taken in turn, round
after round:

  off        FENU_ACCESSIBILITY=0, no bus
  no bus     the default, with no session bus and no accessibility bus
  bus        a private session bus with Debian's accessibility bus and registry
  listening  the same, with a pyatspi client registered for every event

usage: python3 bench/accessibility_bench.py build/linux [rounds]
"""
import os
import re
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
from atspi_bus import AccessibilityBus, missing  # noqa: E402
from with_xvfb import start_xvfb, stop_process  # noqa: E402

LISTENER = r"""
import sys, pyatspi
from gi.repository import GLib
count = [0]
def take(event):
    count[0] += 1
pyatspi.Registry.registerEventListener(take, "object", "window", "focus", "document")
print("listening", flush=True)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, lambda *a: loop.quit())
loop.run()
print("events", count[0], flush=True)
"""


def bench(build, env, runs):
    out = subprocess.run([os.path.join(build, "fenu_startup_bench"),
                          os.path.join(build, "fenu"), str(runs)],
                         env=env, capture_output=True, text=True, timeout=300).stdout
    median = float(re.search(r"median ([\d.]+) ms", out).group(1))
    peak = float(re.search(r"peak resident set: ([\d.]+) MB", out).group(1))
    key = re.search(r"median (\d+) us, max (\d+) us", out)
    return median, peak, int(key.group(1)), int(key.group(2))


def key_path(build, env):
    """Page Up and Page Down in turn: each changes the slider, an event for the client."""
    out = subprocess.run([os.path.join(build, "fenu_startup_bench"),
                          os.path.join(build, "fenu"), "1"],
                         env=dict(env, FENU_BENCH_KEYS="112,117"), capture_output=True,
                         text=True, timeout=300).stdout
    key = re.search(r"median (\d+) us, max (\d+) us", out)
    return int(key.group(1)), int(key.group(2))


def main(build, rounds=3):
    why = missing()
    if why:
        print("skipped: " + why)
        return 0
    server, display = start_xvfb("1024x768")
    base = {k: v for k, v in os.environ.items()
            if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                         "WAYLAND_DISPLAY")}
    base["DISPLAY"] = display
    results = {name: [] for name in ("off", "no bus", "bus", "listening")}
    bus = listener = None
    try:
        bus = AccessibilityBus("/tmp")
        with_bus = dict(base, DBUS_SESSION_BUS_ADDRESS=bus.address)
        for _ in range(int(rounds)):
            for name in results:
                env = dict(with_bus if name in ("bus", "listening") else base)
                if name == "off":
                    env["FENU_ACCESSIBILITY"] = "0"
                if name == "listening":
                    listener = subprocess.Popen(["/usr/bin/python3", "-c", LISTENER], env=env,
                                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                                text=True)
                    if listener.stdout.readline().strip() != "listening":
                        raise RuntimeError("the listener did not start")
                results[name].append(bench(build, env, 7) + key_path(build, env))
                if listener:
                    listener.stdin.close()
                    heard = listener.stdout.readline().split()
                    listener.wait(timeout=10)
                    listener = None
                    results[name][-1] += (int(heard[1]) if heard else -1,)
                time.sleep(0.2)
    finally:
        if listener:
            listener.kill()
            listener.wait()
        if bus:
            bus.stop()
        stop_process(server)
    print("median / max of 20 presses, in us; start-up the median of 7 starts")
    print("%-10s %-22s %-20s %-26s %s" % ("", "start to map", "peak RSS",
                                          "D to note-on", "Page Up/Down to volume"))
    for name, rows in results.items():
        print("%-10s %-22s %-20s %-26s %s%s" % (
            name, " ".join("%.1f" % r[0] for r in rows) + " ms",
            " ".join("%.1f" % r[1] for r in rows) + " MB",
            " ".join("%d/%d" % (r[2], r[3]) for r in rows),
            " ".join("%d/%d" % (r[4], r[5]) for r in rows),
            "  (events heard: %s)" % " ".join(str(r[6]) for r in rows) if len(rows[0]) > 6
            else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
