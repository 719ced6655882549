#!/usr/bin/env python3
"""Draws the bundle icons of the teralune panel into panels/teralune/desktop-icons/.

Standard library only: PNG is written with zlib and struct, and icon.ico wraps PNG images.
The picture is the window icon of config/src/window_icon.cpp (a red square, shaded from the
top-left corner, with three transparent pixels at each corner), scaled up by whole pixels, so
32x32.png holds exactly the window icon's pixels. The output is deterministic; re-run after
changing the picture and commit the files.

Usage: make-icons.py [--out DIR]
"""

import argparse
import os
import struct
import zlib

SIDE = 32


def icon_pixel(x, y):
    """RGBA of one pixel of the 32x32 picture; the same formula as window_icon.cpp."""
    dx = x if x < SIDE // 2 else SIDE - 1 - x
    dy = y if y < SIDE // 2 else SIDE - 1 - y
    corner = dx + dy <= 1
    shade = (x + y) * 4
    return (250 - shade // 3, 60 - shade // 5, 60 - shade // 5, 0 if corner else 255)


def rgba_rows(size):
    """Rows of the picture at `size` pixels a side (nearest neighbour from 32x32)."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            row.extend(icon_pixel(x * SIDE // size, y * SIDE // size))
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(size):
    # Colour type 6 (RGBA), 8 bits per sample; every row with filter type 0.
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rgba_rows(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def ico(sizes):
    """An ICO file whose images are PNG streams (width/height byte 0 means 256)."""
    images = [png(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "panels", "teralune", "desktop-icons"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    files = {
        "32x32.png": png(32),
        "128x128.png": png(128),
        "128x128@2x.png": png(256),
        "icon.png": png(512),
        "icon.ico": ico([32, 256]),
    }
    for name, data in files.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
