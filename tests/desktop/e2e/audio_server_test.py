#!/usr/bin/env python3
"""The built-in synth's audio through the sound servers a desktop runs, each private to
this test: which route plays when a server is missing or does not play, the line that says
why none did, what the stream tells the server about itself, a key held as soon as the
window shows, following the default output, playing again after the server restarts, and
quitting (and playing keys) while the server is frozen.

usage: audio_server_test.py path/to/fenu build/folder [case ...]
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from capture import FRAME_BYTES, RATE, Capture
from fenu_session import (Failure, Fenu, accepts, popup_windows, program_change, set_layout,
                          stop_process, wait_until)
from sound_servers import Servers

D = 40  # the key D: middle C
IDENTITY = {"application.name": "Fenu", "application.icon_name": "fenu", "media.role": "music"}


class Case:
    """A Fenu with its own folder, MIDI log and audio report, on the given servers."""

    def __init__(self, program, workdir, name, servers=None, env=None, capture_first=False,
                 extra=None):
        """capture_first: the recording runs before the program starts; extra: more of the
        program's environment."""
        self.folder = tempfile.mkdtemp(prefix="fenu-audio-", dir=workdir)
        self.servers = servers
        base = dict(servers.env if servers else env, **(extra or {}))
        self.report_path = os.path.join(self.folder, "audio.report")
        base["FENU_AUDIO_REPORT"] = self.report_path
        self.capture = None
        if capture_first:
            self.capture = Capture(servers, os.path.join(self.folder, "capture.s16"))
        try:
            self.fenu = Fenu(program, self.folder, name, env=base)
        except BaseException:
            if self.capture:
                self.capture.stop()
            raise

    def report(self):
        with open(self.report_path) as f:
            return dict(line.split(" ", 1) for line in f.read().splitlines())

    def stderr_lines(self):
        with open(self.fenu.stderr_path) as f:
            return f.read().splitlines()

    def whole_stderr_lines(self):
        """The lines on stderr once the last is whole, else None."""
        with open(self.fenu.stderr_path) as f:
            text = f.read()
        return text.splitlines() if text.endswith("\n") else None

    def sink_input(self):
        """The properties of Fenu's stream as the server lists it, or None."""
        listing = self.servers.pactl_quiet("list", "sink-inputs") or ""
        for block in listing.split("Sink Input #")[1:]:
            props = dict((k.strip(), v.strip().strip('"')) for k, v in
                         (l.split(" = ", 1) for l in block.splitlines() if " = " in l))
            if props.get("application.name") == "Fenu":
                return props
        return None

    def hear_key(self, what):
        """Holds D until the capture hears it."""
        if not self.capture:
            self.capture = Capture(self.servers, os.path.join(self.folder, "capture.s16"))
        offset = self.capture.size()
        self.fenu.key_down(D)
        try:
            self.capture.wait_heard(what, offset)
        finally:
            self.fenu.key_up(D)

    def quit(self, what):
        self.fenu.skip_all()
        self.fenu.keys("Escape")
        self.fenu.expect_closed(what)

    def close(self):
        if self.capture:
            self.capture.stop()
        self.fenu.stop()


def native_pipewire_node(servers):
    """Fenu's node as PipeWire lists it, and whether its client speaks PipeWire's own protocol."""
    objects = json.loads(servers.pw_dump())
    clients = {o["id"]: o["info"]["props"] for o in objects if o["type"].endswith(":Client")}
    for o in objects:
        props = o.get("info", {}).get("props", {})
        if o["type"].endswith(":Node") and props.get("application.name") == "Fenu":
            client = clients.get(props.get("client.id"), {})
            return props, client.get("client.api") != "pipewire-pulse"
    return None, False


# ---- cases ----

