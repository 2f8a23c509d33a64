#!/usr/bin/env python3
"""The dialog as an AT-SPI client sees it: Debian's pyatspi (Orca's library) against a
private session bus with Debian's accessibility bus and registry, Fenu on the test's X
display. The tree with its roles, names, values, states and places; the events a screen
reader speaks from, as keys and the mouse change the controls; and the slider set, an
instrument selected and a list opened through the interfaces, as the MIDI log shows; a
list opened there while the other is open takes its place and the pointer.

Then the registry ends and comes back (Fenu registers again), and the accessibility bus
stops answering (keys and the volume keys go on), and a program started while the session
bus does not answer starts and plays. Without any bus, or with the address of
one gone, the program says nothing more than without the accessibility.

usage: accessibility_test.py path/to/fenu build/folder
"""
import ctypes
import os
import signal
import sys

from atspi_bus import AccessibilityBus, Events, find_fenu, pyatspi_or_why
from fenu_session import (Failure, Fenu, OtherWindow, note_off, note_on, popup_windows,
                          program_change, run_cases, set_layout, volume_word, wait_until)

D, PAGE_UP, UP, DOWN, ALT = 40, 112, 111, 116, 64
ITEM = 13
# In client pixels: the instrument list's field, and a point in the slider's channel.
INSTRUMENT_FIELD = (180, 46)
# The slider's window in client pixels: 7, 42, 119 x 15 dialog units.
SLIDER = (11, 68, 179, 24)
SLIDER_POINT = (150, 80)
START_VOLUME = 50
AUDIO_LINE = "fenu: no audio output"
FIRST_INSTRUMENT = "生のグランドピアノ"


def states(pyatspi, accessible):
    return set(accessible.getState().getStates())


