"""Drives the real fenu program on an X display (a private Xvfb, see ../with_xvfb.py)
with xdotool, and reads back what reached its MIDI outputs through FENU_MIDI_LOG.

Every wait is bounded; every process started here is stopped here, by its own id.
"""
import os
import re
import subprocess
import time

WAIT_S = 10


class Failure(Exception):
    pass


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def wait_until(what, condition, timeout=WAIT_S):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.02)


def set_layout(layout):
    model = "jp106" if layout == "jp" else "pc105"
    run("setxkbmap", "-model", model, "-layout", layout)


def volume_word(volume):
    w = volume * 65535 // 100 & 0xFFFF
    return w * 0x10001


def note_on(note):
    return 0x90 | note << 8 | 127 << 16


def note_off(note):
    return 0x90 | note << 8


def program_change(program):
    return 0xC0 | program << 8


class Fenu:
    def __init__(self, program, workdir, name, take_focus=True, env=None):
        os.makedirs(workdir, exist_ok=True)
        self.workdir = workdir
        self.log_path = os.path.join(workdir, name + ".midi.log")
        self.stderr_path = os.path.join(workdir, name + ".stderr")
        self.read = 0
        env = dict(env or os.environ, FENU_MIDI_LOG=self.log_path)
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen([program], env=env, stderr=self.stderr)
        self.window = wait_until("the Fenu window", self._find_window)
        if take_focus:
            self.focus()

    def _find_window(self):
        if self.process.poll() is not None:
            raise Failure("fenu ended at start with %d" % self.process.returncode)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Fenu$"],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def focus(self, window=None):
        run("xdotool", "windowfocus", "--sync", window or self.window)

    # ---- geometry ----

    def client_origin(self):
        info = run("xwininfo", "-id", self.window)
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        return x, y

    def size(self):
        info = run("xwininfo", "-id", self.window)
        return (int(re.search(r"Width:\s+(\d+)", info).group(1)),
                int(re.search(r"Height:\s+(\d+)", info).group(1)))

    # ---- input ----

    def keys(self, *keycodes):
        """Presses and releases each key in turn, by physical keycode."""
        for k in keycodes:
            run("xdotool", "key", "--clearmodifiers", str(k))

    def key_down(self, keycode):
        run("xdotool", "keydown", str(keycode))

    def key_up(self, keycode):
        run("xdotool", "keyup", str(keycode))

    def chord(self, modifier, keycode):
        run("xdotool", "keydown", str(modifier), "key", str(keycode), "keyup", str(modifier))

    def move(self, x, y):
        run("xdotool", "mousemove", str(x), str(y))

    def click(self, x, y, button=1):
        run("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def click_client(self, x, y, button=1):
        ox, oy = self.client_origin()
        self.click(ox + x, oy + y, button)

    def drag(self, x0, y0, x1, y1):
        run("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1",
            "mousemove", str((x0 + x1) // 2), str(y1),
            "mousemove", str(x1), str(y1), "mouseup", "1")

    # ---- what reached the outputs ----

    def log(self):
        """Every call so far, as (device, call, value, result)."""
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path) as f:
            lines = [l.split() for l in f.read().splitlines()]
        return [(int(d), call, int(v, 16), r) for d, call, v, r in lines if r]

    def take(self, count, what):
        """The next count calls past the ones taken before, waiting for them."""
        calls = wait_until("%d calls: %s" % (count, what),
                           lambda: len(self.log()) >= self.read + count and self.log())
        got = calls[self.read:self.read + count]
        self.read += count
        return got

    def expect(self, what, expected):
        got = [(call, value) for _, call, value, _ in self.take(len(expected), what)]
        if got != expected:
            raise Failure("%s:\n  expected %s\n  got      %s" % (
                what, _show(expected), _show(got)))

    def skip_all(self):
        self.read = len(self.log())

    def expect_nothing_more(self, what):
        extra = self.log()[self.read:]
        if extra:
            raise Failure("%s: unexpected calls %s" % (what, extra))

    # ---- pictures ----

    def screenshot(self, name, pad=240, above=8):
        """The dialog and what hangs below it (an opened list), as a PNG in the build folder."""
        ox, oy = self.client_origin()
        w, h = self.size()
        path = os.path.join(self.workdir, name + ".png")
        run("import", "-window", "root", "-crop",
            "%dx%d+%d+%d" % (w + 16, h + pad + above, max(0, ox - 8), max(0, oy - above)),
            "+repage", path)
        return path

    # ---- end ----

    def wait_exit(self):
        try:
            return self.process.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            raise Failure("fenu did not end")

    def expect_closed(self, what):
        """The program ends with 0 after resetting and closing its port."""
        code = self.wait_exit()
        self.expect(what, [("reset", 0), ("close", 0)])
        if code != 0:
            raise Failure("exit code %d after %s" % (code, what))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()


def popup_windows():
    """The mapped override-redirect children of the root: the opened lists."""
    tree = run("xwininfo", "-root", "-children")
    ids = re.findall(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", tree, re.M)
    found = []
    for wid, w, h, x, y in ids:
        attrs = run("xwininfo", "-id", wid)
        if "Override Redirect State: yes" in attrs and "Map State: IsViewable" in attrs:
            found.append((wid, int(w), int(h), int(x), int(y)))
    return found


def colours(path):
    return int(run("convert", path, "-format", "%k", "info:").strip())


def _show(calls):
    return ", ".join("%s %08X" % (c, v) if v else c for c, v in calls)
