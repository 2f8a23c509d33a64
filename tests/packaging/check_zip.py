#!/usr/bin/env python3
"""Builds the Windows package with CPack into a scratch folder and checks what a user unpacks:
one folder holding the very fenu.exe of the build and a short plain-text read-me, nothing else.

usage: check_zip.py CPACK BUILD_DIR FENU_EXE SCRATCH_DIR
"""
import glob
import os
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
        check(sorted(files) == ['README.txt', 'fenu.exe'], f'fenu.exe and README.txt only: {sorted(files)}')
        if 'fenu.exe' in files:
            with open(exe, 'rb') as built:
                check(archive.read(files['fenu.exe']) == built.read(), 'the exe is the one built')
        if 'README.txt' in files:
            text = archive.read(files['README.txt'])
            check(text.isascii() and 0 < len(text) < 4000, f'read-me is short ASCII ({len(text)} bytes)')
            check(b'fenu.exe' in text and b'Esc' in text, 'read-me says how to start and quit')

print(f'{len(failures)} failed' if failures else 'all checks passed')
sys.exit(1 if failures else 0)
