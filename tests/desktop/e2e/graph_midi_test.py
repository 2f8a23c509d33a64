#!/usr/bin/env python3
"""Fenu's MIDI in the PipeWire graph, against a private PipeWire (with WirePlumber and
pipewire-pulse) and real JACK peers through pipewire-jack: Debian's jack_midi_dump as a MIDI
input, listed, chosen and receiving exactly what the MIDI log shows; PipeWire's own
pw-mididump, a native MIDI input; Debian's fluidsynth with
its JACK MIDI driver, heard at the null sink; Fenu's own unlinked port, linked by hand; the
node's identity; the server restarting under a held note; and each way an open fails.

usage: graph_midi_test.py path/to/fenu build/folder [case ...]
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from capture import Capture
from fenu_session import Failure, Fenu, set_layout, stop_process, wait_until
from sound_servers import Servers

# Keys whose letters choose no device: the device list keeps the focus (no dialog
# navigation moves it), and a letter there selects the first device of that initial.
D, G, H = 40, 42, 43  # C4, E4, F4
DOWN = 116
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
OWN_PORT = "Fenu:midi_out"  # as pw-link names it: node.name, port
JACK_PORT = "Fenu MIDI:midi_out"  # as JACK programs name it: node.description, port
OWN_DEVICE = "Fenu MIDI output"
DUMP_PORT = "midi-monitor:input"
SYNTH_PORT = "fluidsynth-midi:midi_00"
# pipewire-jack turns a note-on of velocity 0 into a note-off of velocity 64 for its clients
# unless told not to; the peers here take the bytes as they come, so that they can be
# compared with the log.
RAW_MIDI_JACK = {"pipewire/jack.conf.d/fenu-raw-midi.conf":
                 "jack.properties = { jack.fix-midi-events = false }\n"}
# A server that links nothing for its clients: its link factory is not loaded.
NO_LINKS_CONF = "pipewire/pipewire.conf"


class Peer:
    """A JACK program on the private server through pw-jack, its output in a file."""

    def __init__(self, servers, folder, name, args, port, stdin=None, wrapper=("pw-jack",)):
        self.path = os.path.join(folder, name + ".out")
        self.out = open(self.path, "w")
        # The peer's PipeWire library says in its output when the peer moves to another
        # driver or cycle size, and what it refuses; the events are read from the same file.
        env = dict(servers.env, PIPEWIRE_DEBUG="I")
        self.process = subprocess.Popen(list(wrapper) + args, env=env, stdout=self.out,
                                        stderr=subprocess.STDOUT, stdin=stdin)
        try:
            wait_until("%s in the graph" % port, lambda: self._alive() and
                       port in pw_link(servers, "-i"))
        except BaseException:
            self.stop()
            raise

    def _alive(self):
        if self.process.poll() is not None:
            raise Failure("the peer ended with %d: %s" % (self.process.returncode, self.text()))
        return True

    def text(self):
        with open(self.path) as f:
            return f.read()

    def events(self):
        """What jack_midi_dump printed: each event's bytes, as a list of ints."""
        found = re.findall(r"^\s*-?\d+:((?: [0-9a-f]{2})+)", self.text(), re.M)
        return [[int(b, 16) for b in bytes_.split()] for bytes_ in found]

    def stop(self):
        if self.process.stdin:
            self.process.stdin.close()
        stop_process(self.process)
        self.out.close()


NATIVE_PORT = "midi-dump:input"


def native_peer(servers, folder):
    """PipeWire's own pw-mididump: a native node with one MIDI input."""
    peer = Peer(servers, folder, "mididump", ["pw-mididump"], NATIVE_PORT, wrapper=[])
    return peer


def dump_peer(servers, folder, name="dump"):
    return Peer(servers, folder, name, ["jack_midi_dump"], DUMP_PORT)


