#pragma once
// The scalar rules of the orvane path tracer that the stages share: settings
// turned into solver values, Russian roulette, the glossy-indirect clamp, the
// multiple-importance weights of emitter hits and light samples, the sharpness
// fades of emitters, and the phase-function lobe of a scattering point.
// All pure; values are f32 as the stages keep them.
//
// Veach and Guibas 1995, "Optimally Combining Sampling Techniques for Monte Carlo Rendering", SIGGRAPH 1995.

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/assertion.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

// ---- settings --------------------------------------------------------------

// A bounce-limit setting: -1 (unset) and anything from 250 up give 250, other
// values below 1 give 0 (no bounce of that kind).
u8 bounceLimit(i64 v);

// The glossy-indirect clamp from its percent setting: 1e24 (no clamp) for
// 0, negative or not-a-number settings, (3.17 - 0.0317 u)^4 + 1 below 100,
// and 1 from 100 up. The stages divide it by the exposure.
float glossyClampValue(double percent);

// The caustic sharpness from its percent setting: clamp(v / 100, 0, 1) * 0.9.
float causticSharpnessValue(double percent);

// The seconds a render that ends by time may sample: its limit less what
// its preparation took and what developing its final image will take, and
// none when those take the whole limit. Not-a-number spans count as none.
double samplingSeconds(double limit, double preparation, double postProcessing);

// The adaptive noise threshold of a target noise level L:
// 0.11^((1 / (1.015 + 0.01 L))^L).
float noiseThresholdFor(u32 targetNoise);

// The target noise level: 8 when rendering interactively, otherwise the
// setting clamped to [1, 10].
u32 targetNoiseFor(bool interactive, i64 setting);

// The sharpness from which a path or lobe counts as glossy (the float just
// below 0.4): the glossy clamps start there, and light samples and the
// trace stage treat such paths as the solver's own.
inline constexpr float kGlossySharpness = 0.39999998f;

// Inline: the light stage calls these per light sample and lobe.
namespace path_math_detail {

// The blend factor g of the glossy clamp: the part g of a contribution is
// kept, the rest is limited. Rough-ish sharpness fades the clamp in linearly,
// near-mirror sharpness fades it out again quadratically.
inline float clampKeptFraction(float s)
{
    if (s < 0.73f)
        return 1.0f - (s - kGlossySharpness) * 3.0303025f;
    const float t = std::clamp((s - 0.93f) * 24.999987f, 0.0f, 1.0f);
    return t * t;
}

inline math::Vec3f clampPart(const math::Vec3f& xyz, float s, float level)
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
inline float powerRatio(float a, float b, float denominator)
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

// The largest of the lanes, lanes that are not a number left out (minus
// infinity when all are). The loop form keeps the first of equal lanes; the
// vector form may give the other sign of a zero, which no caller tells apart
// (a largest lane below 1e-9 is a dead path either way).
inline float largestLaneLoop(const Lanes8& lanes)
{
    float m = -std::numeric_limits<float>::infinity();
    for (int k = 0; k < kLaneCount; ++k)
        if (lanes[k] > m) // NaN lanes never win
            m = lanes[k];
    return m;
}

inline float largestLane(const Lanes8& lanes)
{
#if defined(__SSE__)
    // maxps gives its second operand where the first is not a number: the
    // upper half's NaN lanes become minus infinity, and the lower half's then
    // give way to them.
    const __m128 none = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    const __m128 hi = _mm_max_ps(_mm_loadu_ps(lanes.data() + 4), none);
    __m128 m = _mm_max_ps(_mm_loadu_ps(lanes.data()), hi);
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
#else
    return largestLaneLoop(lanes);
#endif
}

} // namespace path_math_detail

// ---- path rules ------------------------------------------------------------

