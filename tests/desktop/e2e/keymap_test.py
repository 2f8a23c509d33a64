#!/usr/bin/env python3
"""A key held while the keyboard's keymap changes: its release ends the note its press
started, and nothing else, whatever the key types by then. The keymap at the press is a
virtual keyboard's (its keys carry no place names, so the X11 front end reads them by what
they type: keycode 38 types a, A3); the change comes while the key is down, and it is
released under the new keymap.

The X11 front end on the test's Xvfb, or the Wayland one under weston nested in it (weston
takes the Xvfb's keymap), each case on a program of its own, so that a note one case left
sounding cannot pass into the next.

usage: keymap_test.py path/to/fenu build/folder x11|wayland path/to/fenu_watch_keys
"""
import os
import sys

from fenu_session import Failure, Fenu, KeyWatcher, note_off, note_on, run, run_cases, set_layout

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
    def __init__(self, workdir):
        self.paths = {}
        for name, typed in (("jis", JIS_TYPED), ("french", FRENCH_TYPED)):
            path = os.path.join(workdir, name + ".xkb")
            with open(path, "w") as f:
                f.write(nameless_keymap(typed))
            self.paths[name] = path

    def load(self, name):
        run("xkbcomp", "-w0", self.paths[name], os.environ["DISPLAY"])


def remap(keysym):
    return lambda keymaps: run("xmodmap", "-e", "keycode %d = %s" % (A, keysym))


# (what, the change made while A is held, whether the key is held on until the server has
# repeated it under the new keymap: X11 only, where the server makes the repeats)
CASES = [
    ("to no key", remap("NoSymbol"), False),
    ("to a key that plays nothing (z)", remap("z"), False),
    ("to another note key (s, B3)", remap("s"), False),
    ("to another note key, held through repeats", remap("s"), True),
    ("to a media key", remap("XF86AudioPlay"), False),
    ("a layout change (the virtual keyboard's French: q)", lambda k: k.load("french"), False),
    ("a physical keyboard's layout (us)", lambda k: set_layout("us"), False),
    ("the same keymap again", lambda k: k.load("jis"), False),
]


def main(program, workdir, frontend, watch_keys):
    os.makedirs(workdir, exist_ok=True)
    keymaps = Keymaps(workdir)
    weston = None
    if frontend == "wayland":
        from wayland_session import Skip, WaylandFenu, Weston
        try:
            weston = Weston(workdir)
        except Skip as why:
            print("skipped: %s" % why)
            return

    def start(name):
        if weston:
            fenu = WaylandFenu(program, workdir, name, weston)
            fenu.focus()
        else:
            fenu = Fenu(program, workdir, name)
        return fenu

    def run_case(case):
        what, change, through_repeats = case
        keymaps.load("jis")
        if not weston:
            # The server repeats only where a case waits for it, so that no repeat comes
            # between the change and the release by chance.
            run("xset", "r", "on" if through_repeats else "off")
        fenu = start("keymap-%d" % CASES.index(case))
        try:
            fenu.skip_all()
            # A's note under the keymap of the start, before anything changes.
            fenu.settle("start-up")
            watcher = KeyWatcher(watch_keys) if through_repeats else None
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

    cases = [c for c in CASES if not (weston and c[2])]
    try:
        run_cases("keymap changes under a held key (%s)" % frontend, cases, run_case)
    finally:
        if weston:
            weston.stop()


if __name__ == "__main__":
    try:
        main(*sys.argv[1:5])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
