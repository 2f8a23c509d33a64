#!/usr/bin/env python3
"""The Wayland front end under headless sway at output scale 2: the paths weston cannot
show. sway offers xdg-decoration, so the frame is the compositor's (the window's geometry
is the client area alone, and no file of libdecor's frame plugin is mapped; nor is any font
file: the labels' face is read, not mapped), the fixed size makes it float, and it is
drawn at twice the resolution. sway slides and flips popups that would leave the output:
with the window near the output's top, the list hangs below its box; near the bottom, it
opens above it, and an entry picked there is the one under the pointer. Moved to a second
output, of scale 1, the window is drawn again at that scale (buffers of scale 1, the core at
96 DPI: 200 x 104 pixels there, the list and the cursor too), and keys still play; moved
back, at scale 2 again. An opened list stays open when the output's scale changes under it,
and is drawn again at the new one; sway itself closes an opened list when it moves the
window to another output. Keys play through a virtual keyboard of our own helper,
made before the program starts (a headless sway has no keyboard of its own); its virtual
pointer gives the seat a pointer, which swaymsg's cursor commands move and press. sway's
own close (swaymsg kill), SIGTERM and sway's end each close with a reset and exit code 0.

sway refuses to run as root, and its clients must be its user's: run as root, the test goes
on as the unprivileged user fenu-test from copies of its scripts, programs and leak
suppressions (see xwayland_session.run_as_test_user), so that a checkout that user cannot
read (root's home) still runs it.

usage: sway_test.py path/to/fenu build/folder path/to/fenu_wayland_input
"""
import json
import os
import re
import subprocess
import sys

from fenu_session import (Failure, Fenu, note_off, note_on, program_change,
                          wait_until)
from sway_session import Sway
from wayland_session import Skip, loaded_decoration_plugins, mapped_font_files
from xwayland_session import VirtualInput, run_as_test_user

class SwayFenu(Fenu):
    """The program as sway's client, with sway's environment and no other."""

    def __init__(self, program, workdir, name, sway, extra_env=None):
        self.sway = sway
        env = dict(sway.env, **(extra_env or {}))
        if "LSAN_OPTIONS" in os.environ:
            env["LSAN_OPTIONS"] = os.environ["LSAN_OPTIONS"]
        # Forced here, so that the variable's own path is run too.
        super().__init__(program, workdir, name, take_focus=False, env=env, frontend="wayland")

    def _find_window(self, search):
        if self.process.poll() is not None:
            raise Failure("fenu ended at start with %d" % self.process.returncode)
        node = self.sway.fenu_window()
        if not node:
            return None
        self.node = node
        return str(node["id"])


