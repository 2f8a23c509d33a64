#!/usr/bin/env python3
"""Key to the graph's peers, end to end, through a private PipeWire with pipewire-jack: an
XTest press of D to its note-on at a JACK peer's MIDI input (build/linux/fenu_graph_midi_probe,
a JACK MIDI input as jack_midi_dump is, taking the event's frame against the graph's clock),
and to the first audible sample at the null sink through Debian's fluidsynth with its JACK
MIDI driver, beside the built-in synth's key to sound in the same run (fenu_sound_probe).
Figures only.

usage: graph_midi.py BUILD [PRESSES] [PEER_FRAMES]
PEER_FRAMES: the cycle the JACK peers ask for (PIPEWIRE_LATENCY), as a studio sets its
buffer; pipewire-jack's default otherwise (1024 frames, which its clients lock).
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from fenu_session import Lines, set_layout, wait_until  # noqa: E402
from graph_midi_test import DOWN, Session, links, synth_peer  # noqa: E402
from with_xvfb import start_xvfb, stop_process  # noqa: E402
from key_to_sound import Probe  # noqa: E402

PROBE_PORT = "graph-probe:midi_in"


def switch(session, name):
    """From the device in use to the named one, by Up or Down in the device list."""
    target = session.device_id(name)
    current = session.current
    key = DOWN if target > current else "Up"
    for _ in range(abs(target - current)):
        session.fenu.keys(key)
    wait_until("the switch to " + name, lambda: any(
        d == target and call == "short" and v & 0xF0 == 0xC0
        for d, call, v, _ in session.fenu.log()[session.mark:]))
    session.mark = len(session.fenu.log())
    session.current = target


def main(build, presses, peer_frames):
    xvfb, name = start_xvfb("1024x768", die_with_parent=True)
    os.environ["DISPLAY"] = name
    set_layout("jp")
    work = tempfile.mkdtemp(prefix="fenu-graph-bench-")
    peer_probe = sound = session = None
    try:
        def peers(servers, folder):
            nonlocal peer_probe
            if peer_frames:
                servers.env["PIPEWIRE_LATENCY"] = "%d/48000" % peer_frames
            peer_probe = subprocess.Popen(
                ["pw-jack", os.path.join(build, "fenu_graph_midi_probe"), str(presses), "150"],
                env=dict(servers.env, DISPLAY=name), stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, text=True)
            if Lines(peer_probe.stdout).next("the graph probe") != "ready":
                raise RuntimeError("the graph probe did not start")
            synth = synth_peer(servers, folder)
            servers.env.pop("PIPEWIRE_LATENCY", None)  # Fenu's own nodes ask for themselves
            return [synth]
        session = Session(os.path.join(build, "fenu"), work, "bench", before=peers)
        session.current, session.mark = 0, 0
        sound = Probe(build, session.servers, None)
        time.sleep(1.0)  # the graph's cycle settles with everyone in it
        print("load %s" % open("/proc/loadavg").read().strip(), flush=True)

        switch(session, PROBE_PORT)
        peer_probe.stdin.write("go\n")
        peer_probe.stdin.flush()
        lines = [l.strip() for l in peer_probe.stdout]
        peer_probe.wait()
        print("key to peer input   %s" % (lines[-1] if lines else "no figure"), flush=True)

        switch(session, "fluidsynth-midi:midi_00")
        wait_until("fluidsynth linked", lambda: any(
            i == "fluidsynth-midi:midi_00" for _, i in links(session.servers)))
        print("key to sound, fluidsynth peer  %s" % sound.run("latency", presses, 150),
              flush=True)
        switch(session, "Fenu Built-in GM Synth")
        print("key to sound, built-in synth   %s" % sound.run("latency", presses, 150),
              flush=True)
        print("load %s" % open("/proc/loadavg").read().strip(), flush=True)
    finally:
        if sound:
            sound.stop()
        if peer_probe and peer_probe.poll() is None:
            peer_probe.kill()
            peer_probe.wait()
        if session:
            session.close()
        stop_process(xvfb)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 60,
         int(sys.argv[3]) if len(sys.argv) > 3 else 0)
