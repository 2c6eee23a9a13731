#include <ox/sin_cos.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace ox::math;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Error of got against the true value in units of the float spacing at the
// true value. With the radian form's floor, an absolute error up to 2^-32
// also passes where the true value is below 2^-12 (it then counts 0 ulp).
double ulpError(float got, double truth, bool floor = false)
{
    const double diff = std::fabs(double(got) - truth);
    if (floor && std::fabs(truth) < 0x1p-12 && diff <= 0x1p-32)
        return 0.0;
    const float t = static_cast<float>(std::fabs(truth));
    const double ulp = double(std::nextafter(t, std::numeric_limits<float>::infinity())) - double(t);
    return diff / ulp;
}

struct Worst {
    double ulp = 0.0;
    double at = 0.0;
    void take(double e, double x)
    {
        if (!(e <= ulp)) {
            ulp = e;
            at = x;
        }
    }
};

// The worst sine and cosine errors of one form over a set of arguments.
template <class Form, class Truth>
void sweep(const std::vector<float>& args, Form form, Truth truth, bool floor, Worst& sw, Worst& cw)
{
    for (const float x : args) {
        float s, c;
        form(x, s, c);
        double ts, tc;
        truth(double(x), ts, tc);
        sw.take(ulpError(s, ts, floor), x);
        cw.take(ulpError(c, tc, floor), x);
    }
}

// Evenly spaced points of [lo, hi] plus each float next to the multiples of
// step inside it (where a sine or a cosine crosses zero or peaks).
std::vector<float> sweepPoints(double lo, double hi, int count, double step)
{
    std::vector<float> v;
    v.reserve(size_t(count) + 4096);
    for (int i = 0; i < count; ++i)
        v.push_back(static_cast<float>(lo + (hi - lo) * (double(i) + 0.5) / double(count)));
    for (double m = std::ceil(lo / step) * step; m <= hi; m += step) {
        const float f = static_cast<float>(m);
        v.push_back(f);
        v.push_back(std::nextafter(f, -1e30f));
        v.push_back(std::nextafter(f, 1e30f));
    }
    return v;
}

// The true values at a float turn: the nearest quarter is split off exactly
// in double first, so 2 pi's rounding does not move the zeros.
void turnTruth(double u, double& s, double& c)
{
    const double q = std::nearbyint(4.0 * u);
    const double r = kTwoPi * (u - q / 4.0);
    const double rs = std::sin(r), rc = std::cos(r);
    switch (static_cast<int>(std::fmod(std::fmod(q, 4.0) + 4.0, 4.0))) {
    case 0: s = rs, c = rc; break;
    case 1: s = rc, c = -rs; break;
    case 2: s = -rs, c = -rc; break;
    default: s = -rc, c = rs; break;
    }
}
void radianTruth(double x, double& s, double& c) { s = std::sin(x), c = std::cos(x); }
void turnForm(float x, float& s, float& c) { sinCosTurn(x, s, c); }
void radianForm(float x, float& s, float& c) { sinCos(x, s, c); }

} // namespace

// The callers' ranges: a turn fraction in [0, 1) for the lobe samplers, and
// the spherical triangle's angles in [-pi, 2 pi]; then wider ones.
TEST(SinCos, TurnFormWithinTwoUlpOverDenseSweeps)
{
    struct Case {
        double lo, hi;
        int count;
    };
    for (const Case& k : {Case{0.0, 1.0, 1 << 22}, Case{-3.0, 3.0, 1 << 21}, Case{-1000.0, 1000.0, 1 << 20}}) {
        Worst sw, cw;
        sweep(sweepPoints(k.lo, k.hi, k.count, 0.125), turnForm, turnTruth, false, sw, cw);
        EXPECT_LE(sw.ulp, 2.0) << "sin over [" << k.lo << ", " << k.hi << "] at " << sw.at;
        EXPECT_LE(cw.ulp, 2.0) << "cos over [" << k.lo << ", " << k.hi << "] at " << cw.at;
    }
}