def synth_peer(servers, folder):
    """fluidsynth, once its audio is linked to the sink: it makes its MIDI port before it
    has loaded its soundfont and set up its audio."""
    # Its shell reads a pipe that stays open: without a shell or its TCP server (which
    # another fluidsynth on the machine may hold), it ends once it has started.
    peer = Peer(servers, folder, "fluidsynth",
                ["fluidsynth", "-a", "jack", "-m", "jack", "-o", "audio.jack.autoconnect=1",
                 SOUNDFONT], SYNTH_PORT, stdin=subprocess.PIPE)
    try:
        wait_until("fluidsynth's audio linked to the sink", lambda: peer._alive() and any(
            i.startswith("capture:") for o, i in links(servers) if o.startswith("fluidsynth")))
    except BaseException:
        peer.stop()
        raise
    return peer


def pw_link(servers, *args):
    done = subprocess.run(["pw-link"] + list(args), env=servers.env, capture_output=True,
                          text=True, timeout=10)
    return done.stdout if done.returncode == 0 else ""


def links(servers):
    """(output, input) of every link pw-link -l shows."""
    found, source = [], None
    for line in pw_link(servers, "-l").splitlines():
        if line.startswith(" "):
            if "|->" in line and source:
                found.append((source, line.split("|->", 1)[1].strip()))
        else:
            source = line.strip()
    return found


def own_links(servers):
    return [link for link in links(servers) if link[0] == OWN_PORT]


def own_node(servers, with_client=False):
    """The properties of Fenu's MIDI node, or None; with_client, also its client's."""
    objects = json.loads(servers.pw_dump())
    clients = {o["id"]: o["info"]["props"] for o in objects if o["type"].endswith(":Client")}
    for o in objects:
        props = o.get("info", {}).get("props", {})
        if o["type"].endswith(":Node") and props.get("node.name") == "Fenu" \
                and props.get("media.type") == "Midi":
            return (props, clients.get(props.get("client.id"), {})) if with_client else props
    return (None, {}) if with_client else None


def read_devices(path):
    """The device names the program wrote (FENU_DEVICE_LIST) before its window showed."""
    if not os.path.exists(path):
        raise Failure("the program wrote no device list")
    with open(path) as f:
        return [line.split("\t", 1)[1] for line in f.read().splitlines()]


class Session:
    """Servers, a folder and a Fenu with its device list written out."""

    def __init__(self, program, workdir, name, configs=None, before=None):
        """before(servers, folder) starts what must be in the graph before Fenu starts."""
        self.folder = tempfile.mkdtemp(prefix="fenu-graph-", dir=workdir)
        self.servers = Servers("pipewire", configs=dict(RAW_MIDI_JACK, **(configs or {})))
        self.peers, self.fenu, self.capture = [], None, None
        try:
            if before:
                self.peers = list(before(self.servers, self.folder))
            self.list_path = os.path.join(self.folder, "devices")
            self.fenu = Fenu(program, self.folder, name,
                             env=dict(self.servers.env, FENU_DEVICE_LIST=self.list_path))
            # The built-in synth's stream to the sink, which comes once its sound font is
            # read, moves the MIDI nodes from the idle driver to the sink's, and their cycle
            # from 1024 frames to 128. The cases play after that move, in one graph (on a
            # server that makes no links there is no such move).
            if NO_LINKS_CONF not in (configs or {}):
                wait_until("the built-in synth's stream linked to the sink", lambda: any(
                    o.startswith("fenu:") and i.startswith("capture:")
                    for o, i in links(self.servers)))
        except BaseException:
            self.close()
            raise

    def devices(self):
        return read_devices(self.list_path)

    def device_id(self, name):
        names = self.devices()
        if name not in names:
            raise Failure("%r is not listed: %s" % (name, names))
        return names.index(name)

    def choose(self, name):
        """Moves the device list down to the device; returns its ID."""
        target = self.device_id(name)
        for _ in range(target):
            self.fenu.keys(DOWN)
        # The switch ends with the program of the instrument on the new device.
        wait_until("the switch to " + name, lambda: any(
            d == target and call == "short" and v & 0xF0 == 0xC0
            for d, call, v, _ in self.fenu.log()))
        return target

    def said(self):
        return self.fenu.said()

    def close(self):
        # A key left down on the display would hold the next case's first press.
        for key in (D, G, H):
            subprocess.run(["xdotool", "keyup", str(key)], capture_output=True, timeout=10)
        if self.capture:
            self.capture.stop()
        if self.fenu:
            self.fenu.stop()
        for peer in self.peers:
            peer.stop()
        self.servers.stop()


