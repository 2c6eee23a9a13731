/*
 * Converts triples between linear RGB, XYZ, xyY and HSV with stateless functions. Apart from the
 * inputs that have no usable divisor, xyYToXyz and xyzToXyY undo one another, up to rounding.
 */
#include "engine/spectral/colour.h"

#include <cmath>

namespace ox::tovra {

Triple& rgbToXyz(Triple& out, const Triple& c)
{
    const float r = c.x, g = c.y, b = c.z;
    out.x = 0.4124564f * r + 0.3575761f * g + 0.1804375f * b;
    out.y = 0.2126729f * r + 0.7151522f * g + 0.0721750f * b;
    out.z = 0.0193339f * r + 0.1191920f * g + 0.9503041f * b;
    return out;
}

Triple& xyYToXyz(Triple& out, const Triple& c)
{
    const float x = c.x, y = c.y, Y = c.z;
    if (y == 0.0f || std::isnan(y)) {
        out = Triple(0.0f, 0.0f, 0.0f);
        return out;
    }
    const float s = 1.0f / y;
    out.x = Y * x * s;
    out.y = Y;
    // 1 - x - y is the z chromaticity, so x = y = 1/3 with Y = 1 gives X = Z = 1, up to rounding.
    out.z = (1.0f - x - y) * Y * s;
    return out;
}

Triple& xyzToXyY(Triple& out, const Triple& c)
{
    const float X = c.x, Y = c.y, Z = c.z;
    const float sum = X + Y + Z;
    // Black (or a sum that is not a usable divisor) has no chromaticity; keep
    // the luminance instead of dividing by zero.
    if (sum == 0.0f || !std::isfinite(sum)) {
        out = Triple(0.0f, 0.0f, Y);
        return out;
    }
    const float s = 1.0f / sum;
    out.x = X * s;
    out.y = Y * s;
    out.z = Y;
    return out;
}

Triple& hsvToRgb(Triple& out, const Triple& c)
{
    const float hue = c.x, saturation = c.y, value = c.z;
    const float chroma = value * saturation;
    // fmod keeps the sign of the hue, as the sectors below expect.
    const float h = std::fmod(hue * 0.016666668f, 2.0f);
    // Ramps between 0 and chroma across a pair of 60-degree sectors: hue 90 gives h = 1.5 and half
    // of chroma, so with saturation and value 1 the result is (0.5, 1, 0).
    const float x = chroma * (1.0f - std::fabs(h - 1.0f));
    // Added to the three channels, m lifts the largest to value. At saturation 0 both chroma and x
    // vanish, which leaves a grey of that value.
    const float m = value - chroma;
    float r, g, b;
    if (hue >= 0.0f && hue < 60.0f) {
        r = chroma, g = x, b = 0.0f;
    } else if (hue >= 60.0f && hue < 120.0f) {
        r = x, g = chroma, b = 0.0f;
    } else if (hue >= 120.0f && hue < 180.0f) {
        r = 0.0f, g = chroma, b = x;
    } else if (hue >= 180.0f && hue < 240.0f) {
        r = 0.0f, g = x, b = chroma;
    } else if (hue >= 240.0f && hue < 300.0f) {
        r = x, g = 0.0f, b = chroma;
    } else {
        r = chroma, g = 0.0f, b = x;
    }
    out = Triple(r + m, g + m, b + m);
    return out;
}

} // namespace ox::tovra
