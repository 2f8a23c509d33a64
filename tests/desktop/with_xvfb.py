#!/usr/bin/env python3
"""Runs a command on a private Xvfb display of its own and stops that server afterwards.

usage: with_xvfb.py [--screen WIDTHxHEIGHT] -- command...  (1024x768 unless told)

The server picks a free display number itself (-displayfd), so parallel tests never
meet; -noreset keeps a keyboard layout set with setxkbmap while clients come and go.
The command also gets a runtime folder of its own (XDG_RUNTIME_DIR, removed afterwards):
a sound server that someone else started in the usual place is not the test's to find.
"""
import ctypes
import os
import select
import signal
import shutil
import subprocess
import sys
import tempfile

START_TIMEOUT_S = 10


def stop_process(process):
    """Asks a helper process to end, and kills it if it has not within five seconds."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _die_with_parent():
    # PR_SET_PDEATHSIG: SIGKILL reaches even a stopped server.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)


def start_xvfb(screen, die_with_parent=False):
    """Starts the server; die_with_parent for one the test may stop (SIGSTOP), which would
    otherwise outlive a test that is killed before it continues it."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
         "-screen", "0", screen + "x24"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=_die_with_parent if die_with_parent else None)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], START_TIMEOUT_S)
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            server.kill()
            server.wait()
            sys.exit("with_xvfb: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def main():
    command = sys.argv[1:]
    screen = "1024x768"
    if len(command) >= 2 and command[0] == "--screen":
        screen, command = command[1], command[2:]
    if command and command[0] == "--":
        command = command[1:]
    server, display = start_xvfb(screen)
    runtime = tempfile.mkdtemp(prefix="fenu-runtime-")
    try:
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
        env.pop("PULSE_SERVER", None)
        return subprocess.call(command, env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
        stop_process(server)


if __name__ == "__main__":
    sys.exit(main())
