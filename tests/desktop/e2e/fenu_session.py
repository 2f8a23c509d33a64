"""Drives the real fenu program on an X display (a private Xvfb, see ../with_xvfb.py)
with xdotool, and reads back what reached its MIDI outputs through FENU_MIDI_LOG.

Every wait is bounded; every process started here is stopped here, by its own id.
"""
import os
import re
import select
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from with_xvfb import start_xvfb, stop_process  # noqa: E402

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


def accepts(socket_path):
    """Whether a server listens on the Unix socket: its file is there a moment before it
    takes connections."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(socket_path)
        except OSError:
            return False
    return True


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


# A (keycode 38) plays note 57: struck after some input, its two calls end what that input
# caused, since the program takes X events in the order they came.
SENTINEL_KEY, SENTINEL_NOTE = 38, 57


def window_ids(*search, env=None):
    return [int(w) for w in subprocess.run(["xdotool", "search"] + list(search),
                                           capture_output=True, text=True, env=env).stdout.split()]


def viewable(window):
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    return "Map State: IsViewable" in info


class Lines:
    """The lines a helper process prints, each waited for with a bound."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.text = b""

    def next(self, what, timeout=WAIT_S):
        def line():
            if b"\n" not in self.text and select.select([self.fd], [], [], 0)[0]:
                chunk = os.read(self.fd, 4096)
                if not chunk:
                    raise Failure("%s: the helper ended" % what)
                self.text += chunk
            if b"\n" not in self.text:
                return None
            head, self.text = self.text.split(b"\n", 1)
            return [head.decode()]
        return wait_until(what, line, timeout)[0]


def run_cases(name, cases, run_case):
    """Runs every case (a tuple whose first item names it), then fails once, naming each case
    that failed, so that one run shows them all."""
    failures = []
    for case in cases:
        try:
            run_case(case)
        except Failure as failure:
            failures.append("%s: %s" % (case[0], failure))
    if failures:
        raise Failure("\n  ".join(failures))
    print("%s: ok, %d cases" % (name, len(cases)))


class PrivateDisplay:
    """An Xvfb of the test's own, which the test may kill as a dying server."""

    def __init__(self):
        self.server, self.name = start_xvfb("1024x768", die_with_parent=True)
        self.frozen = False

    def kill(self):
        self.server.kill()
        self.server.wait()

    def freeze(self):
        """Stops the server as SIGSTOP does: it holds its clients' connections and never
        answers."""
        self.frozen = True
        self.server.send_signal(signal.SIGSTOP)

    def stop(self):
        # A stopped server would take a SIGTERM only once it is continued.
        if self.frozen and self.server.poll() is None:
            self.server.send_signal(signal.SIGCONT)
        stop_process(self.server)


