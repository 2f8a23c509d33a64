#!/usr/bin/env python3
"""Runs a command on a private Xvfb display of its own and stops that server afterwards.

usage: with_xvfb.py [--screen WIDTHxHEIGHT] -- command...  (1024x768 unless told)

The server picks a free display number itself (-displayfd), so parallel tests never
meet; -noreset keeps a keyboard layout set with setxkbmap while clients come and go.
"""
import os
import select
import subprocess
import sys

START_TIMEOUT_S = 10


def start_xvfb(screen):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
         "-screen", "0", screen + "x24"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
    try:
        env = dict(os.environ, DISPLAY=display)
        return subprocess.call(command, env=env)
    finally:
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


if __name__ == "__main__":
    sys.exit(main())
