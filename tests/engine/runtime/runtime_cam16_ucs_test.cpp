/*
 * Checks the conversion from XYZ to CAM16-UCS in two ways. Reference rebuilds the model in double
 * precision and bounds the error of the viewing conditions and of chosen colours, while perCallUcs
 * repeats the arithmetic in float and must agree to the last bit. Further tests pin a few outputs,
 * feed in colours for which the model has no answer, and check the colour difference. The tests
 * share only the constant default viewing conditions, so their order does not matter.
 */
#include "engine/runtime/cam16_ucs.h"

#include "engine/runtime/cam16.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using ox::math::Vec3f;
using ox::tovra::xyzToCam16Ucs;

// An independent double-precision CAM16 -> CAM16-UCS computation from the
// published model (Li et al. 2017), with every viewing-condition quantity
// derived from scratch: D65 white with Y_w = 100, L_A = 50, Y_b = 20, average
// surround. Hue is taken in degrees, as the publication writes it.
struct Reference {
    // All are set by the constructor: the adaptation gain of each cone channel, the luminance
    // adaptation factor, the background ratio and the two factors derived from it, and the white's
    // achromatic response that lightness is measured against.
    double dR, dG, dB, fl, n, z, nbb, aw;
    static constexpr double c = 0.69, nc = 1.0, f = 1.0;
    // Each row sums to 1, so equal X, Y and Z give three equal cone responses.
    static constexpr double m16[3][3] = {{0.401288, 0.650173, -0.051461},
                                         {-0.250268, 1.204414, 0.045854},
                                         {-0.002079, 0.048952, 0.953127}};
    // On the scale where Y of white is 100, which is why ucs() multiplies its relative input by
    // 100 before using the same matrix.
    static constexpr double white[3] = {95.047058, 100.0, 108.882874};

    // The two arrays must not overlap: out[0] is written while xyz[0] is still needed for the
    // other rows.
    static void cone(const double xyz[3], double out[3])
    {
        for (int i = 0; i < 3; ++i) {
            out[i] = m16[i][0] * xyz[0] + m16[i][1] * xyz[1] + m16[i][2] * xyz[2];
        }
    }
    double compress(double x) const
    {
        // The power is taken of the magnitude, since a negative base with a fractional exponent
        // gives NaN; copysign then puts the sign back. The 0.1 is added after that, so an input of
        // 0 gives 0.1 and not 0.
        const double t = std::pow(fl * std::fabs(x) / 100.0, 0.42);
        return std::copysign(400.0 * t / (t + 27.13), x) + 0.1;
    }

    Reference()
    {
        const double la = 50.0, yb = 20.0;
        // With la = 50 the exponent is -92 / 92 = -1, so d = 1 - 0.3679 / 3.6, about 0.898:
        // adaptation to the white is not complete.
        const double d = f * (1.0 - (1.0 / 3.6) * std::exp((-la - 42.0) / 92.0));
        double rgbw[3];
        cone(white, rgbw);
        // Each gain blends full adaptation, 100 / rgbw, with none, 1. The adapted white is
        // therefore d * 100 + (1 - d) * rgbw, which still differs a little between the channels.
        dR = d * 100.0 / rgbw[0] + 1.0 - d;
        dG = d * 100.0 / rgbw[1] + 1.0 - d;
        dB = d * 100.0 / rgbw[2] + 1.0 - d;
        const double k = 1.0 / (5.0 * la + 1.0);
        const double k4 = k * k * k * k;
        // Here k is 1 / 251, so k4 is almost nothing and fl is close to 0.1 * cbrt(250), about
        // 0.63.
        fl = 0.2 * k4 * 5.0 * la + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * la);
        n = yb / 100.0;
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 * std::pow(1.0 / n, 0.2);
        // compress() reads fl and the next line reads nbb, so both must be set before this point.
        const double r = compress(dR * rgbw[0]), g = compress(dG * rgbw[1]), b = compress(dB * rgbw[2]);
        aw = (2.0 * r + g + 0.05 * b - 0.305) * nbb;
    }

    void ucs(const double xyzRelative[3], double out[3]) const
    {
        const double xyz[3] = {100.0 * xyzRelative[0], 100.0 * xyzRelative[1], 100.0 * xyzRelative[2]};
        double rgb[3];
        cone(xyz, rgb);
        const double r = compress(dR * rgb[0]), g = compress(dG * rgb[1]), b = compress(dB * rgb[2]);
        // The 0.1 offset of compress() cancels in both opponent signals, as their weights sum to
        // zero: 1 - 12/11 + 1/11 here and 1 + 1 - 2 below.
        const double a = r - 12.0 * g / 11.0 + b / 11.0;
        const double bb = (r + g - 2.0 * b) / 9.0;
        const double pi = std::acos(-1.0);
        double hDeg = std::atan2(bb, a) * 180.0 / pi;
        // atan2 gives -180 to 180 degrees; this moves the negative half up, for example -30 to
        // 330. The cosines and sines below come out the same either way.
        if (hDeg < 0.0) {
            hDeg += 360.0;
        }
        // Subtracting 0.305 removes the offset again: (2 + 1 + 0.05) * 0.1. The formula must stay
        // the same as the one for aw, so that the white gives a ratio of 1 and j = 100.
        const double achromatic = (2.0 * r + g + 0.05 * b - 0.305) * nbb;
        const double j = 100.0 * std::pow(achromatic / aw, c * z);
        const double et = 0.25 * (std::cos(hDeg * pi / 180.0 + 2.0) + 3.8);
        // The response sum has to be positive, as t goes into a fractional power next. Black still
        // meets this, with 0.1 in each channel.
        const double t = (50000.0 / 13.0 * nc * nbb * et * std::hypot(a, bb)) / (r + g + 21.0 / 20.0 * b);
        const double chroma = std::pow(t, 0.9) * std::sqrt(j / 100.0) * std::pow(1.64 - std::pow(0.29, n), 0.73);
        const double m = chroma * std::pow(fl, 0.25);
        const double mp = std::log(1.0 + 0.0228 * m) / 0.0228;
        out[0] = 1.7 * j / (1.0 + 0.007 * j);
        out[1] = mp * std::cos(hDeg * pi / 180.0);
        out[2] = mp * std::sin(hDeg * pi / 180.0);
    }
};

