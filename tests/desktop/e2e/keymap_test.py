#!/usr/bin/env python3
"""A key held while the keyboard's keymap changes: its release ends the note its press
started, and nothing else, whatever the key types by then. The keymap at the press is a
virtual keyboard's (its keys carry no place names, so the X11 front end reads them by what
they type: keycode 38 types a, A3); the change comes while the key is down, and it is
released under the new keymap.

The X11 front end on the test's Xvfb, or on the XWayland of a weston nested in that Xvfb
(the keys typed on the Xvfb, through weston), the keymaps changed on the program's own X
server by X clients; or under a headless sway, the keymap changed by the virtual keyboard
that types (sway hands it on at once: the X11 front end through XWayland, and the Wayland
front end, which reads keys by their codes, as sway's own client; weston 10 hands a
Wayland client no keymap while a key is down, and none at all from xkbcomp or xmodmap).
Each case runs a program of its own, so that a note one case left sounding cannot pass
into the next.

usage: keymap_test.py path/to/fenu build/folder xvfb|weston|sway path/to/fenu_watch_keys
                      [path/to/fenu_wayland_input (sway)]
"""
import os
import re
import subprocess
import sys

from fenu_session import (Failure, Fenu, KeyWatcher, note_off, note_on, run, run_cases,
                          wait_until)
from sway_session import Sway
from sway_test import SwayFenu
from wayland_session import Skip, Weston
from xwayland_session import VirtualInput, run_as_test_user

A, A_NOTE = 38, 57
# What the keys of the virtual keyboard type, by keycode: the twenty keys as the JIS layout
# types them, and Esc.
JIS_TYPED = {9: "Escape", 25: "w", 27: "r", 28: "t", 30: "u", 31: "i", 32: "o", 34: "at",
             35: "bracketleft", 38: "a", 39: "s", 40: "d", 41: "f", 42: "g", 43: "h", 44: "j",
             45: "k", 46: "l", 47: "semicolon", 48: "colon", 51: "bracketright"}
# The same virtual keyboard's French layout: the letters of AZERTY where QWERTY has q, w,
# a, z, and m beside l.
FRENCH_TYPED = {**JIS_TYPED, 24: "a", 25: "z", 38: "q", 47: "m", 52: "w"}


def nameless_keymap(typed):
    """An XKB keymap whose keycodes are named by number (<K38>), as a virtual keyboard
    names them, not by their places on a keyboard."""
    codes = "".join("  <K%d> = %d;\n" % (k, k) for k in sorted(typed))
    keys = "".join("  key <K%d> { [ %s ] };\n" % (k, typed[k]) for k in sorted(typed))
    return ("xkb_keymap {\n"
            "xkb_keycodes \"virtual\" {\n  minimum = 8;\n  maximum = 255;\n%s};\n"
            "xkb_types \"virtual\" { include \"complete\" };\n"
            "xkb_compat \"virtual\" { include \"complete\" };\n"
            "xkb_symbols \"virtual\" {\n%s};\n};\n" % (codes, keys))


class XServer:
    """The keymaps of the program's X server (display), changed by X clients as a user
    changes them (xmodmap, xkbcomp, setxkbmap); keys typed on the test's Xvfb, which is
    that server or weston's keyboard."""

    def __init__(self, workdir, display):
        self.workdir = workdir
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *command):
        subprocess.run(command, check=True, capture_output=True, env=self.env)

    def change(self, kind, value):
        if kind == "keysym":
            self.run("xmodmap", "-e", "keycode %d = %s" % (A, value))
        elif kind == "keymap":
            self.run("xkbcomp", "-w0", keymap_file(self.workdir, value), self.env["DISPLAY"])
        else:
            self.run("setxkbmap", "-model", "pc105", "-layout", value)

    def repeats(self, on):
        self.run("xset", "r", "on" if on else "off")

    def key(self, keycode, down):
        run("xdotool", "keydown" if down else "keyup", str(keycode))


class SwaySeat:
    """sway's seat with the test's virtual keyboard, whose keymap the test changes as a
    virtual keyboard does (sway hands it to the focused client at once, XWayland among
    them). The X11 front end goes through XWayland, the Wayland one is sway's own client."""

    def __init__(self, workdir, sway, helper):
        self.workdir, self.sway = workdir, sway
        self.env = sway.env
        self.input = VirtualInput(helper, sway.env)

    def change(self, kind, value):
        if kind == "keysym":
            self.input.send("keymap " + keymap_file(self.workdir, "jis", {A: value}))
        elif kind == "keymap":
            self.input.send("keymap " + keymap_file(self.workdir, value))
        else:
            self.input.send("layout pc105 " + value)

    def repeats(self, on):
        if "DISPLAY" in self.env:
            subprocess.run(["xset", "r", "on" if on else "off"], check=True, env=self.env)

    def key(self, keycode, down):
        self.input.key(keycode, down)

    def stop(self):
        self.input.stop()


def keymap_file(workdir, name, changed=None):
    """The path of a file holding the virtual keyboard's keymap name, with the keys in
    changed typing something else."""
    typed = {**{"jis": JIS_TYPED, "french": FRENCH_TYPED}[name], **(changed or {})}
    path = os.path.join(workdir, "%s%s.xkb" % (name, "".join(
        "-%d-%s" % item for item in sorted((changed or {}).items()))))
    with open(path, "w") as f:
        f.write(nameless_keymap(typed))
    return path


