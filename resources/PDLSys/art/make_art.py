#!/usr/bin/env python3
"""Draws the few pictures of PDLSys: the elevation shield on the menu item (16 x 16,
32 bits with alpha), the separator strip above the footer (104 x 3) and the browse
button's folder icon (32 x 32). Run it from this folder; the outputs are kept."""
import struct


def bmp(path, width, height, pixels, bits):
    """pixels: rows top first, each a list of (b, g, r, a)."""
    rows = []
    for row in reversed(pixels):
        data = b"".join(bytes(p[:4] if bits == 32 else p[:3]) for p in row)
        data += b"\0" * ((4 - len(data) % 4) % 4)
        rows.append(data)
    body = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(body), 0, 0, 54))
        f.write(header + body)


def shield():
    px = []
    for y in range(16):
        row = []
        for x in range(16):
            inside = 2 <= x <= 13 and 1 <= y <= 14 and (y < 9 or abs(x - 7.5) < (15 - y) * 0.9)
            if not inside:
                row.append((0, 0, 0, 0))
            elif x < 8 and y < 8 or x >= 8 and y >= 8:
                row.append((200, 90, 30, 255))  # blue quarters
            else:
                row.append((40, 190, 240, 255))  # yellow quarters
        px.append(row)
    bmp("shield.bmp", 16, 16, px, 32)


def separator():
    colors = [(160, 160, 160, 255), (255, 255, 255, 255), (210, 210, 210, 255)]
    bmp("separator.bmp", 104, 3, [[colors[y]] * 104 for y in range(3)], 24)


def folder_icon():
    size = 32
    xor = []
    for y in range(size):
        row = []
        for x in range(size):
            if 4 <= x <= 27 and 9 <= y <= 26 or 4 <= x <= 13 and 6 <= y <= 9:
                edge = x in (4, 27) or y in (9, 26) or (y == 6 and x <= 13)
                row.append((20, 120, 170, 255) if edge else (60, 200, 250, 255))
            else:
                row.append((0, 0, 0, 0))
        xor.append(row)
    pixel_rows = b"".join(b"".join(bytes(p) for p in row) for row in reversed(xor))
    mask_rows = b""
    for row in reversed(xor):
        bits = 0
        for x, p in enumerate(row):
            if p[3] == 0:
                bits |= 1 << (31 - x)
        mask_rows += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixel_rows) + len(mask_rows), 0, 0, 0, 0)
    image = header + pixel_rows + mask_rows
    with open("browse.ico", "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22))
        f.write(image)


shield()
separator()
folder_icon()