TEST(SinCos, RadianFormWithinTwoUlpOverDenseSweeps)
{
    struct Case {
        double lo, hi;
        int count;
    };
    for (const Case& k :
         {Case{-kTwoPi / 2, kTwoPi, 1 << 22}, Case{-20.0, 20.0, 1 << 21}, Case{-6000.0, 6000.0, 1 << 21}}) {
        Worst sw, cw;
        sweep(sweepPoints(k.lo, k.hi, k.count, kTwoPi / 8), radianForm, radianTruth, true, sw, cw);
        EXPECT_LE(sw.ulp, 2.0) << "sin over [" << k.lo << ", " << k.hi << "] at " << sw.at;
        EXPECT_LE(cw.ulp, 2.0) << "cos over [" << k.lo << ", " << k.hi << "] at " << cw.at;
    }
}

// Every float of the lobe samplers' smallest turns, where the sine is tiny
// and must stay relatively exact.
TEST(SinCos, TinyArgumentsKeepTheirRelativeAccuracy)
{
    std::vector<float> args;
    for (float x = 1e-30f; x < 1e-3f; x *= 1.0001f) {
        args.push_back(x);
        args.push_back(-x);
    }
    Worst sw, cw, rsw, rcw;
    sweep(args, turnForm, turnTruth, false, sw, cw);
    sweep(args, radianForm, radianTruth, true, rsw, rcw);
    EXPECT_LE(sw.ulp, 2.0) << sw.at;
    EXPECT_LE(cw.ulp, 2.0) << cw.at;
    EXPECT_LE(rsw.ulp, 2.0) << rsw.at;
    EXPECT_LE(rcw.ulp, 2.0) << rcw.at;
}

TEST(SinCos, QuarterTurnsAreExact)
{
    struct Case {
        float turns, s, c;
    };
    for (const Case& k : {Case{0.0f, 0.0f, 1.0f}, Case{0.25f, 1.0f, 0.0f}, Case{0.5f, 0.0f, -1.0f},
                          Case{0.75f, -1.0f, 0.0f}, Case{1.0f, 0.0f, 1.0f}, Case{-0.25f, -1.0f, 0.0f},
                          Case{-0.5f, 0.0f, -1.0f}, Case{-1.0f, 0.0f, 1.0f}, Case{2.25f, 1.0f, 0.0f}}) {
        float s, c;
        sinCosTurn(k.turns, s, c);
        EXPECT_EQ(s, k.s) << k.turns;
        EXPECT_EQ(c, k.c) << k.turns;
    }
    float s, c;
    sinCosTurn(0.0f, s, c);
    EXPECT_FALSE(std::signbit(s));
}

// 0, pi/2, pi, 2 pi and their negatives as floats: within the bound of the
// true values at those float arguments, with the signs those values have.
TEST(SinCos, RadianEdgeValues)
{
    float s, c;
    sinCos(0.0f, s, c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_FALSE(std::signbit(s));
    EXPECT_EQ(c, 1.0f);
    for (const double a : {kTwoPi / 4, kTwoPi / 2, 3 * kTwoPi / 4, kTwoPi, -kTwoPi / 4, -kTwoPi / 2, -kTwoPi}) {
        const float x = static_cast<float>(a);
        sinCos(x, s, c);
        const double ts = std::sin(double(x)), tc = std::cos(double(x));
        EXPECT_LE(ulpError(s, ts, true), 2.0) << x;
        EXPECT_LE(ulpError(c, tc, true), 2.0) << x;
        EXPECT_EQ(std::signbit(s), std::signbit(ts)) << x;
        EXPECT_EQ(std::signbit(c), std::signbit(tc)) << x;
    }
}

TEST(SinCos, NanGivesNan)
{
    float s, c;
    sinCos(std::numeric_limits<float>::quiet_NaN(), s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    sinCosTurn(std::numeric_limits<float>::quiet_NaN(), s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}
