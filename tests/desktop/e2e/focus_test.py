#!/usr/bin/env python3
"""The focus leaving and coming back, with no window manager: a held note stops when the
focus leaves and is not struck again when the focus comes back with the key still down;
a modifier released elsewhere is up here, so Page Up steps the volume again; a click on
Fenu after another client took the focus gives it back, and keys play.

usage: focus_test.py path/to/fenu build/folder
"""
import sys
import time

from fenu_session import (Failure, Fenu, OtherWindow, note_off, note_on, set_layout,
                          volume_word, wait_until)

D, G, SHIFT, CTRL, ALT, RIGHT_SHIFT, PAGE_UP = 40, 42, 50, 37, 64, 62, 112
# Longer than the server's auto-repeat delay, so that repeats arrive.
REPEATING_S = 1.0


def played(note):
    return [("short", note_on(note)), ("short", note_off(note))]


def held_note_away(fenu, other, back_held):
    """D held while the focus leaves: its note stops then; back here, D's repeats and
    release send nothing (back_held) or D strikes anew."""
    fenu.key_down(D)
    fenu.expect("D down", [("short", note_on(60))])
    other.take_focus()
    fenu.expect("the focus gone with D held", [("short", note_off(60))])
    if back_held:
        fenu.focus()
        time.sleep(REPEATING_S)
        fenu.key_up(D)
    else:
        fenu.key_up(D)
        fenu.focus()
        fenu.keys(D)
        fenu.expect("D again", played(60))
    # G after it shows that nothing else came.
    fenu.keys(G)
    fenu.expect("then G", played(64))


def modifier_away(modifier):
    def case(fenu, other, volume):
        fenu.key_down(modifier)
        other.take_focus()
        fenu.key_up(modifier)
        fenu.focus()
        fenu.keys(PAGE_UP)
        fenu.expect("Page Up after the modifier went up elsewhere",
                    [("volume", volume_word(volume + 5))])
        return volume + 5
    return case


def click_takes_focus_back(fenu, other):
    other.take_focus()
    # The dialog's face, away from the controls.
    fenu.click_client(196, 100)
    fenu.keys(G)
    fenu.expect("G after a click on Fenu", played(64))


def main(program, workdir):
    set_layout("jp")
    fenu = Fenu(program, workdir, "focus")
    other = OtherWindow()
    volume = [50]

    def modifier_case(modifier):
        return lambda: volume.__setitem__(0, modifier_away(modifier)(fenu, other, volume[0]))

    cases = [
        ("a note held back here", lambda: held_note_away(fenu, other, True)),
        ("a note released away", lambda: held_note_away(fenu, other, False)),
        ("Shift released away", modifier_case(SHIFT)),
        ("right Shift released away", modifier_case(RIGHT_SHIFT)),
        ("Ctrl released away", modifier_case(CTRL)),
        ("Alt released away", modifier_case(ALT)),
        ("a click on Fenu", lambda: click_takes_focus_back(fenu, other)),
    ]
    failures = []
    try:
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        for what, case in cases:
            # Each case starts here, with nothing held and nothing left to read.
            fenu.focus()
            fenu.skip_all()
            try:
                case()
            except Failure as failure:
                failures.append("%s: %s" % (what, failure))
                for key in (D, SHIFT, RIGHT_SHIFT, CTRL, ALT):
                    fenu.key_up(key)
        if failures:
            raise Failure("\n".join(failures))
        fenu.keys("Escape")
        fenu.expect_closed("Esc")
    finally:
        other.stop()
        fenu.stop()
    print("focus: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
