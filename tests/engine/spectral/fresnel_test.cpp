// Spectral Fresnel terms: a table of dielectric cases, the conductor forms
// against each other and against normal incidence, the reflectance-to-index
// mapping, thin films and the complex index from tabulated data.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/spectral/complex_ior.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/rgb_basis.h"

namespace ox::tovra {
namespace {

// Plays independent routes to one reflectance against each other: worked values anchor the scalar
// dielectric formula, which in turn is the reference for the eight-lane routines. Most lane tests
// enter through fresnelSpectral, whose null pointers mean that the outer extinction, inner
// extinction or film wavelengths are absent, followed by film thickness, film index and the
// colour-conductor flag. The index tests feed wavelength and value pairs to ComplexIorSpectrum and
// read back its 256 bins. The tests share no mutable state, so they can run in any order.
const float kSqrtHalf = std::sqrt(0.5f);

// cosTheta is measured on the eta1 side, where the ray arrives. The tolerance is set per row, and
// 0 demands the exact value.
struct DielectricCase {
    float cosTheta, eta1, eta2, expected, tolerance;
};

TEST(Fresnel, DielectricTable)
{
    // The first row is ((1.5 - 1) / (1.5 + 1))^2 = 0.04. In the third, sin^2 = 0.75 grows by 1.5^2
    // to 1.6875 beyond the surface; above 1 there is no transmitted angle, so everything is
    // reflected.
    const DielectricCase cases[] = {
        {1.0f, 1.0f, 1.5f, 0.04f, 1e-7f},
        {kSqrtHalf, 1.0f, 1.5f, 0.0502399f, 1e-6f},
        {0.5f, 1.5f, 1.0f, 1.0f, 0.0f},    // total internal reflection
        {1.0f, 1.5f, 1.0f, 0.04f, 1e-7f},   // normal incidence is symmetric
        {0.0f, 1.0f, 1.5f, 1.0f, 1e-6f},    // grazing
        {1.0f, 1.0f, 1.333f, 0.0204f, 1e-4f},
    };
    for (const DielectricCase& c : cases) {
        EXPECT_NEAR(fresnelDielectric(c.cosTheta, c.eta1, c.eta2), c.expected, c.tolerance)
            << c.cosTheta << " " << c.eta1 << " " << c.eta2;
        Lanes8 out;
        fresnelSpectral(out, c.cosTheta, Lanes8::splat(c.eta1), Lanes8::splat(c.eta2), nullptr, nullptr, nullptr, 0.0f,
                        1.0f, false);
        // Equality, not nearness: without absorption or a film, each lane has to carry the very
        // float of the scalar function.
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(out[k], fresnelDielectric(c.cosTheta, c.eta1, c.eta2));
    }
}

TEST(Fresnel, EqualIndicesGiveZeroAtEveryAngle)
{
    // Cosine 0 is the delicate case: between different indices grazing incidence reflects
    // everything, so the equal-index rule must win over the grazing limit.
    for (float c : {1.0f, 0.7f, 0.1f, 0.001f, 0.0f}) {
        EXPECT_EQ(fresnelDielectric(c, 1.3f, 1.3f), 0.0f);
        // -7 cannot be a cosine, so finding it afterwards shows that the equal-index path never
        // touches the output. A caller must not read the transmitted cosine in that case unless it
        // set one beforehand.
        float ct = -7.0f;
        EXPECT_EQ(fresnelDielectricCos(ct, c, 1.3f, 1.3f), 0.0f);
        EXPECT_EQ(ct, -7.0f); // left unwritten
        Lanes8 out;
        fresnelSpectral(out, c, Lanes8::splat(1.3f), Lanes8::splat(1.3f), nullptr, nullptr, nullptr, 0, 1, false);
        EXPECT_EQ(out, Lanes8{});
    }
}

TEST(Fresnel, TransmittedCosine)
{
    // Unlike the equal-index case, total internal reflection does write the output: the -1 becomes
    // 0.
    float ct = -1.0f;
    EXPECT_EQ(fresnelDielectricCos(ct, 0.5f, 1.5f, 1.0f), 1.0f);
    EXPECT_EQ(ct, 0.0f);
    const float r = fresnelDielectricCos(ct, kSqrtHalf, 1.0f, 1.5f);
    EXPECT_NEAR(r, 0.0502399f, 1e-6f);
    // sin^2 = 0.5 shrinks by 1.5^2 to 0.2222, which leaves a cosine of sqrt(0.7778) = 0.8819.
    EXPECT_NEAR(ct, std::sqrt(1.0f - 0.5f / 2.25f), 1e-6f); // Snell
}

TEST(Fresnel, NanNeverPassesAsTransmission)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(fresnelDielectric(nan, 1.0f, 1.5f), 1.0f);
    Lanes8 out;
    fresnelConductor8(out, 0.5f, Lanes8::splat(nan), Lanes8::splat(1.0f));
    // Comparisons with NaN are false, so these two bounds also fail for a NaN lane.
    for (int k = 0; k < 8; ++k) {
        EXPECT_GE(out[k], 0.0f);
        EXPECT_LE(out[k], 1.0f);
    }
}

TEST(Fresnel, DispersiveLanesDifferConstantLanesCopy)
{
    Lanes8 inner;
    // Falls from 1.55 to 1.48. Seen from index 1 a smaller index reflects less, hence the strictly
    // falling lanes below.
    for (int k = 0; k < 8; ++k)
        inner[k] = 1.55f - 0.01f * k;
    Lanes8 out;
    fresnelSpectral(out, 0.6f, Lanes8::splat(1.0f), inner, nullptr, nullptr, nullptr, 0, 1, false);
    for (int k = 1; k < 8; ++k) {
        EXPECT_LT(out[k], out[k - 1]);
        EXPECT_EQ(out[k], fresnelDielectric(0.6f, 1.0f, inner[k]));
    }
}

TEST(Fresnel, ConductorNormalIncidence)
{
    Lanes8 f0;
    conductorF0(f0, Lanes8::splat(1.0f), Lanes8::splat(0.0f));
    EXPECT_EQ(f0, Lanes8{});
    // F0 = ((n - 1)^2 + k^2) / ((n + 1)^2 + k^2). With n = 1/3 and k^2 = 8/9 that is (4/9 + 8/9) /
    // (16/9 + 8/9) = 12/24 = 0.5.
    conductorF0(f0, Lanes8::splat(1.0f / 3.0f), Lanes8::splat(0.942809f));
    EXPECT_NEAR(f0[3], 0.5f, 1e-6f);

    // The angular forms meet F0 at normal incidence.
    Lanes8 eta, kappa;
    // Eta climbs from 0.2 to 2.3, crossing 1, while kappa drops from 3.5 to 0.7, so the lanes
    // differ and a mix-up between them would show.
    for (int k = 0; k < 8; ++k) {
        eta[k] = 0.2f + 0.3f * k;
        kappa[k] = 3.5f - 0.4f * k;
    }
    conductorF0(f0, eta, kappa);
    Lanes8 a, b, c;
    fresnelConductor8(a, 1.0f, eta, kappa);
    fresnelToConductor8(b, 1.0f, Lanes8::splat(1.0f), eta, kappa);
    // The complex form takes both indices first and then both extinctions, outer before inner; the
    // empty Lanes8 is the outer side's zero extinction.
    fresnelComplex8(c, 1.0f, Lanes8::splat(1.0f), eta, Lanes8{}, kappa);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(a[k], f0[k], 2e-6f) << k;
        EXPECT_NEAR(b[k], f0[k], 2e-6f) << k;
        EXPECT_NEAR(c[k], f0[k], 2e-6f) << k;
    }
}

