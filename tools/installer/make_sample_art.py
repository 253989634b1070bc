#!/usr/bin/env python3
"""Draws the sample package's icons, cursor and animated cursor.

  make_sample_art.py OUTDIR

Everything is drawn here from simple shapes (no outside artwork), supersampled for
smooth edges, and written as Windows files: icons with 16, 32 and 48 pixel
32-bit images, a 32 x 32 cursor with its hot spot, and an animated cursor of
eight frames. Only the standard library is used.
"""
import math
import os
import struct
import sys

SUPER = 4


def render(size, shape):
    """RGBA rows (top first) of `shape(x, y) -> (r, g, b, a)` over [0, 1) squares."""
    rows = []
    n = size * SUPER
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    x = (px * SUPER + sx + 0.5) / n
                    y = (py * SUPER + sy + 0.5) / n
                    r, g, b, a = shape(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (SUPER * SUPER)
            if acc[3] > 0:
                color = tuple(int(round(c / acc[3])) for c in acc[:3])
            else:
                color = (0, 0, 0)
            row.append(color + (int(round(a * 255)),))
        rows.append(row)
    return rows


def dib(rows):
    """A 32-bit icon image: header with doubled height, bottom-up pixels, AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def icon_file(images, kind=1, hotspots=None):
    """An .ico (kind 1) or .cur (kind 2) of the given DIB images."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for i, (size, data) in enumerate(images):
        planes, bits = (1, 32) if kind == 1 else hotspots[i]
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, planes, bits, len(data),
                           offset + len(body))
        body += data
    return out + body


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def ani_file(frames, rate):
    anih = struct.pack("<IIIIIIIII", 36, len(frames), len(frames), 0, 0, 0, 0, rate, 1)
    fram = b"fram" + b"".join(chunk(b"icon", f) for f in frames)
    body = b"ACON" + chunk(b"anih", anih) + chunk(b"LIST", fram)
    return b"RIFF" + struct.pack("<I", len(body)) + body


# --- shapes ---------------------------------------------------------------------

def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def star(x, y):
    points = []
    for k in range(10):
        radius = 0.46 if k % 2 == 0 else 0.19
        angle = -math.pi / 2 + k * math.pi / 5
        points.append((0.5 + radius * math.cos(angle), 0.53 + radius * math.sin(angle)))
    if inside_polygon(x, y, points):
        shade = int(60 * (y - 0.1))
        return (255, 196 - shade, 40, 1.0)
    return (0, 0, 0, 0.0)


def drop(x, y):
    # A circle below, a point above.
    cx, cy, r = 0.5, 0.62, 0.3
    d = math.hypot(x - cx, y - cy)
    top = inside_polygon(x, y, [(0.5, 0.06), (0.24, 0.5), (0.76, 0.5)])
    if d <= r or top:
        light = max(0.0, 1.0 - math.hypot(x - 0.4, y - 0.55) / 0.35)
        return (int(30 + 120 * light), int(110 + 110 * light), 235, 1.0)
    return (0, 0, 0, 0.0)


def gem(x, y):
    outline = [(0.2, 0.3), (0.35, 0.12), (0.65, 0.12), (0.8, 0.3), (0.5, 0.9)]
    if not inside_polygon(x, y, outline):
        return (0, 0, 0, 0.0)
    if y < 0.3:
        return (140, 230, 170, 1.0)
    return (40, 170, 110, 1.0) if x < 0.5 else (25, 130, 85, 1.0)


def arrow(x, y):
    outline = [(0.05, 0.03), (0.05, 0.72), (0.21, 0.57), (0.33, 0.85), (0.43, 0.8),
               (0.31, 0.53), (0.52, 0.53)]
    inner = [(0.09, 0.12), (0.09, 0.63), (0.22, 0.5), (0.35, 0.79), (0.38, 0.77),
             (0.25, 0.48), (0.43, 0.48)]
    if inside_polygon(x, y, inner):
        return (40, 90, 200, 1.0)
    if inside_polygon(x, y, outline):
        return (255, 255, 255, 1.0)
    return (0, 0, 0, 0.0)


def spinner(step):
    def shape(x, y):
        d = math.hypot(x - 0.5, y - 0.5)
        if not 0.22 <= d <= 0.44:
            return (0, 0, 0, 0.0)
        angle = (math.atan2(y - 0.5, x - 0.5) + math.pi / 2) % (2 * math.pi)
        dot = int(angle / (2 * math.pi) * 8) % 8
        center = (dot + 0.5) * 2 * math.pi / 8 - math.pi / 2
        cx, cy = 0.5 + 0.33 * math.cos(center), 0.5 + 0.33 * math.sin(center)
        if math.hypot(x - cx, y - cy) > 0.1:
            return (0, 0, 0, 0.0)
        age = (step - dot) % 8
        fade = 1.0 - age / 8.0
        return (int(40 + 200 * fade), int(90 + 60 * fade), 220, 0.35 + 0.65 * fade)
    return shape


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, shape in (("Pictora Sample Star.ico", star), ("Pictora Sample Drop.ico", drop),
                        ("Pictora Sample Gem.ico", gem)):
        images = [(s, dib(render(s, shape))) for s in (16, 32, 48)]
        with open(os.path.join(out, name), "wb") as f:
            f.write(icon_file(images))
    with open(os.path.join(out, "Pictora Sample Arrow.cur"), "wb") as f:
        f.write(icon_file([(32, dib(render(32, arrow)))], kind=2, hotspots=[(2, 1)]))
    frames = [icon_file([(32, dib(render(32, spinner(k))))], kind=2, hotspots=[(16, 16)])
              for k in range(8)]
    with open(os.path.join(out, "Pictora Sample Spinner.ani"), "wb") as f:
        f.write(ani_file(frames, rate=6))


if __name__ == "__main__":
    main()
