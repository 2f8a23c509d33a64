#!/usr/bin/env python3
"""fenu.exe as shipped: its size, and every DLL and function it imports.

usage: exe_report.py FENU_EXE
"""
import os
import re
import subprocess
import sys

exe = sys.argv[1]
size = os.path.getsize(exe)
print(f'fenu.exe: {size} bytes ({size / 1024:.1f} KiB)')
headers = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', exe], check=True, capture_output=True,
                         text=True).stdout
for block in headers.split('DLL Name: ')[1:]:
    dll = block.split(None, 1)[0]
    names = re.findall(r'^\t[0-9a-f]+\t\s*\d+\s+(\w+)', block.split('\n\n', 1)[0], re.M)
    print(f'{dll}: {len(names)} functions: {" ".join(names)}')
