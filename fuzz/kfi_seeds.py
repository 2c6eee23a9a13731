#!/usr/bin/env python3
"""Writes the seed render-state files of kfi_fuzz into tests/data/fuzz/kfi_fuzz.

Small, valid files that get the fuzzer past the header at once: a version 7
file with hosts and sample-count rows, a version 6 file with the pair of
double-resolution images, and a version 7 file with a preview and no rows.
Run from anywhere: python3 fuzz/kfi_seeds.py
"""

import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "fuzz", "kfi_fuzz")


def block(payload: bytes) -> bytes:
    packed = zlib.compress(payload)
    return b".1." + struct.pack("<Q", len(payload)) + b"." + struct.pack("<Q", len(packed)) + b"." + packed


def pattern(n: int, seed: int) -> bytes:
    return bytes((i * 37 + seed * 11) & 0xFF for i in range(n))


def header(version, w, h, sampling, flags, hosts, preview=None):
    px, py, pbytes = preview if preview else (0, 0, b"")
    out = b"KFI" + struct.pack("<QQQII", version, 5, 31, px, py)
    if px and py:
        out += block(pbytes)
    out += struct.pack("<IIffI", w, h, sampling, 50.0, flags)
    if version >= 5:
        out += struct.pack("<I", hosts)
    if version >= 6:
        out += struct.pack("<Q", 0)
    return out


def data(version, w, h, sampling, flags, hosts):
    out = b""
    if version >= 5:
        out += block(struct.pack("<%dQ" % hosts, *range(hosts * 10, 0, -10)))
    if version >= 6:
        out += block(struct.pack("<%dQ" % hosts, *([60] * hosts)))
    out += block(pattern(12 * (w + 1) * (h + 1), 1))
    out += block(pattern(4 * (2 * w + 1) * (2 * h + 1), 2))
    if version >= 7:
        out += block(pattern(6 * 4 * w * h, 3))
        out += block(pattern(8 * 4 * w * h, 4))
    if sampling != 0:
        for y in range(h):
            out += block(struct.pack("<%dH" % w, *[(x + y) % 5 + 1 for x in range(w)]))
    if version < 7 and flags & 1:
        out += block(pattern(3 * 4 * w * h, 5))
        out += block(pattern(3 * 4 * w * h, 6))
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "v7_rows.kfi": header(7, 3, 2, 1.0, 0, 2) + data(7, 3, 2, 1.0, 0, 2),
        "v6_double_res.kfi": header(6, 2, 2, 0.0, 1, 1) + data(6, 2, 2, 0.0, 1, 1),
        "v7_preview.kfi": header(7, 2, 1, 0.0, 0, 1, (2, 1, b"abcdef")) + data(7, 2, 1, 0.0, 0, 1),
    }
    for name, content in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
