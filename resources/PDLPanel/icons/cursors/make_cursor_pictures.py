#!/usr/bin/env python3
# Draws the fifteen default cursor pictures of the Cursor page (32 by 32,
# monochrome, white shapes with a black edge) as cursor<n>.ico.
import math, struct

def poly(points):
    def inside(x, y):
        c = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]; xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return inside

def rect(x0, y0, x1, y1):
    return poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)

def rot(points, deg, c=(16, 16)):
    a = math.radians(deg)
    return [(c[0] + (x - c[0]) * math.cos(a) - (y - c[1]) * math.sin(a),
             c[1] + (x - c[0]) * math.sin(a) + (y - c[1]) * math.cos(a)) for x, y in points]

ARROW = [(4, 2), (4, 24), (9, 19), (13, 28), (16, 27), (12, 18), (19, 18)]
SMALL_ARROW = [(2, 1), (2, 16), (6, 12), (9, 18), (11, 17), (8, 11), (13, 11)]
DOUBLE = [(3, 16), (9, 10), (9, 14), (23, 14), (23, 10), (29, 16), (23, 22), (23, 18), (9, 18), (9, 22)]
HOURGLASS = [(8, 4), (24, 4), (24, 6), (17, 16), (24, 26), (24, 28), (8, 28), (8, 26), (15, 16), (8, 6)]
SMALL_GLASS = [(17, 14), (29, 14), (24, 22), (29, 30), (17, 30), (22, 22)]

shapes = [
    [poly(HOURGLASS)],                                                       # Wait
    [poly(SMALL_ARROW), poly(SMALL_GLASS)],                                   # AppStarting
    [poly(ARROW)],                                                           # Arrow
    [rect(15, 3, 17, 29), rect(3, 15, 29, 17)],                              # Crosshair
    [poly(SMALL_ARROW), minus(disc(23, 9, 6), disc(23, 9, 3)), rect(21, 15, 25, 21), rect(21, 24, 25, 28)],  # Help
    [rect(15, 5, 17, 27), rect(11, 4, 21, 6), rect(11, 26, 21, 28)],         # IBeam
    [minus(disc(16, 16, 12), disc(16, 16, 8)), poly(rot([(6, 14.5), (26, 14.5), (26, 17.5), (6, 17.5)], 45))],  # No
    [poly(DOUBLE), poly(rot(DOUBLE, 90))],                                   # SizeAll
    [poly(rot(DOUBLE, -45))],                                                # SizeNESW
    [poly(rot(DOUBLE, 90))],                                                 # SizeNS
    [poly(rot(DOUBLE, 45))],                                                 # SizeNWSE
    [poly(DOUBLE)],                                                          # SizeWE
    [poly([(16, 3), (25, 13), (19, 13), (19, 29), (13, 29), (13, 13), (7, 13)])],  # UpArrow
    [rect(12, 3, 16, 18), rect(16, 10, 26, 28), rect(8, 15, 16, 28), poly([(8, 15), (5, 12), (3, 14), (8, 22)])],  # Hand
    [poly(rot([(9, 14), (27, 14), (27, 18), (9, 18), (4, 16)], 225))],       # NWPen
]

def render(parts):
    fill = [[any(p(x + 0.5, y + 0.5) for p in parts) for x in range(32)] for y in range(32)]
    def edge(x, y):
        return any(0 <= x + dx < 32 and 0 <= y + dy < 32 and fill[y + dy][x + dx]
                   for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):  # bottom-up
        xr, ar = 0, 0
        for x in range(32):
            bit = 1 << (31 - x)
            if fill[y][x]:
                xr |= bit          # white
            elif not edge(x, y):
                ar |= bit          # transparent; otherwise black edge
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<4B4B", 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 2, 0, 1, 1, len(image), 22) + image

for n, parts in enumerate(shapes):
    with open("cursor%d.ico" % n, "wb") as f:
        f.write(render(parts))
