#!/usr/bin/env python3
"""Fenu's start beside its floor, split into its steps, and its memory split by mapping
group, the build before a change and the build now side by side in the same run.

The floor (bench/floor/floor_x11.cpp) is a bare Xlib + Xft window that finds the same face
through fontconfig and draws one Japanese string; for memory the floor is that window plus
the soundfont's samples as 16-bit, which any synth of the soundfont holds.

On a private Xvfb with a private PulseAudio server and its null sink (both programs play
there), the three programs are started in turn, RUNS rounds, the order turning each round:
- without a shim: exec to MapNotify on the root window (fenu_start_split), and VmHWM 3 s
  after the start, when the synth is loaded; the mappings' Rss by group then;
- with fenu_start_marks preloaded (as many rounds again): exec to main (the shim's
  constructor), the main thread's time in fontconfig, in opening a face, in interning atoms
  and in the sequencer's probe before the map request, the map request to MapNotify, and the
  first frame after it. The shim costs a little of its own; its totals are not the figures.
Then each Fenu once for a minute of every instrument in turn (the wheel over the instrument list,
then a note) and VmHWM after it.

The same on Wayland (--weston, --kwin or --sway: the compositor nested in a private Xvfb,
or headless sway as the tests' user; a private PulseAudio named by PULSE_SERVER), with the bare wl_shm client (floor_wayland.cpp) as the
floor and the first commit with a buffer as the end of the start, all with the shim.

usage: python3 bench/floor_split.py build/linux [BEFORE_FENU] [RUNS]
       [--no-minute|--only-minute|--weston|--kwin|--sway]
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from front_end_runs import wait_until  # noqa: F401  (puts the tests' helpers on the path)
from fenu_session import Fenu  # noqa: E402
from sound_servers import Servers  # noqa: E402
from wayland_memory import group_of, smaps  # noqa: E402
from with_xvfb import start_xvfb, stop_process  # noqa: E402

SETTLE_MS = 3000
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"

# Mapping groups, by what brings them.
SYNTH_ONLY = ("libfluidsynth", "libinstpatch-1.0", "libgomp", "libsndfile", "libFLAC",
              "libvorbis", "libvorbisenc", "libopus", "libogg", "libmpg123", "libmp3lame",
              "libSDL2-2.0", "libjack", "libreadline", "libtinfo", "libsamplerate", "libdb-5.3",
              "libgmodule-2.0", "libgobject-2.0", "libXss", "libXrandr", "libdrm", "libgbm",
              "libwayland-egl", "libwayland-server", "libbsd", "libmd", "libffi")
PULSE = ("libpulse", "libpulse-simple", "libpulsecommon-16.1", "libasyncns", "libsystemd",
         "libgcrypt", "libgpg-error", "liblz4", "libzstd", "liblzma", "libcap", "libdbus-1")
ALSA_GLIB = ("libasound", "libglib-2.0", "libpcre2-8")
DISPLAY = ("libX11", "libX11-xcb", "libXft", "libXrender", "libXext", "libxcb", "libXau",
           "libXdmcp", "libXi", "libXfixes", "libXcursor", "libfontconfig", "libfreetype",
           "libpng16", "libbrotlidec", "libbrotlicommon", "libz", "libexpat", "libxkbcommon",
           "libwayland-client", "libwayland-cursor", "libdecor-0", "libpixman-1")
DECOR_PLUGIN = ("libdecor-cairo", "libcairo", "libpango-1.0", "libpangocairo-1.0",
                "libpangoft2-1.0", "libharfbuzz", "libgraphite2", "libfribidi", "libthai",
                "libdatrie", "libgio-2.0", "libmount", "libblkid", "libselinux", "libxcb-shm",
                "libxcb-render", "libcairo-gobject")
RUNTIME = ("libc", "libm", "libstdc++", "libgcc_s", "ld-linux-x86-64", "libpthread", "[vdso]",
           "[vvar]", "[vsyscall]")


def mapping_group(path, name):
    g = group_of(path, name)
    if "/spa-0.2/" in path or "/pipewire-0.3/" in path or g == "libpipewire-0.3":
        return "libpipewire and its plugins"
    for label, members in (("libfluidsynth and what only it brings", SYNTH_ONLY),
                           ("libpulse, libsndfile's neighbours, libdbus", PULSE),
                           ("alsa-lib and GLib", ALSA_GLIB),
                           ("X11, Xft, fontconfig, FreeType, Wayland", DISPLAY),
                           ("libdecor's plugin and what it brings", DECOR_PLUGIN),
                           ("libc, libstdc++, the loader", RUNTIME)):
        if g in members:
            return label
    if g in ("heap", "anonymous", "stack", "font files", "fontconfig caches", "soundfont",
             "fenu (program)", "locale"):
        return g
    if g.startswith("fenu") or g.startswith("floor"):
        return "fenu (program)"
    return "other"


def groups(pid):
    name = os.path.basename(os.readlink("/proc/%d/exe" % pid))
    out = {}
    for path, _, fields in smaps(pid):
        g = mapping_group(path, name if not name.startswith("fenu_floor") else "fenu_floor_x11")
        out[g] = out.get(g, 0) + fields.get("Rss", 0)
    return out


def samples_kb(path):
    """The soundfont's sample chunk: what any synth of it holds as 16-bit."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"smpl")
    return int.from_bytes(data[at + 4:at + 8], "little") / 1024


