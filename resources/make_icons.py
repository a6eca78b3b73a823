#!/usr/bin/env python3
"""Draws the process's two icons and writes them as .ico files.

    make_icons.py <large.ico> <small.ico>

The motif is a gateway: two arrows passing each other in opposite directions
on a rounded tile, in two colours. The large icon (the window class's icon)
leaves a margin around the tile; the small one (title bar, task bar) fills its
square and draws the arrows bolder so they still read at 16 pixels.

Each file holds the sizes 16, 32, 48 and 256 at 8 bits per pixel and 16, 32,
48, 64 and 256 at 32 bits per pixel. Every image is a DIB with an AND mask,
except the 32-bit 256-pixel image, which is stored as PNG (as usual for that
size: an uncompressed one would be 256 KiB).

Standard library only, so the build needs nothing beyond Python 3.
"""

import math
import os
import struct
import sys
import zlib

TILE = (0x1B, 0x4F, 0x72)   # deep blue
ARROW = (0xF5, 0xB0, 0x41)  # amber

SIZES_8BPP = (16, 32, 48, 256)
SIZES_32BPP = (16, 32, 48, 64, 256)
PNG_FROM = 256              # 32-bit images of this size and larger go as PNG
SUBROWS = 16                # vertical samples per pixel row; horizontal is exact

# Shapes in unit coordinates (0..1, y downwards). A tile is a rounded square
# (left, top, right, bottom, corner radius); arrows are convex polygons.
DESIGNS = {
    'large': {
        'tile': (0.06, 0.06, 0.94, 0.94, 0.20),
        'arrows': [
            [(0.20, 0.30), (0.58, 0.30), (0.58, 0.42), (0.20, 0.42)],
            [(0.58, 0.20), (0.82, 0.36), (0.58, 0.52)],
            [(0.42, 0.58), (0.80, 0.58), (0.80, 0.70), (0.42, 0.70)],
            [(0.42, 0.48), (0.18, 0.64), (0.42, 0.80)],
        ],
    },
    'small': {
        'tile': (0.0, 0.0, 1.0, 1.0, 0.18),
        'arrows': [
            [(0.14, 0.24), (0.56, 0.24), (0.56, 0.40), (0.14, 0.40)],
            [(0.56, 0.10), (0.90, 0.32), (0.56, 0.54)],
            [(0.44, 0.60), (0.86, 0.60), (0.86, 0.76), (0.44, 0.76)],
            [(0.44, 0.46), (0.10, 0.68), (0.44, 0.90)],
        ],
    },
}


def tile_span(tile, y):
    """The tile's horizontal extent on the line y, or None."""
    left, top, right, bottom, r = tile
    if y < top or y > bottom:
        return None
    dy = max(top + r - y, y - (bottom - r), 0.0)
    if dy > r:
        return None
    inset = r - math.sqrt(r * r - dy * dy)
    return (left + inset, right - inset)


