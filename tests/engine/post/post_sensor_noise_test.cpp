// The sensor-noise record of the adaptive phase: its threshold table, the
// class shuffle and class lookup, the reset, the noise measurement, the
// per-pixel state machine with its neighbourhood rule, stopping and reviving
// (every converged pixel in one update, duplicates, region edges), the Morton re-sort rule and the
// long-run behaviour on flat, noisy and broken images.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/image/tonemapping_interface.h"
#include "engine/post/sensor_noise.h"
#include "engine/runtime/cam16_ucs.h"
#include "engine/spectral/colour.h"

using namespace ox;
using namespace ox::tovra;

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The images an update reads, w x h (class images 2w x 2h), all zero.
struct Frame {
    Frame(u32 w, u32 h) : width(w), height(h)
    {
        EXPECT_TRUE(sums.create(w, h));
        EXPECT_TRUE(counts.create(w, h));
        sums.zero();
        counts.zero();
        for (ImageF32& c : classes) {
            EXPECT_TRUE(c.create(2 * w, 2 * h));
            c.zero();
        }
    }

    // Pixel (x, y) with `samples` samples whose per-class means are `a` and
    // whose XYZ sum is D65 white scaled to the mean of `a`.
    void set(u32 x, u32 y, const std::array<float, 8>& a, u32 samples)
    {
        float mean = 0;
        for (float v : a)
            mean += v / 8;
        sums.at(x, y) = math::RgbT<float>(0.95047f * mean, mean, 1.08883f * mean);
        counts.at(x, y) = samples;
        for (u32 k = 0; k < 8; ++k) {
            // Spread the class sum unevenly over the four sub-pixels.
            const float total = a[k] * float(samples) / 8.0f;
            classes[k].at(2 * x, 2 * y) = total * 0.1f;
            classes[k].at(2 * x + 1, 2 * y) = total * 0.2f;
            classes[k].at(2 * x, 2 * y + 1) = total * 0.3f;
            classes[k].at(2 * x + 1, 2 * y + 1) = total * 0.4f;
        }
    }
    void setFlat(u32 x, u32 y, float v = 0.5f, u32 samples = 64) { set(x, y, {v, v, v, v, v, v, v, v}, samples); }
    void setNoisy(u32 x, u32 y, u32 samples = 64) { set(x, y, {0.1f, 0.9f, 0.1f, 0.9f, 0.1f, 0.9f, 0.1f, 0.9f}, samples); }
    void fillFlat()
    {
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                setFlat(x, y);
    }
    // Flat, with its right half noisy.
    void fillHalfNoisy()
    {
        fillFlat();
        for (u32 y = 0; y < height; ++y)
            for (u32 x = width / 2; x < width; ++x)
                setNoisy(x, y);
    }

    u32 width, height;
    ImageRgb sums;
    ImageF32 classes[8];
    ImageU32 counts;
};

// Halves every XYZ component.
class HalfTonemap : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        out = Triple(in.x * 0.5f, in.y * 0.5f, in.z * 0.5f);
        return out;
    }
};

// Maps every XYZ component through x / (1 + x): a curve that bends, so the
// three display colours of a pixel do not scale alike.
class CurveTonemap : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        out = Triple(in.x / (1.0f + in.x), in.y / (1.0f + in.y), in.z / (1.0f + in.z));
        return out;
    }
};

// A pixel's reading as the first pass once formed it: every class mean, the
// three display colours each converted, both distances raised to the power.
// `spreads` counts the pixels whose two distances were equal, within 2^-10
// of each other, or further apart.
float threeConversionNoise(const Frame& f, u32 x, u32 y, float exposure, u32 samples, const Tonemapping* tm,
                           std::array<u32, 3>& spreads)
{
    float v[8];
    const float u = static_cast<float>(samples);
    for (u32 k = 0; k < 8; ++k) {
        const ImageF32& img = f.classes[k];
        const float sum = img.at(2 * x, 2 * y) + img.at(2 * x + 1, 2 * y) + img.at(2 * x, 2 * y + 1) +
                          img.at(2 * x + 1, 2 * y + 1);
        v[k] = sum * 8.0f / u;
    }
    std::sort(v, v + 8);
    const float lo = (v[0] + v[1] + v[2] + v[3]) * 0.25f;
    const float hi = (v[4] + v[5] + v[6] + v[7]) * 0.25f;
    const float mid = (lo + hi) * 0.5f;
    const math::RgbT<float>& c = f.sums.at(x, y);
    const float inv = c.g > 1e-24f ? 1.0f / c.g : 0.0f;
    auto ucs = [&](float scale) {
        Triple in(c.r * scale, c.g * scale, c.b * scale);
        Triple mapped = in;
        if (tm != nullptr)
            tm->apply(mapped, in);
        Triple d;
        xyzToRgb(d, mapped);
        for (int k = 0; k < 3; ++k) {
            float w = d[k] < 1.0f ? d[k] : 1.0f;
            if (w < 0.0f)
                w = 0.0f;
            d[k] = w;
        }
        Triple xyz;
        rgbToXyz(xyz, d);
        return xyzToCam16Ucs(xyz);
    };
    auto sq = [](const math::Vec3f& a, const math::Vec3f& b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
    };
    const math::Vec3f qLo = ucs(lo * exposure * inv);
    const math::Vec3f qHi = ucs(hi * exposure * inv);
    const math::Vec3f qMid = ucs(mid * exposure * inv);
    const float sLo = sq(qLo, qMid);
    const float sHi = sq(qHi, qMid);
    ++spreads[sLo == sHi ? 0 : std::max(sLo, sHi) <= std::min(sLo, sHi) * 1.0009765625f ? 1 : 2];
    const float eLo = 0.0705f * std::pow(sLo, 0.315f);
    const float eHi = 0.0705f * std::pow(sHi, 0.315f);
    return eLo > eHi ? eLo : eHi;
}

class NoiseEstimateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pool.start(4, false)); }

    void resetFull(SensorNoise& n, u32 w, u32 h)
    {
        n.reset(math::Vec2u(w, h), math::Vec2u(0, 0), math::Vec2u(w, h), 0, true, true, true);
    }
    void update(SensorNoise& n, Frame& f, Tonemapping* tm = nullptr)
    {
        n.update(pool, 1.0f, f.sums, f.classes, f.counts, tm);
    }

    ThreadPool<ThreadRegion> pool;
};

u32 mortonKey(u32 p, u32 w)
{
    u32 key = 0;
    for (u32 b = 0; b < 16; ++b) {
        key |= (((p % w) >> b) & 1u) << (2 * b);
        key |= (((p / w) >> b) & 1u) << (2 * b + 1);
    }
    return key;
}

bool mortonSorted(const std::vector<u32>& list, u32 w)
{
    for (size_t k = 1; k < list.size(); ++k)
        if (mortonKey(list[k - 1], w) >= mortonKey(list[k], w))
            return false;
    return true;
}

size_t countOf(const std::vector<u32>& list, u32 p) { return size_t(std::count(list.begin(), list.end(), p)); }

} // namespace

TEST(NoiseEstimateTables, ThresholdsArePinned)
{
    const float expected[16] = {0.11f,     0.116084f, 0.127388f, 0.144536f, 0.168343f, 0.199678f,
                                0.239254f, 0.287381f, 0.343719f, 0.407114f, 0.475588f, 0.546513f,
                                0.616958f, 0.684100f, 0.745599f, 0.799842f};
    SensorNoise n;
    n.reset(math::Vec2u(2, 2), math::Vec2u(0, 0), math::Vec2u(2, 2), 0, false, false, false);
    for (u32 k = 0; k < 16; ++k)
        EXPECT_NEAR(n.thresholds[k], expected[k], 6e-7f) << "level " << k;
}

TEST(NoiseEstimateTables, ClassTableGroupsAreDeterministicUnbiasedPermutations)
{
    SensorNoise a, b;
    a.reset(math::Vec2u(7, 5), math::Vec2u(0, 0), math::Vec2u(7, 5), 0, false, false, false);
    b.reset(math::Vec2u(7, 5), math::Vec2u(0, 0), math::Vec2u(7, 5), 0, false, false, false);
    ASSERT_EQ(a.classTable.size(), 524288u);
    EXPECT_EQ(a.classTable, b.classTable);
    EXPECT_EQ(a.classOffset, b.classOffset);
    ASSERT_EQ(a.classOffset.size(), 35u);

    // Every group a permutation; class c at position j equally often.
    std::array<std::array<u32, 8>, 8> cells{};
    u32 identity = 0;
    for (u32 g = 0; g < 65536; ++g) {
        u32 seen = 0;
        bool isIdentity = true;
        for (u32 j = 0; j < 8; ++j) {
            const u8 c = a.classTable[g * 8 + j];
            ASSERT_LT(c, 8);
            seen |= 1u << c;
            cells[j][c] += 1;
            isIdentity &= c == j;
        }
        ASSERT_EQ(seen, 0xffu) << "group " << g;
        identity += isIdentity;
    }
    EXPECT_LT(identity, 10u);
    double chi2 = 0;
    for (const auto& row : cells)
        for (u32 v : row)
            chi2 += (double(v) - 8192.0) * (double(v) - 8192.0) / 8192.0;
    // 49 degrees of freedom; 99.9 % quantile is about 85.
    EXPECT_LT(chi2, 85.0);

    // The offsets are not all alike.
    EXPECT_NE(std::count(a.classOffset.begin(), a.classOffset.end(), a.classOffset[0]), 35);
}