TEST(Fresnel, ConductorFormsAgreeOverAngles)
{
    // The closed form from vacuum and from a real outer index against the
    // general complex form.
    Lanes8 eta, kappa;
    for (int k = 0; k < 8; ++k) {
        eta[k] = 0.15f + 0.25f * k;
        kappa[k] = 0.5f + 0.45f * k;
    }
    for (float cosTheta : {1.0f, 0.8f, 0.5f, 0.2f, 0.05f}) {
        Lanes8 vac, toCond, complex, outer, outerComplex;
        fresnelConductor8(vac, cosTheta, eta, kappa);
        fresnelToConductor8(toCond, cosTheta, Lanes8::splat(1.0f), eta, kappa);
        fresnelComplex8(complex, cosTheta, Lanes8::splat(1.0f), eta, Lanes8{}, kappa);
        fresnelToConductor8(outer, cosTheta, Lanes8::splat(1.33f), eta, kappa);
        fresnelComplex8(outerComplex, cosTheta, Lanes8::splat(1.33f), eta, Lanes8{}, kappa);
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(vac[k], complex[k], 1e-5f) << cosTheta << " " << k;
            EXPECT_NEAR(toCond[k], complex[k], 1e-5f) << cosTheta << " " << k;
            EXPECT_NEAR(outer[k], outerComplex[k], 1e-5f) << cosTheta << " " << k;
        }
    }
    // Dispatch: the colour-conductor flag selects the vacuum form.
    Lanes8 viaDispatch, direct;
    // With the flag set the outer index 1.5 has no effect: the result equals a call that never
    // receives it. With the flag cleared, the same arguments reach the form that does use it.
    fresnelSpectral(viaDispatch, 0.4f, Lanes8::splat(1.5f), eta, nullptr, &kappa, nullptr, 0, 1, true);
    fresnelConductor8(direct, 0.4f, eta, kappa);
    EXPECT_EQ(viaDispatch, direct);
    fresnelSpectral(viaDispatch, 0.4f, Lanes8::splat(1.5f), eta, nullptr, &kappa, nullptr, 0, 1, false);
    fresnelToConductor8(direct, 0.4f, Lanes8::splat(1.5f), eta, kappa);
    EXPECT_EQ(viaDispatch, direct);
}

