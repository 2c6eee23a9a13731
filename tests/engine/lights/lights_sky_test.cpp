// The Hosek-Wilkie sky model against an evaluation written here from the
// model's formulas, reading the same published tables straight from the CSV
// files in the source tree (so a parsing or indexing slip in the engine shows
// up as a mismatch).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lights/hosek_sky.h"
#include "engine/spectral/wavelength.h"

namespace {

using ox::tovra::HosekWilkieState;
using ox::tovra::Lanes8;
using ox::tovra::WavelengthSet;

constexpr double kPi = 3.14159265358979323846;

// One CSV table: 11 rows (320..720 nm) of values.
std::vector<std::vector<double>> readTable(const char* name)
{
    const std::string path = std::string(TOVRA_TEST_DATA_DIR) + "/../../engine/lights/data/" + name;
    std::ifstream in(path);
    std::vector<std::vector<double>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string cell;
        std::vector<double> row;
        std::getline(ss, cell, ','); // wavelength
        while (std::getline(ss, cell, ','))
            row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

struct Reference {
    std::vector<std::vector<double>> config = readTable("configuration.csv");
    std::vector<std::vector<double>> rad = readTable("radiance.csv");
    std::vector<std::vector<double>> solar = readTable("solar.csv");
    std::vector<std::vector<double>> limb = readTable("limb_darkening.csv");

    // Bernstein form of the quintic through six control points.
    static double quintic(const double* p, int stride, double s)
    {
        static const double binom[6] = {1, 5, 10, 10, 5, 1};
        double v = 0;
        for (int n = 0; n < 6; ++n)
            v += binom[n] * std::pow(1 - s, 5 - n) * std::pow(s, n) * p[n * stride];
        return v;
    }
    // A cooked value: blocks of `block` doubles, points `stride` apart.
    static double cooked(const std::vector<double>& d, int block, int stride, int j, double T, double a, double e)
    {
        const int t = int(T);
        const double r = T - t, s = std::cbrt(e / (kPi / 2));
        auto B = [&](int albedoIndex, int k) {
            return quintic(d.data() + albedoIndex * 10 * block + (k - 1) * block + j, stride, s);
        };
        const double lowT = (1 - a) * B(0, t) + a * B(1, t);
        const double highT = t < 10 ? (1 - a) * B(0, t + 1) + a * B(1, t + 1) : 0.0;
        return (1 - r) * lowT + r * highT;
    }
    double channelRadiance(int w, double T, double a, double e, double theta, double gamma) const
    {
        double p[9];
        for (int j = 0; j < 9; ++j)
            p[j] = cooked(config[w], 54, 9, j, T, a, e);
        const double R = cooked(rad[w], 6, 1, 0, T, a, e);
        const double ct = std::cos(theta), cg = std::cos(gamma);
        const double f1 = 1 + p[0] * std::exp(p[1] / (ct + 0.01));
        const double f2 = p[2] + p[3] * std::exp(p[4] * gamma) + p[5] * cg * cg +
                          p[6] * (1 + cg * cg) / std::pow(1 + p[8] * p[8] - 2 * p[8] * cg, 1.5) +
                          p[7] * std::sqrt(ct);
        return f1 * f2 * R;
    }
    double sky(double T, double a, double e, double theta, double gamma, double lambda) const
    {
        const double x = (lambda - 320) / 40;
        const int w = int(std::floor(x));
        const double f = x - w;
        double v = channelRadiance(w, T, a, e, theta, gamma);
        if (f >= 1e-6) {
            v *= 1 - f;
            if (w < 10)
                v += f * channelRadiance(w + 1, T, a, e, theta, gamma);
        }
        return std::max(v, 0.0);
    }
    // Solar radiance at one wavelength (no per-lane states: one turbidity).
    double sun(double T, double size, double elevation, double gamma, double lambda) const
    {
        const double sinR = std::sin(size * 0.004649084149979654);
        const double sg = std::sin(gamma);
        const double c = std::sqrt(std::max(0.0, 1 - sg * sg / (sinR * sinR)));
        int seg = int(std::cbrt(float(elevation * 2 / kPi)) * 45);
        seg = std::min(seg, 44);
        lambda = std::min(lambda, 720.0);
        int t0 = int(T) - 1;
        double tf = T - int(T);
        if (t0 == 9)
            t0 = 8, tf = 1;
        int w0 = int((lambda - 320) / 40);
        double wf = (lambda - 320 - 40 * w0) / 40;
        if (w0 == 10)
            w0 = 9, wf = 1;
        const double segStart = std::pow(seg / 45.0, 3) * kPi / 2;
        const double x = elevation - segStart;
        auto poly = [&](int w, int t) {
            const double* k = solar[w].data() + 4 * (45 * t + seg);
            return ((k[0] * x + k[1]) * x + k[2]) * x + k[3];
        };
        auto overW = [&](int t) { return (1 - wf) * poly(w0, t) + wf * poly(w0 + 1, t); };
        const double direct = (1 - tf) * overW(t0) + tf * overW(t0 + 1);
        double dark = 0;
        for (int n = 5; n >= 0; --n)
            dark = dark * c + ((1 - wf) * limb[w0][n] + wf * limb[w0 + 1][n]);
        return direct * dark;
    }
};

const Reference& reference()
{
    static const Reference r;
    return r;
}

WavelengthSet setOf(const float (&nm)[8])
{
    WavelengthSet s{};
    for (int k = 0; k < 8; ++k) {
        s.wavelength[k] = nm[k];
        s.bin[k] = ox::tovra::binOfWavelength(nm[k]);
    }
    return s;
}

TEST(HosekSkyTables, EmbeddedTablesMatchTheSourceFiles)
{
    const ox::tovra::HosekTables& t = ox::tovra::hosekTables();
    ASSERT_TRUE(t.valid);
    const Reference& r = reference();
    ASSERT_EQ(r.config.size(), 11u);
    for (int w = 0; w < 11; ++w) {
        ASSERT_EQ(r.config[w].size(), 1080u);
        ASSERT_EQ(r.rad[w].size(), 120u);
        ASSERT_EQ(r.solar[w].size(), 1800u);
        ASSERT_EQ(r.limb[w].size(), 6u);
        for (int i = 0; i < 1080; ++i)
            EXPECT_EQ(t.configuration[w][i], r.config[w][i]);
        for (int i = 0; i < 120; ++i)
            EXPECT_EQ(t.radiance[w][i], r.rad[w][i]);
        for (int i = 0; i < 1800; ++i)
            EXPECT_EQ(t.solar[w][i], r.solar[w][i]);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(t.limbDarkening[w][i], r.limb[w][i]);
    }
    // A few published values, as printed in the tables.
    EXPECT_DOUBLE_EQ(t.limbDarkening[0][0], 0.087657);
    EXPECT_DOUBLE_EQ(t.radiance[0][0], 9.282016e-4);
    EXPECT_DOUBLE_EQ(t.solar[6][4 * (45 * 2 + 3) + 3], 94.57978);
}

struct SkyCase {
    double turbidity, albedo, elevationDeg, thetaDeg, gammaDeg, lambda;
};

TEST(HosekSkyModel, SkyRadianceMatchesIndependentEvaluation)
{
    const SkyCase cases[] = {
        {3.0, 0.2, 45.0, 30.0, 20.0, 550.0},   {1.0, 0.0, 10.0, 80.0, 70.0, 400.0},
        {10.0, 1.0, 60.0, 5.0, 55.0, 700.0},   {2.7, 0.35, 3.0, 89.0, 3.0, 612.3},
        {6.5, 0.8, 90.0, 45.0, 45.0, 480.0},   {4.2, 0.1, 25.0, 60.0, 120.0, 385.0},
        {7.9, 0.5, 0.0, 85.0, 10.0, 720.0},    {3.0, 0.2, 30.0, 0.0, 60.0, 725.0},
    };
    auto state = std::make_unique<HosekWilkieState>();
    for (const SkyCase& c : cases) {
        const double e = c.elevationDeg * kPi / 180;
        state->init(e, c.turbidity, c.albedo, 1.0);
        const double got = ox::tovra::hosekSkyRadiance(*state, c.thetaDeg * kPi / 180, c.gammaDeg * kPi / 180, c.lambda);
        const double want =
            reference().sky(c.turbidity, c.albedo, e, c.thetaDeg * kPi / 180, c.gammaDeg * kPi / 180, c.lambda);
        EXPECT_GT(want, 0.0);
        EXPECT_NEAR(got, want, 1e-10 * want) << "T " << c.turbidity << " lambda " << c.lambda;
    }
}

TEST(HosekSkyModel, CookingEdgeCases)
{
    const ox::tovra::HosekTables& t = ox::tovra::hosekTables();
    // Turbidity 10 reads only the turbidity-10 block; the sun at the zenith
    // (s = 1) only the last control point.
    double out[9];
    ox::tovra::hosekCookConfiguration(out, t.configuration[4], 10.0, 0.0, kPi / 2);
    for (int j = 0; j < 9; ++j)
        EXPECT_NEAR(out[j], t.configuration[4][54 * 9 + 45 + j], 1e-12 * std::fabs(out[j]) + 1e-15);
    // Turbidity 1 with albedo 1: the albedo-1 turbidity-1 block alone.
    EXPECT_NEAR(ox::tovra::hosekCookRadiance(t.radiance[7], 1.0, 1.0, kPi / 2), t.radiance[7][60 + 5], 1e-12);
    // Elevation 0 (s = 0): the first control point.
    EXPECT_NEAR(ox::tovra::hosekCookRadiance(t.radiance[2], 1.0, 0.0, 0.0), t.radiance[2][0], 1e-12);

    // 725 nm: 0.875 of the 720 nm value.
    auto s = std::make_unique<HosekWilkieState>();
    s->init(0.6, 3.0, 0.2, 1.0);
    const double at720 = ox::tovra::hosekSkyRadiance(*s, 0.4, 0.9, 720.0);
    EXPECT_NEAR(ox::tovra::hosekSkyRadiance(*s, 0.4, 0.9, 725.0), 0.875 * at720, 1e-12 * at720);
    // Outside the channels: nothing.
    EXPECT_EQ(ox::tovra::hosekSkyRadiance(*s, 0.4, 0.9, 300.0), 0.0);
    EXPECT_EQ(ox::tovra::hosekSkyRadiance(*s, 0.4, 0.9, 770.0), 0.0);
    // State fields.
    EXPECT_DOUBLE_EQ(s->solarRadius, 0.004649084149979654);
    EXPECT_DOUBLE_EQ(s->inverseSquaredSine, 1.0 / std::pow(std::sin(0.004649084149979654), 2));
    EXPECT_EQ(s->skyCorrection[3], 1.0);
    EXPECT_EQ(s->sunCorrection[10], 1.0);
}

TEST(HosekSkyModel, LaneRadianceAgreesWithTheDoublePrecisionModel)
{
    // The lanes take the model's exponentials in single precision, from the
    // direction's cosines; over the sky, from the zenith to the horizon and
    // at the sun, they stay within 5e-5 of the reference form (the largest
    // differences are in the darkest sky, where the model's terms cancel).
    const float nm[8] = {380.0f, 420.5f, 466.0f, 510.0f, 560.0f, 633.3f, 700.0f, 724.9f};
    const WavelengthSet lanes = setOf(nm);
    std::vector<HosekWilkieState> states(256);
    for (const double turbidity : {1.0, 3.0, 10.0}) {
        for (const double elevationDeg : {2.0, 35.0, 80.0}) {
            const double e = elevationDeg * kPi / 180;
            for (auto& s : states)
                s.init(e, turbidity, 0.3, 1.0);
            for (int i = 0; i <= 20; ++i) {
                for (int j = 0; j <= 20; ++j) {
                    const float cosTheta = float(i) / 20.0f;
                    const float gamma = float(j) * float(kPi) / 20.0f;
                    Lanes8 out{};
                    ox::tovra::hosekSkyRadianceLanes(states.data(), out, lanes, cosTheta, gamma, std::cos(gamma),
                                                     2.0);
                    for (int k = 0; k < 8; ++k) {
                        const double want =
                            2.0 * ox::tovra::hosekSkyRadiance(states[lanes.bin[k]], std::acos(double(cosTheta)),
                                                              double(gamma), nm[k]);
                        EXPECT_NEAR(out[k], want, 5e-5 * want) << "T " << turbidity << " lane " << k;
                    }
                }
            }
        }
    }
}

TEST(HosekSkyModel, SharedAndPerBinLaneRadianceAgreeWithTheModel)
{
    // The lanes evaluate each channel once when every bin has the same state
    // and two channels per lane when the ground albedo is spectral; both
    // against the reference form with each lane's own state. Lanes outside
    // 320-760 nm (and NaN) give 0, lanes on a channel read that channel.
    struct LanesCase {
        double turbidity, elevationDeg;
        bool spectralAlbedo;
        float nm[8];
    };
    const LanesCase cases[] = {
        {3.0, 35.0, false, {380.0f, 420.5f, 466.0f, 510.0f, 560.0f, 633.3f, 700.0f, 724.9f}},
        {1.0, 2.0, true, {380.0f, 420.5f, 466.0f, 510.0f, 560.0f, 633.3f, 700.0f, 724.9f}},
        {10.0, 80.0, true, {724.9f, 390.0f, 700.0f, 455.5f, 600.0f, 381.0f, 515.0f, 650.0f}},
        {6.5, 15.0, false, {400.0f, 720.0f, 740.0f, 300.0f, 770.0f, NAN, 320.0f, 759.9f}},
        {2.2, 60.0, true, {400.0f, 720.0f, 740.0f, 300.0f, 770.0f, NAN, 320.0f, 759.9f}},
    };
    std::vector<HosekWilkieState> states(256);
    auto channels = std::make_unique<ox::tovra::HosekSkyChannels>();
    for (const LanesCase& c : cases) {
        WavelengthSet lanes{};
        for (int k = 0; k < 8; ++k) {
            lanes.wavelength[k] = c.nm[k];
            // A set's bins are 0..255 whatever the wavelength.
            lanes.bin[k] = std::isfinite(c.nm[k]) ? std::clamp(ox::tovra::binOfWavelength(c.nm[k]), 0, 255) : 0;
        }
        const double e = c.elevationDeg * kPi / 180;
        for (int b = 0; b < 256; ++b)
            states[b].init(e, c.turbidity, c.spectralAlbedo ? b / 255.0 : 0.3, 1.0);
        ox::tovra::hosekSkyChannels(*channels, states[0]);
        const ox::tovra::HosekSkyChannels* shared = c.spectralAlbedo ? nullptr : channels.get();
        for (int i = 0; i <= 12; ++i) {
            for (int j = 0; j <= 12; ++j) {
                const float cosTheta = float(i) / 12.0f;
                const float gamma = float(j) * float(kPi) / 12.0f;
                Lanes8 out = Lanes8::splat(-1.0f);
                ox::tovra::hosekSkyRadianceLanes(states.data(), out, lanes, cosTheta, gamma, std::cos(gamma), 0.5,
                                                 shared);
                for (int k = 0; k < 8; ++k) {
                    const double want =
                        std::isfinite(c.nm[k]) ? 0.5 * ox::tovra::hosekSkyRadiance(states[lanes.bin[k]],
                                                                                    std::acos(double(cosTheta)),
                                                                                    double(gamma), c.nm[k])
                                               : 0.0;
                    EXPECT_NEAR(out[k], want, 5e-5 * want)
                        << "T " << c.turbidity << " cos " << cosTheta << " gamma " << gamma << " lane " << k;
                }
            }
        }
    }

    // An exponent beyond float's range (a large positive B) is taken in
    // double, in both forms, rather than clamped.
    for (auto& s : states)
        s.init(0.5, 3.0, 0.2, 1.0);
    for (auto& s : states) {
        s.configurations[5][0] = 1e-30;
        s.configurations[5][1] = 0.9; // e^90 at the horizon
    }
    ox::tovra::hosekSkyChannels(*channels, states[0]);
    const float nm[8] = {500.0f, 520.0f, 510.0f, 530.0f, 540.0f, 505.0f, 515.0f, 525.0f};
    const WavelengthSet lanes = setOf(nm);
    const ox::tovra::HosekSkyChannels* forms[2] = {channels.get(), nullptr};
    for (const ox::tovra::HosekSkyChannels* shared : forms) {
        Lanes8 out{};
        ox::tovra::hosekSkyRadianceLanes(states.data(), out, lanes, 0.0f, 0.7f, std::cos(0.7f), 1.0, shared);
        for (int k = 0; k < 8; ++k) {
            const double want = ox::tovra::hosekSkyRadiance(states[lanes.bin[k]], kPi / 2, double(0.7f), nm[k]);
            EXPECT_GT(want, 1e6);
            EXPECT_NEAR(out[k], want, 5e-5 * want) << "lane " << k;
        }
    }
}

// Bit patterns of a lane result, so that NaN and -0 compare as what they are.
std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(HosekSkyModel, SharedChannelsGiveEachBinsOwnEvaluationBitForBit)
{
    // With one state in every bin, taking each channel once per direction
    // and reading it from every lane does the very operations each lane's own
    // two channels would: the two forms agree in every bit, over the sky, on
    // channel wavelengths, outside the tables and where an exponent leaves
    // float's range.
    struct SharedCase {
        double turbidity, elevationDeg;
        float nm[8];
    };
    const SharedCase cases[] = {
        {3.0, 35.0, {380.0f, 420.5f, 466.0f, 510.0f, 560.0f, 633.3f, 700.0f, 724.9f}},
        {1.0, 1.0, {320.0f, 360.0f, 400.0f, 680.0f, 720.0f, 759.9f, 760.0f, 319.9f}},
        {10.0, 88.0, {724.9f, 390.0f, 700.0f, 455.5f, 600.0f, 381.0f, 515.0f, 650.0f}},
        {6.5, 15.0, {400.0f, 720.0f, 740.0f, 300.0f, 770.0f, NAN, 320.0f, 440.0000305f}},
    };
    std::vector<HosekWilkieState> states(256);
    auto channels = std::make_unique<ox::tovra::HosekSkyChannels>();
    int compared = 0;
    for (const SharedCase& c : cases) {
        WavelengthSet lanes{};
        for (int k = 0; k < 8; ++k) {
            lanes.wavelength[k] = c.nm[k];
            lanes.bin[k] = 36 * k; // any bins: every one holds the same state
        }
        states[0].init(c.elevationDeg * kPi / 180, c.turbidity, 0.3, 1.0);
        std::fill(states.begin() + 1, states.end(), states[0]);
        ox::tovra::hosekSkyChannels(*channels, states[0]);
        for (int i = -1; i <= 16; ++i) {
            for (int j = 0; j <= 16; ++j) {
                const float cosTheta = float(i) / 16.0f;
                const float cosGamma = j == 16 ? 1.0f : std::cos(float(j) * float(kPi) / 16.0f);
                const float gamma = std::acos(cosGamma);
                Lanes8 shared = Lanes8::splat(-1.0f), own = Lanes8::splat(-2.0f);
                ox::tovra::hosekSkyRadianceLanes(states.data(), shared, lanes, cosTheta, gamma, cosGamma, 0.75,
                                                 channels.get());
                ox::tovra::hosekSkyRadianceLanes(states.data(), own, lanes, cosTheta, gamma, cosGamma, 0.75);
                for (int k = 0; k < 8; ++k, ++compared)
                    EXPECT_EQ(bitsOf(shared[k]), bitsOf(own[k]))
                        << "T " << c.turbidity << " cos " << cosTheta << " gamma " << gamma << " lane " << k;
            }
        }
    }
    EXPECT_EQ(compared, 4 * 18 * 17 * 8);

    // An exponent of 80 or more sends both forms to the double form.
    for (auto& s : states) {
        s.configurations[5][0] = 1e-30;
        s.configurations[5][1] = 0.9;
    }
    ox::tovra::hosekSkyChannels(*channels, states[0]);
    const float nm[8] = {500.0f, 520.0f, 510.0f, 530.0f, 540.0f, 505.0f, 515.0f, 525.0f};
    const WavelengthSet lanes = setOf(nm);
    Lanes8 shared{}, own{};
    ox::tovra::hosekSkyRadianceLanes(states.data(), shared, lanes, 0.0f, 0.7f, std::cos(0.7f), 1.0, channels.get());
    ox::tovra::hosekSkyRadianceLanes(states.data(), own, lanes, 0.0f, 0.7f, std::cos(0.7f), 1.0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(bitsOf(shared[k]), bitsOf(own[k])) << "lane " << k;
}

// The lanes' arithmetic written out for one lane and one channel at a time:
// the same single-precision exponential (range reduction by ln 2, a
// seventh-degree series, the power of two put into the exponent bits), the
// same roundings between double and float and the same order of every sum.
float laneExp(float x)
{
    float c = x < -87.0f ? -87.0f : x;
    c = 80.0f < c ? 80.0f : c;
    const float shifted = c * 1.44269504f + 12582912.0f;
    const float n = shifted - 12582912.0f;
    const float r = (c - n * 0.693359375f) - n * -2.12194442e-4f;
    float q = r * (1.0f / 5040.0f) + 1.0f / 720.0f;
    q = q * r + 1.0f / 120.0f;
    q = q * r + 1.0f / 24.0f;
    q = q * r + 1.0f / 6.0f;
    q = q * r + 0.5f;
    q = q * r + 1.0f;
    q = q * r + 1.0f;
    const std::int32_t exponent = std::bit_cast<std::int32_t>(shifted) - 0x4B400000;
    const float e = q * std::bit_cast<float>((exponent + 127) << 23);
    return x < -87.0f ? 0.0f : e;
}

// Channel c of a state for the direction, times its radiance scale; sets
// `outside` when an exponent is 80 or more (or NaN).
double laneChannel(const HosekWilkieState& s, int c, float cosTheta, float gamma, float cosGamma, bool& outside)
{
    const double* p = s.configurations[c];
    const double inverseHeight = 1.0 / (double(cosTheta) + 0.01);
    const double cos2Gamma = double(cosGamma) * cosGamma;
    const double zenith = std::sqrt(std::max(double(cosTheta), 0.0));
    const float heightExponent = float(p[1] * inverseHeight);
    const float glowExponent = float(p[4] * double(gamma));
    outside = outside || !(heightExponent < 80.0f) || !(glowExponent < 80.0f);
    const double height = 1.0 + p[0] * double(laneExp(heightExponent));
    const float I = float(p[8]);
    const float u = 1.0f - I;
    const float base = u * u + 2.0f * I * (1.0f - cosGamma);
    const float mie = float(1.0 + cos2Gamma) / (base * std::sqrt(base));
    const double glow =
        p[2] + p[3] * double(laneExp(glowExponent)) + p[5] * cos2Gamma + p[6] * double(mie) + p[7] * zenith;
    return height * glow * (s.radiances[c] * s.skyCorrection[c]);
}

// Eight lanes one at a time; false (and `out` untouched) when an exponent a
// lane reads leaves float's range, where the lanes take the double form.
bool laneByLane(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, float cosTheta, float gamma,
                float cosGamma, double scale)
{
    Lanes8 v{};
    bool outside = false;
    for (int k = 0; k < 8; ++k) {
        const HosekWilkieState& s = states[lanes.bin[k]];
        const double x = (double(lanes.wavelength[k]) - 320.0) * 0.025;
        const bool inside = x >= 0.0 && x < 11.0;
        const double clamped = inside ? x : 0.0;
        const int low = int(clamped);
        const double f = clamped - low;
        const bool blend = f >= 1e-6;
        const double lowWeight = inside ? (blend ? 1.0 - f : 1.0) : 0.0;
        const double highWeight = blend && clamped < 10.0 ? f : 0.0;
        const double a = laneChannel(s, low, cosTheta, gamma, cosGamma, outside);
        const double b = laneChannel(s, std::min(low + 1, 10), cosTheta, gamma, cosGamma, outside);
        const double sum = lowWeight * a + highWeight * b;
        v[k] = float(lowWeight == 0.0 || sum < 0.0 ? 0.0 : sum * scale);
    }
    if (outside)
        return false;
    out = v;
    return true;
}

TEST(HosekSkyModel, LanesAnswerBitForBitLikeOneLaneAndChannelAtATime)
{
    // Both lane forms (each channel once for all lanes, and each lane's own
    // two channels of its bin's state) against the scalar statement above,
    // over the zenith, the sky, the horizon and below it, the sun's centre
    // and its glow, several turbidities and suns, the engine's own
    // wavelength sets and sets on channel boundaries, outside the tables and
    // NaN.
    struct Sky {
        double turbidity, elevationDeg;
    };
    const Sky skies[] = {{1.0, 3.0}, {2.5, 35.0}, {6.0, 12.0}, {10.0, 80.0}};
    const float cosThetas[] = {1.0f, 0.8f, 0.31f, 0.02f, 0.0f, -0.2f};
    const float gammas[] = {0.0f, 0.003f, 0.02f, 0.3f, 1.1f, 2.0f, 3.1415927f};

    ox::tovra::WavelengthSetTable table;
    const ox::tovra::WavelengthSampler sampler(2);
    ASSERT_TRUE(table.build(sampler.cmfTable, 0));
    std::vector<WavelengthSet> sets;
    for (const ox::u32 i : {0u, 1u, 77u, 1234u, 4095u, 8191u})
        sets.push_back(table[i]);
    const float edges[][8] = {
        {320.0f, 360.0f, 400.0f, 440.0f, 680.0f, 720.0f, 759.9f, 760.0f},
        {319.9f, 300.0f, 770.0f, NAN, 440.0000305f, 719.99994f, 380.0f, 725.0f},
    };
    for (const auto& nm : edges) {
        WavelengthSet lanes{};
        for (int k = 0; k < 8; ++k) {
            lanes.wavelength[k] = nm[k];
            // A set's bins are 0..255 whatever the wavelength.
            lanes.bin[k] = std::isfinite(nm[k]) ? std::clamp(ox::tovra::binOfWavelength(nm[k]), 0, 255) : 0;
        }
        sets.push_back(lanes);
    }

    std::vector<HosekWilkieState> states(256);
    auto channels = std::make_unique<ox::tovra::HosekSkyChannels>();
    int compared = 0;
    for (const bool spectralAlbedo : {false, true}) {
        for (const Sky& sky : skies) {
            for (int b = 0; b < 256; ++b)
                states[b].init(sky.elevationDeg * kPi / 180, sky.turbidity, spectralAlbedo ? b / 255.0 : 0.2, 1.0);
            ox::tovra::hosekSkyChannels(*channels, states[0]);
            const ox::tovra::HosekSkyChannels* shared = spectralAlbedo ? nullptr : channels.get();
            for (const WavelengthSet& lanes : sets) {
                for (const float cosTheta : cosThetas) {
                    for (const float gamma : gammas) {
                        const float cosGamma = std::cos(gamma);
                        Lanes8 want{};
                        ASSERT_TRUE(laneByLane(states.data(), want, lanes, cosTheta, gamma, cosGamma, 0.625));
                        Lanes8 got = Lanes8::splat(-1.0f);
                        ox::tovra::hosekSkyRadianceLanes(states.data(), got, lanes, cosTheta, gamma, cosGamma, 0.625,
                                                         shared);
                        for (int k = 0; k < 8; ++k, ++compared)
                            EXPECT_EQ(bitsOf(got[k]), bitsOf(want[k]))
                                << "spectral " << spectralAlbedo << " T " << sky.turbidity << " cos " << cosTheta
                                << " gamma " << gamma << " nm " << lanes.wavelength[k];
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 2 * 4 * 8 * 6 * 7 * 8);

    // An exponent beyond float's range: the scalar statement declines, and
    // both forms give the double form's bits.
    for (auto& s : states) {
        s.init(0.5, 3.0, 0.2, 1.0);
        s.configurations[5][1] = 0.9; // e^90 at the horizon
    }
    ox::tovra::hosekSkyChannels(*channels, states[0]);
    const float nm[8] = {500.0f, 520.0f, 510.0f, 530.0f, 540.0f, 505.0f, 515.0f, 525.0f};
    const WavelengthSet lanes = setOf(nm);
    Lanes8 unused{};
    EXPECT_FALSE(laneByLane(states.data(), unused, lanes, 0.0f, 0.7f, std::cos(0.7f), 1.0));
    Lanes8 want{};
    ox::tovra::hosekSkyRadianceLanesDouble(states.data(), want, lanes, 0.0f, 0.7f, std::cos(0.7f), 1.0);
    const ox::tovra::HosekSkyChannels* forms[2] = {channels.get(), nullptr};
    for (const ox::tovra::HosekSkyChannels* shared : forms) {
        Lanes8 got{};
        ox::tovra::hosekSkyRadianceLanes(states.data(), got, lanes, 0.0f, 0.7f, std::cos(0.7f), 1.0, shared);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(bitsOf(got[k]), bitsOf(want[k])) << "lane " << k;
    }
}

TEST(HosekSkyModel, EachLaneDependsOnlyOnItsWavelengthAndBin)
{
    // The vectors hold four channels or four lanes side by side; whatever the
    // order of a set's lanes, each lane's value is the same bits, with one
    // state for every bin and with a state per bin.
    const float nm[8] = {380.0f, 420.5f, 466.0f, 510.0f, 560.0f, 633.3f, 700.0f, 724.9f};
    const int rotations[] = {1, 3, 4, 7};
    std::vector<HosekWilkieState> states(256);
    auto channels = std::make_unique<ox::tovra::HosekSkyChannels>();
    for (const bool spectralAlbedo : {false, true}) {
        for (int b = 0; b < 256; ++b)
            states[b].init(30.0 * kPi / 180, 2.5, spectralAlbedo ? b / 255.0 : 0.3, 1.0);
        ox::tovra::hosekSkyChannels(*channels, states[0]);
        const ox::tovra::HosekSkyChannels* shared = spectralAlbedo ? nullptr : channels.get();
        const WavelengthSet lanes = setOf(nm);
        for (const float cosTheta : {0.05f, 0.4f, 0.9f}) {
            for (const float gamma : {0.02f, 0.8f, 2.5f}) {
                Lanes8 want{};
                ox::tovra::hosekSkyRadianceLanes(states.data(), want, lanes, cosTheta, gamma, std::cos(gamma), 1.0,
                                                 shared);
                for (const int r : rotations) {
                    WavelengthSet turned{};
                    for (int k = 0; k < 8; ++k) {
                        turned.wavelength[k] = lanes.wavelength[(k + r) % 8];
                        turned.bin[k] = lanes.bin[(k + r) % 8];
                    }
                    Lanes8 got{};
                    ox::tovra::hosekSkyRadianceLanes(states.data(), got, turned, cosTheta, gamma, std::cos(gamma),
                                                     1.0, shared);
                    for (int k = 0; k < 8; ++k)
                        EXPECT_EQ(bitsOf(got[k]), bitsOf(want[(k + r) % 8]))
                            << "spectral " << spectralAlbedo << " rotation " << r << " lane " << k;
                }
            }
        }
    }
}

TEST(HosekSkyModel, SolarRadianceMatchesIndependentEvaluation)
{
    struct SunCase {
        double turbidity, size, elevationDeg, gammaFraction; // gamma as a fraction of the disc radius
    };
    const SunCase cases[] = {{3.0, 1.0, 45.0, 0.0},  {1.0, 1.0, 5.0, 0.5},  {10.0, 2.0, 80.0, 0.9},
                             {4.6, 0.5, 20.0, 0.3},  {9.5, 1.0, 1.0, 0.0},  {2.2, 1.0, 89.9, 1.5}};
    const float nm[8] = {380.0f, 420.5f, 466.0f, 510.0f, 560.0f, 633.3f, 700.0f, 724.9f};
    const WavelengthSet lanes = setOf(nm);
    std::vector<HosekWilkieState> states(256);
    for (const SunCase& c : cases) {
        const double e = c.elevationDeg * kPi / 180;
        for (auto& s : states)
            s.init(e, c.turbidity, 0.2, c.size);
        const double gamma = c.gammaFraction * c.size * 0.004649084149979654;
        Lanes8 out{};
        ox::tovra::hosekSolarRadiance(states.data(), out, lanes, e, gamma);
        for (int k = 0; k < 8; ++k) {
            const double want = reference().sun(c.turbidity, c.size, e, gamma, nm[k]);
            EXPECT_NEAR(out[k], want, 2e-6 * std::fabs(want) + 1e-6) << "T " << c.turbidity << " lane " << k;
            EXPECT_GE(out[k], 0.0f);
        }
        // hosekSunRadiance is the same at the zenith angle of that elevation.
        Lanes8 viaTheta{};
        ox::tovra::hosekSunRadiance(states.data(), viaTheta, lanes, kPi / 2 - e, gamma);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(viaTheta[k], out[k], 1e-5f * out[k]);
    }
}

TEST(HosekSkyModel, SolarDiscDarkensTowardsItsRim)
{
    const float nm[8] = {400, 450, 500, 550, 600, 650, 700, 720};
    const WavelengthSet lanes = setOf(nm);
    std::vector<HosekWilkieState> states(256);
    for (auto& s : states)
        s.init(0.8, 3.0, 0.2, 1.0);
    Lanes8 centre{}, rim{}, outside{};
    ox::tovra::hosekSolarRadiance(states.data(), centre, lanes, 0.8, 0.0);
    ox::tovra::hosekSolarRadiance(states.data(), rim, lanes, 0.8, 0.95 * 0.004649084149979654);
    ox::tovra::hosekSolarRadiance(states.data(), outside, lanes, 0.8, 0.1);
    const auto& t = ox::tovra::hosekTables();
    for (int k = 0; k < 8; ++k) {
        EXPECT_LT(rim[k], centre[k]);
        // Outside the disc c = 0: only the constant term of the darkening.
        const double x = (nm[k] - 320.0) / 40.0;
        int w = int(x);
        double f = x - w;
        if (w == 10)
            w = 9, f = 1;
        const double ld0 = (1 - f) * t.limbDarkening[w][0] + f * t.limbDarkening[w + 1][0];
        double sum = 0;
        for (int n = 0; n < 6; ++n)
            sum += (1 - f) * t.limbDarkening[w][n] + f * t.limbDarkening[w + 1][n];
        EXPECT_NEAR(outside[k] / centre[k], ld0 / sum, 1e-5);
    }
}

TEST(HosekSkyModel, OutOfRangeInputsStayFinite)
{
    // Elevations below the horizon or NaN and turbidities outside 1..10 cook
    // from the nearest table block instead of reading outside the tables.
    auto s = std::make_unique<HosekWilkieState>();
    s->init(-0.3, 12.0, 1.5, 1.0);
    EXPECT_EQ(s->turbidity, 10.0);
    EXPECT_EQ(s->albedo, 1.0);
    EXPECT_EQ(s->elevation, 0.0);
    EXPECT_TRUE(std::isfinite(ox::tovra::hosekSkyRadiance(*s, 0.5, 0.5, 500.0)));
    s->init(std::nan(""), 0.0, 0.2, 1.0);
    EXPECT_EQ(s->turbidity, 1.0);
    EXPECT_TRUE(std::isfinite(ox::tovra::hosekSkyRadiance(*s, 0.5, 0.5, 500.0)));
    std::vector<HosekWilkieState> states(256, *s);
    const float nm[8] = {400, 450, 500, 550, 600, 650, 700, 720};
    Lanes8 out{};
    ox::tovra::hosekSolarRadiance(states.data(), out, setOf(nm), -0.2, 0.0);
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(std::isfinite(out[k]));
}

} // namespace
