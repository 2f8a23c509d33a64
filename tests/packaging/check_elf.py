#!/usr/bin/env python3
"""Checks with readelf that a Linux binary was built hardened: position-independent (so ASLR
moves it), full RELRO (relocations resolved at start, then read-only), a stack protector, a
non-executable stack and fortified libc calls.

usage: check_elf.py BINARY
"""
import re
import subprocess
import sys

binary = sys.argv[1]
failures = []


def check(condition, what):
    print(('ok   ' if condition else 'FAIL ') + what)
    if not condition:
        failures.append(what)


def readelf(*options):
    return subprocess.run(['readelf', '-W', *options, binary], check=True, capture_output=True,
                          text=True).stdout


header = readelf('-h')
segments = readelf('-l')
dynamic = readelf('-d')
imports = set(re.findall(r'\sUND\s+(\w+)', readelf('--dyn-syms')))

check(re.search(r'Type:\s+DYN\b', header) is not None, 'ELF type DYN (position-independent)')
check(re.search(r'\(FLAGS_1\).*\bPIE\b', dynamic) is not None, 'FLAGS_1 names PIE: an executable, not a library')
check(re.search(r'^\s*GNU_RELRO\s', segments, re.M) is not None, 'GNU_RELRO segment')
check(re.search(r'\(FLAGS\).*\bBIND_NOW\b', dynamic) is not None
      or re.search(r'\(FLAGS_1\).*\bNOW\b', dynamic) is not None, 'BIND_NOW: full RELRO')
program_headers = re.findall(r'^\s*(\w+)\s+(?:0x[0-9a-f]+\s+){5}([RWE ]+?)\s+0x[0-9a-f]+$',
                             segments, re.M)
flags = {kind: mode for kind, mode in program_headers}
check('GNU_STACK' in flags and 'E' not in flags['GNU_STACK'], 'stack not executable')
check(program_headers and not any('W' in mode and 'E' in mode for _, mode in program_headers),
      'no segment both writable and executable')
check('__stack_chk_fail' in imports, 'stack protector (__stack_chk_fail)')

fortified = sorted(name for name in imports if re.fullmatch(r'__\w+_chk', name) and name != '__stack_chk_fail')
# Under _FORTIFY_SOURCE=2 these always keep their _chk form (the %n check needs it), even
# where the compiler proves the buffer large enough and calls the plain snprintf or memcpy.
always_fortified = {'printf', 'fprintf', 'vprintf', 'vfprintf', 'dprintf', 'vdprintf'}
check(not (imports & always_fortified), f'no unfortified printf family: {sorted(imports & always_fortified)}')
check(bool(fortified), f'fortified libc calls: {fortified}')

print(f'{len(failures)} failed' if failures else 'all checks passed')
sys.exit(1 if failures else 0)