def sent_bytes(log, device):
    """The bytes a device's calls should put on the wire, from the MIDI log: each short
    message, and for a reset the note-off of every note sounding then, channel by channel and
    note by note, and the controllers' reset on every channel."""
    sounding, out = set(), []
    for d, call, value, result in log:
        if d != device or result != "ok":
            continue
        if call == "short":
            status, data1, data2 = value & 0xFF, value >> 8 & 0x7F, value >> 16 & 0x7F
            kind = status & 0xF0
            out.append([status, data1] if kind in (0xC0, 0xD0) else [status, data1, data2])
            if kind == 0x90 and data2:
                sounding.add((status & 0x0F, data1))
            elif kind in (0x80, 0x90):
                sounding.discard((status & 0x0F, data1))
        elif call == "reset":
            out += [[0x80 | c, n, 0] for c, n in sorted(sounding)]
            out += [[0xB0 | c, 121, 0] for c in range(16)]
            sounding.clear()
    return out


class PeerLate(Failure):
    """The peer reported a cycle it missed, so what it received proves nothing."""


def expect_bytes(peer, log, device, what):
    expected = sent_bytes(log, device)
    try:
        wait_until(what, lambda: len(peer.events()) >= len(expected))
    except Failure:
        pass  # told below, with what came
    got = peer.events()
    if got != expected:
        told = "%s:\n  the log says %s\n  the peer got %s" % (what, expected, got)
        # pipewire-jack says so when the peer's thread slept through a cycle of the graph:
        # what came in that cycle is the peer's loss, not Fenu's.
        late = re.findall(r"missed \d+ wakeups", peer.text())
        if late:
            raise PeerLate("%s\n  the peer's library: %s" % (told, ", ".join(late)))
        raise Failure(told)


def quit_fenu(session):
    session.fenu.keys("Escape")
    if session.fenu.wait_exit() != 0:
        raise Failure("exit code %d" % session.fenu.process.returncode)


# ---- cases ----

def dump_listed_and_chosen(program, workdir):
    """jack_midi_dump is listed after the built-in synth, with Fenu's own port last; chosen,
    it gets exactly the note-ons, note-offs, program changes and reset bytes of the log, in
    order, through a link pw-link shows; the node says who it is; switching away removes it."""
    session = Session(program, workdir, "dump",
                      before=lambda servers, folder: [dump_peer(servers, folder)])
    try:
        names = session.devices()
        if names != ["Fenu Built-in GM Synth", DUMP_PORT, OWN_DEVICE]:
            raise Failure("the device list: %s" % names)
        peer = session.peers[0]
        dump = session.choose(DUMP_PORT)
        if (OWN_PORT, DUMP_PORT) not in links(session.servers):
            raise Failure("no link %s -> %s: %s" % (OWN_PORT, DUMP_PORT, links(session.servers)))
        props, client = own_node(session.servers, with_client=True)
        for key, value in {"application.icon-name": "fenu", "media.role": "Music",
                           "node.latency": "128/48000", "node.description": "Fenu MIDI"}.items():
            if props.get(key) != value:
                raise Failure("the node's %s is %r, not %r" % (key, props.get(key), value))
        if client.get("application.name") != "Fenu":
            raise Failure("the node's client: %s" % client)
        # The volume is the peer's own, as on an ALSA sequencer port.
        volume = [r for d, call, _, r in session.fenu.log() if d == dump and call == "volume"]
        if volume != ["unsupported"]:
            raise Failure("the volume call: %s" % volume)
        session.fenu.keys(D, H, G)
        session.fenu.key_down(D)
        wait_until("the held note", lambda: [e[:3] for e in session.fenu.log()].count(
            (dump, "short", 0x7F3C90)) == 2)
        # A switch away resets the port with the note held, then closes it.
        session.fenu.keys("Up")
        wait_until("the close", lambda: (dump, "close", 0, "ok") in session.fenu.log())
        session.fenu.key_up(D)
        expect_bytes(peer, session.fenu.log(), dump, "what jack_midi_dump received")
        wait_until("the node gone", lambda: own_node(session.servers) is None)
        if own_links(session.servers):
            raise Failure("links left after the close: %s" % own_links(session.servers))
        quit_fenu(session)
        if session.said():
            raise Failure("stderr: %s" % session.said())
    finally:
        session.close()