TEST(NoiseEstimateTables, ShuffleFollowsTheFixedGenerator)
{
    // PCG32 (XSH-RR, output from the state before the step) with the record's
    // fixed state and increment; bounded draws redraw outputs below 2^32 mod n.
    u64 state = 0xea1b84321029ee21ull;
    const u64 inc = 0xb47c73972972b7b7ull;
    auto next = [&]() {
        const u64 old = state;
        state = old * 6364136223846793005ull + inc;
        const u32 xorshifted = u32(((old >> 18) ^ old) >> 27);
        const u32 rot = u32(old >> 59);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    };
    auto bounded = [&](u32 n) {
        const u32 reject = u32((u64(1) << 32) % n);
        for (;;) {
            const u32 r = next();
            if (r >= reject)
                return r % n;
        }
    };
    std::vector<u8> table(524288);
    for (u32 g = 0; g < 65536; ++g) {
        u8* group = table.data() + g * 8;
        for (u8 i = 0; i < 8; ++i)
            group[i] = i;
        for (u32 i = 0; i < 7; ++i)
            std::swap(group[i], group[i + bounded(8 - i)]);
    }
    std::vector<u16> offsets(6);
    for (u16& o : offsets)
        o = u16(next());

    SensorNoise n;
    n.reset(math::Vec2u(3, 2), math::Vec2u(0, 0), math::Vec2u(3, 2), 0, false, false, false);
    EXPECT_EQ(n.classTable, table);
    EXPECT_EQ(n.classOffset, offsets);
}

TEST(NoiseEstimateTables, ClassOfVisitsEveryClassInEightConsecutiveSamples)
{
    SensorNoise n;
    n.reset(math::Vec2u(4, 4), math::Vec2u(0, 0), math::Vec2u(4, 4), 0, false, false, false);
    n.classOffset[3] = 65535; // the last group: samples 8 .. 15 wrap to group 0
    for (u32 p = 0; p < 16; ++p) {
        for (u32 k : {0u, 1u, 2u, 7u, 100u}) {
            u32 seen = 0;
            for (u32 s = 8 * k; s < 8 * k + 8; ++s)
                seen |= 1u << n.classOf(p, s);
            EXPECT_EQ(seen, 0xffu) << "pixel " << p << " block " << k;
        }
        EXPECT_EQ(n.classOf(p, 5), n.classTable[(u32(n.classOffset[p]) * 8 + 5) % 524288]);
    }
    EXPECT_EQ(n.classOf(3, 8), n.classTable[0]);
    EXPECT_EQ(n.classOf(3, 0xffffffffu), n.classTable[(65535u * 8 + 0xffffffffu) % 524288]);
    EXPECT_EQ(n.classOf(16, 0), 0); // outside the sensor
}

TEST(NoiseEstimateReset, ListsSwitchesAndRegion)
{
    struct Case {
        bool tiles, records, tilesToo;
        u32 flags;
        size_t recordCount, tileCount;
    };
    const Case cases[] = {
        {false, false, false, 0, 0, 0}, {true, false, false, 1, 0, 1},  {false, true, false, 8, 22, 0},
        {false, false, true, 0, 0, 1},  {true, true, true, 9, 22, 1},
    };
    for (const Case& c : cases) {
        SensorNoise n;
        n.noisyCount = 7;
        n.updateCount = 3;
        n.reset(math::Vec2u(5, 4), math::Vec2u(1, 1), math::Vec2u(3, 2), 42, c.tiles, c.records, c.tilesToo);
        EXPECT_EQ(n.flags, c.flags);
        EXPECT_EQ(n.pixelRecords.size(), c.recordCount);
        EXPECT_EQ(n.tileRecords.size(), c.tileCount);
        EXPECT_EQ(n.tileGrid.x, 1u);
        EXPECT_EQ(n.tileGrid.y, 1u);
        EXPECT_EQ(n.userValue, 42u);
        EXPECT_EQ(n.noisyCount, 0u);
        EXPECT_EQ(n.updateCount, 0u);
        EXPECT_EQ(n.vPixelsAlive, (std::vector<u32>{6, 7, 8, 11, 12, 13}));
        EXPECT_EQ(n.status, std::vector<u8>(20, 0));
    }

    // Tile grid rounds up; a region reaching past the sensor is clipped.
    SensorNoise n;
    n.reset(math::Vec2u(17, 9), math::Vec2u(15, 7), math::Vec2u(10, 10), 0, true, false, false);
    EXPECT_EQ(n.tileGrid.x, 3u);
    EXPECT_EQ(n.tileGrid.y, 2u);
    EXPECT_EQ(n.tileRecords.size(), 6u);
    EXPECT_EQ(n.regionSize.x, 2u);
    EXPECT_EQ(n.regionSize.y, 2u);
    EXPECT_EQ(n.vPixelsAlive, (std::vector<u32>{7 * 17 + 15, 7 * 17 + 16, 8 * 17 + 15, 8 * 17 + 16}));
}

