#!/usr/bin/env python3
"""The Wayland front end under a real compositor (weston, nested in the test's Xvfb; its
frame is libdecor's): the twenty keys by place under the layout, repeats from the client
(Page Up held steps on, a held note sounds once), a chord, a key held while the keyboard
goes to another client and comes back (its note stops when the keyboard leaves and is
not struck again), the list picked by a click and by press-drag-release, the list closed
by a click outside it, the slider by the wheel, a click and a drag, the theme's arrow
where the pointer is; Esc, the frame's close
button, SIGTERM and the compositor's end each close with a reset and exit code 0; with a
repeat rate of 0 a held key does not repeat.

usage: wayland_test.py path/to/fenu build/folder scale layout [no-cursor-theme]
(no-cursor-theme: the run has no cursor theme to find, as a bare machine has none)
"""
import ctypes
import os
import subprocess
import sys

from fenu_session import (Failure, note_off, note_on, program_change, run, run_cases,
                          volume_word, wait_until)
from wayland_session import Skip, WaylandFenu, Weston

WHITE = [(38, 57), (39, 59), (40, 60), (41, 62), (42, 64), (43, 65), (44, 67), (45, 69),
         (46, 71), (47, 72), (48, 74), (51, 76)]
BLACK = [(25, 58), (27, 61), (28, 63), (30, 66), (31, 68), (32, 70), (34, 73), (35, 75)]
D, F, G, PAGE_UP, PAGE_DOWN = 40, 41, 42, 112, 117
SHIFT, CTRL, ALT, CAPS = 50, 37, 64, 66
ESC = "Escape"
# weston repeats after 200 ms, 30 a second (see wayland_session.py): held this long, a
# key repeats a score of times.
HOLD_S = 1.0
# In client pixels at 96 DPI, as the X11 tests have them.
SLIDER = (11, 68, 179, 24)
ON_SLIDER = (100, 80)
ON_INSTRUMENTS = (180, 46)


def played(note):
    return [("short", note_on(note)), ("short", note_off(note))]


def slider_position(x):
    left, width = SLIDER[0], SLIDER[2]
    return int((100.0 / (width - 18)) * (x - left - 9))


