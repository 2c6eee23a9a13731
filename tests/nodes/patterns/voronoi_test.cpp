// The Voronoi cell kernels: the hash and random stream pinned to known
// values, the cell of a coordinate (including coordinates whose integer does
// not fit), closed forms on the jitter-0 lattice where every feature point
// sits on a cell corner, the fallbacks, and bit-exact determinism across
// threads.

#include "patterns/voronoi.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nodes_test {
namespace {

using namespace ox::nodes;
using ox::i64;
using ox::u32;

constexpr float kLargest = 3.4028235e38f;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using Vec3 = std::array<float, 3>;

// A fixed pseudo-random set of sample points in [-20, 20)^3.
std::vector<Vec3> samplePoints(int n)
{
    std::vector<Vec3> points;
    u32 state = 0x2545f491u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * 0x1p-24f * 40.f - 20.f;
    };
    for (int i = 0; i < n; ++i) {
        const float x = next();
        const float y = next();
        points.push_back({x, y, next()});
    }
    return points;
}

// Every kernel behind one signature, with a jitter and smoothness that
// exercise the general paths.
struct Kernel {
    const char* name;
    Vec3 (*eval)(float x, float y, float z);
};

Vec3 scalar(float v)
{
    return {v, 0.f, 0.f};
}

Vec3 rgb(const VoronoiRgb& c)
{
    return {c.r, c.g, c.b};
}

const Kernel kKernels[] = {
    {"closest2D", [](float x, float y, float) { return scalar(voronoiClosest2D(x, y, 0.9f)); }},
    {"closest3D", [](float x, float y, float z) { return scalar(voronoiClosest3D(x, y, z, 0.9f)); }},
    {"edge2D", [](float x, float y, float) { return scalar(voronoiEdge2D(x, y, 0.9f)); }},
    {"edge3D", [](float x, float y, float z) { return scalar(voronoiEdge3D(x, y, z, 0.9f)); }},
    {"voronoise2D", [](float x, float y, float) { return scalar(voronoise2D(x, y, 0.9f, 0.4f)); }},
    {"voronoise3D", [](float x, float y, float z) { return scalar(voronoise3D(x, y, z, 0.9f, 0.4f)); }},
    {"watercolor2D", [](float x, float y, float) { return scalar(voronoiWatercolor2D(x, y, 0.9f, 0.4f)); }},
    {"watercolor3D", [](float x, float y, float z) { return scalar(voronoiWatercolor3D(x, y, z, 0.9f, 0.4f)); }},
    {"cellColor2D", [](float x, float y, float) { return rgb(voronoiCellColor2D(x, y, 0.9f)); }},
    {"cellColor3D", [](float x, float y, float z) { return rgb(voronoiCellColor3D(x, y, z, 0.9f)); }},
    {"voronoiseColor2D", [](float x, float y, float) { return rgb(voronoiseColor2D(x, y, 0.9f, 0.4f)); }},
    {"voronoiseColor3D", [](float x, float y, float z) { return rgb(voronoiseColor3D(x, y, z, 0.9f, 0.4f)); }},
    {"watercolorColor", [](float x, float y, float z) { return rgb(voronoiWatercolorColor(x, y, z, 0.9f, 0.4f)); }},
};

std::array<u32, 3> bits(const Vec3& v)
{
    return {std::bit_cast<u32>(v[0]), std::bit_cast<u32>(v[1]), std::bit_cast<u32>(v[2])};
}

// Colour of a cell straight from its stream: D position draws, then blue,
// green, red.
VoronoiRgb streamColour(u32 seed, int dimension)
{
    u32 s = voronoiStreamStart(seed);
    for (int i = 0; i < dimension; ++i)
        voronoiDraw(s);
    const float b = voronoiDraw(s);
    const float g = voronoiDraw(s);
    const float r = voronoiDraw(s);
    return {r, g, b};
}