TEST_F(NoiseEstimateTest, NoiseFollowsTheDisplayedClassSpread)
{
    Frame f(3, 2);
    f.set(1, 1, {0.2f, 0.6f, 0.2f, 0.6f, 0.6f, 0.2f, 0.2f, 0.6f}, 16);
    SensorNoise n;
    resetFull(n, 3, 2);

    // Classes average 0.4 with the display colour white x t for t in 0.2, 0.6, 0.4.
    auto ucs = [](float t) {
        Triple xyz;
        rgbToXyz(xyz, Triple(t, t, t));
        return xyzToCam16Ucs(xyz);
    };
    auto diff = [](const math::Vec3f& a, const math::Vec3f& b) {
        const float d = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
        return 0.0705f * std::pow(d, 0.315f);
    };
    const float expected = std::max(diff(ucs(0.2f), ucs(0.4f)), diff(ucs(0.6f), ucs(0.4f)));
    const float noise = n.pixelNoise(1, 1, 1.0f, f.sums, f.classes, 16, nullptr);
    EXPECT_NEAR(noise, expected, 2e-3f * expected);
    EXPECT_GT(noise, 0.0f);

    // The tonemapping is applied: halving XYZ equals half the exposure.
    HalfTonemap half;
    EXPECT_NEAR(n.pixelNoise(1, 1, 1.0f, f.sums, f.classes, 16, &half),
                n.pixelNoise(1, 1, 0.5f, f.sums, f.classes, 16, nullptr), 1e-5f);

    // Equal classes: no noise. Y = 0: everything black, no noise, even with spread classes.
    f.setFlat(0, 0, 0.3f, 16);
    EXPECT_EQ(n.pixelNoise(0, 0, 1.0f, f.sums, f.classes, 16, nullptr), 0.0f);
    f.setNoisy(2, 0);
    f.sums.at(2, 0) = math::RgbT<float>(0, 0, 0);
    EXPECT_EQ(n.pixelNoise(2, 0, 1.0f, f.sums, f.classes, 64, nullptr), 0.0f);
}

TEST_F(NoiseEstimateTest, ReadingsKeepTheBitsOfThreeConversions)
{
    // Pixels of every kind a render shows: dark, mid-grey, saturating (a
    // light), half the classes past white, coloured sums, black sums, equal
    // classes, nearly equal spreads on either side.
    const u32 w = 24, h = 24;
    Frame f(w, h);
    u64 state = 0x2545f4914f6cdd1dull;
    auto uniform = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return float(u32(state >> 40)) * (1.0f / 16777216.0f);
    };
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const u32 kind = (y * w + x) % 8;
            std::array<float, 8> a{};
            for (float& v : a) {
                const float r = uniform();
                v = kind == 0   ? r * 1e-3f
                    : kind == 1 ? r
                    : kind == 2 ? 2.0f + 50.0f * r
                    : kind == 3 ? (r < 0.5f ? 0.2f * r : 1.0f + 4.0f * r)
                    : kind == 4 ? 0.3f - 2e-3f * r
                    : kind == 5 ? 0.45f
                    : kind == 6 ? 0.0f
                                : std::pow(10.0f, 4.0f * r - 3.0f);
            }
            if (kind == 4) {
                // Spreads mirrored about 0.3, the upper one stretched a little
                // against the curve of the response: both distances nearly alike.
                const float stretch = 1.0f + 0.012f * uniform();
                for (u32 k = 0; k < 4; ++k)
                    a[k + 4] = 0.3f + (0.3f - a[k]) * stretch;
            }
            f.set(x, y, a, kind == 0 ? 16 : 64);
            if (kind == 1 || kind == 7)
                f.sums.at(x, y) = math::RgbT<float>(0.1f + uniform(), 0.05f + uniform(), 0.02f + 2.0f * uniform());
            if (kind == 6 && x % 2 == 0)
                f.sums.at(x, y) = math::RgbT<float>(0.0f, 0.0f, 0.0f);
        }
    }
    SensorNoise n;
    resetFull(n, w, h);
    HalfTonemap half;
    CurveTonemap curve;
    const Tonemapping* maps[] = {nullptr, &half, &curve};
    std::array<u32, 3> spreads{};
    for (const Tonemapping* tm : maps) {
        for (const float exposure : {1.0f, 0.37f, 6.5f}) {
            for (u32 y = 0; y < h; ++y) {
                for (u32 x = 0; x < w; ++x) {
                    const u32 samples = f.counts.at(x, y);
                    const float got = n.pixelNoise(x, y, exposure, f.sums, f.classes, samples, tm);
                    const float want = threeConversionNoise(f, x, y, exposure, samples, tm, spreads);
                    u32 gotBits = 0, wantBits = 0;
                    std::memcpy(&gotBits, &got, sizeof(float));
                    std::memcpy(&wantBits, &want, sizeof(float));
                    ASSERT_EQ(gotBits, wantBits) << "pixel " << x << ", " << y << " exposure " << exposure << " map "
                                                 << (tm == nullptr ? 0 : tm == &half ? 1 : 2);
                }
            }
        }
    }
    // The table reaches equal, close and distant spreads alike.
    EXPECT_GT(spreads[0], 100u);
    EXPECT_GT(spreads[1], 20u);
    EXPECT_GT(spreads[2], 1000u);
}

