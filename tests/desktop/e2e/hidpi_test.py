#!/usr/bin/env python3
"""The window on a screen the desktop scales to 150 or 200 % (or leaves at 100 %): Xft.dpi
set with xrdb before Fenu starts. The window's size, the controls' edges where the pixels
show them, the text's height, the icons, an opened list's rows, and a click at the slider's
right end giving 100. A click on the first and on the last pixel row of each entry the
opened list paints picks that entry, and one on the first column it paints its scroll bar
in picks none. The pictures stay in the build folder for people to look at.

usage: hidpi_test.py path/to/fenu build/folder/for/pictures dpi
"""
import os
import subprocess
import sys

from fenu_session import (Failure, Fenu, popup_windows, program_change, run, set_layout,
                          volume_word, wait_until)
from window_test import icon_sizes

# Worked out by hand from the 96-DPI figures (base units 6 x 13, edge 2, the slider's
# channel inset 9 and thumb 11 pixels wide), each times dpi / 96, rounded half up.
# Rectangles are left, top, right, bottom in client pixels.
LAYOUTS = {
    # Xft.dpi 96 says what no resource says: every pixel as it always was.
    96: dict(client=(200, 104), device=(11, 11, 190, 30), instrument=(11, 37, 190, 56),
             slider=(11, 68, 190, 92), item=13, edge=2, border=1, scroll=17,
             inset=9, half=5, margin=2, channel_half=2, icons=[(32, 32), (16, 16)], font=12),
    144: dict(client=(299, 160), device=(16, 18, 284, 48), instrument=(16, 58, 284, 88),
              slider=(16, 105, 284, 143), item=20, edge=3, border=2, scroll=26,
              inset=14, half=8, margin=3, channel_half=3, icons=[(48, 48), (24, 24)], font=18),
    192: dict(client=(399, 208), device=(21, 23, 378, 61), instrument=(21, 75, 378, 113),
              slider=(21, 137, 378, 186), item=26, edge=4, border=2, scroll=34,
              inset=18, half=10, margin=4, channel_half=4, icons=[(64, 64), (32, 32)], font=24),
}

FACE, SHADOW, DARK_SHADOW, HIGHLIGHT = 0xF0F0F0, 0xA0A0A0, 0x696969, 0xFFFFFF
SELECTION = 0x0078D7
SCREENSHOT_MARGIN = 8  # fenu_session's pictures start this far left of and above the client


def check(condition, message):
    if not condition:
        raise Failure(message)


def set_dpi(dpi):
    subprocess.run(["xrdb", "-nocpp", "-merge"], input="Xft.dpi: %d\n" % dpi, text=True,
                   check=True)
    check("Xft.dpi:\t%d" % dpi in run("xrdb", "-query"), "xrdb did not take Xft.dpi")


class Picture:
    """A screenshot's pixels, addressed in client coordinates (or, margin 0, in its own)."""

    def __init__(self, path, margin=SCREENSHOT_MARGIN):
        size = run("identify", "-format", "%w %h", path).split()
        self.width, self.height = int(size[0]), int(size[1])
        self.margin = margin
        self.rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout

    def at(self, x, y):
        i = 3 * ((y + self.margin) * self.width + x + self.margin)
        return self.rgb[i] << 16 | self.rgb[i + 1] << 8 | self.rgb[i + 2]


def inside(x, y, rect):
    return rect[0] <= x < rect[2] and rect[1] <= y < rect[3]


def expect_frame(picture, what, rect, outer, top_left, bottom_right, inner, beside=None):
    """A 3-D edge's outer frame exactly on rect and outer pixels thick, the inner frame's
    top-left colour inside it and the face around it, except where the rectangle beside
    lies over the frame or next to it."""
    left, top, right, bottom = rect
    wrong = []

    def want(x, y, colour):
        if beside and inside(x, y, beside):
            return
        got = picture.at(x, y)
        if got != colour:
            wrong.append("%d,%d is %06X, not %06X" % (x, y, got, colour))

    for x in range(left, right):
        if x < right - outer:
            want(x, top, top_left)
        want(x, top - 1, FACE)
        want(x, bottom - 1, bottom_right)
        want(x, bottom, FACE)
    for y in range(top, bottom):
        if y < bottom - outer:
            want(left, y, top_left)
        want(left - 1, y, FACE)
        want(right - 1, y, bottom_right)
        want(right, y, FACE)
    # The thickness at the inner frame's corner: the outer frame's top line outer rows
    # high and its left column outer columns wide, then the inner frame.
    for i in range(outer):
        want(left + outer, top + i, top_left)
        want(left + i, top + outer, top_left)
    want(left + outer, top + outer, inner)
    check(not wrong, "%s not at %s: %s" % (what, rect, "; ".join(wrong[:6])))


