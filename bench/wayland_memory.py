#!/usr/bin/env python3
"""Where the resident memory of the two desktop front ends is, on the same compositor:
the Wayland front end and the X11 one under the compositor's XWayland, one after the
other, each once its window is up and a key has played (where the peak has been reached:
VmHWM is printed beside the sum of the mappings).

Each mapping of /proc/PID/smaps is put in a group by what it maps (the heap, anonymous
memory, thread stacks, shared-memory buffers, fontconfig's caches, font files, the
soundfont, each library) and the groups' Rss and Pss are printed, largest first.

Compositors:
- weston: weston 10 nested in a private Xvfb (it draws no decorations: libdecor's frame
  plugin draws them), input through xdotool on that Xvfb;
- sway: headless sway (server-side decorations through xdg-decoration), input through the
  tests' virtual input helper; as root this runs again as the tests' unprivileged user;
- kwin: KWin nested in a private Xvfb at scale 1.5 (fractional scale, and the compositor's
  frame through xdg-decoration), the Wayland front end only (no XWayland is started there),
  input through xdotool on that Xvfb. Not part of "both".

usage: python3 bench/wayland_memory.py build/linux [weston|sway|kwin|both] [--all-maps]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# First: it puts the tests' session helpers on the path.
from front_end_runs import (A, fenu_started, fresh, nested_in_xvfb, output_opened, peak_kb,
                            strike_until_played, xwayland_display)
from fenu_session import run, wait_until


def group_of(path, name):
    """The group a mapping is counted in."""
    if not path:
        return "anonymous"
    if path == "[heap]":
        return "heap"
    if path.startswith("[stack"):
        return "stack"
    if path.startswith("["):
        return path
    if "/memfd:" in path or path.startswith("/memfd:"):
        memfd = re.sub(r"\s*\(deleted\)$", "", path.split("memfd:", 1)[1])
        return "memfd:" + memfd
    if path.startswith("/dev/shm") or path.startswith("/SYSV"):
        return "shm " + re.sub(r"[0-9a-f]{6,}", "*", os.path.basename(path))
    if "/fontconfig/" in path and ".cache-" in path:
        return "fontconfig caches"
    if re.search(r"\.(ttf|ttc|otf|pcf(\.gz)?|pfb)$", path):
        return "font files"
    if path.endswith(".sf2") or path.endswith(".sf3"):
        return "soundfont"
    if "/locale/" in path or path.endswith("locale-archive"):
        return "locale"
    if name == os.path.basename(path):
        return "fenu (program)"
    if ".so" in os.path.basename(path):
        return re.sub(r"\.so.*$", "", os.path.basename(path))
    if "/icons/" in path:
        return "cursor theme"
    if "/gconv/" in path:
        return "gconv"
    return "other: " + path


def smaps(pid):
    """Each mapping of the process's smaps: its path, its size and its fields in kB."""
    mapping = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = re.match(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \d+\s*(.*)$", line)
            if head:
                if mapping:
                    yield mapping
                size = (int(head.group(2), 16) - int(head.group(1), 16)) // 1024
                mapping = (head.group(3).strip(), size, {})
                continue
            field = re.match(r"^(\w+):\s+(\d+) kB", line)
            if field and mapping:
                mapping[2][field.group(1)] = int(field.group(2))
    if mapping:
        yield mapping


def program_name(pid):
    return os.path.basename(os.readlink("/proc/%d/exe" % pid))


def breakdown(pid):
    """{group: [rss_kb, pss_kb, anonymous_kb]} over the process's mappings."""
    groups = {}
    name = program_name(pid)
    for path, _, fields in smaps(pid):
        g = groups.setdefault(group_of(path, name), [0, 0, 0])
        for i, field in enumerate(("Rss", "Pss", "Anonymous")):
            g[i] += fields.get(field, 0)
    return groups


def mappings_of(pid, group):
    """Each mapping of that group (as group_of puts it): its name, size and Rss in kB."""
    name = program_name(pid)
    return [(re.sub(r"\s*\(deleted\)$", "", path.split("/")[-1]), size, fields["Rss"])
            for path, size, fields in smaps(pid)
            if group(group_of(path, name)) and "Rss" in fields]


def rollup(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        return {k: int(v) for k, v in re.findall(r"^(\w+):\s+(\d+) kB", f.read(), re.M)}


def libraries(pid):
    with open("/proc/%d/maps" % pid) as f:
        return sorted({os.path.basename(l.split()[-1]) for l in f
                       if len(l.split()) >= 6 and ".so" in l.split()[-1]})


def report(title, pid, all_maps):
    groups = breakdown(pid)
    total = rollup(pid)
    libs = libraries(pid)
    print("== %s: VmHWM %.1f MB; now Rss %.1f MB, Pss %.1f MB (anonymous %.1f, file %.1f, "
          "shmem %.1f); %d shared libraries" % (
              title, peak_kb(pid) / 1024, total["Rss"] / 1024, total["Pss"] / 1024,
              total.get("Pss_Anon", 0) / 1024, total.get("Pss_File", 0) / 1024,
              total.get("Pss_Shmem", 0) / 1024, len(libs)))
    rows = sorted(groups.items(), key=lambda kv: -kv[1][0])
    shown = rows if all_maps else [r for r in rows if r[1][0] >= 100]
    for g, (rss, pss, anon) in shown:
        print("  %-34s Rss %7.2f MB  Pss %7.2f MB  (anonymous %.2f)" % (
            g, rss / 1024, pss / 1024, anon / 1024))
    rest = [r for r in rows if r not in shown]
    if rest:
        print("  %-34s Rss %7.2f MB  (%d groups)" % (
            "the rest, each under 100 kB", sum(r[1][0] for r in rest) / 1024, len(rest)))
    for what, group in (("shared memory", lambda g: g.startswith("memfd:") or
                         g.startswith("shm ")),
                        ("font files", lambda g: g == "font files")):
        maps = mappings_of(pid, group)
        if maps:
            print("  %s: %s" % (what, ", ".join("%s %d kB (Rss %d)" % m for m in maps)))
    print("  libraries: " + " ".join(libs))
    return groups


def measured(title, program, env, log, shown, strike, close, all_maps):
    """Reports the program's memory once its window is up (shown(process) waits for it and
    gives it the keyboard) and A has played; close(process) ends it."""
    with fenu_started(program, dict(env, FENU_MIDI_LOG=fresh(log))) as process:
        shown(process)
        output_opened(log)
        strike_until_played(strike, log)
        report(title, process.pid, all_maps)
        close(process)
        process.wait(timeout=10)


def on_weston(build, all_maps):
    from wayland_session import FACE, Weston
    program = os.path.join(build, "fenu")
    workdir = os.path.join(build, "bench-wayland-memory")
    os.makedirs(workdir, exist_ok=True)

    def clicked(process):
        area = wait_until("the window", lambda: weston.screenshot().find_area(FACE, 150),
                          timeout=20)
        run("xdotool", "mousemove", str(area[0] + 2), str(area[1] + 2), "click", "1")
    with nested_in_xvfb("1280x800", lambda: Weston(workdir, scale=1, layout="jp",
                                                   xwayland=True), "weston") as weston:
        if weston is None:
            return
        display = xwayland_display(weston)
        for kind in ("wayland", "x11"):
            env = dict(weston.env, FENU_FRONTEND=kind)
            if kind == "x11":
                env["DISPLAY"] = display
            measured("weston, %s front end" % kind, program, env,
                     os.path.join(workdir, "%s.midi.log" % kind), clicked,
                     lambda: run("xdotool", "key", str(A)),
                     lambda process: run("xdotool", "key", "Escape"), all_maps)


def on_sway(build, all_maps):
    from sway_session import Sway
    from wayland_session import Skip
    from xwayland_session import VirtualInput
    program = os.path.join(build, "fenu")
    helper = os.path.join(build, "fenu_wayland_input")
    workdir = tempfile.mkdtemp(prefix="fenu-bench-sway-")

    def focused(process):
        wait_until("the window", lambda: '"app_id": "fenu"' in sway.msg(
            "-t", "get_tree") or '"class": "fenu"' in sway.msg("-t", "get_tree")
            or '"Fenu"' in sway.msg("-t", "get_tree"), timeout=20)
        sway.msg("[pid=%d] focus" % process.pid)
    try:
        sway = Sway(workdir, xwayland=True)
    except Skip as why:
        print("sway skipped: %s" % why)
        shutil.rmtree(workdir, ignore_errors=True)
        return
    try:
        inputs = VirtualInput(helper, sway.env)
        try:
            for kind in ("wayland", "x11"):
                measured("sway, %s front end" % kind, program,
                         dict(sway.env, FENU_FRONTEND=kind),
                         os.path.join(workdir, "sway-%s.midi.log" % kind), focused,
                         lambda: inputs.tap(A),
                         lambda process: sway.msg("[pid=%d] kill" % process.pid), all_maps)
        finally:
            inputs.stop()
    finally:
        sway.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def on_kwin(build, all_maps):
    from fenu_session import Failure
    from kwin_session import KWin, KWinFenu
    from wayland_test import played
    program = os.path.join(build, "fenu")
    workdir = os.path.join(build, "bench-wayland-memory-kwin")
    os.makedirs(workdir, exist_ok=True)
    with nested_in_xvfb("1600x1100", lambda: KWin(workdir, scale=1.5), "kwin") as kwin:
        if kwin is None:
            return
        fenu = KWinFenu(program, workdir, "wayland", kwin)
        try:
            fenu.client_origin()
            wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
            fenu.skip_all()
            fenu.focus()
            fenu.keys(A)
            try:
                fenu.expect("A", played(57))
            except Failure as failure:
                print("kwin: no note measured after: %s" % failure)
            report("kwin at 1.5, wayland front end", fenu.process.pid, all_maps)
        finally:
            fenu.stop()


def main(build, which="both", *flags):
    all_maps = "--all-maps" in flags
    build = os.path.abspath(build)
    if which in ("weston", "both"):
        on_weston(build, all_maps)
    if which == "kwin":
        on_kwin(build, all_maps)
    if which in ("sway", "both"):
        if os.getuid() == 0:
            # sway refuses root: the same script again as the tests' user.
            from xwayland_session import TEST_USER, _test_user
            _test_user()
            subprocess.call(["setpriv", "--reuid", TEST_USER, "--regid", TEST_USER,
                             "--init-groups", sys.executable, os.path.abspath(__file__),
                             build, "sway"] + list(flags),
                            env={k: v for k, v in os.environ.items()
                                 if k not in ("XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY")})
        else:
            on_sway(build, all_maps)


if __name__ == "__main__":
    main(*sys.argv[1:])
