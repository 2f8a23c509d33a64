#!/usr/bin/env python3
"""Key to sound through real sound servers, end to end: private PipeWire (with WirePlumber
and pipewire-pulse) and PulseAudio servers with a null sink, the real fenu on a private
Xvfb, keys pressed through XTest, the note's first audible sample seen at the sink's
monitor by build/linux/fenu_sound_probe. Debian's fluidsynth program (default settings,
the same soundfont, fed note lines) runs through the same servers. Figures only; see
bench/README.md for the method and its error bars.

usage: key_to_sound.py BUILD [latency|soak|idle|waiting|all] [--servers pipewire,pulseaudio]
"""
import argparse
import json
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
FLUIDSYNTH = len  # marker below


class Player:
    """fenu with the focus, or the fluidsynth program reading note lines from a pipe."""

    def __init__(self, build, servers, env, folder):
        self.fenu = self.synth = None
        self.report = os.path.join(folder, "audio.report")
        if env is None or "fluidsynth" in env:
            env = dict(env or {"fluidsynth": ["-a", "pulseaudio"]})
            options = env.pop("fluidsynth")
            read_end, self.write_end = os.pipe()
            self.synth = subprocess.Popen(
                ["fluidsynth"] + options + [SOUNDFONT], stdin=read_end,
                env=dict(servers.env, **env), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            os.close(read_end)
            self.pid = self.synth.pid
            self.target = "fd:%d" % self.write_end
        else:
            full = dict(servers.env, FENU_AUDIO_REPORT=self.report, **env)
            self.fenu = Fenu(os.path.join(build, "fenu"), folder, "bench", env=full)
            self.pid = self.fenu.process.pid
            self.target = "x11"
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

    def audio_report(self):
        if not self.fenu:
            return ""
        return " ".join("%s %s" % item for item in self.audio_report_lines().items())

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
            os.close(self.write_end)
            self.synth.kill()
            self.synth.wait()


def probe(build, servers, player, *args, timeout=400):
    kind = "pipewire" if servers.kind == "pipewire" else "pulse"
    done = subprocess.run([os.path.join(build, "fenu_sound_probe"), kind, player.target] +
                          [str(a) for a in args], env=servers.env, capture_output=True,
                          text=True, timeout=timeout,
                          pass_fds=(player.write_end,) if player.synth else ())
    lines = [l for l in done.stdout.splitlines() if not l.startswith("press ")]
    return " ".join(lines) + (" [probe: %s]" % done.stderr.strip() if done.returncode else "")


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


def session(build, kind, env, work):
    """Fresh servers and a fresh player for one figure."""
    folder = os.path.join(work, "%s-%d" % (kind, time.monotonic_ns()))
    os.makedirs(folder)
    servers = Servers(kind)
    try:
        if kind == "pulseaudio":
            # What the server holds a stream to (server_buffer) is told on its command line.
            servers.pactl("load-module", "module-cli-protocol-unix")
        player = Player(build, servers, env, folder)
    except Exception:
        servers.stop()
        raise
    return servers, player


def run_latency(build, kinds, work, presses, only=None):
    for kind in kinds:
        for index, (label, env) in enumerate(CANDIDATES[kind]):
            if only is not None and index not in only:
                continue
            try:
                servers, player = session(build, kind, env, work)
            except Exception as error:
                print("%-11s %-62s did not play: %s" % (kind, label, error), flush=True)
                continue
            try:
                figure = probe(build, servers, player, "latency", presses, 150)
                print("%-11s %-62s %s %s" % (kind, label, figure, player.audio_report()),
                      flush=True)
            finally:
                player.stop()
                servers.stop()
        # The first note after a silence long enough for the renderer to rest.
        label, env = CANDIDATES[kind][CHOSEN[kind]]
        servers, player = session(build, kind, env, work)
        try:
            figure = probe(build, servers, player, "latency", 15, 2000)
            print("%-11s %-62s %s %s" % (kind, label + ", after 2 s silences", figure,
                                         player.audio_report()), flush=True)
        finally:
            player.stop()
            servers.stop()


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
                servers, player = session(build, kind, env, work)
                loops = []
                try:
                    print("%-11s %-62s %s (load %s):" % (kind, label, load, load_average()),
                          flush=True)
                    start = server_buffer(servers, kind) if player.fenu else None
                    before = probe(build, servers, player, "latency", presses, 150)
                    changes = ProgramChanges(player.fenu) if player.fenu else None
                    loops = busy_loops() if load == "busy" else []
                    soak_ms = time.monotonic() * 1000
                    if changes:
                        changes.start()
                    figure = probe(build, servers, player, "soak", seconds, pause)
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
                    after = probe(build, servers, player, "latency", presses, 150)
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
                    player.stop()
                    servers.stop()


def run_idle(build, kinds, work, seconds=30):
    for kind in kinds:
        for label, env in (CANDIDATES[kind][CHOSEN[kind]], CANDIDATES[kind][-1]):
            servers, player = session(build, kind, env, work)
            try:
                time.sleep(2)
                before, start = cpu_seconds(player.pid), time.monotonic()
                time.sleep(seconds)
                share = (cpu_seconds(player.pid) - before) / (time.monotonic() - start)
                print("%-11s %-62s idle CPU %.2f %% of a core over %d s" % (
                    kind, label, 100 * share, seconds), flush=True)
            finally:
                player.stop()
                servers.stop()


def run_waiting(build, kinds, work, seconds=30, settle=20):
    """The server gone for good under a playing Fenu (all its routes, as it ships): its CPU
    while it looks for a server again, over the first settle seconds after the loss, and
    over the next `seconds` once its rounds have backed off."""
    for kind in kinds:
        servers, player = session(build, kind, {}, work)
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
            player.stop()
            servers.stop()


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
    parser.add_argument("--soak-presses", type=int, default=20,
                        help="presses of key to sound before and after the chords")
    args = parser.parse_args()
    kinds = args.servers.split(",")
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
        if args.what in ("soak", "all"):
            only = [int(i) for i in args.candidates.split(",")] if args.candidates else None
            run_soak(args.build, kinds, work, args.seconds, only, args.pause, args.soak_presses)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