TEST_F(NoiseEstimateTest, FirstPassClassifiesPixels)
{
    struct Case {
        const char* what;
        u8 before;
        bool noisy;
        u32 samples, maxSamples;
        u8 after;
    };
    const Case cases[] = {
        {"quiet level 0 counts up", 0x03, false, 64, 0xffffffffu, 0x04},
        {"counter 7 becomes level 1", 0x07, false, 64, 0xffffffffu, 0x09},
        {"noisy drops to 0", 0x1B, true, 64, 0xffffffffu, 0x00},
        {"sample limit makes noisy quiet", 0x02, true, 64, 64, 0x03},
        {"below the limit stays noisy", 0x02, true, 63, 64, 0x00},
        {"no samples is noisy", 0x04, false, 0, 0xffffffffu, 0x00},
    };
    for (const Case& c : cases) {
        // A lone live pixel; its level-0 byte keeps the second pass out.
        Frame f(3, 3);
        f.fillFlat();
        if (c.noisy)
            f.setNoisy(1, 1, c.samples);
        else
            f.setFlat(1, 1, 0.5f, c.samples);
        SensorNoise n;
        resetFull(n, 3, 3);
        n.vPixelsAlive = {4};
        n.status[4] = c.before;
        n.maxSamples = c.maxSamples;
        n.threshold = n.thresholds[3];
        update(n, f);
        EXPECT_EQ(n.status[4], c.after) << c.what;
        const bool counted = c.after == 0;
        EXPECT_EQ(n.noisyCount, counted ? 1u : 0u) << c.what;
        EXPECT_EQ(n.noisySamples, counted ? c.samples : 0u) << c.what;
        EXPECT_TRUE(std::isfinite(n.meanNoise)) << c.what;
        EXPECT_EQ(n.updateCount, 1u);
    }
}

TEST_F(NoiseEstimateTest, YZeroPixelIsQuiet)
{
    Frame f(2, 2);
    f.setNoisy(0, 0);
    f.sums.at(0, 0) = math::RgbT<float>(0, 0, 0);
    SensorNoise n;
    resetFull(n, 2, 2);
    n.vPixelsAlive = {0};
    n.threshold = n.thresholds[1];
    update(n, f);
    EXPECT_EQ(n.status[0], 1);
    EXPECT_EQ(n.noisyCount, 0u);
    EXPECT_EQ(n.meanNoise, 0.0f);
}

TEST_F(NoiseEstimateTest, TabulatedTestInterpolatesTheLevelTable)
{
    Frame f(1, 1);
    f.set(0, 0, {0.4f, 0.5f, 0.4f, 0.5f, 0.4f, 0.5f, 0.4f, 0.5f}, 64);
    SensorNoise probe;
    resetFull(probe, 1, 1);
    const float noise = probe.pixelNoise(0, 0, 1.0f, f.sums, f.classes, 64, nullptr);
    ASSERT_GT(noise, 0.0f);

    struct Case {
        u32 targetLevel;
        float levelScale;
        bool converged;
    };
    // Level table 0 at level 3, 2 x noise at level 4 and 15, the noise itself
    // at level 5 and one step above it at level 6; U / minSamples = 2.
    const float ln2 = std::log(2.0f);
    const Case cases[] = {
        {3, 0.25f / ln2, false}, // limit 0.5 x noise
        {3, 0.75f / ln2, true},  // limit 1.5 x noise
        {20, 0.0f, true},        // beyond the table: its last entry
        {3, -100.0f, false},     // below the table: its first entry
        {4, 0.0f, true},         // no scale: the target's own entry
        {3, 0.0f, false},
        {5, 0.0f, false},        // a reading equal to the limit is not below it
        {6, 0.0f, true},         // one step above is
    };
    for (const Case& c : cases) {
        SensorNoise n;
        resetFull(n, 1, 1);
        n.thresholds.fill(0.0f);
        n.thresholds[4] = 2 * noise;
        n.thresholds[15] = 2 * noise;
        n.thresholds[5] = noise;
        n.thresholds[6] = std::nextafter(noise, kInf);
        n.minSamples = 32;
        n.targetLevel = c.targetLevel;
        n.levelScale = c.levelScale;
        update(n, f);
        if (c.converged) {
            // Converged, then stopped in the same update with bit 7 kept.
            EXPECT_EQ(n.status[0], 0xB6) << c.targetLevel << " " << c.levelScale;
            EXPECT_TRUE(n.vPixelsAlive.empty());
        } else {
            EXPECT_EQ(n.status[0], 0) << c.targetLevel << " " << c.levelScale;
            EXPECT_EQ(n.vPixelsAlive.size(), 1u);
        }
    }
}

