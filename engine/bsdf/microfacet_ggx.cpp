/*
 * Evaluates and samples an anisotropic GGX microfacet surface in a frame with z along the normal.
 * Roughness pairs are squared into widths, and the density, the masking and the visible-normal
 * sampler are built on those. The reflection and refraction evaluators combine them into a pdf and
 * eight weights that are already divided by that pdf, so the density cancels out of the weights.
 * The f64 evaluators also give the reverse direction, while the f32 ones give the forward
 * direction only and return the pdf. A zero pdf can leave the weights unwritten.
 */
#include "engine/bsdf/microfacet_ggx.h"

#include <cmath>

#include <ox/sin_cos.h>

namespace ox::tovra {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = 3.14159265358979323846f;
// The smallest normal f32: the masking side test, exact in both precisions.
constexpr float kMinNormalF = 1.1754943508222875e-38f;
constexpr double kMinNormal = 1.1754943508222875e-38;
// Below this a cosine or density counts as nothing.
constexpr float kTiny = 1e-6f;

inline double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// GGX density in f64 from the f32 widths.
inline double densityGGX(const double m[3], float ax, float ay)
{
    // Normals at or below the horizon have no density.
    if (m[2] < static_cast<double>(kTiny))
        return 0.0;
    const double axd = ax, ayd = ay;
    // s is 1 for m along z, so roughness 0.5 (width 0.25) peaks at 1 / (pi * 0.0625) = 5.09.
    // Tilting m raises s quickly when the widths are small.
    const double s = m[0] * m[0] / (axd * axd) + m[1] * m[1] / (ayd * ayd) + m[2] * m[2];
    return 1.0 / (kPi * axd * ayd * (s * s));
}

// GGX density in f32; the isotropic form when both widths are the same.
inline float densityGGXF(const float m[3], float ax, float ay)
{
    if (m[2] < kTiny)
        return 0.0f;
    if (ax == ay) {
        const float a2 = ax * ax;
        const float c = (m[0] * m[0] + m[1] * m[1]) / a2 + m[2] * m[2];
        return 1.0f / (kPiF * a2 * (c * c));
    }
    const float s = m[0] * m[0] / (ax * ax) + m[1] * m[1] / (ay * ay) + m[2] * m[2];
    return 1.0f / (kPiF * ax * ay * (s * s));
}

} // namespace

// ---- slots -------------------------------------------------------------------------

double MicrofacetGGX::distribution(const double m[3], const float rough[2]) const
{
    return ggxDistribution(m, rough);
}

double MicrofacetGGX::shadowingMasking(const double a[3], const double b[3], const double m[3],
                                       const float rough[2]) const
{
    // The two directions are masked independently, so the product is 0 as soon as one of them is
    // on the wrong side of m.
    return masking(b, m, rough) * masking(a, m, rough);
}

void MicrofacetGGX::sampleVisibleNormal(double m[3], const double v[3], const float rough[2],
                                        const double u[2]) const
{
    ggxSampleVisibleNormal(m, v, rough, u);
}

// ---- distribution and masking ---------------------------------------------------------

double MicrofacetGGX::ggxDistribution(const double m[3], const float rough[2])
{
    const float ax = rough[0] * rough[0];
    const float ay = rough[1] * rough[1];
    return densityGGX(m, ax, ay);
}

// Smith masking of one direction. The side test wants v.m and v.z to have the same sign, so a
// refracted direction below the surface passes when it is also below the microfacet. Passing also
// means v.z is not 0, which the division below relies on.
double MicrofacetGGX::masking(const double v[3], const double m[3], const float rough[2])
{
    // Written so that a NaN product fails the side test.
    if (!(dot3(v, m) * v[2] >= kMinNormal))
        return 0.0;
    const double ax = rough[0] * rough[0];
    const double ay = rough[1] * rough[1];
    // t2 is the squared width times tan^2 of the angle to the normal. At 60 degrees with width 1,
    // t2 = 3, lambda = 0.5 and the result is 2/3.
    const double t2 = (ax * ax * v[0] * v[0] + ay * ay * v[1] * v[1]) / (v[2] * v[2]);
    const double lambda = (std::sqrt(1.0 + t2) - 1.0) * 0.5;
    return 1.0 / (1.0 + lambda);
}

