#!/usr/bin/env python3
"""Key to sound through real sound servers, end to end: private PipeWire (with WirePlumber
and pipewire-pulse) and PulseAudio servers with a null sink, the real fenu on a private
Xvfb, keys pressed through XTest, the note's first audible sample seen at the sink's
monitor by build/linux/fenu_sound_probe. Debian's fluidsynth program (default settings,
the same soundfont, fed note lines) runs through the same servers. Figures only; see
bench/README.md for the method and its error bars.

usage: key_to_sound.py BUILD [latency|soak|idle|waiting|all|joins|hold] [--servers pipewire,pulseaudio]
"""
import argparse
import json
import queue
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from fenu_session import Fenu, popup_windows, set_layout, wait_until  # noqa: E402
from sound_servers import Servers  # noqa: E402
from audio_server_test import server_buffer  # noqa: E402
from with_xvfb import start_xvfb  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
JACK_LIBS = "/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack"

# (label, environment for fenu) per server. None runs the fluidsynth program with its
# defaults instead; an environment with "fluidsynth" runs it with those options.
CANDIDATES = {
    "pipewire": [
        ("fenu, native PipeWire stream, 128-frame cycle", {"FENU_AUDIO_ROUTES": "pipewire"}),
        ("fenu, native PipeWire stream, 64-frame cycle",
         {"FENU_AUDIO_ROUTES": "pipewire", "FENU_AUDIO_FRAMES": "32"}),
        ("fenu, native PipeWire stream, 256-frame cycle",
         {"FENU_AUDIO_ROUTES": "pipewire", "FENU_AUDIO_FRAMES": "128"}),
        ("fenu, own libpulse stream via pipewire-pulse, 64 frames",
         {"FENU_AUDIO_ROUTES": "pulseaudio"}),
        ("fenu, FluidSynth pulseaudio driver, 128 x 2 (before)",
         {"FENU_AUDIO_ROUTES": "fluid-pulseaudio", "FENU_AUDIO_FRAMES": "128"}),
        ("fluidsynth program, sdl2 driver (SDL's PipeWire backend), 64 x 2",
         {"fluidsynth": ["-a", "sdl2", "-z", "64", "-c", "2"], "SDL_AUDIODRIVER": "pipewire"}),
        ("fluidsynth program, jack driver on pipewire-jack, 64 frames",
         {"fluidsynth": ["-a", "jack", "-z", "64", "-o", "audio.jack.autoconnect=1"], "LD_LIBRARY_PATH": JACK_LIBS,
          "PIPEWIRE_LATENCY": "64/48000"}),
        ("fenu, own stream, FluidSynth jack driver on pipewire-jack, 64 x 2",
         {"FENU_AUDIO_ROUTES": "jack", "LD_LIBRARY_PATH": JACK_LIBS,
          "PIPEWIRE_LATENCY": "64/48000"}),
        ("fluidsynth program, defaults (pulseaudio driver)", None),
    ],
    "pulseaudio": [
        ("fenu, own libpulse stream, 64 frames", {"FENU_AUDIO_ROUTES": "pulseaudio"}),
        ("fenu, own libpulse stream, 128 frames",
         {"FENU_AUDIO_ROUTES": "pulseaudio", "FENU_AUDIO_FRAMES": "128"}),
        ("fenu, FluidSynth pulseaudio driver, 128 x 2 (before)",
         {"FENU_AUDIO_ROUTES": "fluid-pulseaudio", "FENU_AUDIO_FRAMES": "128"}),
        ("fluidsynth program, defaults (pulseaudio driver)", None),
    ],
}
CHOSEN = {"pipewire": 0, "pulseaudio": 0}
# The fenu measured: BUILD/fenu unless --program names another (such as the build before).
PROGRAM = None
FLUIDSYNTH = len  # marker below


