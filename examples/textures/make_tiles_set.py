#!/usr/bin/env python3
"""Writes the small PBR texture set of material_balls.kfa, a set of our own:
square tiles with rounded edges and dark grout, 64 x 64 pixels per map, as
PNGs made with the standard library alone. Files (the set's prefix "Tiles"):
  Tiles_Color.png      warm glazed tiles, grey grout (sRGB)
  Tiles_Roughness.png  smooth glaze, rough grout
  Tiles_NormalGL.png   the tiles' bevelled edges, OpenGL convention (+y up)
The functions metallic and ao describe the two maps a fuller set would add
(no metal; darker grout); they are not written, so the example's colour map
reaches the material without the colour blend that occlusion goes through."""
import math
import struct
import zlib
from pathlib import Path

SIZE = 64
TILES = 4          # tiles across the map
GROUT = 0.08       # grout half-width, in tile units
BEVEL = 0.12       # width of the rounded edge, in tile units


def height(u, v):
    """Height of the surface: 1 on a tile's face, 0 in the grout, a smooth
    rise across the bevel."""
    fu = (u * TILES) % 1.0
    fv = (v * TILES) % 1.0
    d = min(fu, 1 - fu, fv, 1 - fv) - GROUT  # distance to the grout
    if d <= 0:
        return 0.0
    if d >= BEVEL:
        return 1.0
    t = d / BEVEL
    return t * t * (3 - 2 * t)


def tile_index(u, v):
    return int(u * TILES) + 7 * int(v * TILES)


def color(u, v):
    h = height(u, v)
    if h <= 0:
        return (0.45, 0.44, 0.42)
    # Each tile its own shade of a warm glaze.
    k = (tile_index(u, v) * 37 % 11) / 10.0
    base = (0.72 - 0.12 * k, 0.42 + 0.06 * k, 0.28 + 0.1 * k)
    return tuple(c * (0.85 + 0.15 * h) for c in base)


def roughness(u, v):
    h = height(u, v)
    g = 0.18 + 0.72 * (1 - h)
    return (g, g, g)


def metallic(u, v):
    return (0.0, 0.0, 0.0)


def normal(u, v):
    e = 1.0 / SIZE
    dx = (height(u + e, v) - height(u - e, v)) / (2 * e)
    dy = (height(u, v + e) - height(u, v - e)) / (2 * e)
    s = 0.03  # slope scale: a low bevel
    # Image rows run down (v grows down), the map's +y points up: flip dy.
    n = (-dx * s, dy * s, 1.0)
    length = math.sqrt(sum(c * c for c in n))
    return tuple(0.5 + 0.5 * c / length for c in n)


def ao(u, v):
    h = height(u, v)
    g = 0.55 + 0.45 * h
    return (g, g, g)


def srgb(c):
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write(path, fn, encode_srgb):
    rows = []
    for y in range(SIZE):
        row = bytearray(b"\x00")
        for x in range(SIZE):
            u = (x + 0.5) / SIZE
            v = (y + 0.5) / SIZE
            for c in fn(u, v):
                c = max(0.0, min(1.0, c))
                if encode_srgb:
                    c = srgb(c)
                row.append(int(round(c * 255)))
        rows.append(bytes(row))
    data = b"".join(rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(data, 9))
    png += chunk(b"IEND", b"")
    path.write_bytes(png)


here = Path(__file__).resolve().parent
write(here / "Tiles_Color.png", color, True)
write(here / "Tiles_Roughness.png", roughness, False)
write(here / "Tiles_NormalGL.png", normal, False)
