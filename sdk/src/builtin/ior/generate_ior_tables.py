#!/usr/bin/env python3
"""Writes the named complex-IOR tables (ior_tables.cpp) from the database files.

Usage: generate_ior_tables.py <folder of the <name>.yml files> <output .cpp>

Needs python3 and python3-yaml. See README.md beside this script for the source
of the files and the rules by which each table comes out of its file.
"""

import math
import sys
from decimal import Decimal

import yaml

# Preset names in the order the lookup keeps them.
NAMES = [
    "aluminum", "brass", "copper", "gold", "iron", "lead", "mercury", "platinum", "silver", "titanium",
    "bk7", "baf10", "soda_lime_green", "soda_lime_clear", "soda_lime_grey", "soda_lime_bronze",
    "water", "acetone", "benzene", "cellulose", "nas21", "optorez1330", "pmma", "polycarbonate",
    "polystyrene", "pvp", "zeonexE48R", "diamond", "germanium", "ice", "quartz", "salt", "sapphire",
    "silicon", "acetylene", "diesel", "propane",
]

FORMULA_SAMPLES = 101
# A formula is sampled on a geometric grid when its range spans more than this
# ratio, else evenly (the database viewer's own rule).
LOG_SPACING_RATIO = 20.0


def literal(x):
    """Shortest text that reads back as the same double, as a C++ literal."""
    text = repr(float(x))
    if "e" in text:
        mant, exp = text.split("e")
        if mant.endswith(".0"):
            mant = mant[:-2]
        text = mant + "e" + str(int(exp))
    elif text.endswith(".0"):
        text = text[:-1]
    return text


def micrometres_to_nm(text):
    return float(Decimal(text) * 1000)


def formula_index(kind, coeffs, lam):
    """n at wavelength lam (micrometres) by the database's formula kind."""
    c = coeffs + [0.0] * 40
    pairs = (len(coeffs) - 1) // 2
    if kind == 1:
        s = 1 + c[0]
        for i in range(1, pairs + 1):
            s += c[2 * i - 1] * lam * lam / (lam * lam - c[2 * i] ** 2)
        return math.sqrt(s)
    if kind == 2:
        s = 1 + c[0]
        for i in range(1, pairs + 1):
            s += c[2 * i - 1] * lam * lam / (lam * lam - c[2 * i])
        return math.sqrt(s)
    if kind == 3:
        s = c[0]
        for i in range(1, pairs + 1):
            s += c[2 * i - 1] * lam ** c[2 * i]
        return math.sqrt(s)
    if kind == 5:
        s = c[0]
        for i in range(1, pairs + 1):
            s += c[2 * i - 1] * lam ** c[2 * i]
        return s
    raise ValueError("unsupported formula %d" % kind)


def formula_grid(lo, hi):
    n = FORMULA_SAMPLES - 1
    if hi / lo > LOG_SPACING_RATIO:
        grid = [lo * (hi / lo) ** (i / n) for i in range(n + 1)]
    else:
        grid = [(lo * (n - i) + hi * i) / n for i in range(n + 1)]
    grid[0], grid[-1] = lo, hi
    return grid


def rows(block):
    return [line.split() for line in block.strip().splitlines() if line.strip()]


def read_tables(path):
    """(n samples, k samples or None) of one file, samples as (nm, value)."""
    with open(path, encoding="utf-8") as f:
        doc = yaml.safe_load(f)
    n_table = None
    k_table = None
    nk_rows = None
    for entry in doc["DATA"]:
        kind = entry["type"]
        if kind.startswith("formula"):
            number = int(kind.split()[1])
            lo, hi = entry["wavelength_range"].split()
            coeffs = [float(v) for v in str(entry["coefficients"]).split()]
            grid = formula_grid(micrometres_to_nm(lo), micrometres_to_nm(hi))
            n_table = [(w, formula_index(number, coeffs, w / 1000)) for w in grid]
        elif kind == "tabulated nk":
            nk_rows = rows(entry["data"])
        elif kind == "tabulated k":
            k_table = [(micrometres_to_nm(r[0]), float(r[1])) for r in rows(entry["data"])]
        else:
            raise ValueError("%s: unsupported entry %s" % (path, kind))
    if nk_rows is not None:
        # A formula wins for n; the tabulated k column is the k table.
        if n_table is None:
            n_table = [(micrometres_to_nm(r[0]), float(r[1])) for r in nk_rows]
        k_table = [(micrometres_to_nm(r[0]), float(r[2])) for r in nk_rows]
    return n_table, k_table


def check(name, table):
    ws = [w for w, _ in table]
    assert all(b > a for a, b in zip(ws, ws[1:])), name + ": wavelengths not increasing"
    assert all(v >= 0 for _, v in table), name + ": negative value"


class Writer:
    """Collects arrays, writing each distinct one once."""

    def __init__(self):
        self.arrays = {}
        self.lines = []

    def array(self, values):
        key = tuple(literal(v) for v in values)
        if key not in self.arrays:
            symbol = "kA%d" % len(self.arrays)
            self.arrays[key] = symbol
            body = []
            line = "   "
            for t in key:
                if len(line) + len(t) + 2 > 110:
                    body.append(line)
                    line = "   "
                line += " " + t + ","
            body.append(line)
            self.lines.append("const double %s[] = {\n%s\n};" % (symbol, "\n".join(body)))
        return self.arrays[key]


def main():
    folder, out = sys.argv[1], sys.argv[2]
    writer = Writer()
    n_entries, k_entries = [], []
    n_total = k_total = 0
    for name in NAMES:
        n_table, k_table = read_tables("%s/%s.yml" % (folder, name))
        check(name, n_table)
        n_entries.append((name, writer.array([w for w, _ in n_table]), writer.array([v for _, v in n_table]),
                          len(n_table)))
        n_total += len(n_table)
        if k_table is not None:
            check(name, k_table)
            k_entries.append((name, writer.array([w for w, _ in k_table]), writer.array([v for _, v in k_table]),
                              len(k_table)))
            k_total += len(k_table)
    assert (len(n_entries), n_total, len(k_entries), k_total) == (37, 5112, 25, 3686), \
        (len(n_entries), n_total, len(k_entries), k_total)

    with open(out, "w", encoding="utf-8") as f:
        f.write("// Generated by sdk/src/builtin/ior/generate_ior_tables.py; do not edit.\n")
        f.write("// Optical constants from the refractiveindex.info database (CC0); see\n")
        f.write("// sdk/src/builtin/ior/README.md. Wavelengths in nm; identical arrays are stored once.\n\n")
        f.write('#include "builtin_tables.h"\n\nnamespace ox::tovra::builtin {\n\nnamespace {\n\n')
        f.write("\n".join(writer.lines))
        f.write("\n\n} // namespace\n\n")
        for symbol, entries in (("kIorNTables", n_entries), ("kIorKTables", k_entries)):
            f.write("const IorTable %s[] = {\n" % symbol)
            for name, w, v, count in entries:
                f.write('    {"%s", %s, %s, %d},\n' % (name, w, v, count))
            f.write("};\n\n")
        f.write("} // namespace ox::tovra::builtin\n")


if __name__ == "__main__":
    main()