class Fenu:
    """The program on a display: DISPLAY, or display (a PrivateDisplay). extra_env adds to
    its environment (env, else the test's own); frontend is FENU_FRONTEND's value (x11: the
    window is found on an X display, even when the tests run inside a Wayland session), None
    for the program's own choice; closed lists the standard descriptors it starts without, ignored the
    signals it starts ignoring, as launchers leave them."""

    def __init__(self, program, workdir, name, take_focus=True, visible=True, display=None,
                 extra_env=None, closed=(), ignored=(), env=None, frontend="x11"):
        """Starts the program and waits for its window: shown, or only made (visible=False)."""
        os.makedirs(workdir, exist_ok=True)
        self.workdir = workdir
        self.log_path = os.path.join(workdir, name + ".midi.log")
        self.stderr_path = os.path.join(workdir, name + ".stderr")
        # A log left by an earlier run would pass for this run's until the program opens it.
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        self.read = 0
        self.env = dict(env or os.environ, FENU_MIDI_LOG=self.log_path, **(extra_env or {}))
        if frontend:
            self.env["FENU_FRONTEND"] = frontend
        else:
            self.env.pop("FENU_FRONTEND", None)
        if display:
            self.env["DISPLAY"] = display.name
        self.stderr = open(self.stderr_path, "w")

        def as_launched():
            for fd in closed:
                os.close(fd)
            for s in ignored:
                signal.signal(s, signal.SIG_IGN)

        self.process = subprocess.Popen([program], env=self.env, stderr=self.stderr,
                                        preexec_fn=as_launched if closed or ignored else None)
        try:
            search = ["--onlyvisible"] if visible else []
            self.window = wait_until("the Fenu window", lambda: self._find_window(search))
            if take_focus:
                self.focus()
        except BaseException:
            self.stop()  # the caller gets no object to stop
            raise

    def xdotool(self, *args):
        """xdotool on the program's own display."""
        return subprocess.run(("xdotool",) + args, check=True, capture_output=True, text=True,
                              env=self.env).stdout

    def _find_window(self, search):
        if self.process.poll() is not None:
            raise Failure("fenu ended at start with %d" % self.process.returncode)
        found = window_ids(*search, "--name", "^Fenu$", env=self.env)
        return str(found[0]) if found else None

    def focus(self, window=None):
        self.xdotool("windowfocus", "--sync", window or self.window)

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
            self.xdotool("key", "--clearmodifiers", str(k))

    def key_down(self, keycode):
        run("xdotool", "keydown", str(keycode))

    def key_up(self, keycode):
        run("xdotool", "keyup", str(keycode))

    def hold(self, keycode, watch_keys, repeats=5):
        """Holds the key until the X server has repeated it, as a key watcher
        (fenu_watch_keys, at watch_keys) counts, then lets it go."""
        watcher = KeyWatcher(watch_keys, self.env)
        try:
            self.key_down(keycode)
            watcher.presses(keycode, 1 + repeats)
        finally:
            self.key_up(keycode)
            watcher.stop()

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

    def settle(self, what):
        """Every call that the inputs so far caused, past the ones taken before: strikes the
        sentinel key and waits for its note, which comes after them all, and takes it too."""
        self.keys(SENTINEL_KEY)
        marker = [("short", note_on(SENTINEL_NOTE)), ("short", note_off(SENTINEL_NOTE))]

        def through_marker():
            calls = [(call, value) for _, call, value, _ in self.log()[self.read:]]
            for i in range(len(calls) - 1):
                if calls[i:i + 2] == marker:
                    return (calls[:i],)
            return None
        before = wait_until("the sentinel note after " + what, through_marker)[0]
        self.read += len(before) + 2
        return before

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

    def said(self):
        """What the program wrote on stderr, line by line."""
        with open(self.stderr_path) as f:
            return f.read().splitlines()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()


class KeyWatcher:
    """Every key press and release the X server delivers, to whichever client, as
    fenu_watch_keys (at program) reports them from the time it is made."""

    def __init__(self, program, env=None):
        self.process = subprocess.Popen([program], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)
        self.lines = Lines(self.process.stdout)
        try:
            if self.lines.next("the key watcher") != "watching":
                raise Failure("the key watcher did not start")
        except Failure:
            self.stop()
            raise

    def presses(self, keycode, count, what=None):
        """Waits for count presses of the key."""
        what = what or "%d presses of key %d" % (count, keycode)
        for _ in range(count):
            while self.lines.next(what) != "press %d" % keycode:
                pass

    def stop(self):
        self.process.kill()
        self.process.wait()


class OtherWindow:
    """Another client's top-level window (xmessage) that can take the focus."""

    def __init__(self, at="+0+0"):
        self.process = subprocess.Popen(["xmessage", "-geometry", at, "another window"],
                                        stderr=subprocess.DEVNULL)
        try:
            self.window = wait_until("the other window", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                capture_output=True, text=True).stdout.split())[-1]
        except BaseException:
            self.stop()  # the caller gets no object to stop
            raise

    def take_focus(self):
        run("xdotool", "windowfocus", "--sync", self.window)

    def stop(self):
        self.process.kill()
        self.process.wait()


def popup_windows():
    """The mapped override-redirect children of the root: the opened lists. The place
    and size come from the same look as the map state: a list may move between looks."""
    tree = run("xwininfo", "-root", "-children")
    found = []
    for wid in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M):
        attrs = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        if "Override Redirect State: yes" not in attrs or "Map State: IsViewable" not in attrs:
            continue
        x, y, w, h = (int(re.search(pattern + r":\s+(-?\d+)", attrs).group(1)) for pattern in (
            "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        # Openbox keeps a 1 x 1 window of its own off the screen.
        if w > 1:
            found.append((wid, w, h, x, y))
    return found


def colours(path):
    return int(run("convert", path, "-format", "%k", "info:").strip())


def _show(calls):
    return ", ".join("%s %08X" % (c, v) if v else c for c, v in calls)
