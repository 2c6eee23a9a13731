/*
 * Computes unpolarised Fresnel reflectances, for single values and lane by lane, for dielectrics,
 * absorbing media, conductors and a thin film over a base. fresnelSpectral() is the dispatcher: it
 * tests for a film first, then for the absorption inputs that are present, and ends in the plain
 * dielectric formula. The film path chains the polarised helpers, whose reflectances, phases and
 * film cosine are combined into one interference term. Nothing is kept between calls. Total
 * reflection is reported as 1, and the cases differ in how they treat invalid numbers, so the
 * clamps are not interchangeable.
 */
#include "engine/spectral/fresnel.h"

#include <algorithm>
#include <cmath>

namespace ox::tovra {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;

// Clamp to [0, hi]; a NaN becomes 0 (x > 0 fails).
inline float clampReflectance(float x, float hi = 1.0f) { return x > 0.0f ? std::min(x, hi) : 0.0f; }

// Small single-precision complex arithmetic, written out so that the order of
// operations is fixed.
struct Cf {
    float re, im;
};
inline Cf operator+(Cf a, Cf b) { return {a.re + b.re, a.im + b.im}; }
inline Cf operator-(Cf a, Cf b) { return {a.re - b.re, a.im - b.im}; }
inline Cf operator*(Cf a, Cf b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cf operator*(Cf a, float s) { return {a.re * s, a.im * s}; }
inline Cf operator/(Cf a, Cf b)
{
    const float d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline float norm2(Cf a) { return a.re * a.re + a.im * a.im; }

// Square root in polar form: half the argument, with the argument of a
// purely imaginary (or zero) number fixed at +pi/2 or -pi/2.
inline Cf polarSqrt(Cf z)
{
    // norm2 is the squared modulus, so two roots give the modulus of the result. For 3 + 4i: 25,
    // then 5, then about 2.236, and with half the angle the root is 2 + i.
    const float modulus = std::sqrt(std::sqrt(norm2(z)));
    float arg;
    if (z.re == 0.0f)
        arg = z.im > 0.0f ? kHalfPi : -kHalfPi;
    else
        arg = std::atan2(z.im, z.re);
    const float half = 0.5f * arg;
    return {modulus * std::cos(half), modulus * std::sin(half)};
}

// Snell's law gives the transmitted cosine, and the s and p amplitudes are squared and averaged.
// From 1 to 1.5 at c = 1 they are -0.2 and 0.2, a reflectance of 0.04. From 1.5 to 1 at c = 0.5,
// ct2 is -0.6875 and the reflection is total.
float dielectricLane(float c, float eta1, float eta2)
{
    // Matched indices reflect nothing; leaving here also avoids 0 / 0 at grazing incidence, where
    // c and ct would both be 0.
    if (eta1 == eta2)
        return 0.0f;
    const float ratio = eta1 / eta2;
    const float ct2 = 1.0f - (1.0f - c * c) * (ratio * ratio);
    // NaN fails the test too: no transmitted direction, full reflection.
    if (!(ct2 >= 0.0f))
        return 1.0f;
    const float ct = std::sqrt(ct2);
    const float rs = (eta1 * c - eta2 * ct) / (eta1 * c + eta2 * ct);
    const float rp = (eta2 * c - eta1 * ct) / (eta2 * c + eta1 * ct);
    return clampReflectance((rs * rs + rp * rp) * 0.5f);
}

} // namespace

float fresnelDielectric(float cosTheta, float etaOuter, float etaInner)
{
    return dielectricLane(cosTheta, etaOuter, etaInner);
}

float fresnelDielectricCos(float& cosTransmitted, float cosTheta, float etaOuter, float etaInner)
{
    if (etaOuter == etaInner)
        return 0.0f;
    const float c = cosTheta;
    const float ratio = etaOuter / etaInner;
    const float ct2 = 1.0f - (1.0f - c * c) * (ratio * ratio);
    if (!(ct2 >= 0.0f)) {
        cosTransmitted = 0.0f;
        return 1.0f;
    }
    // For cosTheta = 0.8 from index 1 to 1.5, ct2 is 1 - 0.36 / 2.25 = 0.84 and the transmitted
    // cosine about 0.917.
    const float ct = std::sqrt(ct2);
    cosTransmitted = ct;
    const float rs = (etaOuter * c - etaInner * ct) / (etaOuter * c + etaInner * ct);
    const float rp = (etaInner * c - etaOuter * ct) / (etaInner * c + etaOuter * ct);
    return clampReflectance((rs * rs + rp * rp) * 0.5f);
}

void conductorF0(Lanes8& out, const Lanes8& eta, const Lanes8& kappa)
{
    for (int i = 0; i < kLaneCount; ++i) {
        const float n = eta[i], k = kappa[i];
        // Expands ((n - 1)^2 + k^2) / ((n + 1)^2 + k^2), the reflectance at normal incidence
        // against an outer index of 1. For n = 1.5 and k = 0, q is 3.25 and the result 0.25 / 6.25
        // = 0.04.
        const float q = n * n + k * k + 1.0f;
        out[i] = (q - 2.0f * n) / (q + 2.0f * n);
    }
}

void fresnelComplex8(Lanes8& out, float cosTheta, const Lanes8& eta1, const Lanes8& eta2, const Lanes8& kappa1,
                     const Lanes8& kappa2)
{
    const float c = cosTheta;
    const float s2 = 1.0f - c * c;
    for (int i = 0; i < kLaneCount; ++i) {
        const Cf z1{eta1[i], kappa1[i]};
        const Cf z2{eta2[i], kappa2[i]};
        const Cf eta = z1 / z2;
        // Snell's law with complex indices: z is the squared transmitted cosine. With real indices
        // past the critical angle z is negative and its root imaginary, so both amplitudes have
        // modulus 1 and no separate total-reflection branch is needed.
        const Cf z = Cf{1.0f, 0.0f} - eta * eta * s2;
        const Cf ct = polarSqrt(z);
        const Cf z1c = z1 * c, z2c = z2 * c;
        const Cf z2ct = z2 * ct, z1ct = z1 * ct;
        const Cf rs = (z1c - z2ct) / (z1c + z2ct);
        const Cf rp = (z2c - z1ct) / (z2c + z1ct);
        out[i] = clampReflectance((norm2(rs) + norm2(rp)) * 0.5f);
    }
}

void fresnelFromAbsorbing8(Lanes8& out, float cosTheta, const Lanes8& eta1, const Lanes8& eta2,
                           const Lanes8& kappa1)
{
    fresnelComplex8(out, cosTheta, eta1, eta2, kappa1, Lanes8{});
}

namespace {

// Closed conductor form relative to a real outer index: s and p reflectances
// and whether B + A is usable (positive).
struct ConductorTerms {
    float rs, rp;
    bool valid;
};

inline ConductorTerms conductorTerms(float c, float eta1, float eta2, float kappa2, bool strictPositive)
{
    const float c2 = c * c;
    const float s2 = 1.0f - c2;
    const float e1sq = eta1 * eta1;
    // A and B are the real part and the modulus of the squared normal component inside the
    // conductor, in units where the outer index is not yet divided out. At c = 1 with eta1 = 1,
    // eta2 = 0.6 and kappa2 = 0.8, A is -0.28 and B is 1, which gives a = 0.6, m = 1 and rs = rp =
    // 0.25.
    const float A = eta2 * eta2 - kappa2 * kappa2 - e1sq * s2;
    const float B = std::sqrt(A * A + 4.0f * eta2 * eta2 * kappa2 * kappa2);
    const float bpa = B + A;
    // The two tests differ where B + A is exactly 0, as with kappa2 = 0 past the critical angle.
    // The strict form reports that as unusable; the loose one continues with a = 0, where rs and
    // rp come out as 1. NaN fails both.
    const bool valid = strictPositive ? (bpa > 0.0f) : (bpa >= 0.0f);
    if (!valid)
        return {1.0f, 1.0f, false};
    const float a = std::sqrt(bpa / (2.0f * e1sq));
    const float m = B / e1sq;
    const float twoAc = 2.0f * a * c;
    const float rs = (m + c2 - twoAc) / (m + c2 + twoAc);
    const float s4 = s2 * s2;
    const float q = twoAc * s2;
    const float rp = rs * (m * c2 + s4 - q) / (m * c2 + s4 + q);
    return {rs, rp, true};
}

} // namespace

void fresnelToConductor8(Lanes8& out, float cosTheta, const Lanes8& eta1, const Lanes8& eta2, const Lanes8& kappa2)
{
    for (int i = 0; i < kLaneCount; ++i) {
        const ConductorTerms t = conductorTerms(cosTheta, eta1[i], eta2[i], kappa2[i], false);
        const float r = (t.rs + t.rp) * 0.5f;
        // Unusable terms, NaN and values of 1 or more read as full reflection.
        out[i] = (!t.valid || !(r < 1.0f)) ? 1.0f : std::max(r, 0.0f);
    }
}

void fresnelConductor8(Lanes8& out, float cosTheta, const Lanes8& eta2, const Lanes8& kappa2)
{
    for (int i = 0; i < kLaneCount; ++i) {
        const ConductorTerms t = conductorTerms(cosTheta, 1.0f, eta2[i], kappa2[i], true);
        // An average that is NaN despite usable terms becomes 0 here, whereas fresnelToConductor8
        // turns it into 1.
        out[i] = t.valid ? clampReflectance((t.rs + t.rp) * 0.5f) : 1.0f;
    }
}

void fresnelDielectricPolarized8(Lanes8& rs, Lanes8& rp, Lanes8& cosFilm, float cosTheta, const Lanes8& eta1,
                                 float filmIor)
{
    const float c = cosTheta;
    for (int i = 0; i < kLaneCount; ++i) {
        const float e1 = eta1[i], e2 = filmIor;
        const float ratio = e1 / e2;
        const float ct2 = 1.0f - (1.0f - c * c) * (ratio * ratio);
        // No refracted ray enters the film, so the cosine handed on to the second interface is set
        // to 0.
        if (!(ct2 >= 0.0f)) {
            rs[i] = 1.0f;
            rp[i] = 1.0f;
            cosFilm[i] = 0.0f;
            continue;
        }
        const float ct = std::sqrt(ct2);
        const float s = (e1 * c - e2 * ct) / (e1 * c + e2 * ct);
        const float p = (e2 * c - e1 * ct) / (e2 * c + e1 * ct);
        rs[i] = std::min(s * s, 1.0f);
        rp[i] = std::min(p * p, 1.0f);
        cosFilm[i] = ct;
    }
}

void fresnelConductorPolarized8(Lanes8& rs, Lanes8& rp, float filmIor, const Lanes8& eta3, const Lanes8& kappa3,
                                const Lanes8& cosFilm)
{
    for (int i = 0; i < kLaneCount; ++i) {
        // conductorTerms returns reflectances, not amplitudes, so they are not squared here.
        // cosFilm must already hold the refracted cosines from fresnelDielectricPolarized8.
        const ConductorTerms t = conductorTerms(cosFilm[i], filmIor, eta3[i], kappa3[i], true);
        rs[i] = t.valid ? std::max(t.rs, 0.0f) : 1.0f;
        rp[i] = t.valid ? std::max(t.rp, 0.0f) : 1.0f;
    }
}

void fresnelPhaseExact8(Lanes8& phiS, Lanes8& phiP, const Lanes8& etaA, const Lanes8& etaB, const Lanes8& kappaB,
                        const Lanes8& cosTheta)
{
    for (int i = 0; i < kLaneCount; ++i) {
        const float ea = etaA[i], eb = etaB[i], kb = kappaB[i], c = cosTheta[i];
        const float eb2 = eb * eb;
        const float A = eb2 * (1.0f - kb * kb) - ea * ea * (1.0f - c * c);
        const float t = 2.0f * eb2 * kb;
        // Rounding can leave B slightly smaller than the magnitude of A, so the halves below are
        // floored at 0 before their square roots.
        const float B = std::sqrt(std::max(A * A + t * t, 0.0f));
        const float U2 = std::max((B + A) * 0.5f, 0.0f);
        const float V2 = std::max((B - A) * 0.5f, 0.0f);
        const float U = std::sqrt(U2), V = std::sqrt(V2);
        const float eac = ea * c;
        // atan2 keeps the quadrant and accepts a zero second argument. With kappaB = 0 at c = 1,
        // going from index 1 to 1.5 gives atan2(0, 1.25) = 0, and from 1.5 to 1 gives atan2(0,
        // -1.25), a phase of pi.
        phiS[i] = std::atan2(2.0f * ea * V * c, U2 + V2 - eac * eac);
        const float q = eb2 * (1.0f + kb * kb) * c;
        phiP[i] = std::atan2(2.0f * ea * eb2 * c * (2.0f * kb * U - (1.0f - kb * kb) * V), q * q - ea * ea * (U2 + V2));
    }
}

void fresnelThinFilm8(Lanes8& out, float cosTheta, const Lanes8& eta1, const Lanes8& eta3, const Lanes8& kappa3,
                      float filmThickness, float filmIor, const Lanes8& wavelength)
{
    Lanes8 r12s, r12p, c2;
    // This call has to come first: it fills c2, the cosines inside the film that the second
    // interface, its phase and the path length use.
    fresnelDielectricPolarized8(r12s, r12p, c2, cosTheta, eta1, filmIor);
    Lanes8 r23s, r23p;
    fresnelConductorPolarized8(r23s, r23p, filmIor, eta3, kappa3, c2);

    const Lanes8 filmLanes = Lanes8::splat(filmIor);
    Lanes8 phi12s, phi12p, phi23s, phi23p;
    fresnelPhaseExact8(phi12s, phi12p, eta1, filmLanes, Lanes8{}, Lanes8::splat(cosTheta));
    fresnelPhaseExact8(phi23s, phi23p, filmLanes, eta3, kappa3, c2);

    for (int i = 0; i < kLaneCount; ++i) {
        // Optical path difference of one round trip through the film, as phase.
        const float delta = 2.0f * kPi * (2.0f * filmIor * filmThickness * c2[i]) * (1.0f / wavelength[i]);
        float total = 0.0f;
        for (int pol = 0; pol < 2; ++pol) {
            const float R12 = pol == 0 ? r12s[i] : r12p[i];
            const float R23 = pol == 0 ? r23s[i] : r23p[i];
            // The phase for reflection at the first interface from inside the film, taken from the
            // outside phase.
            const float phi21 = kPi - (pol == 0 ? phi12s[i] : phi12p[i]);
            const float phi23 = pol == 0 ? phi23s[i] : phi23p[i];
            const float T12 = 1.0f - R12;
            const float r = std::sqrt(R12 * R23);
            // With both reflectances at 1 the quotient would be 0 / 0. Using 1 makes I = 1 + 1 - 1
            // = 1 below, which is full reflection.
            const float inner = (R12 > 0.999999f && R23 > 0.999999f) ? 1.0f
                                                                      : std::sqrt(T12) * R23 / (1.0f - R12 * R23);
            // Keeping the cosine short of 1 holds the denominator below above zero even when r is
            // 1.
            const float cosPhi = std::clamp(std::cos(delta + phi23 + phi21), -0.999999f, 0.999999f);
            // The fraction is the closed sum of r^m cos(m phi) over m = 1, 2 and so on, which
            // replaces a loop over bounces. For r = 0.5 and a cosine of 0 it is -0.25 / 1.25 =
            // -0.2.
            const float I = R12 + inner + 2.0f * (inner - T12) * (r * cosPhi - r * r) / (1.0f - 2.0f * r * cosPhi + r * r);
            total += I;
        }
        // total adds two polarisations, so it is limited to 2 before halving gives their mean.
        out[i] = clampReflectance(total, 2.0f) * 0.5f;
    }
}

void fresnelSpectral(Lanes8& out, float cosTheta, const Lanes8& etaOuter, const Lanes8& etaInner,
                     const Lanes8* kappaOuter, const Lanes8* kappaInner, const Lanes8* wavelength,
                     float filmThickness, float filmIor, bool colourConductor)
{
    // The film takes precedence over the cases below, and kappaOuter plays no part in it. A
    // thickness without wavelengths falls through to the cases without a film.
    if (filmThickness != 0.0f && wavelength != nullptr) {
        fresnelThinFilm8(out, cosTheta, etaOuter, etaInner, kappaInner != nullptr ? *kappaInner : Lanes8{},
                         filmThickness, filmIor, *wavelength);
        return;
    }
    // This branch measures the conductor against an outer index of 1, so etaOuter is not used.
    if (kappaInner != nullptr && colourConductor) {
        fresnelConductor8(out, cosTheta, etaInner, *kappaInner);
        return;
    }
    if (kappaInner != nullptr && kappaOuter == nullptr) {
        fresnelToConductor8(out, cosTheta, etaOuter, etaInner, *kappaInner);
        return;
    }
    // The previous test has returned for a null kappaOuter, so both pointers can be dereferenced
    // here.
    if (kappaInner != nullptr) {
        fresnelComplex8(out, cosTheta, etaOuter, etaInner, *kappaOuter, *kappaInner);
        return;
    }
    if (kappaOuter != nullptr) {
        fresnelFromAbsorbing8(out, cosTheta, etaOuter, etaInner, *kappaOuter);
        return;
    }
    const float f0 = dielectricLane(cosTheta, etaOuter[0], etaInner[0]);
    out[0] = f0;
    for (int i = 1; i < kLaneCount; ++i) {
        // Lanes with exactly the indices of lane 0 reuse its result, so without dispersion the
        // formula is evaluated once.
        const bool same = etaOuter[i] == etaOuter[0] && etaInner[i] == etaInner[0];
        out[i] = same ? f0 : dielectricLane(cosTheta, etaOuter[i], etaInner[i]);
    }
}

} // namespace ox::tovra
