#!/usr/bin/env python3
"""Writes Velmora's program icon: one 48x48 image in 256 colours, as a Windows .ico file; the
same picture as a PNG file (for the freedesktop icon theme and the Qt window) when the output's
name ends in .png, drawn at SIZE x SIZE pixels when a size is given (48 by default); or as a
scalable SVG picture when it ends in .svg.

The picture is drawn here with the standard library only: a rounded tile shading from deep
blue to teal, three white lines of a playlist and a quaver beside them. Its shapes are given on
the 48 x 48 grid; the 48-pixel picture takes each pixel's centre, other sizes average 4 x 4
points of each of their pixels, and the SVG draws the same shapes.

Usage: make-icon.py OUTPUT.ico|OUTPUT.png [SIZE]|OUTPUT.svg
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
    """The palette index at point (x, y) of the 48 x 48 grid, y counted from the top: a whole
    (x, y) is the centre of that pixel."""
    if not inside_tile(x, y):
        return TRANSPARENT
    if on_note(x, y) or on_lines(x, y):
        return WHITE
    if on_note(x - 1, y - 1) or on_lines(x - 1, y - 1):
        return SHADOW
    return 1 + min(SHADES - 1, max(0, int(y * (SHADES - 1) // (SIZE - 1))))


def picture():
    """The palette indices, row by row from the top."""
    return [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]


def rgba_rows(size):
    """The picture at `size` x `size` pixels as rows of RGBA tuples."""
    table = colours()
    if size == SIZE:
        return [[table[i] + ((0,) if i == TRANSPARENT else (255,)) for i in row]
                for row in picture()]
    steps = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total, alpha = [0, 0, 0], 0
            for sy in range(steps):
                for sx in range(steps):
                    # The sample's place on the grid, where a whole number is a pixel's centre.
                    x = (px + (sx + 0.5) / steps) * SIZE / size - 0.5
                    y = (py + (sy + 0.5) / steps) * SIZE / size - 0.5
                    i = pixel(x, y)
                    if i != TRANSPARENT:
                        alpha += 1
                        total = [t + c for t, c in zip(total, table[i])]
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(t / alpha) for t in total) +
                           (round(255 * alpha / steps ** 2),))
        rows.append(row)
    return rows


def png(size=SIZE):
    """The picture as an 8-bit RGBA PNG of `size` x `size` pixels, transparent outside the
    tile."""
    raw = b""
    for row in rgba_rows(size):
        raw += b"\0" + b"".join(bytes(p) for p in row)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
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


def svg():
    """The same shapes as a scalable picture on a 48 x 48 canvas, where pixel (x, y) of the
    grid covers x to x + 1: the white shapes over their shadows, one pixel down and right."""
    rgb = lambda i: "#%02x%02x%02x" % colours()[i]
    lines = "".join('<rect x="9" y="%d" width="%d" height="3"/>' % (row, length + 1)
                    for row, length in ((12, 20), (20, 16), (28, 12)))
    note = ('<ellipse cx="31" cy="36" rx="5.2" ry="3.8"/><rect x="34" y="12" width="2" '
            'height="24"/><polygon points="36,12 41,17 41,21 36,16"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" '
            'viewBox="0 0 48 48">\n'
            '<linearGradient id="tile" gradientUnits="userSpaceOnUse" x1="0" y1="0.5" x2="0" '
            'y2="47.5"><stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
            '</linearGradient>\n'
            '<rect x="1" y="1" width="46" height="46" rx="9.5" fill="url(#tile)"/>\n'
            '<g fill="%s" transform="translate(1 1)">%s%s</g>\n'
            '<g fill="%s">%s%s</g>\n</svg>\n'
            % (rgb(1), rgb(SHADES), rgb(SHADOW), lines, note, rgb(WHITE), lines, note)
            ).encode()


def main():
    args = sys.argv[1:]
    if not 1 <= len(args) <= 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    name = args[0].lower()
    if name.endswith(".png"):
        data = png(int(args[1]) if len(args) == 2 else SIZE)
    elif name.endswith(".svg"):
        data = svg()
    else:
        data = icon()
    with open(args[0], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
