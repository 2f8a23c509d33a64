#!/usr/bin/env python3
"""The built-in synth through a real sound server: a private PulseAudio with a null
sink stands in for the speakers, and what reaches the sink is recorded. Before any key
the output is silent; a held key is heard; no line on stderr says sound failed.

usage: sound_test.py path/to/fenu build/folder
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile

from fenu_session import Failure, Fenu, accepts, set_layout, wait_until

RATE = 48000
FRAME_BYTES = 4  # 16-bit stereo


def start_server(runtime):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=runtime)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=no", "--system=no",
         "-L", "module-native-protocol-unix auth-anonymous=1",
         "-L", "module-null-sink sink_name=capture rate=%d" % RATE],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = os.path.join(runtime, "pulse", "native")
    try:
        wait_until("the sound server",
                   lambda: server.poll() is not None or accepts(socket))
    except BaseException:
        server.kill()  # the caller gets no server to stop
        server.wait()
        raise
    if server.poll() is not None:
        raise Failure("pulseaudio ended at start with %d" % server.returncode)
    return server, "unix:" + socket


def peak(samples, start, end):
    return max((abs(s) for s in samples[start:end]), default=0)


def main(program, workdir):
    if not shutil.which("pulseaudio") or not shutil.which("parec"):
        raise Failure("pulseaudio and parec are missing: run scripts/setup.sh")
    set_layout("jp")
    runtime = tempfile.mkdtemp(prefix="fenu-pulse-")
    recording = os.path.join(workdir, "sound.s16")
    os.makedirs(workdir, exist_ok=True)
    server = recorder = fenu = None
    try:
        server, address = start_server(runtime)
        os.environ["PULSE_SERVER"] = address
        with open(recording, "wb") as out:
            recorder = subprocess.Popen(
                ["parec", "-d", "capture.monitor", "--raw", "--format=s16le",
                 "--rate=%d" % RATE, "--channels=2", "--latency-msec=10"],
                stdout=out, stderr=subprocess.DEVNULL)
            size = lambda: os.path.getsize(recording)
            wait_until("the recorder", lambda: size() > 0)

            fenu = Fenu(program, workdir, "sound")
            wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
            wait_until("a quiet stretch", lambda: size() > RATE * FRAME_BYTES // 4)
            before_key = size()
            fenu.key_down(40)
            wait_until("a held note", lambda: size() > before_key + RATE * FRAME_BYTES // 2)
            fenu.key_up(40)
            fenu.keys("Escape")
            if fenu.wait_exit() != 0:
                raise Failure("exit code %d" % fenu.process.returncode)
            recorder.terminate()
            recorder.wait()

        samples = array.array("h")
        with open(recording, "rb") as f:
            samples.frombytes(f.read())
        split = before_key // 2
        quiet, heard = peak(samples, 0, split), peak(samples, split, len(samples))
        if quiet > 30:
            raise Failure("sound before any key: peak %d" % quiet)
        if heard < 1000:
            raise Failure("the held key was not heard: peak %d" % heard)
        with open(fenu.stderr_path) as f:
            said = f.read()
        if said:
            raise Failure("stderr: %r" % said)
        print("sound: ok, peak %d before the key, %d after" % (quiet, heard))
    finally:
        for process in (fenu.process if fenu else None, recorder, server):
            if process and process.poll() is None:
                process.kill()
                process.wait()
        if fenu:
            fenu.stop()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