TEST(Fresnel, ComplexFormsReduceToTheDielectric)
{
    for (float cosTheta : {1.0f, 0.75f, 0.3f}) {
        Lanes8 a, b;
        fresnelComplex8(a, cosTheta, Lanes8::splat(1.0f), Lanes8::splat(1.5f), Lanes8{}, Lanes8{});
        fresnelFromAbsorbing8(b, cosTheta, Lanes8::splat(1.0f), Lanes8::splat(1.5f), Lanes8{});
        const float d = fresnelDielectric(cosTheta, 1.0f, 1.5f);
        EXPECT_NEAR(a[0], d, 1e-6f);
        EXPECT_NEAR(b[5], d, 1e-6f);
    }
    // Total internal reflection through the complex square root.
    Lanes8 tir;
    // The transmitted cosine is sqrt(1 - 1.6875), an imaginary number. It has to survive as such
    // instead of becoming NaN, and then gives amplitude ratios of magnitude 1.
    fresnelComplex8(tir, 0.5f, Lanes8::splat(1.5f), Lanes8::splat(1.0f), Lanes8{}, Lanes8{});
    EXPECT_NEAR(tir[0], 1.0f, 1e-6f);
    // An absorbing outer medium reflects more than a clear one.
    Lanes8 absorbing;
    const Lanes8 kappaOuter = Lanes8::splat(0.3f);
    fresnelSpectral(absorbing, 0.9f, Lanes8::splat(1.0f), Lanes8::splat(1.5f), &kappaOuter, nullptr, nullptr, 0, 1,
                    false);
    // For scale, at normal incidence an outer kappa of 0.3 turns 0.04 into (0.25 + 0.09) / (6.25 +
    // 0.09) = 0.054.
    EXPECT_GT(absorbing[0], fresnelDielectric(0.9f, 1.0f, 1.5f));
}

