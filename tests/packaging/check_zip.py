#!/usr/bin/env python3
"""Builds the Windows package with CPack into a scratch folder and checks what a user unpacks:
one folder holding the build's fenu.exe, stripped, a short plain-text read-me and the
project's licence beside it, nothing else. The unpacked exe must pass the same checks as the built one (tests/exe/check_exe.py).

usage: check_zip.py CPACK BUILD_DIR FENU_EXE SCRATCH_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import zipfile

cpack, build_dir, exe, scratch = sys.argv[1:5]
failures = []


def check(condition, what):
    print(('ok   ' if condition else 'FAIL ') + what)
    if not condition:
        failures.append(what)


def sections(path):
    """Section name to size, from the PE section table."""
    listing = subprocess.run(['x86_64-w64-mingw32-objdump', '-h', path], check=True, capture_output=True,
                             text=True).stdout
    return dict(re.findall(r'^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s', listing, re.M))


shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
subprocess.run([cpack, '--config', os.path.join(build_dir, 'CPackConfig.cmake'), '-B', scratch],
               check=True, stdout=subprocess.DEVNULL)
zips = glob.glob(os.path.join(scratch, '*.zip'))
check(len(zips) == 1, f'one zip: {[os.path.basename(z) for z in zips]}')
if zips:
    with zipfile.ZipFile(zips[0]) as archive:
        check(archive.testzip() is None, 'archive reads back without a CRC error')
        names = sorted(n for n in archive.namelist() if not n.endswith('/'))
        folders = {n.split('/', 1)[0] for n in names}
        check(len(folders) == 1 and all(n.count('/') == 1 for n in names),
              f'everything in one top folder: {names}')
        files = {n.split('/', 1)[1]: n for n in names if '/' in n}
        check(sorted(files) == ['LICENSE.txt', 'README.txt', 'fenu.exe'],
              f'fenu.exe, README.txt and LICENSE.txt only: {sorted(files)}')
        if 'fenu.exe' in files:
            unpacked = os.path.join(scratch, 'fenu.exe')
            with open(unpacked, 'wb') as out:
                out.write(archive.read(files['fenu.exe']))
            built, shipped = sections(exe), sections(unpacked)
            check({n: v for n, v in built.items() if not n.startswith('.debug')} == shipped,
                  'the exe is the one built: the same sections and sizes, '
                  + ', '.join(f'{n} {v}' for n, v in sorted(shipped.items())))
            check(os.path.getsize(unpacked) < os.path.getsize(exe),
                  f'stripped: {os.path.getsize(unpacked)} bytes against {os.path.getsize(exe)} built')
            here = os.path.dirname(os.path.abspath(__file__))
            check(subprocess.run([sys.executable, os.path.join(here, '..', 'exe', 'check_exe.py'), unpacked],
                                 stdout=subprocess.DEVNULL).returncode == 0,
                  'the unpacked exe passes the exe checks')
        if 'README.txt' in files:
            text = archive.read(files['README.txt'])
            check(text.isascii() and 0 < len(text) < 4000, f'read-me is short ASCII ({len(text)} bytes)')
            check(b'fenu.exe' in text and b'Esc' in text, 'read-me says how to start and quit')
        if 'LICENSE.txt' in files:
            with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'LICENSE'), 'rb') as f:
                licence = f.read()
            check(archive.read(files['LICENSE.txt']) == licence and b'MIT License' in licence,
                  "LICENSE.txt is the project's MIT licence")

print(f'{len(failures)} failed' if failures else 'all checks passed')
sys.exit(1 if failures else 0)
