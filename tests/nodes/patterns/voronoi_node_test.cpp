// Voronoi: the kernels against an independent brute-force search of the
// same cell neighbourhood (closest, second closest, the closest cell's
// colour, the 2D border distance), and the node's pattern point, colour
// adjustment and outputs.

#include "pattern_test_support.h"

#include <algorithm>
#include <vector>

#include "patterns/voronoi.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
using ox::u32;

// The cell hash written out again from its definition, apart from the
// library's helpers.
u32 wang(u32 h)
{
    // The arithmetic relies on unsigned wrap-around at 32 bits; a wider type would give other
    // hashes.
    h = (h ^ 61u) ^ (h >> 16);
    h *= 9u;
    h ^= h >> 4;
    h *= 668265261u;
    h ^= h >> 15;
    return h;
}

u32 xorshift(u32 x)
{
    // The order of the shifts fixes the sequence. A state of 0 would stay 0 forever, while a
    // nonzero state never reaches 0.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// One cell's feature point. d2 is the squared distance to the query, which sorts the same as the
// distance and leaves the root to the caller. In 2D the third position component stays 0.
struct Site {
    double pos[3];
    double colour[3];
    double d2;
};

// The cells at offsets -R..R around p's cell, each with its feature point
// (jitter j) and colour, sorted by distance; double precision, floor by
// std::floor.
std::vector<Site> sites(const float* p, int dim, int radius, float jitter)
{
    long long c[3] = {0, 0, 0};
    for (int a = 0; a < dim; ++a)
        c[a] = static_cast<long long>(std::floor(p[a]));
    // Floor, unlike a cast, rounds down for negative coordinates too: -0.3 belongs to cell -1, not
    // 0.
    std::vector<Site> out;
    const int zr = dim == 3 ? radius : 0;
    for (int oz = -zr; oz <= zr; ++oz)
        for (int oy = -radius; oy <= radius; ++oy)
            for (int ox = -radius; ox <= radius; ++ox) {
                // Negative cell indices wrap modulo 2^32, so cell -1 hashes as 4294967295.
                const u32 x = u32(c[0] + ox), y = u32(c[1] + oy), z = u32(c[2] + oz);
                // The two dimensions mix their seeds differently, so the 2D pattern is not the z =
                // 0 slice of the 3D one.
                const u32 seed = dim == 2 ? (y * 19349669u) ^ (x * 73856093u)
                                          : ((y * 19349669u) + z) ^ (x * 73856093u) ^ 83492791u;
                u32 r = wang(wang(seed + 1u));
                double u[7];
                for (double& v : u) {
                    r = xorshift(r);
                    // The product is formed in float and only then widened, so that colours can be
                    // compared exactly with the kernel's floats. The factor lies just below 2^-32,
                    // which keeps even the largest draw under 1.
                    v = double(float(r) * 2.3283063e-10f);
                }
                Site s{};
                const long long cell[3] = {c[0] + ox, c[1] + oy, c[2] + oz};
                s.d2 = 0;
                for (int a = 0; a < dim; ++a) {
                    // The draws are used back to front. In 3D, x, y and z take u[2], u[1] and
                    // u[0], and the colour takes u[5], u[4] and u[3]; in 2D, x and y take u[1] and
                    // u[0], and the colour u[4], u[3] and u[2].
                    s.pos[a] = double(cell[a]) + jitter * u[dim - 1 - a];
                    s.d2 += (s.pos[a] - p[a]) * (s.pos[a] - p[a]);
                }
                for (int k = 0; k < 3; ++k)
                    s.colour[k] = u[dim + 2 - k];
                out.push_back(s);
            }
    std::stable_sort(out.begin(), out.end(), [](const Site& a, const Site& b) { return a.d2 < b.d2; });
    return out;
}

// The 2D border distance: from the closest point of the 3 x 3 cells to the
// bisectors with the points of the 5 x 5 cells around its cell.
double borderDistance(const float* p, float jitter)
{
    const std::vector<Site> near = sites(p, 2, 1, jitter);
    const Site& m = near.front();
    // The closest cell's lattice corner: its feature point minus the jitter
    // offset lies in [cell, cell + 1).
    const float cellPoint[2] = {float(std::floor(m.pos[0])) + 0.5f, float(std::floor(m.pos[1])) + 0.5f};
    const std::vector<Site> around = sites(cellPoint, 2, 2, jitter);
    double best = 1e300;
    for (const Site& s : around) {
        const double ex = s.pos[0] - m.pos[0], ey = s.pos[1] - m.pos[1];
        const double e2 = ex * ex + ey * ey;
        // Skips the closest site itself, whose separation is zero and would give 0 / 0.
        if (e2 <= 1e-24)
            continue;
        // The distance to a bisector is the midpoint offset projected on the line between the two
        // sites. With p at 0, m at 0.2 and s at 1 on one axis, e is 0.8, the midpoint 0.6 and dot
        // 0.48, so 0.2304 / 0.64 = 0.36, whose root is 0.6.
        const double mx = (s.pos[0] + m.pos[0]) / 2 - p[0], my = (s.pos[1] + m.pos[1]) / 2 - p[1];
        const double dot = mx * ex + my * ey;
        best = std::min(best, dot * dot / e2);
    }
    return std::sqrt(best);
}

TEST(VoronoiBruteForce, FeatureDistancesAndCellsOn10000Points)
{
    TestRandom rnd(11);
    for (const float jitter : {1.f, 0.6f}) {
        // Counts the 3D points skipped as near-ties, not colours found to differ.
        int colourMismatches = 0;
        for (int k = 0; k < 10000; ++k) {
            const float p[3] = {float(rnd.in(-50, 50)), float(rnd.in(-50, 50)), float(rnd.in(-50, 50))};
            const std::vector<Site> s3 = sites(p, 3, 1, jitter);
            const double f1 = std::sqrt(s3[0].d2), f2 = std::sqrt(s3[1].d2);
            ASSERT_NEAR(n::voronoiClosest3D(p[0], p[1], p[2], jitter), f1, 2e-5) << k;
            // The tolerance is double that of the closest distance, since two rounded distances
            // are subtracted.
            ASSERT_NEAR(n::voronoiEdge3D(p[0], p[1], p[2], jitter), f2 - f1, 4e-5) << k;
            const n::VoronoiRgb c3 = n::voronoiCellColor3D(p[0], p[1], p[2], jitter);
            // Near-ties between two cells may round either way in floats.
            if (s3[1].d2 - s3[0].d2 > 1e-4) {
                ASSERT_TRUE(c3.r == float(s3[0].colour[0]) && c3.g == float(s3[0].colour[1]) &&
                            c3.b == float(s3[0].colour[2]))
                    << k;
            } else {
                ++colourMismatches;
            }

            const std::vector<Site> s2 = sites(p, 2, 1, jitter);
            ASSERT_NEAR(n::voronoiClosest2D(p[0], p[1], jitter), std::sqrt(s2[0].d2), 2e-5) << k;
            const n::VoronoiRgb c2 = n::voronoiCellColor2D(p[0], p[1], jitter);
            // The border distance is measured from the winning cell, so like the colour it is
            // compared only where the winner is clear.
            if (s2[1].d2 - s2[0].d2 > 1e-4) {
                ASSERT_TRUE(c2.r == float(s2[0].colour[0]) && c2.g == float(s2[0].colour[1]) &&
                            c2.b == float(s2[0].colour[2]))
                    << k;
                ASSERT_NEAR(n::voronoiEdge2D(p[0], p[1], jitter), borderDistance(p, jitter), 5e-5) << k;
            }
        }
        // Keeps the skipping honest: at least 99% of the points must have had their 3D colour
        // compared.
        EXPECT_LT(colourMismatches, 100);
    }
}

// ---- the node --------------------------------------------------------------------

TEST(VoronoiNode, DefaultsAreTheClosestDistanceInTenthsOfTheScale)
{
    NodeScope node("voronoi");
    ASSERT_TRUE(node.prep());
    TestRandom rnd(12);
    for (int k = 0; k < 50; ++k) {
        const Pos3d p(rnd.in(-1, 1), rnd.in(-1, 1), rnd.in(-1, 1));
        // The defaults multiply the position by 40. The product is taken in double and then
        // narrowed, unlike the noise test, which narrows first.
        const double d = n::voronoiClosest3D(float(40 * p.x), float(40 * p.y), float(40 * p.z), 1.f);
        EXPECT_NEAR(readAt<double>(node, "outValue", at(p.x, p.y, p.z)), d, 1e-6);
        const Rgbad c = readAt<Rgbad>(node, "outColor", at(p.x, p.y, p.z));
        const double m = std::clamp(double(d), 0.0, 1.0);
        EXPECT_NEAR(c.r, m, 1e-6);
        // Alpha is expected as the float average of three equal channels, so it may differ from d
        // in the last bits. Colour and alpha are clamped but outValue is not: a distance of 1.1
        // would read 1.1 there and 1 in outColor.
        EXPECT_NEAR(c.a, std::clamp(double(float(3 * float(d)) * 0.33333334f), 0.0, 1.0), 1e-6);
    }
}

TEST(VoronoiNode, TwoDimensionsReadTheUvAndIgnoreThePosition)
{
    NodeScope node("voronoi");
    node.in("dimension").set("2D");
    // Upper case here, lower case in the hostile input test; the comparison with voronoiEdge2D
    // below holds only if this spelling selects the edge kernel.
    node.in("mode").set("EDGE");
    ASSERT_TRUE(node.prep());
    const auto value = [&](float u, float v, double x) {
        return readAt<double>(node, "outValue", [&](ShadingPoint& s) {
            s.setUv(u, v);
            s.position = Pos3d(x, 0, 0);
        });
    };
    // Exact equality, since the position must not enter the 2D result at all.
    EXPECT_EQ(value(0.3f, 0.6f, 0.0), value(0.3f, 0.6f, 5.0));
    EXPECT_NEAR(value(0.3f, 0.6f, 0.0), n::voronoiEdge2D(float(40 * double(0.3f)), float(40 * double(0.6f)), 1.f),
                1e-6);
}

TEST(VoronoiNode, Adjustments)
{
    const Pos3d p(0.21, -0.4, 0.77);
    {
        NodeScope node("voronoi");
        node.in("invert").set(true);
        ASSERT_TRUE(node.prep());
        const float d = n::voronoiClosest3D(float(40 * p.x), float(40 * p.y), float(40 * p.z), 1.f);
        EXPECT_NEAR(readAt<double>(node, "outAlpha", at(p.x, p.y, p.z)),
                    std::clamp(1.0 - double(d * 3 * 0.33333334f), 0.0, 1.0), 1e-6);
    }
    {
        NodeScope node("voronoi");
        node.in("min").set(0.2);
        node.in("max").set(0.8);
        ASSERT_TRUE(node.prep());
        TestRandom rnd(13);
        for (int k = 0; k < 200; ++k) {
            const Vec3d v = readAt<Vec3d>(node, "outVector", at(rnd.in(-1, 1), rnd.in(-1, 1), rnd.in(-1, 1)));
            EXPECT_GE(v.x, 0.2);
            EXPECT_LE(v.x, 0.8);
        }
    }
    {
        NodeScope node("voronoi");
        node.in("chromatic").set(true);
        node.in("saturation").set(-1.0);
        ASSERT_TRUE(node.prep());
        const n::VoronoiRgb c = n::voronoiCellColor3D(float(40 * p.x), float(40 * p.y), float(40 * p.z), 1.f);
        // Saturation -1 must leave just the luminance in all three channels. The weights add up to
        // 1, so a grey input keeps its value.
        const double grey = 0.2125 * c.r + 0.7154 * c.g + 0.0721 * c.b;
        const Vec3d v = readAt<Vec3d>(node, "outVector", at(p.x, p.y, p.z));
        EXPECT_NEAR(v.x, grey, 1e-7);
        EXPECT_NEAR(v.y, grey, 1e-7);
        EXPECT_NEAR(v.z, grey, 1e-7);
    }
    {
        NodeScope node("voronoi");
        node.in("deviation").set(0.0);
        // The frame is the input's value (a connection supplies the shading
        // point's own).
        Mat3d frame = Mat3d::identity();
        // Row 2 of the frame is the normal. Its squared length is 0.09 + 0.04 + 0.81 = 0.94,
        // deliberately not 1 here, so the exact comparison also shows that deviation 0 passes it
        // through without rescaling; a normalised x would be about 0.309.
        frame[2][0] = 0.3;
        frame[2][1] = -0.2;
        frame[2][2] = 0.9;
        node.in("tangentFrame").set(frame);
        ASSERT_TRUE(node.prep());
        const Vec3d nrm = readAt<Vec3d>(node, "outNormal", at(p.x, p.y, p.z));
        EXPECT_DOUBLE_EQ(nrm.x, 0.3);
        EXPECT_DOUBLE_EQ(nrm.y, -0.2);
        EXPECT_DOUBLE_EQ(nrm.z, 0.9);
    }
}

TEST(VoronoiNode, HostileInputsGiveFiniteValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* mode : {"closest", "edge", "voronoise", "watercolor"})
        for (const char* dim : {"2D", "3D"})
            for (double scale : {1e-11, 1e11, 0.0, -0.25})
                for (bool chromatic : {false, true}) {
                    // A fresh node for each combination keeps settings from carrying over from the
                    // previous one.
                    NodeScope node("voronoi");
                    node.in("mode").set(mode);
                    node.in("dimension").set(dim);
                    node.in("scale").set(scale);
                    node.in("chromatic").set(chromatic);
                    node.in("smoothness").set(0.5);
                    ASSERT_TRUE(node.prep());
                    for (const Pos3d& q : {Pos3d(0.3, 0.1, 0.2), Pos3d(nan, 1, 2), Pos3d(1e30, -1e30, 1e11)}) {
                        const auto setup = [&](ShadingPoint& s) {
                            // The same values go into the position and the UVs because the 3D
                            // kernels read one and the 2D kernels the other; otherwise the 2D
                            // cases would only ever see UV zero.
                            s.position = q;
                            s.setUv(float(q.x), float(q.y));
                        };
                        EXPECT_TRUE(finite(readAt<Rgbad>(node, "outColor", setup))) << mode << dim << scale;
                        EXPECT_TRUE(finite(readAt<Vec3d>(node, "outNormal", setup))) << mode << dim << scale;
                    }
                }
}

} // namespace
} // namespace nodes_test