def libraries_mapped(pid):
    with open("/proc/%d/maps" % pid) as f:
        return len({l.split()[-1] for l in f if len(l.split()) >= 6 and ".so" in l.split()[-1]})


def start(split, program, env, marks=None, shim=None, wayland=False):
    """One start: (figures, groups) with the shim's marks when shim is given. On Wayland the
    start is over at the first commit with a buffer, which the shim tells."""
    run_env = dict(env)
    if shim:
        run_env["LD_PRELOAD"] = shim
        run_env["FENU_MARKS_FILE"] = marks
        if os.path.exists(marks):
            os.remove(marks)
    command = [split] + (["--marks", marks] if wayland else []) + [str(SETTLE_MS), program]
    p = subprocess.Popen(command, env=run_env, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = p.stdout.readline()
    found = dict(re.findall(r"(\w+)=(-?\d+)", first))
    if "pid" not in found:
        p.kill()
        p.wait()
        raise RuntimeError("%s showed no window" % program)
    hwm = dict(re.findall(r"(\w+)=(-?\d+)", p.stdout.readline()))
    pid = int(found["pid"])
    figures = {"map": (int(found["map_ns"]) - int(found["start_ns"])) / 1e6,
               "hwm": int(hwm["hwm_kb"]) / 1024, "libraries": libraries_mapped(pid)}
    split_groups = groups(pid) if not shim or wayland else {}
    p.stdin.write("\n")
    p.stdin.flush()
    p.wait()
    if shim:
        with open(marks) as f:
            m = {k: int(v) for k, v in re.findall(r"^(\w+) (-?\d+)$", f.read(), re.M)}
        t0 = int(found["start_ns"])
        figures.update({
            "exec to main": (m["main"] - t0) / 1e6,
            "fontconfig": m["fontconfig"] / 1e6, "face": m["face"] / 1e6,
            "atoms": m["atoms"] / 1e6, "probes": m["probes"] / 1e6,
            "libdecor_new": m.get("decor", 0) / 1e6,
            "main to map request": (m["map_request"] - m["main"]) / 1e6,
            "map request to MapNotify": (int(found["map_ns"]) - m["map_request"]) / 1e6
            if not wayland else 0,
            "first frame (from exec)": (m["first_frame"] - t0) / 1e6 if m["first_frame"] else 0,
        })
    return figures, split_groups


def median(values):
    return statistics.median(values) if values else float("nan")


def minute_of_instruments(program, env, work, name):
    """Every instrument in turn, each with a note, about a minute: the wheel over the closed
    instrument list moves it one entry. The programs reached and VmHWM after it."""
    fenu = Fenu(program, work, name, env=env)
    try:
        fenu.keys(40)  # D, middle C, on the piano
        for _ in range(127):
            fenu.click_client(180, 46, button=5)
            fenu.keys(40)
            time.sleep(0.3)
        reached = {value >> 8 & 0x7F for _, call, value, _ in fenu.log()
                   if call == "short" and value & 0xF0 == 0xC0}
        with open("/proc/%d/status" % fenu.process.pid) as f:
            hwm = int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1)) / 1024
        return len(reached) + 1, hwm  # and the piano it starts on
    finally:
        fenu.stop()


