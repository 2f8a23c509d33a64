#!/usr/bin/env python3
"""fenu.exe: its size as built and as packaged (stripped, as CPack ships it), and every DLL and
function it imports.

usage: exe_report.py FENU_EXE
"""
import os
import re
import subprocess
import sys
import tempfile

exe = sys.argv[1]
size = os.path.getsize(exe)
with tempfile.TemporaryDirectory() as scratch:
    stripped = os.path.join(scratch, 'fenu.exe')
    subprocess.run(['x86_64-w64-mingw32-strip', '-o', stripped, exe], check=True)
    packaged = os.path.getsize(stripped)
print(f'fenu.exe: {size} bytes as built ({size / 1024:.1f} KiB), '
      f'{packaged} bytes stripped as packaged ({packaged / 1024:.1f} KiB)')
headers = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', exe], check=True, capture_output=True,
                         text=True).stdout
for block in headers.split('DLL Name: ')[1:]:
    dll = block.split(None, 1)[0]
    names = re.findall(r'^\t[0-9a-f]+\t\s*\d+\s+(\w+)', block.split('\n\n', 1)[0], re.M)
    print(f'{dll}: {len(names)} functions: {" ".join(names)}')