def polygon_span(points, y):
    """A convex polygon's horizontal extent on the line y, or None."""
    xs = []
    n = len(points)
    for i in range(n):
        (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
        if y0 == y1:
            continue
        if min(y0, y1) <= y <= max(y0, y1):
            xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
    if len(xs) < 2:
        return None
    return (min(xs), max(xs))


def merge(spans):
    spans = sorted(s for s in spans if s is not None and s[1] > s[0])
    merged = []
    for lo, hi in spans:
        if merged and lo <= merged[-1][1]:
            merged[-1] = (merged[-1][0], max(merged[-1][1], hi))
        else:
            merged.append((lo, hi))
    return merged


def add_span(row, lo, hi, weight):
    """Adds the exact horizontal overlap of [lo, hi) with each pixel of row."""
    n = len(row)
    lo, hi = max(lo, 0.0), min(hi, float(n))
    if hi <= lo:
        return
    i0, i1 = int(lo), int(hi)
    if i0 == i1:
        row[i0] += (hi - lo) * weight
        return
    row[i0] += (i0 + 1 - lo) * weight
    for i in range(i0 + 1, min(i1, n)):
        row[i] += weight
    if i1 < n:
        row[i1] += (hi - i1) * weight


def coverage(design, size):
    """Per-pixel coverage of the tile and of the arrows, rows top to bottom."""
    tile_rows, arrow_rows = [], []
    weight = 1.0 / SUBROWS
    for py in range(size):
        tile_row, arrow_row = [0.0] * size, [0.0] * size
        for s in range(SUBROWS):
            y = (py + (s + 0.5) / SUBROWS) / size
            for lo, hi in merge([tile_span(design['tile'], y)]):
                add_span(tile_row, lo * size, hi * size, weight)
            for lo, hi in merge(polygon_span(p, y) for p in design['arrows']):
                add_span(arrow_row, lo * size, hi * size, weight)
        tile_rows.append(tile_row)
        arrow_rows.append(arrow_row)
    return tile_rows, arrow_rows


def render(design, size):
    """Rows of (alpha 0..1, arrow share 0..1 of the visible colour)."""
    tile_rows, arrow_rows = coverage(design, size)
    rows = []
    for tile_row, arrow_row in zip(tile_rows, arrow_rows):
        row = []
        for a, b in zip(tile_row, arrow_row):
            a = min(a, 1.0)
            b = min(b, a)  # the arrows lie inside the tile
            row.append((a, b / a if a > 0 else 0.0))
        rows.append(row)
    return rows


def blend(t):
    return tuple(round(c0 + (c1 - c0) * t) for c0, c1 in zip(TILE, ARROW))


def and_mask(rows, transparent):
    """The 1-bit AND mask, bottom-up, rows padded to 32 bits."""
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, px in enumerate(row):
            if transparent(px):
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def bitmap_header(size, bits, image_bytes, colours):
    # BITMAPINFOHEADER; an icon's height counts the XOR and the AND bitmap.
    return struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0,
                       image_bytes, 0, 0, colours, 0)


def dib_8bpp(rows):
    # Palette: 0 is black under a set mask bit (transparent); 1..255 run from
    # the tile colour to the arrow colour, which is all the edges need.
    palette = bytearray(4)
    for i in range(1, 256):
        r, g, b = blend((i - 1) / 254)
        palette += bytes((b, g, r, 0))
    size = len(rows)
    stride = (size + 3) & ~3
    opaque = lambda px: px[0] >= 0.5
    xor = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, px in enumerate(row):
            if opaque(px):
                line[x] = 1 + round(px[1] * 254)
        xor += line
    mask = and_mask(rows, lambda px: not opaque(px))
    return (bitmap_header(size, 8, len(xor) + len(mask), 256) + bytes(palette)
            + bytes(xor) + mask)


def pixel_rgba(px):
    alpha = round(px[0] * 255)
    if alpha == 0:
        return (0, 0, 0, 0)
    return blend(px[1]) + (alpha,)


def dib_32bpp(rows):
    size = len(rows)
    xor = bytearray()
    for row in reversed(rows):
        for px in row:
            r, g, b, a = pixel_rgba(px)
            xor += bytes((b, g, r, a))
    mask = and_mask(rows, lambda px: round(px[0] * 255) == 0)
    return bitmap_header(size, 32, len(xor) + len(mask), 0) + bytes(xor) + mask


def png_rgba(rows):
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for px in row:
            raw += bytes(pixel_rgba(px))
    ihdr = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr)
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def icon_file(design):
    rendered = {}
    images = []  # (size, bits, data)
    for size in SIZES_8BPP:
        rendered.setdefault(size, render(design, size))
        images.append((size, 8, dib_8bpp(rendered[size])))
    for size in SIZES_32BPP:
        rows = rendered.setdefault(size, render(design, size))
        data = png_rgba(rows) if size >= PNG_FROM else dib_32bpp(rows)
        images.append((size, 32, data))

    # ICONDIR, then one 16-byte entry per image; 256 is written as 0.
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


def write(path, data):
    # Through a temporary name, so an interrupted build leaves no half icon.
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: make_icons.py <large.ico> <small.ico>\n')
        return 2
    write(argv[1], icon_file(DESIGNS['large']))
    write(argv[2], icon_file(DESIGNS['small']))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