def wayland_runs(build, before, runs, compositor, env, work):
    """The Wayland floor and both Fenus on one compositor, with the shim: exec to the first
    commit with a buffer, its split, VmHWM at 3 s and the mappings by group."""
    split = os.path.join(build, "fenu_start_split")
    shim = os.path.abspath(os.path.join(build, "bench/floor/libfenu_start_marks.so"))
    programs = [("floor", os.path.join(build, "fenu_floor_wayland")), ("before", before),
                ("now", os.path.join(build, "fenu"))]
    marks = os.path.join(work, "marks")
    env = dict(env, FENU_FRONTEND="wayland", PULSE_SERVER=os.environ["PULSE_SERVER"])
    print("%s, load before: %s" % (compositor, open("/proc/loadavg").read().strip()), flush=True)
    for _, program in programs:
        start(split, program, env, marks, shim, wayland=True)
    figures = {name: [] for name, _ in programs}
    mapped = {name: [] for name, _ in programs}
    for r in range(runs):
        for name, program in programs[r % 3:] + programs[:r % 3]:
            f, g = start(split, program, env, marks, shim, wayland=True)
            figures[name].append(f)
            mapped[name].append(g)
    print("%s, load after: %s" % (compositor, open("/proc/loadavg").read().strip()))
    print("\n%s: medians of %d starts each, interleaved, the shim preloaded" % (compositor, runs))
    print("%-34s %10s %10s %10s" % ("", "floor", "before", "now"))
    for key, label in (("first frame (from exec)", "exec to first commit with a buffer"),
                       ("exec to main", "exec to main"), ("fontconfig", "fontconfig"),
                       ("face", "face"), ("probes", "probes"),
                       ("libdecor_new", "in libdecor before the frame"),
                       ("main to map request", "main to the first commit"),
                       ("hwm", "VmHWM at 3 s (MiB)"), ("libraries", "libraries mapped at 3 s")):
        print("%-34s" % label + "".join(
            " %10.2f" % median([f[key] for f in figures[n]]) for n, _ in programs))
    floor = median([f["hwm"] for f in figures["floor"]]) + samples_kb(SOUNDFONT) / 1024
    print("%-34s %10.2f" % ("floor + samples as 16-bit (MiB)", floor))
    for n in ("before", "now"):
        ratio = (median([f["first frame (from exec)"] for f in figures[n]]) /
                 median([f["first frame (from exec)"] for f in figures["floor"]]))
        print("%s: %.2f x the floor's start" % (n, ratio))
    print("\nresident memory at 3 s by mapping group (MiB, medians)")
    names = sorted({g for n, _ in programs for m in mapped[n] for g in m},
                   key=lambda g: -median([m.get(g, 0) for m in mapped["before"]]))
    for g in names:
        print("%-44s" % g + "".join(
            " %8.2f" % (median([m.get(g, 0) for m in mapped[n]]) / 1024) for n, _ in programs))


def on_compositor(build, before, runs, which):
    from front_end_runs import nested_in_xvfb
    work = tempfile.mkdtemp(prefix="fenu-floor-%s-" % which)
    # Both Fenus play to a private PulseAudio with a null sink, as on X11; named by its
    # socket, since the compositor's runtime folder is another.
    servers = Servers("pulseaudio")
    try:
        os.environ["PULSE_SERVER"] = "unix:" + servers.pulse_socket
        on_compositor_with_sound(build, before, runs, which, work)
    finally:
        servers.stop()


def on_compositor_with_sound(build, before, runs, which, work):
    from front_end_runs import nested_in_xvfb
    if which == "weston":
        from wayland_session import Weston
        with nested_in_xvfb("1280x800", lambda: Weston(work, scale=1, layout="jp",
                                                       xwayland=False), "weston") as weston:
            if weston is not None:
                wayland_runs(build, before, runs, "weston 10 (libdecor draws the frame)",
                             weston.env, work)
    elif which == "kwin":
        from kwin_session import KWin
        with nested_in_xvfb("1600x1100", lambda: KWin(work, scale=1), "kwin") as kwin:
            if kwin is not None:
                wayland_runs(build, before, runs, "KWin 5.27 (its own frame)", kwin.env, work)
    elif which == "sway":
        from sway_session import Sway
        sway = Sway(work, xwayland=False)
        try:
            wayland_runs(build, before, runs, "sway 1.7 headless (its own frame)", sway.env,
                         work)
        finally:
            sway.stop()


