/*
 * Replaces a vector's contents with a range of colour triples and, on request, linearises them in
 * place, channel by channel.
 */
#include "engine/data/color_map.h"

#include <cmath>

namespace ox::tovra {

namespace {

float srgbToLinear(float c)
{
    // 0.5 takes the power branch and gives about 0.214; 0.04 takes the linear one and gives about
    // 0.0031.
    return c > 0.04045f ? std::pow(c * 0.947867334f + 0.0521327034f, 2.4f) : c * 0.0773993805f;
}

} // namespace

Vector<math::Rgbf>& copyColorMap(Vector<math::Rgbf>& dest, const math::Rgbf* begin, const math::Rgbf* end,
                                 bool decode)
{
    static_assert(sizeof(math::Rgbf) == 12);
    dest.release();
    if (begin == nullptr || end <= begin || !dest.assign(begin, end))
        return dest;
    if (decode)
        for (math::Rgbf& c : dest) {
            c.r = srgbToLinear(c.r);
            c.g = srgbToLinear(c.g);
            c.b = srgbToLinear(c.b);
        }
    return dest;
}

} // namespace ox::tovra