TEST(RuntimeCam16Ucs, DefaultConditionsMatchPublishedDerivation)
{
    const Reference ref;
    const auto& v = ox::tovra::defaultViewingConditions;
    EXPECT_NEAR(v.adaptR, ref.dR, 2e-6);
    EXPECT_NEAR(v.adaptG, ref.dG, 2e-6);
    EXPECT_NEAR(v.adaptB, ref.dB, 2e-6);
    EXPECT_NEAR(v.fl, ref.fl, 2e-6);
    EXPECT_NEAR(v.flRoot, std::pow(ref.fl, 0.25), 2e-6);
    EXPECT_NEAR(v.z, ref.z, 2e-6);
    EXPECT_NEAR(v.nbb, ref.nbb, 2e-6);
    // The tolerance is wider than for the factors above because this value is near 36, where
    // neighbouring floats lie further apart.
    EXPECT_NEAR(v.achromaticWhite, ref.aw, 1e-4);
    EXPECT_NEAR(v.achromaticWhite, 35.941673f, 1e-4f);
}

TEST(RuntimeCam16Ucs, MatchesIndependentComputation)
{
    const Reference ref;
    // White, sRGB primaries, a mid grey, a dark saturated colour and one whose
    // red cone response is slightly negative.
    const double cases[][3] = {
        {0.9504706, 1.0, 1.0888287}, {0.4124564, 0.2126729, 0.0193339}, {0.3575761, 0.7151522, 0.1191920},
        {0.1804375, 0.0721750, 0.9503041}, {0.2, 0.2, 0.2}, {0.05, 0.02, 0.01},
        {0.18, 0.18, 0.6}, {0.01, 0.02, 0.5},
    };
    for (const auto& c : cases) {
        double expected[3];
        ref.ucs(c, expected);
        const Vec3f got = xyzToCam16Ucs(Vec3f(float(c[0]), float(c[1]), float(c[2])));
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2]);
        // The tolerance is relative above 1 and absolute below it: an expected 100 allows 0.2, an
        // expected 0.5 allows 0.002.
        EXPECT_NEAR(got.x, expected[0], 2e-3 * std::max(1.0, std::fabs(expected[0])));
        EXPECT_NEAR(got.y, expected[1], 2e-3 * std::max(1.0, std::fabs(expected[1])));
        EXPECT_NEAR(got.z, expected[2], 2e-3 * std::max(1.0, std::fabs(expected[2])));
    }
}

