// Noise: the permutation, simplex noise on its lattice, its mean, range,
// continuity and period, the octave sum under hostile settings, and the node's
// mapping and outputs.

#include "pattern_test_support.h"

#include <algorithm>
#include <set>

#include "patterns/noise.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;

// The set drops repeats, so 256 distinct integers whose smallest is 0 and largest is 255 can only
// be each value from 0 to 255. A duplicated table entry would push some other value out and shrink
// the set. The order is not covered by that, so a few entries at the start and the last one are
// pinned separately.
TEST(NoisePermutation, IsAPermutationStartingWithTheKnownEntries)
{
    const std::set<int> values(std::begin(n::kNoisePermutation), std::end(n::kNoisePermutation));
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 255);
    const int first[] = {151, 160, 137, 91, 90, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(n::kNoisePermutation[i], first[i]) << i;
    EXPECT_EQ(n::kNoisePermutation[255], 180);
}

TEST(SimplexNoise, VanishesOnTheSkewedLattice)
{
    EXPECT_EQ(n::simplexNoise3(0, 0, 0), 0.f);
    TestRandom rnd(1);
    // Builds points by undoing the skew of integer lattice corners: (1, 2, 3) has t = 1 and
    // becomes (0, 1, 2), whose skew term (0 + 1 + 2) / 3 = 1 leads back to (1, 2, 3). At a corner
    // its own gradient term is a dot product with a zero offset, and the other corners have faded
    // out. Rounding i - t to float misses the corner slightly, hence a tolerance where the origin
    // is compared exactly.
    for (int k = 0; k < 200; ++k) {
        const int i = int(rnd.in(-40, 40)), j = int(rnd.in(-40, 40)), l = int(rnd.in(-40, 40));
        const double t = (i + j + l) / 6.0;
        EXPECT_NEAR(n::simplexNoise3(float(i - t), float(j - t), float(l - t)), 0.f, 2e-4f) << i << " " << j << " " << l;
    }
}

TEST(SimplexNoise, MeanRangeAndContinuity)
{
    TestRandom rnd(2);
    // lo and hi start at the opposite ends of the range, so the first sample replaces both.
    double sum = 0, sum2 = 0, lo = 1, hi = -1, steepest = 0;
    const int count = 100000;
    for (int k = 0; k < count; ++k) {
        const float x = float(rnd.in(-60, 60)), y = float(rnd.in(-60, 60)), z = float(rnd.in(-60, 60));
        const float v = n::simplexNoise3(x, y, z);
        sum += v;
        sum2 += double(v) * v;
        lo = std::min<double>(lo, v);
        hi = std::max<double>(hi, v);
        // A small step in a random direction moves the value by at most a
        // bounded multiple of the step.
        const double dx = rnd.in(-1, 1), dy = rnd.in(-1, 1), dz = rnd.in(-1, 1);
        // The small addend keeps the division defined if all three random components come out as
        // zero.
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz) + 1e-9;
        // The step must stay well above float spacing, which is about 4e-6 for coordinates near
        // 60. A much smaller h would measure rounding instead of slope.
        const double h = 1e-3;
        const float w = n::simplexNoise3(float(x + h * dx / len), float(y + h * dy / len), float(z + h * dz / len));
        steepest = std::max(steepest, std::fabs(double(w) - v) / h);
    }
    const double mean = sum / count;
    // The variance is the mean of the squares minus the square of the mean, so a single pass
    // without stored samples is enough.
    const double sd = std::sqrt(sum2 / count - mean * mean);
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_GT(sd, 0.15);
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
    // Uses most of its range.
    EXPECT_LT(lo, -0.7);
    EXPECT_GT(hi, 0.7);
    // The upper bound catches jumps at cell borders: a jump of 0.1 across a step of 0.001 would
    // read as a slope of 100. The lower bound catches a function that is nearly flat.
    EXPECT_LT(steepest, 12.0);
    EXPECT_GT(steepest, 1.0);
}

TEST(SimplexNoise, RepeatsEvery256CellsOfItsLattice)
{
    TestRandom rnd(3);
    for (int k = 0; k < 2000; ++k) {
        const float x = float(rnd.in(-4, 4)), y = float(rnd.in(-4, 4)), z = float(rnd.in(-4, 4));
        const float v = n::simplexNoise3(x, y, z);
        // (128, 128, 128) moves every skewed coordinate by 256; (256, -256,
        // 0) moves two of them by 256 and leaves the skew alone.
        EXPECT_NEAR(n::simplexNoise3(x + 128, y + 128, z + 128), v, 2e-3f);
        // The tolerance covers coordinates near 256 keeping fewer fractional bits than those near
        // 0, so the shifted point is not exactly the same place in its cell.
        EXPECT_NEAR(n::simplexNoise3(x + 256, y - 256, z), v, 2e-3f);
        EXPECT_NEAR(n::simplexNoise3(x, y + 256, z - 256), v, 2e-3f);
    }
    // And not at half the period.
    double diff = 0;
    for (int k = 0; k < 200; ++k) {
        const float x = float(rnd.in(-4, 4)), y = float(rnd.in(-4, 4)), z = float(rnd.in(-4, 4));
        // The offsets sum to zero, so the skew term is unchanged and two skewed coordinates move
        // by 128, half the period. Single points may agree by chance, so the average difference is
        // judged.
        diff += std::fabs(n::simplexNoise3(x + 128, y - 128, z) - n::simplexNoise3(x, y, z));
    }
    EXPECT_GT(diff / 200, 0.05);
}