// From the single-reading count on, a pixel holding one sample worth dozens
// of the others is visibly wrong: it goes on being sampled, and so do its
// neighbours, while a smooth image stops everywhere in one update.
TEST_F(NoiseEstimateTest, OneBrightSampleKeepsItsPixelFromConverging)
{
    struct Case {
        const char* what;
        float brightSample; // one of the centre's 64 samples; the others are 0.3
        bool centreStops;
    };
    const Case cases[] = {
        {"smooth", 0.3f, true},
        {"one sample forty times the others", 12.0f, false},
    };
    const u32 w = 5, h = 5;
    for (const Case& c : cases) {
        Frame f(w, h);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                f.setFlat(x, y, 0.3f, 64);
        // Each class holds eight of the 64 samples; class 3 holds the bright one.
        std::array<float, 8> classes;
        classes.fill(0.3f);
        classes[3] = (7 * 0.3f + c.brightSample) / 8;
        f.set(2, 2, classes, 64);

        SensorNoise n;
        resetFull(n, w, h);
        n.targetLevel = 6;
        n.threshold = n.thresholds[6];
        n.minSamples = 64;
        n.levelScale = 0.0f;
        n.maxSamples = 256;
        if (!c.centreStops) {
            ASSERT_GE(n.pixelNoise(2, 2, 1.0f, f.sums, f.classes, 64, nullptr),
                      SensorNoise::outlierFactor * n.threshold)
                << c.what;
        }
        update(n, f);

        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u32 p = y * w + x;
                const bool nearCentre = std::max(x, 2u) - std::min(x, 2u) <= 1 && std::max(y, 2u) - std::min(y, 2u) <= 1;
                const bool stops = c.centreStops || !nearCentre;
                EXPECT_EQ(countOf(n.vPixelsAlive, p), stops ? 0u : 1u) << c.what << " " << x << "," << y;
                EXPECT_EQ(n.status[p], stops ? 0xB6 : 0x00) << c.what << " " << x << "," << y;
            }
        EXPECT_EQ(n.noisyCount, c.centreStops ? 0u : 1u) << c.what;
    }
}

TEST_F(NoiseEstimateTest, LevelFiveStopsUnlessANeighbourIsAtLevelZero)
{
    for (bool levelZeroNeighbour : {false, true}) {
        Frame f(3, 3);
        f.fillFlat();
        SensorNoise n;
        resetFull(n, 3, 3);
        n.vPixelsAlive = {4};
        std::fill(n.status.begin(), n.status.end(), u8(0x36));
        n.status[4] = 0x2D;
        if (levelZeroNeighbour)
            n.status[8] = 0;
        update(n, f);
        if (!levelZeroNeighbour) {
            EXPECT_EQ(n.status[4], 0x36);
            EXPECT_TRUE(n.vPixelsAlive.empty());
        } else {
            // Level 1 with its counter kept, and its stopped neighbours woken.
            EXPECT_EQ(n.status[4], 0x0D);
            std::vector<u32> alive = n.vPixelsAlive;
            std::sort(alive.begin(), alive.end());
            EXPECT_EQ(alive, (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));
            for (u32 p : {0u, 1u, 2u, 3u, 5u, 6u, 7u})
                EXPECT_EQ(n.status[p], 0x2D) << p;
            EXPECT_EQ(n.status[8], 0);
        }
    }
}

TEST_F(NoiseEstimateTest, EveryConvergedPixelStopsInOneUpdate)
{
    // More than the 4096 pixels the revive list holds: none lingers live.
    const u32 w = 80, h = 60;
    Frame f(w, h);
    f.fillFlat();
    SensorNoise n;
    resetFull(n, w, h);
    std::fill(n.status.begin(), n.status.end(), SensorNoise::statusConverged);
    update(n, f);
    EXPECT_TRUE(n.vPixelsAlive.empty());
    EXPECT_EQ(std::count(n.status.begin(), n.status.end(), u8(0xB6)), int(w * h));
}

TEST_F(NoiseEstimateTest, RevivesEachPixelOnceAndNeverAConvergedOne)
{
    // Row: level 0 | level 5 | stopped | level 5 | level 0. Both level-5
    // pixels fall to level 1 and ask for the stopped pixel between them.
    for (u8 middle : {u8(0x36), u8(0xB6)}) {
        Frame f(5, 1);
        f.fillFlat();
        SensorNoise n;
        resetFull(n, 5, 1);
        n.vPixelsAlive = {1, 3};
        n.status = {0, 0x2D, middle, 0x2D, 0};
        update(n, f);
        EXPECT_EQ(n.status[1], 0x0D);
        EXPECT_EQ(n.status[3], 0x0D);
        if (middle == 0x36) {
            EXPECT_EQ(countOf(n.vPixelsAlive, 2), 1u);
            EXPECT_EQ(n.status[2], SensorNoise::statusRevived);
            EXPECT_EQ(n.vPixelsAlive.size(), 3u);
        } else {
            EXPECT_EQ(countOf(n.vPixelsAlive, 2), 0u);
            EXPECT_EQ(n.status[2], 0xB6);
        }
    }
}