TEST(RuntimeCam16Ucs, PinnedValues)
{
    // In the model black leaves 3.05 * 0.1 - 0.305 in the achromatic response, zero but for
    // rounding, hence a tolerance here and not equality.
    const Vec3f black = xyzToCam16Ucs(Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(black.x, 0.0f, 1e-3f);
    EXPECT_NEAR(black.y, 0.0f, 1e-3f);
    EXPECT_NEAR(black.z, 0.0f, 1e-3f);

    // Incomplete adaptation leaves the white slightly off the neutral axis.
    const Vec3f white = xyzToCam16Ucs(Vec3f(0.9504706f, 1.0f, 1.0888287f));
    // The white has j = 100, and 1.7 * 100 / (1 + 0.7) is 100 again.
    EXPECT_NEAR(white.x, 100.0f, 1e-3f);
    EXPECT_NEAR(white.y, -1.49f, 0.01f);
    EXPECT_NEAR(white.z, -0.85f, 0.01f);

    const Vec3f red = xyzToCam16Ucs(Vec3f(0.4124564f, 0.2126729f, 0.0193339f));
    EXPECT_NEAR(red.x, 59.41f, 0.01f);
    EXPECT_NEAR(red.y, 46.53f, 0.01f);
    EXPECT_NEAR(red.z, 24.13f, 0.01f);
}

TEST(RuntimeCam16Ucs, ColoursOutsideTheLocusStayFinite)
{
    // Achromatic response below zero or a non-positive response sum: the power
    // and the chroma division are undefined there, the result is the origin.
    const Vec3f cases[] = {Vec3f(0.0f, 0.0f, -1.0f), Vec3f(-1.0f, -1.0f, -1.0f), Vec3f(1.0f, -0.5f, 0.0f),
                           Vec3f(-0.3f, 0.0f, 2.0f)};
    for (const Vec3f& c : cases) {
        const Vec3f r = xyzToCam16Ucs(c);
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z)) << c.x << " " << c.y << " " << c.z;
        EXPECT_GE(r.x, 0.0f);
    }
    // The matrix rows sum to 1, so all three cone responses are about -100 and the achromatic
    // response is negative. That takes the early return, whose zeros are exact.
    const Vec3f dark = xyzToCam16Ucs(Vec3f(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(dark.x, 0.0f);
    EXPECT_EQ(dark.y, 0.0f);
    EXPECT_EQ(dark.z, 0.0f);
}

// The conversion as every call once evaluated it, each factor of the viewing
// conditions formed inside the call. The noise measure's readings decide
// which pixels stop, so the conversion must give these bits exactly.
Vec3f perCallUcs(const Vec3f& xyz)
{
    const ox::tovra::Cam16ViewingConditions& v = ox::tovra::defaultViewingConditions;
    const float x = 100.0f * xyz.x;
    const float y = 100.0f * xyz.y;
    const float z = 100.0f * xyz.z;
    const ox::math::Rgbf cone(0.401288f * x + 0.650173f * y + -0.051461f * z,
                              -0.250268f * x + 1.204414f * y + 0.045854f * z,
                              -0.002079f * x + 0.048952f * y + 0.953127f * z);
    ox::math::Rgbf ra;
    ox::tovra::cam16ResponseCompression(ra, cone, &v);
    // The factors are rounded reciprocals, 1/11 here and 1/9 below. Dividing instead, or
    // regrouping the terms, could change the last bit and fail the comparison.
    const float a = ra.r - 12.0f * ra.g * 0.09090909f + ra.b * 0.09090909f;
    const float b = (ra.r + ra.g - 2.0f * ra.b) * 0.11111111f;
    const float h = std::atan2(b, a);
    const float achromatic = (2.0f * ra.r + ra.g + ra.b * 0.05f - 0.305f) * v.nbb;
    // Written as a negated test so that NaN, which fails every comparison, also returns the
    // origin.
    if (!(achromatic > 0.0f) || !(v.achromaticWhite > 0.0f)) {
        return Vec3f(0.0f, 0.0f, 0.0f);
    }
    const float j = 100.0f * std::pow(achromatic / v.achromaticWhite, v.surroundC * v.z);
    const float et = (std::cos(h + 2.0f) + 3.8f) * 0.25f;
    const float denominator = ra.r + ra.g + 1.05f * ra.b;
    float t = 0.0f;
    // When the sum is not positive t stays 0, which makes the chroma 0: the colour keeps its
    // lightness and lands on the neutral axis.
    if (denominator > 0.0f) {
        t = (3846.1538f * v.surroundNc * v.ncb * et * std::sqrt(a * a + b * b)) / denominator;
    }
    const float chroma = std::pow(t, 0.9f) * std::sqrt(j * 0.01f) * std::pow(1.64f - std::pow(0.29f, v.n), 0.73f);
    const float colourfulness = chroma * v.flRoot;
    const float jp = 1.7f * j / (1.0f + 0.007f * j);
    // 43.85965f is 1 / 0.0228 as a float, again multiplied and not divided.
    const float mp = std::log(1.0f + 0.0228f * colourfulness) * 43.85965f;
    return Vec3f(jp, mp * std::cos(h), mp * std::sin(h));
}

void expectSameBits(const Vec3f& xyz)
{
    const Vec3f got = xyzToCam16Ucs(xyz);
    const Vec3f want = perCallUcs(xyz);
    SCOPED_TRACE(testing::Message() << xyz.x << ", " << xyz.y << ", " << xyz.z);
    // Bit patterns are compared because == on floats would accept 0 for -0 and would reject two
    // identical NaNs.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.x), std::bit_cast<std::uint32_t>(want.x));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.y), std::bit_cast<std::uint32_t>(want.y));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.z), std::bit_cast<std::uint32_t>(want.z));
}

TEST(RuntimeCam16Ucs, BitsMatchThePerCallFormula)
{
    // The white's achromatic response, formed at load, keeps its bits too.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ox::tovra::defaultViewingConditions.achromaticWhite), 0x420fc455u);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const Vec3f table[] = {
        // Zero, signed zeros, the smallest values.
        {0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, {tiny, tiny, tiny}, {1e-30f, 1e-30f, 1e-30f},
        // Dark: greys and colours near black.
        {1e-6f, 1e-6f, 1e-6f}, {9.5e-5f, 1e-4f, 1.09e-4f}, {0.003f, 0.001f, 0.0005f}, {0.0004f, 0.0002f, 0.004f},
        // White, grey and the display primaries and secondaries.
        {0.9504706f, 1.0f, 1.0888287f}, {0.2f, 0.2f, 0.2f}, {0.4124564f, 0.2126729f, 0.0193339f},
        {0.3575761f, 0.7151522f, 0.119192f}, {0.1804375f, 0.072175f, 0.9503041f}, {0.7700325f, 0.9278250f, 0.1385259f},
        {0.5928939f, 0.2848479f, 0.9696380f}, {0.5380136f, 0.7873272f, 1.0694961f},
        // Saturated: single channels and spectral extremes.
        {0.1f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.0f}, {0.0f, 0.0f, 0.1f}, {0.17f, 0.005f, 0.8f}, {0.29f, 0.6f, 0.002f},
        // Negative: cone responses of either sign, a non-positive response sum.
        {0.0f, 0.0f, -1.0f}, {-1.0f, -1.0f, -1.0f}, {1.0f, -0.5f, 0.0f}, {-0.3f, 0.0f, 2.0f}, {-0.01f, 0.02f, 0.01f},
        {0.05f, -0.001f, 0.3f},
        // Huge, infinite and not a number.
        {10.0f, 10.0f, 10.0f}, {1e3f, 2e3f, 5e2f}, {1e6f, 1e6f, 1e6f}, {3e38f, 3e38f, 3e38f}, {inf, inf, inf},
        {inf, 0.0f, 0.0f}, {nan, 0.5f, 0.5f}, {0.5f, 0.5f, nan},
    };
    for (const Vec3f& c : table) {
        expectSameBits(c);
    }
    // A sweep over signs and eighteen decades per channel.
    for (int i = 0; i < 37; ++i) {
        for (int k = 0; k < 37; ++k) {
            // The exponent runs from (0 - 24) / 2 = -12 to (36 - 24) / 2 = 6 in half steps, so
            // each value is about 3.16 times the one before.
            const float a = std::pow(10.0f, float(i - 24) * 0.5f);
            const float b = std::pow(10.0f, float(k - 24) * 0.5f);
            expectSameBits(Vec3f(a, b, 0.5f * a + 0.25f * b));
            expectSameBits(Vec3f(b * 0.9f, a, b * 1.1f));
            // The negative X brings in mixed signs, which the two triples above never have.
            expectSameBits(Vec3f(-a * 0.01f, b, a));
        }
    }
}

TEST(RuntimeCam16Ucs, Difference)
{
    const Vec3f a(50.0f, 10.0f, -5.0f);
    EXPECT_EQ(ox::tovra::cam16UcsDifference(a, a), 0.0f);
    // |d|² = 9 + 16 = 25.
    EXPECT_NEAR(ox::tovra::cam16UcsDifference(a, Vec3f(53.0f, 14.0f, -5.0f)), 1.41 * std::pow(25.0, 0.315), 1e-5);
    // Exact equality can be asked for, as a difference and its negation have the same square.
    EXPECT_EQ(ox::tovra::cam16UcsDifference(a, Vec3f(40.0f, 0.0f, 0.0f)),
              ox::tovra::cam16UcsDifference(Vec3f(40.0f, 0.0f, 0.0f), a));
}

} // namespace
