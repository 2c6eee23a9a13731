// The material base: inputs read from the node (opacity, priority, bevel, id
// colour, normal input and UV channel), the start of shading with its normal
// input and bend, the straight pass-through, the double-family side test, and
// the bounded records.

#include <cmath>
#include <limits>

#include "material_test_support.h"

#include "engine/materials/material.h"
#include "engine/sampling/random_manager.h"

namespace material_test {
namespace {

using ox::tovra::BsdfSampleD;
using ox::tovra::BsdfSampleEntryD;
using ox::tovra::EvaluateContext;
using ox::tovra::EvaluationEntry;
using ox::tovra::EvaluationEntryD;
using ox::tovra::EvaluationList;
using ox::tovra::EvaluationListD;
using ox::tovra::Material;
using ox::tovra::ShadingFrame;
using ox::tovra::ShadingRecord;

// ---- parsing ------------------------------------------------------------------

struct OpacityCase {
    double percent;
    float constant;
    // True for every row whose constant is below 1, so the flag follows the clamped value: 250
    // percent ends at 1.0 and is not translucent, while -3 ends at 0 and is.
    bool translucent;
};

class MaterialOpacity : public ::testing::TestWithParam<OpacityCase> {};

TEST_P(MaterialOpacity, ConstantOpacityAndTranslucentFlag)
{
    const OpacityCase c = GetParam();
    NodeScope n("lambert");
    n.in("opacity").set(c.percent);
    const double stored = n.in("opacity").asReal();
    // NaN never equals itself, so the plain comparison alone would skip the NaN row even when the
    // scene stored NaN faithfully. The second half counts NaN in, NaN out as kept.
    const bool kept = stored == c.percent || (std::isnan(stored) && std::isnan(c.percent));
    // If the scene limits the value itself, parseNode never sees the raw number and a pass would
    // prove nothing about its own clamping, so the row is skipped rather than failed.
    if (!kept)
        GTEST_SKIP() << "the scene keeps " << stored << " for " << c.percent;
    Material m(n.node);
    m.parseNode(n.node);
    EXPECT_EQ(m.constantOpacity, c.constant);
    EXPECT_EQ(m.translucent(), c.translucent);
    EXPECT_EQ(m.dirty, 1);
}

// Percent is divided by 100 and limited to 0..1: 50 gives 0.5, 250 gives 2.5 and then 1, -3 gives
// -0.03 and then 0. NaN has to land on 0, since it would otherwise reach shading as a coverage.
INSTANTIATE_TEST_SUITE_P(Cases, MaterialOpacity,
                         ::testing::Values(OpacityCase{100, 1.0f, false}, OpacityCase{50, 0.5f, true},
                                           OpacityCase{250, 1.0f, false}, OpacityCase{-3, 0.0f, true},
                                           OpacityCase{std::numeric_limits<double>::quiet_NaN(), 0.0f, true}));

TEST(MaterialParse, ConnectedOpacityIsTranslucentWhateverItsValue)
{
    NodeScope n("lambert");
    NodeScope number("number");
    number.in("value").set(100.0);
    ASSERT_TRUE(number.prep());
    ASSERT_TRUE(number.out("outValue").connect(n.in("opacity")));
    Material m(n.node);
    m.parseNode(n.node);
    // An unconnected 100 percent is opaque, yet here the flag is set while constantOpacity is 1.
    // Code that wants to know whether a material can let light through must ask translucent(), not
    // compare the constant.
    EXPECT_TRUE(m.translucent());
    EXPECT_EQ(m.constantOpacity, 1.0f);
}

TEST(MaterialParse, PriorityIsClamped)
{
    NodeScope n("lambert");
    const struct {
        ox::i64 set;
        ox::i32 expected;
    } cases[] = {{2500000, 1000000}, {-2500000, -1000000}, {17, 17}};
    for (const auto& c : cases) {
        n.in("priority").set(c.set);
        if (n.in("priority").asInt() != c.set)
            continue; // the scene limited it already
        // A new Material for each value, so a priority left from the previous round cannot satisfy
        // the check.
        Material m(n.node);
        m.parseNode(n.node);
        EXPECT_EQ(m.priority, c.expected) << c.set;
    }
}

TEST(MaterialParse, IdColourIsLimitedAboveOnly)
{
    NodeScope n("lambert");
    n.in("id").set(ox::math::RgbaT<double>(2, 0.5, -1, 0.7));
    // The id is set before construction and parseNode is not called: the constructor alone has to
    // read the colour. Red 2 is cut to 1, while blue -1 comes through unchanged because there is
    // no lower limit.
    Material m(n.node);
    EXPECT_EQ(m.idColor.x, 1.0f);
    EXPECT_EQ(m.idColor.y, 0.5f);
    EXPECT_EQ(m.idColor.z, -1.0f);
    EXPECT_EQ(m.idColor.w, 0.7f);
}

TEST(MaterialParse, BevelFromTheBevelNodeUnlessTheSceneSwitchesItOff)
{
    NodeScope n("lambert");
    NodeScope bevel("bevel");
    sdk::Node settings = scene().settings(true);
    ASSERT_TRUE(settings);
    // The scene switch overrides the bevel node, so it is turned on first; otherwise the sample
    // and radius checks below would depend on the state the settings were in.
    settings.findInput(String("bevel")).set("enabled");
    ASSERT_TRUE(n.in("bevel").set(bevel.node));

    bevel.in("samples").set(ox::u64(300));
    bevel.in("radius").set(2.5);
    bevel.in("interaction").set("SELF");
    {
        Material m(n.node);
        m.parseNode(n.node);
        const ox::u64 stored = bevel.in("samples").asUInt();
        // The count tops out at 255. If the scene keeps 300 the expected result is 255; if it
        // limits the input to something smaller, that smaller number must arrive unchanged. The
        // radius is scaled by a thousandth, 2.5 to 0.0025.
        EXPECT_EQ(m.bevelSamples, stored < 255 ? stored : 255u);
        EXPECT_FLOAT_EQ(m.bevelRadius, 0.0025f);
        EXPECT_EQ(m.bevelSelfOnly, 1);
    }
    // The radius input still holds 2.5 here, so a bevelRadius of 0 can only come from the sample
    // count being zero.
    bevel.in("samples").set(ox::u64(0));
    {
        Material m(n.node);
        m.parseNode(n.node);
        EXPECT_EQ(m.bevelSamples, 0);
        EXPECT_EQ(m.bevelRadius, 0.0f) << "the radius is not read without samples";
    }
    // Samples go back above zero so that the zeros expected next can be caused only by the scene
    // switch, not by the node.
    bevel.in("samples").set(ox::u64(4));
    settings.findInput(String("bevel")).set("DISABLED");
    // The check runs only when the settings input accepted the value; if it kept another one, the
    // bevel would not be switched off.
    if (settings.findInput(String("bevel")).asString() == String("DISABLED")) {
        Material m(n.node);
        m.parseNode(n.node);
        EXPECT_EQ(m.bevelSamples, 0);
        EXPECT_EQ(m.bevelRadius, 0.0f);
    }
    // The settings node comes from scene() and is not created by this test, so the switch is set
    // back by hand for whatever uses the scene next.
    settings.findInput(String("bevel")).set("enabled");
}

TEST(MaterialParse, UvChannelAndNormalInput)
{
    NodeScope n("lambert");
    {
        Material m(n.node);
        // -1 means no channel has been determined yet. Parsing a surface material without any
        // texture turns it into 0, the default channel.
        EXPECT_EQ(m.uvChannel, -1) << "before parsing";
        m.parseNode(n.node);
        EXPECT_EQ(m.uvChannel, 0);
        EXPECT_FALSE(m.normalInput);
        EXPECT_FALSE(m.uvNode);
    }

    // A reflectance texture on uv7 gives the channel but no uvNode.
    NodeScope tex("color");
    NodeScope uvs("defaultUVs");
    ASSERT_TRUE(uvs.out("uv7").connect(tex.in("uvCoord")));
    ASSERT_TRUE(tex.out("outColor").connect(n.in("reflectance")));
    {
        Material m(n.node);
        m.parseNode(n.node);
        EXPECT_EQ(m.uvChannel, 7);
        EXPECT_FALSE(m.uvNode);
    }

    // A normal texture on uv2 sets both.
    NodeScope vec("scalarToVector");
    // The node gets its uvCoord input added by hand, so that there is something for uv2 to connect
    // to and for the parser to find.
    vec.node.createInput(String("uvCoord"), sdk::AttrType::Vec2);
    ASSERT_TRUE(uvs.out("uv2").connect(vec.in("uvCoord")));
    ASSERT_TRUE(vec.out("outVec3").connect(n.in("normal")));
    {
        Material m(n.node);
        m.parseNode(n.node);
        // The reflectance texture on uv7 is still connected at this point, so the result also
        // shows that the normal input's channel wins over the reflectance one.
        EXPECT_EQ(m.uvChannel, 2);
        EXPECT_EQ(m.uvNode, vec.node);
        EXPECT_TRUE(m.normalInput);
    }
}

TEST(MaterialParse, EnvironmentsKeepNoUvChannel)
{
    NodeScope dome("colorDome");
    ASSERT_TRUE(dome.node);
    Material m(dome.node);
    m.parseNode(dome.node);
    // A surface material with nothing connected would have 0 here; for an environment, parsing
    // leaves the initial -1 in place.
    EXPECT_EQ(m.uvChannel, -1);
    EXPECT_FALSE(m.normalInput);
}

// ---- beginShading ---------------------------------------------------------------

TEST(MaterialShading, WoBelowTheSurfaceWithoutDetailFails)
{
    NodeScope n("lambert");
    Material m(n.node);
    m.parseNode(n.node);
    ShadingRecord r;
    EvaluateContext ctx;
    prepareRecord(r, &ctx, nullptr, 0.0f);
    // A marker value no unit direction can have, so any write to woLocal on the failing path would
    // show.
    r.woLocal = Vec3f(9, 9, 9);
    const Lanes8 eta = Lanes8::splat(1.0f);
    EXPECT_FALSE(m.beginShading(r, nullptr, unit(1, 0, -0.2f), Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
    EXPECT_EQ(r.woLocal.x, 9.0f) << "woLocal is left as it was";
    // The indices are recorded before the direction is rejected: even after a false return,
    // etaAfter points at the caller's eta, which must therefore outlive the record's use. The null
    // second index raises the flag.
    EXPECT_EQ(r.etaAfter, &eta);
    EXPECT_TRUE(r.recordFlags & ox::tovra::kRecordNoFarSideIndex);
    // NaN fails as well.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every ordered comparison with NaN is false, so a rejection written as z <= 0 would let this
    // direction through. The same record is used again with both indices given, which means the
    // flag must be cleared, not just set when needed.
    EXPECT_FALSE(m.beginShading(r, nullptr, Vec3f(nan, 0, nan), Vec3f(0, 0, 1), &eta, &eta, 0, 0));
    EXPECT_FALSE(r.recordFlags & ox::tovra::kRecordNoFarSideIndex);
}

TEST(MaterialShading, WoBelowTheShadingNormalBendsIt)
{
    NodeScope n("lambert");
    Material m(n.node);
    m.parseNode(n.node);
    ShadingRecord r;
    EvaluateContext ctx;
    prepareRecord(r, &ctx, nullptr, 1.0f);
    // The normal is about (0.447, 0, 0.894) and wo about (-0.958, 0, 0.287), so their dot product
    // is near -0.17 although wo has positive z against the geometric normal.
    r.frame = ShadingFrame::fromNormal(unit(0.5f, 0, 1));
    const Vec3f wo = unit(-1, 0, 0.3f); // above the geometric surface, below the shading normal
    ASSERT_LT(ox::math::dot(r.frame.normal, wo), 0.0f);
    const Lanes8 eta = Lanes8::splat(1.0f);
    ASSERT_TRUE(m.beginShading(r, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
    EXPECT_TRUE(r.recordFlags & ox::tovra::kRecordNormalBent);
    // 0.0017453293 radians is 0.1 degree: the normal is bent just far enough to leave wo that
    // little above the shading horizon.
    EXPECT_NEAR(r.woLocal.z, std::sin(0.0017453293), 2e-5);
    EXPECT_NEAR(ox::math::dot(r.frame.normal, r.frame.normal), 1.0f, 1e-5f);

    // skipBend leaves an unmapped frame alone.
    ShadingRecord s;
    prepareRecord(s, &ctx, nullptr, 1.0f);
    s.frame = ShadingFrame::fromNormal(unit(0.5f, 0, 1));
    // The last argument is skipBend. With no bend to rescue it, wo stays below the shading normal
    // and the call fails. A fresh record is needed because the first one's frame has already been
    // bent.
    EXPECT_FALSE(m.beginShading(s, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 1));
    EXPECT_FALSE(s.recordFlags & ox::tovra::kRecordNormalBent);
}

TEST(MaterialShading, CoverageFromConstantOrConnectedOpacity)
{
    NodeScope n("lambert");
    n.in("opacity").set(40.0);
    Material m(n.node);
    m.parseNode(n.node);
    ShadingRecord r;
    EvaluateContext ctx;
    prepareRecord(r, &ctx, nullptr);
    const Lanes8 eta = Lanes8::splat(1.0f);
    ASSERT_TRUE(m.beginShading(r, nullptr, Vec3f(0, 0, 1), Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
    EXPECT_FLOAT_EQ(r.coverage, 0.4f);

    NodeScope number("number");
    number.in("value").set(0.3);
    ASSERT_TRUE(number.prep());
    ASSERT_TRUE(number.out("outValue").connect(n.in("opacity")));
    // Parsing the same Material again must replace the constant 0.4 with the connection; the
    // record is reused, so its coverage has to be overwritten too.
    m.parseNode(n.node);
    ASSERT_TRUE(m.beginShading(r, nullptr, Vec3f(0, 0, 1), Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
    EXPECT_FLOAT_EQ(r.coverage, 0.3f) << "no percent scaling for connected inputs";
    EXPECT_TRUE(ctx.isForScalar());
}

TEST(MaterialShading, UsableNormalOfEvaluatedVectors)
{
    // Ordinary vectors are normalised, (3, 0, 4) by its length 5. The squares of the tiny ones
    // leave the normal float range, so the largest component decides the axis and keeps its sign.
    // With -3e-20 and 3e-20 tied in size, y comes first and gives (0, -1, 0). The zero vector
    // falls back to +x.
    const struct {
        Vec3f in;
        Vec3f out;
    } cases[] = {
        {Vec3f(0, 0, 0), Vec3f(1, 0, 0)},
        {Vec3f(1e-20f, -3e-20f, 3e-20f), Vec3f(0, -1, 0)},
        {Vec3f(0, 0, 2), Vec3f(0, 0, 1)},
        {Vec3f(0, 0, -1e-30f), Vec3f(0, 0, -1)},
        {Vec3f(3, 0, 4), Vec3f(0.6f, 0, 0.8f)},
    };
    for (const auto& c : cases) {
        const Vec3f n = ox::tovra::usableNormal(c.in);
        EXPECT_FLOAT_EQ(n.x, c.out.x);
        EXPECT_FLOAT_EQ(n.y, c.out.y);
        EXPECT_FLOAT_EQ(n.z, c.out.z);
    }
}

TEST(MaterialShading, ConnectedNormalInputRebuildsTheFrame)
{
    NodeScope n("lambert");
    NodeScope vec("scalarToVector");
    NodeScope uvs("defaultUVs");
    vec.node.createInput(String("uvCoord"), sdk::AttrType::Vec2);
    ASSERT_TRUE(uvs.out("uv0").connect(vec.in("uvCoord")));
    ASSERT_TRUE(vec.out("outVec3").connect(n.in("normal")));
    Material m(n.node);
    m.parseNode(n.node);
    ASSERT_TRUE(m.uvNode);

    const struct {
        Vec3f value;
        Vec3f normal;
    } cases[] = {
        {Vec3f(0, 0, 0), Vec3f(1, 0, 0)},
        {Vec3f(1e-20f, -3e-20f, 3e-20f), Vec3f(0, -1, 0)},
        {Vec3f(0, 0, 2), Vec3f(0, 0, 1)},
    };
    const Lanes8 eta = Lanes8::splat(1.0f);
    // The Material was parsed once, before these values are set, so each round shows that the
    // connected input is evaluated during shading and not stored by parseNode.
    for (const auto& c : cases) {
        vec.in("x").set(double(c.value.x));
        vec.in("y").set(double(c.value.y));
        vec.in("z").set(double(c.value.z));
        ASSERT_TRUE(vec.prep());
        ShadingRecord r;
        EvaluateContext ctx;
        prepareRecord(r, &ctx, nullptr, 1.0f);
        // skipBend: only the frame is rebuilt.
        const Vec3f wo = unit(c.normal.x + 0.3f, c.normal.y + 0.2f, c.normal.z + 0.1f);
        // wo leans towards the expected normal and keeps a positive z. For (0, -1, 0) it is (0.3,
        // -0.8, 0.1) before scaling, above both surfaces, so the call succeeds without a bend.
        EXPECT_TRUE(m.beginShading(r, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 1));
        EXPECT_FLOAT_EQ(r.frame.normal.x, c.normal.x);
        EXPECT_FLOAT_EQ(r.frame.normal.y, c.normal.y);
        EXPECT_FLOAT_EQ(r.frame.normal.z, c.normal.z);
        EXPECT_NEAR(ox::math::dot(r.frame.normal, r.frame.tangent), 0.0f, 1e-6f);
        EXPECT_TRUE(ctx.isForNormal());
    }

    // Without detail weight the normal input is not read.
    ShadingRecord r;
    EvaluateContext ctx;
    prepareRecord(r, &ctx, nullptr, 0.0f);
    ASSERT_TRUE(m.beginShading(r, nullptr, Vec3f(0, 0, 1), Vec3f(0, 0, 1), &eta, nullptr, 0, 1));
    EXPECT_EQ(r.frame.normal.z, 1.0f);
}

// ---- passThrough, opacity, localDirectionD --------------------------------------

TEST(MaterialPassThrough, ModesAndOpacity)
{
    NodeScope n("lambert");
    // The two ints are only addresses to tell apart: passThrough hands back one of the pointers it
    // was given, and their values are not checked.
    int preferred = 0;
    int fallback = 0;
    Lanes8 w = Lanes8::splat(5.0f);
    double dist = 3.0;

    n.in("opacity").set(100.0);
    Material opaque(n.node);
    opaque.parseNode(n.node);
    EXPECT_EQ(opaque.passThrough(w, nullptr, dist, nullptr, Vec3f(), nullptr, nullptr, nullptr, &fallback,
                                 &preferred, nullptr, 1.0f),
              nullptr);
    // The weight started at 5 and the distance at 3, so a blocked ray must have both outputs
    // cleared, not merely return null.
    EXPECT_EQ(w[3], 0.0f);
    EXPECT_EQ(dist, 0.0);
    EXPECT_EQ(opaque.passThrough(w, nullptr, dist, nullptr, Vec3f(), nullptr, nullptr, nullptr, &fallback,
                                 &preferred, nullptr, -1.0f),
              nullptr);

    n.in("opacity").set(25.0);
    Material cut(n.node);
    cut.parseNode(n.node);
    dist = 3.0;
    // A negative mode lets the ray through the uncovered share, 1 - 0.25 = 0.75 in all eight
    // lanes. The preferred pointer is returned when there is one, the fallback otherwise.
    EXPECT_EQ(cut.passThrough(w, nullptr, dist, nullptr, Vec3f(), nullptr, nullptr, nullptr, &fallback,
                              &preferred, nullptr, -1.0f),
              &preferred);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(w[k], 0.75f);
    EXPECT_EQ(dist, 0.0);
    EXPECT_EQ(cut.passThrough(w, nullptr, dist, nullptr, Vec3f(), nullptr, nullptr, nullptr, &fallback, nullptr,
                              nullptr, -1.0f),
              &fallback);
    // A NaN mode blocks.
    EXPECT_EQ(cut.passThrough(w, nullptr, dist, nullptr, Vec3f(), nullptr, nullptr, nullptr, &fallback, nullptr,
                              nullptr, std::numeric_limits<float>::quiet_NaN()),
              nullptr);

    Lanes8 tint = Lanes8::splat(3.0f);
    EvaluateContext ctx;
    EXPECT_FLOAT_EQ(cut.opacity(tint, 1.0f, &ctx, nullptr, nullptr, nullptr, 0), 0.25f);
    // The tint is overwritten with -1 although the function's answer is the returned 0.25, so
    // callers must not treat the tint as a colour here.
    EXPECT_EQ(tint[0], -1.0f);

    // Connected opacity evaluated in a context of its own.
    NodeScope number("number");
    number.in("value").set(0.4);
    ASSERT_TRUE(number.prep());
    ASSERT_TRUE(number.out("outValue").connect(n.in("opacity")));
    Material connected(n.node);
    connected.parseNode(n.node);
    EXPECT_EQ(connected.passThrough(w, nullptr, dist, nullptr, Vec3f(), nullptr, nullptr, nullptr, &fallback,
                                    nullptr, nullptr, -1.0f),
              &fallback);
    EXPECT_FLOAT_EQ(w[0], 0.6f);

    tint = Lanes8::splat(3.0f);
    EXPECT_FLOAT_EQ(connected.opacity(tint, 1.0f, &ctx, nullptr, nullptr, nullptr, 0), 0.4f);
    EXPECT_EQ(tint[0], -1.0f);
    EXPECT_TRUE(ctx.isForScalar());
}

TEST(MaterialLocalDirection, SideAndThresholdTests)
{
    NodeScope n("lambert");
    Material m(n.node);
    m.parseNode(n.node);
    ShadingRecord r;
    r.frame = ShadingFrame{};
    Vec3d out;
    const Vec3d up(0, 0, 1);

    // Both sides are allowed, so only the threshold on the local z can reject these directions; a
    // zero vector fails it too.
    m.lobeSides = ox::tovra::kReflectSide | ox::tovra::kTransmitSide;
    // z' = 5e-7: neither side.
    EXPECT_FALSE(m.localDirectionD(out, Vec3d(1, 0, 5e-7), up, r));
    EXPECT_FALSE(m.localDirectionD(out, Vec3d(0, 0, 0), up, r));

    m.lobeSides = ox::tovra::kReflectSide;
    EXPECT_TRUE(m.localDirectionD(out, Vec3d(0, 0.6, 0.8), up, r));
    EXPECT_NEAR(out.y, 0.6, 1e-12);
    EXPECT_FALSE(m.localDirectionD(out, Vec3d(0, 0.6, -0.8), up, r)) << "no transmit side";
    // The direction is above the shading frame, z = 0.8, but its dot product with the flipped
    // geometric normal is -0.8. Both normals must agree on the side, or the lobe is refused.
    EXPECT_FALSE(m.localDirectionD(out, Vec3d(0, 0.6, 0.8), Vec3d(0, 0, -1), r)) << "other geometric side";

    m.lobeSides = ox::tovra::kTransmitSide;
    EXPECT_FALSE(m.localDirectionD(out, Vec3d(0, 0.6, 0.8), up, r));
    EXPECT_TRUE(m.localDirectionD(out, Vec3d(0, 0.6, -0.8), up, r));
    // The mirrored case: below the shading frame, yet 0.8 on the positive side of the geometric
    // normal, so it does not count as transmission.
    EXPECT_FALSE(m.localDirectionD(out, Vec3d(0, 0.6, -0.8), Vec3d(0, 0, -1), r)) << "other geometric side";
}

// ---- bounded records ----------------------------------------------------------

TEST(MaterialRecords, EvaluationListsRefuseEntriesPastTheirRoom)
{
    EvaluationList list;
    ShadingRecord r;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(list.append(EvaluationEntry{float(i), Lanes8::splat(1.0f), &r, 0.0f}), i < 16);
    EXPECT_EQ(list.count, 16u);
    EXPECT_EQ(list.refused, 4u);
    // Slot 15 still holds the sixteenth entry, so the four refused ones, 16 to 19, were counted
    // without overwriting anything.
    EXPECT_EQ(list.entries[15].pdf, 15.0f);

    EvaluationListD listD;
    for (int i = 0; i < 17; ++i)
        listD.append(EvaluationEntryD{double(i), 0.0, Lanes8{}, Lanes8{}, &r, 0.0f});
    EXPECT_EQ(listD.count, 16u);
    EXPECT_EQ(listD.refused, 1u);

    BsdfSampleD sampleD;
    BsdfSampleEntryD e{};
    e.pdf = 1.0;
    EXPECT_TRUE(sampleD.append(e));
    e.pdf = 2.0;
    EXPECT_FALSE(sampleD.append(e));
    EXPECT_EQ(sampleD.count, 1u);
    EXPECT_EQ(sampleD.refused, 1u);
    // Room for a single entry: the first one stays and the later pdf of 2 is dropped, not swapped
    // in.
    EXPECT_EQ(sampleD.entry.pdf, 1.0);
}

TEST(MaterialRecords, BaseOperationsGiveTheirNeutralAnswers)
{
    NodeScope n("lambert");
    Material m(n.node);
    m.parseNode(n.node);
    ShadingRecord r;
    ox::tovra::BsdfSample s;
    // A nonzero start value, so the 0 afterwards proves that the base sample() writes the pdf and
    // reports no sample.
    s.pdf = 3.0f;
    ox::tovra::StandardRandomManager random(1, 2);
    m.sample(s, random, r);
    EXPECT_EQ(s.pdf, 0.0f);
    Lanes8 lanes{};
    EXPECT_FALSE(m.albedo(lanes, r));
    EXPECT_FALSE(m.interiorMedium(lanes, lanes, r));
    EXPECT_FALSE(m.interiorAbsorption(lanes, nullptr, nullptr));
    EXPECT_FALSE(m.isVolumetric());
    EXPECT_EQ(m.clearFraction(nullptr), 0.0f);
    EXPECT_EQ(m.spareA().x, 0.0f);
    // parseNode has run by now, so parsing alone does not make a material count as prepared.
    EXPECT_FALSE(m.prepared());
}

} // namespace
} // namespace material_test
