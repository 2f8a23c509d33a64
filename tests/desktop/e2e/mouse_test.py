#!/usr/bin/env python3
"""The mouse on the three controls: an entry picked from the opened instrument list
(after a wheel notch scrolled it), a click in the slider's channel jumping the thumb to
the point, a drag of the thumb to the end, keys still playing afterwards, and Alt+F4.

usage: mouse_test.py path/to/fenu build/folder
"""
import sys

from fenu_session import (Failure, Fenu, note_off, note_on, popup_windows, program_change,
                          set_layout, volume_word, wait_until)

# The slider's window in client pixels: 7, 42, 119 x 15 dialog units.
SLIDER = (11, 68, 179, 24)
ITEM = 13


def slider_position(x):
    """Where a click at client x puts the thumb, as the system computes it."""
    left, width = SLIDER[0], SLIDER[2]
    return int((100.0 / (width - 18)) * (x - left - 9))


def main(program, workdir):
    set_layout("jp")
    fenu = Fenu(program, workdir, "mouse")
    try:
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
        ox, oy = fenu.client_origin()

        # Open the instrument list, scroll one notch down (three entries), pick the third
        # entry shown.
        fenu.click_client(180, 46)
        _, w, h, lx, ly = wait_until("the instrument list", popup_windows)[0]
        fenu.move(lx + w // 3, ly + ITEM // 2)
        fenu.click(lx + w // 3, ly + ITEM // 2, button=5)
        fenu.screenshot("fenu-list-scrolled")
        fenu.click(lx + w // 3, ly + 1 + 2 * ITEM + ITEM // 2)
        wait_until("the list to close", lambda: popup_windows() == [])
        fenu.expect("entry 6 picked", [("short", program_change(5))])

        # A click in the channel right of the thumb jumps it there. Press and release may
        # each set the volume: the sentinel key shows when all of the click's calls are in.
        x = 150
        fenu.click_client(x, SLIDER[1] + SLIDER[3] // 2)
        expected = volume_word(min(100, slider_position(ox + x - ox)))
        calls = fenu.settle("the channel click")
        if not calls or set(calls) != {("volume", expected)}:
            raise Failure("channel click: calls %s, wanted volumes of %08X" % (calls, expected))

        # Drag the thumb from where it is to past the right end: volumes only, the last 100.
        thumb = SLIDER[0] + 9 + slider_position(x) * (SLIDER[2] - 18) // 100
        y = oy + SLIDER[1] + SLIDER[3] // 2
        fenu.drag(ox + thumb, y, ox + SLIDER[0] + SLIDER[2] + 30, y)
        calls = fenu.settle("the drag")
        if not calls or {c for c, _ in calls} != {"volume"} or calls[-1][1] != volume_word(100):
            raise Failure("drag: calls %s, wanted volumes ending at %08X" % (
                calls, volume_word(100)))
        fenu.screenshot("fenu-slider-full")

        # The slider has the focus now; keys still play.
        fenu.keys(40)
        fenu.expect("D with the slider focused", [("short", note_on(60)), ("short", note_off(60))])
        # Alt+F4, the system menu's Close, ends it as the close box does.
        fenu.chord(64, "F4")
        fenu.expect_closed("Alt+F4")
    finally:
        fenu.stop()
    print("mouse: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
