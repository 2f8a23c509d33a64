"""A private session bus with Debian's accessibility bus on it (at-spi-bus-launcher, which
starts the accessibility bus's daemon and at-spi2-registryd), for one test.

Each daemon runs in a process group of its own, which stop() ends whole: whatever the
buses started for the occasion goes with them. Every wait is bounded.

The test's own side of the bus is here too: pyatspi, and the events it hears as a screen
reader does.
"""
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

from fenu_session import wait_until

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
WAIT_S = 10


def missing():
    """Why the accessibility bus cannot run here, or None."""
    for program in ("dbus-daemon", "dbus-send"):
        if not shutil.which(program):
            return program + " is not installed (dbus-daemon, dbus-bin)"
    if not os.access(LAUNCHER, os.X_OK):
        return LAUNCHER + " is not installed (at-spi2-core)"
    return None


def import_pyatspi():
    try:
        import gi  # noqa: F401
        import pyatspi
        from gi.repository import GLib
        return pyatspi, GLib
    except ImportError as error:
        return None, str(error)


class Events:
    """Every event of the kinds a screen reader follows, as (type, source role, source
    index in parent, detail1, any_data), collected while the GLib context is pumped."""

    KINDS = ("object:state-changed", "object:selection-changed", "object:property-change",
             "object:children-changed", "focus:", "window:activate", "window:deactivate")

    def __init__(self, pyatspi, glib):
        self.pyatspi, self.context = pyatspi, glib.MainContext.default()
        self.seen = []
        pyatspi.Registry.registerEventListener(self._take, *self.KINDS)

    def _take(self, event):
        try:
            source = event.source
            self.seen.append((event.type, source.getRoleName(), source.getIndexInParent(),
                              event.detail1, event.any_data))
        except Exception as error:  # a source gone stale before it was looked at
            self.seen.append((event.type, "stale", -1, 0, str(error)))

    def pump(self):
        while self.context.iteration(False):
            pass

    def clear(self):
        self.pump()
        self.seen = []

    def wait(self, what, match):
        """The first event matching, pumping until it comes or the bound ends."""
        def found():
            self.pump()
            return [e for e in self.seen if match(e)]
        return wait_until(what + " (events seen: %s)" % self.seen[-8:], found)[0]

    def stop(self):
        self.pyatspi.Registry.deregisterEventListener(self._take, *self.KINDS)


def pyatspi_or_why():
    """pyatspi and GLib, and why a test of the bus cannot run here (None when it can)."""
    why = missing()
    pyatspi, glib = import_pyatspi()
    if pyatspi is None:
        why = why or "python3-pyatspi is not installed (%s)" % glib
    return pyatspi, glib, why


def _stop_group(process):
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            process.wait()
    # The group outlives its leader while the leader's children live.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class AccessibilityBus:
    def __init__(self, workdir, start_registry=True):
        """start_registry False leaves the registry to be started by the first call to it,
        as on a fresh desktop bus."""
        self.start_registry = start_registry
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="fenu-atspi-")
        self.log = open(os.path.join(workdir, "atspi-buses.log"), "w")
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        self.address = "unix:path=" + os.path.join(self.folder, "bus")
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        # The daemon prints its address once it accepts connections; the socket file is
        # there a moment before, when a connection is still refused.
        read_end, write_end = os.pipe()
        try:
            self.processes.append(subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--address=" + self.address,
                 "--print-address=%d" % write_end], env=self.env, stdout=self.log,
                stderr=self.log, start_new_session=True, pass_fds=(write_end,)))
        finally:
            os.close(write_end)
        with os.fdopen(read_end) as ready:
            self._wait("the session bus", lambda: select.select([ready], [], [], 0)[0])
            if not ready.readline():
                raise RuntimeError("the session bus: dbus-daemon printed no address")
        self._spawn([LAUNCHER, "--launch-immediately"])
        self._wait("the accessibility bus", self._registry_ready)

    def _spawn(self, command):
        self.processes.append(subprocess.Popen(command, env=self.env, stdout=self.log,
                                               stderr=self.log, start_new_session=True))

    def _wait(self, what, condition):
        deadline = time.monotonic() + WAIT_S
        while not condition():
            for p in self.processes:
                if p.poll() is not None:
                    raise RuntimeError("%s: %s ended with %d" % (what, p.args[0], p.returncode))
            if time.monotonic() > deadline:
                raise RuntimeError("timed out waiting for " + what)
            time.sleep(0.02)

    def _name_owned(self, name):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
            env=self.env, capture_output=True, text=True, timeout=WAIT_S)
        return "boolean true" in result.stdout

    def _registry_ready(self):
        # The launcher owns org.a11y.Bus once its bus runs; asking it before would start a
        # second launcher by activation.
        if not self._name_owned("org.a11y.Bus"):
            return False
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True,
            timeout=WAIT_S).stdout
        if '"' not in reply:
            return False
        self.a11y_address = reply.split('"')[1]
        if not self.start_registry:
            return True
        # The registry starts on the accessibility bus by activation: ask for it by name.
        result = subprocess.run(
            ["dbus-send", "--bus=" + self.a11y_address, "--print-reply",
             "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
             "org.freedesktop.DBus.Properties.Get", "string:org.a11y.atspi.Accessible",
             "string:ChildCount"], env=self.env, capture_output=True, text=True,
            timeout=WAIT_S)
        return "int32" in result.stdout

    def accessibility_daemon(self):
        """The pid of the accessibility bus's daemon, the launcher's child."""
        launcher = self.processes[1].pid
        children = []
        for task in os.listdir("/proc/%d/task" % launcher):
            with open("/proc/%d/task/%s/children" % (launcher, task)) as f:
                children += [int(c) for c in f.read().split()]
        for child in children:
            with open("/proc/%d/comm" % child) as f:
                if f.read().strip().startswith("dbus-"):
                    return child
        raise RuntimeError("no accessibility bus daemon under the launcher")

    def registry_pid(self):
        """The pid of at-spi2-registryd in the launcher's session, or None."""
        session = os.getsid(self.processes[1].pid)
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
                # "pid (comm) state ...": an ended registry not yet reaped is no registry.
                comm, state = stat[stat.index("(") + 1:stat.rindex(")")], stat.split(")")[-1].split()[0]
                if comm.startswith("at-spi2-regist") and state != "Z" and \
                        os.getsid(int(entry)) == session:
                    return int(entry)
            except (OSError, ProcessLookupError):
                continue
        return None

    def registered_applications(self):
        """The registry's children as it answers now (asking starts it if it is not running)."""
        result = subprocess.run(
            ["dbus-send", "--bus=" + self.a11y_address, "--print-reply",
             "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
             "org.a11y.atspi.Accessible.GetChildren"], env=self.env, capture_output=True,
            text=True, timeout=WAIT_S)
        return result.stdout.count("object path")

    def stop(self):
        for p in reversed(self.processes):
            _stop_group(p)
        self.processes = []
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def find_fenu(pyatspi):
    """Fenu's application among those the registry lists, once it has registered."""
    desktop = pyatspi.Registry.getDesktop(0)

    def look():
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Fenu":
                return app
        return None
    return wait_until("Fenu among the desktop's applications", look)
