#!/usr/bin/env python3
"""Writes the synthetic named lamp spectra (lamp_tables.cpp).

Usage: generate_lamp_tables.py <output .cpp>

No measured spectra of these lamps are available under an open licence, so
every table is SYNTHESISED from the physics of its lamp family (see README.md):

  tungsten  Planck's law at the colour temperature, through the fixture's
            lens / UV filter;
  HMI       a daylight-like continuum (Planck near 6000 K) with the strongest
            metal-halide and mercury lines on it;
  LED       a blue emitter, a broad phosphor band, and for the RGBW
            fixtures a red emitter;
  fluorescent  the mercury lines (405, 436, 546, 577/579 nm) over a phosphor
            blend: a blue band, terbium green, europium red and a deep-red band.

Five lamps have published reference values (six samples and the peak each);
for them the family shape is pinned to those values by a smooth correction:
the log ratio of reference to shape is interpolated between the reference
wavelengths with a shape-preserving (PCHIP) cubic. The same correction is the
"fixture filter" of the lamp's siblings (other power settings, lens positions
or tubes of the same fixture), which are the family shape with their own
parameters through that filter, scaled to a plausible absolute level.

Values are stored as 10-decimal fixed point, or with 12 significant digits
below 1e-4, and the script checks every property the tables must keep.
"""

import math
import sys

GRID = [380.0 + 4.0 * k for k in range(101)]
C2 = 1.4387769e7  # second radiation constant, nm K


def planck(lam, temp):
    """Relative spectral radiance of a black body, 1 at 560 nm."""
    def b(x):
        return x ** -5 / math.expm1(C2 / (x * temp))
    return b(lam) / b(560.0)


def gauss(lam, mu, sigma):
    return math.exp(-0.5 * ((lam - mu) / sigma) ** 2)


def skew_gauss(lam, mu, left, right):
    return gauss(lam, mu, left if lam < mu else right)


def emitter(lam, mu, sigma, wing=0.08):
    """LED emission: a Gaussian core with a Lorentzian wing of the same width."""
    hwhm = 1.1774 * sigma
    return (1 - wing) * gauss(lam, mu, sigma) + wing / (1 + ((lam - mu) / hwhm) ** 2)


def logistic(lam, edge, width):
    return 1.0 / (1.0 + math.exp(-(lam - edge) / width))


# ---- family shapes --------------------------------------------------------------------------

def tungsten(temp, edge=364.0, width=9.0):
    return [planck(l, temp) * logistic(l, edge, width) for l in GRID]


HMI_LINES = [  # wavelength, relative strength (Hg, In, Tl, Na, Li and rare-earth groups)
    (404.7, 0.10), (435.8, 0.28), (451.1, 0.10), (466.0, 0.05), (535.0, 0.12),
    (546.1, 0.26), (577.0, 0.10), (579.1, 0.10), (589.3, 0.12), (598.0, 0.04),
    (642.0, 0.04), (670.8, 0.08), (690.0, 0.03),
]


def hmi(temp, lines=1.0, line_width=2.8, extra=(), hump=230.0):
    out = []
    for l in GRID:
        # The burner's continuum is narrower than a black body's.
        v = planck(l, temp) * gauss(l, 548.0, hump)
        for mu, a in list(HMI_LINES) + list(extra):
            v += lines * a * gauss(l, mu, line_width)
        out.append(v)
    return out


def led(blue_mu, blue, phos_mu, phos_left, phos_right, red=0.0, red_mu=636.0, red_sigma=9.5, floor=0.0,
        tail=0.0, wing=0.08, floor_scale=7.0):
    out = []
    for l in GRID:
        v = blue * emitter(l, blue_mu, 9.5, wing)
        v += skew_gauss(l, phos_mu, phos_left, phos_right) + tail * gauss(l, phos_mu + 40.0, 110.0)
        v += red * emitter(l, red_mu, red_sigma, 0.05)
        v += floor * math.exp(-(l - 380.0) / floor_scale)
        out.append(v)
    return out


