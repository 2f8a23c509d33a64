#!/usr/bin/env python3
"""The window as a person meets it: title, fixed size from the dialog units, centred,
icons, the close box; the controls drawn, an opened list as a popup with its entries.

usage: window_test.py path/to/fenu build/folder/for/pictures path/to/close_helper
"""
import re
import sys

from fenu_session import Failure, Fenu, colours, popup_windows, run, set_layout, wait_until

# 133 x 64 dialog units at the layer's 6 x 13 pixel base units (rounded as MulDiv does).
CLIENT = (200, 104)
SCREEN = (1024, 768)


def check(condition, message):
    if not condition:
        raise Failure(message)


def drawn(picture, more_than):
    """The picture if it has more colours than given: shown is not yet drawn, so a caller
    takes it again until it is."""
    return picture if colours(picture) > more_than else None


def icon_sizes(window):
    text = run("xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON")
    values = [int(v) for v in re.findall(r"\d+", text.split("=", 1)[1])]
    sizes = []
    while values:
        w, h = values[0], values[1]
        sizes.append((w, h))
        values = values[2 + w * h:]
    return sizes


def main(program, workdir, close_helper):
    set_layout("jp")
    fenu = Fenu(program, workdir, "window")
    try:
        props = run("xprop", "-id", fenu.window, "WM_NAME", "_NET_WM_NAME", "WM_NORMAL_HINTS",
                    "WM_PROTOCOLS", "_NET_WM_PID")
        check('WM_NAME(STRING) = "Fenu"' in props, "WM_NAME: " + props)
        check('_NET_WM_NAME(UTF8_STRING) = "Fenu"' in props, "_NET_WM_NAME: " + props)
        check("WM_DELETE_WINDOW" in props, "no close box protocol: " + props)
        check("_NET_WM_PID(CARDINAL) = %d" % fenu.process.pid in props, "pid: " + props)
        hints = re.search(r"minimum size: (\d+) by (\d+).*maximum size: (\d+) by (\d+)", props,
                          re.S)
        check(hints and hints.group(1, 2) == hints.group(3, 4), "resizable: " + props)
        check(fenu.size() == CLIENT, "client size %s, wanted %s" % (fenu.size(), CLIENT))

        # Centred as a whole window, frame and caption included: the client sits a little
        # right of and below the centre.
        x, y = fenu.client_origin()
        cx, cy = x + CLIENT[0] // 2, y + CLIENT[1] // 2
        check(0 <= cx - SCREEN[0] // 2 <= 4 and 0 <= cy - SCREEN[1] // 2 <= 16,
              "not centred: client at %d,%d" % (x, y))

        check(icon_sizes(fenu.window) == [(32, 32), (16, 16)],
              "icons: %s" % icon_sizes(fenu.window))

        # Text, edges, the arrow buttons and the thumb: far more than a blank face.
        closed = wait_until("the window drawn: more than a blank face",
                            lambda: drawn(fenu.screenshot("fenu-window"), 30))

        # The instrument list opens below its field with sixteen entries and a scroll bar.
        check(popup_windows() == [], "a list is open at start")
        fenu.click_client(180, 46)
        lists = wait_until("the instrument list", popup_windows)
        _, w, h, lx, ly = lists[0]
        check(16 * 13 <= h <= 16 * 13 + 8, "instrument list %d px high" % h)
        check(abs(lx - (x + 11)) <= 1 and ly >= y + 56, "list at %d,%d" % (lx, ly))
        closed_colours = colours(closed)
        wait_until("the opened list drawn: more in the picture than without it",
                   lambda: drawn(fenu.screenshot("fenu-instrument-list"), closed_colours))

        # A click outside closes it and chooses nothing.
        fenu.skip_all()
        fenu.click_client(3, 100)
        wait_until("the list to close", lambda: popup_windows() == [])
        fenu.keys(40)
        fenu.expect("D after the list closed", [("short", 0x7F3C90), ("short", 0x003C90)])

        # The device list opens too, with the built-in synth in it.
        fenu.skip_all()
        fenu.click_client(180, 20)
        lists = wait_until("the device list", popup_windows)
        fenu.screenshot("fenu-device-list")
        # A click far outside the window, on the desktop, closes it too.
        fenu.click(5, 5)
        wait_until("the list to close", lambda: popup_windows() == [])
        # Calls of the click would come before the sentinel key's note.
        calls = fenu.settle("a click on the desktop")
        check(calls == [], "a click on the desktop: unexpected calls %s" % calls)

        # The close box: the window manager's delete request closes the program.
        fenu.skip_all()
        run(close_helper, fenu.window)
        check(fenu.wait_exit() == 0, "exit code %s" % fenu.process.returncode)
        fenu.expect("closing", [("reset", 0), ("close", 0)])

        # Without sound output one line says so (the test machines have none); nothing
        # else is ever said.
        with open(fenu.stderr_path) as f:
            said = f.read().splitlines()
        check(said == [] or (len(said) == 1 and "no audio output" in said[0]),
              "stderr: %s" % said)
    finally:
        fenu.stop()
    print("window: ok; pictures in", workdir)


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2], sys.argv[3])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
