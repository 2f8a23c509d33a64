#!/usr/bin/env python3
"""Keys under an X keyboard layout: the twenty keys play by their place on the keyboard,
Shift and Caps Lock change nothing, Alt makes system keys, Page Up/Down step the volume
(not with a modifier), a held key sounds once, keys while another window is active are
not seen, Esc closes.

usage: keys_test.py path/to/fenu build/folder layout path/to/fenu_grab_keyboard
                    path/to/fenu_watch_keys   (layout: jp, us or fr)
"""
import subprocess
import sys

from fenu_session import (Failure, Fenu, note_off, note_on, set_layout, volume_word,
                          wait_until)

# Physical keys (evdev keycodes), left to right, and the notes the JIS layout gives them.
WHITE = [(38, 57), (39, 59), (40, 60), (41, 62), (42, 64), (43, 65), (44, 67), (45, 69),
         (46, 71), (47, 72), (48, 74), (51, 76)]
BLACK = [(25, 58), (27, 61), (28, 63), (30, 66), (31, 68), (32, 70), (34, 73), (35, 75)]
D, SHIFT, ALT, CTRL, CAPS, PAGE_UP, PAGE_DOWN = 40, 50, 64, 37, 66, 112, 117
# xdotool reads a lone digit as that digit's key, so Esc (keycode 9) goes by name.
ESC = "Escape"


def played(note):
    return [("short", note_on(note)), ("short", note_off(note))]


def main(program, workdir, layout, grab_keyboard, watch_keys):
    set_layout(layout)
    fenu = Fenu(program, workdir, "keys-" + layout)
    other = None
    try:
        start = [(call, value) for _, call, value, _ in
                 wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"]
                            and fenu.log())]
        opened = [c for c in start if c[0] != "caps"]
        if opened[:2] != [("open", 0), ("volume", volume_word(50))]:
            raise Failure("start-up: %s" % opened)
        fenu.skip_all()

        for keycode, note in WHITE + BLACK:
            fenu.keys(keycode)
            fenu.expect("key %d under %s" % (keycode, layout), played(note))

        fenu.chord(SHIFT, D)
        fenu.expect("Shift+D", played(60))
        fenu.keys(CAPS)
        fenu.keys(D)
        fenu.keys(CAPS)
        fenu.expect("D with Caps Lock on", played(60))

        # Alt+D is a system key: it plays nothing. The D after it shows nothing came.
        fenu.chord(ALT, D)
        fenu.keys(D)
        fenu.expect("Alt+D, then D", played(60))

        fenu.keys(PAGE_UP)
        fenu.expect("Page Up", [("volume", volume_word(55))])
        for modifier in (SHIFT, CTRL, ALT):
            fenu.chord(modifier, PAGE_UP)
        fenu.keys(PAGE_DOWN, PAGE_DOWN)
        fenu.expect("modified Page Up, then Page Down twice",
                    [("volume", volume_word(50)), ("volume", volume_word(45))])

        # Held until the server has repeated it: repeats arrive, but one note-on only.
        fenu.hold(D, watch_keys)
        fenu.keys(42)
        fenu.expect("D held, then G", played(60) + played(64))

        # Another program's window active: keys go there, not here.
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                 stderr=subprocess.DEVNULL)
        found = wait_until("the other window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
            capture_output=True, text=True).stdout.split())
        fenu.focus(found[-1])
        fenu.keys(D, 42)
        fenu.focus()
        fenu.keys(41)
        fenu.expect("keys while inactive, then F here", played(62))

        # D pressed here and released over there: leaving, Fenu lets go of it, and back
        # here D strikes anew.
        fenu.key_down(D)
        fenu.focus(found[-1])
        fenu.key_up(D)
        fenu.focus()
        fenu.keys(D)
        fenu.expect("D released elsewhere, then D here", played(60) + played(60))

        # D released while another client holds the keyboard: the release goes there, and
        # once the grab ends the note stops; D then strikes anew.
        fenu.key_down(D)
        grab = subprocess.Popen([grab_keyboard], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        try:
            if grab.stdout.readline().strip() != "grabbed":
                raise Failure("could not grab the keyboard")
            fenu.key_up(D)
        finally:
            grab.stdin.close()
            grab.wait(timeout=10)
        fenu.keys(D)
        fenu.expect("D released during another client's grab, then D", played(60) + played(60))

        fenu.keys(ESC)
        fenu.expect_closed("Esc")
        fenu.expect_nothing_more("after closing")
    finally:
        if other:
            other.kill()
            other.wait()
        fenu.stop()
    print("keys under %s: ok" % layout)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:6])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
