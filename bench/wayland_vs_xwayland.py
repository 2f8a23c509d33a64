#!/usr/bin/env python3
"""The Wayland front end beside the X11 one under XWayland, on the same compositor in the
same run: weston 10 (with its XWayland) nested in a private Xvfb, output 1000 x 713 at
scale 1, no sound server (both play silent, so the synth is the same for both).

For each front end, runs alternate after one warm-up run each:
- start-up to the first frame on screen: from the start of the process to the end of the
  first capture of the Xvfb's screen (import; weston draws its output into it) that shows
  the dialog's face; the captures follow each other without pause, so the figure is late
  by up to one capture (their mean time is printed too);
- peak resident memory: VmHWM of the process once a key has played;
- key to midiOutShortMsg: from just before xdotool is started to press D to the note-on
  line appearing in FENU_MIDI_LOG (the file's size polled every 0.2 ms), twenty keys;
  xdotool's own start is in both figures alike.

usage: python3 bench/wayland_vs_xwayland.py build/linux [runs]   (5 unless told)
"""
import os
import statistics
import subprocess
import sys
import time

# First: it puts the tests' session helpers on the path.
from front_end_runs import (A, fenu_started, fresh, nested_in_xvfb, output_opened, peak_kb,
                            strike_until_played, xwayland_display)
from fenu_session import run, wait_until
from wayland_session import FACE, Weston

D = 40


def one_run(program, workdir, weston, kind, display):
    log = fresh(os.path.join(workdir, "%s.midi.log" % kind))
    env = dict(weston.env, FENU_MIDI_LOG=log, FENU_FRONTEND=kind)
    if kind == "x11":
        env["DISPLAY"] = display
    captures = []
    start = time.monotonic()
    with fenu_started(program, env) as process:
        # A quick look each time: the dialog's face fills at least 150 x 80 pixels of the
        # screen once its first frame is there (nothing else on it has that colour).
        while True:
            before = time.monotonic()
            raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                 check=True, capture_output=True).stdout
            captures.append(time.monotonic() - before)
            if raw.count(FACE) >= 150 * 80:
                break
            if time.monotonic() - start > 20:
                raise RuntimeError("%s: no window within 20 s" % kind)
        first_frame = time.monotonic() - start
        area = wait_until("the window's place", lambda: weston.screenshot().find_area(FACE, 150))
        ox, oy = area[0], area[1]
        # Focus to the window as a user gives it: a click on its face.
        run("xdotool", "mousemove", str(ox + 2), str(oy + 2), "click", "1")
        output_opened(log)
        strike_until_played(lambda: run("xdotool", "key", str(A)), log)
        wait_until("A's note-off", lambda: open(log).read().count("short") >= 2)
        latencies = []
        for _ in range(20):
            size = os.path.getsize(log)
            t0 = time.monotonic()
            subprocess.run(["xdotool", "keydown", str(D)], check=True)
            while os.path.getsize(log) == size:
                if time.monotonic() - t0 > 5:
                    raise RuntimeError("%s: the key played nothing: %s" % (kind, open(log).read()))
                time.sleep(0.0002)
            latencies.append(time.monotonic() - t0)
            size = os.path.getsize(log)
            subprocess.run(["xdotool", "keyup", str(D)], check=True)
            wait_until("the note-off", lambda: os.path.getsize(log) > size)
        peak = peak_kb(process.pid)
        run("xdotool", "key", "Escape")
        process.wait(timeout=10)
        return first_frame, statistics.mean(captures), peak, latencies


def main(build, runs=5):
    program = os.path.join(build, "fenu")
    workdir = os.path.join(build, "bench-wayland")
    os.makedirs(workdir, exist_ok=True)
    results = {"wayland": [], "x11": []}
    with nested_in_xvfb("1280x800", lambda: Weston(workdir, scale=1, layout="jp",
                                                   xwayland=True), "weston") as weston:
        if weston is None:
            return
        display = xwayland_display(weston)
        for i in range(runs + 1):
            for kind in ("wayland", "x11"):
                r = one_run(program, workdir, weston, kind, display)
                if i:
                    results[kind].append(r)
    print("%d runs each after a warm-up, weston 10 nested in Xvfb, output 1000 x 713, scale 1"
          % runs)
    for kind, label in (("wayland", "Wayland front end"),
                        ("x11", "X11 front end under XWayland")):
        rs = results[kind]
        firsts = [r[0] * 1000 for r in rs]
        captures = [r[1] * 1000 for r in rs]
        peaks = [r[2] / 1024 for r in rs]
        keys = sorted(l * 1000 for r in rs for l in r[3])
        print("%s: first frame on screen median %.0f ms (%s), one capture %.0f ms; peak RSS "
              "median %.1f MB; key to midiOutShortMsg median %.2f ms, p90 %.2f ms" % (
                  label, statistics.median(firsts), " ".join("%.0f" % f for f in firsts),
                  statistics.mean(captures), statistics.median(peaks),
                  statistics.median(keys), keys[int(len(keys) * 0.9)]))


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:3]))