TEST_F(NoiseEstimateTest, RegionEdgesBoundTheNeighbourhood)
{
    // A lone level-5 pixel in a 1 x 1 region stops although every neighbour
    // outside is at level 0.
    {
        Frame f(5, 5);
        f.fillFlat();
        SensorNoise n;
        n.reset(math::Vec2u(5, 5), math::Vec2u(2, 2), math::Vec2u(1, 1), 0, false, false, false);
        n.status[12] = 0x2D;
        update(n, f);
        EXPECT_EQ(n.status[12], 0x36);
        EXPECT_TRUE(n.vPixelsAlive.empty());
    }
    // A level-5 pixel dropping to level 1 wakes no stopped pixel outside the region.
    {
        Frame f(5, 5);
        f.fillFlat();
        SensorNoise n;
        n.reset(math::Vec2u(5, 5), math::Vec2u(1, 2), math::Vec2u(2, 1), 0, false, false, false);
        std::fill(n.status.begin(), n.status.end(), u8(0x36));
        n.status[11] = 0x2D;
        n.status[12] = 0;
        update(n, f);
        EXPECT_EQ(n.status[11], 0x0D);
        EXPECT_EQ(n.vPixelsAlive.size(), 2u);
        for (u32 p = 0; p < 25; ++p)
            if (p != 11 && p != 12) {
                EXPECT_EQ(n.status[p], 0x36) << p;
            }
    }
}

TEST_F(NoiseEstimateTest, ResortsOnlyAfterOneChangePerSixtyFourLivePixels)
{
    struct Case {
        u32 w, h, stops;
        bool sorted;
    };
    // 64 pixels left after the stops: one change keeps the list, two sort it.
    const Case cases[] = {{13, 5, 1, false}, {11, 6, 2, true}, {9, 8, 8, true}};
    for (const Case& c : cases) {
        Frame f(c.w, c.h);
        f.fillFlat();
        SensorNoise n;
        resetFull(n, c.w, c.h);
        n.threshold = 0.0f; // every measured pixel is noisy
        for (u32 k = 0; k < c.stops; ++k)
            n.status[3 + 2 * k] = SensorNoise::statusConverged;
        update(n, f);
        ASSERT_EQ(n.vPixelsAlive.size(), 64u);
        EXPECT_EQ(mortonSorted(n.vPixelsAlive, c.w), c.sorted) << c.w << "x" << c.h;
        EXPECT_EQ(n.changesSinceSort, c.sorted ? 0u : c.stops);
        if (!c.sorted) {
            // Swap-with-last removal.
            EXPECT_EQ(n.vPixelsAlive[3], c.w * c.h - 1);
            EXPECT_EQ(n.vPixelsAlive[4], 4u);
        }
        EXPECT_EQ(n.noisyCount, 64u);
    }
}

TEST_F(NoiseEstimateTest, ResortingALargeListKeepsItsPixelsInMortonOrder)
{
    // Keys of 17 bits: more than one digit of the sort.
    const u32 w = 300, h = 200;
    Frame f(w, h);
    f.fillFlat();
    SensorNoise n;
    resetFull(n, w, h);
    n.threshold = 0.0f; // every measured pixel is noisy
    std::vector<u32> kept;
    for (u32 p = 0; p < w * h; ++p) {
        if (p % 7 == 3)
            n.status[p] = SensorNoise::statusConverged;
        else
            kept.push_back(p);
    }
    update(n, f);
    EXPECT_EQ(n.changesSinceSort, 0u);
    EXPECT_TRUE(mortonSorted(n.vPixelsAlive, w));
    std::vector<u32> alive = n.vPixelsAlive;
    std::sort(alive.begin(), alive.end());
    EXPECT_EQ(alive, kept);
}

TEST_F(NoiseEstimateTest, FlatImageStopsEveryPixel)
{
    const u32 w = 16, h = 12;
    Frame f(w, h);
    f.fillFlat();
    SensorNoise n;
    resetFull(n, w, h);
    n.threshold = n.thresholds[4];
    u32 updates = 0;
    while (!n.vPixelsAlive.empty() && updates < 40) {
        update(n, f);
        ++updates;
    }
    EXPECT_TRUE(n.vPixelsAlive.empty());
    EXPECT_EQ(updates, 12u); // eight updates to level 1, then one per level up to the stop
    EXPECT_EQ(std::count(n.status.begin(), n.status.end(), u8(0x36)), int(w * h));
    EXPECT_EQ(n.noisyCount, 0u);
    EXPECT_EQ(n.updateCount, updates);
}