// Closest distance from an explicit cell and fraction: what the 2D kernel
// must compute once it has floored the coordinates.
float referenceClosest2D(u32 cx, u32 cy, float fx, float fy, float jitter)
{
    float best = kLargest;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            u32 s = voronoiStreamStart(voronoiSeed2D(cx + u32(dx), cy + u32(dy)));
            const float uy = voronoiDraw(s);
            const float ux = voronoiDraw(s);
            const float vx = ux * jitter + float(dx) - fx;
            const float vy = uy * jitter + float(dy) - fy;
            best = std::min(best, vx * vx + vy * vy);
        }
    return std::sqrt(best);
}

// ---- hash and stream --------------------------------------------------------

TEST(VoronoiHash, CellSeedsAndStreamsArePinned)
{
    EXPECT_EQ(voronoiSeed2D(0, 0), 0u);
    u32 s = voronoiStreamStart(voronoiSeed2D(0, 0));
    EXPECT_NEAR(voronoiDraw(s), 0.0128629f, 1e-7f);
    EXPECT_NEAR(voronoiDraw(s), 0.857786f, 1e-6f);
    EXPECT_NEAR(voronoiDraw(s), 0.823699f, 1e-6f);

    EXPECT_EQ(voronoiSeed3D(0, 0, 0), 83492791u);
    s = voronoiStreamStart(voronoiSeed3D(0, 0, 0));
    EXPECT_NEAR(voronoiDraw(s), 0.0439867f, 1e-7f);
    EXPECT_NEAR(voronoiDraw(s), 0.923598f, 1e-6f);
    EXPECT_NEAR(voronoiDraw(s), 0.794795f, 1e-6f);

    // The top of the unsigned range rounds to 2^32 as a float and still maps
    // below 1.
    EXPECT_LT(static_cast<float>(0xffffffffu) * kVoronoiUnitScale, 1.f);
}

TEST(VoronoiHash, SeedsWrapAndAddZToTheYTerm)
{
    // Negative cells enter as their two's complement and the products wrap.
    EXPECT_EQ(voronoiSeed2D(u32(-1), 0), u32(0u - 73856093u));
    EXPECT_EQ(voronoiSeed2D(0, u32(-2)), u32(0u - 2u * 19349669u));
    // z is added to y * prime, not multiplied by a prime of its own, so one
    // step in y equals 19349669 steps in z.
    EXPECT_EQ(voronoiSeed3D(5, 1, 0), voronoiSeed3D(5, 0, 19349669u));
    EXPECT_EQ(voronoiSeed3D(0, 0, 7), 7u ^ 83492791u);
}

// ---- cell of a coordinate ---------------------------------------------------

struct AxisCase {
    float p;
    u32 cell;
    float fraction;
};

TEST(VoronoiCellAxis, FloorsIntegralAndNegativeCoordinates)
{
    const AxisCase cases[] = {
        {0.f, 0u, 0.f},
        {2.f, 2u, 0.f}, // an integral coordinate belongs to the cell above
        {2.25f, 2u, 0.25f},
        {-0.5f, u32(-1), 0.5f},
        {-1.f, u32(-1), 0.f},
        {-2.75f, u32(-3), 0.25f},
        {-0.f, 0u, 0.f},
        {-1e-30f, u32(-1), 1.f}, // 1 - 1e-30 rounds to 1 in floats
        {2147483520.f, 2147483520u, 0.f}, // largest float below 2^31
        {-2147483648.f, 0x80000000u, 0.f},
    };
    for (const AxisCase& c : cases) {
        const VoronoiAxis a = voronoiCellAxis(c.p);
        EXPECT_EQ(a.cell, c.cell) << c.p;
        EXPECT_EQ(a.fraction, c.fraction) << c.p;
    }
}