def native_sink(program, workdir):
    """A native PipeWire MIDI input (pw-mididump) is listed beside a JACK one, in the graph's
    order, and plays when chosen."""
    session = Session(program, workdir, "native", before=lambda servers, folder: [
        dump_peer(servers, folder), native_peer(servers, folder)])
    try:
        names = session.devices()
        if names != ["Fenu Built-in GM Synth", DUMP_PORT, NATIVE_PORT, OWN_DEVICE]:
            raise Failure("the device list: %s" % names)
        session.choose(NATIVE_PORT)
        if (OWN_PORT, NATIVE_PORT) not in links(session.servers):
            raise Failure("no link to pw-mididump: %s" % links(session.servers))
        session.fenu.keys(D)
        wait_until("the note at pw-mididump", lambda: re.search(
            r"Note On .*note +C4, velocity 127", session.peers[1].text()))
    finally:
        session.close()


def heard_through_fluidsynth(program, workdir):
    """Debian's fluidsynth with its JACK MIDI driver, chosen: a key is heard at the null sink
    through it."""
    session = Session(program, workdir, "fluidsynth",
                      before=lambda servers, folder: [synth_peer(servers, folder)])
    try:
        session.choose(SYNTH_PORT)
        if ("Fenu:midi_out", SYNTH_PORT) not in links(session.servers):
            raise Failure("no link to fluidsynth: %s" % links(session.servers))
        session.capture = Capture(session.servers, os.path.join(session.folder, "capture.s16"))
        offset = session.capture.size()
        session.fenu.key_down(D)
        try:
            session.capture.wait_heard("the key through fluidsynth", offset)
        finally:
            session.fenu.key_up(D)
    finally:
        session.close()


def own_port_linked_by_hand(program, workdir):
    """Fenu's own device is a port linked to nothing, as pw-link -o and jack_lsp show it; a
    link made by hand plays."""
    session = Session(program, workdir, "unlinked",
                      before=lambda servers, folder: [dump_peer(servers, folder)])
    try:
        own = session.choose(OWN_DEVICE)
        if OWN_PORT not in pw_link(session.servers, "-o").split():
            raise Failure("pw-link -o: %s" % pw_link(session.servers, "-o"))
        lsp = subprocess.run(["pw-jack", "jack_lsp", "-t"], env=session.servers.env,
                             capture_output=True, text=True, timeout=10).stdout.splitlines()
        if JACK_PORT not in lsp or "midi" not in lsp[lsp.index(JACK_PORT) + 1]:
            raise Failure("jack_lsp -t: %s" % lsp)
        if own_links(session.servers):
            raise Failure("linked to something: %s" % own_links(session.servers))
        session.fenu.keys(D)  # to nowhere
        subprocess.run(["pw-link", OWN_PORT, DUMP_PORT], env=session.servers.env, check=True,
                       timeout=10)
        wait_until("the link by hand", lambda: (OWN_PORT, DUMP_PORT) in links(session.servers))
        session.fenu.keys(H)
        wait_until("the note at the peer", lambda: [0x90, 65, 127] in session.peers[0].events())
        # The way to the device passed through the peer's own device, which got its calls.
        want = sent_bytes(session.fenu.log(), session.device_id(DUMP_PORT)) + [
            [0x90, 65, 127], [0x90, 65, 0]]
        wait_until("the key's end at the peer", lambda: len(session.peers[0].events()) >= len(want))
        if session.peers[0].events() != want:
            raise Failure("the peer got %s, not %s" % (session.peers[0].events(), want))
        if (own, "open", 0, "ok") not in session.fenu.log():
            raise Failure("the open: %s" % session.fenu.log())
    finally:
        session.close()


