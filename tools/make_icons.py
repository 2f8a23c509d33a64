#!/usr/bin/env python3
"""Draws Fenu's icons (a piano keyboard with a note) from one list of shapes: 32-bpp .ico
files for the Windows program, and PNGs at each hicolor size plus an SVG for the desktop.

Run from the project root: python3 tools/make_icons.py [--out DIR]. The output is committed
in res/; --out writes the same files under DIR instead (tests compare the two).
"""
import os
import struct
import sys
import zlib

# The drawing on a 16 x 16 grid, painted in order: (x0, y0, x1, y1, (r, g, b)).
SHAPES = [(0, 3, 16, 15, (40, 44, 64)),                 # case
          (1, 4, 15, 14, (250, 250, 246))]              # white keys
SHAPES += [(1 + k * 3.5 - 0.25, 4, 1 + k * 3.5 + 0.25, 14, (150, 150, 160))
           for k in range(1, 4)]                        # gaps between the four white keys
SHAPES += [(1 + k * 3.5 - 1.0, 4, 1 + k * 3.5 + 1.0, 10, (20, 20, 28))
           for k in (1, 2, 3)]                          # black keys
SHAPES += [(0, 0, 16, 3, (226, 84, 60))]                # red band on top

PNG_SIZES = [16, 32, 48, 64, 128, 256]


def draw(size):
    """Returns rows of (r, g, b, a), top row first. Edges snap to whole pixels, so small
    sizes stay sharp."""
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]
    s = size / 16.0
    for x0, y0, x1, y1, colour in SHAPES:
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour + (255,)
    return px


def icon_image(size):
    rows = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def write_ico(path, sizes):
    images = [icon_image(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    write(path, out + b''.join(images))


def write_png(path, size):
    rows = draw(size)
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    write(path, b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
          + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def write_svg(path):
    def unit(v):
        return ('%g' % v)

    rects = ''.join('  <rect x="%s" y="%s" width="%s" height="%s" fill="#%02x%02x%02x"/>\n'
                    % (unit(x0), unit(y0), unit(x1 - x0), unit(y1 - y0), *colour)
                    for x0, y0, x1, y1, colour in SHAPES)
    write(path, ('<?xml version="1.0" encoding="UTF-8"?>\n'
                 '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 16 16"'
                 ' shape-rendering="crispEdges">\n' + rects + '</svg>\n').encode('ascii'))


out = sys.argv[2] if len(sys.argv) == 3 and sys.argv[1] == '--out' else '.'
res = os.path.join(out, 'res')
write_ico(os.path.join(res, 'app_large.ico'), [16, 32])
write_ico(os.path.join(res, 'app_small.ico'), [16])
for n in PNG_SIZES:
    write_png(os.path.join(res, 'hicolor', f'{n}x{n}', 'apps', 'fenu.png'), n)
write_svg(os.path.join(res, 'hicolor', 'scalable', 'apps', 'fenu.svg'))
