#!/usr/bin/env python3
"""Debian's Orca 43 itself, as a blind user meets the dialog: what it says about Fenu beside
what it says about a GTK 3 dialog of the same controls (reference_dialog.py), on the same
display, bus and Orca, read from Orca's debug record (orca_session.py).

Each row is one thing the user does, done to the reference first and then to Fenu: the
dialog appears, Where Am I, flat review line by line, the wheel on the instrument list
(the device list focused, then the slider), Page Up on the slider, and notes played while
Orca listens. Fenu's speech must say what the reference's says of the same control, and
the notes must all reach the output.

usage: orca_test.py path/to/fenu build/folder
"""
import os
import re
import subprocess
import sys

from fenu_session import Failure, Fenu, Lines, note_off, note_on, set_layout, wait_until
from orca_session import OrcaDesktop, pyatspi_or_why

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"
# D, then the twenty keys' first and last: A and the right bracket.
NOTE_KEYS = ((40, 60), (38, 57), (51, 76))
# Orca's own keys (its desktop layout, Num Lock off).
WHERE_AM_I, FLAT_REVIEW, NEXT_LINE, HOME = "KP_Enter", "KP_Subtract", "KP_Page_Up", "KP_Home"
ORCA_MODIFIER = "Insert"
# Orca's record names a key by what it types: the keys by their keycodes under jp106.
KEYCODES = {"KP_Enter": 104, "KP_Subtract": 82, "KP_Home": 79, "KP_Page_Up": 81,
            "Insert": 118, "Prior": 112, "Tab": 23}


class Dialog:
    """One program's dialog under Orca: the reference or Fenu."""

    def __init__(self, desktop, pyatspi, app_name, title):
        self.desktop, self.pyatspi, self.record = desktop, pyatspi, desktop.record
        self.app_name, self.title = app_name, title

    def find_controls(self):
        desktop = self.pyatspi.Registry.getDesktop(0)

        def look():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == self.app_name:
                    return app
            return None
        app = wait_until(self.app_name + " among the applications", look)
        dialog = app.getChildAtIndex(0)
        found = []

        def walk(node):
            role = node.getRole()
            if role in (self.pyatspi.ROLE_COMBO_BOX, self.pyatspi.ROLE_SLIDER):
                found.append(node)
                return
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i))
        walk(dialog)
        # A toolkit's tree need not follow the layout: top to bottom.
        found.sort(key=lambda c: c.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)[1])
        if len(found) != 3:
            raise Failure("%s: controls %s" % (self.app_name, [c.getRoleName() for c in found]))
        self.devices, self.instruments, self.slider = found

    def controls_state(self):
        """The selected device and instrument and the slider's value."""
        return (self.devices.querySelection().getSelectedChild(0).name,
                self.instruments.querySelection().getSelectedChild(0).name,
                int(self.slider.queryValue().currentValue))

    def entry(self, combo, index):
        entries = combo.getChildAtIndex(0)
        return entries.getChildAtIndex(index).name

    def key(self, *keys):
        """Strikes each key (a chord as "Insert+KP_Home") and waits until Orca has handled
        its release."""
        for key in keys:
            after = self.record.mark()
            subprocess.run(["xdotool", "key", key], check=True, env=self.desktop.env)
            handled = re.compile(r"\^\^\^\^\^ PROCESS ATSPI_KEY_RELEASED_EVENT: '.*' \(%d\)" %
                                 KEYCODES[key.split("+")[-1]])
            self.record.wait("Orca to hear %s in %s" % (key, self.app_name),
                             lambda line: handled.search(line), after)

    def focus(self, control, tab_from=None):
        """Gives the control the focus as a user can: through the bus, or, where the toolkit
        refuses that (a GTK combo box gives it to its inner button), with Tab."""
        if not control.queryComponent().grabFocus():
            self.key("Tab")

    def wheel_on(self, combo, button):
        x, y, w, h = combo.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click",
                        str(button)], check=True, env=self.desktop.env)


def said_in_order(said, patterns):
    """The patterns each match an utterance, in this order."""
    at = 0
    for pattern in patterns:
        while at < len(said) and not re.search(pattern, said[at], re.I):
            at += 1
        if at == len(said):
            return False
        at += 1
    return True