class Player:
    """fenu with the focus, or the fluidsynth program reading note lines from a pipe."""

    def __init__(self, build, servers, env, folder, notes):
        """notes: the read end of the pipe whose write end the probe holds, for the
        fluidsynth program."""
        self.fenu = self.synth = None
        self.started_ms = time.monotonic() * 1000
        self.report = os.path.join(folder, "audio.report")
        if env is None or "fluidsynth" in env:
            env = dict(env or {"fluidsynth": ["-a", "pulseaudio"]})
            options = env.pop("fluidsynth")
            self.synth = subprocess.Popen(
                ["fluidsynth"] + options + [SOUNDFONT], stdin=notes,
                env=dict(servers.env, **env), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            self.pid = self.synth.pid
        else:
            self.started_ms = time.monotonic() * 1000
            full = dict(servers.env, FENU_AUDIO_REPORT=self.report, **env)
            self.fenu = Fenu(PROGRAM or os.path.join(build, "fenu"), folder, "bench", env=full)
            self.pid = self.fenu.process.pid
        try:
            self._settle(servers, env)
        except BaseException:
            self.stop()  # the caller gets no object to stop
            raise

    def _settle(self, servers, env):
        wait_until("a stream into the sink", lambda: self.linked(servers), timeout=15)
        if servers.kind == "pulseaudio":
            # PulseAudio's null sink runs up to two seconds ahead from before any stream
            # asked for a short latency; a suspend starts its clock afresh. Fenu's own
            # stream is corked first (its synth rests), so that the suspend is no underrun
            # of it; FluidSynth's driver never corks.
            if self.fenu and env.get("FENU_AUDIO_ROUTES") == "pulseaudio":
                wait_until("the stream to rest", lambda: "Corked: yes" in (
                    servers.pactl_quiet("list", "sink-inputs") or ""), timeout=15)
            servers.pactl("suspend-sink", "capture", "1")
            servers.pactl("suspend-sink", "capture", "0")
        time.sleep(1.0)  # settle: the graph's quantum and the null sink's latency

    @staticmethod
    def linked(servers):
        """Something plays into the null sink: a PipeWire link into it (JACK clients are
        no PulseAudio sink inputs), or a sink input on PulseAudio."""
        if servers.kind != "pipewire":
            return servers.pactl_quiet("list", "short", "sink-inputs")
        objects = json.loads(servers.pw_dump())
        sink = [o["id"] for o in objects if o["type"].endswith(":Node")
                and o.get("info", {}).get("props", {}).get("node.name") == "capture"]
        return sink and any(o["type"].endswith(":Link") and
                            o.get("info", {}).get("input-node-id") == sink[0] for o in objects)

    def audio_report(self, probe=None):
        """Fenu's report on one line; with the probe, when its underruns came, in seconds
        from the stream's start, and when the probe's capture joined."""
        if not self.fenu:
            return ""
        report = self.audio_report_lines()
        line = " ".join("%s %s" % item for item in report.items())
        if probe and report:
            line += " | underruns at %s s after Fenu started; the capture joined at %.1f s" % (
                " ".join("%.1f" % ((t - self.started_ms) / 1000)
                         for t in times(report["underrun-times"])) or "none",
                (probe.joined_ms - self.started_ms) / 1000)
            after = []
            for t in times(report["underrun-times"]):
                before = [p for p in probe.presses if p <= t]
                after.append("%.0f ms after press %d" % (t - before[-1], len(before) - 1)
                             if before else "before the first press")
            if after:
                line += " (%s)" % ", ".join(after)
        return line

    def audio_report_lines(self):
        if not self.fenu:
            return {}
        self.fenu.keys("Escape")
        self.fenu.wait_exit()
        if not os.path.exists(self.report):
            return {}
        with open(self.report) as f:
            return dict(line.split(" ", 1) for line in f.read().splitlines())

    def stop(self):
        if self.fenu:
            self.fenu.stop()
        if self.synth:
            self.synth.kill()
            self.synth.wait()


def is_synth(env):
    return env is None or "fluidsynth" in env


class Probe:
    """build/linux/fenu_sound_probe serving measurements: its capture joins the graph (or
    the sink) and settles before the player's stream starts, and stays for the whole
    session, so that no capture joining meanwhile costs the stream under test a cycle."""

    def __init__(self, build, servers, notes):
        """notes: the write end of the fluidsynth program's input, or None for Fenu's keys."""
        kind = "pipewire" if servers.kind == "pipewire" else "pulse"
        target = "fd:%d" % notes if notes is not None else "x11"
        self.process = subprocess.Popen(
            [os.path.join(build, "fenu_sound_probe"), kind, target, "serve"], env=servers.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            pass_fds=(notes,) if notes is not None else ())
        self.lines = queue.Queue()
        self.presses = []  # each press's moment, ms of CLOCK_MONOTONIC
        threading.Thread(target=self._read, daemon=True).start()
        self.joined_ms = time.monotonic() * 1000
        try:
            if self._line(15) != "ready":
                raise RuntimeError("probe: %s" % self._stderr())
        except BaseException:
            self.stop()
            raise
        time.sleep(1.0)  # settle: the graph's quantum with the capture in it

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put("")  # its end

    def _line(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise RuntimeError("probe: no answer in %d s" % timeout) from None

    def _stderr(self):
        """What the probe said, once it has ended (its output is the reader thread's)."""
        self.process.kill()
        self.process.wait()
        return self.process.stderr.read().strip()

    def run(self, *args, timeout=400):
        self.process.stdin.write(" ".join(str(a) for a in args) + "\n")
        self.process.stdin.flush()
        lines = []
        while True:
            line = self._line(timeout)
            if line.startswith("end ") or not line:
                break
            if line.startswith("press "):
                self.presses.append(float(line.split()[-1]))
            else:
                lines.append(line)
        failed = not line or line != "end 0"
        return " ".join(lines) + (" [probe: %s]" % (line or self._stderr()) if failed else "")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def cpu_seconds(pid):
    """Time on a CPU of all the process's threads, from the scheduler's own nanosecond
    counts (user and system time come in 10 ms clock ticks)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


# --probe-joins-late: the probe's capture joins after the player's stream, as it did
# before, to see what a stream joining the graph costs the one under test.
PROBE_JOINS_LATE = False


def session(build, kind, env, work):
    """Fresh servers, the probe's capture on them, then a fresh player, for one figure."""
    folder = os.path.join(work, "%s-%d" % (kind, time.monotonic_ns()))
    os.makedirs(folder)
    servers = Servers(kind)
    probe = player = None
    read_end, write_end = os.pipe() if is_synth(env) else (None, None)
    try:
        if kind == "pulseaudio":
            # What the server holds a stream to (server_buffer) is told on its command line.
            servers.pactl("load-module", "module-cli-protocol-unix")
        if not PROBE_JOINS_LATE:
            probe = Probe(build, servers, write_end)
        player = Player(build, servers, env, folder, read_end)
        if PROBE_JOINS_LATE:
            probe = Probe(build, servers, write_end)
    except Exception:
        for one in (player, probe):
            if one:
                one.stop()
        servers.stop()
        raise
    finally:
        for end in (read_end, write_end):
            if end is not None:
                os.close(end)  # the probe and the synth hold their own
    return servers, probe, player


def end_session(servers, probe, player):
    player.stop()
    probe.stop()
    servers.stop()


def run_latency(build, kinds, work, presses, only=None):
    for kind in kinds:
        for index, (label, env) in enumerate(CANDIDATES[kind]):
            if only is not None and index not in only:
                continue
            try:
                servers, probe, player = session(build, kind, env, work)
            except Exception as error:
                print("%-11s %-62s did not play: %s" % (kind, label, error), flush=True)
                continue
            try:
                figure = probe.run("latency", presses, 150)
                print("%-11s %-62s %s %s" % (kind, label, figure, player.audio_report(probe)),
                      flush=True)
            finally:
                end_session(servers, probe, player)
        # The first note after a silence long enough for the renderer to rest.
        label, env = CANDIDATES[kind][CHOSEN[kind]]
        servers, probe, player = session(build, kind, env, work)
        try:
            figure = probe.run("latency", 15, 2000)
            print("%-11s %-62s %s %s" % (kind, label + ", after 2 s silences", figure,
                                         player.audio_report(probe)), flush=True)
        finally:
            end_session(servers, probe, player)


ITEM = 13  # an entry of the instrument list, in pixels


def pick_instrument(fenu, row, notches=0):
    """Opens Fenu's instrument list, scrolls it, and clicks the entry shown at row."""
    fenu.click_client(180, 46)
    _, w, _, lx, ly = wait_until("the instrument list", popup_windows)[0]
    for _ in range(notches):
        fenu.click(lx + w // 3, ly + ITEM // 2, button=5)
    fenu.click(lx + w // 3, ly + 1 + row * ITEM + ITEM // 2)
    wait_until("the list to close", lambda: popup_windows() == [])


class ProgramChanges(threading.Thread):
    """Fenu's instrument among the organs (16 to 19, sustained), changed every 2.5 s with
    the mouse while the probe plays chords."""

    def __init__(self, fenu):
        super().__init__(daemon=True)
        self.fenu, self.done, self.changes = fenu, threading.Event(), 0
        pick_instrument(fenu, 1, notches=5)  # entry 16, the drawbar organ

    def run(self):
        row = 1
        while not self.done.wait(2.5):
            row = row % 4 + 1
            pick_instrument(self.fenu, row)
            self.changes += 1


def busy_loops():
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count())]


def load_average():
    return "%.1f" % os.getloadavg()[0]


def times(field):
    return [float(t) for t in field.split() if t != "none"]


def run_soak(build, kinds, work, seconds, only=None, pause=150, presses=20):
    """Key to sound, then a minute of chords (idle, or with every core busy), then, once the
    stream's buffer is back at its start (the clean stretch), key to sound again."""
    for kind in kinds:
        indices = only if only is not None else [CHOSEN[kind], len(CANDIDATES[kind]) - 1]
        for label, env in [CANDIDATES[kind][i] for i in indices]:
            for load in ("idle", "busy"):
                servers, probe, player = session(build, kind, env, work)
                loops = []
                try:
                    print("%-11s %-62s %s (load %s):" % (kind, label, load, load_average()),
                          flush=True)
                    start = server_buffer(servers, kind) if player.fenu else None
                    before = probe.run("latency", presses, 150)
                    changes = ProgramChanges(player.fenu) if player.fenu else None
                    loops = busy_loops() if load == "busy" else []
                    soak_ms = time.monotonic() * 1000
                    if changes:
                        changes.start()
                    figure = probe.run("soak", seconds, pause)
                    gap_times = []
                    if " gap-times" in figure:
                        figure, gap_field = figure.split(" gap-times", 1)
                        gap_times = [float(t) for t in gap_field.split()
                                     if t.replace(".", "").isdigit()]
                    if changes:
                        changes.done.set()
                        changes.join()
                        figure += " (%d instrument picks)" % changes.changes
                    for loop in loops:
                        loop.kill()
                        loop.wait()
                    loops = []
                    quiet_ms = time.monotonic() * 1000
                    print("    before: %s (load %s)" % (before, load_average()), flush=True)
                    print("    soak: %s (load %s at its end)" % (figure, load_average()),
                          flush=True)
                    back = ""
                    if start is not None:
                        try:
                            wait_until("the buffer back at its start",
                                       lambda: server_buffer(servers, kind) == start,
                                       timeout=150)
                            back = "back at its start (%s) %.1f s after the chords" % (
                                start, (time.monotonic() * 1000 - quiet_ms) / 1000)
                        except Exception:
                            back = "NOT back at its start (%s) 150 s after the chords: %s" % (
                                start, server_buffer(servers, kind))
                    after = probe.run("latency", presses, 150)
                    print("    after: %s (load %s) %s" % (after, load_average(), back), flush=True)
                    report = player.audio_report_lines()
                    if report:
                        underruns = [(t - soak_ms) / 1000 for t in times(report["underrun-times"])]
                        inside = [t for t in underruns if 0 <= t <= seconds]
                        path = ", ".join("%.1f s %s" % ((float(t) - soak_ms) / 1000, f) for t, f in
                                         (c.split(":") for c in report["buffer-changes"].split()
                                          if c != "none"))
                        print("    underruns %s: %d in the chords, %d after their first 5 s, "
                              "%d after 15 s; at %s s" % (
                                  report["underruns"], len(inside),
                                  len([t for t in inside if t > 5]),
                                  len([t for t in inside if t > 15]),
                                  " ".join("%.1f" % t for t in underruns)), flush=True)
                        lonely = [g for g in gap_times if not any(
                            -100 <= g - u * 1000 - soak_ms <= 300 for u in underruns)]
                        print("    gaps with no underrun reported within 0.1 s before to 0.3 s "
                              "after: %d%s" % (len(lonely), (" at %s s" % " ".join(
                                  "%.1f" % ((g - soak_ms) / 1000) for g in lonely))
                                               if lonely else ""), flush=True)
                        print("    buffer (frames, from the chords' start): %s; now %s, "
                              "server held it to %s" % (path, report["buffer"], report["granted"]),
                              flush=True)
                finally:
                    for loop in loops:
                        loop.kill()
                        loop.wait()
                    end_session(servers, probe, player)


def run_hold(build, kinds, work, seconds, loads, runs, variants):
    """One four-key organ chord held for the whole minute (the output never quiet), idle or
    with every core busy; the variants (a label, a fenu, more of its environment) taken in
    turn within each run, so that a shared machine's load falls on each alike."""
    global PROGRAM
    for kind in kinds:
        label, env = CANDIDATES[kind][CHOSEN[kind]]
        for load in loads:
            for run in range(runs):
                for name, program, extra in variants:
                    PROGRAM = program
                    servers, probe, player = session(build, kind, dict(env, **extra), work)
                    loops = []
                    try:
                        pick_instrument(player.fenu, 1, notches=5)  # entry 16, the drawbar organ
                        time.sleep(0.5)
                        started = load_average()
                        loops = busy_loops() if load == "busy" else []
                        hold_ms = time.monotonic() * 1000
                        figure = probe.run("hold", seconds)
                        for loop in loops:
                            loop.kill()
                            loop.wait()
                        loops = []
                        ended = load_average()
                        gap_times = []
                        if " gap-times" in figure:
                            figure, gap_field = figure.split(" gap-times", 1)
                            gap_times = [float(t) for t in gap_field.split()
                                         if t.replace(".", "").isdigit()]
                        report = player.audio_report_lines()
                        underruns = [(t - hold_ms) / 1000 for t in times(report["underrun-times"])]
                        inside = [t for t in underruns if 0 <= t <= seconds]
                        path = ", ".join("%.1f s %s" % ((float(t) - hold_ms) / 1000, f) for t, f in
                                         (c.split(":") for c in report["buffer-changes"].split()
                                          if c != "none"))
                        lonely = [g for g in gap_times if not any(
                            -100 <= g - u * 1000 - hold_ms <= 300 for u in underruns)]
                        print("%-11s %s %s run %d %s (load %s, %s at its end): %s; %d underruns "
                              "in the chord at %s s (%s in all); %d gaps with no underrun "
                              "within 0.1 s before to 0.3 s after; buffer (frames, from the "
                              "chord's start): %s; now %s, server held it to %s" % (
                                  kind, load, name, run + 1, label, started, ended, figure,
                                  len(inside), " ".join("%.1f" % t for t in inside) or "none",
                                  report["underruns"], len(lonely), path, report["buffer"],
                                  report["granted"]), flush=True)
                    finally:
                        for loop in loops:
                            loop.kill()
                            loop.wait()
                        end_session(servers, probe, player)
    PROGRAM = None


def parse_variants(text, build):
    """label=path[,KEY=VALUE...];... into (label, program, environment); BUILD/fenu alone
    when none is given."""
    if not text:
        return [("this build", os.path.join(build, "fenu"), {})]
    variants = []
    for item in text.split(";"):
        label, rest = item.split("=", 1)
        program, *settings = rest.split(",")
        variants.append((label, os.path.abspath(program),
                         dict(setting.split("=", 1) for setting in settings)))
    return variants


def run_idle(build, kinds, work, seconds=30):
    for kind in kinds:
        for label, env in (CANDIDATES[kind][CHOSEN[kind]], CANDIDATES[kind][-1]):
            servers, probe, player = session(build, kind, env, work)
            try:
                time.sleep(2)
                before, start = cpu_seconds(player.pid), time.monotonic()
                time.sleep(seconds)
                share = (cpu_seconds(player.pid) - before) / (time.monotonic() - start)
                print("%-11s %-62s idle CPU %.2f %% of a core over %d s" % (
                    kind, label, 100 * share, seconds), flush=True)
            finally:
                end_session(servers, probe, player)


def run_waiting(build, kinds, work, seconds=30, settle=20):
    """The server gone for good under a playing Fenu (all its routes, as it ships): its CPU
    while it looks for a server again, over the first settle seconds after the loss, and
    over the next `seconds` once its rounds have backed off."""
    for kind in kinds:
        servers, probe, player = session(build, kind, {}, work)
        try:
            servers.stop()
            lost = cpu_seconds(player.pid)
            time.sleep(settle)
            before, start = cpu_seconds(player.pid), time.monotonic()
            time.sleep(seconds)
            share = (cpu_seconds(player.pid) - before) / (time.monotonic() - start)
            print("%-11s %-62s CPU %.2f %% of a core in the first %d s, %.3f %% over the "
                  "next %d s %s" % (kind, "fenu, its server gone for good",
                                    100 * (before - lost) / settle, settle, 100 * share,
                                    seconds, player.audio_report()), flush=True)
        finally:
            end_session(servers, probe, player)


def second_client(servers):
    """Another client plays silence into the sink: a native stream on PipeWire, a
    PulseAudio one on PulseAudio."""
    if servers.kind == "pipewire":
        command = ["pw-cat", "--playback", "--target", "capture", "--rate", "48000",
                   "--channels", "2", "--format", "s16", "--latency", "256", "-"]
    else:
        command = ["pacat", "--playback", "--device", "capture", "--raw", "--rate", "48000",
                   "--channels", "2", "--format", "s16le", "--latency-msec", "10"]
    return subprocess.Popen(command, env=servers.env, stdin=open("/dev/zero", "rb"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_joins(build, kinds, work, rounds=8):
    """Fenu holds a note while a second client joins the graph (or the sink), plays 2 s and
    leaves; its underruns' moments beside those of the joins and leaves."""
    for kind in kinds:
        label, env = CANDIDATES[kind][CHOSEN[kind]]
        servers, probe, player = session(build, kind, env, work)
        try:
            events = []
            for _ in range(rounds):
                player.fenu.key_down(40)
                time.sleep(1.0)
                events.append(("join", time.monotonic() * 1000))
                client = second_client(servers)
                time.sleep(2.0)
                events.append(("leave", time.monotonic() * 1000))
                client.kill()
                client.wait()
                time.sleep(1.0)
                player.fenu.key_up(40)
                time.sleep(1.0)
            report = player.audio_report_lines()
            origin = player.started_ms
            print("%-11s %-62s (load %s) joins and leaves at %s s; underruns at %s s; "
                  "buffer %s" % (
                      kind, label, load_average(),
                      " ".join("%s %.1f" % (what, (t - origin) / 1000) for what, t in events),
                      " ".join("%.1f" % ((t - origin) / 1000)
                               for t in times(report.get("underrun-times", ""))) or "none",
                      report.get("buffer-changes")), flush=True)
        finally:
            end_session(servers, probe, player)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("what", nargs="?", default="all")
    parser.add_argument("--servers", default="pipewire,pulseaudio")
    parser.add_argument("--presses", type=int, default=60)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--candidates", help="indices into each server's candidates")
    parser.add_argument("--pause", type=int, default=150,
                        help="ms between chords; 1000 lets Fenu's synth rest before each")
    parser.add_argument("--probe-joins-late", action="store_true",
                        help="the capture joins after the player's stream (as before)")
    parser.add_argument("--soak-presses", type=int, default=20,
                        help="presses of key to sound before and after the chords")
    parser.add_argument("--program", help="the fenu to measure, for the build before")
    parser.add_argument("--loads", default="idle,busy", help="hold: idle, busy or both")
    parser.add_argument("--runs", type=int, default=1, help="hold: runs of each variant")
    parser.add_argument("--variants",
                        help="hold: label=path[,KEY=VALUE...];... taken in turn in each run")
    args = parser.parse_args()
    kinds = args.servers.split(",")
    global PROBE_JOINS_LATE, PROGRAM
    PROGRAM = os.path.abspath(args.program) if args.program else None
    PROBE_JOINS_LATE = args.probe_joins_late
    work = os.path.join(os.path.abspath(args.build), "bench-key-to-sound")
    os.makedirs(work, exist_ok=True)
    xvfb, display = start_xvfb("1024x768")
    os.environ["DISPLAY"] = display
    # Every program measured runs on that Xvfb, even when started from a Wayland session.
    os.environ.pop("WAYLAND_DISPLAY", None)
    try:
        set_layout("jp")
        if args.what in ("latency", "all"):
            only = [int(i) for i in args.candidates.split(",")] if args.candidates else None
            run_latency(args.build, kinds, work, args.presses, only)
        if args.what in ("idle", "all"):
            run_idle(args.build, kinds, work)
        if args.what in ("waiting", "all"):
            run_waiting(args.build, kinds, work)
        if args.what == "joins":
            run_joins(args.build, kinds, work)
        if args.what == "hold":
            run_hold(args.build, kinds, work, args.seconds, args.loads.split(","), args.runs,
                     parse_variants(args.variants, args.build))
        if args.what in ("soak", "all"):
            only = [int(i) for i in args.candidates.split(",")] if args.candidates else None
            run_soak(args.build, kinds, work, args.seconds, only, args.pause, args.soak_presses)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