TEST(Fresnel, ReflectanceRoundTripsThroughTheConductorIndex)
{
    const RgbBasis& basis = rgbReflectanceBasis();
    for (float r : {0.02f, 0.3f, 0.5f, 0.9f, 0.99f, 1.0f}) {
        std::vector<float> refl(256, r), n(256), k(256);
        conductorIorFromReflectance(n.data(), k.data(), refl.data());
        for (int bin = 0; bin < 256; ++bin) {
            Lanes8 f0;
            conductorF0(f0, Lanes8::splat(n[bin]), Lanes8::splat(k[bin]));
            // Input 1.0 comes back as 0.999. For n above 0 no finite k reaches F0 = 1, because the
            // numerator stays 4n below the denominator, so the reflectance has to be capped short
            // of 1.
            EXPECT_NEAR(f0[0], std::min(r, 0.999f), 2e-4f) << r << " " << bin;
            EXPECT_GE(k[bin], 0.0f);
        }
        if (r == 0.5f) {
            // Where the edge tint is 1 the pair is (1/3, sqrt(8/9)).
            const float g = basis.red[0] + basis.green[0] + basis.blue[0];
            EXPECT_NEAR(g, 1.0f, 1e-6f);
            EXPECT_NEAR(n[0], 1.0f / 3.0f, 1e-5f);
            EXPECT_NEAR(k[0], 0.942809f, 1e-5f);
        }
    }
    // A negative or NaN reflectance stays a valid index.
    std::vector<float> bad(256, -0.2f), n(256), k(256);
    // A single NaN among negative values puts both kinds of bad input into one call, and checking
    // every bin shows that neither spreads.
    bad[3] = std::numeric_limits<float>::quiet_NaN();
    conductorIorFromReflectance(n.data(), k.data(), bad.data());
    for (int bin = 0; bin < 256; ++bin) {
        EXPECT_TRUE(std::isfinite(n[bin])) << bin;
        EXPECT_TRUE(std::isfinite(k[bin])) << bin;
    }
}

// ---- thin film ------------------------------------------------------------------------------

Lanes8 wavelengths(float first, float step)
{
    Lanes8 w;
    for (int k = 0; k < 8; ++k)
        w[k] = first + step * k;
    return w;
}

TEST(FresnelThinFilm, ZeroThicknessIsThePlainInterface)
{
    const Lanes8 wl = wavelengths(400, 40);
    Lanes8 film, plain;
    // The film index 1.8 and the wavelengths are passed on purpose: thickness 0 must make both
    // irrelevant, to the last bit.
    fresnelSpectral(film, 0.7f, Lanes8::splat(1.0f), Lanes8::splat(1.5f), nullptr, nullptr, &wl, 0.0f, 1.8f, false);
    fresnelSpectral(plain, 0.7f, Lanes8::splat(1.0f), Lanes8::splat(1.5f), nullptr, nullptr, nullptr, 0.0f, 1.0f, false);
    EXPECT_EQ(film, plain);
}

TEST(FresnelThinFilm, FilmMatchingTheOuterIndexGivesTheBareBase)
{
    const Lanes8 wl = wavelengths(400, 40);
    Lanes8 eta, kappa;
    for (int k = 0; k < 8; ++k) {
        eta[k] = 0.3f + 0.2f * k;
        kappa[k] = 2.0f + 0.3f * k;
    }
    for (float cosTheta : {1.0f, 0.6f, 0.2f}) {
        for (float outer : {1.0f, 1.33f}) {
            Lanes8 film, bare;
            // When the film has the outer index its upper surface reflects nothing. A single wave
            // returns from the base, and the phase it gains over 350 nm drops out of the squared
            // magnitude.
            fresnelSpectral(film, cosTheta, Lanes8::splat(outer), eta, nullptr, &kappa, &wl, 350.0f, outer, false);
            fresnelToConductor8(bare, cosTheta, Lanes8::splat(outer), eta, kappa);
            for (int k = 0; k < 8; ++k)
                EXPECT_NEAR(film[k], bare[k], 1e-5f) << cosTheta << " " << outer << " " << k;
            // A dielectric base too.
            fresnelSpectral(film, cosTheta, Lanes8::splat(outer), Lanes8::splat(1.6f), nullptr, nullptr, &wl, 350.0f,
                            outer, false);
            const float d = fresnelDielectric(cosTheta, outer, 1.6f);
            for (int k = 0; k < 8; ++k)
                EXPECT_NEAR(film[k], d, 1e-5f) << cosTheta << " " << outer << " " << k;
        }
    }
}

