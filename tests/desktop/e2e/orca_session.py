"""Debian's Orca 43 on the test's X display (a private Xvfb, see ../with_xvfb.py) with a
window manager, a private session bus with Debian's accessibility bus and registry on it,
and no speech server: what Orca would say is read from its debug record, line by line as
Orca writes it (orca_launcher.py), each wait bounded and woken by the line itself.

Every process started here is stopped here by its own id: Orca with TERM then KILL (it
acts on TERM only when its loop next wakes), the registry, which the bus started and init
adopted, by the run's own runtime folder, also when the set-up fails.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from atspi_bus import AccessibilityBus, import_pyatspi
from atspi_bus import missing as bus_missing
from fenu_session import Failure, run, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
ORCA = "/usr/bin/orca"
SYSTEM_PYTHON = "/usr/bin/python3"
WAIT_S = 15
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(\[?\{.*\}\]?)?\s*$")
# Orca's last line for an event it has presented, or an input event it has handled.
DONE = re.compile(r"^(EVENT MANAGER: Finished|KEYBOARD EVENT PROCESSED|INPUT EVENT: done)")


def missing():
    """Why Orca cannot run here, or None."""
    if not os.access(ORCA, os.X_OK):
        return "Orca is not installed (orca)"
    for program in ("openbox", "xdotool"):
        if not shutil.which(program):
            return program + " is not installed"
    return bus_missing()


def other_orca():
    """The pid of an Orca already running on this machine: Orca refuses to run beside it."""
    found = subprocess.run(["pgrep", "-x", "orca"], capture_output=True, text=True).stdout.split()
    return found[0] if found else None



def pyatspi_or_why():
    """pyatspi, and why an Orca test cannot run here (None when it can)."""
    why = missing()
    pyatspi = import_pyatspi()[0]
    if not why and pyatspi is None:
        why = "python3-pyatspi is not installed"
    if not why and other_orca():
        why = "another Orca runs on this machine (pid %s), and Orca runs once" % other_orca()
    return pyatspi, why

def _stop(process, term_wait=2):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=term_wait)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _processes_of_runtime(folder):
    """The pids whose environment names this runtime folder (what the run's buses started)."""
    wanted = ("XDG_RUNTIME_DIR=" + folder).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if wanted in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


class Record:
    """Orca's debug record as it is written, every line kept; waits block on the pipe."""

    def __init__(self, stream, copy_path):
        self.fd = stream.fileno()
        self.pending = b""
        self.lines = []
        self.copy = open(copy_path, "w")

    def _read(self, deadline):
        left = max(0, deadline - time.monotonic())
        if not select.select([self.fd], [], [], left)[0]:
            return False
        chunk = os.read(self.fd, 65536)
        if not chunk:
            raise Failure("Orca ended (its record: %s)" % self.copy.name)
        self.pending += chunk
        *complete, self.pending = self.pending.split(b"\n")
        for line in complete:
            text = line.decode("utf-8", "replace")
            self.lines.append(text)
            self.copy.write(text + "\n")
        self.copy.flush()
        return True

    def mark(self):
        """Where the record is now; later reads start after it."""
        self.drain()
        return len(self.lines)

    def drain(self):
        while self._read(time.monotonic()):
            pass

    def wait(self, what, match, after=0, timeout=WAIT_S):
        """The first line after the mark that match accepts, its index and text."""
        deadline = time.monotonic() + timeout
        seen = after
        while True:
            for i in range(seen, len(self.lines)):
                if match(self.lines[i]):
                    return i, self.lines[i]
            seen = len(self.lines)
            if not self._read(deadline) and time.monotonic() >= deadline:
                raise Failure("timed out waiting for %s; Orca said %s" % (
                    what, self.speech(after) or "nothing"))

    def speech(self, after=0, until=None):
        """What Orca said between the two marks."""
        said = []
        for line in self.lines[after:until]:
            m = SPEECH.search(line)
            if m and m.group(1).strip():
                said.append(m.group(1).strip())
        return said

    def wait_speech(self, what, match, after=0, timeout=WAIT_S):
        """Waits until Orca says something that match accepts; the index of its line."""
        def spoken(line):
            m = SPEECH.search(line)
            return m is not None and match(m.group(1))
        return self.wait(what, spoken, after, timeout)[0]

    def close(self):
        self.copy.close()


class OrcaDesktop:
    """openbox (unless window_manager is false), the buses and Orca (unless orca is false:
    start_orca() starts it later) on DISPLAY, for one test; stop() ends all of it."""

    def __init__(self, workdir, window_manager=True, orca=True):
        self.workdir = workdir
        self.manager = self.orca = self.bus = self.record = self.orca_stderr = None
        self.runtime = tempfile.mkdtemp(prefix="fenu-orca-runtime-")
        try:
            self._start(window_manager)
            if orca:
                self.start_orca()
        except BaseException:
            self.stop()
            raise

    def _start(self, window_manager):
        if window_manager:
            self.manager = subprocess.Popen(["openbox", "--sm-disable"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run(
                "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        self.bus = AccessibilityBus(self.workdir)
        # The clients' library (pyatspi) finds the accessibility bus through this.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.env = dict(self.bus.env, XDG_RUNTIME_DIR=self.runtime)
        home = os.path.join(self.runtime, "home")
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "speech-dispatcher"))
        # No speech server: Orca says "SPEECH: Not available" and still records each utterance.
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
            f.write("DisableAutoSpawn\n")
        self.env.update(HOME=home, XDG_CONFIG_HOME=config,
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"))
        self.home = home

    def start_orca(self):
        home = self.home
        self.orca_env = dict(self.env)
        self.orca_stderr = open(os.path.join(self.workdir, "orca.stderr"), "a")
        self.orca = subprocess.Popen(
            [SYSTEM_PYTHON, os.path.join(HERE, "orca_launcher.py"), "/dev/stdout",
             "-u", os.path.join(home, "orca")], env=self.orca_env,
            stdout=subprocess.PIPE, stderr=self.orca_stderr)
        self.record = Record(self.orca.stdout, os.path.join(self.workdir, "orca-record.txt"))
        # Orca is ready once it has looked at the desktop's applications.
        self.record.wait("Orca to start", lambda line: "ORCA: Starting registry" in line)

    def stop_orca(self):
        _stop(self.orca)
        self.orca = None
        if self.orca_stderr:
            self.orca_stderr.close()
            self.orca_stderr = None
        if self.record:
            self.record.close()
            self.record = None

    def stop(self):
        self.stop_orca()
        if self.bus:
            self.bus.stop()
        # The registry, started by the accessibility bus and adopted by init, goes by the
        # run's own runtime folder.
        for pid in _processes_of_runtime(self.runtime):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        _stop(self.manager)
        shutil.rmtree(self.runtime, ignore_errors=True)