class OtherClient:
    """Another Wayland client's window, which weston hands the keyboard when it appears."""

    def __init__(self, weston):
        self.process = subprocess.Popen(["weston-simple-shm"], env=weston.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        self.process.kill()
        self.process.wait()


def twenty_keys(fenu, weston):
    for keycode, note in WHITE + BLACK:
        fenu.keys(keycode)
        fenu.expect("key %d" % keycode, played(note))


def wheel_over_slider(fenu, weston):
    # The device list has the focus; the wheel goes to the slider under the pointer, a
    # notch up a line towards the minimum.
    ox, oy = fenu.client_origin()
    run("xdotool", "mousemove", str(ox + fenu.px(ON_SLIDER[0])), str(oy + fenu.px(ON_SLIDER[1])),
        "click", "--repeat", "2", "4")
    fenu.expect("two notches up over the slider",
                [("volume", volume_word(49)), ("volume", volume_word(48))])


def page_up_held(fenu, weston):
    fenu.hold_for(PAGE_UP, HOLD_S)
    calls = fenu.settle("Page Up held")
    volumes = [v for c, v in calls if c == "volume"]
    # From 48, five a step, up to the top, where the repeats go on setting 100.
    steps = [volume_word(min(100, 48 + 5 * (i + 1))) for i in range(len(volumes))]
    if len(volumes) != len(calls) or len(volumes) < 3 or volumes != steps:
        raise Failure("Page Up held: calls %s, wanted volumes stepping 53, 58, ..." % calls)


def modifiers(fenu, weston):
    """Shift and Caps Lock change no note; Alt makes a system key, which plays nothing;
    Page Up with a modifier is not the volume's."""
    fenu.chord(SHIFT, D)
    fenu.expect("Shift+D", played(60))
    fenu.keys(CAPS, D, CAPS)
    fenu.expect("D with Caps Lock on", played(60))
    fenu.chord(ALT, D)
    fenu.keys(D)
    fenu.expect("Alt+D, then D", played(60))
    for modifier in (SHIFT, CTRL, ALT):
        fenu.chord(modifier, PAGE_UP)
    fenu.keys(PAGE_DOWN)
    calls = fenu.settle("modified Page Up, then Page Down")
    if len(calls) != 1 or calls[0][0] != "volume":
        raise Failure("modified Page Ups, then Page Down: calls %s, wanted one volume" % calls)


def note_held(fenu, weston):
    fenu.hold_for(D, HOLD_S)
    fenu.expect("D held", played(60))
    if fenu.settle("after D held"):
        raise Failure("D held: more calls after its note")


def chord(fenu, weston):
    run("xdotool", "keydown", str(D), "keydown", str(G), "keyup", str(G), "keyup", str(D))
    fenu.expect("D and G together", [("short", note_on(60)), ("short", note_on(64)),
                                     ("short", note_off(64)), ("short", note_off(60))])


def held_across_focus(fenu, weston):
    """The fault a nested X server showed: a key held while the focus went away and came
    back struck its note again. Natively the key counts as down at the enter, and its
    release sends nothing."""
    fenu.key_down(D)
    fenu.expect("D down", [("short", note_on(60))])
    other = OtherClient(weston)
    try:
        fenu.expect("the keyboard gone to another client with D held", [("short", note_off(60))])
        # Keys while the other client has the keyboard are not Fenu's.
        fenu.keys(G)
        fenu.focus()
        fenu.key_up(D)
        fenu.keys(F)
        fenu.expect("back with D still held, D let go, then F", played(62))
    finally:
        other.stop()
    if fenu.settle("after the focus came back"):
        raise Failure("calls after F")


def list_by_click(fenu, weston):
    fenu.click_at(*ON_INSTRUMENTS)
    wait_until("the instrument list", fenu.list_shown)
    fenu.screenshot("list-open")
    fenu.click(*fenu.entry_at(2))
    wait_until("the list to close", lambda: not fenu.list_shown())
    fenu.expect("entry 2 picked", [("short", program_change(2))])


def list_by_drag(fenu, weston):
    ox, oy = fenu.client_origin()
    run("xdotool", "mousemove", str(ox + fenu.px(ON_INSTRUMENTS[0])),
        str(oy + fenu.px(ON_INSTRUMENTS[1])), "mousedown", "1")
    try:
        wait_until("the instrument list", fenu.list_shown)
        x, y = fenu.entry_at(4)
        run("xdotool", "mousemove", str(x), str(y - fenu.px(5)), "mousemove", str(x), str(y))
    finally:
        run("xdotool", "mouseup", "1")
    wait_until("the list to close", lambda: not fenu.list_shown())
    fenu.expect("entry 4 picked by press, drag and release", [("short", program_change(4))])


def list_dismissed(fenu, weston):
    """A click outside the program's surfaces: the compositor ends the popup's grab, and
    the list closes with nothing picked."""
    fenu.click_at(*ON_INSTRUMENTS)
    wait_until("the instrument list", fenu.list_shown)
    run("xdotool", "mousemove", str(fenu.px(900)), str(fenu.px(600)), "click", "1")
    wait_until("the list to close", lambda: not fenu.list_shown())
    fenu.focus()
    if fenu.settle("the list dismissed"):
        raise Failure("the dismissed list picked an entry")


def slider_click_and_drag(fenu, weston):
    x = 150
    fenu.click_at(x, SLIDER[1] + SLIDER[3] // 2)
    # At another scale the channel's ends round to other pixels: a step either way.
    near = {volume_word(min(100, slider_position(x) + d)) for d in (
        (0,) if weston.scale == 1 else (-1, 0, 1))}
    calls = fenu.settle("the channel click")
    if not calls or len(set(calls)) != 1 or calls[0][0] != "volume" or calls[0][1] not in near:
        raise Failure("channel click: calls %s, wanted volumes of one of %s" % (
            calls, " ".join("%08X" % v for v in sorted(near))))
    ox, oy = fenu.client_origin()
    thumb = SLIDER[0] + 9 + slider_position(x) * (SLIDER[2] - 18) // 100
    y = oy + fenu.px(SLIDER[1] + SLIDER[3] // 2)
    fenu.drag(ox + fenu.px(thumb), y, ox + fenu.px(SLIDER[0] + SLIDER[2] + 30), y)
    calls = fenu.settle("the drag")
    if not calls or {c for c, _ in calls} != {"volume"} or calls[-1][1] != volume_word(100):
        raise Failure("drag: calls %s, wanted volumes ending at %08X" % (calls, volume_word(100)))


def finer_than_doubled(fenu, weston):
    """At scale 2 the window is drawn at twice the resolution, not as doubled pixels: an
    image scaled up 2 x 2 has every block of four pixels (at one of the four alignments)
    of one colour; the labels' antialiased text here has many blocks that are not."""
    picture = weston.screenshot()
    ox, oy = fenu.client_origin()
    w, h = fenu.size()
    counts = []
    for dx in (0, 1):
        for dy in (0, 1):
            mixed = 0
            for y in range(oy + dy, oy + h - 1, 2):
                for x in range(ox + dx, ox + w - 1, 2):
                    block = {picture.at(x, y), picture.at(x + 1, y), picture.at(x, y + 1),
                             picture.at(x + 1, y + 1)}
                    mixed += len(block) > 1
            counts.append(mixed)
    print("blocks of 2 x 2 not of one colour, at each alignment: %s" % counts)
    if min(counts) < 200:
        raise Failure("the window looks pixel-doubled: %s mixed blocks" % counts)


class CursorImage(ctypes.Structure):
    _fields_ = [("version", ctypes.c_uint), ("size", ctypes.c_uint), ("width", ctypes.c_uint),
                ("height", ctypes.c_uint), ("xhot", ctypes.c_uint), ("yhot", ctypes.c_uint),
                ("delay", ctypes.c_uint), ("pixels", ctypes.POINTER(ctypes.c_uint32))]


def theme_arrow(pixels):
    """The cursor theme's left_ptr nearest that size, as libXcursor finds it (the theme of
    XCURSOR_THEME, else the default one): (width, height, xhot, yhot, ARGB words)."""
    xcursor = ctypes.CDLL("libXcursor.so.1")
    xcursor.XcursorLibraryLoadImage.restype = ctypes.POINTER(CursorImage)
    xcursor.XcursorLibraryLoadImage.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    theme = os.environ.get("XCURSOR_THEME")
    found = xcursor.XcursorLibraryLoadImage(b"left_ptr", theme and theme.encode(), pixels)
    if not found:
        return None
    image = found.contents
    words = [image.pixels[i] for i in range(image.width * image.height)]
    arrow = (image.width, image.height, image.xhot, image.yhot, words)
    xcursor.XcursorImageDestroy(found)
    return arrow


# The program's own arrow, in units of a 24-unit cursor from its buffer's top-left, its
# hotspot at (1, 1): the white outline, and the black inside drawn over it.
OWN_ARROW_OUTLINE = [(1, 1), (1, 19), (5.2, 15.4), (8, 21.6), (11, 20.4), (8.4, 14.6), (14, 14.6)]
OWN_ARROW_INSIDE = [(2.2, 3.8), (2.2, 16.2), (5.6, 13.2), (8.5, 19.8), (9.6, 19.3), (6.9, 13.4),
                    (11.2, 13.4)]


def inside(polygon, px, py):
    crossings = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            crossings = not crossings
    return crossings


def own_arrow_at_pointer(weston, under, x, y):
    """With no cursor theme, the program's own arrow (not the compositor's): each pixel
    whose whole square lies in one of its parts is black inside, white on the outline and
    untouched outside, its tip at the pointer."""
    s = weston.scale
    left, top = x - s, y - s  # the hotspot is one unit into the image

    def part(i, j):
        corners = [((i + a) / s, (j + b) / s) for a in (0.05, 0.95) for b in (0.05, 0.95)]
        kinds = {"inside" if inside(OWN_ARROW_INSIDE, *c) else
                 "outline" if inside(OWN_ARROW_OUTLINE, *c) else "outside" for c in corners}
        return kinds.pop() if len(kinds) == 1 else None

    parts = {(i, j): part(i, j) for j in range(24 * s) for i in range(24 * s)}

    def mismatches():
        shot = weston.screenshot()
        bad = 0
        for (i, j), kind in parts.items():
            got = shot.at(left + i, top + j)
            if kind == "inside":
                bad += max(got) > 40
            elif kind == "outline":
                bad += min(got) < 215
            elif kind == "outside":
                bad += got != under.at(left + i, top + j)
        return bad

    run("xdotool", "mousemove", str(x), str(y))
    try:
        wait_until("the program's own arrow at the pointer", lambda: mismatches() == 0,
                   timeout=3)
    except Failure:
        raise Failure("%d of the own arrow's %d whole pixels are not as drawn" % (
            mismatches(), sum(1 for k in parts.values() if k)))


def arrow_at_pointer(fenu, weston):
    """Over the dialog the pointer is the theme's arrow at 24 pixels a scale, its hotspot
    where the pointer is: weston draws it into its output, over what was there. Without a
    theme (XCURSOR_PATH naming an empty folder), the program's own arrow."""
    ox, oy = fenu.client_origin()
    # At a whole unit of the compositor's, where weston puts the pointer.
    s = weston.scale
    x, y = (ox + fenu.px(60)) // s * s, (oy + fenu.px(20)) // s * s
    # Off weston's output (the Xvfb is larger), no cursor is drawn on it.
    screen = weston.screenshot()
    run("xdotool", "mousemove", str(screen.width - 1), str(screen.height - 1))
    under = wait_until("no cursor over the dialog", lambda: (
        lambda shot: shot if shot.raw == weston.screenshot().raw else None)(weston.screenshot()))
    arrow = theme_arrow(24 * s)
    if not arrow:
        if not os.environ.get("XCURSOR_PATH"):
            raise Failure("no left_ptr in the cursor theme")
        own_arrow_at_pointer(weston, under, x, y)
        return
    width, height, xhot, yhot, words = arrow
    # The hotspot is given in the compositor's units.
    left, top = x - xhot // s * s, y - yhot // s * s

    def mismatches():
        shot = weston.screenshot()
        bad = 0
        for j in range(height):
            for i in range(width):
                argb = words[j * width + i]
                a = argb >> 24
                below = under.at(left + i, top + j)
                # Premultiplied: the image's colour plus what shows through it.
                want = [(argb >> shift & 0xFF) + below[k] * (255 - a) // 255
                        for k, shift in enumerate((16, 8, 0))]
                got = shot.at(left + i, top + j)
                bad += any(abs(want[k] - got[k]) > 3 for k in range(3))
        return bad
    run("xdotool", "mousemove", str(x), str(y))
    try:
        wait_until("the arrow at the pointer", lambda: mismatches() == 0, timeout=3)
    except Failure:
        raise Failure("%d of the arrow's %d x %d pixels are not the theme's" % (
            mismatches(), width, height))


CASES = [
    ("the twenty keys", twenty_keys),
    ("the wheel over the slider", wheel_over_slider),
    ("Page Up held", page_up_held),
    ("Shift, Caps Lock, Alt and the modified Page Up", modifiers),
    ("a note key held", note_held),
    ("a chord", chord),
    ("a key held across a focus change", held_across_focus),
    ("the list picked by a click", list_by_click),
    ("the list picked by press, drag and release", list_by_drag),
    ("the list dismissed by the compositor", list_dismissed),
    ("the slider clicked and dragged", slider_click_and_drag),
    ("the arrow at the pointer", arrow_at_pointer),
]


def started(program, workdir, name, weston):
    fenu = WaylandFenu(program, workdir, name, weston)
    try:
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
    except BaseException:
        fenu.stop()
        raise
    return fenu


def ends(program, workdir, weston, name, how):
    fenu = started(program, workdir, name, weston)
    try:
        how(fenu)
        fenu.expect_closed(name)
        return fenu.said()
    finally:
        fenu.stop()


def close_button(fenu):
    # libdecor's close button, the right end of its title bar above the client area.
    ox, oy = fenu.client_origin()
    w, _ = fenu.size()
    fenu.click(ox + w - fenu.px(16), oy - fenu.px(12))


def main(program, workdir, scale, layout, theme="cursor-theme"):
    scale = int(scale)
    if theme == "no-cursor-theme":
        # A folder of the run's own with no theme in it, for the program and the check alike.
        empty = os.path.join(workdir, "no-cursor-theme")
        os.makedirs(empty, exist_ok=True)
        os.environ["XCURSOR_PATH"] = empty
    name = "wayland scale %d, %s" % (scale, layout)
    try:
        weston = Weston(workdir, scale=scale, layout=layout)
    except Skip as why:
        print("skipped: %s" % why)
        return
    try:
        fenu = started(program, workdir, "session", weston)
        try:
            fenu.expect_room_below()
            fenu.screenshot("window")
            cases = CASES + ([("drawn finer than doubled pixels", finer_than_doubled)]
                             if scale == 2 else [])
            run_cases(name, cases, lambda case: case[1](fenu, weston))
            fenu.keys(ESC)
            fenu.expect_closed("Esc")
        finally:
            fenu.stop()
        ends(program, workdir, weston, "close-button", close_button)
        ends(program, workdir, weston, "sigterm", lambda fenu: fenu.terminate())
        said = ends(program, workdir, weston, "compositor-killed", lambda fenu: weston.kill())
        gone = [line for line in said if "Wayland" in line]
        if len(gone) != 1 or "gone" not in gone[0]:
            raise Failure("the compositor killed: said %s" % said)
    finally:
        weston.stop()
    no_repeat(program, workdir, scale, layout)
    print("%s: ok" % name)


def no_repeat(program, workdir, scale, layout):
    """A compositor that gives a repeat rate of 0 means no repeat: Page Up held steps the
    volume once."""
    weston = Weston(os.path.join(workdir, "no-repeat"), scale=scale, layout=layout, rate=0)
    try:
        fenu = started(program, workdir, "no-repeat", weston)
        try:
            fenu.hold_for(PAGE_UP, HOLD_S)
            calls = fenu.settle("Page Up held without repeat")
            if calls != [("volume", volume_word(55))]:
                raise Failure("Page Up held with a repeat rate of 0: calls %s" % calls)
            fenu.keys(ESC)
            fenu.expect_closed("Esc")
        finally:
            fenu.stop()
    finally:
        weston.stop()


if __name__ == "__main__":
    try:
        main(*sys.argv[1:6])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