def expect_speech(side, what, after, patterns, forbidden=(), anywhere=()):
    """Waits for the utterances matching patterns (in order) after the mark, then for those
    matching each of anywhere (in any order after them); none of the forbidden ones may come
    before the last of them."""
    record = side.record
    end = after
    for pattern in patterns:
        end = record.wait_speech("%s: %s says /%s/" % (side.app_name, what, pattern),
                                 lambda text, p=pattern: re.search(p, text, re.I), end) + 1
    start = end
    for pattern in anywhere:
        end = max(end, record.wait_speech(
            "%s: %s says /%s/" % (side.app_name, what, pattern),
            lambda text, p=pattern: re.search(p, text, re.I), start) + 1)
    said = record.speech(after, end)
    if not said_in_order(said, patterns):
        raise Failure("%s: %s: said %s, wanted %s in turn" % (side.app_name, what, said,
                                                                patterns))
    for pattern in forbidden:
        if any(re.search(pattern, text, re.I) for text in said):
            raise Failure("%s: %s: said %s, with /%s/" % (side.app_name, what, said, pattern))
    return said


def rows(side, start_mark, launch):
    """Every row of the table for one dialog, as (row, what Orca said, failure or None)."""
    results = []

    def row(name, action):
        after = side.record.mark()
        try:
            said = action(after)
            results.append((name, said, None))
        except Failure as failure:
            results.append((name, side.record.speech(after), str(failure)))

    def appears(_):
        launch()
        side.find_controls()
        device = re.escape(side.entry(side.devices, 0))
        # The control's role and its value, in one utterance or two.
        return expect_speech(side, "the dialog appears", start_mark, [
            r"^%s dialog\.?$" % re.escape(side.title)], anywhere=["combo box", device])
    row("the dialog appears", appears)

    def unchanged(what, before):
        """Orca's commands are Orca's: the program did nothing with their keys."""
        now = side.controls_state()
        if now != before:
            raise Failure("%s: %s changed the dialog: %s, before %s" % (
                side.app_name, what, now, before))

    def where_am_i(after):
        before = side.controls_state()
        side.key(WHERE_AM_I)
        unchanged("Where Am I", before)
        device = re.escape(side.entry(side.devices, 0))
        count = side.devices.getChildAtIndex(0).childCount
        return expect_speech(side, "Where Am I", after, [
            "combo box", device, r"^1 of %d\.?$" % count])
    row("Where Am I, a combo box focused", where_am_i)

    def flat_review(after):
        before = side.controls_state()
        side.key(FLAT_REVIEW, ORCA_MODIFIER + "+" + HOME, NEXT_LINE, NEXT_LINE)
        try:
            said = expect_speech(side, "flat review", after, [
                re.escape(side.entry(side.devices, 0)),
                re.escape(side.entry(side.instruments, 0)), r"slider %d percent" % before[2]])
        finally:
            side.key(FLAT_REVIEW)
        unchanged("flat review", before)
        return said
    row("flat review, line by line", flat_review)

    def selected(index):
        return wait_until("entry %d selected" % index, lambda: side.instruments.querySelection(
            ).getSelectedChild(0).name == side.entry(side.instruments, index))

    def wheel(after):
        side.focus(side.instruments)
        expect_speech(side, "the instrument list focused", after, ["combo box"])
        after = side.record.mark()
        side.wheel_on(side.instruments, 5)
        selected(1)
        return expect_speech(side, "the wheel on the instrument list", after, [
            "^%s\\.?$" % re.escape(side.entry(side.instruments, 1))], forbidden=["list"])
    row("the wheel turns the instrument list one notch", wheel)

    def wheel_slider_focused(after):
        side.slider.queryComponent().grabFocus()
        expect_speech(side, "the slider focused", after, ["slider"])
        after = side.record.mark()
        side.wheel_on(side.instruments, 5)
        selected(2)
        # Orca takes events in turn: Where Am I is answered once the wheel's are presented,
        # and names the slider, where the focus stayed.
        asked = side.record.mark()
        side.key(WHERE_AM_I)
        said = expect_speech(side, "Where Am I after the wheel", asked, ["slider"],
                             forbidden=["list", "combo box"])
        before = side.record.speech(after, asked)
        if any(re.search(p, text, re.I) for p in ("list", "combo box") for text in before):
            raise Failure("%s: the wheel, the slider focused: said %s" % (side.app_name, before))
        return before + said
    row("the wheel, the slider focused", wheel_slider_focused)

    def page_up(after):
        value = int(side.slider.queryValue().currentValue)
        # The program's own key: the value is what is spoken, heard by Orca or not.
        subprocess.run(["xdotool", "key", "Prior"], check=True, env=side.desktop.env)
        wanted = wait_until("the slider's value to change",
                            lambda: int(side.slider.queryValue().currentValue) != value and
                            int(side.slider.queryValue().currentValue))
        return expect_speech(side, "Page Up", after, [r"^%d( percent)?\.?$" % wanted])
    row("Page Up, the slider focused", page_up)
    return results


