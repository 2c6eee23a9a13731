#!/usr/bin/env python3
"""Writes colour_maps.txt.z, the false-colour maps the engine embeds.

Development-time only (the result is committed): reads matplotlib's listed
tables of the four maps and writes them as text, one map a block
("<name> <count>" then one "r g b" line per entry, the published digits:
six decimals, five for turbo), compressed with zlib at level 9.

    apt-get install python3-matplotlib
    /usr/bin/python3 make_colour_maps.py [output]
"""
import os
import sys
import zlib

from matplotlib import _cm_listed

MAPS = (("inferno", "_inferno_data", 6), ("magma", "_magma_data", 6),
        ("turbo", "_turbo_data", 5), ("viridis", "_viridis_data", 6))


def published(value, decimals):
    # The listed values are the published decimals; format them back without
    # picking up binary noise.
    text = "%.*f" % (decimals, value)
    if abs(float(text) - value) > 1e-12:
        raise ValueError("value %r has more than %d decimals" % (value, decimals))
    return text


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "colour_maps.txt.z")
    lines = []
    for name, table, decimals in MAPS:
        data = getattr(_cm_listed, table)
        if len(data) != 256:
            raise ValueError("%s has %d entries" % (name, len(data)))
        lines.append("%s %d" % (name, len(data)))
        for entry in data:
            lines.append(" ".join(published(c, decimals) for c in entry))
    text = ("\n".join(lines) + "\n").encode("ascii")
    packed = zlib.compress(text, 9)
    with open(out, "wb") as f:
        f.write(packed)
    print("%d bytes of text, %d compressed" % (len(text), len(packed)))


if __name__ == "__main__":
    main()