def fluorescent(hg=1.0, blue=0.15, green=0.55, red=0.75, deep=0.22, deep_mu=650.0, cont=0.02, width=2.6,
                yellow=1.0):
    lines = [(404.7, 0.38 * hg), (435.8, 1.0 * hg), (546.1, 0.62 * hg), (577.0, 0.10 * hg * yellow),
             (579.1, 0.12 * hg * yellow),
             (544.6, green), (488.0, 0.10 * green), (584.0, 0.08 * green), (620.0, 0.06 * green),
             (611.5, red), (593.0, 0.12 * red), (626.0, 0.10 * red), (650.0, 0.05 * red), (707.0, 0.04 * red)]
    out = []
    for l in GRID:
        v = cont + blue * gauss(l, 452.0, 24.0) + deep * skew_gauss(l, deep_mu, 55.0, 60.0)
        for mu, a in lines:
            v += a * gauss(l, mu, width)
        out.append(v)
    return out


# ---- pinning a shape to reference values ------------------------------------------------------

def pchip(xs, ys):
    """Shape-preserving piecewise cubic through (xs, ys); returns a function."""
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    d = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    m = [0.0] * n
    for i in range(1, n - 1):
        if d[i - 1] * d[i] > 0:
            w1, w2 = 2 * h[i] + h[i - 1], h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i])
    m[0], m[-1] = d[0], d[-1]

    def f(x):
        i = 0
        while i < n - 2 and x > xs[i + 1]:
            i += 1
        t = (x - xs[i]) / h[i]
        h00 = (1 + 2 * t) * (1 - t) ** 2
        h10 = t * (1 - t) ** 2
        h01 = t * t * (3 - 2 * t)
        h11 = t * t * (t - 1)
        return h00 * ys[i] + h10 * h[i] * m[i] + h01 * ys[i + 1] + h11 * h[i] * m[i + 1]
    return f


def correction(shape, refs):
    """Multiplicative filter that carries shape through refs {wavelength: value}."""
    xs = sorted(refs)
    ys = [math.log(refs[x] / shape[GRID.index(x)]) for x in xs]
    f = pchip(xs, ys)
    return [math.exp(f(l)) for l in GRID]


def pinned(shape, refs):
    filt = correction(shape, refs)
    out = [s * c for s, c in zip(shape, filt)]
    for x, v in refs.items():
        out[GRID.index(x)] = v
    return out, filt


def through(shape, filt, scale):
    return [s * c * scale for s, c in zip(shape, filt)]


def stored(v):
    """The value as the table keeps it."""
    return float("%.11e" % v) if v < 1e-4 else round(v, 10)


def text(v):
    return ("%.11e" % v) if v < 1e-4 else ("%.10f" % v).rstrip("0")


# ---- reference values -----------------------------------------------------------------------

REF_HMI = {380: 0.0336644892, 436: 0.049983425, 548: 0.0513822219, 580: 0.0457692448,
           700: 0.0199585057, 780: 0.0176247025}
REF_TU = {380: 0.0024201327, 436: 0.0061154803, 548: 0.0176903734, 580: 0.0213359704,
          700: 0.0326403465, 780: 0.0372660563}
REF_LED = {380: 0.0001175704, 436: 0.0120682607, 548: 0.0164695441, 580: 0.0199300374,
           636: 0.0412964868, 700: 0.0056777601, 780: 0.0009199795}
REF_KF55 = {380: 0.0111627711, 436: 4.1944019052, 548: 3.0286697317, 580: 1.8732615623,
            700: 0.7597274966, 780: 0.1324392475}
REF_LOC = {380: 2.33846520501e-6, 396: 1.27391664875e-6, 436: 0.0001042398, 548: 0.000238087,
           580: 0.0003268971, 608: 0.0003905223, 700: 8.28075773569e-5, 780: 1.44261903605e-5}
PEAKS = {  # name: (largest value, its wavelength)
    "Arri_Compact125W_HMI_Spot": (0.0513822219, 548),
    "Arri_650Plus_TU_L1_Spot": (0.0372660563, 780),
    "Arri_L5_C_LED_3200K_100PC_Spot": (0.0412964868, 636),
    "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate": (4.1944019052, 436),
    "Arri_LoCaster_3200K_50PC_Power": (0.0003905223, 608),
}
GLOBAL_MIN = ("Arri_LoCaster_3200K_50PC_Power", 396, 1.27391664875e-6)
GLOBAL_MAX = ("CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate", 436, 4.1944019052)