TEST(SimplexNoise, AnyFloatGivesAFiniteValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Besides NaN and infinities, the rows hold values whose sum overflows a float (three times
    // 3e38), values around and beyond the 32-bit integer range, which a plain cast to int could
    // not represent, and magnitudes down to the denormals.
    const float cases[][3] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}, {1e30f, 2e30f, -3e30f},
                              {3e38f, 3e38f, 3e38f}, {-3e38f, 1, 2},  {2.1e9f, -2.1e9f, 5e9f},
                              {1e-30f, -1e-38f, 1e-45f}};
    for (const auto& c : cases) {
        const float v = n::simplexNoise3(c[0], c[1], c[2]);
        EXPECT_TRUE(std::isfinite(v)) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_LE(std::fabs(v), 1.f);
    }
}

TEST(NoiseFbm, OctaveRules)
{
    // After the point, the arguments act as base frequency, octave count, amplitude, lacunarity
    // and persistence.
    const float x = 0.3f, y = -1.7f, z = 2.2f;
    const float one = n::simplexNoise3(x * 4, y * 4, z * 4);
    EXPECT_EQ(n::noiseFbm(x, y, z, 4, 1, 1, 2, 1), one);
    // The amplitude cancels in the normalised sum.
    EXPECT_FLOAT_EQ(n::noiseFbm(x, y, z, 4, 3, 0.5f, 2, 0.5f), n::noiseFbm(x, y, z, 4, 3, 3.f, 2, 0.5f));
    // Persistence 0: the first octave alone, whatever the count.
    EXPECT_EQ(n::noiseFbm(x, y, z, 4, 9, 1, 2, 0), one);
    // With no octaves, or with amplitude 0, the total weight is zero. The result must be exactly 0
    // and not the NaN of 0 / 0.
    EXPECT_EQ(n::noiseFbm(x, y, z, 4, 0, 1, 2, 1), 0.f);
    EXPECT_EQ(n::noiseFbm(x, y, z, 4, 5, 0, 2, 1), 0.f);
    // Counts beyond the clamp sum the clamp's octaves.
    EXPECT_EQ(n::noiseFbm(x, y, z, 4, 1000000, 1, 2, 1), n::noiseFbm(x, y, z, 4, n::kNoiseMaxOctaves, 1, 2, 1));
    // The largest 64-bit count would turn into -1 if narrowed to a signed int before clamping.
    EXPECT_EQ(n::noiseFbm(x, y, z, 4, ~0ull, 1, 2, 1), n::noiseFbm(x, y, z, 4, n::kNoiseMaxOctaves, 1, 2, 1));
    // Weights and frequencies that overflow the float range end the sum.
    for (float p : {1e11f, 1e30f, 3e38f})
        EXPECT_TRUE(std::isfinite(n::noiseFbm(x, y, z, 4, 10, 1, 1e11f, p))) << p;
    // Here the frequency overflows, not the weight: 5e21, 5e32, then 5e43, which is past the float
    // maximum of about 3.4e38 at the third octave.
    EXPECT_TRUE(std::isfinite(n::noiseFbm(x, y, z, 5e21f, 10, 1, 1e11f, 1)));
}

// ---- the node -------------------------------------------------------------------

TEST(NoiseNode, DefaultsButOneOctaveGiveTheSingleNoiseValue)
{
    NodeScope node("noise");
    node.in("octaves").set(ox::u64(1));
    ASSERT_TRUE(node.prep());
    // f0 = 5 / 0.25 = 20; uniform space with an identity instance.
    for (const Pos3d& p : {Pos3d(0.1, 0.2, 0.3), Pos3d(-0.7, 0.05, 1.3)}) {
        const double v = readAt<double>(node, "outValue", at(p.x, p.y, p.z));
        // Each coordinate is narrowed to float before the multiplication by 20. Multiplying in
        // double first could round differently, and the comparison is tight enough to notice.
        EXPECT_DOUBLE_EQ(v, n::simplexNoise3(float(p.x) * 20, float(p.y) * 20, float(p.z) * 20));
        const Vec3d vec = readAt<Vec3d>(node, "outVector", at(p.x, p.y, p.z));
        EXPECT_EQ(vec.x, v);
        EXPECT_EQ(vec.z, v);
        const Vec3d inv = readAt<Vec3d>(node, "outVectorInv", at(p.x, p.y, p.z));
        EXPECT_EQ(inv.y, 1 - v);
        const Rgbad c = readAt<Rgbad>(node, "outColor", at(p.x, p.y, p.z));
        // Only the colour side is clamped. For v = -0.3, outVectorInv is 1.3, while outColor is 0
        // and outAlphaInv is 1.
        const double m = std::clamp(v, 0.0, 1.0);
        EXPECT_EQ(c.r, m);
        EXPECT_EQ(c.a, m); // the value rides in alpha too
        EXPECT_EQ(readAt<double>(node, "outAlphaInv", at(p.x, p.y, p.z)), 1 - m);
    }
}

