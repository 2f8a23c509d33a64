"""Private sound servers for tests and benchmarks: PulseAudio, or PipeWire with WirePlumber
and pipewire-pulse, each with a null sink named "capture", in a runtime folder of the
caller's own (XDG_RUNTIME_DIR), so that runs beside each other never meet.

Every wait is bounded; every process started here is stopped here, by its own id.
"""
import os
import shutil
import signal
import subprocess
import tempfile

from fenu_session import Failure, accepts, stop_process, wait_until

RATE = 48000

# The null sink as a PipeWire object, so that it comes back when the server restarts.
NULL_SINK_CONF = """
context.objects = [
    { factory = adapter
      args = {
          factory.name = support.null-audio-sink
          node.name = "capture"
          node.description = "capture"
          media.class = "Audio/Sink"
          audio.position = [ FL FR ]
          audio.rate = %d
          object.linger = true
          monitor.channel-volumes = true
      }
    }
]
""" % RATE

# No bluetooth monitor: it brings in the logind plugin, and where there is no logind (a
# container or chroot), WirePlumber leaves PipeWire right after loading it, so that no
# default sink is ever set. A null sink needs no bluetooth. The file runs after the
# system's 50-bluez-config.lua, which sets the flag, and before 90-enable-all.lua.
NO_BLUETOOTH_LUA = "bluez_monitor.enabled = false\n"


class Servers:
    """One private sound server setup. kind: "pulseaudio" or "pipewire"."""

    def __init__(self, kind, runtime=None, configs=None):
        """configs: more configuration files, by name under XDG_CONFIG_HOME, and their text."""
        self.kind = kind
        self.runtime = runtime or tempfile.mkdtemp(prefix="fenu-%s-" % kind)
        self.owns_runtime = runtime is None
        self.processes = {}
        self.logs = {}
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime,
                        XDG_CONFIG_HOME=os.path.join(self.runtime, "config"),
                        XDG_STATE_HOME=os.path.join(self.runtime, "state"),
                        PIPEWIRE_RUNTIME_DIR=self.runtime)
        self.env.pop("PULSE_SERVER", None)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.pulse_socket = os.path.join(self.runtime, "pulse", "native")
        try:
            if kind == "pipewire":
                self._write_config("pipewire/pipewire.conf.d/fenu-null-sink.conf",
                                   NULL_SINK_CONF)
                self._write_config("wireplumber/bluetooth.lua.d/80-fenu-no-bluetooth.lua",
                                   NO_BLUETOOTH_LUA)
                for name, text in (configs or {}).items():
                    self._write_config(name, text)
                self._start_dbus()
                self.start_pipewire()
            elif kind == "pulseaudio":
                self.start_pulseaudio()
            else:
                raise Failure("no such sound server: " + kind)
        except BaseException:
            # The caller gets no object to stop: what was started so far ends here.
            self.stop()
            raise

    def _write_config(self, name, text):
        path = os.path.join(self.env["XDG_CONFIG_HOME"], name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    # ---- starting ----

    def _spawn(self, name, args):
        log = open(os.path.join(self.runtime, name + ".log"), "w")
        self.logs[name] = log
        self.processes[name] = subprocess.Popen(args, env=self.env, stdout=log, stderr=log,
                                                stdin=subprocess.DEVNULL)

    def _start_dbus(self):
        read_end, write_end = os.pipe()
        self.processes["dbus"] = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             "--print-address=%d" % write_end, "--address=unix:path=%s/bus" % self.runtime],
            pass_fds=(write_end,), env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            address = f.readline().strip()
        if not address:
            raise Failure("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_pipewire(self):
        """PipeWire, then WirePlumber and pipewire-pulse once its socket is there; returns
        when the null sink is the default and the PulseAudio socket answers."""
        self._spawn("pipewire", ["pipewire"])
        socket = os.path.join(self.runtime, "pipewire-0")
        wait_until("pipewire", lambda: self._alive("pipewire") and accepts(socket))
        self._spawn("wireplumber", ["wireplumber"])
        self._spawn("pipewire-pulse", ["pipewire-pulse"])
        wait_until("pipewire-pulse", lambda: self._alive("pipewire-pulse")
                   and accepts(self.pulse_socket))
        wait_until("the null sink as default", lambda: self.pactl_quiet(
            "get-default-sink") == "capture")

    def start_pulseaudio(self):
        self._spawn("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "--use-pid-file=no", "--system=no", "--realtime=yes", "--high-priority=yes",
            "-L", "module-native-protocol-unix auth-anonymous=1",
            "-L", "module-null-sink sink_name=capture rate=%d" % RATE,
            "-L", "module-always-sink"])
        wait_until("pulseaudio", lambda: self._alive("pulseaudio")
                   and accepts(self.pulse_socket))

    def _alive(self, name):
        process = self.processes[name]
        if process.poll() is not None:
            raise Failure("%s ended with %d" % (name, process.returncode))
        return True

    # ---- asking ----

    def pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=self.env, check=True,
                              capture_output=True, text=True, timeout=10).stdout

    def pactl_quiet(self, *args):
        done = subprocess.run(["pactl"] + list(args), env=self.env, capture_output=True,
                              text=True, timeout=10)
        return done.stdout.strip() if done.returncode == 0 else None

    def pw_dump(self):
        return subprocess.run(["pw-dump"], env=self.env, check=True, capture_output=True,
                              text=True, timeout=10).stdout

    # ---- faults ----

    def restart_pipewire(self):
        """As `systemctl --user restart pipewire` does: PipeWire and what is bound to it
        (WirePlumber, pipewire-pulse) stop, and start again."""
        for name in ("pipewire-pulse", "wireplumber", "pipewire"):
            self._stop(name)
        self.start_pipewire()

    def freeze(self):
        for process in self.server_processes():
            process.send_signal(signal.SIGSTOP)

    def thaw(self):
        for process in self.server_processes():
            process.send_signal(signal.SIGCONT)

    def server_processes(self):
        names = ["pipewire", "wireplumber", "pipewire-pulse"] if self.kind == "pipewire" \
            else ["pulseaudio"]
        return [self.processes[n] for n in names if n in self.processes]

    # ---- end ----

    def _stop(self, name):
        process = self.processes.pop(name, None)
        if process and process.poll() is None:
            process.send_signal(signal.SIGCONT)  # a frozen server cannot hear the terminate
            stop_process(process)
        log = self.logs.pop(name, None)
        if log:
            log.close()

    def stop(self):
        for name in list(self.processes):
            if name != "dbus":
                self._stop(name)
        self._stop("dbus")
        if self.owns_runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
