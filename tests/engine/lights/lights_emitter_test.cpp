// The emitter base: unit names and conversions, the white reference
// integrals, the shared options of emitter and light nodes, the colour clamp
// and the emitting side of beginShading.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter.h"
#include "engine/lights/emitter_area.h"
#include "engine/lights/emitter_point.h"
#include "lights_emitter_test_support.h"

namespace {

using namespace emitter_test;
using ox::String;
using ox::tovra::Emitter;
using ox::tovra::EmitterArea;
using ox::tovra::EmitterPoint;
using ox::tovra::SpectrumTable;

TEST(LightsEmitter, UnitNames)
{
    // Codes are written as numbers, not through the named constants, so renumbering the units
    // fails here. "Lumen", "LUX" and "Exitance" show that case is ignored, and "nits" gets the
    // same code as "luminance".
    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {{"lumen", 0},     {"Lumen", 0},      {"LUX", 1},       {"candela", 2},
                          {"luminance", 3}, {"watts", 4},      {"Exitance", 5},  {"intensity", 6},
                          {"radiance", 7},  {"source", 8},     {"nits", 3},      {"", 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ox::tovra::lightUnitFromName(String(c.name)), c.code) << c.name;
}

TEST(LightsEmitter, WhiteIntegralsUseTheTableStep)
{
    SpectrumTable white;
    ox::tovra::whiteReferenceSpectrum(white);
    ASSERT_EQ(white.count(), 256u);
    // Rectangle rule over 256 bins spanning 345 nm, about 1.35 nm each. Dividing by 255, the
    // number of gaps between samples, would come out 0.4 percent higher and fail the checks.
    double sum = 0.0;
    float lum = 0.0f;
    for (ox::u64 i = 0; i < 256; ++i) {
        sum += white.samples[i];
        const float l = static_cast<float>(white.wavelengthAt(i));
        // The photopic curve peaks at 559 nm, where x is 0 and the weight 1.019; at 609 nm x is
        // 0.05 and the weight is about 0.50. The sum is kept in single precision and compared to
        // within 0.1 on a value above 1e4, which leaves less than one part in 1e5 for rounding.
        const float x = 0.001f * l - 0.559f;
        lum += 1.019f * std::exp(-285.4f * x * x) * static_cast<float>(white.samples[i]);
    }
    EXPECT_DOUBLE_EQ(ox::tovra::spectrumIntegral(white), 345.0 * sum / 256.0);
    EXPECT_NEAR(ox::tovra::luminousIntegral(white), 683.0 * 345.0 * lum / 256.0, 0.1);
    // White's luminous integral is of the order of 683 lm/W × a visible band.
    EXPECT_GT(ox::tovra::luminousIntegral(white), 1e4);
}

// One row per unit. The expected scale is a function rather than a number because it depends on
// the white integrals, which the test reads from the emitter it has just built.
struct UnitCase {
    const char* unit;
    int code;
    bool total;
    // Expected unitScale as a function of (whiteLuminous, whiteRadiant).
    double (*scale)(double, double);
};

class LightsEmitterUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(LightsEmitterUnits, ScaleAndTotalFlag)
{
    const UnitCase& c = GetParam();
    NodeScope n("emitter");
    ASSERT_TRUE(n.node);
    // Inputs must be set before the emitter is built: the constructor already reads the node, and
    // the checks follow without a call to parseNode.
    n.in("unit").set(c.unit);
    n.in("efficacy").set(683.0);
    EmitterArea e(n.node);
    EXPECT_EQ(e.lightUnit, c.code);
    EXPECT_EQ((e.emitterFlags & ox::tovra::kTotalUnit) != 0, c.total);
    // Radiant units see white's luminous integral over the efficacy.
    EXPECT_NEAR(e.whiteRadiant, e.whiteLuminous / 683.0, 1e-9 * e.whiteLuminous);
    const double expected = c.scale(e.whiteLuminous, e.whiteRadiant);
    // The tolerance is relative because the scales lie far apart: "source" gives 1, while "lumen",
    // with a luminous integral above 1e4, gives less than 1.6e-5.
    EXPECT_NEAR(e.unitScale, expected, 1e-6 * expected);
}

// Agrees with 1/(2π) to about 3 parts in 1e8, well inside the relative tolerance of 1e-6 on the
// scale.
constexpr double kInv2Pi = 0.15915493866300567;

// Photometric and radiant units mirror each other. Lumen and lux carry 1/(2π) over the luminous
// integral, watts and exitance the same over the radiant one; candela, luminance, intensity and
// radiance drop the 2π. Units that share a scale, such as lumen and lux, differ only in the total
// flag. The watts row is written with the luminous integral, but since the radiant one is that
// divided by 683, it equals 1/(2π · whiteRadiant).
INSTANTIATE_TEST_SUITE_P(
    All, LightsEmitterUnits,
    ::testing::Values(UnitCase{"lumen", 0, true, [](double wl, double) { return kInv2Pi / wl; }},
                      UnitCase{"lux", 1, false, [](double wl, double) { return kInv2Pi / wl; }},
                      UnitCase{"candela", 2, true, [](double wl, double) { return 1.0 / wl; }},
                      // Nits: luminance, cd/m².
                      UnitCase{"luminance", 3, false, [](double wl, double) { return 1.0 / wl; }},
                      // 683 lm/W: watts give 683/(2π·whiteLuminous).
                      UnitCase{"watts", 4, true, [](double wl, double) { return 683.0 * kInv2Pi / wl; }},
                      UnitCase{"exitance", 5, false, [](double, double w) { return kInv2Pi / w; }},
                      UnitCase{"intensity", 6, true, [](double, double w) { return 1.0 / w; }},
                      UnitCase{"radiance", 7, false, [](double, double w) { return 1.0 / w; }},
                      UnitCase{"source", 8, false, [](double, double) { return 1.0; }}));

TEST(LightsEmitter, LightNodesUseLuminanceAndDefaults)
{
    NodeScope n("pointLight");
    ASSERT_TRUE(n.node);
    EmitterPoint e(n.node);
    EXPECT_EQ(e.lightUnit, ox::tovra::kUnitLuminance);
    EXPECT_NEAR(e.unitScale, 1.0 / e.whiteLuminous, 1e-6 / e.whiteLuminous);
    // No input was set on the node, so each of these four option bits must be clear.
    EXPECT_EQ(e.emitterFlags & (ox::tovra::kHasRamp | ox::tovra::kSplitDiffuseSpecular |
                                ox::tovra::kNoDirectCaustics | ox::tovra::kNoIndirectCaustics),
              0);
    EXPECT_EQ(e.diffuseWeight, 1.0f);
    EXPECT_EQ(e.specularWeight, 1.0f);
    // The lowest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // and negating that literal would give a wider type.
    EXPECT_EQ(e.priority, -2147483647 - 1);
    EXPECT_TRUE(e.flags & ox::tovra::kMaterialEmitter);
    EXPECT_TRUE(e.flags & ox::tovra::kMaterialEmitterKind);
    EXPECT_TRUE(e.isEmitter());
    EXPECT_FALSE(e.isSun());
}

TEST(LightsEmitter, WeightsColourAndFalloff)
{
    NodeScope n("emitter");
    // Weights are percentages capped at 100: 150 is read as 1.0, and the split flag stays clear.
    n.in("diffuse").set(150.0);
    n.in("color").set(ox::math::RgbaT<double>(2.0, 0.5, -1.0, 1.0));
    n.in("falloff").set("linear");
    EmitterArea e(n.node);
    EXPECT_EQ(e.diffuseWeight, 1.0f);
    EXPECT_FALSE(e.emitterFlags & ox::tovra::kSplitDiffuseSpecular);
    EXPECT_EQ(e.colour.x, 1.0f);
    EXPECT_EQ(e.colour.y, 0.5f);
    // A negative channel means nothing for a light: it is read as 0.
    EXPECT_EQ(e.colour.z, 0.0f);
    EXPECT_EQ(e.falloffMode, ox::tovra::kFalloffLinear);
    // rgbToLanes clamps each lane at 0.
    const auto set = emissionWavelengths();
    const Lanes8 l = ox::tovra::colourLanes(set, e.colour);
    for (int k = 0; k < 8; ++k)
        EXPECT_GE(l[k], 0.0f);

    n.in("specular").set(50.0);
    n.in("falloff").set("constant");
    // Parsing again on the same emitter must replace what the first pass stored: falloff goes from
    // linear to constant, and a specular weight of 50 percent now raises the split flag.
    e.parseNode(n.node);
    EXPECT_EQ(e.specularWeight, 0.5f);
    EXPECT_TRUE(e.emitterFlags & ox::tovra::kSplitDiffuseSpecular);
    EXPECT_EQ(e.falloffMode, ox::tovra::kFalloffConstant);
}

TEST(LightsEmitter, BeginShadingOnlyOnTheEmittingSide)
{
    NodeScope n("emitter");
    EmitterArea e(n.node);
    e.prepare();
    EXPECT_TRUE(e.prepared());
    const auto set = emissionWavelengths();
    // With the normal along +z, the z components are the cosines: 1, 0.8, 0 and -0.8. The third
    // direction grazes the surface at exactly 0 and must be refused, so the comparison is strict.
    const Vec3f directions[] = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.6f, -0.8f}};
    const bool accepted[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) {
        ox::tovra::EmitterShadingRecord r;
        r.wavelengths = &set;
        EXPECT_EQ(e.beginShading(r, nullptr, directions[i], Vec3f(0, 0, 1), nullptr, nullptr, 0, 0), accepted[i])
            << i;
    }
}

