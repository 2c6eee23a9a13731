#pragma once
// Small colour helpers shared by node types: a per-channel blend, a colour
// from integer channels and the lookup of named material presets.

#include <ox/ds/hashmap.h>
#include <ox/math.h>
#include <ox/string.h>

namespace ox::nodes {

// The "linearLight" blend of one channel: the blend value above one half
// brightens the base, below it darkens, clamped to [0, 1].
double linearLightBlend(double base, double blend);

// The three integers as red, green and blue, alpha 1.
math::RgbaT<double> colorFromInts(int r, int g, int b);

// A named material preset. A new table entry holds the default (ior 2.42,
// white) until it is assigned.
struct Preset {
    double ior = 2.42;
    math::RgbaT<double> color{1, 1, 1, 1};
};

using PresetTable = ds::HashMap<String, Preset>;

// The name's preset, or the shared default (ior 2.42, white) when the table
// has none. The table is only read, so concurrent callers are safe.
const Preset& presetOf(const PresetTable& table, const String& name);

} // namespace ox::nodes