def fenu_notes(fenu, side):
    """Every key plays its note with Orca listening, and Orca hears the keys."""
    after = side.record.mark()
    fenu.skip_all()
    for keycode, note in NOTE_KEYS:
        fenu.keys(keycode)
        fenu.expect("key %d with Orca running" % keycode,
                    [("short", note_on(note)), ("short", note_off(note))])
    side.record.wait("Orca to hear Fenu's keys", lambda line: re.search(
        r"\^\^\^\^\^ PROCESS ATSPI_KEY_RELEASED_EVENT: '.*' \(%d\)" % NOTE_KEYS[-1][0], line),
        after)
    return side.record.speech(after)



def notes_row(fenu, side, start):
    """fenu_notes as a row: on a failure, with what Orca said since start."""
    try:
        return ("notes with Orca running", fenu_notes(fenu, side), None)
    except Failure as failure:
        return ("notes with Orca running", side.record.speech(start), str(failure))

def report(side_results):
    failed = False
    for (name, said_ref, failure_ref), (_, said_fenu, failure_fenu) in zip(*side_results):
        print("row: %s" % name)
        print("  reference: %s%s" % (said_ref, "  FAILED: " + failure_ref if failure_ref else ""))
        print("  fenu:      %s%s" % (said_fenu, "  FAILED: " + failure_fenu if failure_fenu
                                     else ""))
        # The reference sets the row's speech; where it does not, the rig is at fault.
        failed = failed or failure_ref or failure_fenu
    return failed


def main(program, workdir):
    pyatspi, why = pyatspi_or_why()
    if why:
        print("skipped: " + why)
        return 0
    os.makedirs(workdir, exist_ok=True)
    set_layout("jp")
    desktop = reference = fenu = None
    try:
        desktop = OrcaDesktop(workdir)
        ref_side = Dialog(desktop, pyatspi, "reference_dialog.py", "Reference")
        start = desktop.record.mark()

        def launch_reference():
            nonlocal reference
            reference = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "reference_dialog.py")],
                                         env=desktop.env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE)
            if Lines(reference.stdout).next("the reference dialog focused") != "shown":
                raise Failure("the reference dialog did not start")
        ref_results = rows(ref_side, start, launch_reference)
        reference.stdin.close()
        reference.wait(timeout=10)
        reference = None

        fenu_side = Dialog(desktop, pyatspi, "Fenu", "Fenu")
        start = desktop.record.mark()

        def launch_fenu():
            nonlocal fenu
            fenu = Fenu(program, workdir, "orca", env=desktop.env, take_focus=False,
                        extra_env={"FENU_ACCESSIBILITY": "1"})
            wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
            fenu.skip_all()
        fenu_results = rows(fenu_side, start, launch_fenu)
        fenu_results.append(notes_row(fenu, fenu_side, start))
        ref_results.append(("notes with Orca running", [], None))
        failed = report((ref_results, fenu_results))
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        if reference:
            reference.kill()
            reference.wait()
        if fenu:
            fenu.stop()
        if desktop:
            desktop.stop()
    if failed:
        print("FAIL: a row above")
        return 1
    print("orca: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
