/*
 * Lights a scene with a sky that blends from a horizon colour to a zenith colour by elevation.
 * parseNode turns the node into scaled radiances, a blend exponent and a black flag, and the const
 * lookups work from those, so a changed node takes effect only through another parseNode. radiance
 * answers dark directions itself and passes the others to blendRadiance, which mixes the two
 * colours at the requested wavelengths.
 */
#include "engine/lights/colour_dome.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/evaluate_context.h"
#include "engine/lights/emitter.h"
#include "engine/geometry/input_reports.h"
#include "engine/spectral/spectrum_table.h"

namespace ox::tovra {

namespace {

// Caps each channel at 1, leaving brightness to luminance and multiplier; no lower bound is
// applied here.
math::Vec3f colourOf(const tovra_sdk::Input& input)
{
    const math::RgbaT<double> c = lightColour(input, math::RgbaT<double>(0.0, 0.0, 0.0, 1.0));
    return {static_cast<float>(std::min(c.r, 1.0)), static_cast<float>(std::min(c.g, 1.0)),
            static_cast<float>(std::min(c.b, 1.0))};
}

} // namespace

ColorDome::ColorDome() = default;
ColorDome::~ColorDome() = default;

void ColorDome::parseNode(const tovra_sdk::Node& n)
{
    node = n;
    // These defaults also serve an empty node or one of another type: zero luminance and black
    // colours make the dome black.
    double luminance = 0.0;
    double multiplier = 1.0;
    math::Vec3f horizon{0.0f, 0.0f, 0.0f};
    math::Vec3f zenith{0.0f, 0.0f, 0.0f};
    double altitude = 45.0;
    bool lowerCut = false;
    if (n && n.type() == String("colorDome")) {
        luminance = lightAmount(n.input(String("luminance")), 0.0);
        multiplier = lightAmount(n.input(String("multiplier")), 1.0);
        horizon = colourOf(n.input(String("horizon")));
        zenith = colourOf(n.input(String("zenith")));
        altitude = declaredReal(nodeInput(n, "altitude"), false);
        lowerCut = n.input(String("hemispherical")).asBool();
    }
    horizonColour = horizon;
    zenithColour = zenith;
    hemispherical = lowerCut;
    luminanceScale = static_cast<float>(multiplier * luminance);
    if (!std::isfinite(luminanceScale)) // a NaN or infinite input lights nothing
        luminanceScale = 0.0f;
    // Altitude in degrees becomes a fraction of 90. The clamp keeps the logarithm below finite and
    // away from 0, so the exponent stays positive.
    const float point = static_cast<float>(altitude) * 0.011111111f;
    blendPoint = std::isfinite(point) ? std::clamp(point, 1e-5f, 0.99999f) : 0.5f;
    // Chosen so that blendPoint raised to it is 0.5, placing the even mix at the given altitude:
    // 45 degrees gives exponent 1, 22.5 degrees gives 0.5.
    blendExponent = -0.6931472f / std::log(blendPoint);

    SpectrumTable white;
    white.init(kSpectrumBins, 380.0, 725.0);
    white.setRgb(1.0f, 1.0f, 1.0f, rgbSpectraOf(n));
    whiteLuminance = static_cast<float>(luminousIntegral(white));

    horizonRadiance = horizonColour;
    zenithRadiance = zenithColour;
    if (whiteLuminance > 1e-16f) {
        // Dividing by white's own integral makes luminanceScale the luminance of a white dome:
        // scale 100 with integral 50 doubles the colour.
        const float s = luminanceScale / whiteLuminance;
        horizonRadiance = horizonRadiance * s;
        zenithRadiance = zenithRadiance * s;
    }
    const math::Vec3f zero(0.0f, 0.0f, 0.0f);
    black = horizonRadiance == zero && zenithRadiance == zero;
}

bool ColorDome::isAnalytic() const { return true; }

void ColorDome::prepare(EngineScene&) { prepareStates(); }

void ColorDome::prepareStates() { prepareModelStates(3.0f, 0.2f); }

i32 ColorDome::radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& d, const math::Vec2f&,
                        EnvironmentRole) const
{
    // A black dome (the environment of a scene without one) is met by every
    // escaping path: it answers from its flag, without the blend's frame,
    // acos and pow.
    if (black || (hemispherical && d.z < 0.0f)) {
        // The cut is strict: a direction exactly on the horizon is still blended.
        out = Lanes8{};
        return -1;
    }
    return blendRadiance(out, lanes, d);
}

// Out of line: its lanes keep a frame the black dome does without.
[[gnu::noinline]] i32 ColorDome::blendRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& d) const
{
    // The absolute value mirrors the sky below the horizon, and the clamp keeps acos in its domain
    // when a component rounds above 1.
    const float a = std::clamp(std::fabs(d.z), 0.0f, 1.0f);
    // The elevation is clamped at one radian, so the zenith never reaches a
    // blend of 1.
    const float e = std::clamp(1.5707964f - std::acos(a), 0.0f, 1.0f);
    // Scales by 2 / pi, matching blendPoint's fraction of a right angle; the one-radian cap limits
    // u to about 0.64.
    const float u = e * 0.6366198f;
    const float t = std::clamp(std::pow(u, blendExponent), 0.0f, 1.0f);
    const Lanes8 h = rgbToLanes(lanes, horizonRadiance.x, horizonRadiance.y, horizonRadiance.z);
    const Lanes8 z = rgbToLanes(lanes, zenithRadiance.x, zenithRadiance.y, zenithRadiance.z);
    for (int k = 0; k < kLaneCount; ++k)
        out[k] = (1.0f - t) * h[k] + t * z[k];
    return -1;
}

void ColorDome::sunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction, float scale) const
{
    domeSunRadiance(out, lanes, direction, scale);
}

} // namespace ox::tovra
