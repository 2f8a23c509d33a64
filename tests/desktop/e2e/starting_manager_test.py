#!/usr/bin/env python3
"""Started beside a window manager that is still starting (as a session's autostart does):
the manager drops the window's map request, and once it is ready the window still comes
up, and plays and closes as usual. The manager is a helper that drops map requests until
told it is ready, which a real one was seen to do in its first few milliseconds.

usage: starting_manager_test.py path/to/fenu build/folder close_helper manager_helper
"""
import subprocess
import sys

from fenu_session import (Failure, Fenu, Lines, note_off, note_on, run, set_layout, viewable,
                          wait_until)


def main(program, workdir, close_helper, manager_helper):
    set_layout("jp")
    manager = subprocess.Popen([manager_helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    said = Lines(manager.stdout)
    fenu = None
    try:
        if said.next("the manager") != "starting":
            raise Failure("the manager did not start")
        fenu = Fenu(program, workdir, "starting-manager", take_focus=False, visible=False)
        window = int(fenu.window)
        dropped = said.next("the map request")
        if dropped != "dropped 0x%x" % window:
            raise Failure("the manager saw %r, not the map request of 0x%x" % (dropped, window))
        if viewable(window):
            raise Failure("the window shows though its map request was dropped")

        manager.stdin.write(b"ready\n")
        manager.stdin.flush()
        # Requests that came before the manager was ready were dropped too; one after it is
        # what brings the window up.
        line = said.next("a map request once the manager is ready")
        while line == "dropped 0x%x" % window:
            line = said.next("a map request once the manager is ready")
        if line != "mapped 0x%x" % window:
            raise Failure("the manager said %r" % line)
        wait_until("the window to show", lambda: viewable(window))

        fenu.focus()
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
        fenu.keys(40)
        fenu.expect("D", [("short", note_on(60)), ("short", note_off(60))])
        run(close_helper, fenu.window)
        fenu.expect_closed("the close box")
    finally:
        if fenu:
            fenu.stop()
        manager.stdin.close()
        try:
            manager.wait(timeout=10)
        except subprocess.TimeoutExpired:
            manager.kill()
            manager.wait()
    print("window manager still starting: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:5])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
