"""A real Wayland compositor for the tests: weston nested in the test's private Xvfb
(DISPLAY, see ../with_xvfb.py) through its x11 backend. weston takes its keyboard and
pointer from that Xvfb, so xdotool drives the Wayland clients; the Xvfb's own auto-repeat
is off, so that repeats come from the client, as Wayland has it. weston draws no
decorations for xdg-shell windows: Fenu's frame is libdecor's.

weston places a window where it likes and tells no client, so Fenu's client area is
found in a screenshot: the one area of the dialog's face colour (the wallpaper is a
solid colour of another kind, and there is no panel).

Every wait is bounded; every process started here is stopped here, by its own id.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from fenu_session import Failure, Fenu, run, wait_until
from with_xvfb import stop_process

FACE = b"\xf0\xf0\xf0"
WHITE = b"\xff\xff\xff"
LIST_BORDER = b"\x69\x69\x69"
START_S = 20


def mapped_files(pid, wanted):
    with open("/proc/%d/maps" % pid) as f:
        return sorted({line.split()[-1] for line in f if len(line.split()) >= 6 and
                       wanted(line.split()[-1])})


def loaded_decoration_plugins(pid):
    """The files of libdecor's plugin folder that the process has mapped."""
    return mapped_files(pid, lambda path: "/libdecor/plugins" in path)


def mapped_font_files(pid):
    return mapped_files(pid, lambda path: path.lower().endswith((".ttf", ".ttc", ".otf")))


class Skip(Exception):
    """The compositor cannot run here: the test says so in one line and passes."""


def wait_started(process, name, ready, log_path=None, seconds=START_S):
    """What ready() gives once it gives anything (the compositor's socket is there). A
    compositor that ends first, or makes no socket in time, cannot run here: Skip."""
    deadline = time.monotonic() + seconds
    while True:
        found = ready()
        if found:
            return found
        if process.poll() is not None:
            raise Skip("%s ended at start with %d%s" % (
                name, process.returncode, " (see %s)" % log_path if log_path else ""))
        if time.monotonic() > deadline:
            raise Skip("%s made no socket within %d s" % (name, seconds))
        time.sleep(0.05)


def _weston_ini(path, rate, delay):
    with open(path, "w") as f:
        f.write("[core]\nidle-time=0\n\n"
                "[shell]\nbackground-color=0xff203040\npanel-position=none\n"
                "locking=false\nanimation=none\nstartup-animation=none\n\n"
                "[keyboard]\nrepeat-rate=%d\nrepeat-delay=%d\n" % (rate, delay))


class Compositor:
    """A compositor's process, the log it writes and the runtime folder made for it."""

    def kill(self):
        self.process.kill()
        self.process.wait()

    def stop(self):
        stop_process(self.process)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Weston(Compositor):
    """weston on the test's Xvfb, an output of 1000 x 713 at the scale asked for, and a
    keyboard layout set on the Xvfb before it starts (weston reads the keymap then)."""

    def __init__(self, workdir, scale=1, layout="jp", rate=30, delay=200, xwayland=False):
        if not shutil.which("weston"):
            raise Skip("weston is not installed")
        self.scale = scale
        os.makedirs(workdir, exist_ok=True)
        model = "jp106" if layout == "jp" else "pc105"
        run("setxkbmap", "-model", model, "-layout", layout)
        run("xset", "r", "off")
        self.runtime = tempfile.mkdtemp(prefix="fenu-weston-")
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, "weston.ini")
        _weston_ini(config, rate, delay)
        self.socket = "wayland-fenu"
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        self.log_path = os.path.join(workdir, "weston.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=1000",
             "--height=713", "--scale=%d" % scale, "--socket=" + self.socket,
             "--config=" + config, "--idle-time=0"] + (["--xwayland"] if xwayland else []),
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self._wait_ready()
        except BaseException:
            self.stop()
            raise

    def _wait_socket(self, name, seconds=START_S):
        path = os.path.join(self.runtime, self.socket)
        wait_started(self.process, name, lambda: os.path.exists(path), self.log_path, seconds)

    def _wait_ready(self):
        self._wait_socket("weston")
        # The desktop shell's client draws the wallpaper; until then the output is black.
        wait_until("weston's wallpaper", lambda: self.pixel(500 * self.scale, 350 * self.scale)
                   == b"\x20\x30\x40", timeout=START_S)
        # weston's x11 backend takes up the pointer when it enters its window; one already
        # there when the window appeared was seen about one time in four to give weston no
        # pointer at all. Out of the window (the Xvfb is larger) and back in.
        info = run("xdpyinfo")
        width, height = (int(v) for v in re.search(r"dimensions:\s+(\d+)x(\d+)", info).groups())
        run("xdotool", "mousemove", str(width - 1), str(height - 1))
        run("xdotool", "mousemove", str(500 * self.scale), str(350 * self.scale))

    def screenshot(self):
        """The Xvfb's screen (weston's output at its top left) as rows of RGB bytes."""
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                             check=True, capture_output=True).stdout
        info = run("xdpyinfo")
        width, height = (int(v) for v in re.search(r"dimensions:\s+(\d+)x(\d+)", info).groups())
        return Picture(raw, width, height)

    def pixel(self, x, y):
        return self.screenshot().at(x, y)