TEST(NoiseNode, RangeOffsetAndAmplitude)
{
    NodeScope node("noise");
    node.in("range").set(0.25);
    node.in("offset").set(1.0);
    ASSERT_TRUE(node.prep());
    TestRandom rnd(4);
    for (int k = 0; k < 500; ++k) {
        const double v = readAt<double>(node, "outValue", at(rnd.in(-3, 3), rnd.in(-3, 3), rnd.in(-3, 3)));
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    // Amplitude 0 removes the noise, so the result no longer depends on the point: 2 * 0.8 - 1 =
    // 0.6, halved to 0.3. The range of 0.25 set earlier still applies, since the node is reused.
    node.in("amplitude").set(0.0);
    node.in("offset").set(0.8);
    ASSERT_TRUE(node.prep());
    EXPECT_DOUBLE_EQ(readAt<double>(node, "outValue", at(0.3, 0.1, 0.2)), (2 * 0.8 - 1) * 0.5);
}

TEST(NoiseNode, SpacesFollowTheInstance)
{
    NodeScope node("noise");
    Mat4d moved = Mat4d::identity();
    // The translation sits in row 3 of the matrix.
    moved[3][0] = 0.37;
    moved[3][1] = -0.21;
    // The position stays in object space and the transform is passed separately, so each space
    // setting decides for itself how to combine them. The node is captured by reference, so reads
    // follow the latest prep.
    const auto value = [&](const Pos3d& p, const Mat4d& m) {
        return readAt<double>(node, "outValue", [&](ShadingPoint& s) {
            s.position = p;
            s.transform = m;
        });
    };
    const Pos3d p(0.11, 0.42, -0.3);
    node.in("space").set("world");
    ASSERT_TRUE(node.prep());
    // Fixed in the world: the moved object's point shows the world point's value.
    EXPECT_DOUBLE_EQ(value(p, moved), value(Pos3d(p.x + 0.37, p.y - 0.21, p.z), Mat4d::identity()));
    node.in("space").set("object");
    ASSERT_TRUE(node.prep());
    EXPECT_DOUBLE_EQ(value(p, moved), value(p, Mat4d::identity()));
    // Uniform: moves with the object, keeps its world size under scaling.
    Mat4d scaled = Mat4d::identity();
    scaled[0][0] = scaled[1][1] = scaled[2][2] = 2;
    node.in("space").set("uniform");
    ASSERT_TRUE(node.prep());
    // A point at 0.11 on an object scaled by 2 lies 0.22 from its origin, and must show what an
    // unscaled object shows at 0.22.
    EXPECT_DOUBLE_EQ(value(p, scaled), value(Pos3d(2 * p.x, 2 * p.y, 2 * p.z), Mat4d::identity()));
    EXPECT_DOUBLE_EQ(value(p, moved), value(p, Mat4d::identity()));
}

TEST(NoiseNode, HostileSettingsGiveFiniteValues)
{
    struct Case {
        const char* input;
        double value;
    } cases[] = {{"scale", 1e-11}, {"scale", 1e11}, {"scale", 0}, {"scale", -1e-300}, {"lacunarity", 1e11},
                 {"persistence", 1e11}, {"octaves", 1e6}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : cases) {
        NodeScope node("noise");
        // The octaves input takes an unsigned integer, so the table's double is converted for that
        // row alone.
        if (std::string(c.input) == "octaves")
            node.in("octaves").set(ox::u64(c.value));
        else
            node.in(c.input).set(c.value);
        ASSERT_TRUE(node.prep()) << c.input;
        // The points cover an ordinary position, large finite coordinates, a NaN, and 1e300, which
        // fits a double but not a float.
        for (const Pos3d& p : {Pos3d(0.3, 0.2, 0.1), Pos3d(1e11, -1e11, 3), Pos3d(nan, 0, 0), Pos3d(1e300, 1, 1)}) {
            EXPECT_TRUE(std::isfinite(readAt<double>(node, "outValue", at(p.x, p.y, p.z)))) << c.input << " " << p.x;
            EXPECT_TRUE(finite(readAt<Rgbad>(node, "outColor", at(p.x, p.y, p.z)))) << c.input;
        }
    }
}

} // namespace
} // namespace nodes_test