# (what, the change made while A is held, whether the key is held on until the server has
# repeated it under the new keymap)
CASES = [
    ("to no key", ("keysym", "NoSymbol"), False),
    ("to a key that plays nothing (z)", ("keysym", "z"), False),
    ("to another note key (s, B3)", ("keysym", "s"), False),
    ("to another note key, held through repeats", ("keysym", "s"), True),
    ("to a media key", ("keysym", "XF86AudioPlay"), False),
    ("a layout change (the virtual keyboard's French: q)", ("keymap", "french"), False),
    ("a physical keyboard's layout (us)", ("layout", "us"), False),
    ("the same keymap again", ("keymap", "jis"), False),
]


def typed_by(seat, fenu_class):
    """fenu_class whose keys go through the seat."""
    class Typed(fenu_class):
        def keys(self, *keycodes):
            for k in keycodes:
                seat.key(k, True)
                seat.key(k, False)

        def key_down(self, keycode):
            seat.key(keycode, True)

        def key_up(self, keycode):
            seat.key(keycode, False)
    return Typed


def x_focus_on(fenu, what):
    try:
        wait_until(what, lambda: subprocess.run(
            ["xdotool", "getwindowfocus"], capture_output=True, text=True,
            env=fenu.env).stdout.strip() == fenu.window)
    except BaseException:
        fenu.stop()
        raise


def run_table(name, seat, start, watch_keys, cases=CASES):
    """Every case on a program of its own, started by start(case name)."""
    def run_case(case):
        what, change, through_repeats = case
        seat.change("keymap", "jis")
        # The server repeats only where a case waits for it, so that no repeat comes
        # between the change and the release by chance.
        seat.repeats(through_repeats)
        fenu = start("keymap-%d" % CASES.index(case))
        try:
            fenu.skip_all()
            # A's note under the keymap of the start, before anything changes.
            fenu.settle("start-up")
            watcher = KeyWatcher(watch_keys, seat.env) if through_repeats else None
            try:
                fenu.key_down(A)
                fenu.expect("A pressed", [("short", note_on(A_NOTE))])
                seat.change(*change)
                if watcher:
                    watcher.presses(A, 4, "three repeats of A under the new keymap")
            finally:
                fenu.key_up(A)
                if watcher:
                    watcher.stop()
            fenu.expect("A released", [("short", note_off(A_NOTE))])
            seat.change("keymap", "jis")
            extra = fenu.settle("the release")
            if extra:
                raise Failure("more after the release: %s" % extra)
        finally:
            fenu.stop()
    run_cases("keymap changes under a held key (%s)" % name, cases, run_case)


def on_xvfb(program, workdir, watch_keys):
    seat = XServer(workdir, os.environ["DISPLAY"])
    run_table("xvfb", seat, lambda name: Fenu(program, workdir, name), watch_keys)


def on_weston(program, workdir, watch_keys):
    try:
        weston = Weston(workdir, xwayland=True)
    except Skip as why:
        print("skipped: %s" % why)
        return
    try:
        def xwayland():
            with open(weston.log_path) as f:
                found = re.search(r"xserver listening on display (:\d+)", f.read())
            return found and found.group(1)
        seat = XServer(workdir, wait_until("weston's XWayland", xwayland, timeout=20))
        fenu_class = typed_by(seat, Fenu)

        def start(name):
            # weston gives a new window the keyboard, and its XWayland the X focus.
            fenu = fenu_class(program, workdir, name, take_focus=False, env=seat.env)
            x_focus_on(fenu, "the window focused by weston")
            return fenu
        run_table("weston's XWayland", seat, start, watch_keys)
    finally:
        weston.stop()


def on_sway(program, workdir, watch_keys, helper):
    run_as_test_user(workdir)
    try:
        sway = Sway(workdir, xwayland=True)
    except Skip as why:
        print("skipped: %s" % why)
        return
    seat = None
    failures = []
    try:
        seat = SwaySeat(workdir, sway, helper)
        x11_class, wayland_class = typed_by(seat, Fenu), typed_by(seat, SwayFenu)

        def start_x11(name):
            fenu = x11_class(program, workdir, name, take_focus=False, env=sway.env)
            sway.msg('[title="^Fenu$"] focus')
            x_focus_on(fenu, "the window focused by sway")
            return fenu

        def start_wayland(name):
            fenu = wayland_class(program, workdir, name, sway)
            try:
                sway.msg("[app_id=fenu] focus")
                wait_until("the window focused by sway",
                           lambda: (sway.fenu_window() or {}).get("focused"))
            except BaseException:
                fenu.stop()
                raise
            return fenu
        for name, start, cases in (
                ("the X11 front end through sway's XWayland", start_x11, CASES),
                # Its repeats are its own, made in time: none to wait for.
                ("the Wayland front end under sway", start_wayland,
                 [c for c in CASES if not c[2]])):
            try:
                run_table(name, seat, start, watch_keys, cases)
            except Failure as failure:
                failures.append(str(failure))
    finally:
        if seat:
            seat.stop()
        sway.stop()
    if failures:
        raise Failure("\n  ".join(failures))


def main(program, workdir, server, watch_keys, helper=None):
    os.makedirs(workdir, exist_ok=True)
    if server == "xvfb":
        on_xvfb(program, workdir, watch_keys)
    elif server == "weston":
        on_weston(program, workdir, watch_keys)
    else:
        on_sway(program, workdir, watch_keys, helper)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:6])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