def finer_than_doubled(picture_path, rect):
    """As in wayland_test.py: blocks of 2 x 2 pixels of more than one colour, at the four
    alignments; an image scaled up from scale 1 has none at one of them."""
    x, y, w, h = rect
    raw = subprocess.run(["convert", picture_path, "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                          "+repage", "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout

    def at(px, py):
        i = (py * w + px) * 3
        return raw[i:i + 3]
    counts = []
    for dx in (0, 1):
        for dy in (0, 1):
            counts.append(sum(len({at(px, py), at(px + 1, py), at(px, py + 1),
                                   at(px + 1, py + 1)}) > 1
                              for py in range(dy, h - 1, 2) for px in range(dx, w - 1, 2)))
    return counts


class Input(VirtualInput):
    """The helper's virtual keyboard (jp) and pointer, keys by Linux input code, clicks
    placed through sway's own cursor."""

    def __init__(self, helper, sway):
        super().__init__(helper, sway.env)
        self.sway = sway

    def key(self, code, down):
        self.send("key %d %d" % (code, 1 if down else 0))

    def click(self, x, y):
        """A left click at a place of the output, in sway's units."""
        self.sway.run("swaymsg", "seat - cursor set %d %d" % (x, y))
        self.sway.run("swaymsg", "seat - cursor press button1")
        self.sway.run("swaymsg", "seat - cursor release button1")


def content_origin(node):
    return (node["rect"]["x"] + node["window_rect"]["x"],
            node["rect"]["y"] + node["window_rect"]["y"])


def played(note):
    return [("short", note_on(note)), ("short", note_off(note))]


def keys_and_lists(fenu, sway, inputs, workdir):
    """Keys, then the instrument list picked where it hangs below its box, with the window
    near the output's top, then with the window near its bottom, above it. (Where sway
    first puts the window, the list of 14 entries opens above its box.)"""
    D, G = 32, 34  # Linux input codes: X keycodes 40 and 42
    inputs.tap(D)
    fenu.expect("D", played(60))
    inputs.key(D, True)
    inputs.key(G, True)
    inputs.key(G, False)
    inputs.key(D, False)
    fenu.expect("D and G together", [("short", note_on(60)), ("short", note_on(64)),
                                     ("short", note_off(64)), ("short", note_off(60))])
    # The list's entries: 13 units each after a border of 1, from its top.
    for what, place, entry in (("below its box", 10, 2), ("above its box", 270, 3)):
        sway.run("swaymsg", "[app_id=fenu] move position 100 %d" % place)
        wait_until("the window moved", lambda: abs(
            content_origin(sway.fenu_window())[1] - place) < 40)
        cx, cy = content_origin(sway.fenu_window())
        inputs.click(cx + 180, cy + 46)
        shot = os.path.join(workdir, "sway-list-%s.png" % what.split()[0])

        def list_top():
            sway.run("grim", shot)
            return find_list_top(shot, 2 * (cx + 60), 2 * cy)
        top = wait_until("the list " + what, list_top) // 2
        below = top > cy + 40
        if below != (what == "below its box"):
            raise Failure("the list opened %s its box, at %d (the box at %d)" % (
                "below" if below else "above", top, cy + 37))
        inputs.click(cx + 60, top + 1 + entry * 13 + 6)
        fenu.expect("entry %d picked %s" % (entry, what), [("short", program_change(entry))])


def buffer_scales_since(fenu, mark):
    """The buffer scales the program set on any surface since its stderr's line mark
    (WAYLAND_DEBUG)."""
    return [int(m.group(1)) for m in (re.search(r"-> wl_surface@\d+\.set_buffer_scale\((\d+)\)",
                                                line) for line in fenu.said()[mark:]) if m]


def expect_buffer_scale(fenu, mark, scale, where):
    """Waits for a buffer of that scale set since the line mark; the failure names where
    and the scales that were set."""
    try:
        wait_until("buffers of scale %d" % scale, lambda: scale in buffer_scales_since(fenu, mark))
    except Failure:
        raise Failure("%s the buffer scales set were %s" % (where, buffer_scales_since(fenu, mark)))


def cursor_size(fenu):
    """The cursor the program last showed: (its width in units, its buffer scale), from
    the buffers it made and attached to the cursor's surface (WAYLAND_DEBUG)."""
    lines = fenu.said()
    cursors = [line.split(", ")[1] for line in lines if ".set_cursor(" in line]
    if not cursors:
        return None
    widths, width, scale = {}, None, 1
    for line in lines:
        made = re.search(r"create_buffer\(new id (wl_buffer@\d+), \d+, (\d+),", line)
        if made:
            widths[made.group(1)] = int(made.group(2))
        attached = re.search(r"-> %s\.attach\((wl_buffer@\d+)" % cursors[-1], line)
        if attached:
            width = widths.get(attached.group(1))
        scaled = re.search(r"-> %s\.set_buffer_scale\((\d+)\)" % cursors[-1], line)
        if scaled:
            scale = int(scaled.group(1))
    return width and (width / scale, scale)


def rgb_at(path, x, y):
    return subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "+repage", "-depth",
                           "8", "rgb:-"], check=True, capture_output=True).stdout


