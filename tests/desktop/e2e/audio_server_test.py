#!/usr/bin/env python3
"""The built-in synth's audio through the sound servers a desktop runs, each private to
this test: which route plays when a server is missing, what the stream tells the server
about itself, following the default output, playing again after the server restarts, and
quitting (and playing keys) while the server is frozen.

usage: audio_server_test.py path/to/fenu build/folder [case ...]
"""
import json
import os
import re
import shutil
import signal
import socket
import sys
import tempfile
import time

from capture import Capture
from fenu_session import Failure, Fenu, set_layout, wait_until
from sound_servers import Servers

D = 40  # the key D: middle C
IDENTITY = {"application.name": "Fenu", "application.icon_name": "fenu", "media.role": "music"}


class Case:
    """A Fenu with its own folder, MIDI log and audio report, on the given servers."""

    def __init__(self, program, workdir, name, servers=None, env=None, extra=None):
        self.folder = tempfile.mkdtemp(prefix="fenu-audio-", dir=workdir)
        self.servers = servers
        base = dict(servers.env if servers else env, **(extra or {}))
        self.report_path = os.path.join(self.folder, "audio.report")
        base["FENU_AUDIO_REPORT"] = self.report_path
        self.fenu = Fenu(program, self.folder, name, env=base)
        self.capture = None

    def report(self):
        with open(self.report_path) as f:
            return dict(line.split(" ", 1) for line in f.read().splitlines())

    def stderr_lines(self):
        with open(self.fenu.stderr_path) as f:
            return f.read().splitlines()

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


def route_without_servers(program, workdir):
    """No server at all: one line names each route in order, and the program plays silent."""
    if os.path.exists("/dev/snd"):
        print("skipped: a sound card is present")
        return
    runtime = tempfile.mkdtemp(prefix="fenu-noserver-")
    env = {k: v for k, v in os.environ.items() if k not in ("PULSE_SERVER",)}
    env.update(XDG_RUNTIME_DIR=runtime, PIPEWIRE_RUNTIME_DIR=runtime, HOME=runtime)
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
        places = [said[0].find(name + ":") for name in ("pipewire", "pulseaudio", "alsa", "jack")]
        if -1 in places or places != sorted(places):
            raise Failure("routes not named in order: %s" % said[0])
        if case.report()["route"] != "none":
            raise Failure("report: %s" % case.report())
    finally:
        if case:
            case.close()
        shutil.rmtree(runtime, ignore_errors=True)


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


def buffer_follows(program, workdir, kind):
    """The program stalls while its note plays, and the stream runs dry: the stream asks the
    server for a longer buffer, and once clean for a while (1 s here) for its start again;
    the server's own figure for the stream follows both ways."""
    servers = Servers(kind)
    case = None
    try:
        if kind == "pulseaudio":
            servers.pactl("load-module", "module-cli-protocol-unix")
        case = Case(program, workdir, "buffer-" + kind, servers,
                    extra={"FENU_AUDIO_CLEAN_MS": "1000"})
        start = wait_until("Fenu's stream on the server", lambda: server_buffer(servers, kind))
        case.capture = Capture(servers, os.path.join(case.folder, "capture.s16"))
        offset = case.capture.size()
        case.fenu.key_down(D)
        case.capture.wait_heard("the held note", offset)
        case.fenu.process.send_signal(signal.SIGSTOP)
        try:
            wait_until("the note to run dry", lambda: case.capture.silent_for(0.05))
        finally:
            case.fenu.process.send_signal(signal.SIGCONT)
        # On PipeWire the longer cycle waits until nothing sounds.
        case.fenu.key_up(D)
        def size(figure):  # "2.67" ms, or "128/48000"
            return float(figure.split("/")[0])

        def longer():
            now = server_buffer(servers, kind)
            return now if now and size(now) > size(start) else None

        longer = wait_until("a longer buffer on the server", longer)
        # Steps shorter each second while clean; an underrun on the way doubles the wait.
        wait_until("the buffer back at its start", lambda: server_buffer(servers, kind) == start,
                   timeout=60)
        case.quit("quit after the buffer came back")
        report = case.report()
        sizes = [int(change.split(":")[1]) for change in report["buffer-changes"].split()]
        if int(report["underruns"]) < 1 or len(sizes) < 3 or sizes[0] != sizes[-1] or \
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
    "route-pipewire": lambda p, w: route_when(p, w, "pipewire"),
    "route-pulseaudio": lambda p, w: route_when(p, w, "pulseaudio"),
    "route-none": route_without_servers,
    "default-pipewire": lambda p, w: follows_default(p, w, "pipewire"),
    "default-pulseaudio": lambda p, w: follows_default(p, w, "pulseaudio"),
    "restart-pipewire": lambda p, w: restart(p, w, "pipewire"),
    "restart-pulseaudio": lambda p, w: restart(p, w, "pulseaudio"),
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