def build():
    lamps = {}

    # Tungsten Fresnels (Arri Plus): the 650 W L1 spot is pinned; its filter is the lens.
    tu_shape = tungsten(3150.0)
    lamps["Arri_650Plus_TU_L1_Spot"], _ = pinned(tu_shape, REF_TU)
    tu_unit = [a / b for a, b in zip(lamps["Arri_650Plus_TU_L1_Spot"], tu_shape)]  # filter x level

    def arri_tu(temp, level):
        s = tungsten(temp)
        return [v * f * level for v, f in zip(s, tu_unit)]

    for name, temp, level in [
        ("Arri_1000Plus_TU_L1_Flood", 3180.0, 0.58), ("Arri_1000Plus_TU_L1_Spot", 3180.0, 1.52),
        ("Arri_1000Plus_TU_L2_Flood", 3120.0, 0.55), ("Arri_1000Plus_TU_L2_Spot", 3120.0, 1.44),
        ("Arri_2000Plus_TU_L1_Flood", 3200.0, 1.12), ("Arri_2000Plus_TU_L1_Spot", 3200.0, 2.95),
        ("Arri_2000Plus_TU_L2_Flood", 3230.0, 1.08), ("Arri_2000Plus_TU_L2_Spot", 3230.0, 2.81),
        ("Arri_650Plus_TU_L1_Flood", 3150.0, 0.37),
        ("Arri_650Plus_TU_L2_Flood", 3090.0, 0.35), ("Arri_650Plus_TU_L2_Spot", 3090.0, 0.93),
        ("Arri_650Plus_TU_L3_Flood", 3210.0, 0.39), ("Arri_650Plus_TU_L3_Spot", 3210.0, 1.04),
        ("Arri_650Plus_TU_L4_Flood", 3050.0, 0.33), ("Arri_650Plus_TU_L4_Spot", 3050.0, 0.88),
    ]:
        lamps[name] = arri_tu(temp, level)

    # Dedolight aspheric tungsten heads: a harder UV cut of their own, no pinned member.
    for layer, level in (("L1", 0.021), ("L2", 0.024), ("L3", 0.019)):
        for temp in (3200.0, 3400.0):
            shape = tungsten(temp, edge=392.0, width=7.0)
            top = max(shape)
            boost = 1.0 if temp == 3200.0 else 1.12
            for lens, spread in (("Flood", 0.41), ("Spot", 1.0)):
                name = "Dedolight_Aspheric2_TU_%s_%dK_%s" % (layer, int(temp), lens)
                lamps[name] = [v / top * level * boost * spread for v in shape]

    # HMI: the Compact 125 W spot is pinned; the others share its filter.
    hmi_shape = hmi(6500.0)
    lamps["Arri_Compact125W_HMI_Spot"], hmi_filter = pinned(hmi_shape, REF_HMI)
    hmi_top = max(lamps["Arri_Compact125W_HMI_Spot"])

    def arri_hmi(temp, lines, level, extra=()):
        s = through(hmi(temp, lines, extra=extra), hmi_filter, 1.0)
        top = max(s)
        return [v / top * level for v in s]

    lamps["Arri_Compact125W_HMI_Flood"] = arri_hmi(6550.0, 1.0, 0.41 * hmi_top)
    dy = ((507.0, 0.05), (620.0, 0.04), (660.0, 0.03))  # extra rare-earth groups of the larger burners
    for name, temp, lines, level in [
        ("Arri_D5_1_1200W_HMI_Flood", 5700.0, 0.9, 0.14), ("Arri_D5_1_1200W_HMI_Spot", 5700.0, 0.9, 0.36),
        ("Arri_Daylight_Compact_1200W_HMI_Flood", 5800.0, 1.1, 0.12),
        ("Arri_Daylight_Compact_1200W_HMI_Spot", 5800.0, 1.1, 0.31),
        ("Arri_Daylight_Compact_2500W_HMI_Flood_EVG_Max", 5650.0, 1.2, 0.26),
        ("Arri_Daylight_Compact_2500W_HMI_Flood_EVG_Min", 5900.0, 1.0, 0.17),
        ("Arri_Daylight_Compact_2500W_HMI_Spot_EVG_Max", 5650.0, 1.2, 0.63),
        ("Arri_Daylight_Compact_2500W_HMI_Spot_EVG_Min", 5900.0, 1.0, 0.42),
        ("Arri_M40_2500W_HMI_18Degrees_EVG_Max", 5600.0, 1.15, 0.92),
        ("Arri_M40_2500W_HMI_18Degrees_EVG_Min", 5850.0, 0.95, 0.61),
        ("Arri_M40_2500W_HMI_52Degrees_EVG_Max", 5600.0, 1.15, 0.31),
        ("Arri_M40_2500W_HMI_52Degrees_EVG_Min", 5850.0, 0.95, 0.21),
        ("Kobold_Dlf_575_HMI_Flood_EVG_Max", 5900.0, 1.05, 0.062),
        ("Kobold_Dlf_575_HMI_Flood_EVG_Min", 6150.0, 0.9, 0.041),
        ("Kobold_Dlf_575_HMI_Spot_EVG_Max", 5900.0, 1.05, 0.155),
        ("Kobold_Dlf_575_HMI_Spot_EVG_Min", 6150.0, 0.9, 0.104),
    ]:
        lamps[name] = arri_hmi(temp + 500.0, lines, level, dy if "2500W" in name else ())

    # RGBW LED panels: the L5-C at 3200 K is pinned; its filter serves the L-series.
    l5_shape = [v * 0.0185 for v in led(446.0, 1.1, 578.0, 44.0, 72.0, red=1.2, tail=0.08, wing=0.04)]
    lamps["Arri_L5_C_LED_3200K_100PC_Spot"], l5_filter = pinned(l5_shape, REF_LED)
    led65 = through([v * 0.0185 for v in led(446.0, 2.2, 555.0, 42.0, 66.0, red=0.6, tail=0.06, wing=0.04)],
                    l5_filter, 1.0)
    lamps["Arri_L5_C_LED_6500K_100PC_Spot"] = [v * 0.93 for v in led65]
    lamps["Arri_L7_C_LED_3200K_100PC_Spot"] = [v * 2.15 for v in lamps["Arri_L5_C_LED_3200K_100PC_Spot"]]
    lamps["Arri_L7_C_LED_6500K_100PC_Spot"] = [v * 2.15 * 0.93 for v in led65]

    # LoCaster: the 3200 K half-power setting is pinned (its near-UV floor included).
    loc_shape = [v * 4e-4 for v in led(450.0, 0.7, 604.0, 56.0, 50.0, floor=0.003, tail=0.08, wing=0.005,
                                       floor_scale=10.0)]
    lamps["Arri_LoCaster_3200K_50PC_Power"], loc_filter = pinned(loc_shape, REF_LOC)
    lamps["Arri_LoCaster_3200K_100PC_Power"] = [v * 2.04 for v in lamps["Arri_LoCaster_3200K_50PC_Power"]]
    loc65 = through([v * 4e-4 for v in led(450.0, 1.4, 570.0, 50.0, 50.0, floor=0.003, tail=0.06, wing=0.005,
                                           floor_scale=10.0)], loc_filter, 1.0)
    lamps["Arri_LoCaster_6500K_50PC_Power"] = [v * 0.97 for v in loc65]
    lamps["Arri_LoCaster_6500K_100PC_Power"] = [v * 0.97 * 2.04 for v in loc65]

    # Kino Flo tubes: the KF55 4-foot bank without eggcrate is pinned.
    kf55_shape = [v * 3.9 for v in fluorescent(hg=1.0, green=0.5, red=0.45, deep=0.33, cont=0.0015, yellow=2.0)]
    lamps["CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate"], kf_filter = pinned(kf55_shape, REF_KF55)
    kf_top = REF_KF55[436]
    kf55 = lamps["CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate"]
    kf32 = through([v * 3.9 for v in fluorescent(hg=0.62, blue=0.06, green=0.45, red=0.7, deep=0.42,
                                                 deep_mu=660.0, cont=0.0015, yellow=2.0)], kf_filter, 1.0)
    kf32_top = max(kf32)
    kf32 = [v / kf32_top * 0.63 * kf_top for v in kf32]
    for tubes, scale in (("2feet", 0.54), ("4feet", 1.0)):
        for crate, cut in (("Eggcrate", 0.71), ("no_Eggcrate", 1.0)):
            if not (tubes == "4feet" and crate == "no_Eggcrate"):
                lamps["CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_%s_%s" % (tubes, crate)] = \
                    [v * scale * cut for v in kf55]
            lamps["CMT_Kinoflo_4feet4bank_L2_KF32_FL_EVG_%s_%s" % (tubes, crate)] = \
                [v * scale * cut for v in kf32]

    # Bron Kobold Lumax 4 x 40 W: daylight (L1) and tungsten (L2) tubes, own phosphors.
    lumax = {"L1": fluorescent(hg=0.9, blue=0.20, green=0.60, red=0.70, deep=0.16, cont=0.01),
             "L2": fluorescent(hg=0.55, blue=0.07, green=0.50, red=1.00, deep=0.28, deep_mu=662.0, cont=0.01)}
    for tube, level in (("L1", 0.74), ("L2", 0.52)):
        shape = lumax[tube]
        top = max(shape)
        for power, p in (("35W", 1.0), ("55W", 1.52)):
            for crate, cut in (("Eggcrate", 0.7), ("no_Eggcrate", 1.0)):
                name = "Bron_Kobold_Lumax_4x40W_%s_EVG_Max%s_%s" % (tube, power, crate)
                lamps[name] = [v / top * level * p * cut for v in shape]

    return {name: [stored(v) for v in values] for name, values in lamps.items()}, lamps


