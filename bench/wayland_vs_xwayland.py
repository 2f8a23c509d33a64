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
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "desktop", "e2e")
sys.path.insert(0, E2E)
sys.path.insert(0, os.path.join(E2E, ".."))

from fenu_session import run, wait_until  # noqa: E402
from wayland_session import FACE, Skip, Weston  # noqa: E402
from with_xvfb import start_xvfb, stop_process  # noqa: E402

D = 40


def xwayland_display(weston):
    """The X display weston's XWayland listens on, from its log."""
    def found():
        with open(weston.log_path) as f:
            m = re.search(r"xserver listening on display (:\d+)", f.read())
        return m and m.group(1)
    return wait_until("weston's XWayland", found, timeout=20)


def one_run(program, workdir, weston, kind, display):
    log = os.path.join(workdir, "%s.midi.log" % kind)
    if os.path.exists(log):
        os.remove(log)
    env = dict(weston.env, FENU_MIDI_LOG=log, FENU_FRONTEND=kind)
    if kind == "x11":
        env["DISPLAY"] = display
    captures = []
    start = time.monotonic()
    process = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
    try:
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
        wait_until("the output opened", lambda: os.path.exists(log) and "volume" in open(log).read())
        # The compositor may hand the keyboard elsewhere for a moment after the window
        # appears: A is struck until it plays.
        for _ in range(50):
            size = os.path.getsize(log)
            run("xdotool", "key", "38")
            try:
                wait_until("A", lambda: os.path.getsize(log) > size, timeout=0.5)
                break
            except Exception:
                pass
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
        with open("/proc/%d/status" % process.pid) as f:
            peak_kb = int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))
        run("xdotool", "key", "Escape")
        process.wait(timeout=10)
        return first_frame, statistics.mean(captures), peak_kb, latencies
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main(build, runs=5):
    program = os.path.join(build, "fenu")
    workdir = os.path.join(build, "bench-wayland")
    os.makedirs(workdir, exist_ok=True)
    server, name = start_xvfb("1280x800")
    os.environ["DISPLAY"] = name
    try:
        try:
            weston = Weston(workdir, scale=1, layout="jp", xwayland=True)
        except Skip as why:
            print("skipped: %s" % why)
            return
        try:
            display = xwayland_display(weston)
            results = {"wayland": [], "x11": []}
            for i in range(runs + 1):
                for kind in ("wayland", "x11"):
                    r = one_run(program, workdir, weston, kind, display)
                    if i:
                        results[kind].append(r)
        finally:
            weston.stop()
    finally:
        stop_process(server)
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
