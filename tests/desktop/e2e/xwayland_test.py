#!/usr/bin/env python3
"""Fenu through XWayland under sway (headless, output scale 2, the JIS keyboard): a key
held while a native Wayland window has the focus strikes nothing when the focus comes
back, whatever XWayland's own repeats say, until it is pressed again; a virtual keyboard
with a keymap of its own (wtype's, which has no physical places) plays by what it types,
and only its Escape closes; an entry of the opened list is picked under the pointer, at
scale 2, however the pointer got there.

usage: xwayland_test.py path/to/fenu build/folder path/to/fenu_wayland_input
                       path/to/fenu_watch_keys
"""
import os
import re
import subprocess
import sys

from fenu_session import (Failure, Fenu, KeyWatcher, note_off, note_on, popup_windows,
                          program_change, run, run_cases, wait_until)
from sway_session import Sway
from wayland_session import Skip
from xwayland_session import NativeWindow, VirtualInput, run_as_test_user, skip

A, G = 38, 42
ITEM = 13
ON_INSTRUMENTS = (180, 46)
ON_FACE = (196, 100)
# The output's size in the compositor's (logical) pixels: 1280 x 800 at scale 2, as
# XWayland's screen.
LAYOUT_SIZE = (640, 400)
# sway's default repeat delay is 600 ms: a few repeats show that XWayland made them.
REPEATS = 3


def played(note):
    return [("short", note_on(note)), ("short", note_off(note))]


class Session:
    def __init__(self, program, workdir, helper, watch_keys):
        self.watch_keys = watch_keys
        try:
            self.sway = Sway(workdir, xwayland=True)
        except Skip as why:
            skip(str(why))
        self.input = self.fenu = self.native = None
        try:
            # Every X client of the test (xdotool, xwininfo, the key watcher) goes to XWayland.
            os.environ.update(self.sway.env)
            self.input = VirtualInput(helper, self.sway.env)
            self.fenu = Fenu(program, workdir, "wayland", take_focus=False, env=self.sway.env)
            self.native = NativeWindow(self.sway)
            self.focus_fenu()
            wait_until("start-up", lambda: [c for c in self.fenu.log() if c[1] == "volume"])
            self.fenu.skip_all()
        except BaseException:
            self.stop()
            raise

    def focus_fenu(self):
        self.sway.msg('[title="^Fenu$"] focus')
        wait_until("the focus on Fenu", lambda: run("xdotool", "getwindowfocus").strip()
                   == self.fenu.window)

    def stop(self):
        for part in (self.fenu, self.native, self.input):
            if part:
                part.stop()
        self.sway.stop()


def held_in_native_window(s):
    """A held while the native window has the focus: its note stops when the focus leaves;
    back here its repeats (XWayland's own) and its release send nothing; pressed again, it
    strikes."""
    fenu = s.fenu
    s.input.key(A, True)
    fenu.expect("A down", [("short", note_on(57))])
    s.native.take_focus()
    fenu.expect("the focus in the native window with A held", [("short", note_off(57))])
    watcher = KeyWatcher(s.watch_keys)
    try:
        s.focus_fenu()
        # XWayland's own repeats of A, after its repeat delay: nothing else types now.
        watcher.presses(A, REPEATS, "XWayland's repeats of A")
    finally:
        s.input.key(A, False)
        watcher.stop()
    s.input.tap(G)
    fenu.expect("G after A came back held", played(64))
    s.input.tap(A)
    fenu.expect("A pressed again", played(57))


def typed(text, note):
    def case(s):
        subprocess.run(["wtype", text], env=s.sway.env, check=True, timeout=10)
        s.fenu.expect("wtype %r" % text, played(note))
        # Back on the physical keymap: keys play by place again.
        s.input.tap(G)
        s.fenu.expect("G after wtype %r" % text, played(64))
    return case


def origin(window):
    info = run("xwininfo", "-id", window)
    return (int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1)),
            int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1)))


def pointer_at(x, y):
    return run("xdotool", "getmouselocation").startswith("x:%d y:%d " % (x, y))


def move_in_steps(s, x, y, steps=4):
    """The pointer to x, y on the X screen by relative moves from a place on Fenu's face,
    each seen by XWayland before the next."""
    ox, oy = origin(s.fenu.window)
    px, py = ox + ON_FACE[0], oy + ON_FACE[1]
    s.input.jump(px, py, *LAYOUT_SIZE)
    wait_until("the pointer on Fenu", lambda: pointer_at(px, py))
    for i in range(steps, 0, -1):
        dx, dy = (x - px) // i, (y - py) // i
        s.input.send("rel %d %d" % (dx, dy))
        px, py = px + dx, py + dy
        wait_until("the pointer at %d, %d" % (px, py), lambda: pointer_at(px, py))


def two_jumps(s, x, y):
    """Two absolute jumps, the last one within the list. (A single jump from another X
    window followed by a press is sway's and XWayland's: the press lands at 2 x the new
    place - the old one, wherever the X client is; see the X11 front end's notes.)"""
    s.input.jump(x - 5, y - 3, *LAYOUT_SIZE)
    s.input.jump(x, y, *LAYOUT_SIZE)
    wait_until("the pointer at %d, %d" % (x, y), lambda: pointer_at(x, y))


def cursor_set(s, x, y):
    s.sway.msg("seat", "-", "cursor", "set", str(x), str(y))
    wait_until("the pointer at %d, %d" % (x, y), lambda: pointer_at(x, y))


def pick_from_list(way_there, entry):
    """The instrument list opened with a click, an entry clicked after the pointer went
    there way_there: the entry under the pointer is picked."""
    def case(s):
        ox, oy = origin(s.fenu.window)
        move_in_steps(s, ox + ON_INSTRUMENTS[0], oy + ON_INSTRUMENTS[1])
        s.input.click()
        _, w, h, lx, ly = wait_until("the instrument list", popup_windows)[0]
        way_there(s, lx + w // 3, ly + 1 + entry * ITEM + ITEM // 2)
        s.input.click()
        wait_until("the list to close", lambda: popup_windows() == [])
        s.fenu.expect("entry %d picked" % (entry + 1), [("short", program_change(entry))])
    return case


def escape_closes(s):
    subprocess.run(["wtype", "-k", "Escape"], env=s.sway.env, check=True, timeout=10)
    s.fenu.expect_closed("wtype's Escape")


def main(program, workdir, helper, watch_keys):
    run_as_test_user(workdir)
    s = Session(program, workdir, helper, watch_keys)
    try:
        cases = [
            ("a key held in a native window, back here", held_in_native_window),
            ("a list entry picked after relative moves", pick_from_list(move_in_steps, 2)),
            ("a list entry picked after two jumps", pick_from_list(two_jumps, 4)),
            ("a list entry picked after swaymsg's cursor set", pick_from_list(cursor_set, 1)),
            ("wtype a", typed("a", 57)),
            ("wtype ;", typed(";", 72)),
            ("wtype @", typed("@", 73)),
            ("wtype's Escape", escape_closes),
        ]

        def run_case(case):
            if s.fenu.process.poll() is not None:
                raise Failure("Fenu had ended (%d)" % s.fenu.process.returncode)
            # What a failed case left unread is not the next one's.
            s.fenu.skip_all()
            try:
                case[1](s)
            except subprocess.CalledProcessError as error:
                raise Failure("%s: %s" % (" ".join(error.cmd), (error.stderr or "").strip()))
        run_cases("Fenu under sway", cases, run_case)
    finally:
        s.stop()


if __name__ == "__main__":
    try:
        main(*sys.argv[1:5])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
