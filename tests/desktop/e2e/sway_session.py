"""A headless sway for the tests, in a runtime folder of its own: the output HEADLESS-1 of
1280 x 800 at scale 2, the JIS keyboard, no input device of its own (a virtual one comes
from xwayland_session.VirtualInput), with XWayland or without.

Without XWayland its clients get sway's own variables and nothing else, so that a client
that reaches for X11 finds none; with XWayland (forced, and the focus left where it is put)
they get this process's environment with sway's WAYLAND_DISPLAY, DISPLAY and SWAYSOCK.

sway refuses to run as root: see xwayland_session.run_as_test_user. A sway that cannot
start here raises Skip; every process started here is stopped here, by its own id.
"""
import json
import os
import shutil
import subprocess
import tempfile

from fenu_session import Failure, wait_until
from wayland_session import Compositor, Skip, wait_started


class Sway(Compositor):
    def __init__(self, workdir, xwayland):
        programs = ("sway", "swaymsg", "Xwayland") if xwayland else ("sway",)
        for program in programs:
            if not shutil.which(program):
                # The XWayland suite is what scripts/setup.sh installs sway for.
                if xwayland:
                    raise Failure(program + " is missing: run scripts/setup.sh")
                raise Skip(program + " is not installed")
        os.makedirs(workdir, exist_ok=True)
        self.runtime = tempfile.mkdtemp(prefix="fenu-sway-")
        os.chmod(self.runtime, 0o700)
        self.log_path = os.path.join(workdir, "sway.log")
        env_file = os.path.join(self.runtime, "session.env")
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write(("xwayland force\n" if xwayland else "") +
                    "output HEADLESS-1 resolution 1280x800 scale 2\n"
                    "input type:keyboard {\n  xkb_layout jp\n  xkb_model jp106\n}\n" +
                    ("focus_follows_mouse no\n" if xwayland else "") +
                    # The environment sway gives its clients, once it is up.
                    "exec env > %s.part && mv %s.part %s\n" % (env_file, env_file, env_file))
        if xwayland:
            base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        else:
            base = {"HOME": self.runtime, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        base["XDG_RUNTIME_DIR"] = self.runtime
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            ["sway", "-c", config], env=dict(base, WLR_BACKENDS="headless",
                                             WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"),
            stdout=self.log, stderr=subprocess.STDOUT)
        self.env = None
        try:
            wait_started(self.process, "sway", lambda: os.path.exists(env_file), self.log_path)
            with open(env_file) as f:
                given = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
            wanted = ("WAYLAND_DISPLAY", "SWAYSOCK") + (("DISPLAY",) if xwayland else ())
            self.env = dict(base, **{k: given[k] for k in wanted if k in given})
            if xwayland:
                if "DISPLAY" not in self.env:
                    raise Skip("sway started without XWayland (see %s)" % self.log_path)
                # XWayland is up when an X client gets in.
                wait_until("XWayland", lambda: subprocess.run(
                    ["xdotool", "getmouselocation"], env=self.env,
                    capture_output=True).returncode == 0)
        except BaseException:
            self.stop()
            raise

    def run(self, *command):
        """The command's output, run as sway's client."""
        return subprocess.run(command, env=self.env, check=True, capture_output=True).stdout

    def msg(self, *args):
        return subprocess.run(["swaymsg"] + list(args), env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def fenu_window(self):
        """sway's node of Fenu's window, or None."""
        def walk(node):
            if node.get("app_id") == "fenu" and node.get("visible"):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(json.loads(self.run("swaymsg", "-t", "get_tree")))
