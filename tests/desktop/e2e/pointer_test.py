#!/usr/bin/env python3
"""The pointer: the wheel goes to the control under the pointer, whichever has the focus
(the slider moves a line a notch, a notch up towards the minimum, as the Up arrow); an
opened list stays on the screen, above its box when the window is moved near the
bottom, and a press on the box dragged into the list picks the entry released on.

usage: pointer_test.py path/to/fenu build/folder
"""
import sys

from fenu_session import (Failure, Fenu, popup_windows, program_change, run, set_layout,
                          volume_word, wait_until)

TAB = 23
SCREEN_HEIGHT = 768
ITEM = 13
# Points on the controls in client pixels.
ON_SLIDER = (100, 80)
ON_INSTRUMENTS = (180, 46)


def wheel(fenu, at, button, notches):
    ox, oy = fenu.client_origin()
    run("xdotool", "mousemove", str(ox + at[0]), str(oy + at[1]),
        "click", "--repeat", str(notches), str(button))


def main(program, workdir):
    set_layout("jp")
    fenu = Fenu(program, workdir, "pointer")
    failures = []
    try:
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        # Tabs taken from the device list (the first focus): 0, 1 or 2. Button 4 is a notch
        # up, 5 a notch down.
        wheel_cases = [
            ("over the slider, the device list focused", 0, ON_SLIDER, 4, 2,
             [("volume", volume_word(49)), ("volume", volume_word(48))]),
            ("over the slider, the instrument list focused", 1, ON_SLIDER, 5, 1,
             [("volume", volume_word(49))]),
            ("over the instrument list, the slider focused", 2, ON_INSTRUMENTS, 5, 1,
             [("short", program_change(1))]),
        ]
        for what, tabs, at, button, notches, expected in wheel_cases:
            fenu.focus()
            fenu.skip_all()
            try:
                fenu.keys(*[TAB] * tabs)
                wheel(fenu, at, button, notches)
                fenu.expect("the wheel " + what, expected)
                fenu.keys(*[TAB] * (3 - tabs))
            except Failure as failure:
                failures.append(str(failure))

        # Where the window is moved (the client area's top), and which way the list opens.
        for top, upward, entry in ((30, False, 4), (640, True, 7)):
            fenu.skip_all()
            try:
                run("xdotool", "windowmove", "--sync", fenu.window, "300", str(top))
                wait_until("the window moved", lambda: fenu.client_origin()[1] == top)
                ox, oy = fenu.client_origin()
                x, y = ox + ON_INSTRUMENTS[0], oy + ON_INSTRUMENTS[1]
                run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
                _, w, h, lx, ly = wait_until("the instrument list", popup_windows)[0]
                where = "the list at %d..%d, the box at %d" % (ly, ly + h, y)
                if ly < 0 or ly + h > SCREEN_HEIGHT:
                    failures.append("window at %d: off the screen: %s" % (top, where))
                if (ly + h <= y) != upward:
                    failures.append("window at %d: opened the wrong way: %s" % (top, where))
                # Drag into the list and let go on an entry (the list shows 0 at the top).
                run("xdotool", "mousemove", str(lx + w // 3), str(ly + h // 2),
                    "mousemove", str(lx + w // 3), str(ly + 2 + entry * ITEM + ITEM // 2),
                    "mouseup", "1")
                fenu.expect("window at %d: entry %d dragged to" % (top, entry),
                            [("short", program_change(entry))])
                wait_until("the list to close", lambda: popup_windows() == [])
            except Failure as failure:
                failures.append(str(failure))
                run("xdotool", "mouseup", "1")
        if failures:
            raise Failure("\n".join(failures))
        fenu.keys("Escape")
        fenu.expect_closed("Esc")
    finally:
        fenu.stop()
    print("pointer: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