def popup_place(fenu, mark):
    """Where the compositor put the latest list since the line mark, relative to the
    window's content (xdg_popup.configure), or None."""
    places = [line.rsplit("(", 1)[1].split(",")[:2] for line in fenu.said()[mark:]
              if "xdg_popup@" in line and ".configure(" in line]
    return places and tuple(int(v) for v in places[-1])


def list_shown(fenu, sway, mark, output, scale, shot):
    """Waits for the list opened since the line mark to be on the output (of that scale) and
    gives its place relative to the window's content, in units."""
    x, y = wait_until("the list placed", lambda: popup_place(fenu, mark))
    cx, cy = content_origin(sway.fenu_window())

    def border_shown():
        # Its top border, on the output's picture: in the popup's first unit (at scale 2 the
        # list may start a pixel into it, see wayland_surfaces.cpp).
        sway.run("grim", "-o", output["name"], shot)
        top = scale * (cy - output["rect"]["y"] + y)
        return bytes.fromhex("696969") in (
            rgb_at(shot, scale * (cx - output["rect"]["x"] + x + 40), top + dy)
            for dy in range(scale))
    wait_until("the list shown at scale %d" % scale, border_shown)
    return x, y


def list_across_a_change_of_scale(fenu, sway, inputs, workdir):
    """The output's scale changes under an opened list (2 to 1): the window and the list are
    drawn again at 96 DPI, the list stays open, and an entry is picked where a list at 96
    DPI has it."""
    sway.run("swaymsg", "[app_id=fenu] focus")
    output = [o for o in json.loads(sway.run("swaymsg", "-t", "get_outputs"))
              if o["name"] == "HEADLESS-1"][0]
    cx, cy = content_origin(sway.fenu_window())
    mark = len(fenu.said())
    inputs.click(cx + 180, cy + 46)
    list_shown(fenu, sway, mark, output, 2, os.path.join(workdir, "sway-list-scale2.png"))
    mark = len(fenu.said())
    sway.run("swaymsg", "output HEADLESS-1 scale 1")
    expect_buffer_scale(fenu, mark, 1, "the output's scale changed to 1:")
    output = [o for o in json.loads(sway.run("swaymsg", "-t", "get_outputs"))
              if o["name"] == "HEADLESS-1"][0]
    x, y = list_shown(fenu, sway, mark, output, 1,
                      os.path.join(workdir, "sway-list-rescaled.png"))
    cx, cy = content_origin(sway.fenu_window())
    inputs.click(cx + x + 40, cy + y + 1 + 4 * 13 + 6)
    fenu.expect("entry 4 picked after the change of scale", [("short", program_change(4))])