def check_tree(pyatspi, app, fenu):
    """Roles, names, values, states and places as the program starts."""
    if app.getRoleName() != "application" or app.childCount != 1:
        raise Failure("the application: %s with %d children" % (app.getRoleName(),
                                                                app.childCount))
    dialog = app.getChildAtIndex(0)
    if (dialog.getRole(), dialog.name) != (pyatspi.ROLE_DIALOG, "Fenu"):
        raise Failure("the dialog: %s %r" % (dialog.getRoleName(), dialog.name))
    controls = [dialog.getChildAtIndex(i) for i in range(dialog.childCount)]
    roles = [c.getRole() for c in controls]
    if roles != [pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER]:
        raise Failure("the dialog's controls: %s" % [c.getRoleName() for c in controls])
    devices, instruments, slider = controls
    # The dialog has no labels: a combo box is named by its selected entry, as toolkits name
    # one (a screen reader's flat review reads it by its name), the slider has no name.
    names = [c.name for c in controls]
    first = [c.getChildAtIndex(0).getChildAtIndex(0).name for c in (devices, instruments)]
    if names != first + [""]:
        raise Failure("names of unlabelled controls: %s, the first entries %s" % (names, first))

    for combo, count in ((devices, None), (instruments, 128)):
        entries = combo.getChildAtIndex(0)
        # A combo box's list is a menu of items, as toolkits give it.
        if combo.childCount != 1 or entries.getRole() != pyatspi.ROLE_MENU:
            raise Failure("a combo box's list: %d children" % combo.childCount)
        if count is not None and entries.childCount != count:
            raise Failure("%d instruments listed" % entries.childCount)
        if entries.childCount < 1:
            raise Failure("no devices listed")
        items = [entries.getChildAtIndex(i) for i in range(entries.childCount)]
        if any(i.getRole() != pyatspi.ROLE_MENU_ITEM or not i.name for i in items):
            raise Failure("a list's items: %s" % [(i.getRoleName(), i.name) for i in items[:4]])
        selection = combo.querySelection()
        if selection.nSelectedChildren != 1 or selection.getSelectedChild(0).name != items[0].name:
            raise Failure("the selected entry of a combo box: %d selected" %
                          selection.nSelectedChildren)
        if pyatspi.STATE_SELECTED not in states(pyatspi, items[0]) or \
                pyatspi.STATE_SELECTED in states(pyatspi, items[1 % len(items)]) and len(items) > 1:
            raise Failure("the selected state of the first two entries")
        if pyatspi.STATE_SHOWING in states(pyatspi, entries):
            raise Failure("a closed combo box's list is showing")
        action = combo.queryAction()
        if action.nActions != 1 or action.getName(0) != "press":
            raise Failure("a combo box's actions: %d" % action.nActions)
    names = [instruments.getChildAtIndex(0).getChildAtIndex(i).name for i in range(128)]
    if names[0] != FIRST_INSTRUMENT or len(set(names)) != 128:
        raise Failure("the instruments' labels: %s ... (%d distinct)" % (names[:2], len(set(names))))

    value = slider.queryValue()
    got = (value.currentValue, value.minimumValue, value.maximumValue, value.minimumIncrement)
    if got != (START_VOLUME, 0, 100, 1):
        raise Failure("the slider's value, minimum, maximum, step: %s" % (got,))

    expected = {
        "dialog": (dialog, {pyatspi.STATE_ACTIVE, pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE,
                            pyatspi.STATE_ENABLED}, set()),
        "device list": (devices, {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_FOCUSED,
                                  pyatspi.STATE_EXPANDABLE, pyatspi.STATE_COLLAPSED,
                                  pyatspi.STATE_SHOWING}, {pyatspi.STATE_EXPANDED}),
        "instrument list": (instruments, {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_COLLAPSED},
                            {pyatspi.STATE_FOCUSED, pyatspi.STATE_EXPANDED}),
        "slider": (slider, {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_HORIZONTAL,
                            pyatspi.STATE_SHOWING}, {pyatspi.STATE_FOCUSED}),
    }
    for what, (accessible, present, absent) in expected.items():
        have = states(pyatspi, accessible)
        if not present <= have or have & absent:
            raise Failure("%s's states: lacks %s, has %s" % (what, present - have, have & absent))

    # Screen coordinates: the dialog's client area is where the X server has it.
    ox, oy = fenu.client_origin()
    width, height = fenu.size()
    x, y, w, h = (dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[i]
                  for i in range(4))
    if not (x <= ox and y <= oy and x + w >= ox + width and y + h >= oy + height):
        raise Failure("the dialog at %s, its client area at %s" % ((x, y, w, h),
                                                                   (ox, oy, width, height)))
    got = tuple(slider.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    if got != (ox + SLIDER[0], oy + SLIDER[1], SLIDER[2], SLIDER[3]):
        raise Failure("the slider at %s, its window at %s" % (got, (
            ox + SLIDER[0], oy + SLIDER[1], SLIDER[2], SLIDER[3])))
    got = tuple(slider.queryComponent().getExtents(pyatspi.WINDOW_COORDS))
    if got != SLIDER:
        raise Failure("the slider in the window's coordinates: %s" % (got,))
    for control in controls:
        cx, cy, cw, ch = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if not (ox <= cx and oy <= cy and cx + cw <= ox + width and cy + ch <= oy + height):
            raise Failure("a %s at %s, outside the client area" % (control.getRoleName(),
                                                                   (cx, cy, cw, ch)))
        at = dialog.queryComponent().getAccessibleAtPoint(cx + cw // 2, cy + ch // 2,
                                                          pyatspi.DESKTOP_COORDS)
        if at is None or at.getIndexInParent() != control.getIndexInParent():
            raise Failure("the object at the middle of the %s" % control.getRoleName())
    return dialog, devices, instruments, slider


def check_events(pyatspi, events, fenu, dialog, devices, instruments, slider):
    """Keys and the mouse: each change has the event a screen reader speaks from."""
    # Alt+Down and Alt+Up on the focused device list open and close it.
    events.clear()
    fenu.chord(ALT, DOWN)
    events.wait("the device list opened by Alt+Down", lambda e: e[:4] == (
        "object:state-changed:expanded", "combo box", 0, 1))
    wait_until("the device list on the screen", popup_windows)
    fenu.chord(ALT, UP)
    events.wait("the device list closed by Alt+Up", lambda e: e[:4] == (
        "object:state-changed:expanded", "combo box", 0, 0))
    wait_until("the device list gone", lambda: popup_windows() == [])
    events.clear()
    # A click on the instrument field: the focus comes, and the list opens.
    fenu.click_client(*INSTRUMENT_FIELD)
    events.wait("the instrument list focused", lambda e: e[:4] == (
        "object:state-changed:focused", "combo box", 1, 1))
    events.wait("the device list's focus gone", lambda e: e[:4] == (
        "object:state-changed:focused", "combo box", 0, 0))
    events.wait("the instrument list expanded", lambda e: e[:4] == (
        "object:state-changed:expanded", "combo box", 1, 1))
    if pyatspi.STATE_EXPANDED not in states(pyatspi, instruments):
        raise Failure("the opened instrument list is not expanded")
    entries = instruments.getChildAtIndex(0)
    if pyatspi.STATE_SHOWING not in states(pyatspi, entries):
        raise Failure("the opened list is not showing")
    # The opened list where the X server shows it, its first entry at its top.
    _, w, h, lx, ly = wait_until("the instrument list", popup_windows)[0]
    got = tuple(entries.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    if got != (lx, ly, w, h):
        raise Failure("the opened list at %s, its window at %s" % (got, (lx, ly, w, h)))
    ix, iy, iw, ih = entries.getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if not (lx <= ix and iy == ly + 1 and ih == ITEM and ix + iw <= lx + w):
        raise Failure("the first entry at %s in the list at %s" % ((ix, iy, iw, ih),
                                                                   (lx, ly, w, h)))
    if pyatspi.STATE_SHOWING in states(pyatspi, entries.getChildAtIndex(127)):
        raise Failure("the last entry, scrolled out of the opened list, is showing")
    # The third entry, picked with the mouse.
    events.clear()
    fenu.click(lx + w // 3, ly + 1 + 2 * ITEM + ITEM // 2)
    events.wait("the selection changed by the mouse", lambda e: e[:3] == (
        "object:selection-changed", "combo box", 1))
    events.wait("the list closed", lambda e: e[:4] == (
        "object:state-changed:expanded", "combo box", 1, 0))
    fenu.expect("the third instrument picked", [("short", program_change(2))])
    if instruments.querySelection().getSelectedChild(0).name != entries.getChildAtIndex(2).name:
        raise Failure("the selected entry after the pick")

    # Page Up: the volume by 5, told as the slider's new value.
    events.clear()
    fenu.keys(PAGE_UP)
    event = events.wait("the slider's value by Page Up", lambda e: e[:3] == (
        "object:property-change:accessible-value", "slider", 2))
    fenu.expect("Page Up", [("volume", volume_word(START_VOLUME + 5))])
    if slider.queryValue().currentValue != START_VOLUME + 5:
        raise Failure("the slider's value after Page Up: %s (event %s)" % (
            slider.queryValue().currentValue, event))

    # A click in the slider's channel: the focus moves there and the thumb jumps.
    events.clear()
    fenu.click_client(*SLIDER_POINT)
    events.wait("the slider focused", lambda e: e[:4] == (
        "object:state-changed:focused", "slider", 2, 1))
    events.wait("the slider's value by the mouse", lambda e: e[:3] == (
        "object:property-change:accessible-value", "slider", 2))
    wait_until("the volume the click set", lambda: [c for c in fenu.log()[fenu.read:]
                                                    if c[1] == "volume"])
    fenu.skip_all()
    if pyatspi.STATE_FOCUSED not in states(pyatspi, slider):
        raise Failure("the clicked slider is not focused")

    # Another window takes the focus, then Fenu has it back: the dialog's activation.
    other = OtherWindow()
    try:
        events.clear()
        other.take_focus()
        events.wait("the dialog deactivated", lambda e: e[:4] == (
            "object:state-changed:active", "dialog", 0, 0))
        events.wait("window:deactivate", lambda e: e[:3] == ("window:deactivate", "dialog", 0))
        if pyatspi.STATE_ACTIVE in states(pyatspi, dialog):
            raise Failure("the dialog is active with another window focused")
        events.clear()
        fenu.focus()
        events.wait("the dialog active again", lambda e: e[:4] == (
            "object:state-changed:active", "dialog", 0, 1))
        events.wait("window:activate", lambda e: e[:3] == ("window:activate", "dialog", 0))
    finally:
        other.stop()


def check_actions(pyatspi, events, fenu, devices, instruments, slider):
    """The interfaces assistive technologies act through, and what the program does."""
    events.clear()
    slider.queryValue().currentValue = 42
    wait_until("the volume set through Value", lambda: (
        "volume", volume_word(42)) in [(c, v) for _, c, v, _ in fenu.log()[fenu.read:]])
    fenu.skip_all()
    if slider.queryValue().currentValue != 42:
        raise Failure("the slider's value after setting 42: %s" % slider.queryValue().currentValue)
    events.wait("the value told after the set", lambda e: e[:3] == (
        "object:property-change:accessible-value", "slider", 2))

    events.clear()
    if not instruments.querySelection().selectChild(40):
        raise Failure("selectChild(40) refused")
    fenu.expect("instrument 40 selected through Selection", [("short", program_change(40))])
    # The instrument list has no focus (the slider has): the change is told by the entries'
    # states and the combo box's new name, and no selection change has a screen reader
    # leave the slider for the list.
    events.wait("the new entry's state told", lambda e: e[:4] == (
        "object:state-changed:selected", "menu item", 40, 1))
    events.wait("the combo box's new name told", lambda e: e[:3] == (
        "object:property-change:accessible-name", "combo box", 1))
    events.pump()
    if [e for e in events.seen if e[0] == "object:selection-changed"]:
        raise Failure("a selection change told of a combo box without the focus: %s" %
                      events.seen)
    entries = instruments.getChildAtIndex(0)
    if instruments.querySelection().getSelectedChild(0).name != entries.getChildAtIndex(40).name:
        raise Failure("the selected entry after selectChild(40)")

    # The press action opens the list and closes it again, selecting nothing.
    action = devices.queryAction()
    action.doAction(0)
    events.wait("the device list opened by its action", lambda e: e[:4] == (
        "object:state-changed:expanded", "combo box", 0, 1))
    wait_until("the device list on the screen", popup_windows)
    if pyatspi.STATE_EXPANDED not in states(pyatspi, devices):
        raise Failure("the device list is not expanded after press")
    action.doAction(0)
    events.wait("the device list closed by its action", lambda e: e[:4] == (
        "object:state-changed:expanded", "combo box", 0, 0))
    wait_until("the device list gone", lambda: popup_windows() == [])
    if pyatspi.STATE_COLLAPSED not in states(pyatspi, devices):
        raise Failure("the device list is not collapsed after a second press")
    # Keys still play, and nothing else came from the actions.
    fenu.settle("the actions")


def other_client_takes_pointer():
    """Whether another client's XGrabPointer succeeds now (it fails while an opened list of
    Fenu's holds the pointer); a grab it gets it lets go of at once."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_ulong]
    for name in ("XUngrabPointer", "XSync"):
        getattr(xlib, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise Failure("another client cannot open the display")
    try:
        button_press, async_mode, grab_success = 1 << 2, 1, 0
        got = xlib.XGrabPointer(display, xlib.XDefaultRootWindow(display), 0, button_press,
                                async_mode, async_mode, 0, 0, 0) == grab_success
        if got:
            xlib.XUngrabPointer(display, 0)
        xlib.XSync(display, 0)
        return got
    finally:
        xlib.XCloseDisplay(display)


def check_second_list(pyatspi, fenu, devices, instruments):
    """A list opened through the bus while the other is open, in either order: the first
    closes and only the second is on the screen, holding the pointer as a clicked list
    does, so that no other client can take it and a click outside every window closes the
    list, picking nothing."""
    def expanded(combo):
        return pyatspi.STATE_EXPANDED in states(pyatspi, combo)

    def second_list(case):
        _, first, second = case
        # From two closed lists, whatever a case before left.
        for combo in (first, second):
            if expanded(combo):
                combo.queryAction().doAction(0)
        wait_until("both lists closed", lambda: popup_windows() == [])
        first.queryAction().doAction(0)
        wait_until("the first list open", lambda: expanded(first) and popup_windows())
        second.queryAction().doAction(0)
        wait_until("the second list open, the first closed, on the bus",
                   lambda: expanded(second) and not expanded(first))
        extents = tuple(second.getChildAtIndex(0).queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS))
        wait_until("the second list alone on the screen, at %s (seen: %s)" % (
            extents, popup_windows()),
            lambda: [p[3:] + p[1:3] for p in popup_windows()] == [extents])
        faults = []
        if other_client_takes_pointer():
            faults.append("another client took the pointer from the opened list")
        # The screen's bottom right: the root window, away from the centred dialog.
        fenu.click(1020, 764)
        try:
            wait_until("the second list closed by a click outside",
                       lambda: not expanded(second) and popup_windows() == [])
        except Failure as failure:
            faults.append(str(failure))
        if faults:
            raise Failure("; ".join(faults))
        picked = fenu.settle("the click outside")
        if picked:
            raise Failure("the click outside picked %s" % picked)
    run_cases("a second list opened through the bus", [
        ("the instrument list, then the device list", instruments, devices),
        ("the device list, then the instrument list", devices, instruments)], second_list)


def check_registry_restart(bus):
    """The registry ends and a client's call starts it again: Fenu is among its applications
    again, as toolkits' programs are."""
    registry = bus.registry_pid()
    if registry is None or bus.registered_applications() < 1:
        raise Failure("no registry with Fenu registered to restart")
    os.kill(registry, signal.SIGTERM)
    wait_until("the registry to end", lambda: bus.registry_pid() != registry)
    # Asking the registry for its applications is the call that starts it again.
    wait_until("Fenu registered with the new registry",
               lambda: bus.registered_applications() >= 1 and
               bus.registry_pid() not in (None, registry))


def check_stopped_bus(bus, fenu):
    """The accessibility bus stops answering (SIGSTOP): keys play on, and the volume keys,
    whose events the bus no longer takes, change the volume as before."""
    daemon = bus.accessibility_daemon()
    os.kill(daemon, signal.SIGSTOP)
    try:
        volume = 42
        for _ in range(10):
            fenu.keys(D)
            fenu.expect("D with the bus stopped", [("short", note_on(60)), ("short", note_off(60))])
            fenu.keys(PAGE_UP)
            volume = min(100, volume + 5)
            fenu.expect("Page Up with the bus stopped", [("volume", volume_word(volume))])
    finally:
        os.kill(daemon, signal.SIGCONT)


def check_stopped_session_bus(program, workdir, bus):
    """A session bus that takes connections and never answers (SIGSTOP): the program starts,
    shows its window and plays as ever."""
    session = bus.processes[0].pid
    os.kill(session, signal.SIGSTOP)
    try:
        fenu = Fenu(program, workdir, "stopped-session", env=bus.env)
        try:
            wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
            fenu.skip_all()
            fenu.settle("a key with the session bus stopped")
        finally:
            fenu.stop()
    finally:
        os.kill(session, signal.SIGCONT)


def check_without_bus(program, workdir):
    """No session bus and no accessibility bus, or an address left from a session that has
    gone: the program says what it says without the accessibility, and plays."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
    gone = os.path.join(workdir, "no-such-bus")
    runs = {"0": {"FENU_ACCESSIBILITY": "0"}, "1": {"FENU_ACCESSIBILITY": "1"},
            "stale": {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + gone,
                      "AT_SPI_BUS_ADDRESS": "unix:path=" + gone + "-a11y"}}
    said = {}
    for wanted, extra in runs.items():
        fenu = Fenu(program, workdir, "no-bus-" + wanted, env=env, extra_env=extra)
        try:
            wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
            fenu.skip_all()
            fenu.settle("start-up without a bus")
        finally:
            fenu.stop()
        # The audio's line comes from the synth's thread whenever its attempts end.
        said[wanted] = [line for line in fenu.said() if not line.startswith(AUDIO_LINE)]
    for run in ("1", "stale"):
        if said[run] != said["0"]:
            raise Failure("stderr %s: %s, without the accessibility: %s" % (
                "without a bus" if run == "1" else "with a bus gone", said[run], said["0"]))


def main(program, workdir):
    pyatspi, glib, why = pyatspi_or_why()
    if why:
        print("skipped: " + why)
        return 0
    set_layout("jp")
    try:
        check_without_bus(program, workdir)
    except Failure as failure:
        print("FAIL: without a bus: %s" % failure)
        return 1
    bus = AccessibilityBus(workdir)
    fenu = events = None
    try:
        # The client's library finds the accessibility bus through this, when first used.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        fenu = Fenu(program, workdir, "accessibility", env=bus.env,
                    extra_env={"FENU_ACCESSIBILITY": "1"})
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
        app = find_fenu(pyatspi)
        events = Events(pyatspi, glib)
        dialog, devices, instruments, slider = check_tree(pyatspi, app, fenu)
        check_events(pyatspi, events, fenu, dialog, devices, instruments, slider)
        check_actions(pyatspi, events, fenu, devices, instruments, slider)
        check_second_list(pyatspi, fenu, devices, instruments)
        check_registry_restart(bus)
        check_stopped_bus(bus, fenu)
        # Esc ends it as ever, the bus connection closed on the way (a sanitized build
        # checks its memory then).
        fenu.xdotool("key", "Escape")
        fenu.expect_closed("Esc with the bus connected")
        # A second program on the same display, once the first has gone.
        check_stopped_session_bus(program, workdir, bus)
        said = fenu.said()
        if [line for line in said if "access" in line.lower() or "bus" in line.lower()]:
            raise Failure("stderr: %s" % said)
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        if events:
            events.stop()
        if fenu:
            fenu.stop()
        bus.stop()
    print("accessibility: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
