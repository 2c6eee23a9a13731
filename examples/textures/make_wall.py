#!/usr/bin/env python3
"""Writes wall.png, the example texture of cornell_textured.kfa: a 128 x 128
sRGB picture of our own (warm and cool tiles around a ringed disc), as a PNG
made with the standard library alone."""
import math
import struct
import zlib
from pathlib import Path

SIZE = 128


def pixel(x, y):
    u = (x + 0.5) / SIZE
    v = (y + 0.5) / SIZE
    tile = (int(u * 8) + int(v * 8)) % 2
    base = (214, 170, 110) if tile else (92, 120, 168)
    d = math.hypot(u - 0.5, v - 0.5)
    if d < 0.3:
        ring = 0.5 + 0.5 * math.cos(d * 2 * math.pi * 10)
        base = tuple(int(255 * (0.25 + 0.7 * ring) * c) for c in (0.95, 0.9, 0.8))
    return base


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\x00" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
Path(__file__).with_name("wall.png").write_bytes(png)
