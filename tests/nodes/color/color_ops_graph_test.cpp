// The colour operations and projections together: a graph of a bitmap
// texture, an RGB transform, a colour blend, a colour ramp and a triplanar
// node. Preparing it raises no scene event, and sixteen threads evaluating
// its top node at once give, bit for bit, what one thread gives.

#include "color/color_ops_test_support.h"

#include <cstring>
#include <thread>

namespace nodes_test {
namespace {

struct Graph {
    float pixels[4 * 4 * 4];
    NodeScope bitmap{"bitmapTexture"};
    NodeScope xform{"rgbXform"};
    NodeScope blend{"colorBlend"};
    NodeScope ramp{"colorRamp"};
    NodeScope top{"triplanar"};

    Graph()
    {
        for (int i = 0; i < 16; ++i) {
            pixels[4 * i + 0] = (i % 4) / 3.0f;
            pixels[4 * i + 1] = (i / 4) / 3.0f;
            pixels[4 * i + 2] = ((i * 7) % 16) / 15.0f;
            pixels[4 * i + 3] = 0.5f + (i % 2) * 0.5f;
        }
        bitmap.in("xRes").set(ox::u64(4));
        bitmap.in("yRes").set(ox::u64(4));
        bitmap.in("hdrRgba").set(ox::BufRef(pixels, ox::DataType::Vec4f, 16));
        bitmap.in("borderColor").set(Rgba(0.1, 0.2, 0.3, 1));

        EXPECT_TRUE(xform.in("map").connect(bitmap.out("outColor")));
        xform.in("hue").set(0.2);
        xform.in("saturation").set(0.3);
        xform.in("contrast").set(-0.25);

        resizeArray(blend, "colors", 2);
        sdk::Input over = elementAt(blend, "colors", 0);
        over.input(String("blendMode")).set("softLight");
        over.input(String("opacity")).set(0.8);
        EXPECT_TRUE(over.input(String("color")).connect(xform.out("outColor")));
        sdk::Input base = elementAt(blend, "colors", 1);
        base.input(String("color")).set(Rgba(0.4, 0.5, 0.6, 1));

        resizeArray(ramp, "stops", 3);
        const Rgba colours[3] = {Rgba(1, 0, 0, 1), Rgba(0, 1, 0, 1), Rgba(0, 0, 1, 1)};
        for (ox::u64 i = 0; i < 3; ++i) {
            sdk::Input e = elementAt(ramp, "stops", i);
            e.input(String("position")).set(0.9 - 0.4 * static_cast<double>(i));
            e.input(String("color")).set(colours[i]);
        }
        ramp.in("mode").set("smoothStep");
        EXPECT_TRUE(ramp.in("value").connect(bitmap.out("outAverage")));

        top.in("projection").set("cubic");
        top.in("space").set("object");
        top.in("blend").set(0.7);
        EXPECT_TRUE(top.in("xAxis").connect(blend.out("outColor")));
        EXPECT_TRUE(top.in("yAxis").connect(ramp.out("outColor")));
    }

    bool prep()
    {
        bool ok = true;
        for (NodeScope* n : {&bitmap, &xform, &blend, &ramp, &top})
            ok = n->prep() && ok;
        return ok;
    }
};

// A shading point of a unit cube's surface, from its number.
void placePoint(ShadeCtx& ctx, int i)
{
    const double a = (i * 0.61803398875) - std::floor(i * 0.61803398875);
    const double b = (i * 0.41421356237) - std::floor(i * 0.41421356237);
    const int face = i % 6;
    const double s = face < 3 ? 0.5 : -0.5;
    double p[3] = {a - 0.5, b - 0.5, 0};
    double n[3] = {0.3 * (a - 0.5), 0.3 * (b - 0.5), 1};
    const int axis = face % 3;
    std::swap(p[2], p[axis]);
    std::swap(n[2], n[axis]);
    p[axis] = s;
    n[axis] = s * 2;
    ctx.position = Pos3(p[0], p[1], p[2]);
    ctx.normal = Vec3(n[0], n[1], n[2]);
    for (Vec2f& c : ctx.channels)
        c = Vec2f(static_cast<float>(a), static_cast<float>(b));
}

// The top node's colour at point i; (-2, -2, -2, -2) when the evaluation
// fails or leaves the context with another UV array.
Rgba evaluate(sdk::interfaces::IOutput* top, int i)
{
    ShadeCtx ctx(top);
    placePoint(ctx, i);
    Rgba c(-1, -1, -1, -1);
    if (!top->asRgba(&c, &ctx) || ctx.current != ctx.channels)
        c = Rgba(-2, -2, -2, -2);
    return c;
}

TEST(ColorOpsGraph, PrepRaisesNoSceneEvent)
{
    Graph g;
    SceneEvents events;
    coreScene().subscribe(&events);
    const bool first = g.prep();
    const bool again = g.prep();
    coreScene().unsubscribe(&events);
    EXPECT_TRUE(first);
    EXPECT_TRUE(again);
    EXPECT_TRUE(events.what.empty()) << events.what.size() << " events, the first: " << events.what.front();
}

TEST(ColorOpsGraph, SixteenThreadsSeeWhatOneThreadSees)
{
    Graph g;
    ASSERT_TRUE(g.prep());
    constexpr int kPoints = 4096;
    sdk::Output topOutput = g.top.out("outColor");
    sdk::interfaces::IOutput* top = topOutput.impl();
    std::vector<Rgba> serial(kPoints);
    for (int i = 0; i < kPoints; ++i)
        serial[static_cast<std::size_t>(i)] = evaluate(top, i);
    // The graph is not trivial: colours vary over the points.
    int distinct = 0;
    for (int i = 1; i < kPoints; ++i)
        distinct += std::memcmp(&serial[i], &serial[i - 1], sizeof(Rgba)) != 0 ? 1 : 0;
    EXPECT_GT(distinct, kPoints / 4);
    for (const Rgba& c : serial)
        ASSERT_GE(c.r, -1.0) << "an evaluation failed";

    constexpr int kThreads = 16;
    // Every thread evaluates every point, starting at its own offset, so the
    // same points are read at the same time by different threads.
    std::vector<std::vector<Rgba>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<Rgba> mine(kPoints);
            for (int k = 0; k < kPoints; ++k) {
                const int i = (k + t * 97) % kPoints;
                mine[static_cast<std::size_t>(i)] = evaluate(top, i);
            }
            results[static_cast<std::size_t>(t)] = std::move(mine);
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPoints; ++i)
            ASSERT_EQ(std::memcmp(&results[t][i], &serial[i], sizeof(Rgba)), 0) << "thread " << t << " point " << i;
}

} // namespace
} // namespace nodes_test
