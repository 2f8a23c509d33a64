"""A compositor that offers fractional scales (wp_fractional_scale_manager_v1 with
wp_viewporter): KWin nested in the test's private Xvfb (DISPLAY, see ../with_xvfb.py)
through its X11 windowed backend, one output of 1000 x 700 logical units at the scale
asked for, shown in the Xvfb at device pixels from the root's top left. xdotool's input on
the Xvfb reaches KWin's clients.

The installed binary carries a file capability that exec refuses in a container, so a
copy of it in the test's own folder runs; it gets a private runtime folder, HOME and
configuration, so that it reads and writes no user's settings. It offers xdg-decoration:
the frame is the compositor's.

Every wait is bounded; every process started here is stopped here, by its own id.
"""
import os
import shutil
import subprocess
import tempfile

from fenu_session import Failure, wait_until
from wayland_session import FACE, Skip, WaylandFenu, Weston
from with_xvfb import stop_process

START_S = 30
KWIN = "/usr/bin/kwin_wayland"


class KWin(Weston):
    """KWin at a fractional scale; the screenshot and pixel calls are weston's (the Xvfb's
    root)."""

    def __init__(self, workdir, scale=1.5, outputs=1):
        if not os.path.exists(KWIN):
            raise Skip("kwin_wayland is not installed")
        self.scale = scale
        os.makedirs(workdir, exist_ok=True)
        self.runtime = tempfile.mkdtemp(prefix="fenu-kwin-")
        os.chmod(self.runtime, 0o700)
        home = os.path.join(self.runtime, "home")
        os.makedirs(home)
        binary = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy(KWIN, binary)
        self.socket = "wayland-fenu"
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        server_env = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                          XDG_CACHE_HOME=os.path.join(home, ".cache"),
                          KWIN_COMPOSE="Q", QT_QPA_PLATFORM="offscreen")
        server_env.pop("WAYLAND_DISPLAY")
        self.log_path = os.path.join(workdir, "kwin.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [binary, "--x11-display", os.environ["DISPLAY"], "--socket", self.socket,
             "--scale", str(scale), "--width", "1000", "--height", "700",
             "--output-count", str(outputs), "--no-lockscreen"],
            env=server_env, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self._wait_ready()
        except BaseException:
            self.stop()
            raise

    def _wait_ready(self):
        self._wait_socket("kwin", START_S)
        # Its window on the Xvfb shows the output, black until a client draws.
        wait_until("kwin's output window", lambda: b"KDE Wayland Compositor" in
                   subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True).stdout,
                   timeout=START_S)


class KWinFenu(WaylandFenu):
    """The program as KWin's client; coordinates are the Xvfb's, the output's device
    pixels."""

    def px(self, at96):
        return int(round(at96 * self.weston.scale))

    def _find_window(self, search):
        if self.process.poll() is not None:
            raise Failure("fenu ended at start with %d" % self.process.returncode)
        area = self.weston.screenshot().find_area(FACE, self.px(150))
        if not area or area[3] < self.px(80):
            return None
        self.area = area
        return "wayland"
