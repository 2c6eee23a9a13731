// Colour helpers shared by node types.

#include "color/color_routines.h"

#include <algorithm>

namespace ox::nodes {

double linearLightBlend(double base, double blend)
{
    if (blend >= 0.5)
        return std::min(base + 2 * (blend - 0.5), 1.0);
    return std::max(base + 2 * blend - 1, 0.0);
}

math::RgbaT<double> colorFromInts(int r, int g, int b)
{
    return {double(r), double(g), double(b), 1.0};
}

const Preset& presetOf(const PresetTable& table, const String& name)
{
    if (const Preset* p = table.find(name))
        return *p;
    // Made once, safely against concurrent first calls, and shared by all.
    static const Preset fallback;
    return fallback;
}

} // namespace ox::nodes