// The f32 counterpart of masking, with the same side test and formula.
float MicrofacetGGX::maskingF(const float v[3], const float m[3], const float rough[2])
{
    if (!(dot3(v, m) * v[2] >= kMinNormalF))
        return 0.0f;
    const float ax = rough[0] * rough[0];
    const float ay = rough[1] * rough[1];
    const float t2 = (ax * ax * v[0] * v[0] + ay * ay * v[1] * v[1]) / (v[2] * v[2]);
    const float lambda = (std::sqrt(1.0f + t2) - 1.0f) * 0.5f;
    return 1.0f / (1.0f + lambda);
}

// ---- visible normals ---------------------------------------------------------------------

// Two half discs: the hemisphere configuration is stretched to roughness 1,
// where the visible projected area is a disc of which the half facing away
// from v is foreshortened by V.z; a point drawn uniformly on it is lifted onto
// the hemisphere and unstretched back.
void MicrofacetGGX::ggxSampleVisibleNormal(double m[3], const double v[3], const float rough[2], const double u[2])
{
    const double ax = rough[0] * rough[0];
    const double ay = rough[1] * rough[1];

    // Scaling v by the widths moves the problem to a unit hemisphere; the normal found there is
    // scaled back at the end.
    double V[3] = {ax * v[0], ay * v[1], v[2]};
    const double vl = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    V[0] /= vl;
    V[1] /= vl;
    V[2] /= vl;

    double T1[3] = {1.0, 0.0, 0.0};
    // Near the pole the horizontal part of V shrinks to nothing and dividing by its length would
    // blow up, so the x axis serves as the tangent.
    if (!(V[2] >= 0.9999)) {
        const double l = std::sqrt(V[0] * V[0] + V[1] * V[1]);
        T1[0] = V[1] / l;
        T1[1] = -V[0] / l;
        T1[2] = 0.0;
    }
    // T1 x V. Away from the pole its z is positive, so p2 > 0 is the upper half of the disc, the
    // one that is not foreshortened.
    const double T2[3] = {T1[1] * V[2] - T1[2] * V[1], T1[2] * V[0] - T1[0] * V[2], T1[0] * V[1] - T1[1] * V[0]};

    // The share of the unshortened half in the projected area, 1 : V.z. V.z = 0.5 gives 2/3; V.z =
    // 0 gives 1, so for u[1] below 1 the other branch, with its division by 1 - a, is not entered.
    const double a = 1.0 / (1.0 + V[2]);
    // The square root makes the points uniform in area instead of crowding the centre.
    const double r = std::sqrt(u[0]);
    double p1, p2, h;
    if (u[1] < a) {
        const double phi = (u[1] / a) * kPi;
        p1 = r * std::cos(phi);
        p2 = r * std::sin(phi);
        // On this half p1^2 + p2^2 is exactly u[0], so the squared height needs no clamp.
        h = 1.0 - u[0];
    } else {
        // The rest of u[1] is stretched over the second half turn: with a = 2/3, u[1] = 5/6 lands
        // at 1.5 pi.
        const double phi = kPi + ((u[1] - a) / (1.0 - a)) * kPi;
        p1 = r * std::cos(phi);
        p2 = r * std::sin(phi) * V[2];
        // p2 was shortened, so the height is computed from the point itself; the clamp absorbs
        // rounding before the square root.
        h = std::fmax(0.0, 1.0 - p1 * p1 - p2 * p2);
    }
    const double hs = std::sqrt(h);
    const double N[3] = {p1 * T1[0] + p2 * T2[0] + hs * V[0], p1 * T1[1] + p2 * T2[1] + hs * V[1],
                         p1 * T1[2] + p2 * T2[2] + hs * V[2]};

    // A normal is unstretched by multiplying with the widths, not dividing, since normals
    // transform inversely to directions.
    m[0] = ax * N[0];
    m[1] = ay * N[1];
    m[2] = std::fmax(0.0, N[2]);
    const double ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    m[0] /= ml;
    m[1] /= ml;
    m[2] /= ml;
}

