// The colour ramp: stops sorted by position whatever their order in the
// array, the three interpolations between neighbours, exact mode names, and
// values and colours passing through unclamped; hostile values stay finite.

#include "color/color_ops_test_support.h"

#include <cmath>
#include <limits>

#include "color/color_ramp.h"

namespace nodes_test {
namespace {

struct Stop {
    double position;
    Rgba color;
};

const Rgba kRed(1, 0, 0, 1);
const Rgba kBlue(0, 0, 1, 1);

// Stops are written in the order given, without sorting, so the tests can hand the node unsorted
// arrays. An empty list leaves the node unable to take stops again.
void setStops(NodeScope& node, std::initializer_list<Stop> stops)
{
    resizeArray(node, "stops", stops.size());
    ox::u64 i = 0;
    for (const Stop& s : stops) {
        sdk::Input e = elementAt(node, "stops", i++);
        e.input(String("position")).set(s.position);
        e.input(String("color")).set(s.color);
    }
}

// Writes the value input and prepares the node again on each call, which also picks up stops or a
// mode set just before. Tests that connect the value call rgbaAt instead, since this would write
// to the connected input.
Rgba rampAt(NodeScope& node, double t, const char* output = "outColor")
{
    node.in("value").set(t);
    EXPECT_TRUE(node.prep());
    return rgbaAt(node, output);
}

// The expected colour, computed apart from the node: weight 0 gives a, weight 1 gives b, and alpha
// is mixed like the other channels.
Rgba mix(const Rgba& a, const Rgba& b, double w)
{
    return Rgba(a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w, a.a + (b.a - a.a) * w);
}

TEST(ColorRamp, Interpolations)
{
    // With stops at 0.25 and 0.75, a value of 0.375 lies (0.375 - 0.25) / 0.5 = 0.25 of the way.
    // Linear keeps that weight, and smoothStep turns it into 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    // Values beyond the end stops take the end colour, and "closest" gives a tie at 0.5 to the
    // lower stop.
    struct Case {
        const char* mode;
        double t;
        double blue; // weight of the blue stop
    } cases[] = {
        {"linear", 0.5, 0.5},      {"linear", 0.1, 0},       {"linear", 0.25, 0},      {"linear", 0.9, 1},
        {"linear", 0.75, 1},       {"linear", 0.375, 0.25},  {"closest", 0.5, 0},      {"closest", 0.5001, 1},
        {"closest", 0.4999, 0},    {"closest", 0.1, 0},      {"closest", 0.9, 1},      {"smoothStep", 0.375, 0.15625},
        {"smoothStep", 0.5, 0.5},  {"smoothStep", 0.625, 0.84375},
        // Other spellings ramp linearly.
        {"Closest", 0.375, 0.25},  {"SMOOTHSTEP", 0.375, 0.25}, {"smoothstep", 0.375, 0.25}, {"cubic", 0.375, 0.25},
    };
    NodeScope node("colorRamp");
    for (const bool reversed : {false, true}) {
        // Given in either order, the stops behave as if given sorted.
        if (reversed)
            setStops(node, {{0.75, kBlue}, {0.25, kRed}});
        else
            setStops(node, {{0.25, kRed}, {0.75, kBlue}});
        for (const Case& c : cases) {
            node.in("mode").set(c.mode);
            expectRgba(rampAt(node, c.t), mix(kRed, kBlue, c.blue), 1e-7,
                       std::string(c.mode) + " at " + std::to_string(c.t) + (reversed ? " reversed" : ""));
        }
    }
}

TEST(ColorRamp, NoStopsAndOneStop)
{
    {
        // This node loses its last stop for good, so the one-stop case uses a fresh one.
        NodeScope empty("colorRamp");
        setStops(empty, {});
        expectRgba(rampAt(empty, 0.5), Rgba(0, 0, 0, 1), 0, "no stops");
        EXPECT_EQ(realAt(empty, "outAlpha"), 1);
        EXPECT_EQ(realAt(empty, "outAverage"), 0);
    }
    NodeScope node("colorRamp");

    const Rgba only(0.2, 0.4, 0.6, 0.8);
    setStops(node, {{0.7, only}});
    // The tolerance is 0: a single stop's colour must come back exactly, below, at and above its
    // position.
    for (double t : {-1.0, 0.0, 0.7, 0.9, 5.0})
        expectRgba(rampAt(node, t), only, 0, "one stop at " + std::to_string(t));
}

// At a position two stops share, the first of them gives the colour; above
// it the interpolation runs from the second.
TEST(ColorRamp, EqualPositionsKeepTheirOrder)
{
    NodeScope node("colorRamp");
    const Rgba a(1, 1, 0, 1), b(0, 1, 1, 1), c(1, 0, 1, 1);
    // The stops at 0.5 form a segment of zero width, which must not be divided by, and the sort
    // must keep a before b. At 0.75 the value is halfway from b to c, giving (0.5, 0.5, 1, 1).
    setStops(node, {{0, kRed}, {0.5, a}, {0.5, b}, {1, c}});
    expectRgba(rampAt(node, 0.5), a, 1e-12, "at the shared position");
    expectRgba(rampAt(node, 0.75), mix(b, c, 0.5), 1e-12, "above it");
    expectRgba(rampAt(node, 0.25), mix(kRed, a, 0.5), 1e-12, "below it");
}

TEST(ColorRamp, ValuesOutsideTheUnitRangePassThrough)
{
    NodeScope node("colorRamp");
    const Rgba wild(2, -1, 0.5, 3);
    setStops(node, {{0.5, wild}});
    expectRgba(rampAt(node, 0.5), wild, 0, "colour");
    EXPECT_EQ(realAt(node, "outAlpha"), 3);
    EXPECT_EQ(realAt(node, "outGInv"), 2);
    // The maximum is 2 although alpha is 3, so alpha takes no part in it.
    EXPECT_EQ(realAt(node, "outMax"), 2);
    EXPECT_EQ(realAt(node, "outMin"), -1);
    // Each channel, alpha included, is 1 minus the original with no clamp: 1 - 2 = -1 and 1 - 3 =
    // -2.
    expectRgba(rgbaAt(node, "outColorInv"), Rgba(-1, 2, 0.5, -2), 0, "inverse");
}

// A connected value is evaluated at the shading point; a connected stop
// colour too.
TEST(ColorRamp, ConnectedValueAndColour)
{
    NodeScope node("colorRamp");
    NodeScope plain("texture");
    // Stops at 0 and 1 make the blue weight equal to the value, and so to the texture's u.
    setStops(node, {{0, kRed}, {1, kBlue}});
    ASSERT_TRUE(node.in("value").connect(plain.out("outR")));
    ASSERT_TRUE(node.prep());
    expectRgba(rgbaAt(node, "outColor", Vec2f(0.25f, 0.5f)), mix(kRed, kBlue, 0.25), 1e-7, "u 0.25");
    expectRgba(rgbaAt(node, "outColor", Vec2f(0.75f, 0.5f)), mix(kRed, kBlue, 0.75), 1e-7, "u 0.75");

    // Index 1 is the stop at position 1. At u 0.5 its colour is (0.5, 0.5, 0, 1), and halfway from
    // red that gives (0.75, 0.25, 0, 1).
    ASSERT_TRUE(node.in("stops").input(ox::u64(1)).input(String("color")).connect(plain.out("outColor")));
    ASSERT_TRUE(node.prep());
    // u = 1 wraps to 0 in the plain texture: value 0.5 needs u 0.5.
    expectRgba(rgbaAt(node, "outColor", Vec2f(0.5f, 0.5f)), mix(kRed, Rgba(0.5, 0.5, 0, 1), 0.5), 1e-7,
               "connected colour");
}

TEST(ColorRamp, HostileValuesAndPositionsStayFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    NodeScope node("colorRamp");
    // NaN has no place in a sort order, 0.3 + 1e-300 rounds to 0.3 and so makes an empty segment,
    // and infinite ends give an infinite width, where a plain division of infinity by infinity
    // would yield NaN.
    const std::initializer_list<Stop> layouts[] = {
        {{0.25, kRed}, {0.75, kBlue}},
        {{nan, kRed}, {0.5, kBlue}},
        {{0.3, kRed}, {0.3 + 1e-300, kBlue}},
        {{-inf, kRed}, {inf, kBlue}},
        {{0, kRed}, {inf, kBlue}, {inf, kRed}},
    };
    for (const auto& stops : layouts) {
        setStops(node, stops);
        for (const char* mode : {"linear", "smoothStep", "closest"}) {
            node.in("mode").set(mode);
            for (double t : {nan, inf, -inf, 0.3, 0.5, 1e308}) {
                const Rgba c = rampAt(node, t);
                // Only finiteness is required here; which colour a NaN value or position selects
                // is left open.
                EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a))
                    << mode << " " << t;
            }
        }
    }
}

} // namespace
} // namespace nodes_test