TEST(FresnelThinFilm, QuarterAndHalfWaveLayers)
{
    // A quarter-wave layer of index sqrt(1.5) on glass cancels the reflection
    // at its design wavelength; a half-wave layer is absent.
    const float nf = std::sqrt(1.5f);
    // The layers are 112.3 and 224.5 nm thick. Index sqrt(1.5) makes both surfaces reflect the
    // same amplitude, (1 - 1.2247) / (1 + 1.2247) = -0.101. Crossing the quarter wave twice delays
    // the second reflection by half a wave, so the two cancel; the half-wave layer delays it by a
    // full wave, and the 0.04 of bare glass returns.
    const Lanes8 wl = Lanes8::splat(550.0f);
    Lanes8 quarter, half;
    fresnelSpectral(quarter, 1.0f, Lanes8::splat(1.0f), Lanes8::splat(1.5f), nullptr, nullptr, &wl,
                    550.0f / (4.0f * nf), nf, false);
    fresnelSpectral(half, 1.0f, Lanes8::splat(1.0f), Lanes8::splat(1.5f), nullptr, nullptr, &wl,
                    550.0f / (2.0f * nf), nf, false);
    EXPECT_LT(quarter[0], 0.001f);
    EXPECT_NEAR(half[0], 0.04f, 0.002f);
}

TEST(FresnelThinFilm, InterferenceVariesWithWavelengthAndStaysInRange)
{
    const Lanes8 wl = wavelengths(400, 40);
    Lanes8 soap;
    // Index 1 on both sides: without the film every lane would be 0. A shortcut for equal indices
    // must therefore not run ahead of the film.
    fresnelSpectral(soap, 0.8f, Lanes8::splat(1.0f), Lanes8::splat(1.0f), nullptr, nullptr, &wl, 500.0f, 1.33f, false);
    EXPECT_GT(soap.maxLane() - soap.minLane(), 0.02f);
    for (float thickness : {10.0f, 200.0f, 800.0f})
        for (float cosTheta : {1.0f, 0.5f, 0.01f}) {
            Lanes8 r;
            Lanes8 kappa = Lanes8::splat(3.0f);
            fresnelSpectral(r, cosTheta, Lanes8::splat(1.0f), Lanes8::splat(0.5f), nullptr, &kappa, &wl, thickness, 1.4f,
                            false);
            for (int k = 0; k < 8; ++k) {
                EXPECT_GE(r[k], 0.0f);
                EXPECT_LE(r[k], 1.0f);
            }
        }
}

// ---- complex index from tabulated data --------------------------------------------------------

TEST(ComplexIor, TooFewPairsInRange)
{
    std::vector<double> n;
    for (int i = 0; i < 10; ++i) { // outside
        n.push_back(800.0 + 10 * i);
        n.push_back(1.5);
    }
    // The count passed to set is of pairs, so size / 2 = 13 here. The ten pairs from 800 nm up do
    // not help, and the three at 400, 500 and 600 nm are too few, though four suffice in the next
    // test.
    for (int i = 0; i < 3; ++i) { // inside
        n.push_back(400.0 + 100 * i);
        n.push_back(1.5);
    }
    ComplexIorSpectrum s;
    EXPECT_FALSE(s.set(n.data(), n.size() / 2, nullptr, 0));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.nBins[10], 0.0f);
    EXPECT_FALSE(complexIorIsDielectric(n.data(), n.size() / 2, nullptr, 0));
}

