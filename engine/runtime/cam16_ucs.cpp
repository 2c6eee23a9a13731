#include "engine/runtime/cam16_ucs.h"

#include "engine/runtime/cam16.h"

#include <cmath>

namespace ox::tovra {

namespace {

// The factors of the conversion that depend on the viewing conditions alone.
// Each is formed once, from the same fields by the same single-precision
// operations in the same order as inside the conversion, so every result
// keeps its bits; the noise measure runs three conversions a pixel.
struct UcsConstants {
    float lightnessExponent; // c z
    float chromaFactor;      // 3846.1538 N_c N_cb
    float chromaScale;       // (1.64 - 0.29^n)^0.73
};

UcsConstants makeUcsConstants(const Cam16ViewingConditions& v)
{
    UcsConstants k;
    k.lightnessExponent = v.surroundC * v.z;
    k.chromaFactor = 3846.1538f * v.surroundNc * v.ncb;
    k.chromaScale = std::pow(1.64f - std::pow(0.29f, v.n), 0.73f);
    return k;
}

// Made on first use: the default conditions live in another unit and are
// only complete once their own initialiser has run.
const UcsConstants& ucsConstants()
{
    static const UcsConstants k = makeUcsConstants(defaultViewingConditions);
    return k;
}

} // namespace

math::Vec3f xyzToCam16Ucs(const math::Vec3f& xyz)
{
    const Cam16ViewingConditions& v = defaultViewingConditions;

    // CAT16 cone responses (M16) of the colour scaled to Y_w = 100.
    const float x = 100.0f * xyz.x;
    const float y = 100.0f * xyz.y;
    const float z = 100.0f * xyz.z;
    const math::Rgbf cone(0.401288f * x + 0.650173f * y + -0.051461f * z,
                          -0.250268f * x + 1.204414f * y + 0.045854f * z,
                          -0.002079f * x + 0.048952f * y + 0.953127f * z);
    const math::Rgbf ra(cam16Compress(v.adaptR * cone.r, v.fl), cam16Compress(v.adaptG * cone.g, v.fl),
                        cam16Compress(v.adaptB * cone.b, v.fl));

    const float a = ra.r - 12.0f * ra.g * 0.09090909f + ra.b * 0.09090909f;
    const float b = (ra.r + ra.g - 2.0f * ra.b) * 0.11111111f;

    const float achromatic = (2.0f * ra.r + ra.g + ra.b * 0.05f - 0.305f) * v.nbb;
    // The power below is undefined for a negative response; such colours have
    // no lightness, so they sit at the origin.
    if (!(achromatic > 0.0f) || !(v.achromaticWhite > 0.0f)) {
        return math::Vec3f(0.0f, 0.0f, 0.0f);
    }
    // The hue serves only colours that have a lightness.
    const float h = std::atan2(b, a);
    const UcsConstants& k = ucsConstants();
    const float j = 100.0f * std::pow(achromatic / v.achromaticWhite, k.lightnessExponent);

    const float et = (std::cos(h + 2.0f) + 3.8f) * 0.25f;
    const float denominator = ra.r + ra.g + 1.05f * ra.b;
    // A non-positive sum only arises for strongly negative cone responses;
    // treat it as achromatic instead of dividing by zero.
    float t = 0.0f;
    if (denominator > 0.0f) {
        t = (k.chromaFactor * et * std::sqrt(a * a + b * b)) / denominator;
    }
    const float chroma = std::pow(t, 0.9f) * std::sqrt(j * 0.01f) * k.chromaScale;
    const float colourfulness = chroma * v.flRoot;

    const float jp = 1.7f * j / (1.0f + 0.007f * j);
    const float mp = std::log(1.0f + 0.0228f * colourfulness) * 43.85965f;
    return math::Vec3f(jp, mp * std::cos(h), mp * std::sin(h));
}

float cam16UcsDifference(const math::Vec3f& a, const math::Vec3f& b)
{
    const float dj = a.x - b.x;
    const float da = a.y - b.y;
    const float db = a.z - b.z;
    return 1.41f * std::pow(dj * dj + da * da + db * db, 0.315f);
}

} // namespace ox::tovra
