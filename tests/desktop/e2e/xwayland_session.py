"""What the tests under sway (sway_session.py) share beyond sway itself: a virtual keyboard
and pointer (fenu_wayland_input), a native Wayland client beside Fenu, and the unprivileged
user the tests run as.

sway refuses to run as root, and its XWayland refuses clients of another user: a test
run as root goes on as an unprivileged user of its own (run_as_test_user), and every
process it starts runs as that user. Every process started here is stopped here, by its
own id; what cannot run here makes the test skip (exit 77) with one line.
"""
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile

from fenu_session import Failure, Lines, stop_process, wait_until

TEST_USER = "fenu-test"
SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


def _test_user():
    try:
        return pwd.getpwnam(TEST_USER)
    except KeyError:
        made = subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                               "/usr/sbin/nologin", TEST_USER], capture_output=True, text=True)
        # Another test may have made it meanwhile.
        try:
            return pwd.getpwnam(TEST_USER)
        except KeyError:
            skip("no unprivileged user to run the compositor: " + made.stderr.strip())


def _stage(path, stage, name):
    """A copy of the file path in stage, for a user who may not reach the original."""
    copy = os.path.join(stage, name)
    shutil.copy2(path, copy)
    return copy


def run_as_test_user(workdir):
    """As root, runs this script again as TEST_USER (made if missing) with the same
    arguments, and exits with its status. The checkout may lie where that user cannot
    read (root's home, as in a container): the run uses copies of the scripts, the files
    named on the command line and the leak suppressions in a folder of its own, and its
    workdir is copied back here when it ends. Any other user goes on as it is."""
    os.makedirs(workdir, exist_ok=True)
    if os.getuid() != 0:
        return
    user = _test_user()
    stage = tempfile.mkdtemp(prefix="fenu-wayland-stage-")
    try:
        # The scripts with the folder above them, whose helpers they import.
        here = os.path.dirname(os.path.abspath(sys.argv[0]))
        shutil.copytree(os.path.dirname(here), os.path.join(stage, "desktop"),
                        ignore=shutil.ignore_patterns("__pycache__", "*.cpp", "*.txt"))
        scripts = os.path.join(stage, "desktop", os.path.basename(here))
        runs = os.path.join(stage, "runs")
        os.makedirs(runs)
        argv = [os.path.join(scripts, os.path.basename(sys.argv[0]))]
        for i, arg in enumerate(sys.argv[1:]):
            if os.path.abspath(arg) == os.path.abspath(workdir):
                argv.append(runs)
            elif os.path.isfile(arg):
                argv.append(_stage(arg, stage, "arg%d-%s" % (i, os.path.basename(arg))))
            else:
                argv.append(arg)
        env = {k: v for k, v in os.environ.items() if k not in ("XDG_RUNTIME_DIR", "DISPLAY",
                                                                "WAYLAND_DISPLAY", "HOME")}
        env["HOME"] = runs
        suppressions = re.search(r"suppressions=([^:]+)", env.get("LSAN_OPTIONS", ""))
        if suppressions and os.path.isfile(suppressions.group(1)):
            copy = _stage(suppressions.group(1), stage, "lsan.supp")
            env["LSAN_OPTIONS"] = env["LSAN_OPTIONS"].replace(suppressions.group(1), copy)
        for folder, _, files in os.walk(stage):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                os.chown(name, user.pw_uid, user.pw_gid)
        status = subprocess.call(["setpriv", "--reuid", str(user.pw_uid), "--regid",
                                  str(user.pw_gid), "--init-groups", sys.executable] + argv,
                                 env=env)
        shutil.copytree(runs, workdir, dirs_exist_ok=True)
    finally:
        shutil.rmtree(stage, ignore_errors=True)
    sys.exit(status)


class VirtualInput:
    """A virtual keyboard (a physical jp106 keymap) and pointer on the compositor's seat."""

    def __init__(self, helper, env, model="jp106", layout="jp"):
        self.process = subprocess.Popen([helper, model, layout], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = Lines(self.process.stdout)
        try:
            if self.lines.next("the virtual input devices") != "ready":
                raise Failure("the virtual input helper did not start")
        except Failure:
            self.stop()
            raise Failure("virtual input: " + self.process.stderr.read().decode().strip())

    def send(self, *commands):
        for command in commands:
            self.process.stdin.write((command + "\n").encode())
            self.process.stdin.flush()
            if self.lines.next(command) != "ok":
                raise Failure("virtual input did not take: " + command)

    def key(self, keycode, down):
        """By X keycode, as the rest of the tests name keys."""
        self.send("key %d %d" % (keycode - 8, 1 if down else 0))

    def tap(self, keycode):
        self.key(keycode, True)
        self.key(keycode, False)

    def jump(self, x, y, width, height):
        self.send("abs %d %d %d %d" % (x, y, width, height))

    def click(self, down=True, up=True):
        if down:
            self.send("button 272 1")
        if up:
            self.send("button 272 0")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class NativeWindow:
    """A native Wayland client's window (weston's flower), which can take the focus."""

    def __init__(self, sway):
        if not shutil.which("weston-flower"):
            raise Failure("weston-flower is missing: run scripts/setup.sh")
        self.sway = sway
        self.process = subprocess.Popen(["weston-flower"], env=sway.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until("the native window", lambda: self.pid_in_tree())
        except Failure:
            self.stop()
            raise

    def pid_in_tree(self):
        return ('"pid": %d,' % self.process.pid) in self.sway.msg("-t", "get_tree")

    def take_focus(self):
        self.sway.msg("[pid=%d] focus" % self.process.pid)

    def stop(self):
        stop_process(self.process)