TEST(LightsEmitter, ConcentricDiskMapping)
{
    // The centre of the square must land exactly on the centre of the disk. The mapping's ratio of
    // offsets is 0/0 there, and a NaN would fail these comparisons.
    const auto c = ox::tovra::concentricDiskSample(0.5, 0.5);
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 0.0);
    // The middle of the square's edge goes to the rim at angle 0.
    const auto e = ox::tovra::concentricDiskSample(1.0, 0.5);
    EXPECT_NEAR(e.x, 1.0, 1e-12);
    EXPECT_NEAR(e.y, 0.0, 1e-12);
}

} // namespace

namespace {

using namespace emitter_test;
using ox::String;

TEST(LightsEmitterOptions, RampCausticsAndIllumination)
{
    NodeScope ramp("rampInOut");
    ASSERT_TRUE(ramp.node);
    ramp.in("unit").set("millimeter");
    ox::tovra_sdk::Input in = ramp.in("in");
    ox::tovra_sdk::Input out = ramp.in("out");
    ASSERT_TRUE(in && in.isObject());
    // Distances are given in the ramp's own unit, here millimetres, and stored divided by 1000:
    // 100 becomes 0.1 and 3000 becomes 3.
    in.input(String("start")).set(100.0);
    in.input(String("end")).set(500.0);
    out.input(String("start")).set(2000.0);
    out.input(String("end")).set(3000.0);
    NodeScope caustics("filterCaustics");
    // Only the direct switch is turned off, so that the two caustics flags are shown to be
    // independent.
    caustics.in("direct").set(false);
    NodeScope n("emitter");
    n.in("radius").set(ramp.node);
    n.in("caustics").set(caustics.node);
    n.in("illumination").set(false);
    ox::tovra::EmitterArea e(n.node);
    EXPECT_TRUE(e.emitterFlags & ox::tovra::kHasRamp);
    EXPECT_NEAR(e.rampInStart, 0.1, 1e-12);
    EXPECT_NEAR(e.rampInEnd, 0.5, 1e-12);
    EXPECT_NEAR(e.rampOutStart, 2.0, 1e-12);
    EXPECT_NEAR(e.rampOutEnd, 3.0, 1e-12);
    EXPECT_TRUE(e.emitterFlags & ox::tovra::kNoDirectCaustics);
    EXPECT_FALSE(e.emitterFlags & ox::tovra::kNoIndirectCaustics);
    EXPECT_TRUE(e.emitterFlags & ox::tovra::kNoIllumination);

    // A node of another kind at "radius": no ramp, defaults kept.
    n.in("radius").set(caustics.node);
    // The emitter still holds the earlier ramp, so parsing has to reset it: the flag is cleared
    // and rampOutEnd returns from 3 to its default of 1.
    e.parseNode(n.node);
    EXPECT_FALSE(e.emitterFlags & ox::tovra::kHasRamp);
    EXPECT_EQ(e.rampOutEnd, 1.0);
}

// Unit "source" shows an emitter independent of the camera weight, unless
// a spectrum or temperature drives its colour; light nodes never do.
TEST(LightsEmitterOptions, SourceUnitMarksCameraIndependentDisplay)
{
    struct Case {
        const char* unit;
        bool temperature;
        bool flagged;
    };
    // The third row shows that the flag depends on the exact lower-case spelling, unlike the unit
    // lookup, which ignores case.
    const Case cases[] = {{"source", false, true}, {"source", true, false}, {"Source", false, false},
                          {"radiance", false, false}, {"lumen", false, false}};
    for (const Case& c : cases) {
        NodeScope n("emitter");
        n.in("unit").set(c.unit);
        NodeScope temp("temperature");
        if (c.temperature) {
            ASSERT_TRUE(n.in("color").connect(temp.out("outColor")));
        }
        EmitterArea e(n.node);
        EXPECT_EQ((e.emitterFlags & ox::tovra::kSourceSpectrum) != 0, c.flagged) << c.unit << " " << c.temperature;
        EXPECT_EQ(ox::tovra::kSourceSpectrum, 0x20);
    }
    NodeScope light("areaLight");
    EmitterArea fromLight(light.node);
    EXPECT_EQ(fromLight.emitterFlags & ox::tovra::kSourceSpectrum, 0);
}

// A light fades from sharp reflections (refractions) when its placement is
// hidden from reflection (refraction) rays, or when the emitter asks for it.
TEST(LightsEmitterOptions, FadeFlagsFollowThePlacement)
{
    namespace tv = ox::tovra;
    using RF = tv::RenderFlag;
    NodeScope n("emitter");
    EmitterArea e(n.node);
    // The bits under 0x600 must start clear. The loop swaps just these for each case's own value
    // and leaves the emitter's other flags alone.
    ASSERT_EQ(e.emitterFlags & 0x600, 0);
    struct Case {
        ox::u32 instanceFlags;
        ox::u16 own;
        ox::u16 expected;
    };
    // Each row starts from full visibility and removes single bits, so a changed result can be
    // traced to the bit taken away.
    const ox::u32 all = RF::visibleToCamera | RF::visibleInReflection | RF::visibleInRefraction |
                        RF::visibleToIndirect | RF::castShadows | RF::visible;
    const Case cases[] = {
        {all, 0, 0},
        {all & ~ox::u32(RF::visibleInReflection), 0, tv::kFadeInSharpReflections},
        {all & ~ox::u32(RF::visibleInRefraction), 0, tv::kFadeInSharpRefractions},
        {all & ~ox::u32(RF::visibleInReflection | RF::visibleInRefraction), 0,
         tv::kFadeInSharpReflections | tv::kFadeInSharpRefractions},
        // Hidden from the camera or from indirect rays: no fading.
        {all & ~ox::u32(RF::visibleToCamera | RF::visibleToIndirect), 0, 0},
        {all, tv::kFadeInSharpRefractions, tv::kFadeInSharpRefractions},
    };
    for (const Case& c : cases) {
        tv::Instance instance;
        instance.flags = c.instanceFlags;
        // Clearing first keeps one case's own bits from leaking into the next. The cast is needed
        // because the unsigned mask widens the expression beyond 16 bits.
        e.emitterFlags = static_cast<ox::u16>((e.emitterFlags & ~0x600u) | c.own);
        EXPECT_EQ(tv::lightFadeFlags(e, &instance), c.expected) << std::hex << c.instanceFlags;
    }
    // The last row left the refraction bit set; without the mask it would still be there and the
    // result would hold both bits.
    e.emitterFlags = static_cast<ox::u16>((e.emitterFlags & ~0x600u) | tv::kFadeInSharpReflections);
    // With no placement, the emitter's own request alone decides.
    EXPECT_EQ(tv::lightFadeFlags(e, nullptr), tv::kFadeInSharpReflections);
}

} // namespace
