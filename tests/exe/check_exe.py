#!/usr/bin/env python3
"""Checks what fenu.exe carries: its imports, subsystem and resources.

usage: check_exe.py fenu.exe
"""
import re
import struct
import subprocess
import sys

exe = sys.argv[1]
failures = []


def check(condition, what):
    print(('ok   ' if condition else 'FAIL ') + what)
    if not condition:
        failures.append(what)


headers = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', exe], check=True,
                         capture_output=True, text=True).stdout
dlls = set(re.findall(r'DLL Name: (\S+)', headers))
check(dlls <= {'KERNEL32.dll', 'msvcrt.dll', 'USER32.dll', 'WINMM.dll'},
      f'imports only system DLLs: {sorted(dlls)}')
check({'USER32.dll', 'WINMM.dll'} <= dlls, 'imports USER32 and WINMM')
check(re.search(r'Subsystem\s+00000002', headers) is not None, 'GUI subsystem')
characteristics = int(re.search(r'DllCharacteristics\s+([0-9a-fA-F]+)', headers).group(1), 16)
for flag, what in [(0x20, 'high-entropy VA'), (0x40, 'dynamic base (ASLR)'), (0x100, 'NX compatible (DEP)')]:
    check(characteristics & flag != 0, what)
check(re.search(r'^\s*\d+\s+\.reloc\s', subprocess.run(['x86_64-w64-mingw32-objdump', '-h', exe], check=True,
      capture_output=True, text=True).stdout, re.M) is not None, 'relocations kept, so the image can move')

winmm = headers.split('DLL Name: WINMM.dll', 1)[-1].split('DLL Name:', 1)[0]
winmm_names = set(re.findall(r'\s\d+\s+(midiOut\w+)', winmm))
check(winmm_names == {'midiOutGetNumDevs', 'midiOutGetDevCapsW', 'midiOutOpen', 'midiOutShortMsg',
                      'midiOutSetVolume', 'midiOutReset', 'midiOutClose'},
      f'the seven MIDI output operations: {sorted(winmm_names)}')

listing = subprocess.run(['wrestool', '-l', exe], check=True, capture_output=True, text=True).stdout
resources = set(re.findall(r'--type=(\d+) --name=(\d+) --language=(\d+)', listing))
for kind, name, language, what in [('5', '104', '1041', 'dialog 104'),
                                   ('14', '101', '1041', 'icon group 101'),
                                   ('14', '108', '1041', 'icon group 108'),
                                   ('24', '1', '1033', 'manifest 1')]:
    check((kind, name, language) in resources, f'{what} in language {language}')


def extract(kind, name):
    return subprocess.run(['wrestool', '-x', '--raw', f'--type={kind}', f'--name={name}', exe],
                          check=True, capture_output=True).stdout


dialog = extract(5, 104)
version, signature, _, _, style, items, x, y, cx, cy = struct.unpack_from('<HHIIIHhhhh', dialog)
check((version, signature) == (1, 0xFFFF), 'dialog is an extended template')
check(style == 0x80C808C8, f'dialog style 0x{style:08X}')
check((items, cx, cy) == (3, 133, 64), f'{items} controls, {cx} x {cy} units')
check('Fenu'.encode('utf-16-le') in dialog and 'MS Shell Dlg'.encode('utf-16-le') in dialog,
      'caption and font')
# windres writes class names in upper case; the platform compares them case-insensitively.
check('MSCTLS_TRACKBAR32'.encode('utf-16-le') in dialog.upper(), 'trackbar class')
item_styles = [struct.unpack_from('<I', dialog, m.start() - 4)[0]
               for m in re.finditer(re.escape(struct.pack('<hhhh', 7, 7, 119, 30)) + b'|'
                                    + re.escape(struct.pack('<hhhh', 7, 23, 119, 30)) + b'|'
                                    + re.escape(struct.pack('<hhhh', 7, 42, 119, 15)), dialog)]
check(item_styles == [0x50210003, 0x50210003, 0x50010018],
      'control styles ' + ', '.join(f'0x{s:08X}' for s in item_styles))


def group_sizes(name):
    data = extract(14, name)
    count = struct.unpack_from('<H', data, 4)[0]
    entries = [struct.unpack_from('<BBBBHHIH', data, 6 + 14 * i) for i in range(count)]
    return sorted((e[0] or 256, e[5]) for e in entries)


check(group_sizes(101) == [(16, 32), (32, 32)], f'icon 101: {group_sizes(101)} (size, bpp)')
check(group_sizes(108) == [(16, 32)], f'icon 108: {group_sizes(108)} (size, bpp)')

manifest = extract(24, 1).decode('utf-8')
check('level="asInvoker"' in manifest and 'uiAccess="false"' in manifest, 'manifest asInvoker')
check('Microsoft.Windows.Common-Controls' not in manifest, 'manifest names no common controls')

print(f'{len(failures)} failed' if failures else 'all checks passed')
sys.exit(1 if failures else 0)
