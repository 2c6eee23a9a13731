#include "engine/orvane/path_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/bsdf/phase.h"
#include "engine/runtime/assertion.h"

namespace ox::tovra {

namespace {


// The blend factor g of the glossy clamp: the part g of a contribution is
// kept, the rest is limited. Rough-ish sharpness fades the clamp in linearly,
// near-mirror sharpness fades it out again quadratically.
float clampKeptFraction(float s)
{
    if (s < 0.73f)
        return 1.0f - (s - 0.39999998f) * 3.0303025f;
    const float t = std::clamp((s - 0.93f) * 24.999987f, 0.0f, 1.0f);
    return t * t;
}

math::Vec3f clampPart(const math::Vec3f& xyz, float s, float level)
{
    const float g = clampKeptFraction(s);
    math::Vec3f part = xyz * (1.0f - g);
    if (part.y > level)
        part = part * (level / part.y);
    return xyz * g + part;
}

// a^2 / (a^2 + b^2) for non-negative densities. The squares overflow f32 for
// densities beyond about 1.8e19 (a delta-like lobe or a light point on top of
// the vertex); the ratio form then gives the limit instead of inf / inf.
float powerRatio(float a, float b, float denominator)
{
    if (std::isfinite(denominator))
        return a * a / denominator;
    if (!std::isfinite(a))
        return std::isfinite(b) ? 1.0f : 0.5f;
    if (a >= b) {
        const float r = b / a;
        return 1.0f / (1.0f + r * r);
    }
    const float r = a / b;
    return r * r / (1.0f + r * r);
}

} // namespace

u8 bounceLimit(i64 v)
{
    if (v == -1 || v >= 250)
        return 250;
    if (v <= 0)
        return 0;
    return static_cast<u8>(v);
}

float glossyClampValue(double percent)
{
    const float u = static_cast<float>(percent);
    if (u > 0.0f && u >= 100.0f)
        return 1.0f;
    if (u > 0.0f && u < 100.0f) {
        const float t = 3.17f - 0.0317f * u;
        return t * t * t * t + 1.0f;
    }
    return 1e24f; // no clamp
}

float causticSharpnessValue(double percent)
{
    const double v = percent * 0.01;
    const double c = v > 0.0 ? std::min(v, 1.0) : 0.0; // NaN falls to 0
    return static_cast<float>(c) * 0.9f;
}

double samplingSeconds(double limit, double preparation, double postProcessing)
{
    const auto span = [](double s) { return s > 0.0 ? s : 0.0; };
    return std::max(0.0, span(limit) - span(preparation) - span(postProcessing));
}

float noiseThresholdFor(u32 targetNoise)
{
    const double level = static_cast<double>(targetNoise);
    return static_cast<float>(std::pow(0.11, std::pow(1.0 / (1.015 + 0.01 * level), level)));
}

u32 targetNoiseFor(bool interactive, i64 setting)
{
    if (interactive)
        return 8;
    return static_cast<u32>(std::clamp<i64>(setting, 1, 10));
}

float rouletteSurvival(const Lanes8& lanes, float sharpness, float factor, u8 depth)
{
    if (depth <= 3)
        return 1.0f;
    float m = -std::numeric_limits<float>::infinity();
    for (int k = 0; k < kLaneCount; ++k)
        if (lanes[k] > m) // NaN lanes never win
            m = lanes[k];
    if (m >= 1.0f)
        return 1.0f;
    if (m < 1e-9f)
        return 0.0f;
    if (sharpness < 0.0f)
        return 1.0f;
    float cap;
    if (sharpness > 0.73f) {
        const float s = std::clamp((sharpness - 0.73f) * 5.0000005f, 0.0f, 1.0f);
        m = (1.0f - s) * m + s;
        cap = 1.0f;
    } else {
        cap = depth >= 8 ? 0.95f : 0.99f;
    }
    return std::min(std::max(m, 0.49f) * factor, cap);
}

math::Vec3f clampGlossyIndirect(const math::Vec3f& xyz, float s, float level)
{
    if (!(s > 0.39999998f && s < 0.97f))
        return xyz;
    return clampPart(xyz, s, level);
}

math::Vec3f clampLightContribution(const math::Vec3f& xyz, float c, float level)
{
    if (!(c >= 0.39999998f && c <= 0.97f))
        return xyz;
    return clampPart(xyz, c, level);
}

float sharpnessMultiplier(float s, float rough, float sharp)
{
    if (s >= 0.93f)
        return sharp;
    if (s > 0.73f) {
        const float d = s - 0.73f;
        return rough + (sharp - rough) * (d * d * 25.000006f);
    }
    return rough;
}

float emissionMisWeight(float bsdfPdf, float lightPdf, bool areaDensity, const math::Vec3f& lightPosition,
                        const math::Vec3f& hitPosition, const math::Vec3f& lightNormal,
                        const math::Vec3f& backDirection)
{
    float pb = bsdfPdf;
    if (areaDensity) {
        const math::Vec3f d = hitPosition - lightPosition;
        const float distance2 = math::dot(d, d);
        const float cosine = std::fabs(math::dot(lightNormal, backDirection));
        // A hit on the query point itself has no finite area density: the
        // BSDF sample then dominates (p_b infinite, weight 1).
        if (distance2 > 0.0f)
            pb = pb * cosine / distance2;
        else
            pb = (bsdfPdf > 0.0f && cosine > 0.0f) ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    const float pl = lightPdf;
    const float denominator = pl * pl + pb * pb;
    if (denominator < 1e-24f || std::isnan(denominator))
        return 0.0f;
    return powerRatio(pb, pl, denominator);
}

float lightSampleMisWeight(float recordPdf, bool areaDensity, float areaFactor, float lobePdf, float survival)
{
    float q = lobePdf * survival;
    if (areaDensity)
        q *= areaFactor;
    const float pl = recordPdf;
    const float denominator = q * q + pl * pl;
    if (denominator < 1e-24f || std::isnan(denominator))
        return 1.0f;
    return powerRatio(pl, q, denominator);
}

float environmentMissWeight(float bsdfPdf, float radius, float lightAreaPdf)
{
    const float h = lightAreaPdf;
    if (!(h >= 1e-24f))
        return 0.0f;
    const float j = bsdfPdf / (radius * radius);
    const float d = j * j + h * h;
    return d >= 1e-24f && std::isfinite(d) ? j * j / d : 0.0f;
}

float lightVisibilityForLobe(u16 emitterVisibilityFlags, u32 rayKind, float sharpness)
{
    if ((emitterVisibilityFlags & 0x600) == 0 || rayKind == 1 || !(sharpness > 0.93f))
        return 1.0f;
    u16 relevant = 0;
    if (rayKind == 2) {
        relevant = 0x200;
    } else if (rayKind == 0 || rayKind == 3) {
        relevant = 0x400;
        if (rayKind == 0)
            recordAssertion("0"); // camera rays never reach a light through a lobe
    }
    if ((emitterVisibilityFlags & relevant) == 0)
        return 1.0f;
    if (sharpness < 0.995f)
        return 1.0f - (sharpness - 0.93f) * 15.384616f;
    return 0.0f;
}

float phaseLobeDensity(float g, float cosine)
{
    const float k = schlickK(g);
    // An unnormalised cosine must not reach the pole of the density.
    const float c = std::isnan(cosine) ? 0.0f : std::clamp(cosine, -1.0f, 1.0f);
    const float t = 1.0f - k * c;
    return (1.0f - k * k) / (12.566371f * (t * t));
}

float phaseLobeSharpness(float g)
{
    if (!(g >= 0.0f))
        return 0.0f;
    const float g2 = g * g;
    return std::min(g2 * g2, 0.995f);
}

} // namespace ox::tovra