TEST(VoronoiCellAxis, CoordinatesBeyondIntegerRangeTakeTheirExactLowBits)
{
    // Past 2^31 a float is its own floor; the cell is the low 32 bits of the
    // exact integer. Past 2^63 an integer cast would be undefined: every such
    // float is a multiple of 2^32, so its low bits are 0, and infinities and
    // NaN take that limit too (with fraction 0, never NaN).
    const AxisCase cases[] = {
        {3e9f, 3000000000u, 0.f},
        {-3e9f, u32(i64(-3000000000)), 0.f},
        {0x1p40f + 0x1p17f, 0x20000u, 0.f},
        {-(0x1p40f + 0x1p17f), u32(0u - 0x20000u), 0.f},
        {0x1p54f + 0x1p31f, 0x80000000u, 0.f},
        {0x1p62f, 0u, 0.f},
        {1e20f, 0u, 0.f},
        {-1e20f, 0u, 0.f},
        {kLargest, 0u, 0.f},
        {kInf, 0u, 0.f},
        {-kInf, 0u, 0.f},
        {kNaN, 0u, 0.f},
    };
    for (const AxisCase& c : cases) {
        const VoronoiAxis a = voronoiCellAxis(c.p);
        EXPECT_EQ(a.cell, c.cell) << c.p;
        EXPECT_EQ(a.fraction, c.fraction) << c.p;
    }
}