def main(build, before="/work/floor27-before/fenu", runs="15", *flags):
    for which in ("weston", "kwin", "sway"):
        if "--" + which in flags:
            if which == "sway" and os.getuid() == 0:
                # sway refuses root: the same again as the tests' user.
                from xwayland_session import TEST_USER, _test_user
                _test_user()
                subprocess.call(["setpriv", "--reuid", TEST_USER, "--regid", TEST_USER,
                                 "--init-groups", sys.executable, os.path.abspath(__file__),
                                 os.path.abspath(build), before, runs, "--sway"])
            else:
                on_compositor(os.path.abspath(build), before, int(runs), which)
            return
    runs = int(runs)
    split = os.path.join(build, "fenu_start_split")
    shim = os.path.abspath(os.path.join(build, "bench/floor/libfenu_start_marks.so"))
    programs = [("floor", os.path.join(build, "fenu_floor_x11")),
                ("before", before), ("now", os.path.join(build, "fenu"))]
    work = tempfile.mkdtemp(prefix="fenu-floor-")
    marks = os.path.join(work, "marks")
    server, display = start_xvfb("1024x768")
    servers = Servers("pulseaudio")
    try:
        # The tests' helpers run xdotool and xwininfo on DISPLAY.
        os.environ["DISPLAY"] = display
        env = dict(servers.env, DISPLAY=display, FENU_FRONTEND="x11", HOME=work)
        env.pop("WAYLAND_DISPLAY", None)
        print("load before: %s" % open("/proc/loadavg").read().strip(), flush=True)
        if "--only-minute" in flags:
            runs = 0
        for _, program in programs:  # a warm-up each
            start(split, program, env)
        plain = {name: [] for name, _ in programs}
        marked = {name: [] for name, _ in programs}
        mapped = {name: [] for name, _ in programs}
        for r in range(runs):
            order = programs[r % 3:] + programs[:r % 3]
            for name, program in order:
                figures, g = start(split, program, env)
                plain[name].append(figures)
                mapped[name].append(g)
                marked[name].append(start(split, program, env, marks, shim)[0])
        print("load after: %s" % open("/proc/loadavg").read().strip(), flush=True)
        if runs:
            print("\nX11 on Xvfb, PulseAudio null sink; medians of %d starts each, interleaved" % runs)
            print("%-34s %10s %10s %10s" % ("", "floor", "before", "now"))
            for key in ("map", "hwm", "libraries"):
                label = {"map": "exec to MapNotify (ms)", "hwm": "VmHWM at 3 s (MiB)",
                         "libraries": "libraries mapped"}[key]
                print("%-34s" % label + "".join(
                    " %10.2f" % median([f[key] for f in plain[n]]) for n, _ in programs))
            floor_memory = median([f["hwm"] for f in plain["floor"]]) + samples_kb(SOUNDFONT) / 1024
            print("%-34s %10.2f" % ("floor + samples as 16-bit (MiB)", floor_memory))
            for n in ("before", "now"):
                ratio = median([f["map"] for f in plain[n]]) / median([f["map"] for f in plain["floor"]])
                print("%s: %.2f x the floor's start" % (n, ratio))
            print("\nstart-up split, with the shim (ms, medians)")
            for key in ("exec to main", "fontconfig", "face", "atoms", "probes",
                        "main to map request", "map request to MapNotify", "map",
                        "first frame (from exec)"):
                print("%-34s" % key + "".join(
                    " %10.2f" % median([f[key] for f in marked[n]]) for n, _ in programs))
            print("\nresident memory at 3 s by mapping group (MiB, medians)")
            names = sorted({g for n, _ in programs for m in mapped[n] for g in m},
                           key=lambda g: -median([m.get(g, 0) for m in mapped["before"]]))
            for g in names:
                print("%-44s" % g + "".join(
                    " %8.2f" % (median([m.get(g, 0) for m in mapped[n]]) / 1024)
                    for n, _ in programs))
        if "--no-minute" not in flags:
            print("\na minute of every instrument in turn, a note each")
            for name, program in programs[1:]:
                started = time.monotonic()
                reached, hwm = minute_of_instruments(program, env, work, name)
                print("%-8s %d programs played in %.0f s, VmHWM after it %.2f MiB"
                      % (name, reached, time.monotonic() - started, hwm), flush=True)
            print("load at the end: %s" % open("/proc/loadavg").read().strip())
    finally:
        servers.stop()
        stop_process(server)


if __name__ == "__main__":
    main(*sys.argv[1:])
