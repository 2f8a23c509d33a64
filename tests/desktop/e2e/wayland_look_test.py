#!/usr/bin/env python3
"""The Wayland front end keeps the X11 one's look: at scale 1 the dialog and the opened
list are drawn as the X11 front end draws them at 96 DPI, at scale 2 as it draws them at
192 DPI. Both run on the test's Xvfb, one after the other: the X11 front end on the Xvfb
itself (Xft.dpi set for scale 2), then the Wayland one under weston nested in it. The
pictures are compared pixel by pixel wherever both show one of the palette's colours
(faces, edges, fields, the selection, black and white), which covers every control's
rectangle; text is antialiased by two renderers and is not compared.

usage: wayland_look_test.py path/to/fenu build/folder scale
"""
import os
import subprocess
import sys

from fenu_session import Failure, Fenu, popup_windows, run, set_layout, wait_until
from wayland_session import Skip, WaylandFenu, Weston

PALETTE = {bytes.fromhex(c) for c in (
    "f0f0f0", "a0a0a0", "696969", "ffffff", "000000", "0078d7", "404040")}
ON_INSTRUMENTS = (180, 46)
# Beside the dialog and the list, away from both, so that neither the pointer nor a hover
# shows in the pictures.
AWAY = (195, 150)


def rgb(path, x, y, w, h):
    return subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def capture(name, workdir, x, y, w, h):
    path = os.path.join(workdir, name + ".png")
    run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path)
    return path


def differences(x11, wayland, size, margin):
    w, h = size[0] - 2 * margin, size[1] - 2 * margin
    a, b = rgb(x11, margin, margin, w, h), rgb(wayland, margin, margin, w, h)
    compared = differing = 0
    first = None
    for i in range(0, min(len(a), len(b)), 3):
        pa, pb = a[i:i + 3], b[i:i + 3]
        if pa in PALETTE and pb in PALETTE:
            compared += 1
            if pa != pb:
                differing += 1
                first = first or ((i // 3) % w, (i // 3) // w, pa.hex(), pb.hex())
    return compared, differing, first


def compare(what, x11, take_wayland, size, margin):
    """Within margin pixels of the edge libdecor's frame may cover the window (at scale 2
    its border, drawn at scale 1 and smoothed by weston, reaches a pixel into it). weston
    draws the pointer where it is moved away from a moment later: the Wayland picture is
    taken again until it matches, within the usual bound."""
    result = [None]

    def matches():
        result[0] = differences(x11, take_wayland(), size, margin)
        return result[0][1] == 0
    try:
        wait_until(what, matches)
    except Failure:
        pass
    compared, differing, first = result[0]
    print("%s: %d pixels of the palette compared, %d differ" % (what, compared, differing))
    w, h = size[0] - 2 * margin, size[1] - 2 * margin
    if compared < w * h // 2 or differing:
        raise Failure("%s: %d of %d palette pixels differ (first at %s)" % (
            what, differing, compared, first))


def x11_pictures(program, workdir, scale):
    """The X11 front end's dialog and opened list at 96 DPI times the scale, and their
    sizes."""
    def at(x96, y96):
        return ox + int(round(x96 * scale)), oy + int(round(y96 * scale))
    if scale != 1:
        subprocess.run(["xrdb", "-nocpp", "-merge"], input="Xft.dpi: %d\n" % round(96 * scale),
                       text=True, check=True)
    fenu = Fenu(program, workdir, "x11")
    try:
        ox, oy = fenu.client_origin()
        size = fenu.size()
        fenu.move(*at(*AWAY))
        dialog = capture("x11-dialog", workdir, ox, oy, *size)
        fenu.click(*at(*ON_INSTRUMENTS))
        _, w, h, lx, ly = wait_until("the X11 list", popup_windows)[0]
        fenu.move(*at(*AWAY))
        listed = capture("x11-list", workdir, lx, ly, w, h)
        fenu.keys("Escape")
        fenu.keys("Escape")
        fenu.wait_exit()
    finally:
        fenu.stop()
        if scale != 1:
            subprocess.run(["xrdb", "-remove"], check=True)
    return dialog, size, listed, (w, h), (lx - ox, ly - oy)


def main(program, workdir, scale):
    scale = int(scale)
    set_layout("jp")
    x11_dialog, size, x11_list, list_size, list_at = x11_pictures(program, workdir, scale)
    try:
        weston = Weston(workdir, scale=scale)
    except Skip as why:
        print("skipped: %s" % why)
        return
    try:
        fenu = WaylandFenu(program, workdir, "wayland", weston)
        try:
            fenu.expect_room_below()
            # The client area as found on the screen: at scale 2 libdecor's frame covers its
            # first and last rows in part (see compare), so it is found a row lower and two
            # shorter; the buffer's width is a whole number of the compositor's units, an
            # odd width padded by a column of the face.
            ox, oy = fenu.client_origin()
            found_w, found_h = fenu.size()
            margin = scale - 1
            if found_h == size[1] - 2 * margin:
                oy -= margin
            elif found_h != size[1]:
                raise Failure("the client area: %s on Wayland, %s on X11" % (fenu.size(), size))
            if not 0 <= size[0] - found_w <= margin and not 0 <= found_w - size[0] <= margin:
                raise Failure("the client area: %s on Wayland, %s on X11" % (fenu.size(), size))
            fenu.move(ox + AWAY[0] * scale, oy + AWAY[1] * scale)
            compare("the dialog at scale %d" % scale, x11_dialog,
                    lambda: capture("wayland-dialog", workdir, ox, oy, *size), size, margin)
            fenu.click(ox + ON_INSTRUMENTS[0] * scale, oy + ON_INSTRUMENTS[1] * scale)
            wait_until("the Wayland list", fenu.list_shown)
            fenu.move(ox + AWAY[0] * scale, oy + AWAY[1] * scale)
            # Where the X11 front end has it, to the pixel, also at scale 2 where the core
            # puts it at an odd pixel from the dialog.
            compare("the opened list at scale %d" % scale, x11_list,
                    lambda: capture("wayland-list", workdir, ox + list_at[0], oy + list_at[1],
                                    *list_size), list_size, 0)
            fenu.keys("Escape")
            fenu.keys("Escape")
            fenu.wait_exit()
        finally:
            fenu.stop()
    finally:
        weston.stop()
    print("the look at scale %d: ok" % scale)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:4])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