TEST(VoronoiCellAxis, KernelsScanAroundTheFlooredCell)
{
    struct Case {
        float x, y;
        u32 cx, cy;
        float fx, fy;
    };
    const Case cases[] = {
        {-0.5f, 0.25f, u32(-1), 0u, 0.5f, 0.25f},
        {-1.f, 2.f, u32(-1), 2u, 0.f, 0.f},
        {2.75f, -3.25f, 2u, u32(-4), 0.75f, 0.75f},
        {-7.125f, -0.875f, u32(-8), u32(-1), 0.875f, 0.125f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(voronoiClosest2D(c.x, c.y, 1.f), referenceClosest2D(c.cx, c.cy, c.fx, c.fy, 1.f)) << c.x << ", " << c.y;
}

TEST(VoronoiCellAxis, HugeAndNonFiniteSamplesGiveTheOriginPattern)
{
    // A scale of 0 multiplies the sample by 1e20: every coordinate is then a
    // multiple of 2^32 and every kernel answers as at the origin.
    const Vec3 samples[] = {
        {0.37f * 1e20f, 0.81f * 1e20f, 0.5f * 1e20f},
        {-1e20f, 1e30f, -kLargest},
        {kInf, -kInf, kNaN},
    };
    for (const Kernel& k : kKernels) {
        const Vec3 origin = k.eval(0.f, 0.f, 0.f);
        for (const Vec3& p : samples) {
            const Vec3 v = k.eval(p[0], p[1], p[2]);
            EXPECT_EQ(bits(v), bits(origin)) << k.name << " at " << p[0];
            EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) << k.name;
        }
    }
}

// ---- kernel values ----------------------------------------------------------

TEST(VoronoiKernels, PinnedValues)
{
    EXPECT_NEAR(voronoiClosest2D(0.5f, 0.5f, 1.f), 0.5972f, 5e-5f);
    const VoronoiRgb c = voronoiCellColor2D(0.5f, 0.5f, 1.f);
    EXPECT_NEAR(c.r, 0.2757f, 5e-5f);
    EXPECT_NEAR(c.g, 0.6533f, 5e-5f);
    EXPECT_NEAR(c.b, 0.7324f, 5e-5f);
    EXPECT_EQ(voronoiClosest2D(0.5f, 0.5f, 0.f), std::sqrt(0.5f));
}

// With jitter 0 every feature point sits on its cell's lower corner, so the
// kernels reduce to distances to the integer lattice.
TEST(VoronoiKernels, JitterZeroLatticeClosedForms)
{
    // Watercolor at (0.4, 0.5), smoothness 0.5: two corners at d2 0.41 weigh
    // 1, two at 0.61 sit inside the width and weigh a little.
    const double g2 = 1.9999999 * 0.25 + 1e-6;
    const double t2 = (0.61 / 0.41 - 1.0) / g2;
    const double w2 = 1.0 - (3.0 - 2.0 * t2) * t2 * t2;
    const double water2 = std::sqrt((2 * 0.41 + 2 * w2 * 0.61) / (2 + 2 * w2));
    // 3D at (0.4, 0.5, 0.5), smoothness 0.5: four corners at 0.66, four at 0.86.
    const double g3 = 3.0 * 0.25 + 1e-6;
    const double t3 = (0.86 / 0.66 - 1.0) / g3;
    const double w3 = 1.0 - (3.0 - 2.0 * t3) * t3 * t3;
    const double water3 = std::sqrt((4 * 0.66 + 4 * w3 * 0.86) / (4 + 4 * w3));

    struct Case {
        const char* what;
        float got;
        double expected;
    };
    const Case cases[] = {
        {"closest2D", voronoiClosest2D(0.3f, 0.2f, 0.f), std::sqrt(0.13)},
        {"closest2D negative", voronoiClosest2D(-0.7f, -1.2f, 0.f), std::sqrt(0.13)},
        {"closest3D", voronoiClosest3D(0.3f, 0.2f, 0.9f, 0.f), std::sqrt(0.14)},
        // Nearest corner (0, 0); the nearest border is x = 0.5.
        {"edge2D", voronoiEdge2D(0.3f, 0.2f, 0.f), 0.2},
        {"edge2D negative", voronoiEdge2D(-0.3f, 0.45f, 0.f), 0.05},
        {"edge2D off-axis", voronoiEdge2D(0.45f, 0.4f, 0.f), 0.05},
        // Closest corner (0, 0, 0) at d2 0.14, second (1, 0, 0) at 0.54.
        {"edge3D", voronoiEdge3D(0.3f, 0.2f, 0.1f, 0.f), std::sqrt(0.54) - std::sqrt(0.14)},
        {"watercolor2D", voronoiWatercolor2D(0.4f, 0.5f, 0.f, 0.5f), water2},
        {"watercolor3D", voronoiWatercolor3D(0.4f, 0.5f, 0.5f, 0.f, 0.5f), water3},
        // Width 1e-6: only the two tied closest corners weigh.
        {"watercolor2D smooth 0", voronoiWatercolor2D(0.4f, 0.5f, 0.f, 0.f), std::sqrt(0.41)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.expected, 2e-6) << c.what;
    EXPECT_GT(w2, 0.0);
    EXPECT_GT(w3, 0.1);
}

TEST(VoronoiKernels, ColourTiesGoToTheLaterCellInScanOrder)
{
    // At the centre of a jitter-0 cell all corners are equally near; the
    // scan ends with the upper corner (1, 1[, 1]).
    const VoronoiRgb c2 = voronoiCellColor2D(0.5f, 0.5f, 0.f);
    const VoronoiRgb e2 = streamColour(voronoiSeed2D(1, 1), 2);
    EXPECT_EQ(bits(rgb(c2)), bits(rgb(e2)));
    const VoronoiRgb c3 = voronoiCellColor3D(0.5f, 0.5f, 0.5f, 0.f);
    const VoronoiRgb e3 = streamColour(voronoiSeed3D(1, 1, 1), 3);
    EXPECT_EQ(bits(rgb(c3)), bits(rgb(e3)));

    // Watercolor colour with smoothness 0 weighs all eight tied corners.
    VoronoiRgb mean;
    for (u32 z = 0; z < 2; ++z)
        for (u32 y = 0; y < 2; ++y)
            for (u32 x = 0; x < 2; ++x) {
                const VoronoiRgb c = streamColour(voronoiSeed3D(x, y, z), 3);
                mean.r += c.r / 8.f;
                mean.g += c.g / 8.f;
                mean.b += c.b / 8.f;
            }
    const VoronoiRgb w = voronoiWatercolorColor(0.5f, 0.5f, 0.5f, 0.f, 0.f);
    EXPECT_NEAR(w.r, mean.r, 1e-6f);
    EXPECT_NEAR(w.g, mean.g, 1e-6f);
    EXPECT_NEAR(w.b, mean.b, 1e-6f);
}

TEST(VoronoiKernels, WatercolorWithSmoothnessZeroIsTheClosestDistance)
{
    for (const Vec3& p : samplePoints(64)) {
        EXPECT_FLOAT_EQ(voronoiWatercolor2D(p[0], p[1], 1.f, 0.f), voronoiClosest2D(p[0], p[1], 1.f));
        EXPECT_FLOAT_EQ(voronoiWatercolor3D(p[0], p[1], p[2], 1.f, 0.f), voronoiClosest3D(p[0], p[1], p[2], 1.f));
        // The chromatic 2D case is the 3D kernel at z = 0.
        const VoronoiRgb w = voronoiWatercolorColor(p[0], p[1], 0.f, 1.f, 0.f);
        const VoronoiRgb c = voronoiCellColor3D(p[0], p[1], 0.f, 1.f);
        EXPECT_NEAR(w.r, c.r, 1e-6f);
        EXPECT_NEAR(w.g, c.g, 1e-6f);
        EXPECT_NEAR(w.b, c.b, 1e-6f);
    }
}

TEST(VoronoiKernels, VoronoiseFlattensSmoothnessAboveOneExceptScalar2D)
{
    int scalar2DDiffers = 0;
    for (const Vec3& p : samplePoints(16)) {
        const float s3 = voronoise3D(p[0], p[1], p[2], 1.f, 1.f);
        const Vec3 c3 = rgb(voronoiseColor3D(p[0], p[1], p[2], 1.f, 1.f));
        const Vec3 c2 = rgb(voronoiseColor2D(p[0], p[1], 1.f, 1.f));
        for (float s : {1.25f, 2.f, 50.f}) {
            EXPECT_EQ(std::bit_cast<u32>(voronoise3D(p[0], p[1], p[2], 1.f, s)), std::bit_cast<u32>(s3));
            EXPECT_EQ(bits(rgb(voronoiseColor3D(p[0], p[1], p[2], 1.f, s))), bits(c3));
            EXPECT_EQ(bits(rgb(voronoiseColor2D(p[0], p[1], 1.f, s))), bits(c2));
        }
        // Above 1 the 2D power grows again: 1.5 weighs as 0.5 does.
        EXPECT_EQ(voronoise2D(p[0], p[1], 1.f, 1.5f), voronoise2D(p[0], p[1], 1.f, 0.5f));
        scalar2DDiffers += voronoise2D(p[0], p[1], 1.f, 1.5f) != voronoise2D(p[0], p[1], 1.f, 1.f);
    }
    EXPECT_EQ(scalar2DDiffers, 16);
}

TEST(VoronoiKernels, VoronoiseFallsBackWhenNoCellWeighs)
{
    // A jitter of 1000 throws every feature point far beyond the diagonal.
    EXPECT_EQ(voronoise2D(0.3f, 0.7f, 1000.f, 0.5f), 1.f);
    EXPECT_EQ(voronoise3D(0.3f, 0.7f, 0.1f, 1000.f, 0.5f), 1.f);
    EXPECT_EQ(bits(rgb(voronoiseColor2D(0.3f, 0.7f, 1000.f, 0.5f))), bits({1.f, 1.f, 1.f}));
    EXPECT_EQ(bits(rgb(voronoiseColor3D(0.3f, 0.7f, 0.1f, 1000.f, 0.5f))), bits({0.f, 0.f, 0.f}));
    // Distances that overflow to infinity weigh nothing instead of 0 * inf.
    EXPECT_EQ(voronoise2D(0.3f, 0.7f, 1e30f, 0.5f), 1.f);
    EXPECT_EQ(voronoise2D(0.3f, 0.7f, 1e30f, 1.f), 1.f);
}

TEST(VoronoiKernels, VoronoiseIsContinuousWhereRoundingPushesTheSmoothstepAboveOne)
{
    // From (e, e, e) the corner (1, 1, 1) lies just inside sqrt(3), where the
    // single-precision smoothstep rounds above 1: a fractional power of the
    // negative 1 - L is NaN, which would empty the sums and drop the kernel
    // into its fallback (0, black). The corner's weight is 0 to within that
    // ulp, so the result must match a point nearby where L rounds to 1.
    const float e = 0x1.120004p-18f;
    const float v = 1.f - e;
    const float d2 = v * v + v * v + v * v;
    const float d = std::sqrt(d2);
    ASSERT_LT(d2, 3.f);
    const float smooth = (0.99999994f - d * 0.38490015f) * (d * d);
    ASSERT_GT(smooth, 1.f);
    ASSERT_TRUE(std::isnan(std::pow(1.f - smooth, 1.f + 63.f * 0.0625f)));

    const float near = 0x1p-16f;
    for (float s : {0.3f, 0.5f, 0.9f}) {
        EXPECT_NEAR(voronoise3D(e, e, e, 0.f, s), voronoise3D(near, near, near, 0.f, s), 1e-4f) << s;
        const VoronoiRgb c = voronoiseColor3D(e, e, e, 0.f, s);
        const VoronoiRgb n = voronoiseColor3D(near, near, near, 0.f, s);
        EXPECT_NEAR(c.r, n.r, 1e-4f) << s;
        EXPECT_NEAR(c.g, n.g, 1e-4f) << s;
        EXPECT_NEAR(c.b, n.b, 1e-4f) << s;
    }
}

TEST(VoronoiKernels, EdgeFallsBackOnlyWithoutADistinctNeighbour)
{
    EXPECT_EQ(voronoiEdge2D(0.3f, 0.7f, kNaN), kLargest);
    for (const Vec3& p : samplePoints(64)) {
        const float e = voronoiEdge2D(p[0], p[1], 1.f);
        EXPECT_GE(e, 0.f);
        EXPECT_LT(e, kLargest);
        EXPECT_GE(voronoiEdge3D(p[0], p[1], p[2], 1.f), 0.f);
    }
}

TEST(VoronoiKernels, WatercolorIgnoresCellsBeyondFloatRange)
{
    // At this jitter some squared distances overflow while the closest does
    // not; those cells weigh 0 and must not turn the sum into NaN.
    for (float j : {1.8e19f, 2e19f}) {
        EXPECT_FLOAT_EQ(voronoiWatercolor2D(0.3f, 0.7f, j, 0.f), voronoiClosest2D(0.3f, 0.7f, j)) << j;
        EXPECT_TRUE(std::isfinite(voronoiWatercolor3D(0.3f, 0.7f, 0.2f, j, 0.5f))) << j;
    }
}

TEST(VoronoiKernels, ColoursLieInTheUnitInterval)
{
    for (const Vec3& p : samplePoints(64))
        for (const Kernel& k : kKernels) {
            if (std::string_view(k.name).find("olor") == std::string_view::npos)
                continue;
            for (float c : k.eval(p[0], p[1], p[2])) {
                EXPECT_GE(c, 0.f) << k.name;
                EXPECT_LT(c, 1.f) << k.name;
            }
        }
}

TEST(VoronoiKernels, SameResultsOnEveryThread)
{
    const std::vector<Vec3> points = samplePoints(200);
    auto grid = [&] {
        std::vector<std::array<u32, 3>> out;
        for (const Kernel& k : kKernels)
            for (const Vec3& p : points)
                out.push_back(bits(k.eval(p[0], p[1], p[2])));
        return out;
    };
    const auto expected = grid();
    std::vector<std::vector<std::array<u32, 3>>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&r, &grid] { r = grid(); });
    for (std::thread& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, expected);
}

} // namespace
} // namespace nodes_test
