#!/usr/bin/env python3
"""The program against a hostile client of the accessibility bus, in figures: on a private
Xvfb with a private session bus, Debian's accessibility bus and registry, and the tests'
own client (fenu_bus_client), each run with a fresh bus and program, in this order:

  100 MB     one Properties.Get whose property name is 100 MB long, while D is pressed and
             released one key after another (fenu_key_lateness: XTest to the call at the
             MIDI output); beside the same keys with nothing else happening
  reader     20,000 GetChildren calls on the instrument list (128 entries, a reply of about
             9 KB each) by a client that reads, sixteen waiting at a time; meanwhile another
             client's queries, one at a time (Properties.Get of the application's Name)
  deaf       a client that never reads sends the same call as fast as the bus takes it, for
             5 s, then reads what came for it until a second passes without any; the other
             client's queries meanwhile; resident memory sampled every 0.25 s until then

Printed for each run: the keys' times (median / max, ms) alone and during the 100 MB call,
with what that call was answered; the query times (median / max, ms) during each flood,
the calls the flood made and what came back; resident memory at the start, at its highest
during the deaf flood and once its client has read back.

usage: python3 bench/hostile_bus_bench.py build/linux [runs] [path/to/fenu]
       (the program under test is the build's unless named; the helpers are the build's)
"""
import os
import re
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
from atspi_bus import AccessibilityBus, missing  # noqa: E402
from fenu_session import Fenu, wait_until  # noqa: E402
from with_xvfb import start_xvfb, stop_process  # noqa: E402

ROOT = "/org/a11y/atspi/accessible/root"


def words(line):
    items = line.split()
    return {items[i]: items[i + 1] for i in range(0, len(items) - 1, 2)}


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


class Run:
    def __init__(self, build, program, workdir, display):
        self.build = build
        self.bus = AccessibilityBus(workdir)
        self.fenu = None
        try:
            env = dict(self.bus.env, DISPLAY=display)
            self.fenu = Fenu(program, workdir, "hostile-bench", env=env,
                             extra_env={"FENU_ACCESSIBILITY": "1"})
            self.dest = wait_until("Fenu registered", self.registered)[0]
            time.sleep(0.5)
        except BaseException:
            self.stop()
            raise

    def registered(self):
        out = subprocess.run(
            ["dbus-send", "--bus=" + self.bus.a11y_address, "--print-reply",
             "--dest=org.a11y.atspi.Registry", ROOT, "org.a11y.atspi.Accessible.GetChildren"],
            capture_output=True, text=True, timeout=20).stdout
        return re.findall(r'string "([^"]*)"', out)

    def answers(self, name):
        out = subprocess.run(
            ["dbus-send", "--bus=" + self.bus.a11y_address, "--print-reply", "--dest=" + name,
             ROOT, "org.freedesktop.DBus.Properties.Get", "string:org.a11y.atspi.Accessible",
             "string:Name"], capture_output=True, text=True, timeout=20).stdout
        return '"Fenu"' in out

    def client(self, *args):
        return subprocess.Popen([os.path.join(self.build, "fenu_bus_client"),
                                 self.bus.a11y_address, self.dest] + [str(a) for a in args],
                                stdout=subprocess.PIPE, text=True)

    def flood(self, flood_args, query_seconds, sample=False):
        """The flood and the other client's queries at once; the highest resident memory
        seen meanwhile."""
        pid = self.fenu.process.pid
        flood = self.client(*flood_args)
        query = self.client("query", query_seconds, ROOT)
        peak = resident_mb(pid)
        while sample and flood.poll() is None:
            time.sleep(0.25)
            peak = max(peak, resident_mb(pid))
        flooded = words(flood.communicate(timeout=300)[0])
        queried = words(query.communicate(timeout=300)[0])
        return flooded, queried, peak

    def keys(self, seconds, during=None):
        """Key times (ms) alone, or those sent while during() ran, with what it returned."""
        prober = subprocess.Popen([os.path.join(self.build, "fenu_key_lateness"),
                                   self.fenu.log_path, str(seconds)],
                                  stdout=subprocess.PIPE, text=True, env=self.fenu.env)
        if prober.stdout.readline().strip() != "ready":
            raise RuntimeError("the key prober did not start")
        result, window = None, (0, float("inf"))
        if during:
            time.sleep(0.3)
            start = time.monotonic()
            result = during()
            window = (start, time.monotonic())
        lines = prober.communicate(timeout=60)[0].split()
        times = [(float(lines[i]), float(lines[i + 1]) / 1000) for i in range(0, len(lines), 2)]
        inside = [ms for at, ms in times if window[0] <= at <= window[1]]
        return inside, result

    def big_call(self):
        return self.client("big", 100 * 1000 * 1000, ROOT).communicate(timeout=120)[0].strip()

    def stop(self):
        if self.fenu:
            self.fenu.stop()
        self.bus.stop()


def summary(values):
    if not values:
        return "none"
    values = sorted(values)
    return "%.2f / %.2f" % (statistics.median(values), values[-1])


def main(build, runs=3, program=None):
    why = missing()
    if why:
        print("skipped: " + why)
        return 0
    program = program or os.path.join(build, "fenu")
    server, display = start_xvfb("1024x768")
    workdir = "/tmp/fenu-hostile-bus-bench"
    os.makedirs(workdir, exist_ok=True)
    try:
        for n in range(int(runs)):
            run = Run(build, program, workdir, display)
            try:
                pid = run.fenu.process.pid
                start_mb = resident_mb(pid)
                # First, on the program as it starts: the call closes its connection, and it
                # registers again under another name.
                alone, _ = run.keys(1)
                during, answer = run.keys(3, run.big_call)
                print("run %d  100 MB: keys %s ms alone, %s ms during the call (%d keys), "
                      "answered: %s" % (n + 1, summary(alone), summary(during), len(during),
                                        answer))
                run.dest = wait_until("Fenu registered", lambda: [
                    name for name in run.registered() if run.answers(name)])[0]
                flooded, queried, _ = run.flood(("calls", 20000, "instruments"), 0.5)
                print("       reader: queries %s / %s ms (%s answered of %s); %s replies, %s "
                      "errors in %s s" % (queried.get("median"), queried.get("max"),
                                          queried.get("answered"), queried.get("queries"),
                                          flooded.get("replies"), flooded.get("errors"),
                                          flooded.get("seconds")))
                flooded, queried, peak = run.flood(("deaf", 5, "instruments"), 5, sample=True)
                # The client reads back until a second passes without anything.
                after_mb = resident_mb(pid)
                print("       deaf: queries %s / %s ms (%s answered of %s); %s calls sent, read "
                      "back after: %s replies, %s refused by Fenu; resident %.1f MB at the "
                      "start, %.1f at most, %.1f after" % (
                          queried.get("median"), queried.get("max"), queried.get("answered"),
                          queried.get("queries"), flooded.get("sent"), flooded.get("replies"),
                          flooded.get("refused"), start_mb, peak, after_mb))
            finally:
                run.stop()
    finally:
        stop_process(server)
    print("(times: median / max)")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