// The f32 counterpart of ggxSampleVisibleNormal; a change to the construction belongs in both.
// Angles are passed in turns rather than radians.
void MicrofacetGGX::sampleVisibleNormalF(float m[3], const float v[3], const float rough[2], const float u[2])
{
    const float ax = rough[0] * rough[0];
    const float ay = rough[1] * rough[1];

    float V[3] = {ax * v[0], ay * v[1], v[2]};
    const float vl = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    V[0] /= vl;
    V[1] /= vl;
    V[2] /= vl;

    float T1[3] = {1.0f, 0.0f, 0.0f};
    if (!(V[2] >= 0.9999f)) {
        const float l = std::sqrt(V[0] * V[0] + V[1] * V[1]);
        T1[0] = V[1] / l;
        T1[1] = -V[0] / l;
        T1[2] = 0.0f;
    }
    const float T2[3] = {T1[1] * V[2] - T1[2] * V[1], T1[2] * V[0] - T1[0] * V[2], T1[0] * V[1] - T1[1] * V[0]};

    const float a = 1.0f / (1.0f + V[2]);
    const float r = std::sqrt(u[0]);
    float p1, p2, h;
    if (u[1] < a) {
        // Half a turn over [0, a).
        float sinPhi, cosPhi;
        math::sinCosTurn(0.5f * (u[1] / a), sinPhi, cosPhi);
        p1 = r * cosPhi;
        p2 = r * sinPhi;
        h = 1.0f - u[0];
    } else {
        float sinPhi, cosPhi;
        // Covers turns 0.5 to 1: with a = 2/3, u[1] = 5/6 gives 0.75.
        math::sinCosTurn(0.5f + 0.5f * ((u[1] - a) / (1.0f - a)), sinPhi, cosPhi);
        p1 = r * cosPhi;
        p2 = r * sinPhi * V[2];
        h = std::fmax(0.0f, 1.0f - p1 * p1 - p2 * p2);
    }
    const float hs = std::sqrt(h);
    const float N[3] = {p1 * T1[0] + p2 * T2[0] + hs * V[0], p1 * T1[1] + p2 * T2[1] + hs * V[1],
                        p1 * T1[2] + p2 * T2[2] + hs * V[2]};

    m[0] = ax * N[0];
    m[1] = ay * N[1];
    m[2] = std::fmax(0.0f, N[2]);
    const float ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    m[0] /= ml;
    m[1] /= ml;
    m[2] /= ml;
}

// ---- reflection ---------------------------------------------------------------------------

void MicrofacetGGX::evalReflection(double pdf[2], float fwd[8], float rev[8], const float F[8], const double wo[3],
                                   const double wi[3], const double m[3], const float rough[2])
{
    const double D = ggxDistribution(m, rough);
    const double Mi = masking(wi, m, rough);
    const double Mo = masking(wo, m, rough);
    const double g = Mi * Mo;
    // On this exit fwd and rev keep their old contents, so the pdf has to be checked before they
    // are read.
    if (!(g != 0.0)) {
        pdf[0] = 0.0;
        pdf[1] = 0.0;
        return;
    }
    const float mo = static_cast<float>(Mo);
    const float mi = static_cast<float>(Mi);
    for (int l = 0; l < 8; ++l) {
        // Value times cosine over pdf: D, Mi and 4 wi.z cancel and leave F times the other
        // direction's masking. F = 0.04 and Mo = 0.9 give 0.036.
        fwd[l] = F[l] * mo;
        rev[l] = F[l] * mi;
    }
    // D_v(m | wi) / (4 |wi.m|): the Jacobian of the mirror map cancels wi.m.
    pdf[0] = D * Mi / (4.0 * wi[2]);
    // The reverse density is the same expression with wi and wo swapped.
    pdf[1] = D * Mo / (4.0 * wo[2]);
}

float MicrofacetGGX::evalReflectionF(float fwd[8], const float F[8], const float wo[3], const float wi[3],
                                     const float m[3], const float rough[2])
{
    const float D = densityGGXF(m, rough[0] * rough[0], rough[1] * rough[1]);
    const float Mi = maskingF(wi, m, rough);
    const float Mo = maskingF(wo, m, rough);
    // Stricter than the f64 form, which only rejects an exact zero: a masking product below 1e-6
    // returns 0 here with fwd unwritten.
    if (!(Mi * Mo >= kTiny))
        return 0.0f;
    for (int l = 0; l < 8; ++l)
        fwd[l] = F[l] * Mo;
    return D * Mi / (4.0f * wi[2]);
}

// ---- refraction ---------------------------------------------------------------------------

