#!/usr/bin/python3
"""Draws the splash picture, splash/splash.png: a translucent dark panel with
rounded corners, a magnifier over level bars, and the caption. Standard library
only, and the same bytes on every run."""

import os
import struct
import sys
import zlib

SIZE = 120
PANEL_ALPHA = 179  # about 70 % opaque
CORNER_RADIUS = 16
SUPERSAMPLING = 4  # per axis, for smooth edges
ORANGE = (244, 137, 20)
WHITE = (255, 255, 255)

CAPTION = "SCANNING PLUG-INS"
CAPTION_TOP = 94

# 5 x 7 glyphs, one string per row, "#" for a lit pixel.
FONT = {
    " ": ["     "] * 7,
    "-": ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "C": [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    "G": [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "P": ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
}
GLYPH_WIDTH = 5
GLYPH_SPACING = 1


def inside_rounded_square(x, y):
    """Whether the point lies on the panel: the square less its round corners."""
    low, high = CORNER_RADIUS, SIZE - CORNER_RADIUS
    cx = min(max(x, low), high)
    cy = min(max(y, low), high)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER_RADIUS ** 2


def inside_logo(x, y):
    """A magnifier ring with a handle, and level bars inside the ring."""
    ring_x, ring_y, outer, inner = 54.0, 44.0, 26.0, 20.0
    distance = (x - ring_x) ** 2 + (y - ring_y) ** 2
    if inner ** 2 <= distance <= outer ** 2:
        return True
    # Handle: a thick stroke going down-right from the ring.
    along = ((x - ring_x) + (y - ring_y)) / 2 ** 0.5
    across = ((x - ring_x) - (y - ring_y)) / 2 ** 0.5
    if outer - 1 <= along <= outer + 16 and abs(across) <= 4.5:
        return True
    bars = ((40, 8), (47, 14), (54, 22), (61, 12), (68, 6))
    for left, height in bars:
        if left - 2.5 <= x <= left + 2.5 and ring_y + 10 - height <= y <= ring_y + 10:
            return True
    return False


def coverage(x, y, shape):
    """Share of the pixel at (x, y) that the shape covers, by supersampling."""
    hits = 0
    for sy in range(SUPERSAMPLING):
        for sx in range(SUPERSAMPLING):
            if shape(x + (sx + 0.5) / SUPERSAMPLING, y + (sy + 0.5) / SUPERSAMPLING):
                hits += 1
    return hits / (SUPERSAMPLING * SUPERSAMPLING)


def caption_pixels():
    """The lit pixels of the caption, centred horizontally."""
    width = len(CAPTION) * (GLYPH_WIDTH + GLYPH_SPACING) - GLYPH_SPACING
    left = (SIZE - width) // 2
    lit = set()
    for index, character in enumerate(CAPTION):
        glyph = FONT[character]
        for row, line in enumerate(glyph):
            for column, mark in enumerate(line):
                if mark == "#":
                    lit.add((left + index * (GLYPH_WIDTH + GLYPH_SPACING) + column, CAPTION_TOP + row))
    return lit


def over(top, top_alpha, bottom, bottom_alpha):
    """Straight-alpha 'over' of two colours, alphas in 0..1."""
    alpha = top_alpha + bottom_alpha * (1 - top_alpha)
    if alpha == 0:
        return (0, 0, 0), 0.0
    colour = tuple((t * top_alpha + b * bottom_alpha * (1 - top_alpha)) / alpha for t, b in zip(top, bottom))
    return colour, alpha


def draw():
    """Rows of RGBA bytes, top row first."""
    caption = caption_pixels()
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            colour, alpha = over((0, 0, 0), coverage(x, y, inside_rounded_square) * PANEL_ALPHA / 255, (0, 0, 0), 0)
            colour, alpha = over(ORANGE, coverage(x, y, inside_logo), colour, alpha)
            if (x, y) in caption:
                colour, alpha = WHITE, 1.0
            row += bytes(int(round(c)) for c in colour) + bytes([int(round(alpha * 255))])
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def encode_png(rows):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"sRGB", b"\x00") +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "splash", "splash.png")
    with open(target, "wb") as output:
        output.write(encode_png(draw()))


if __name__ == "__main__":
    main()