def text_extent(picture, layout):
    """Width and height of the light text on the focused device field's blue: the field is
    the box less its edge and the white border round it, left of the arrow button."""
    left, top, right, bottom = layout["device"]
    inset = layout["edge"] + layout["border"]
    xs = range(left + inset, right - inset - layout["scroll"])
    ys = range(top + inset, bottom - inset)
    lit = [(x, y) for y in ys for x in xs if picture.at(x, y) >> 16 > 160]
    if not lit:
        return 0, 0
    return (max(x for x, _ in lit) - min(x for x, _ in lit) + 1,
            max(y for _, y in lit) - min(y for _, y in lit) + 1)


def open_instrument_list(fenu, layout):
    il, it, ir, ib = layout["instrument"]
    fenu.click_client((il + ir) // 2, (it + ib) // 2)
    return wait_until("the instrument list", popup_windows)[0][1:]


def painted_list(fenu, workdir, geometry):
    """The opened list as it is painted: the rows of its marked entry (the first one
    shown, the selection), down the text column, and the first column of its scroll bar,
    where the track's face shows. None until the list has painted."""
    w, h, lx, ly = geometry
    path = os.path.join(workdir, "list-rows.png")
    run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, lx, ly), "+repage", path)
    picture = Picture(path, margin=0)
    marked = [y for y in range(h) if picture.at(w // 3, y) == SELECTION]
    track = [x for x in range(w // 2, w) if picture.at(x, h * 3 // 4) == FACE]
    if not marked or not track:
        return None
    return marked[0], marked[-1], track[0]


def picks(calls):
    """What a click picked, said by entry."""
    if not calls:
        return "nothing"
    return ", ".join("entry %d" % (value >> 8) if call == "short" and value & 0xFF == 0xC0
                     else "%s %08X" % (call, value) for call, value in calls)


def check_list_rows(fenu, layout, workdir):
    """Reads the rows the instrument list paints, then clicks on the first and on the
    last pixel row of each of the sixteen entries it shows, in an order that always picks
    another entry than the selection; then on the first column of the painted scroll bar."""
    item = layout["item"]
    geometry = open_instrument_list(fenu, layout)
    w, h, lx, ly = geometry
    first, last, bar = wait_until("the list painted", lambda: painted_list(fenu, workdir, geometry))
    check(last - first + 1 == item, "the marked entry is painted on rows %d..%d, not %d high" % (
        first, last, item))
    clicks = ([(entry, 0) for entry in range(1, 16)] + [(entry, item - 1) for entry in
                                                        range(14, -1, -1)] + [(15, item - 1), (0, 0)])
    failures = []
    opened = True
    for entry, row in clicks:
        if not opened:
            open_instrument_list(fenu, layout)
        y = first + entry * item + row
        fenu.click(lx + w // 3, ly + y)
        wait_until("the list to close", lambda: popup_windows() == [])
        opened = False
        got = fenu.settle("a click on list row %d" % y)
        if got != [("short", program_change(entry))]:
            failures.append("%s row of entry %d (list y %d): %s" % (
                "first" if row == 0 else "last", entry, y, picks(got)))
    # Below the thumb: the press pages down; the list stays open and nothing is picked.
    open_instrument_list(fenu, layout)
    fenu.click(lx + bar, ly + h * 3 // 4)
    picked = fenu.settle("a click on the scroll bar")
    if picked or popup_windows() == []:
        failures.append("a click on the scroll bar's first column (list x %d) picked an entry" % bar)
    fenu.click_client(2, layout["client"][1] - 2)
    wait_until("the list to close", lambda: popup_windows() == [])
    fenu.skip_all()
    check(not failures, "the list painted its rows from %d, its scroll bar from x %d; clicks:\n  %s" % (
        first, bar, "\n  ".join(failures)))


def main(program, workdir, dpi):
    layout = LAYOUTS[dpi]
    set_layout("jp")
    set_dpi(dpi)
    fenu = Fenu(program, workdir, "hidpi-%d" % dpi)
    try:
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
        check(fenu.size() == layout["client"],
              "client size %s, wanted %s" % (fenu.size(), layout["client"]))
        check(icon_sizes(fenu.window) == layout["icons"], "icons: %s" % icon_sizes(fenu.window))

        scale = dpi / 96
        path = fenu.screenshot("fenu-hidpi-%d" % dpi, pad=SCREENSHOT_MARGIN,
                               above=SCREENSHOT_MARGIN)
        picture = Picture(path)
        edge = layout["edge"]
        outer = edge // 2
        for name in ("device", "instrument"):
            expect_frame(picture, "the %s list's edge" % name, layout[name], outer, SHADOW,
                         HIGHLIGHT, DARK_SHADOW)
        left, top, right, bottom = layout["slider"]
        middle = (top + bottom) // 2
        # At 50 the thumb's centre is half the channel in, rounded half up.
        thumb_centre = left + layout["inset"] + int((right - left - 2 * layout["inset"]) / 2 + 0.5)
        thumb = (thumb_centre - layout["half"], top + layout["margin"],
                 thumb_centre + layout["half"] + 1, bottom - layout["margin"])
        channel = (left + layout["inset"], middle - layout["channel_half"],
                   right - layout["inset"], middle + layout["channel_half"])
        expect_frame(picture, "the slider's thumb", thumb, outer, HIGHLIGHT, DARK_SHADOW, FACE,
                     beside=channel)
        expect_frame(picture, "the slider's channel", channel, outer, SHADOW, HIGHLIGHT,
                     DARK_SHADOW, beside=thumb)
        # The focused device field's text, "Fenu Built-in GM Synth", at the font's size for
        # this DPI: some 10 to 11 font sizes wide and nearly one high.
        width, height = text_extent(picture, layout)
        font = layout["font"]
        check(8.5 * font <= width <= 13 * font and 0.6 * font <= height <= 1.2 * font,
              "text %d x %d px at a %d px font" % (width, height, font))

        # A click at the slider's right end: the thumb jumps to the end, the volume to 100.
        fenu.click_client(right - 1, middle)
        calls = wait_until("the slider's volume", lambda: [
            c for c in fenu.log()[fenu.read:] if c[1] == "volume"])
        check({c[2] for c in calls} == {volume_word(100)},
              "volumes %s after a click at the right end" % ["%08X" % c[2] for c in calls])
        fenu.skip_all()

        # The instrument list opens below its box, sixteen rows of the grown height in a
        # frame a border wide, as the platform's drop-down list box.
        ox, oy = fenu.client_origin()
        il, it, ir, ib = layout["instrument"]
        fenu.click_client((il + ir) // 2, (it + ib) // 2)
        _, w, h, lx, ly = wait_until("the instrument list", popup_windows)[0]
        check((w, h, lx, ly) == (ir - il, 16 * layout["item"] + 2 * layout["border"], ox + il,
                                   oy + ib),
              "instrument list %dx%d at %d,%d" % (w, h, lx - ox, ly - oy))
        fenu.screenshot("fenu-hidpi-%d-instrument-list" % dpi, pad=h + int(16 * scale))
        # A click on the dialog's face closes it and chooses nothing; Esc then closes Fenu.
        fenu.click_client(2, layout["client"][1] - 2)
        wait_until("the list to close", lambda: popup_windows() == [])
        fenu.expect_nothing_more("a click beside the list")
        check_list_rows(fenu, layout, workdir)
        fenu.keys("Escape")
        fenu.expect_closed("Esc")
    finally:
        fenu.stop()
    print("hidpi %d: ok, text %d x %d px; pictures in %s" % (dpi, width, height, workdir))


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