def check(tables):
    assert len(tables) == 70, len(tables)
    names = sorted(tables)  # ASCII order is list order
    assert len({n.lower() for n in names}) == 70
    for name, values in tables.items():
        assert len(values) == 101 and all(v > 0 for v in values), name
        top = max(values)
        assert 0.0003905223 <= top <= 4.1944019052, (name, top)
    for name, refs in (("Arri_Compact125W_HMI_Spot", REF_HMI), ("Arri_650Plus_TU_L1_Spot", REF_TU),
                       ("Arri_L5_C_LED_3200K_100PC_Spot", REF_LED),
                       ("CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate", REF_KF55),
                       ("Arri_LoCaster_3200K_50PC_Power", REF_LOC)):
        values = tables[name]
        for x, v in refs.items():
            assert values[GRID.index(x)] == v, (name, x, values[GRID.index(x)], v)
        peak, at = PEAKS[name]
        k = GRID.index(at)
        assert values[k] == peak, (name, values[k])
        others = values[:k] + values[k + 1:]
        assert max(others) < peak, (name, GRID[values.index(max(others))], max(others))
    name, at, low = GLOBAL_MIN
    lows = [(v, n, GRID[i]) for n, vs in tables.items() for i, v in enumerate(vs)]
    lows.sort()
    assert lows[0] == (low, name, at) and lows[1][0] > low, lows[:3]
    assert lows[-1] == (GLOBAL_MAX[2], GLOBAL_MAX[0], GLOBAL_MAX[1]) and lows[-2][0] < GLOBAL_MAX[2], lows[-3:]


def main():
    tables, _ = build()
    check(tables)
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("// Generated by sdk/src/builtin/lamps/generate_lamp_tables.py; do not edit.\n")
        f.write("// SYNTHETIC approximations of the lamps' spectra, not measurements; see\n")
        f.write("// sdk/src/builtin/lamps/README.md. 101 values per lamp, 380 to 780 nm in 4 nm steps.\n\n")
        f.write('#include "builtin_tables.h"\n\nnamespace ox::tovra::builtin {\n\nnamespace {\n\n')
        names = sorted(tables)
        for i, name in enumerate(names):
            f.write("// %s\nconst double kL%d[] = {\n" % (name, i))
            vals = [text(v) for v in tables[name]]
            for j in range(0, 101, 7):
                f.write("    " + ", ".join(vals[j:j + 7]) + ",\n")
            f.write("};\n\n")
        f.write("} // namespace\n\nconst LampTable kLampTables[] = {\n")
        for i, name in enumerate(names):
            f.write('    {"%s", kL%d},\n' % (name, i))
        f.write("};\n\n} // namespace ox::tovra::builtin\n")


if __name__ == "__main__":
    main()
