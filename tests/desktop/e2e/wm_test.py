#!/usr/bin/env python3
"""Under a window manager (Openbox): the window is framed and given the focus by the
manager, a key plays, the frame offers no maximizing, and a click on the frame's close
box ends the program as WM_CLOSE does.

usage: wm_test.py path/to/fenu build/folder
"""
import re
import shutil
import subprocess
import sys

from fenu_session import Failure, Fenu, note_off, note_on, run, set_layout, wait_until


def frame_extents(window):
    text = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"],
                          capture_output=True, text=True).stdout
    values = re.findall(r"\d+", text.split("=", 1)[-1]) if "=" in text else []
    return [int(v) for v in values] if len(values) == 4 else None


def focused():
    return subprocess.run(["xdotool", "getwindowfocus"], capture_output=True,
                          text=True).stdout.strip()


def main(program, workdir):
    if not shutil.which("openbox"):
        raise Failure("openbox is missing: run scripts/setup.sh")
    set_layout("jp")
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    fenu = None
    try:
        # The property says the manager is starting, not that it is ready: Fenu starts
        # beside a manager that may still drop its map request, as in a session's
        # autostart, and must come up all the same (starting_manager_test.py makes sure).
        wait_until("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
        fenu = Fenu(program, workdir, "wm", take_focus=False)
        left, right, top, bottom = wait_until("the frame", lambda: frame_extents(fenu.window))
        wait_until("the manager to give the focus", lambda: focused() == fenu.window)
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
        fenu.keys(40)
        fenu.expect("D", [("short", note_on(60)), ("short", note_off(60))])
        fenu.screenshot("fenu-openbox", pad=40, above=top + 8)

        actions = run("xprop", "-id", fenu.window, "_NET_WM_ALLOWED_ACTIONS")
        if "MAXIMIZE" in actions or "RESIZE" in actions:
            raise Failure("the frame lets the fixed window change size: " + actions)

        # The close box is the rightmost button of the title bar.
        x, y = fenu.client_origin()
        width, _ = fenu.size()
        fenu.click(x + width + right - 9, y - top // 2)
        fenu.expect_closed("the close box")
    finally:
        if fenu:
            fenu.stop()
        manager.kill()
        manager.wait()
    print("window manager: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