TEST(ComplexIor, FourPairsWithoutExtinction)
{
    const double n[] = {400.0, 1.6, 500.0, 1.55, 600.0, 1.52, 700.0, 1.5};
    ComplexIorSpectrum s;
    // A missing k is valid input and still yields a full table of 256 zeros.
    ASSERT_TRUE(s.set(n, 4, nullptr, 0));
    EXPECT_EQ(s.nTable.count(), 256u);
    EXPECT_EQ(s.kTable.count(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(s.kBins[i], 0.0f);
    // Outside the data's span: the end values.
    EXPECT_FLOAT_EQ(s.nBins[0], 1.6f);
    EXPECT_FLOAT_EQ(s.nBins[255], 1.5f);
    EXPECT_TRUE(complexIorIsDielectric(n, 4, nullptr, 0));
    // Setting again starts over.
    const double metalK[] = {380.0, 3.0, 725.0, 4.0};
    // Two pairs are enough for k, although three were refused for n. The object is reused, so
    // zeros left from the first call would show in kBins[0].
    ASSERT_TRUE(s.set(n, 4, metalK, 2));
    EXPECT_FLOAT_EQ(s.kBins[0], 3.0f);
    EXPECT_FALSE(complexIorIsDielectric(n, 4, metalK, 2));
}

// The Sellmeier form of the SCHOTT catalogue for N-BK7 (wavelength in um).
double bk7Sellmeier(double nm)
{
    // The coefficients work in um^2: 500 nm gives 0.25.
    const double l2 = (nm * 1e-3) * (nm * 1e-3);
    return std::sqrt(1.0 + 1.03961212 * l2 / (l2 - 0.00600069867) + 0.231792344 * l2 / (l2 - 0.0200179144) +
                     1.01046945 * l2 / (l2 - 103.560653));
}

TEST(ComplexIor, Bk7FollowsItsSellmeierFormula)
{
    // n tabulated on the preset's grid (300 to 2500 nm in 22 nm steps), k on
    // its own measured grid.
    std::vector<double> n;
    for (int nm = 300; nm <= 2500; nm += 22) {
        n.push_back(nm);
        n.push_back(bk7Sellmeier(nm));
    }
    const double k[] = {300, 2.8607e-6, 310, 1.3679e-6, 320, 6.6608e-7, 334, 2.6415e-7, 350, 9.2894e-8,
                        365, 3.4191e-8, 370, 2.7405e-8, 380, 2.0740e-8, 390, 1.3731e-8, 400, 1.0227e-8,
                        405, 9.0558e-9, 420, 9.3912e-9, 436, 1.1147e-8, 460, 1.0286e-8, 500, 9.5781e-9,
                        546, 6.9658e-9, 580, 9.2541e-9, 620, 1.1877e-8, 660, 1.2643e-8, 700, 8.9305e-9,
                        1060, 1.0137e-8};
    ComplexIorSpectrum s;
    ASSERT_TRUE(s.set(n.data(), n.size() / 2, k, sizeof(k) / sizeof(k[0]) / 2));
    for (int i = 0; i < 256; ++i) {
        // Bin 0 sits at 380 nm and bin 255 at 725 nm, hence 255 steps. For i = 51, lambda is 449,
        // lo is 432 and t is 17 / 22.
        const double lambda = 380.0 + 345.0 * i / 255.0;
        // Exactly the line between the two tabulated neighbours, and within
        // the chord error of 22 nm steps of the formula itself.
        const double lo = 300.0 + 22.0 * std::floor((lambda - 300.0) / 22.0);
        const double t = (lambda - lo) / 22.0;
        const double chord = bk7Sellmeier(lo) + t * (bk7Sellmeier(lo + 22.0) - bk7Sellmeier(lo));
        EXPECT_NEAR(s.nBins[i], chord, 1e-6) << lambda;
        EXPECT_NEAR(s.nBins[i], bk7Sellmeier(lambda), 1.5e-4) << lambda;
        EXPECT_LT(s.kBins[i], 1e-7f);
    }
    EXPECT_NEAR(bk7Sellmeier(587.56), 1.5168, 1e-4); // the catalogue's n_d
    // A k that is tiny but not zero still counts as dielectric, unlike the metal's 3 to 4 above.
    EXPECT_TRUE(complexIorIsDielectric(n.data(), n.size() / 2, k, sizeof(k) / sizeof(k[0]) / 2));
}

} // namespace
} // namespace ox::tovra