// The readings and the stop list serve the convergence steps alone: a reset
// leaves them unallocated and the first update makes them, afresh after each
// reset, so an estimate used a second time converges as a new one does.
TEST_F(NoiseEstimateTest, TheReadingsAreMadeByTheFirstUpdateAfterAReset)
{
    const u32 w = 24, h = 8;
    Frame f(w, h);
    f.fillHalfNoisy();
    SensorNoise reused;
    SensorNoise fresh;
    ASSERT_TRUE(reused.reserve(math::Vec2u(w, h)));
    for (int run = 0; run < 2; ++run) {
        resetFull(reused, w, h);
        EXPECT_TRUE(reused.readings.empty());
        EXPECT_TRUE(reused.stopList.empty());
        EXPECT_TRUE(reused.readings.capacity() == 0 && reused.stopList.capacity() == 0);
        reused.threshold = reused.thresholds[4];
        for (u32 k = 0; k < 20; ++k)
            update(reused, f);
        EXPECT_EQ(reused.readings.size(), size_t(w) * h);
        EXPECT_EQ(reused.stopList.size(), size_t(w) * h);
    }
    resetFull(fresh, w, h);
    fresh.threshold = fresh.thresholds[4];
    for (u32 k = 0; k < 20; ++k)
        update(fresh, f);
    EXPECT_TRUE(reused.status == fresh.status);
    EXPECT_TRUE(reused.vPixelsAlive == fresh.vPixelsAlive);
    EXPECT_EQ(std::memcmp(reused.readings.data(), fresh.readings.data(), reused.readings.size() * sizeof(float)), 0);
    EXPECT_LT(fresh.vPixelsAlive.size(), size_t(w) * h);
}

TEST_F(NoiseEstimateTest, NoisyHalfStaysAlive)
{
    const u32 w = 24, h = 8;
    Frame f(w, h);
    f.fillHalfNoisy();
    SensorNoise n;
    resetFull(n, w, h);
    n.threshold = n.thresholds[4];
    for (u32 k = 0; k < 40; ++k)
        update(n, f);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const u32 p = y * w + x;
            if (x >= w / 2) {
                EXPECT_EQ(n.status[p], 0) << x << "," << y;
                EXPECT_EQ(countOf(n.vPixelsAlive, p), 1u) << x << "," << y;
            } else if (x + 6 <= w / 2) {
                // Far enough from the noise to stop.
                EXPECT_EQ(n.status[p], 0x36) << x << "," << y;
                EXPECT_EQ(countOf(n.vPixelsAlive, p), 0u) << x << "," << y;
            } else {
                // The border climbs one level per column away from the noise.
                EXPECT_EQ(n.levelAt(p), std::min(5u, w / 2 - x)) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(n.noisyCount, w * h / 2);
    EXPECT_EQ(n.noisySamples, u64(w * h / 2) * 64);
    EXPECT_GT(n.meanNoise, n.threshold);
}

TEST_F(NoiseEstimateTest, BrokenPixelsStayNoisy)
{
    struct Case {
        const char* what;
        float classValue;
        u32 samples;
    };
    const Case cases[] = {{"NaN class", kNan, 64}, {"infinite class", kInf, 64}, {"no samples", 0.5f, 0}};
    for (const Case& c : cases) {
        Frame f(4, 4);
        f.fillFlat();
        f.setFlat(1, 2, 0.5f, c.samples);
        f.classes[5].at(2, 4) = c.classValue;
        SensorNoise n;
        resetFull(n, 4, 4);
        n.threshold = n.thresholds[10];
        for (u32 k = 0; k < 30; ++k)
            update(n, f);
        EXPECT_EQ(n.status[9], 0) << c.what;
        EXPECT_EQ(countOf(n.vPixelsAlive, 9), 1u) << c.what;
        EXPECT_EQ(n.noisyCount, 1u) << c.what;
        EXPECT_TRUE(std::isfinite(n.meanNoise)) << c.what;
        EXPECT_TRUE(std::isnan(n.pixelNoise(1, 2, 1.0f, f.sums, f.classes, c.samples, nullptr))) << c.what;
    }
}

TEST_F(NoiseEstimateTest, MismatchedImagesChangeNothing)
{
    Frame good(4, 3);
    good.fillFlat();
    struct Case {
        const char* what;
        u32 sumsW, countsW, classW;
    };
    const Case cases[] = {{"sums", 3, 4, 8}, {"counts", 4, 5, 8}, {"classes", 4, 4, 4}};
    for (const Case& c : cases) {
        Frame f(4, 3);
        f.fillFlat();
        ASSERT_TRUE(f.sums.create(c.sumsW, 3));
        ASSERT_TRUE(f.counts.create(c.countsW, 3));
        ASSERT_TRUE(f.classes[6].create(c.classW, 6));
        SensorNoise n;
        resetFull(n, 4, 3);
        n.status[0] = 0x07;
        const std::vector<u32> alive = n.vPixelsAlive;
        update(n, f);
        EXPECT_EQ(n.updateCount, 0u) << c.what;
        EXPECT_EQ(n.status[0], 0x07) << c.what;
        EXPECT_EQ(n.vPixelsAlive, alive) << c.what;
    }
    // Before any reset.
    SensorNoise fresh;
    update(fresh, good);
    EXPECT_EQ(fresh.updateCount, 0u);
    EXPECT_EQ(fresh.statusAt(0), 0);
}
