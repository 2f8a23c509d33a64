#!/usr/bin/env python3
"""The icons in res/ are what tools/make_icons.py draws now (no stale file, none missing);
each hicolor PNG has the size its folder names; and the SVG, rendered at the sizes where
its edges fall on whole pixels, gives the PNG of that size pixel for pixel: one drawing.

usage: check_icons.py SOURCE_DIR SCRATCH_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

source, scratch = sys.argv[1:3]
failures = []


def check(condition, what):
    print(('ok   ' if condition else 'FAIL ') + what)
    if not condition:
        failures.append(what)


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


def png_pixels(path):
    """(width, height, rows of RGBA bytes) of an 8-bit RGBA or RGB PNG, not interlaced."""
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, (path, header)
    channels = 4 if colour == 6 else 3
    raw, stride, rows, prior = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prior[i]
            c = prior[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prior = line
        rows.append(bytes(line) if channels == 4 else
                    b''.join(bytes(line[i:i + 3]) + b'\xff' for i in range(0, stride, 3)))
    return width, height, rows


shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
fresh = tempfile.mkdtemp(dir=scratch)
subprocess.run([sys.executable, os.path.join(source, 'tools', 'make_icons.py'), '--out', fresh], check=True)
drawn = files_under(fresh)
committed = [f for f in files_under(os.path.join(source, 'res'))
             if f.endswith(('.ico', '.png', '.svg'))]
check([os.path.join('res', f) for f in committed] == drawn, f'res/ holds exactly the drawn icons: {drawn}')
for name in drawn:
    with open(os.path.join(fresh, name), 'rb') as a, open(os.path.join(source, name), 'rb') as b:
        same = os.path.exists(os.path.join(source, name)) and a.read() == b.read()
    check(same, f'{name} is what make_icons.py draws')

hicolor = os.path.join(source, 'res', 'hicolor')
sizes = sorted(int(d.split('x')[0]) for d in os.listdir(hicolor) if d != 'scalable')
check(sizes == [16, 32, 48, 64, 128, 256], f'hicolor sizes {sizes}')
for n in sizes:
    width, height, _ = png_pixels(os.path.join(hicolor, f'{n}x{n}', 'apps', 'fenu.png'))
    check((width, height) == (n, n), f'{n}x{n}/apps/fenu.png is {width}x{height}')

svg = os.path.join(hicolor, 'scalable', 'apps', 'fenu.svg')
for n in (64, 128, 256):
    rendered = os.path.join(scratch, f'svg-{n}.png')
    subprocess.run(['rsvg-convert', '-w', str(n), '-h', str(n), '-o', rendered, svg], check=True)
    _, _, want = png_pixels(os.path.join(hicolor, f'{n}x{n}', 'apps', 'fenu.png'))
    _, _, got = png_pixels(rendered)
    wrong = sum(1 for rw, rg in zip(want, got) for i in range(0, len(rw), 4)
                if max(abs(p - q) for p, q in zip(rw[i:i + 4], rg[i:i + 4])) > 1)
    check(len(got) == n and wrong == 0, f'the SVG at {n} pixels is the {n}x{n} PNG ({wrong} pixels differ)')

print(f'{len(failures)} failed' if failures else 'all checks passed')
sys.exit(1 if failures else 0)
