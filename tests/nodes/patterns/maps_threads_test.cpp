// The displacement and thickness maps, and every pattern node evaluated
// from sixteen threads at once giving the bits one thread gives.

#include "pattern_test_support.h"

#include <cstring>
#include <thread>
#include <vector>

#include "patterns/maps.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;

// The extents are stored unchecked, so a negative one puts max below min. The cases below use that
// as an unusable box.
Aabbd box(double x, double y, double z)
{
    Aabbd b;
    b.min = Vec3d(0, 0, 0);
    b.max = Vec3d(x, y, z);
    return b;
}

TEST(DisplacementOf, Cases)
{
    const Vec3d up(0, 0, 1);
    struct Case {
        Vec3d colour;
        double height, offset;
        bool absolute;
        Aabbd bounds;
        // Only the first colour channel counts, and the result is height * (colour + offset) along
        // the normal. Relative mode also scales by the sum of the box's sides over 30: for sides
        // 2, 4 and 6, height 2 and offset 0.5 that is 2 * 1.5 * 12 / 30 = 1.2.
        Vec3d want;
    } cases[] = {
        {{0.25, 0.9, 0.9}, 1, 0, true, box(1, 1, 1), {0, 0, 0.25}},
        {{0.5, 0, 0}, 1, -0.5, true, box(1, 1, 1), {0, 0, 0}},
        {{0, 0, 0}, 1, 0.7, true, box(1, 1, 1), {0, 0, 0}},           // black is returned as it is
        {{0.25, 0.9, 0.9}, 0, 0, true, box(1, 1, 1), {0.25, 0.9, 0.9}}, // so is any colour at height 0
        {{1, 1, 1}, 1, 0, false, box(2, 4, 6), {0, 0, 0.4}},
        {{1, 1, 1}, 2, 0.5, false, box(2, 4, 6), {0, 0, 1.2}},
        {{1, 1, 1}, 1, 0, false, Aabbd(), {0, 0, 0}},                 // no usable box: none
        {{1, 1, 1}, 1, 0, false, box(2, -4, 6), {0, 0, 0}},
        {{1, 1, 1}, 1, 0, false, box(2, std::numeric_limits<double>::infinity(), 6), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vec3d got = n::displacementOf(c.colour, c.height, c.offset, up, c.absolute, c.bounds);
        EXPECT_NEAR(got.x, c.want.x, 1e-12);
        EXPECT_NEAR(got.y, c.want.y, 1e-12);
        EXPECT_NEAR(got.z, c.want.z, 1e-12) << c.colour.x << " " << c.height << " " << c.offset;
        EXPECT_TRUE(finite(got));
    }
}

TEST(ThicknessOf, SwapsCrossedBoundsAndExtrapolates)
{
    // 0.1 + 0.5 * (0.3 - 0.1) = 0.2, and the crossed bounds must agree. The value 2 below is not
    // clamped to the bounds.
    EXPECT_DOUBLE_EQ(n::thicknessOf(0.5, 0.1, 0.3), 0.2);
    EXPECT_DOUBLE_EQ(n::thicknessOf(0.5, 0.3, 0.1), 0.2);
    EXPECT_DOUBLE_EQ(n::thicknessOf(2, 0, 1), 2);
}

// A noise node reduced to a constant: amplitude 0 leaves (2 offset - 1) 2 range.
void makeConstant(NodeScope& noise, double value)
{
    noise.in("amplitude").set(0.0);
    noise.in("range").set(0.5);
    // Inverts the formula above at range 0.5: a value of 0.5 needs offset 0.75, since (2 * 0.75 -
    // 1) * 2 * 0.5 = 0.5.
    noise.in("offset").set((value + 1) / 2);
    ASSERT_TRUE(noise.prep());
}

TEST(DisplacementMapNode, ConnectedMapAndModes)
{
    // Declared before the map node, so it is destroyed after it and the connection's source
    // outlives its user.
    NodeScope source("noise");
    makeConstant(source, 0.5);
    NodeScope node("displacementMap");
    ASSERT_TRUE(node.in("map").connect(source.out("outVector")));
    struct Case {
        const char* mode;
        // The word absolute is matched in any case. The other words, the unknown one included,
        // give the relative result 0.5 * 12 / 30 = 0.2.
        double want;
    } cases[] = {{"absolute", 0.5}, {"ABSOLUTE", 0.5}, {"relative", 0.5 * 12 / 30.0}, {"RELATIVE", 0.2},
                 {"sideways", 0.2}};
    for (const Case& c : cases) {
        node.in("mode").set(c.mode);
        ASSERT_TRUE(node.prep()) << c.mode;
        const auto setup = [](ShadingPoint& s) { s.box = box(2, 4, 6); };
        const Vec3d d = readAt<Vec3d>(node, "outDisplacement", setup);
        EXPECT_NEAR(d.z, c.want, 1e-12) << c.mode;
        // outNormal carries the displacement here, not a surface normal.
        const Vec3d same = readAt<Vec3d>(node, "outNormal", setup);
        EXPECT_EQ(same.z, d.z);
        // The colour outputs give the map.
        EXPECT_NEAR(readAt<Rgbad>(node, "outColor", setup).r, 0.5, 1e-12);
    }
}

TEST(DisplacementMapNode, WithoutAnImageNothingIsDisplaced)
{
    NodeScope node("displacementMap");
    ASSERT_TRUE(node.prep());
    const Vec3d d = readAt<Vec3d>(node, "outDisplacement", [](ShadingPoint&) {});
    EXPECT_TRUE(finite(d));
}

TEST(ThicknessMapNode, UnitsAndConnections)
{
    {
        NodeScope node("thicknessMap");
        ASSERT_TRUE(node.prep());
        EXPECT_EQ(readAt<double>(node, "outThickness", [](ShadingPoint&) {}), 0.0);
        // Constants are in thousandths: 1000 gives 1. Below, 500 is the fraction 0.5 between 0.3
        // and 0.1, again with crossed bounds.
        node.in("map").set(1000.0);
        ASSERT_TRUE(node.prep());
        EXPECT_DOUBLE_EQ(readAt<double>(node, "outThickness", [](ShadingPoint&) {}), 1.0);
        node.in("map").set(500.0);
        node.in("min").set(300.0);
        node.in("max").set(100.0);
        ASSERT_TRUE(node.prep());
        EXPECT_DOUBLE_EQ(readAt<double>(node, "outThickness", [](ShadingPoint&) {}), 0.2);
    }
    NodeScope source("noise");
    makeConstant(source, 0.5);
    NodeScope node("thicknessMap");
    ASSERT_TRUE(node.in("map").connect(source.out("outValue")));
    node.in("min").set(100.0);
    node.in("max").set(300.0);
    ASSERT_TRUE(node.prep());
    // A connected map is not divided by 1000: its 0.5 is already the fraction, while min and max
    // still become 0.1 and 0.3, so the result is 0.1 + 0.5 * 0.2.
    EXPECT_DOUBLE_EQ(readAt<double>(node, "outThickness", [](ShadingPoint&) {}), 0.2);
    // Starts true, so the false expected below can only come from the read itself.
    bool ok = true;
    readAt<double>(node, "outColor", [](ShadingPoint&) {}, &ok);
    EXPECT_FALSE(ok);
}

// ---- threads ------------------------------------------------------------------

struct Sample {
    Pos3d position;
    float u, v;
};

std::vector<Sample> samples(int count)
{
    TestRandom rnd(41);
    std::vector<Sample> s;
    for (int k = 0; k < count; ++k)
        s.push_back({Pos3d(rnd.in(-2, 2), rnd.in(-2, 2), rnd.in(-2, 2)), float(rnd.next()), float(rnd.next())});
    return s;
}

// Runs on the calling thread and keeps everything it writes local, with a fresh context for each
// point. The threads therefore share only the output handle and the points.
std::vector<double> evaluate(sdk::Output out, const std::vector<Sample>& pts)
{
    std::vector<double> values;
    values.reserve(pts.size() * 4);
    for (const Sample& p : pts) {
        ShadingPoint ctx(out);
        ctx.position = p.position;
        ctx.setUv(p.u, p.v);
        ctx.frame = Mat3d::identity();
        // The start value keeps a channel that is not written at a defined number, so the bitwise
        // comparison never reads an uninitialised one.
        Rgbad c(-1, -1, -1, -1);
        out.impl()->asRgba(&c, &ctx);
        values.insert(values.end(), {c.r, c.g, c.b, c.a});
    }
    return values;
}

TEST(PatternThreads, SixteenThreadsGiveTheBitsOfOne)
{
    struct Setup {
        const char* type;
        const char* input;
        const char* value;
    } setups[] = {{"noise", "space", "object"},       {"voronoi", "mode", "voronoise"},
                  {"voronoi", "dimension", "2D"},     {"flakes", "dimension", "3D"},
                  {"flakes", "dimension", "2D"},      {"scratches", "projection", "cubic"}};
    // Drawn once and shared by all runs, so a difference can only come from the evaluation.
    const std::vector<Sample> pts = samples(1500);
    for (const Setup& s : setups) {
        NodeScope node(s.type);
        node.in(s.input).set(s.value);
        if (std::string(s.type) == "voronoi")
            node.in("chromatic").set(true);
        // A size of 100 gives 5000 / 100 * 0.5 = 25 cells per unit, so the samples fall in many
        // different cells.
        if (std::string(s.type) == "flakes")
            node.in("size").set(100.0);
        // Preparation is done once, before any thread starts. The threads only evaluate.
        ASSERT_TRUE(node.prep());
        sdk::Output out = node.out("outColor");
        const std::vector<double> one = evaluate(out, pts);
        // Sized before the threads start, so the outer vector never reallocates and each thread
        // assigns its own element without a lock.
        std::vector<std::vector<double>> results(16);
        std::vector<std::thread> threads;
        // t is copied because the loop goes on changing it. The rest is captured by reference,
        // which holds because the threads are joined before this block ends.
        for (int t = 0; t < 16; ++t)
            threads.emplace_back([&, t] { results[t] = evaluate(out, pts); });
        // All joins come before the first ASSERT: an early return that destroyed a running thread
        // would end the program.
        for (std::thread& t : threads)
            t.join();
        // Compares bits, not values: 0.0 and -0.0 count as different, and equal NaN patterns as
        // the same. Each run covers 1500 points of 4 channels, 6000 doubles.
        for (int t = 0; t < 16; ++t)
            ASSERT_TRUE(std::memcmp(results[t].data(), one.data(), one.size() * sizeof(double)) == 0)
                << s.type << " " << s.value << " thread " << t;
    }
}

} // namespace
} // namespace nodes_test
