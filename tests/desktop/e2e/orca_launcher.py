#!/usr/bin/env python3
"""Runs Debian's Orca with its debug record written line by line, so that a test reads each
line as Orca writes it (Orca opens the record block-buffered, complete only at its end).

usage: orca_launcher.py RECORD [orca's options...]
"""
import builtins
import runpy
import sys

ORCA = "/usr/bin/orca"


def main():
    record = sys.argv[1]
    opened = builtins.open

    def open_line_buffered(file, mode="r", *args, **kwargs):
        if file == record and "w" in mode:
            return opened(file, mode, buffering=1, encoding="utf-8", errors="replace")
        return opened(file, mode, *args, **kwargs)
    builtins.open = open_line_buffered
    sys.argv = [ORCA, "--debug-file", record] + sys.argv[2:]
    runpy.run_path(ORCA, run_name="__main__")


if __name__ == "__main__":
    main()
