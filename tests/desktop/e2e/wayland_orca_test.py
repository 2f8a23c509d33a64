#!/usr/bin/env python3
"""Debian's Orca 43 with Fenu as a native Wayland client: weston nested in the test's Xvfb
(scale 1), Orca on that Xvfb's display with the private buses of orca_session.py. The rows
of orca_test.py, done to Fenu alone (what Orca says of a toolkit's dialog is the X11 test's
part): a Wayland client tells Orca its keys through the registry as on X11, and its places
relative to its dialog, since Wayland tells a client nothing of where its window is.

usage: wayland_orca_test.py path/to/fenu build/folder
"""
import os
import sys

from fenu_session import Failure, wait_until
from orca_session import OrcaDesktop, pyatspi_or_why
from orca_test import Dialog, notes_row, rows
from wayland_session import Skip, WaylandFenu, Weston


class WaylandDialog(Dialog):
    """Places on the bus are the dialog's own: the pointer goes there through the window's
    place on weston's output, found on the screen."""

    fenu = None

    def wheel_on(self, combo, button):
        x, y, w, h = combo.queryComponent().getExtents(self.pyatspi.WINDOW_COORDS)
        ox, oy = self.fenu.client_origin()
        self.fenu.click(ox + x + w // 2, oy + y + h // 2, button)


def main(program, workdir):
    pyatspi, why = pyatspi_or_why()
    if why:
        print("skipped: " + why)
        return 0
    os.makedirs(workdir, exist_ok=True)
    desktop = weston = fenu = None
    try:
        desktop = OrcaDesktop(workdir, window_manager=False)
        try:
            weston = Weston(workdir)
        except Skip as skip:
            print("skipped: %s" % skip)
            return 0
        side = WaylandDialog(desktop, pyatspi, "Fenu", "Fenu")
        start = desktop.record.mark()

        def launch():
            nonlocal fenu
            fenu = WaylandFenu(program, workdir, "orca", weston, extra_env={
                "DBUS_SESSION_BUS_ADDRESS": desktop.bus.address, "FENU_ACCESSIBILITY": "1"})
            side.fenu = fenu
            wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
            fenu.skip_all()
        results = rows(side, start, launch)
        results.append(notes_row(fenu, side, start))
        failed = False
        for name, said, failure in results:
            print("row: %s\n  fenu: %s%s" % (name, said, "  FAILED: " + failure if failure else ""))
            failed = failed or failure
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        if fenu:
            fenu.stop()
        if weston:
            weston.stop()
        if desktop:
            desktop.stop()
    if failed:
        print("FAIL: a row above")
        return 1
    print("wayland orca: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
