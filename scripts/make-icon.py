#!/usr/bin/env python3
"""Writes Velmora's program icon: one 48x48 image in 256 colours, as a Windows .ico file, or
the same picture as a PNG file (for the freedesktop icon theme and the Qt window) when the
output's name ends in .png.

The picture is drawn here, pixel by pixel, with the standard library only: a rounded tile
shading from deep blue to teal, three white lines of a playlist and a quaver beside them.

Usage: make-icon.py OUTPUT.ico|OUTPUT.png
"""
import struct
import sys
import zlib

SIZE = 48
TRANSPARENT, WHITE, SHADOW = 0, 254, 255
SHADES = 240  # palette entries 1..SHADES hold the tile's gradient


def colours():
    """The 256 RGB entries: black (transparent), the gradient, white and a shadow blue."""
    entries = [(0, 0, 0)] * 256
    top, bottom = (20, 40, 120), (10, 150, 160)
    for i in range(SHADES):
        t = i / (SHADES - 1)
        entries[1 + i] = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    entries[WHITE] = (255, 255, 255)
    entries[SHADOW] = (8, 24, 70)
    return entries


def palette():
    """256 BGRA entries, as a bitmap's colour table holds them."""
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours())


def inside_tile(x, y, radius=9, margin=1):
    """Whether pixel (x, y) lies on the rounded tile."""
    lo, hi = margin + radius, SIZE - 1 - margin - radius
    if x < margin or y < margin or x > SIZE - 1 - margin or y > SIZE - 1 - margin:
        return False
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_disc(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def on_note(x, y):
    """A quaver: an oval head, a stem and a flag."""
    if in_disc(x, y, 30.5, 35.5, 5.2, 3.8):
        return True
    if 34 <= x <= 35 and 12 <= y <= 35:
        return True
    return 36 <= x <= 40 and 12 + (x - 36) <= y <= 15 + (x - 36)


def on_lines(x, y):
    """Three lines of a playlist, shorter from top to bottom."""
    for row, length in ((12, 20), (20, 16), (28, 12)):
        if row <= y <= row + 2 and 9 <= x <= 9 + length:
            return True
    return False


def pixel(x, y):
    """The palette index of pixel (x, y), y counted from the top."""
    if not inside_tile(x, y):
        return TRANSPARENT
    if on_note(x, y) or on_lines(x, y):
        return WHITE
    if on_note(x - 1, y - 1) or on_lines(x - 1, y - 1):
        return SHADOW
    return 1 + (y * (SHADES - 1)) // (SIZE - 1)


def picture():
    """The palette indices, row by row from the top."""
    return [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]


def png():
    """The picture as an 8-bit RGBA PNG, transparent outside the tile."""
    table = colours()
    raw = b""
    for row in picture():
        raw += b"\0" + b"".join(
            bytes(table[i]) + (b"\0" if i == TRANSPARENT else b"\xff") for i in row)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon():
    rows = picture()
    # Bitmap rows go bottom-up; colour rows are 48 bytes, mask rows 6 bytes padded to 8.
    colour = b"".join(bytes(row) for row in reversed(rows))
    mask = b""
    for row in reversed(rows):
        bits = 0
        for x, index in enumerate(row):
            if index == TRANSPARENT:
                bits |= 1 << (SIZE - 1 - x)
        mask += bits.to_bytes(SIZE // 8, "big") + b"\0\0"
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 8, 0,
                         len(colour) + len(mask), 0, 0, 256, 0)
    image = header + palette() + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    data = png() if sys.argv[1].lower().endswith(".png") else icon()
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
