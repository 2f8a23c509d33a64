#!/usr/bin/env python3
"""A key held while the keyboard's keymap changes: its release ends the note its press
started, and nothing else, whatever the key types by then. The keymap at the press is a
virtual keyboard's (its keys carry no place names, so the X11 front end reads them by what
they type: keycode 38 types a, A3); the change comes while the key is down, and it is
released under the new keymap.

The X11 front end on the test's Xvfb, or on the XWayland of a weston nested in that Xvfb
(the keys typed on the Xvfb, through weston); the keymaps are changed on the program's own
X server. Each case runs a program of its own, so that a note one case left sounding
cannot pass into the next. (The native Wayland front end reads keys by their codes; weston
10 hands its clients no keymap while a key is down, and none from xkbcomp or xmodmap.)

usage: keymap_test.py path/to/fenu build/folder xvfb|weston path/to/fenu_watch_keys
"""
import os
import re
import subprocess
import sys

from fenu_session import (Failure, Fenu, KeyWatcher, note_off, note_on, run, run_cases,
                          wait_until)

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


class Keymaps:
    """The keymaps of one X server: display."""

    def __init__(self, workdir, display):
        self.env = dict(os.environ, DISPLAY=display)
        self.paths = {}
        for name, typed in (("jis", JIS_TYPED), ("french", FRENCH_TYPED)):
            path = os.path.join(workdir, name + ".xkb")
            with open(path, "w") as f:
                f.write(nameless_keymap(typed))
            self.paths[name] = path

    def run(self, *command):
        subprocess.run(command, check=True, capture_output=True, env=self.env)

    def load(self, name):
        self.run("xkbcomp", "-w0", self.paths[name], self.env["DISPLAY"])


def remap(keysym):
    return lambda keymaps: keymaps.run("xmodmap", "-e", "keycode %d = %s" % (A, keysym))


# (what, the change made while A is held, whether the key is held on until the server has
# repeated it under the new keymap)
CASES = [
    ("to no key", remap("NoSymbol"), False),
    ("to a key that plays nothing (z)", remap("z"), False),
    ("to another note key (s, B3)", remap("s"), False),
    ("to another note key, held through repeats", remap("s"), True),
    ("to a media key", remap("XF86AudioPlay"), False),
    ("a layout change (the virtual keyboard's French: q)", lambda k: k.load("french"), False),
    ("a physical keyboard's layout (us)",
     lambda k: k.run("setxkbmap", "-model", "pc105", "-layout", "us"), False),
    ("the same keymap again", lambda k: k.load("jis"), False),
]


class TypedFenu(Fenu):
    """The program on an X server whose keys are typed on the test's Xvfb: weston's
    XWayland, which gives the program what weston's keyboard types. weston gives a new
    window the keyboard, and its XWayland then gives it the X focus."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, take_focus=False, **kwargs)
        try:
            wait_until("the window focused by weston", lambda: subprocess.run(
                ["xdotool", "getwindowfocus"], capture_output=True, text=True,
                env=self.env).stdout.strip() == self.window)
        except BaseException:
            self.stop()
            raise

    def keys(self, *keycodes):
        for k in keycodes:
            run("xdotool", "key", "--clearmodifiers", str(k))


def main(program, workdir, server, watch_keys):
    os.makedirs(workdir, exist_ok=True)
    weston = None
    display = os.environ["DISPLAY"]
    if server == "weston":
        from wayland_session import Skip, Weston
        try:
            weston = Weston(workdir, xwayland=True)
        except Skip as why:
            print("skipped: %s" % why)
            return

        def xwayland():
            with open(weston.log_path) as f:
                found = re.search(r"xserver listening on display (:\d+)", f.read())
            return found and found.group(1)
        try:
            display = wait_until("weston's XWayland", xwayland, timeout=20)
        except Failure:
            weston.stop()
            raise
    keymaps = Keymaps(workdir, display)

    def run_case(case):
        what, change, through_repeats = case
        keymaps.load("jis")
        # The server repeats only where a case waits for it, so that no repeat comes
        # between the change and the release by chance.
        keymaps.run("xset", "r", "on" if through_repeats else "off")
        name = "keymap-%d" % CASES.index(case)
        if weston:
            fenu = TypedFenu(program, workdir, name, env=keymaps.env)
        else:
            fenu = Fenu(program, workdir, name)
        try:
            fenu.skip_all()
            # A's note under the keymap of the start, before anything changes.
            fenu.settle("start-up")
            watcher = KeyWatcher(watch_keys, keymaps.env) if through_repeats else None
            try:
                fenu.key_down(A)
                fenu.expect("A pressed", [("short", note_on(A_NOTE))])
                change(keymaps)
                if watcher:
                    watcher.presses(A, 4, "three repeats of A under the new keymap")
            finally:
                fenu.key_up(A)
                if watcher:
                    watcher.stop()
            fenu.expect("A released", [("short", note_off(A_NOTE))])
            keymaps.load("jis")
            extra = fenu.settle("the release")
            if extra:
                raise Failure("more after the release: %s" % extra)
        finally:
            fenu.stop()

    try:
        run_cases("keymap changes under a held key (%s)" % server, CASES, run_case)
    finally:
        if weston:
            weston.stop()


if __name__ == "__main__":
    try:
        main(*sys.argv[1:5])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
