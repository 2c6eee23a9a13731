// Value nodes as a host uses them: set inputs, prepare, evaluate outputs,
// plainly and through connections (including a connection whose evaluation
// fails and falls back to the value read at Prep).

#include <cmath>

#include <ox/math_routines.h>
#include <ox/pcg_rng.h>

#include "nodes_test_support.h"

using ox::tovra_sdk::EvalCtx;

// Declared for the tests that pass a null out, a null or empty context, or the record of another
// node.
extern "C" bool numberEval(EvalCtx* ctx, void* out);
extern "C" bool stringEval(EvalCtx* ctx, void* out);
extern "C" bool colorEval(EvalCtx* ctx, void* out);

namespace nodes_test {
namespace {

using Rgba = ox::math::RgbaT<double>;

// An output the node's type does not serve: evaluating it fails, so an input
// connected to it falls back to its own value.
sdk::Output failingOutput(NodeScope& scope, ox::tovra_sdk::AttrType type)
{
    // The caller picks the type to suit the input it will connect: Real for a number, String for a
    // text.
    return scope->createOutput(String("outUnserved"), type);
}

// ---- every type of the family -------------------------------------------------

class FamilyTypes : public ::testing::TestWithParam<const char*> {};

// A complete procedure set of the type's own, a clean Prep with the
// definition's defaults, and a record that Free releases.
TEST_P(FamilyTypes, HaveTheirProceduresAndFreeTheirRecord)
{
    // Declared outside the inner block, so it also catches what is logged while the node is being
    // destroyed. The checks on the log must stay after that block, or a leaked record would go
    // unnoticed.
    LogCapture log;
    {
        NodeScope n(GetParam());
        ASSERT_TRUE(n.node);
        EXPECT_TRUE(n->hasNodeInit());
        EXPECT_TRUE(n->hasNodePrep());
        EXPECT_TRUE(n->hasNodeEval());
        EXPECT_TRUE(n->hasNodeFree());
        // The record already exists here, before the first Prep.
        EXPECT_NE(n->data(), nullptr);
        EXPECT_TRUE(n.prep());
    }
    EXPECT_FALSE(log.mentions("MEMORY LEAK"));
    EXPECT_EQ(log.countOf(ox::LogType::Error), 0u);
}

// List a new value or math node type here to have its procedures and the release of its record
// checked.
INSTANTIATE_TEST_SUITE_P(ValueNodes, FamilyTypes,
                         ::testing::Values("number", "percent", "string", "dir", "path", "color", "scalarOp",
                                           "vectorOp", "compare", "invert", "scalarToVector", "vectorToScalar",
                                           "randomColor", "randomNumber"));

// ---- number and percent ------------------------------------------------------

struct NumberCase {
    double value, min, max;
    double outValue, outPercent;
    // The text shows the clamped value, not the one that was set.
    const char* outString;
};

class NumberCases : public ::testing::TestWithParam<NumberCase> {};

// The value is clamped, but the percentage is (value - min) / (max - min) of the value as set, so
// it can leave the range 0 to 1.
TEST_P(NumberCases, ClampsPercentAndText)
{
    const NumberCase& c = GetParam();
    NodeScope n("number");
    n.in("value").set(c.value);
    n.in("min").set(c.min);
    n.in("max").set(c.max);
    ASSERT_TRUE(n.prep());
    EXPECT_DOUBLE_EQ(n.out("outValue").asReal(), c.outValue);
    EXPECT_DOUBLE_EQ(n.out("outPercent").asReal(), c.outPercent);
    EXPECT_EQ(n.out("outString").asString(), String(c.outString));
}

// For -2 in 0 to 4 the percentage is -2 / 4 = -0.5. The rows with min above max fix the order of
// the clamp: min is tested first, so 1.5 with min 2 and max 1 gives 2, while 3 and 2 are not below
// min and are then cut to 1. Their percentages follow the same formula: (1.5 - 2) / (1 - 2) = 0.5.
INSTANTIATE_TEST_SUITE_P(ValueNodes, NumberCases,
                         ::testing::Values(NumberCase{5, 0, 1, 1, 5, "1"},        // above max: clamped, percent not
                                           NumberCase{0.5, 0, 1, 0.5, 0.5, "0.5"}, // inside
                                           NumberCase{-2, 0, 4, 0, -0.5, "0"},     // below min
                                           NumberCase{1.5, 2, 1, 2, 0.5, "2"},     // min > max: min
                                           NumberCase{3, 2, 1, 1, -1, "1"},        // min > max, above max: max
                                           NumberCase{2, 2, 1, 1, 0, "1"}));       // min > max, at min: max

TEST(ValueNodes, PercentIsUnclampedAndShowsTheRawValue)
{
    NodeScope p("percent");
    p.in("value").set(150.0);
    p.in("min").set(0.0);
    p.in("max").set(100.0);
    ASSERT_TRUE(p.prep());
    // (150 - 0) / (100 - 0) = 1.5, not cut to 1.
    EXPECT_DOUBLE_EQ(p.out("outValue").asReal(), 1.5);
    EXPECT_EQ(p.out("outString").asString(), String("150"));
}

// No guard is expected for min equal to max. The division goes ahead in floating point: 1 / 0 is
// infinite for the value 3, and 0 / 0 is NaN for the value 2. Neither produces an error or a
// warning.
TEST(ValueNodes, PercentOfAnEmptyRangeIsNotFiniteAndSilent)
{
    NodeScope p("percent");
    p.in("value").set(3.0);
    p.in("min").set(2.0);
    p.in("max").set(2.0);
    LogCapture log;
    ASSERT_TRUE(p.prep());
    EXPECT_FALSE(std::isfinite(p.out("outValue").asReal()));
    p.in("value").set(2.0);
    ASSERT_TRUE(p.prep());
    EXPECT_TRUE(std::isnan(p.out("outValue").asReal()));
    EXPECT_EQ(log.countOf(ox::LogType::Error), 0u);
    EXPECT_EQ(log.countOf(ox::LogType::Warning), 0u);
}

TEST(ValueNodes, ConnectedInputIsEvaluatedThroughTheConnection)
{
    NodeScope source("number");
    source.in("value").set(0.25);
    source.in("min").set(0.0);
    source.in("max").set(1.0);
    NodeScope n("number");
    // This constant must not show up in the outputs while the connection works.
    n.in("value").set(70.0);
    ASSERT_TRUE(n.in("value").connect(source.out("outValue")));
    ASSERT_TRUE(source.prep());
    ASSERT_TRUE(n.prep());
    EXPECT_DOUBLE_EQ(n.out("outValue").asReal(), 0.25);
    // n keeps its default range, so the connected 0.25 is divided by a width of 100.
    EXPECT_DOUBLE_EQ(n.out("outPercent").asReal(), 0.0025);
}

TEST(ValueNodes, FailingConnectionFallsBackToTheValueReadAtPrep)
{
    NodeScope source("number");
    sdk::Output unserved = failingOutput(source, ox::tovra_sdk::AttrType::Real);
    ASSERT_TRUE(unserved);
    NodeScope n("number");
    n.in("value").set(30.0);
    ASSERT_TRUE(n.in("value").connect(unserved));
    ASSERT_TRUE(source.prep());
    ASSERT_TRUE(n.prep());
    // A later edit without a new Prep does not change the fallback.
    n.in("value").set(60.0);
    // The number comes from the record, which Prep filled with 30, and not from the input, which
    // now holds 60. The text output follows the same rule.
    EXPECT_DOUBLE_EQ(n.out("outValue").asReal(), 30.0);
    EXPECT_EQ(n.out("outString").asString(), String("30"));
}

TEST(ValueNodes, EvalWithNullOutReturnsFalse)
{
    NodeScope n("number");
    ASSERT_TRUE(n.prep());
    sdk::Output out = n.out("outValue");
    EvalCtx ctx(out.impl());
    EXPECT_FALSE(numberEval(&ctx, nullptr));
    // Set to a value that the successful call has to overwrite with the node's default of 50.
    double value = -1;
    EXPECT_TRUE(numberEval(&ctx, &value));
    EXPECT_DOUBLE_EQ(value, 50.0);
    EXPECT_FALSE(numberEval(nullptr, &value));
    // A context without an output has nothing to answer for, so the call fails just as it does for
    // a null context.
    EvalCtx empty;
    EXPECT_FALSE(numberEval(&empty, &value));
}

// ---- string, dir and path ----------------------------------------------------

TEST(ValueNodes, StringAndDirHandTheirTextThrough)
{
    NodeScope s("string");
    s.in("value").set("hello");
    ASSERT_TRUE(s.prep());
    EXPECT_EQ(s.out("outValue").asString(), String("hello"));

    NodeScope d("dir");
    d.in("dir").set("/data/textures");
    ASSERT_TRUE(d.prep());
    EXPECT_EQ(d.out("outDir").asString(), String("/data/textures"));

    // dir connected to string: the text comes through the connection.
    ASSERT_TRUE(d.in("dir").connect(s.out("outValue")));
    // The connection takes precedence over the constant "/data/textures", which is still set.
    ASSERT_TRUE(d.prep());
    EXPECT_EQ(d.out("outDir").asString(), String("hello"));
}

TEST(ValueNodes, StringEvalAnswersOnlyItsOwnOutput)
{
    NodeScope s("string");
    s.in("value").set("abc");
    ASSERT_TRUE(s.prep());
    NodeScope other("string");
    // The string record, but a context evaluating another node's output.
    EvalCtx ctx(other.out("outValue").impl());
    ctx.setData(s->data());
    // Marks the text so that the check below can tell that a refused call leaves out untouched.
    String text("unchanged");
    EXPECT_FALSE(stringEval(&ctx, &text));
    EXPECT_EQ(text, String("unchanged"));

    // With the matching output the same evaluator succeeds, so the refusal above was due to the
    // foreign output alone.
    EvalCtx own(s.out("outValue").impl());
    EXPECT_FALSE(stringEval(&own, nullptr));
    EXPECT_TRUE(stringEval(&own, &text));
    EXPECT_EQ(text, String("abc"));
}

TEST(ValueNodes, StringFallsBackWhenItsConnectionFails)
{
    NodeScope source("string");
    // The output has the right type, so it can be connected. It fails only when it is evaluated,
    // and then the constant read at Prep is used.
    sdk::Output unserved = failingOutput(source, ox::tovra_sdk::AttrType::String);
    NodeScope s("string");
    s.in("value").set("fallback");
    ASSERT_TRUE(s.in("value").connect(unserved));
    ASSERT_TRUE(source.prep());
    ASSERT_TRUE(s.prep());
    EXPECT_EQ(s.out("outValue").asString(), String("fallback"));
}

TEST(ValueNodes, PathJoinsDirWithFileAndExtension)
{
    NodeScope p("path");
    ASSERT_TRUE(p.node);
    p.in("dir").set("/scenes/shots");
    p.in("file").set("frame");
    p.in("ext").set(".exr");
    ASSERT_TRUE(p.prep());
    EXPECT_EQ(p.out("outDir").asString(), String("/scenes/shots"));
    EXPECT_EQ(p.out("outFile").asString(), String("frame"));
    EXPECT_EQ(p.out("outExt").asString(), String(".exr"));
    // A separator is put between dir and file, but nothing between file and extension.
    EXPECT_EQ(p.out("outPath").asString(), String("/scenes/shots/frame.exr"));

    // No point is added: the extension carries its own.
    p.in("ext").set("exr");
    ASSERT_TRUE(p.prep());
    EXPECT_EQ(p.out("outPath").asString(), String("/scenes/shots/frameexr"));

    p.in("dir").set("");
    p.in("ext").set(".png");
    ASSERT_TRUE(p.prep());
    EXPECT_EQ(p.out("outPath").asString(), String("frame.png"));
}

TEST(ValueNodes, DerivedPathTypesUseThePathProcedures)
{
    // This type is not part of the FamilyTypes list. Its inputs and outputs carry the same names
    // as those of path, and the join has to give the same kind of result.
    NodeScope p("inputPath");
    ASSERT_TRUE(p.node);
    p.in("dir").set("/in");
    p.in("file").set("a");
    p.in("ext").set(".kfa");
    ASSERT_TRUE(p.prep());
    EXPECT_EQ(p.out("outPath").asString(), String("/in/a.kfa"));
}

// ---- color -------------------------------------------------------------------

void expectRgbaNear(const Rgba& a, const Rgba& b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
    EXPECT_NEAR(a.a, b.a, tolerance);
}

// With a variation of 0 the hash must not influence the colour, so every output can be checked
// against fixed numbers.
TEST(ValueNodes, ColorWithoutVariationServesTheTextureOutputs)
{
    NodeScope c("color");
    const Rgba color(0.2, 0.5, 0.9, 0.4);
    c.in("color").set(color);
    c.in("variation").set(0.0);
    ASSERT_TRUE(c.prep());
    HashCtx ctx(12345);
    expectRgbaNear(c.out("outColor").asRgba(&ctx), color);
    expectRgbaNear(c.out("outColorInv").asRgba(&ctx), Rgba(0.8, 0.5, 0.1, 0.6));

    struct Scalar {
        const char* output;
        double expected;
    };
    // Average, minimum and maximum leave alpha out: (0.2 + 0.5 + 0.9) / 3 = 1.6 / 3. The inverted
    // average is taken from the inverted channels: (0.8 + 0.5 + 0.1) / 3 = 1.4 / 3.
    const Scalar scalars[] = {{"outAlpha", 0.4}, {"outAlphaInv", 0.6},   {"outAverage", 1.6 / 3},
                              {"outMin", 0.2},   {"outMax", 0.9},        {"outR", 0.2},
                              {"outG", 0.5},     {"outB", 0.9},          {"outA", 0.4},
                              {"outRInv", 0.8},  {"outGInv", 0.5},       {"outBInv", 0.1},
                              {"outAInv", 0.6},  {"outAverageInv", 1.4 / 3}};
    for (const Scalar& s : scalars)
        EXPECT_NEAR(c.out(s.output).asReal(&ctx), s.expected, 1e-12) << s.output;
}

// The variation as written out step by step: one draw from the hash moves the
// hue and the value.
Rgba referenceVariation(const Rgba& c, double v, ox::u64 hash)
{
    ox::PcgRng rng(hash);
    // One draw is mapped to the range 0.1 to 0.9 and then drives both the hue and the value, so
    // the two always move together.
    const double m = 0.8 * rng.uniformDouble() + 0.1;
    const double hue = ox::math::rgbToHue(ox::math::RgbT<double>(c.r, c.g, c.b));
    const double hi = std::max({c.r, c.g, c.b});
    const double lo = std::min({c.r, c.g, c.b});
    // A grey gets saturation 0. The test on the spread also keeps black from dividing by hi = 0.
    const double s = hi - lo >= 1e-12 ? (hi - lo) / hi : 0;
    // m = 0.5 leaves the hue alone. At the ends of its range and with v = 1 the hue turns by 0.4 *
    // 360 = 144 degrees either way, so adding or subtracting 360 once is enough to bring it back
    // into range.
    double h = (m - 0.5) * v * 360 + hue;
    if (h < 0)
        h += 360;
    else if (h >= 360)
        h -= 360;
    // A positive variation uses the room above hi, a negative one the room below it, and
    // saturation reduces both. For a grey of 0.5 with v = -1 and m = 0.5 the result is 0.5 * -1 *
    // 0.5 + 0.5 = 0.25.
    const double value = std::clamp(m * v * ((1 - s) * (v >= 0 ? 1 - hi : hi)) + hi, 0.0, 1.0);
    const Rgba out = ox::math::hsvToRgba(ox::math::HsvT<double>(h, s, value));
    return Rgba(out.r, out.g, out.b, c.a);
}

// Equal hashes must give equal colours from separate contexts, and the result has to match the
// step-by-step reference. The hashes include both ends of the 64-bit range.
TEST(ValueNodes, ColorVariationDependsOnTheContextHashOnly)
{
    NodeScope c("color");
    const Rgba color(0.8, 0.3, 0.1, 0.25);
    c.in("color").set(color);
    c.in("variation").set(1.0);
    ASSERT_TRUE(c.prep());
    sdk::Output out = c.out("outColor");

    for (ox::u64 hash : {0ull, 1ull, 77ull, 0xDEADBEEFull, 0xFFFFFFFFFFFFFFFFull}) {
        HashCtx a(hash), b(hash);
        const Rgba first = out.asRgba(&a);
        expectRgbaNear(first, out.asRgba(&b));
        expectRgbaNear(first, referenceVariation(color, 1.0, hash), 1e-9);
        EXPECT_DOUBLE_EQ(first.a, 0.25) << "alpha is kept";

        // The hue moves by at most 0.4 * 360 degrees.
        const double hue0 = ox::math::rgbToHue(ox::math::RgbT<double>(color.r, color.g, color.b));
        const double hue1 = ox::math::rgbToHue(ox::math::RgbT<double>(first.r, first.g, first.b));
        double shift = std::fabs(hue1 - hue0);
        // Hue is an angle, so the shorter way round counts: 350 and 10 degrees are 20 apart, not
        // 340.
        shift = std::min(shift, 360 - shift);
        EXPECT_LE(shift, 144 + 1e-9);
    }

    HashCtx one(1), two(2);
    const Rgba c1 = out.asRgba(&one);
    const Rgba c2 = out.asRgba(&two);
    EXPECT_TRUE(c1.r != c2.r || c1.g != c2.g || c1.b != c2.b);
}

// For a grey the saturation is 0, so the value becomes 0.5 * (1 - m). As m lies between 0.1 and
// 0.9, the result stays between 0.05 and 0.45, below the original for every hash.
TEST(ValueNodes, ColorNegativeVariationDarkens)
{
    NodeScope c("color");
    const Rgba grey(0.5, 0.5, 0.5, 1);
    c.in("color").set(grey);
    c.in("variation").set(-1.0);
    ASSERT_TRUE(c.prep());
    for (ox::u64 hash : {3ull, 4ull, 5ull}) {
        HashCtx ctx(hash);
        const Rgba varied = c.out("outColor").asRgba(&ctx);
        expectRgbaNear(varied, referenceVariation(grey, -1.0, hash), 1e-9);
        EXPECT_LT(varied.r, 0.5);
        EXPECT_DOUBLE_EQ(varied.r, varied.g); // a grey stays grey
    }
}

TEST(ValueNodes, ColorVariationSetThroughAConnectionIsReadAtPrep)
{
    NodeScope amount("number");
    amount.in("value").set(0.5);
    // The range has to include 0.5, or the number node would clamp it.
    amount.in("min").set(-1.0);
    amount.in("max").set(1.0);
    NodeScope c("color");
    const Rgba color(0.1, 0.6, 0.3, 1);
    c.in("color").set(color);
    c.in("variation").set(0.0);
    ASSERT_TRUE(c.in("variation").connect(amount.out("outValue")));
    // The variation is taken while the color node is prepared, so its source has to be ready by
    // then.
    ASSERT_TRUE(amount.prep());
    ASSERT_TRUE(c.prep());
    HashCtx ctx(99);
    // The constant 0 would return the colour unchanged; matching the reference for 0.5 shows that
    // the connected amount was used.
    expectRgbaNear(c.out("outColor").asRgba(&ctx), referenceVariation(color, 0.5, 99), 1e-9);

    // A null out still fails, with the variation active.
    EvalCtx direct(c.out("outColor").impl());
    EXPECT_FALSE(colorEval(&direct, nullptr));
}

} // namespace
} // namespace nodes_test
