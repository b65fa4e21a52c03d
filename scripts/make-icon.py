#!/usr/bin/env python3
"""Draws the window icon: a 128 x 128 RGBA PNG of a rounded tile with three
log lines, one of them marked. Standard library only."""
import math
import struct
import sys
import zlib

SIZE = 128


def blend(dst, src, a):
    return tuple(round(d * (1 - a) + s * a) for d, s in zip(dst, src))


def rounded_rect_coverage(x, y, x0, y0, x1, y1, r):
    # Distance from the pixel centre to the rounded rectangle, turned into an
    # anti-aliased coverage in 0..1.
    cx = min(max(x + 0.5, x0 + r), x1 - r)
    cy = min(max(y + 0.5, y0 + r), y1 - r)
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - r
    return max(0.0, min(1.0, 0.5 - d))


def draw():
    px = [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]
    bg_top, bg_bottom = (38, 70, 120), (22, 40, 74)
    for y in range(SIZE):
        t = y / (SIZE - 1)
        base = tuple(round(a * (1 - t) + b * t) for a, b in zip(bg_top, bg_bottom))
        for x in range(SIZE):
            cov = rounded_rect_coverage(x, y, 4, 4, SIZE - 4, SIZE - 4, 22)
            if cov > 0:
                px[y][x] = (*base, round(255 * cov))

    def bar(x0, y0, x1, y1, color, r=5):
        for y in range(int(y0) - 1, int(y1) + 2):
            for x in range(int(x0) - 1, int(x1) + 2):
                cov = rounded_rect_coverage(x, y, x0, y0, x1, y1, r)
                if cov > 0 and px[y][x][3] > 0:
                    rgb = blend(px[y][x][:3], color, cov)
                    px[y][x] = (*rgb, px[y][x][3])

    lines = [(26, 92, (200, 214, 235)), (50, 100, (255, 92, 92)), (74, 80, (200, 214, 235)),
             (98, 96, (200, 214, 235))]
    for y, x1, color in lines:
        bar(38, y, x1, y + 10, color)
        bar(20, y, 30, y + 10, (120, 160, 215))
    return px


def png(px):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in px)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "assets/icon.png"
    with open(out, "wb") as f:
        f.write(png(draw()))