float MicrofacetGGX::refractionMaskingBlend(float etaI, float etaO)
{
    // Inverting ratios below 1 makes the blend the same from both sides: 1/1.5 and 1.5/1 both give
    // d = 1.5 and full masking. d = 1.005 gives about 0.005.
    float d = etaI / etaO;
    if (d < 1.0f)
        d = 1.0f / d;
    // Stays below 0.01 up to d = 1.01, then jumps to full masking: an almost
    // index-matched interface passes light almost unmasked.
    return d > 1.01f ? 1.0f : (d - 1.0f) * 0.990099f;
}

void MicrofacetGGX::evalRefraction(double pdf[2], float fwd[8], float rev[8], const float F[8], const double wo[3],
                                   const double wi[3], const double m[3], const float rough[2], float etaI,
                                   float etaO)
{
    // Zeroed first, so each early return below reports no density.
    pdf[0] = 0.0;
    pdf[1] = 0.0;
    const double lo = dot3(m, wo);
    const double li = dot3(m, wi);
    // wo must lie clearly behind the microfacet; the side of wi is checked through its masking.
    if (!(lo < -static_cast<double>(kTiny)))
        return;
    const double den = static_cast<double>(etaO) * lo + static_cast<double>(etaI) * li;
    const double Mi = masking(wi, m, rough);
    const double Mo = masking(wo, m, rough);
    if (!(Mi * Mo != 0.0))
        return;

    const float t = refractionMaskingBlend(etaI, etaO);
    const float mo = static_cast<float>(Mo);
    const float mi = static_cast<float>(Mi);
    // Written before the denominator test, so a straight passage with equal indices still gets its
    // weights beside the zero pdfs. The factor runs from 1 at t = 0 to the masking at t = 1.
    for (int l = 0; l < 8; ++l) {
        const float tr = 1.0f - F[l];
        fwd[l] = tr * (mo * t + 1.0f - t);
        rev[l] = tr * (mi * t + 1.0f - t);
    }
    // A vanishing half-vector denominator (straight through an index-matched
    // interface) has no finite density: the pdf pair stays (0, 0).
    const double den2 = den * den;
    if (!(den2 >= 1e-24))
        return;

    // D_v(m | w) times the Jacobian eta'^2 |w'.m| / den^2 of the refraction map.
    const double D = ggxDistribution(m, rough);
    const double eO = etaO, eI = etaI;
    // -lo is |wo.m|. Straight down from index 1 into 1.5, den = 1 - 1.5 = -0.5, so this is D *
    // 2.25 / 0.25 = 9 D and the reverse is 4 D.
    pdf[0] = D * Mi * li / wi[2] * (eO * eO) * (-lo) / den2;
    // lo and wo.z are both negative once the masking has passed, so their quotient is positive.
    pdf[1] = D * Mo * lo / wo[2] * (eI * eI) * li / den2;
}

// Forward half of evalRefraction. A return of 0 leaves fwd unwritten after the side and masking
// tests, but filled after the denominator test.
float MicrofacetGGX::evalRefractionF(float fwd[8], const float F[8], const float wo[3], const float wi[3],
                                     const float m[3], const float rough[2], float etaI, float etaO)
{
    const float lo = dot3(wo, m);
    const float li = dot3(wi, m);
    if (!(lo < -kTiny))
        return 0.0f;
    const float Mi = maskingF(wi, m, rough);
    const float Mo = maskingF(wo, m, rough);
    if (!(Mo * Mi >= kMinNormalF))
        return 0.0f;
    const float t = refractionMaskingBlend(etaI, etaO);
    for (int l = 0; l < 8; ++l)
        fwd[l] = (1.0f - F[l]) * (Mo * t + 1.0f - t);

    // Computed in f64 because the two terms have opposite signs and nearly cancel when the indices
    // are close.
    const double den = static_cast<double>(etaI) * li + static_cast<double>(etaO) * lo;
    const double den2 = den * den;
    if (!(den2 >= 1e-24))
        return 0.0f;

    // The density runs in f64 from the widened normal, and the product with it.
    const double md[3] = {m[0], m[1], m[2]};
    const double D = ggxDistribution(md, rough);
    return static_cast<float>(D * Mi * li / wi[2] * (etaO * etaO) * (-lo) / den2);
}

} // namespace ox::tovra
