#!/usr/bin/env python3
"""The Wayland front end at a fractional scale, under KWin nested in the test's Xvfb (see
kwin_session.py): at 1.5 the dialog and the opened list are drawn as the X11 front end
draws them at 144 DPI, at 1.25 as at 120 DPI, pixel by pixel wherever both show one of the
palette's colours (see wayland_look_test.py), not scaled down from a buffer of scale 2 or
up from one of scale 1, either of which smooths every edge; keys play, an entry of the
instrument list is picked by a click, the slider follows a click and a drag (see
SLIDER_SCALES). KWin offers xdg-decoration, so the dialog is the plain toplevel it frames:
no file of libdecor's frame plugin is mapped, nor any font file (the labels' face is read).
Pictures of the window and of the opened list are left in the build folder.

usage: wayland_fractional_test.py path/to/fenu build/folder scale
"""
import sys

from fenu_session import Failure, program_change, set_layout, wait_until
from kwin_session import KWin, KWinFenu
from wayland_look_test import AWAY, ON_INSTRUMENTS, capture, compare, x11_pictures
from wayland_session import Skip, loaded_decoration_plugins, mapped_font_files
from wayland_test import played, slider_click_and_drag

# X keycodes of D, G and the black key after C5, with their notes.
KEYS = [(40, 60), (42, 64), (28, 63)]
# The slider is clicked at its places at 96 DPI times the scale, which holds at 1.5 (the
# dialog is 299 x 160 there, 200 x 104 at 96 DPI); at 120 DPI the labels' face rounds to
# other widths and the dialog is 266 x 128, so the places miss. The look covers that scale.
SLIDER_SCALES = (1.5,)


def main(program, workdir, scale):
    scale = float(scale)
    set_layout("jp")
    x11_dialog, size, x11_list, list_size, list_at = x11_pictures(program, workdir, scale)
    try:
        kwin = KWin(workdir, scale=scale)
    except Skip as why:
        print("skipped: %s" % why)
        return
    try:
        fenu = KWinFenu(program, workdir, "wayland", kwin)
        try:
            ox, oy = fenu.client_origin()
            # The buffer covers its size in the compositor's units, rounded to whole pixels
            # at the scale: a few rows or columns of the face (under 5) may pad it.
            found = fenu.size()
            if not all(0 <= f - s < 5 for f, s in zip(found, size)):
                raise Failure("the client area: %s at scale %g, %s on X11 at %d DPI" % (
                    found, scale, size, round(96 * scale)))
            # Drawn at the fractional scale as the compositor's plain toplevel: nothing of
            # a frame of the client's own was loaded for it.
            plugins = loaded_decoration_plugins(fenu.process.pid)
            if plugins:
                raise Failure("libdecor's frame plugin loaded under KWin's frame: %s" % plugins)
            faces = mapped_font_files(fenu.process.pid)
            if faces:
                raise Failure("font files mapped: %s" % faces)
            fenu.move(ox + fenu.px(AWAY[0]), oy + fenu.px(AWAY[1]))
            compare("the dialog at scale %g" % scale, x11_dialog,
                    lambda: capture("wayland-dialog", workdir, ox, oy, *size), size, 0)
            fenu.screenshot("window")
            wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
            fenu.skip_all()
            fenu.focus()
            for keycode, note in KEYS:
                fenu.keys(keycode)
                fenu.expect("key %d" % keycode, played(note))
            fenu.click_at(*ON_INSTRUMENTS)
            wait_until("the instrument list", fenu.list_shown)
            fenu.move(ox + fenu.px(AWAY[0]), oy + fenu.px(AWAY[1]))
            fenu.screenshot("list-open")
            compare("the opened list at scale %g" % scale, x11_list,
                    lambda: capture("wayland-list", workdir, ox + list_at[0], oy + list_at[1],
                                    *list_size), list_size, 0)
            fenu.click(*fenu.entry_at(2))
            wait_until("the list to close", lambda: not fenu.list_shown())
            fenu.expect("entry 2 picked", [("short", program_change(2))])
            if scale in SLIDER_SCALES:
                slider_click_and_drag(fenu, kwin)
            fenu.keys("Escape")
            fenu.expect_closed("Esc")
        finally:
            fenu.stop()
    finally:
        kwin.stop()
    print("scale %g under kwin: ok" % scale)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:4])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
