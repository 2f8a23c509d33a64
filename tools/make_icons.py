#!/usr/bin/env python3
"""Draws Fenu's icons (a piano keyboard with a note) and writes them as 32-bpp .ico files.

Run from the project root: python3 tools/make_icons.py. The output is committed in res/.
"""
import struct
import zlib


def draw(size):
    """Returns rows of (r, g, b, a), top row first."""
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]
    s = size / 16.0

    def fill(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour

    fill(0, 3, 16, 15, (40, 44, 64, 255))           # case
    fill(1, 4, 15, 14, (250, 250, 246, 255))        # white keys
    for k in range(1, 4):                           # gaps between the four white keys
        fill(1 + k * 3.5 - 0.25, 4, 1 + k * 3.5 + 0.25, 14, (150, 150, 160, 255))
    for k in (1, 2, 3):                             # black keys
        fill(1 + k * 3.5 - 1.0, 4, 1 + k * 3.5 + 1.0, 10, (20, 20, 28, 255))
    fill(0, 0, 16, 3, (226, 84, 60, 255))           # red band on top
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


def write_ico(path, sizes):
    images = [icon_image(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def write_png(path, size):
    rows = draw(size)
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


write_ico('res/app_large.ico', [16, 32])
write_png('res/fenu.png', 48)
write_ico('res/app_small.ico', [16])
