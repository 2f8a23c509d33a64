#!/usr/bin/env python3
"""Grabs: a key released while another client holds the keyboard stops its note as soon
as the grab ends, with no other input to wake Fenu; a key still held then stops at its
release; a slider drag whose button release is lost (the window unmapped mid-drag) ends
there, and later plain pointer moves over the slider leave the volume alone.

usage: grabs_test.py path/to/fenu build/folder path/to/grab_helper
"""
import subprocess
import sys

from fenu_session import Failure, Fenu, note_off, note_on, run, set_layout, wait_until

D = 40
# The slider's window in client pixels, and its thumb's centre at the start volume 50.
SLIDER = (11, 68, 179, 24)
THUMB_AT_50 = SLIDER[0] + 9 + 50 * (SLIDER[2] - 18) // 100


class Grab:
    def __init__(self, helper):
        self.process = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        if self.process.stdout.readline().strip() != "grabbed":
            self.end()
            raise Failure("could not grab the keyboard")

    def end(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def key_released_during_grab(fenu, helper):
    fenu.key_down(D)
    fenu.expect("D down", [("short", note_on(60))])
    grab = Grab(helper)
    try:
        fenu.key_up(D)
    finally:
        grab.end()
    # Nothing else is sent: the note must stop on the grab's end alone.
    fenu.expect("the grab over", [("short", note_off(60))])


def key_released_after_grab(fenu, helper):
    fenu.key_down(D)
    fenu.expect("D down", [("short", note_on(60))])
    Grab(helper).end()
    fenu.key_up(D)
    fenu.expect("D up after the grab", [("short", note_off(60))])


def drag_lost_by_unmapping(fenu, helper):
    ox, oy = fenu.client_origin()
    y = oy + SLIDER[1] + SLIDER[3] // 2
    thumb = ox + THUMB_AT_50
    run("xdotool", "mousemove", str(thumb), str(y), "mousedown", "1",
        "mousemove", str(thumb + 20), str(y))
    dragged = fenu.take(1, "the drag's volume")[0]
    if dragged[1] != "volume":
        raise Failure("the drag sent %s" % (dragged,))
    run("xdotool", "windowunmap", "--sync", fenu.window)
    run("xdotool", "mousemove", str(thumb + 40), str(y), "mouseup", "1")
    run("xdotool", "windowmap", "--sync", fenu.window)
    fenu.focus()
    for dx in (-60, -30, 50):
        fenu.move(thumb + dx, y)
    # D after the moves: everything the moves caused is logged before its note-off.
    fenu.keys(D)
    calls = wait_until("D's note-off", lambda: [
        c for c in fenu.log()[fenu.read:] if c[1:3] == ("short", note_off(60))]
        and fenu.log()[fenu.read:])
    fenu.skip_all()
    volumes = {c[2] for c in calls if c[1] == "volume"}
    if volumes - {dragged[2]}:
        raise Failure("moves after the lost drag set volumes %s (the drag left %08X)" % (
            ["%08X" % v for v in sorted(volumes)], dragged[2]))


def main(program, workdir, helper):
    set_layout("jp")
    fenu = Fenu(program, workdir, "grabs")
    cases = [
        ("a key released during a grab", key_released_during_grab),
        ("a key released after a grab", key_released_after_grab),
        ("a slider drag lost to an unmapping", drag_lost_by_unmapping),
    ]
    failures = []
    try:
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        for what, case in cases:
            fenu.focus()
            fenu.skip_all()
            try:
                case(fenu, helper)
            except Failure as failure:
                failures.append("%s: %s" % (what, failure))
                fenu.key_up(D)
        if failures:
            raise Failure("\n".join(failures))
        fenu.keys("Escape")
        fenu.expect_closed("Esc")
    finally:
        fenu.stop()
    print("grabs: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:4])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
