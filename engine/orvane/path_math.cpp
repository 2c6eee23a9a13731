/*
 * Turns render settings into bounded solver values and computes the weights and lobe values of
 * light met along a path. No function keeps state between calls, so they need no order. Many tests
 * are phrased so that a NaN fails them and takes the neutral branch.
 */
#include "engine/orvane/path_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/bsdf/phase.h"
#include "engine/runtime/assertion.h"

namespace ox::tovra {

using path_math_detail::clampPart;
using path_math_detail::powerRatio;

u8 bounceLimit(i64 v)
{
    // -1 has to be tested before the general v <= 0 case, which would turn it into 0; -2 does give
    // 0.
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
    // At 50 percent t is 1.585 and the result about 7.31. The curve reaches 1 at 100 percent, so
    // it joins the branch above without a jump.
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
    // With a limit of 60, preparation 5 and post-processing 70, the difference is -15 and the
    // result 0.
    return std::max(0.0, span(limit) - span(preparation) - span(postProcessing));
}

float noiseThresholdFor(u32 targetNoise)
{
    const double level = static_cast<double>(targetNoise);
    // Higher levels tolerate more noise: level 1 gives about 0.116, level 8 about 0.344.
    return static_cast<float>(std::pow(0.11, std::pow(1.0 / (1.015 + 0.01 * level), level)));
}

u32 targetNoiseFor(bool interactive, i64 setting)
{
    if (interactive)
        return 8;
    // Clamped while still signed; casting a negative setting first would wrap it to a huge level.
    return static_cast<u32>(std::clamp<i64>(setting, 1, 10));
}


math::Vec3f clampGlossyIndirect(const math::Vec3f& xyz, float s, float level)
{
    if (!(s > kGlossySharpness && s < 0.97f))
        return xyz;
    return clampPart(xyz, s, level);
}



float emissionMisWeight(float bsdfPdf, float lightPdf, bool areaDensity, const math::Vec3f& lightPosition,
                        const math::Vec3f& hitPosition, const math::Vec3f& lightNormal,
                        const math::Vec3f& backDirection)
{
    float pb = bsdfPdf;
    if (areaDensity) {
        const math::Vec3f d = hitPosition - lightPosition;
        const float distance2 = math::dot(d, d);
        // The absolute value makes both sides of the emitter count alike. A density of 2, cosine
        // 0.5 and distance 2 give 2 * 0.5 / 4 = 0.25.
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
    // An infinite denominator passes on purpose, as powerRatio handles overflow.
    if (denominator < 1e-24f || std::isnan(denominator))
        return 0.0f;
    return powerRatio(pb, pl, denominator);
}


float environmentMissWeight(float bsdfPdf, float radius, float lightAreaPdf)
{
    const float h = lightAreaPdf;
    if (!(h >= 1e-24f))
        return 0.0f;
    const float j = bsdfPdf / (radius * radius);
    const float d = j * j + h * h;
    // A zero radius makes j infinite or NaN, so the finite test returns 0.
    return d >= 1e-24f && std::isfinite(d) ? j * j / d : 0.0f;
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
    // The negation also sends a NaN to 0.
    if (!(g >= 0.0f))
        return 0.0f;
    const float g2 = g * g;
    return std::min(g2 * g2, 0.995f);
}

} // namespace ox::tovra
