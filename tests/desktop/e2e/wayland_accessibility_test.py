#!/usr/bin/env python3
"""The Wayland front end on the accessibility bus: Debian's pyatspi against a private
session bus with Debian's accessibility bus and registry, Fenu as a native client of weston
nested in the test's Xvfb (scale 1). The Wayland loop serves the bus: the program
registers, its dialog and controls are there, their places are the dialog's own (a Wayland
client never learns where its window is on the screen), and the slider set through the
Value interface reaches the program, while keys go on playing.

The instrument list opened by the combo box's press, as a screen reader opens it, follows
no press or key of the user's: it stays open until a pick through the bus (the program
change reaches the output), the press again, Alt+Up, a click on the dialog or on its title
bar, or another window taking the keyboard closes it. A list opened there while the other
is open takes its place, and the title bar closes it as well. A list opened by a click
afterwards is still the compositor's to dismiss on a click outside.

usage: wayland_accessibility_test.py path/to/fenu build/folder
"""
import os
import sys

from atspi_bus import AccessibilityBus, find_fenu, missing
from fenu_session import (Failure, note_off, note_on, program_change, run, run_cases, volume_word,
                          wait_until)
from wayland_session import LIST_BORDER, Skip, WaylandFenu, Weston
from wayland_test import OtherClient

D, UP, ALT = 40, 111, 64
# The slider's window in client pixels at 96 DPI: 7, 42, 119 x 15 dialog units.
SLIDER = (11, 68, 179, 24)
ON_INSTRUMENTS = (180, 46)
PICKED = 5


def import_pyatspi():
    try:
        import gi  # noqa: F401
        import pyatspi
        return pyatspi, None
    except ImportError as error:
        return None, str(error)


def expanded(pyatspi, combo):
    return combo.getState().contains(pyatspi.STATE_EXPANDED)


def open_through_bus(pyatspi, fenu, instruments, what):
    """The press action: the list is open on the bus and on the screen, and still is once
    the program has served two more requests (by then a compositor that refused the popup
    has ended it, and the program has heard so)."""
    instruments.queryAction().doAction(0)
    wait_until("the list opened through the bus (%s), on the bus" % what,
               lambda: expanded(pyatspi, instruments))
    wait_until("the list opened through the bus (%s), on the screen" % what, fenu.list_shown)
    for _ in range(2):
        instruments.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    if not expanded(pyatspi, instruments) or not fenu.list_shown():
        raise Failure("the list opened through the bus (%s) closed again" % what)


def expect_closed_list(pyatspi, fenu, instruments, what):
    wait_until("the list closed by %s, on the bus" % what,
               lambda: not expanded(pyatspi, instruments))
    wait_until("the list closed by %s, on the screen" % what, lambda: not fenu.list_shown())


def list_on_screen(fenu, spot):
    """The opened list's left border is at spot (client pixels), not the dialog's face."""
    ox, oy = fenu.client_origin()
    return fenu.weston.pixel(ox + spot[0], oy + spot[1]) == LIST_BORDER


def check_second_list(pyatspi, fenu, devices, instruments):
    """A list opened through the bus while the other is open, in either order: the first
    closes before the second opens, so that libdecor's grab goes from one to the other
    (it says nothing of a seat grabbed or let go of twice), and a click on the title bar
    closes the second as it closes any list opened through the bus."""
    def second_list(case):
        _, first, second = case
        for combo in (first, second):
            if expanded(pyatspi, combo):
                combo.queryAction().doAction(0)
                expect_closed_list(pyatspi, fenu, combo, "the press again")
        said_before = len(fenu.said())
        first.queryAction().doAction(0)
        wait_until("the first list open", lambda: expanded(pyatspi, first))
        second.queryAction().doAction(0)
        wait_until("the second list open, the first closed, on the bus",
                   lambda: expanded(pyatspi, second) and not expanded(pyatspi, first))
        # Its left border, halfway down, in the dialog's pixels (the bus's places are the
        # dialog's own).
        x, y, _, h = second.getChildAtIndex(0).queryComponent().getExtents(
            pyatspi.WINDOW_COORDS)
        spot = (x, y + h // 2)
        wait_until("the second list on the screen", lambda: list_on_screen(fenu, spot))
        if second is devices:
            wait_until("the instrument list gone from the screen",
                       lambda: not fenu.list_shown())
        faults = []
        fenu.click(fenu.client_origin()[0] + 60, fenu.client_origin()[1] - 12)
        try:
            wait_until("the second list closed by a click on the title bar",
                       lambda: not expanded(pyatspi, second) and not list_on_screen(fenu, spot))
        except Failure as failure:
            faults.append(str(failure))
        said = [line for line in fenu.said()[said_before:] if "grab" in line]
        if said:
            faults.append("libdecor: %s" % said)
        if faults:
            raise Failure("; ".join(faults))
        if fenu.settle("the second list closed"):
            raise Failure("the second list closed by the title bar picked an entry")
    run_cases("a second list opened through the bus", [
        ("the instrument list, then the device list", instruments, devices),
        ("the device list, then the instrument list", devices, instruments)], second_list)


def check_bus_list(pyatspi, fenu, devices, instruments):
    # A screen reader's user moves to the combo box before acting on it: keys are then the
    # list's.
    instruments.queryComponent().grabFocus()
    wait_until("the instrument list focused",
               lambda: instruments.getState().contains(pyatspi.STATE_FOCUSED))

    open_through_bus(pyatspi, fenu, instruments, "to pick")
    if not instruments.querySelection().selectChild(PICKED):
        raise Failure("selectChild(%d) refused" % PICKED)
    fenu.expect("the entry picked through the bus", [("short", program_change(PICKED))])
    expect_closed_list(pyatspi, fenu, instruments, "the pick through the bus")

    def other_window():
        other = OtherClient(fenu.weston)
        try:
            expect_closed_list(pyatspi, fenu, instruments, "another window")
        finally:
            other.stop()
        fenu.focus()
        wait_until("the instrument list focused again",
                   lambda: instruments.getState().contains(pyatspi.STATE_FOCUSED))
    closers = [
        ("the press again", lambda: instruments.queryAction().doAction(0)),
        ("Alt+Up", lambda: fenu.chord(ALT, UP)),
        # The dialog's face, away from the controls.
        ("a click on the dialog", fenu.focus),
        # libdecor's title bar, above the client area, left of its buttons.
        ("a click on the title bar", lambda: fenu.click(
            fenu.client_origin()[0] + 60, fenu.client_origin()[1] - 12)),
        ("another window", other_window),
    ]
    for what, close in closers:
        open_through_bus(pyatspi, fenu, instruments, what)
        close()
        expect_closed_list(pyatspi, fenu, instruments, what)
        if fenu.settle("the list closed by " + what):
            raise Failure("the list closed by %s picked an entry" % what)

    check_second_list(pyatspi, fenu, devices, instruments)

    # Opened by a click, the list has the compositor's grab as before: a click outside
    # every window ends it.
    fenu.click_at(*ON_INSTRUMENTS)
    wait_until("the list opened by a click", fenu.list_shown)
    run("xdotool", "mousemove", "900", "600", "click", "1")
    wait_until("the clicked list dismissed by a click outside", lambda: not fenu.list_shown())
    fenu.focus()
    if fenu.settle("the clicked list dismissed"):
        raise Failure("the dismissed list picked an entry")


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

    check_bus_list(pyatspi, fenu, controls[0], controls[1])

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