def route_when(program, workdir, kind):
    """With PipeWire the stream is PipeWire's own; with PulseAudio only, PulseAudio's; the
    stream names itself; the key is heard."""
    servers = Servers(kind)
    case = None
    try:
        case = Case(program, workdir, "route-" + kind, servers)
        props = wait_until("Fenu's stream on the server", case.sink_input)
        for key, value in IDENTITY.items():
            if props.get(key) != value:
                raise Failure("%s: %s is %r, not %r" % (kind, key, props.get(key), value))
        if kind == "pipewire":
            node, native = native_pipewire_node(servers)
            if not node or not native:
                raise Failure("no native PipeWire node for Fenu: %s" % node)
        case.hear_key("the key through " + kind)
        case.quit("quit on " + kind)
        route = case.report()["route"]
        if route != kind:
            raise Failure("route %s on %s" % (route, kind))
        if case.stderr_lines():
            raise Failure("stderr: %s" % case.stderr_lines())
    finally:
        if case:
            case.close()
        servers.stop()


def empty_runtime():
    """A runtime folder of no server, and an environment that looks for servers there."""
    runtime = tempfile.mkdtemp(prefix="fenu-noserver-")
    env = {k: v for k, v in os.environ.items()
           if k not in ("PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(XDG_RUNTIME_DIR=runtime, PIPEWIRE_RUNTIME_DIR=runtime, HOME=runtime)
    return runtime, env


def check_line(line):
    """The one line about sound names each route, in the order they are tried."""
    places = [line.find(name + ":") for name in ("pipewire", "pulseaudio", "alsa", "jack")]
    if "no audio output" not in line or -1 in places or places != sorted(places):
        raise Failure("routes not named in order: %s" % line)


def route_without_servers(program, workdir):
    """No server at all: one line names each route in order, and the program plays silent."""
    if os.path.exists("/dev/snd"):
        print("skipped: a sound card is present")
        return
    runtime, env = empty_runtime()
    case = None
    try:
        case = Case(program, workdir, "route-none", env=env)
        case.fenu.skip_all()
        case.fenu.keys(D)
        case.fenu.expect("a key with no server", [("short", 0x7F3C90), ("short", 0x3C90)])
        case.quit("quit with no server")
        said = case.stderr_lines()
        if len(said) != 1:
            raise Failure("stderr: %s" % said)
        check_line(said[0])
        if case.report()["route"] != "none":
            raise Failure("report: %s" % case.report())
    finally:
        if case:
            case.close()
        shutil.rmtree(runtime, ignore_errors=True)


class BarePipeWire:
    """PipeWire alone, with no session manager (as a socket-activated PipeWire on a
    PulseAudio desktop): it takes a stream, and nothing ever links it to an output."""

    def __init__(self, env, runtime):
        self.log = open(os.path.join(runtime, "bare-pipewire.log"), "w")
        self.process = subprocess.Popen(["pipewire"], env=env, stdout=self.log,
                                        stderr=self.log, stdin=subprocess.DEVNULL)
        socket_path = os.path.join(runtime, "pipewire-0")

        def up():
            if self.process.poll() is not None:
                raise Failure("pipewire ended with %d" % self.process.returncode)
            return accepts(socket_path)
        try:
            wait_until("pipewire alone", up)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        stop_process(self.process)
        self.log.close()


class ClosingSocket:
    """A server's socket that takes each connection, answers nothing, and closes it a
    second later."""

    def __init__(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.listener.settimeout(0.05)
        self.open = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.done.is_set():
            try:
                self.open.append((time.monotonic(), self.listener.accept()[0]))
            except socket.timeout:
                pass
            while self.open and time.monotonic() - self.open[0][0] >= 1.0:
                self.open.pop(0)[1].close()

    def stop(self):
        self.done.set()
        self.thread.join()
        for _, connection in self.open:
            connection.close()
        self.listener.close()


# What answers on the desktop, the route that then fails, and a word its reason holds
# (None where two reasons may come first).
FAILING_ROUTES = [
    ("pipewire-alone", lambda env, runtime: BarePipeWire(env, runtime), "pipewire", "linked"),
    ("closing-pulse-socket",
     lambda env, runtime: ClosingSocket(os.path.join(runtime, "pulse", "native")),
     "pulseaudio", "Connection terminated"),
    ("closing-pipewire-socket",
     lambda env, runtime: ClosingSocket(os.path.join(runtime, "pipewire-0")), "pipewire", None),
]


def line_when_all_fail(program, workdir):
    """A server that takes the stream and never plays it, or a socket that answers nothing
    and closes after a second: the first round outlasts the start's wait, and when it ends
    with no route the one line names each route and why, late as it comes."""
    if os.path.exists("/dev/snd"):
        print("skipped: a sound card is present")
        return
    failures = []
    for name, start, route, reason in FAILING_ROUTES:
        runtime, env = empty_runtime()
        server = case = None
        try:
            server = start(env, runtime)
            case = Case(program, workdir, "line-" + name, env=env)
            said = wait_until("the line about sound", case.whole_stderr_lines)
            check_line(said[0])
            why = said[0].split(route + ": ", 1)[1].split(";")[0]
            if reason and reason not in why:
                raise Failure("%s's reason is %r" % (route, why))
            case.quit("quit after the line")
            if len(case.stderr_lines()) != 1:
                raise Failure("stderr: %s" % case.stderr_lines())
        except Failure as failure:
            failures.append("%s: %s" % (name, failure))
        finally:
            if case:
                case.close()
            if server:
                server.stop()
            shutil.rmtree(runtime, ignore_errors=True)
    if failures:
        raise Failure("\n  ".join(failures))


def unlinked_pipewire(program, workdir):
    """PipeWire without a session manager beside PulseAudio: PipeWire takes the stream and
    never links it, which counts as that route failing; PulseAudio plays, saying nothing."""
    servers = Servers("pulseaudio")
    pipewire = case = None
    try:
        pipewire = BarePipeWire(servers.env, servers.runtime)
        case = Case(program, workdir, "unlinked-pipewire", servers)
        wait_until("Fenu's stream on PulseAudio", case.sink_input)
        case.hear_key("the key through PulseAudio")
        case.quit("quit on PulseAudio")
        if case.report()["route"] != "pulseaudio":
            raise Failure("report: %s" % case.report())
        if case.stderr_lines():
            raise Failure("stderr: %s" % case.stderr_lines())
    finally:
        if case:
            case.close()
        if pipewire:
            pipewire.stop()
        servers.stop()


# A route's library missing: where the program looks, a file of that name that is no
# library; the servers there, and what then plays, or the word the one line gives.
MISSING_LIBRARY = [
    # (library shadowed, servers, route that plays, None) or (..., None, (route, its reason))
    ("libpipewire-0.3.so.0", "pipewire", "pulseaudio", None),
    ("libpipewire-0.3.so.0", None, None, ("pipewire", "libpipewire-0.3.so.0: file too short")),
]


def missing_library(program, workdir):
    """A route whose library cannot be loaded is that route failing: the next route plays
    (on a PipeWire desktop, PulseAudio through PipeWire's server) and nothing is said; with
    no route at all, the one line gives the loader's reason for that route."""
    failures = []
    for library, kind, route, words in MISSING_LIBRARY:
        shadow = tempfile.mkdtemp(prefix="fenu-shadow-", dir=workdir)
        with open(os.path.join(shadow, library), "w") as f:
            f.write("not a library\n")
        servers = Servers(kind) if kind else None
        runtime, env = (None, None) if kind else empty_runtime()
        case = None
        label = "%s shadowed, %s" % (library, kind or "no server")
        try:
            case = Case(program, workdir, "missing-" + (kind or "none"), servers, env=env,
                        extra={"LD_LIBRARY_PATH": shadow})
            if route:
                wait_until("Fenu's stream on " + kind, case.sink_input)
                case.hear_key("the key with " + label)
            case.quit("quit with " + label)
            said = case.stderr_lines()
            played = case.report()["route"]
            if route and (played != route or said):
                failures.append("%s: route %s, stderr %s" % (label, played, said))
            if words:
                failed, reason = words
                why = said[0].split(failed + ": ", 1)[-1].split(";")[0] if len(said) == 1 else ""
                if played != "none" or not why.endswith(reason):
                    failures.append("%s: route %s, stderr %s" % (label, played, said))
                else:
                    check_line(said[0])
        except Failure as error:
            failures.append("%s: %s" % (label, error))
        finally:
            if case:
                case.close()
            if servers:
                servers.stop()
            if runtime:
                shutil.rmtree(runtime, ignore_errors=True)
    if failures:
        raise Failure("\n  ".join(failures))


def early_key(program, workdir, kind):
    """A key held as soon as the window shows, while the synth may still be starting its
    stream: it is heard while it is held, not only once it is let go."""
    servers = Servers(kind)
    case = None
    try:
        case = Case(program, workdir, "early-key-" + kind, servers, capture_first=True)
        case.hear_key("the key held as the window showed, on " + kind)
        case.quit("quit after the early key")
        if case.report()["route"] != kind:
            raise Failure("report: %s" % case.report())
        if case.stderr_lines():
            raise Failure("stderr: %s" % case.stderr_lines())
    finally:
        if case:
            case.close()
        servers.stop()


def restart(program, workdir, kind):
    """The server restarts under the program: it plays again, saying at most one line."""
    servers = Servers(kind)
    case = None
    try:
        case = Case(program, workdir, "restart-" + kind, servers)
        case.hear_key("the key before the restart")
        case.capture.stop()
        case.capture = None
        if kind == "pipewire":
            servers.restart_pipewire()
        else:
            servers._stop("pulseaudio")
            servers.start_pulseaudio()
        restarted = time.monotonic()
        wait_until("Fenu's stream after the restart", case.sink_input)
        back = time.monotonic() - restarted
        case.hear_key("the key after the restart")
        case.quit("quit after the restart")
        report = case.report()
        if report["route"] != kind or int(report["connections"]) < 2:
            raise Failure("report after the restart: %s" % report)
        if len(case.stderr_lines()) > 1:
            raise Failure("stderr: %s" % case.stderr_lines())
        print("restart on %s: stream back %.2f s after the server" % (kind, back))
    finally:
        if case:
            case.close()
        servers.stop()


def restart_late_session_manager(program, workdir):
    """PipeWire restarts and its session manager comes up seconds after it, as on a busy
    machine: the stream waits to be linked again rather than take the PulseAudio route,
    which PipeWire's own PulseAudio server would serve at its 256-frame cycle."""
    servers = Servers("pipewire")
    case = None
    try:
        case = Case(program, workdir, "restart-late-manager", servers)
        case.hear_key("the key before the restart")
        case.capture.stop()
        case.capture = None
        for name in ("pipewire-pulse", "wireplumber", "pipewire"):
            servers._stop(name)
        servers._spawn("pipewire", ["pipewire"])
        servers._spawn("pipewire-pulse", ["pipewire-pulse"])

        def native_node():
            try:
                return native_pipewire_node(servers)[1]
            except (subprocess.CalledProcessError, ValueError):
                return False  # the server is not answering yet
        wait_until("Fenu's native node on the restarted PipeWire", native_node)
        # The fault itself, not a wait for a state: the session manager comes two seconds
        # late, past the one-second wait of a PipeWire that never linked us.
        time.sleep(2)
        servers._spawn("wireplumber", ["wireplumber"])
        wait_until("Fenu's stream linked again", case.sink_input)
        case.hear_key("the key after the late session manager")
        case.quit("quit after the late session manager")
        report = case.report()
        if report["route"] != "pipewire" or report["connections"] != "2":
            raise Failure("report after the restart: %s" % report)
    finally:
        if case:
            case.close()
        servers.stop()


def follows_default(program, workdir, kind):
    """Headphones plugged in: a second sink becomes the default, and the stream goes there,
    as the server decides, and back when the first is the default again."""
    servers = Servers(kind)
    case = None
    try:
        case = Case(program, workdir, "default-" + kind, servers)
        wait_until("Fenu's stream on the server", case.sink_input)
        servers.pactl("load-module", "module-null-sink", "sink_name=headphones")
        sinks = {}
        for line in servers.pactl("list", "short", "sinks").splitlines():
            number, name = line.split("\t")[:2]
            sinks[name] = number

        def on_sink():
            listing = servers.pactl_quiet("list", "sink-inputs") or ""
            for block in listing.split("Sink Input #")[1:]:
                if 'application.name = "Fenu"' in block:
                    return re.search(r"Sink: (\d+)", block).group(1)
            return None

        for name in ("headphones", "capture"):
            servers.pactl("set-default-sink", name)
            wait_until("the stream on %s" % name, lambda: on_sink() == sinks[name])
        case.hear_key("the key after the default came back")
        case.quit("quit on " + kind)
    finally:
        if case:
            case.close()
        servers.stop()


def rests(program, workdir, kind):
    """Until the first key, and once a note has faded, the synth rests (and on PulseAudio
    the stream is corked, so that the server asks nothing of an idle program); each key
    after a rest is heard, more than once."""
    servers = Servers(kind)
    case = None

    def corked():
        listing = servers.pactl_quiet("list", "sink-inputs") or ""
        for block in listing.split("Sink Input #")[1:]:
            if 'application.name = "Fenu"' in block:
                return re.search(r"Corked: (\w+)", block).group(1)
        return None

    try:
        case = Case(program, workdir, "rest-" + kind, servers)
        wait_until("Fenu's stream on the server", case.sink_input)
        # Nothing has sounded yet: the stream comes up corked, not after half a second of
        # silence played for nothing.
        if kind == "pulseaudio" and corked() != "yes":
            raise Failure("the stream plays before any key")
        case.capture = Capture(servers, os.path.join(case.folder, "capture.s16"))
        for round in range(3):
            # The synth rests after half a second of silence.
            wait_until("silence (%d)" % round, lambda: case.capture.silent_for(1.5))
            if kind == "pulseaudio":
                wait_until("the stream corked while silent (%d)" % round,
                           lambda: corked() == "yes")
            case.hear_key("the key after a rest (%d)" % round)
        case.quit("quit after rests")
        if case.report()["route"] != kind or case.report()["connections"] != "1":
            raise Failure("report: %s" % case.report())
        if case.stderr_lines():
            raise Failure("stderr: %s" % case.stderr_lines())
    finally:
        if case:
            case.close()
        servers.stop()


def frozen(program, workdir, kind, when):
    """The server stops answering (SIGSTOP), before the program starts or while it plays:
    keys still reach the synth, and quitting ends with the port reset and closed."""
    servers = Servers(kind)
    case = None
    try:
        if when == "before":
            servers.freeze()
        case = Case(program, workdir, "frozen-%s-%s" % (kind, when), servers)
        if when == "playing":
            # Any stream of the program's, whatever it calls itself.
            wait_until("a stream on the server",
                       lambda: servers.pactl_quiet("list", "short", "sink-inputs"))
            case.fenu.key_down(D)
            servers.freeze()
            case.fenu.key_up(D)
        case.fenu.skip_all()
        case.fenu.keys(D)
        case.fenu.expect("a key with the server frozen",
                         [("short", 0x7F3C90), ("short", 0x3C90)])
        case.quit("quit with the server frozen")
    finally:
        servers.thaw()
        if case:
            case.close()
        servers.stop()


def child_processes():
    """This test's own child processes, running or ended and not yet reaped: (pid, a label)."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except (FileNotFoundError, ProcessLookupError):
            continue
        name, rest = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:]
        state, ppid = rest.split()[:2]
        if int(ppid) == os.getpid():
            found.append((int(entry), "%s %s (%s)" % (entry, name, state)))
    return found


def failed_setup(program, workdir):
    """A set-up that fails part-way (the servers with pipewire-pulse unable to start, a
    program that never shows its window) says why and leaves no process behind, running or
    unreaped."""
    runtime = tempfile.mkdtemp(prefix="fenu-failing-")
    no_window = os.path.join(runtime, "no-window")
    with open(no_window, "w") as f:
        f.write("#!/bin/sh\nexec sleep 60\n")
    os.chmod(no_window, 0o755)
    conf = os.path.join(runtime, "config", "pipewire")
    os.makedirs(conf)
    with open(os.path.join(conf, "pipewire-pulse.conf"), "w") as f:
        f.write("context.modules = [ { name = libpipewire-module-missing } ]\n")
    setups = [
        ("the PipeWire servers", "pipewire-pulse ended", lambda: Servers("pipewire", runtime)),
        ("a program without a window", "the Fenu window",
         lambda: Fenu(no_window, os.path.join(runtime, "fenu"), "no-window")),
    ]
    try:
        for what, reason, setup in setups:
            try:
                setup()
            except Failure as failure:
                said = str(failure)
            else:
                raise Failure("%s: the set-up did not fail" % what)
            if reason not in said:
                raise Failure("%s: failed with %r" % (what, said))
            left = child_processes()
            if left:
                raise Failure("%s: left after its failed set-up: %s" % (
                    what, ", ".join(name for _, name in left)))
    finally:
        # What a faulty set-up left is this test's to end.
        for pid, _ in child_processes():
            try:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        shutil.rmtree(runtime, ignore_errors=True)


def server_buffer(servers, kind):
    """What the server holds Fenu's stream to: on PulseAudio the sink latency the stream's
    target asks (the server's command line interface), on PipeWire the node's latency."""
    if kind == "pipewire":
        for o in json.loads(servers.pw_dump()):
            props = o.get("info", {}).get("props", {})
            if o["type"].endswith(":Node") and props.get("application.name") == "Fenu":
                return props.get("node.latency")
        return None
    cli = socket.socket(socket.AF_UNIX)
    try:
        cli.settimeout(5)
        cli.connect(os.path.join(servers.runtime, "pulse", "cli"))
        cli.sendall(b"list-sink-inputs\n")
        cli.shutdown(socket.SHUT_WR)  # its end of input ends the session
        listing = b""
        while chunk := cli.recv(65536):
            listing += chunk
    finally:
        cli.close()
    for block in listing.decode(errors="replace").split("index:")[1:]:
        if 'application.name = "Fenu"' in block:
            return re.search(r"requested latency: ([\d.]+) ms", block).group(1)
    return None


def pick_organ(fenu):
    """The drawbar organ (entry 16) from the instrument list: a held note never fades."""
    item = 13  # an entry of the list, in pixels
    fenu.skip_all()
    fenu.click_client(180, 46)
    _, w, _, lx, ly = wait_until("the instrument list", popup_windows)[0]
    for _ in range(5):
        fenu.click(lx + w // 3, ly + item // 2, button=5)
    fenu.click(lx + w // 3, ly + 1 + item + item // 2)
    wait_until("the list to close", lambda: popup_windows() == [])
    picked = fenu.settle("the organ picked")
    if picked != [("short", program_change(16))]:
        raise Failure("picked %s, not the drawbar organ" % picked)


def buffer_follows(program, workdir, kind):
    """The program stalls twice while its organ note is held, and the stream runs dry each
    time: a lone stall is a one-off, the second within seconds of it asks the server for a
    longer buffer, taken up while the note is still held (on PipeWire at the underrun: the
    organ never falls quiet), and once the note is let go and clean for a while (1 s here)
    for its start again; the server's own figure for the stream follows both ways."""
    servers = Servers(kind)
    case = None
    try:
        if kind == "pulseaudio":
            servers.pactl("load-module", "module-cli-protocol-unix")
        extra = {"FENU_AUDIO_CLEAN_MS": "1000"}
        if kind == "pulseaudio":
            # Its streams start near the ceiling; 16-frame periods start them short.
            extra["FENU_AUDIO_FRAMES"] = "16"
        case = Case(program, workdir, "buffer-" + kind, servers, extra=extra)
        start = wait_until("Fenu's stream on the server", lambda: server_buffer(servers, kind))
        pick_organ(case.fenu)
        case.capture = Capture(servers, os.path.join(case.folder, "capture.s16"))
        offset = case.capture.size()
        case.fenu.key_down(D)
        case.capture.wait_heard("the held note", offset)
        for stall in ("first", "second"):
            # A stall's own underruns come within a quarter of a second of its first: the
            # second stall comes well after, as recorded.
            heard = case.capture.size()
            wait_until("half a second of the note", lambda: case.capture.size() >=
                       heard + RATE * FRAME_BYTES // 2)
            case.fenu.process.send_signal(signal.SIGSTOP)
            try:
                wait_until("the note to run dry (%s stall)" % stall,
                           lambda: case.capture.silent_for(0.05))
            finally:
                case.fenu.process.send_signal(signal.SIGCONT)

        def size(figure):  # "2.67" ms, or "128/48000"
            return float(figure.split("/")[0])

        def longer():
            now = server_buffer(servers, kind)
            return now if now and size(now) > size(start) else None

        # The organ's note never falls quiet while it is held.
        longer = wait_until("a longer buffer on the server while the note is held", longer)
        case.fenu.key_up(D)
        # Steps shorter each second while clean; an underrun on the way doubles the wait.
        wait_until("the buffer back at its start", lambda: server_buffer(servers, kind) == start,
                   timeout=60)
        case.quit("quit after the buffer came back")
        report = case.report()
        sizes = [int(change.split(":")[1]) for change in report["buffer-changes"].split()]
        if int(report["underruns"]) < 2 or len(sizes) < 3 or sizes[0] != sizes[-1] or \
                max(sizes) <= sizes[0]:
            raise Failure("report: %s" % report)
        if case.stderr_lines():
            raise Failure("stderr: %s" % case.stderr_lines())
        print("buffer on %s: %s, then %s, back to %s; asked %s" % (
            kind, start, longer, start, sizes))
    finally:
        if case:
            if case.fenu.process.poll() is None:
                case.fenu.process.send_signal(signal.SIGCONT)
            case.close()
        servers.stop()


CASES = {
    "failed-setup": failed_setup,
    "route-pipewire": lambda p, w: route_when(p, w, "pipewire"),
    "route-pulseaudio": lambda p, w: route_when(p, w, "pulseaudio"),
    "route-none": route_without_servers,
    "route-unlinked-pipewire": unlinked_pipewire,
    "line-when-all-fail": line_when_all_fail,
    "missing-library": missing_library,
    "early-key-pipewire": lambda p, w: early_key(p, w, "pipewire"),
    "early-key-pulseaudio": lambda p, w: early_key(p, w, "pulseaudio"),
    "default-pipewire": lambda p, w: follows_default(p, w, "pipewire"),
    "default-pulseaudio": lambda p, w: follows_default(p, w, "pulseaudio"),
    "restart-pipewire": lambda p, w: restart(p, w, "pipewire"),
    "restart-pulseaudio": lambda p, w: restart(p, w, "pulseaudio"),
    "restart-pipewire-late-session-manager": restart_late_session_manager,
    "rest-pipewire": lambda p, w: rests(p, w, "pipewire"),
    "rest-pulseaudio": lambda p, w: rests(p, w, "pulseaudio"),
    "buffer-pipewire": lambda p, w: buffer_follows(p, w, "pipewire"),
    "buffer-pulseaudio": lambda p, w: buffer_follows(p, w, "pulseaudio"),
    "frozen-pipewire-before": lambda p, w: frozen(p, w, "pipewire", "before"),
    "frozen-pipewire-playing": lambda p, w: frozen(p, w, "pipewire", "playing"),
    "frozen-pulseaudio-before": lambda p, w: frozen(p, w, "pulseaudio", "before"),
    "frozen-pulseaudio-playing": lambda p, w: frozen(p, w, "pulseaudio", "playing"),
}


def main(program, workdir, names):
    for tool in ("pipewire", "wireplumber", "pipewire-pulse", "pulseaudio", "pactl", "parec",
                 "pacat", "pw-dump", "dbus-daemon"):
        if not shutil.which(tool):
            raise Failure("%s is missing: run scripts/setup.sh" % tool)
    os.makedirs(workdir, exist_ok=True)
    set_layout("jp")
    for name in names or CASES:
        CASES[name](program, workdir)
        print("%s: ok" % name)


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2], sys.argv[3:])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
