/*
 * Evaluates and samples a phase function around an axis, and computes transmittance terms per lane
 * for layers. The samplers turn g into k, build a frame on the axis, take an azimuth from u.y and
 * get the polar cosine by inverting its cumulative distribution at u.x. Where one side of the
 * plane z = 0 is wanted, the crossing value for that azimuth is found first and u.x is remapped to
 * the part on that side. The transmittance functions are independent of the sampling and share one
 * guarded reciprocal.
 */
#include "engine/bsdf/phase.h"

#include <algorithm>
#include <cmath>

#include <ox/sin_cos.h>

#include "engine/geometry/shading_frame.h"

namespace ox::tovra {

namespace {

constexpr double kFourPi = 12.566370614359172;
constexpr float kFourPiF = 12.566371f;
constexpr double kTwoPi = 6.283185307179586;

double densityD(double c, double k)
{
    const double d = 1 - c * k;
    return (1 - k * k) / (kFourPi * d * d);
}

float densityF(float c, float k)
{
    const float d = 1.0f - c * k;
    return (1.0f - k * k) / (kFourPiF * d * d);
}

// The cosine to the axis for the sampling value v (inverse of the cumulative
// distribution of the cosine): -1 at v = 0, 1 at v = 1.
double cosineAt(double v, double k)
{
    // The denominator runs linearly from 1 - k to 1 + k, so |k| < 1 keeps it positive. v = 0.5
    // gives c = k.
    return (2 * v + k - 1) / (2 * k * v - k + 1);
}

math::Vec3f toFloat(const math::Vec3d& v)
{
    return math::Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

struct Azimuth {
    double cosPhi;
    double sinPhi;
};

// φ = 2π u computed in double, its sine and cosine in single precision.
Azimuth azimuth(double u)
{
    const float phi = static_cast<float>(kTwoPi * u);
    return {std::cos(phi), std::sin(phi)};
}

// The sampling value at which the azimuth's directions cross the plane z = 0,
// clamped to [1e-16, 1 - 2^-53]. A degenerate azimuth (the axis and the
// azimuth's tangent both in the plane) gives NaN before the clamp; it lands on
// the lower bound, and both directions then lie in the plane (density 0).
double splitValue(const ShadingFrame& frame, const Azimuth& a, double k)
{
    const double tz = frame.tangent.z, bz = frame.bitangent.z, az = frame.normal.z;
    const double w = a.cosPhi * tz + a.sinPhi * bz;
    const double o = std::sqrt(w * w + az * az);
    const double r = k * (a.sinPhi * bz + a.cosPhi * tz) + o;
    // For an axis with az > 0 the direction's z is zero at the cosine c = -w/o; inserting that
    // into the cumulative distribution (1 - k)(1 + c) / (2(1 - k c)) gives this expression. With
    // the axis along z, w = 0 and o = 1, so t = (1 - k)/2: k = 0.5 gives 0.25, where cosineAt
    // returns 0.
    const double t = 0.5 * (r - o * k - tz * a.cosPhi - bz * a.sinPhi) / r;
    if (!(t >= 1e-16))
        return 1e-16;
    return std::min(t, 0.9999999999999999);
}

math::Vec3d directionAt(const ShadingFrame& frame, double v, double k, const Azimuth& a)
{
    const double c = cosineAt(v, k);
    // Rounding near the poles can push c * c above 1; the clamp keeps the root from becoming NaN.
    const double s = std::sqrt(std::max(1 - c * c, 0.0));
    return frame.toWorld(c, s, a.cosPhi, a.sinPhi);
}

} // namespace

float schlickK(float g)
{
    g = std::isnan(g) ? 0.0f : std::clamp(g, -1.0f, 1.0f);
    const float t = 0.9381f * g;
    // The cubic maps g = 1 to about 1, so m ends near 0 there and k near its limit. For g = 0.5: t
    // = 0.469, tp = 0.670, m = 0.330, k = 0.8868.
    const float tp = (1.55f - 0.55f * t * t) * t;
    if (tp >= 0.0f) {
        const float m = 1.0f - tp;
        return 0.995f * (1.0f - m * m);
    }
    const float m = 0.95f * tp + 1.0f;
    return std::max(m * m - 1.0f, -0.95f);
}

double schlickPhaseDensity(const math::Vec3d& a, const math::Vec3d& b, float g)
{
    return densityD(math::dot(a, b), schlickK(g));
}

double sampleSchlickPhase(math::Vec3d& out, const math::Vec3d& axis, float g, const math::Vec2d& u)
{
    const double k = schlickK(g);
    const ShadingFrame frame = ShadingFrame::fromNormal(toFloat(axis));
    const Azimuth a = azimuth(u.y);
    const double c = cosineAt(u.x, k);
    const double s = std::sqrt(std::max(1 - c * c, 0.0));
    out = frame.toWorld(c, s, a.cosPhi, a.sinPhi);
    return densityD(c, k);
}

float sampleSchlickPhaseF(math::Vec3f& out, const math::Vec3f& axis, float g, const math::Vec2f& u)
{
    const float k = schlickK(g);
    const ShadingFrame frame = ShadingFrame::fromNormal(axis);
    float sinPhi, cosPhi;
    math::sinCosTurn(u.y, sinPhi, cosPhi);
    const float c = (2.0f * u.x + k - 1.0f) / (2.0f * k * u.x - k + 1.0f);
    const float s = std::sqrt(std::max(1.0f - c * c, 0.0f));
    const math::Vec3f d = frame.tangent * (s * cosPhi) + frame.bitangent * (s * sinPhi) + frame.normal * c;
    // Renormalises the rounding error of the single-precision frame and sines; the density still
    // uses the c drawn before this step.
    const float len = math::length(d);
    out = len > 0.0f ? d / len : d;
    return densityF(c, k);
}

float sampleSchlickPhaseSplit(PhaseSplitSample& out, const math::Vec3d& axis, float g, const math::Vec2d& u)
{
    const double k = schlickK(g);
    const ShadingFrame frame = ShadingFrame::fromNormal(toFloat(axis));
    const Azimuth a = azimuth(u.y);
    const double t = splitValue(frame, a, k);

    // With t = 0.25, u.x = 0.5 gives vUpper = 0.625 and vLower = 0.125, the midpoints of the two
    // parts.
    const double vUpper = t + (1 - t) * u.x;
    const double vLower = t * u.x;
    const math::Vec3d upper = directionAt(frame, vUpper, k, a);
    const math::Vec3d lower = directionAt(frame, vLower, k, a);
    out.phaseUpper = toFloat(upper);
    out.phaseLower = toFloat(lower);
    // Both stored densities are the full ones, not divided by the share of their side; a
    // conditional density needs phaseSplit as well.
    out.phaseUpperDensity =
        (upper.z < 1e-6 || t >= 0.99999994f) ? 0.0f : static_cast<float>(densityD(cosineAt(vUpper, k), k));
    out.phaseLowerDensity =
        (lower.z > -1e-6 || t < 1e-16) ? 0.0f : static_cast<float>(densityD(cosineAt(vLower, k), k));
    out.phaseSplit = static_cast<float>(t);
    return out.phaseUpperDensity;
}

double sampleSchlickPhaseUpper(double& fullDensity, math::Vec3d& out, const math::Vec3d& axis, float g,
                               const math::Vec2d& u)
{
    const double k = schlickK(g);
    const ShadingFrame frame = ShadingFrame::fromNormal(toFloat(axis));
    const Azimuth a = azimuth(u.y);
    const double t = splitValue(frame, a, k);
    const double v = (1 - t) * u.x + t;
    out = directionAt(frame, v, k, a);
    fullDensity = densityD(cosineAt(v, k), k);
    // By now out and fullDensity are both written, so a caller has to go by the returned 0.
    if (out.z < static_cast<double>(1e-6f))
        return 0;
    // splitValue stays at or below 1 - 2^-53, so the divisor cannot be zero.
    return fullDensity / (1 - t);
}

double schlickPhaseUpperDensity(const math::Vec3d& axis, const math::Vec3d& d, float g)
{
    if (!(d.z >= static_cast<double>(1e-6f)))
        return 0.0;
    const double k = schlickK(g);
    // The axis is narrowed to float just as in the sampler, so both build the same frame and reach
    // the same crossing value.
    const ShadingFrame frame = ShadingFrame::fromNormal(toFloat(axis));
    const double e = d.x * frame.tangent.x + d.y * frame.tangent.y + d.z * frame.tangent.z;
    const double f = d.x * frame.bitangent.x + d.y * frame.bitangent.y + d.z * frame.bitangent.z;
    const double c = d.x * frame.normal.x + d.y * frame.normal.y + d.z * frame.normal.z;
    const double r0 = std::sqrt(e * e + f * f);
    // A direction along the axis has no azimuth; the tangent's is taken so that the division by r0
    // cannot give NaN.
    const Azimuth a = r0 > 0.0 ? Azimuth{e / r0, f / r0} : Azimuth{1.0, 0.0};
    return densityD(c, k) / (1.0 - splitValue(frame, a, k));
}

namespace {

// 1/d, or 0 (the term cancelled) when d is below 1e-24 or NaN: grazing pairs
// whose cosines add up to nothing must not turn the lanes into infinities.
double guardedInverse(double d)
{
    return d >= 1e-24 ? 1 / d : 0.0;
}

void scatterLanes(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, double inv)
{
    for (int k = 0; k < kLaneCount; ++k) {
        // For σ = 0 and inv = 0.5 the bracket is 1.5: a colour of 0.5 gives 0.75, while 0.8 gives
        // 1.2 and is capped at 1.
        const double v = (std::exp(-static_cast<double>(sigma[k])) + inv) * static_cast<double>(colour[k]);
        out[k] = static_cast<float>(std::min(v, 1.0));
    }
}

} // namespace

void layerScatterTransmittance(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, const math::Vec3d& a,
                               const math::Vec3d& b, double /*thickness*/)
{
    // Only a.z loses its sign; a negative b.z lowers the sum, and a sum below 1e-24 drops the
    // reciprocal term.
    scatterLanes(out, sigma, colour, guardedInverse(std::abs(a.z) + b.z));
}

void layerScatterTransmittanceCos(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, double x, double y)
{
    scatterLanes(out, sigma, colour, guardedInverse(x + y));
}

void layerPathTransmittance(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, const math::Vec3d& a,
                            const math::Vec3d& b, double /*thickness*/)
{
    layerPathTransmittanceCos(out, sigma, colour, b.z, a.z);
}

void layerPathTransmittanceCos(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, double x, double y)
{
    // Symmetric in x and y, so the order in which the vector form passes its cosines does not
    // change the result.
    const double factor = std::abs(x - y) > 1e-16 ? 2.0 : 1.0;
    for (int k = 0; k < kLaneCount; ++k) {
        const double v = std::exp(-static_cast<double>(sigma[k])) * factor * static_cast<double>(colour[k]);
        out[k] = static_cast<float>(std::min(v, 1.0));
    }
}

} // namespace ox::tovra
