#!/usr/bin/env python3
"""The Wayland front end on the accessibility bus: Debian's pyatspi against a private
session bus with Debian's accessibility bus and registry, Fenu as a native client of weston
nested in the test's Xvfb (scale 1). The Wayland loop serves the bus: the program
registers, its dialog and controls are there, their places are the dialog's own (a Wayland
client never learns where its window is on the screen), and the slider set through the
Value interface reaches the program, while keys go on playing.

usage: wayland_accessibility_test.py path/to/fenu build/folder
"""
import os
import sys

from atspi_bus import AccessibilityBus, find_fenu, missing
from fenu_session import Failure, note_off, note_on, volume_word, wait_until
from wayland_session import Skip, WaylandFenu, Weston

D = 40
# The slider's window in client pixels at 96 DPI: 7, 42, 119 x 15 dialog units.
SLIDER = (11, 68, 179, 24)


def import_pyatspi():
    try:
        import gi  # noqa: F401
        import pyatspi
        return pyatspi, None
    except ImportError as error:
        return None, str(error)


def check(pyatspi, fenu):
    app = find_fenu(pyatspi)
    if app.childCount != 1:
        raise Failure("the application has %d children" % app.childCount)
    dialog = app.getChildAtIndex(0)
    controls = [dialog.getChildAtIndex(i) for i in range(dialog.childCount)]
    roles = [c.getRole() for c in controls]
    if (dialog.getRole(), dialog.name) != (pyatspi.ROLE_DIALOG, "Fenu") or roles != [
            pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER]:
        raise Failure("the dialog: %s %r with %s" % (dialog.getRoleName(), dialog.name,
                                                     [c.getRoleName() for c in controls]))
    slider = controls[2]

    # The slider where it is in the dialog, asked for in either kind of coordinates: weston
    # put the window elsewhere on its output.
    ox, oy = fenu.client_origin()
    if (ox, oy) == (0, 0):
        raise Failure("weston put the window at the output's corner: no place to tell apart")
    for kind in (pyatspi.DESKTOP_COORDS, pyatspi.WINDOW_COORDS):
        got = tuple(slider.queryComponent().getExtents(kind))
        if got != SLIDER:
            raise Failure("the slider at %s (coordinates %s), in the dialog at %s" % (
                got, kind, SLIDER))

    slider.queryValue().currentValue = 42
    wait_until("the volume set through Value", lambda: (
        "volume", volume_word(42)) in [(c, v) for _, c, v, _ in fenu.log()[fenu.read:]])
    fenu.skip_all()

    fenu.keys(D)
    fenu.expect("D with the bus served", [("short", note_on(60)), ("short", note_off(60))])
    fenu.keys("Escape")
    fenu.expect_closed("Esc with the bus connected")


def main(program, workdir):
    why = missing()
    pyatspi, error = import_pyatspi()
    if pyatspi is None:
        why = why or "python3-pyatspi is not installed (%s)" % error
    if why:
        print("skipped: " + why)
        return
    try:
        weston = Weston(workdir)
    except Skip as why:
        print("skipped: %s" % why)
        return
    bus = fenu = None
    try:
        bus = AccessibilityBus(workdir)
        # The client's library finds the accessibility bus through this, when first used.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        fenu = WaylandFenu(program, workdir, "accessibility", weston, extra_env={
            "DBUS_SESSION_BUS_ADDRESS": bus.address, "FENU_ACCESSIBILITY": "1"})
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
        check(pyatspi, fenu)
    finally:
        if fenu:
            fenu.stop()
        if bus:
            bus.stop()
        weston.stop()
    print("wayland accessibility: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