// Survival probability of Russian roulette for a path whose event weight is
// `lanes`, at vertex count `depth`: 1 for depth <= 3, a largest lane of at
// least 1, or an unset (negative) sharpness; 0 for a largest lane below 1e-9;
// otherwise max(lane, 0.49) * factor capped at 0.95 from depth 8 (0.99
// before), with sharp paths (sharpness above 0.73) blended towards 1 and
// capped at 1. Not-a-number lanes are ignored (all of them: survival 0).
inline float rouletteSurvival(const Lanes8& lanes, float sharpness, float factor, u8 depth)
{
    if (depth <= 3)
        return 1.0f;
    float m = path_math_detail::largestLane(lanes);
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

// The glossy-indirect clamp of a contribution at sharpness s: for
// kGlossySharpness < s < 0.97 (exclusive bounds) the fraction (1 - g) of xyz is
// limited to luminance `level` and added back to g xyz; other s leave xyz
// unchanged. Used where an escaped or emitter-hitting path adds light.
math::Vec3f clampGlossyIndirect(const math::Vec3f& xyz, float s, float level);

// The same for a light sample's contribution, with inclusive bounds
// (kGlossySharpness <= c <= 0.97).
inline math::Vec3f clampLightContribution(const math::Vec3f& xyz, float c, float level)
{
    if (!(c >= kGlossySharpness && c <= 0.97f))
        return xyz;
    return path_math_detail::clampPart(xyz, c, level);
}

// The emitter's sharpness multiplier for a path or lobe of sharpness s: the
// rough multiplier up to 0.73, the sharp one from 0.93, and between them
// lerp(rough, sharp, (s - 0.73)^2 * 25.000006).
inline float sharpnessMultiplier(float s, float rough, float sharp)
{
    if (s >= 0.93f)
        return sharp;
    if (s > 0.73f) {
        const float d = s - 0.73f;
        return rough + (sharp - rough) * (d * d * 25.000006f);
    }
    return rough;
}

// The MIS weight of an emitter hit by a BSDF-sampled ray, against light
// sampling: p_b^2 / (p_l^2 + p_b^2), 0 when that denominator is below 1e-24.
// With an area density the BSDF's solid-angle density is first turned into an
// area density: p_b *= |lightNormal . backDirection| / |hit - queryPosition|^2.
// `lightPosition` is the light query's position, i.e. the previous vertex the
// ray left from; `backDirection` points from the hit back to it.
float emissionMisWeight(float bsdfPdf, float lightPdf, bool areaDensity, const math::Vec3f& lightPosition,
                        const math::Vec3f& hitPosition, const math::Vec3f& lightNormal,
                        const math::Vec3f& backDirection);

// The MIS weight of a light sample of density `recordPdf` against the lobe
// that could have sampled it: q = lobePdf * survival (times areaFactor for an
// area density); p_l^2 / (q^2 + p_l^2), and 1 when that denominator is below
// 1e-24.
inline float lightSampleMisWeight(float recordPdf, bool areaDensity, float areaFactor, float lobePdf, float survival)
{
    float q = lobePdf * survival;
    if (areaDensity)
        q *= areaFactor;
    const float pl = recordPdf;
    const float denominator = q * q + pl * pl;
    if (denominator < 1e-24f || std::isnan(denominator))
        return 1.0f;
    return path_math_detail::powerRatio(pl, q, denominator);
}

// The MIS weight of a path that escaped to an image dome which light sampling
// could also have picked: the path's solid-angle density bsdfPdf becomes an
// area density on the dome's sphere of radius R, seen square-on as the light
// samples are (J = bsdfPdf / R^2), against H = the light's selection
// probability times the cell's area density: J^2 / (J^2 + H^2). 0 when H is
// below 1e-24 or the denominator is below 1e-24 or not finite.
float environmentMissWeight(float bsdfPdf, float radius, float lightAreaPdf);

// The fade of a light seen through a sharp lobe: emitters flagged 0x200 fade
// out in sharp reflections (ray kind 2), 0x400 in sharp refractions (kinds 0
// and 3; kind 0 is not expected here and records the soft assertion "0").
// 1 for ray kind 1, sharpness up to 0.93 or an unflagged kind; then
// 1 - (s - 0.93) * 15.384616 below 0.995 and 0 from there.
inline float lightVisibilityForLobe(u16 emitterVisibilityFlags, u32 rayKind, float sharpness)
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

// The phase-function lobe of a scattering point with anisotropy g, for the
// cosine between the ray direction and the light direction: the Schlick
// density (1 - k^2) / (4 pi (1 - k c)^2) per steradian.
float phaseLobeDensity(float g, float cosine);
// Its sharpness: min(g^4, 0.995) for g >= 0, else 0.
float phaseLobeSharpness(float g);

} // namespace ox::tovra