def restarted_server(program, workdir):
    """The server restarts while a note is held at jack_midi_dump: the node is made again and
    linked to the peer that comes back, which first gets the held note's off; keys play on."""
    session = Session(program, workdir, "restart",
                      before=lambda servers, folder: [dump_peer(servers, folder)])
    try:
        session.choose(DUMP_PORT)
        session.fenu.key_down(D)
        wait_until("the held note at the peer",
                   lambda: [0x90, 60, 127] in session.peers[0].events())
        session.servers.restart_pipewire()
        session.peers.pop().stop()  # its server went; a JACK program does not come back
        peer = dump_peer(session.servers, session.folder, "dump-again")
        session.peers.append(peer)
        wait_until("the link again", lambda: (OWN_PORT, DUMP_PORT) in links(session.servers),
                   timeout=20)
        wait_until("the held note's off", lambda: peer.events())
        session.fenu.key_up(D)
        session.fenu.keys(H)
        want = [[0x80, 60, 0], [0x90, 60, 0], [0x90, 65, 127], [0x90, 65, 0]]
        wait_until("the keys after the restart", lambda: len(peer.events()) >= len(want))
        if peer.events() != want:
            raise Failure("after the restart the peer got %s" % peer.events())
    finally:
        session.close()


def open_fails(session, name, result, words):
    """Choosing the device fails with the platform's error and one line on stderr that says
    why; the program goes on, and the next device plays."""
    target = session.device_id(name)
    for _ in range(target):
        session.fenu.keys(DOWN)
    wait_until("the open of " + name, lambda: any(
        d == target and call == "open" for d, call, _, _ in session.fenu.log()))
    got = [r for d, call, _, r in session.fenu.log() if d == target and call == "open"]
    if got != [result]:
        raise Failure("the open of %s: %s, not %s" % (name, got, result))
    lines = wait_until("the line on stderr", session.said)
    if len(lines) != 1 or not all(w in lines[0] for w in words):
        raise Failure("stderr: %s" % lines)
    session.fenu.keys(DOWN)
    own = session.device_id(OWN_DEVICE)
    wait_until("the next device opened", lambda: (own, "open", 0, "ok") in session.fenu.log())
    session.fenu.keys(D)
    wait_until("a key on it", lambda: (own, "short", 0x7F3C90, "ok") in session.fenu.log())


def port_gone(program, workdir):
    """jack_midi_dump ends after the list was made: its device fails as a device gone."""
    session = Session(program, workdir, "gone",
                      before=lambda servers, folder: [dump_peer(servers, folder)])
    try:
        session.peers.pop().stop()
        wait_until("the port gone", lambda: DUMP_PORT not in pw_link(session.servers, "-i"))
        open_fails(session, DUMP_PORT, "gone", ["cannot open " + DUMP_PORT, "no port"])
    finally:
        session.close()


def link_refused(program, workdir):
    """A server that makes no links for its clients: the open fails as an error."""
    with open("/usr/share/pipewire/pipewire.conf") as f:
        conf = f.read().replace("{ name = libpipewire-module-link-factory }", "")
    session = Session(program, workdir, "refused", configs={NO_LINKS_CONF: conf},
                      before=lambda servers, folder: [dump_peer(servers, folder)])
    try:
        open_fails(session, DUMP_PORT, "failed", ["cannot open " + DUMP_PORT, "refused"])
    finally:
        session.close()