class Picture:
    def __init__(self, raw, width, height):
        self.raw, self.width, self.height = raw, width, height

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.raw[i:i + 3]

    def row(self, y):
        return self.raw[y * self.width * 3:(y + 1) * self.width * 3]

    def find_area(self, colour, min_run):
        """The bounding box (x, y, w, h) of the rows that hold a run of at least min_run
        pixels of colour; None when there is none."""
        pattern = re.compile(b"(?:" + re.escape(colour) + b"){%d,}" % min_run)
        left = top = right = bottom = None
        for y in range(self.height):
            for m in pattern.finditer(self.row(y)):
                start = m.start() + (-m.start()) % 3
                x0, x1 = start // 3, m.end() // 3
                if x1 - x0 < min_run:
                    continue
                left = x0 if left is None else min(left, x0)
                right = x1 if right is None else max(right, x1)
                top = y if top is None else top
                bottom = y + 1
        if left is None:
            return None
        return left, top, right - left, bottom - top

    def save(self, path):
        subprocess.run(["convert", "-size", "%dx%d" % (self.width, self.height), "-depth", "8",
                        "rgb:-", path], input=self.raw, check=True)


class WaylandFenu(Fenu):
    """The program as a native Wayland client of the weston above, chosen as in any Wayland
    session: FENU_FRONTEND unset and no DISPLAY, so a program that took X11 instead ends at
    once. Its window is found on the screen; coordinates are the Xvfb's pixels, which are the
    output's buffer pixels."""

    def __init__(self, program, workdir, name, weston, extra_env=None):
        self.weston = weston
        env = {k: v for k, v in weston.env.items() if k != "DISPLAY"}
        super().__init__(program, workdir, name, take_focus=False, env=env,
                         extra_env=extra_env, frontend=None)

    def xdotool(self, *args):
        """xdotool on the Xvfb that weston takes its input from."""
        return subprocess.run(("xdotool",) + args, check=True, capture_output=True, text=True,
                              env=self.weston.env).stdout

    def _find_window(self, search):
        if self.process.poll() is not None:
            raise Failure("fenu ended at start with %d" % self.process.returncode)
        # The client area: the dialog's face, at least 150 pixels at 96 DPI wide.
        area = self.weston.screenshot().find_area(FACE, 150 * self.weston.scale)
        if not area or area[3] < 80 * self.weston.scale:
            return None
        self.area = area
        return "wayland"

    def client_origin(self):
        return self.area[0], self.area[1]

    def size(self):
        return self.area[2], self.area[3]

    def focus(self, window=None):
        """A click on the dialog's face, away from the controls, as a user gives it the
        keyboard."""
        ox, oy = self.client_origin()
        run("xdotool", "mousemove", str(ox + 2), str(oy + 2), "click", "1")

    def px(self, at96):
        return at96 * self.weston.scale

    def click_at(self, x96, y96, button=1):
        """A click at client pixels given at 96 DPI."""
        ox, oy = self.client_origin()
        self.click(ox + self.px(x96), oy + self.px(y96), button)

    def hold_for(self, keycode, seconds):
        """Holds the key down that long (longer than the repeat delay: repeats come), then
        lets it go."""
        self.key_down(keycode)
        try:
            time.sleep(seconds)
        finally:
            self.key_up(keycode)

    def expect_room_below(self):
        """weston 10 neither slides nor flips a popup that would leave the output, so the
        opened list needs room below the dialog. It places a new window at random from an
        unseeded start, so the first window of each weston is always at the same place:
        the output's height of 713 puts it near the top (at 67)."""
        _, oy = self.client_origin()
        room = self.weston.scale * 713 - oy
        if room < self.px(self.LIST_TOP + 1 + 12 * self.ITEM):
            raise Failure("the window at %d leaves the list no room below it" % oy)

    # The instrument list hangs from its box's bottom, 56 pixels down at 96 DPI; its
    # entries are 13 pixels each, after a border of 1.
    LIST_TOP, ITEM = 56, 13

    def entry_at(self, index):
        """The screen point of the list's entry index (0: the first one shown)."""
        ox, oy = self.client_origin()
        return ox + self.px(60), oy + self.px(self.LIST_TOP + 1 + index * self.ITEM
                                              + self.ITEM // 2)

    def list_shown(self):
        """The opened list covers the dialog's face below the instrument box."""
        x, y = self.entry_at(0)
        return self.weston.pixel(x, y) != FACE

    def screenshot(self, name, pad=240, above=40):
        ox, oy = self.client_origin()
        w, h = self.size()
        path = os.path.join(self.workdir, name + ".png")
        picture = self.weston.screenshot()
        full = path + ".full.png"
        picture.save(full)
        s = self.weston.scale
        run("convert", full, "-crop", "%dx%d+%d+%d" % (
            w + 16 * s, h + (pad + above) * s, max(0, ox - 8 * s), max(0, oy - above * s)),
            "+repage", path)
        os.remove(full)
        return path

    def terminate(self):
        self.process.send_signal(signal.SIGTERM)