def on_another_output(fenu, sway, inputs, workdir):
    """Moved to a second output, of scale 1, the window is drawn again there: buffers of
    scale 1, and 200 x 104 units, which are its pixels at 96 DPI (a window shown from its
    buffers of scale 2 keeps the size but has half the resolution; one drawn at scale 1 and
    still laid out at 192 DPI is twice as large). Keys still play, the list opens there at
    96 DPI and the cursor keeps its size in units at scale 1; moved back, its buffers are of
    scale 2 again."""
    sway.run("swaymsg", "create_output")
    sway.run("swaymsg", "output HEADLESS-2 resolution 800x600 scale 1")
    cursor_at_2 = cursor_size(fenu)
    if not cursor_at_2 or cursor_at_2[1] != 2:
        raise Failure("the cursor on the output of scale 2: %s" % (cursor_at_2,))
    mark = len(fenu.said())
    sway.run("swaymsg", "[app_id=fenu] move to output HEADLESS-2")

    def on_second():
        outputs = json.loads(sway.run("swaymsg", "-t", "get_outputs"))
        second = [o for o in outputs if o["name"] == "HEADLESS-2"]
        node = sway.fenu_window()
        if not second or not node:
            return None
        r = second[0]["rect"]
        x, y = content_origin(node)
        inside = r["x"] <= x < r["x"] + r["width"] and r["y"] <= y < r["y"] + r["height"]
        return inside and (node, r)
    wait_until("the window on the second output", on_second)
    expect_buffer_scale(fenu, mark, 1, "on the output of scale 1")

    def laid_out_again():
        found = on_second()
        rect = found and found[0]["window_rect"]
        return found if rect and (rect["width"], rect["height"]) == (200, 104) else None
    try:
        node, output = wait_until("the window's size at scale 1", laid_out_again)
    except Failure:
        raise Failure("on the output of scale 1 the window is %s" %
                      sway.fenu_window()["window_rect"])
    shot = os.path.join(workdir, "sway-scale1-output.png")
    sway.run("grim", "-o", "HEADLESS-2", shot)
    x, y = content_origin(node)
    x, y = x - output["x"], y - output["y"]
    face = bytes.fromhex("f0f0f0")
    raw = subprocess.run(["convert", shot, "-crop", "204x106+%d+%d" % (x - 2, y - 1), "+repage",
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout

    def at(px, py):
        i = (py * 204 + px) * 3
        return raw[i:i + 3]
    # The dialog's face just inside its corners, and not beyond them.
    if at(3, 2) != face or at(200, 104) != face or at(203, 2) == face:
        raise Failure("the window on the output of scale 1 is not 200 x 104 pixels there "
                      "(see %s)" % shot)
    # sway keeps the keyboard on the workspace the window left: the user's click, or this.
    sway.run("swaymsg", "[app_id=fenu] focus")
    inputs.tap(32)
    fenu.expect("D on the output of scale 1", played(60))
    # The list too: opened there, its entries are 13 units apart, as at 96 DPI (laid out at
    # 192 DPI they would be 26: the click would pick entry 1).
    cx, cy = content_origin(node)
    mark = len(fenu.said())
    inputs.click(cx + 180, cy + 46)
    x, y = list_shown(fenu, sway, mark, {"name": "HEADLESS-2", "rect": output}, 1,
                      os.path.join(workdir, "sway-scale1-list.png"))
    inputs.click(cx + x + 40, cy + y + 1 + 2 * 13 + 6)
    fenu.expect("entry 2 picked on the output of scale 1", [("short", program_change(2))])
    # The pointer came onto the window there: its cursor is drawn at scale 1, the same
    # size in units as on the output of scale 2.
    if cursor_size(fenu) != (cursor_at_2[0], 1):
        raise Failure("the cursor: %s (width in units, scale) on the output of scale 1, %s on "
                      "the output of scale 2" % (cursor_size(fenu), cursor_at_2))
    mark = len(fenu.said())
    sway.run("swaymsg", "[app_id=fenu] move to output HEADLESS-1")
    expect_buffer_scale(fenu, mark, 2, "back on the output of scale 2")
    sway.run("swaymsg", "[app_id=fenu] focus")
    inputs.tap(32)
    fenu.expect("D back on the output of scale 2", played(60))


def find_list_top(path, x, box_top):
    """The top of the opened list in the column x of the picture: the first pixel of the
    list's dark border above the box or below it; None when the list is not there."""
    raw = subprocess.run(["convert", path, "-crop", "1x800+%d+0" % x, "+repage", "-depth", "8",
                          "rgb:-"], check=True, capture_output=True).stdout
    rows = [raw[i:i + 3] for i in range(0, len(raw), 3)]
    border = bytes.fromhex("696969")
    # Below: past the instrument box's own edges (its field ends 110 pixels down).
    for y in range(box_top + 112, len(rows) - 1):
        if rows[y] == border and rows[y + 2] in (bytes.fromhex("0078d7"),
                                                bytes.fromhex("ffffff")):
            return y
    # Above: the list's bottom border ends above the dialog's frame.
    for y in range(0, box_top - 50):
        if rows[y] == border and rows[y + 2] in (bytes.fromhex("0078d7"),
                                                bytes.fromhex("ffffff")):
            return y
    return None


def started(program, workdir, name, sway, extra_env=None):
    fenu = SwayFenu(program, workdir, name, sway, extra_env)
    try:
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        wait_until("the window shown", sway.fenu_window)
        fenu.skip_all()
    except BaseException:
        fenu.stop()
        raise
    return fenu


def main(program, workdir, helper):
    run_as_test_user(workdir)
    try:
        sway = Sway(workdir, xwayland=False)
    except Skip as why:
        print("skipped: %s" % why)
        return
    failures = []
    inputs = None
    try:
        inputs = Input(helper, sway)
        # The window: the compositor's frame, floating, its geometry the client area.
        fenu = started(program, workdir, "window", sway, {"WAYLAND_DEBUG": "client"})
        try:
            # The frame's mode is agreed after the first configure: sway's border shows it.
            try:
                node = wait_until("sway's own frame", lambda: (
                    lambda n: n if n and n["border"] == "normal" else None)(sway.fenu_window()),
                    timeout=5)
            except Failure:
                node = sway.fenu_window()
            if node["name"] != "Fenu" or node["border"] != "normal" or node["type"] != \
                    "floating_con":
                failures.append("the window: %s" % {k: node[k] for k in (
                    "name", "border", "type")})
            if (node["window_rect"]["width"], node["window_rect"]["height"]) != (200, 104):
                failures.append("a frame of the client's own: the window is %s" %
                                node["window_rect"])
            # Nothing of a frame of our own is loaded either: libdecor's plugin (cairo,
            # pango and their fonts) draws only where the compositor does not.
            plugins = loaded_decoration_plugins(fenu.process.pid)
            if plugins:
                failures.append("libdecor's frame plugin loaded under sway's frame: %s" %
                                plugins)
            # The labels' face is read where its glyphs are, not mapped: the pages a mapped
            # face's few glyphs touch stay resident (2 MB of a 6 MB Japanese face).
            faces = mapped_font_files(fenu.process.pid)
            if faces:
                failures.append("font files mapped: %s" % faces)
            shot = os.path.join(workdir, "sway-window.png")
            sway.run("grim", shot)
            r, w = node["rect"], node["window_rect"]
            # grim's picture is the output's pixels: the logical place, twice.
            rect = (2 * (r["x"] + w["x"]), 2 * (r["y"] + w["y"]), 2 * w["width"],
                    2 * w["height"])
            counts = finer_than_doubled(shot, rect)
            print("sway: blocks of 2 x 2 not of one colour, at each alignment: %s" % counts)
            if min(counts) < 200:
                failures.append("the window looks pixel-doubled: %s" % counts)
            keys_and_lists(fenu, sway, inputs, workdir)
            on_another_output(fenu, sway, inputs, workdir)
            list_across_a_change_of_scale(fenu, sway, inputs, workdir)
            # sway's close, as its title bar's or a key binding's.
            sway.run("swaymsg", "[app_id=fenu] kill")
            fenu.expect_closed("sway's close")
        except Failure as failure:
            failures.append(str(failure))
        finally:
            fenu.stop()

        for name, end in (
                ("SIGTERM", lambda fenu: fenu.process.terminate()),
                ("sway ended", lambda fenu: sway.kill())):
            fenu = started(program, workdir, name.replace(" ", "-"), sway)
            try:
                end(fenu)
                fenu.expect_closed(name)
                if name == "sway ended" and not [l for l in fenu.said() if "Wayland" in l]:
                    failures.append("sway ended: said %s" % fenu.said())
            except Failure as failure:
                failures.append("%s: %s" % (name, failure))
            finally:
                fenu.stop()
    finally:
        if inputs:
            inputs.stop()
        sway.stop()
    if failures:
        raise Failure("\n  ".join(failures))
    print("sway: ok")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:4])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