def server_stops_answering(program, workdir):
    """The server stops (SIGSTOP) after the list was made: the open gives up within its bound
    as a device gone, and says why."""
    session = Session(program, workdir, "no-answer",
                      before=lambda servers, folder: [dump_peer(servers, folder)])
    try:
        session.servers.freeze()
        target = session.device_id(DUMP_PORT)
        for _ in range(target):
            session.fenu.keys(DOWN)
        wait_until("the open", lambda: any(d == target and call == "open"
                                           for d, call, _, _ in session.fenu.log()))
        got = [r for d, call, _, r in session.fenu.log() if d == target and call == "open"]
        lines = wait_until("the line on stderr", session.said)
        if got != ["gone"] or len(lines) != 1 or "did not answer" not in lines[0]:
            raise Failure("open %s, stderr %s" % (got, lines))
        # The program goes on: back on the built-in synth, a key plays.
        session.fenu.keys("Up")
        wait_until("the synth opened again", lambda: session.fenu.log()[-1][:2] == (0, "short"))
        session.fenu.keys(D)
        wait_until("a key after it", lambda: (0, "short", 0x7F3C90, "ok") in session.fenu.log())
        session.servers.thaw()
        quit_fenu(session)
    finally:
        session.close()


def frozen_at_start(program, workdir):
    """A server that takes the connection and never answers: the window comes all the same,
    with the graph left out of the list, quietly (the synth's stream counts such a server as
    playing, and the program says at most one line about its sound)."""
    servers = Servers("pipewire")
    fenu = None
    try:
        servers.freeze()
        folder = tempfile.mkdtemp(prefix="fenu-graph-", dir=workdir)
        list_path = os.path.join(folder, "devices")
        fenu = Fenu(program, folder, "frozen-start",
                    env=dict(servers.env, FENU_DEVICE_LIST=list_path))
        names = read_devices(list_path)
        if OWN_DEVICE in names:
            raise Failure("the graph listed with the server frozen: %s" % names)
        if fenu.said():
            raise Failure("stderr: %s" % fenu.said())
        servers.thaw()
    finally:
        if fenu:
            fenu.stop()
        servers.stop()


# A case whose peer missed a cycle runs again, this many times in all.
PEER_LATE_ATTEMPTS = 3

CASES = {
    "dump": dump_listed_and_chosen,
    "native": native_sink,
    "fluidsynth": heard_through_fluidsynth,
    "unlinked": own_port_linked_by_hand,
    "restart": restarted_server,
    "gone": port_gone,
    "refused": link_refused,
    "no-answer": server_stops_answering,
    "frozen-at-start": frozen_at_start,
}


def main(program, workdir, names):
    for tool in ("pipewire", "wireplumber", "pipewire-pulse", "pw-jack", "pw-link", "pw-dump",
                 "pw-mididump", "jack_midi_dump", "jack_lsp", "fluidsynth", "parec", "pacat", "dbus-daemon"):
        if not shutil.which(tool):
            raise Failure("%s is missing: run scripts/setup.sh" % tool)
    os.makedirs(workdir, exist_ok=True)
    set_layout("jp")
    failures = []
    for name in names or CASES:
        for attempt in range(1, PEER_LATE_ATTEMPTS + 1):
            try:
                CASES[name](program, workdir)
                print("%s: ok" % name, flush=True)
            except PeerLate as late:
                if attempt < PEER_LATE_ATTEMPTS:
                    print("%s: the peer missed a cycle, run again: %s" % (name, late), flush=True)
                    continue
                failures.append("%s: %s" % (name, late))
                print("%s: FAILED %s" % (name, late), flush=True)
            except Failure as failure:
                failures.append("%s: %s" % (name, failure))
                print("%s: FAILED %s" % (name, failure), flush=True)
            break
    if failures:
        raise Failure("\n  ".join(failures))


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAILED: terminated"))
    try:
        main(sys.argv[1], sys.argv[2], sys.argv[3:])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
