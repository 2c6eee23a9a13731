// The orvane solver's auxiliary passes: which pass nodes build which pass
// objects, and what every pass resolves from hand-fed first hits.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include <ox/string.h>

#include <tovra_sdk/handles.h>

#include "engine/orvane/passes.h"

namespace {

using ox::String;
using ox::u32;
using ox::math::Rgbf;
using ox::math::Vec2u;
namespace sdk = ox::tovra_sdk;
namespace cpu = ox::tovra::orvane::cpu;
namespace P = ox::tovra::orvane::cpu::Passes;

// The dynamic type of a pass (typeid of a dereference written in place would
// evaluate the expression inside typeid).
const std::type_info& typeOf(const P::Pass& pass) { return typeid(pass); }

// The label becomes part of the trace, so a failure inside a loop still says which case it came
// from. The channel checks are non-fatal, so one bad colour reports each differing channel, and
// they allow the few units of rounding that EXPECT_FLOAT_EQ tolerates.
void expectRgb(const Rgbf& got, const Rgbf& want, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
}

// ---- Building the pass set from a scene ------------------------------------------

class PassBuild : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests may use the scene and
    // settings without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(scene.loadDefs(String()));
        settings = scene.settings(true);
        ASSERT_TRUE(settings);
    }

    // Creates a pass node and appends it to the settings' extraPasses list. The order of the calls
    // is therefore the scene order that the build tests compare against.
    sdk::Node addPass(const char* type, const char* name)
    {
        sdk::Node pass = scene.createNode(String(type), String(name));
        EXPECT_TRUE(pass) << type;
        sdk::Input list = settings[String("extraPasses")];
        // The new element is a handle to a slot in the list. Assigning the node to it fills that
        // slot; without the assignment the created node would not be listed as an extra pass.
        sdk::Input element = list.appendElement();
        element = pass;
        return pass;
    }

    // Copies the node names into std::string, in list order, so that one vector comparison checks
    // both membership and order by text.
    static std::vector<std::string> names(const std::vector<P::Pass*>& list)
    {
        std::vector<std::string> out;
        for (const P::Pass* p : list)
            out.emplace_back(p->node.name().buf());
        return out;
    }

    // gtest constructs a new fixture for each test, so nodes added by one test do not show up in
    // another.
    sdk::Scene scene;
    sdk::Node settings;
};

// True when the pass is a T or derives from T, and false for a null pointer. Each instantiation is
// a plain function, which lets the case table below store it as a pointer.
template <class T>
bool isA(const P::Pass* p)
{
    return dynamic_cast<const T*>(p) != nullptr;
}

// Adds one node of each type in the table and expects one pass object per row, in the same order,
// with its name, size, image and output path set. It then checks how the passes are shared out
// between the two sublists and found by name.
TEST_F(PassBuild, EveryKnownPassTypeBuildsItsPassInSceneOrder)
{
    struct Case {
        const char* type;
        const char* name;
        bool (*kind)(const P::Pass*);
    };
    // Tangent derives from Normal: the normal pass's exact type is checked below.
    const Case cases[] = {
        {"uvPass", "uv", isA<P::UV>},
        {"shadowPass", "shadow", isA<P::Shadow>},
        {"zPass", "depth", isA<P::Z>},
        {"tangentPass", "tangent", isA<P::Tangent>},
        {"normalPass", "normal", isA<P::Normal>},
        {"materialPass", "material", isA<P::Material>},
        {"objectPass", "object", isA<P::Object>},
        {"albedoPass", "albedo", isA<P::Albedo>},
        {"alphaPass", "alpha", isA<P::Alpha>},
    };
    for (const Case& c : cases)
        addPass(c.type, c.name);
    // These two nodes sit in the list as well but give no pass object. The size check below would
    // count them if they did.
    addPass("falsePass", "false");
    addPass("beautyPass", "beauty");

    cpu::PassSet set;
    cpu::buildPasses(set, scene, Vec2u(5, 3));
    // Fatal on purpose: the loop and the fixed indices below would read past the end of a shorter
    // list.
    ASSERT_EQ(set.passes.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].type);
        const P::Pass* p = set.passes[i];
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->node.name().buf(), cases[i].name);
        EXPECT_TRUE(cases[i].kind(p));
        EXPECT_EQ(p->size.x, 5u);
        EXPECT_EQ(p->size.y, 3u);
        EXPECT_EQ(p->rgb.width, 5u);
        EXPECT_EQ(p->rgb.height, 3u);
        EXPECT_EQ(p->outputPath, scene.outputPath(p->node));
    }
    // Index 4 is the normal row. isA<P::Normal> would also accept a Tangent there, so the exact
    // dynamic type is compared.
    EXPECT_EQ(typeOf(*set.passes[4]), typeid(P::Normal)) << "a normal pass is not a tangent pass";
    // The shadow pass goes into its own list and the other eight into surfacePasses, still in
    // scene order. The split fits the way they are fed: surface passes take first-hit records, the
    // shadow pass takes light sums.
    EXPECT_EQ(names(set.shadowPasses), (std::vector<std::string>{"shadow"}));
    EXPECT_EQ(names(set.surfacePasses), (std::vector<std::string>{"uv", "depth", "tangent", "normal", "material",
                                                                   "object", "albedo", "alpha"}));
    // The lookup returns the same object that the set holds, here row 7 of the table. Names of
    // nodes that built no pass give null, although the nodes exist in the scene.
    EXPECT_EQ(set.findPass(String("albedo")), set.passes[7]);
    EXPECT_EQ(set.findPass(String("false")), nullptr);
    EXPECT_EQ(set.findPass(String("beauty")), nullptr);
}

TEST_F(PassBuild, OnlyAFalsePassBuildsNothing)
{
    addPass("falsePass", "false");
    cpu::PassSet set;
    cpu::buildPasses(set, scene, Vec2u(4, 4));
    EXPECT_TRUE(set.passes.empty());
    EXPECT_TRUE(set.surfacePasses.empty());
    EXPECT_TRUE(set.shadowPasses.empty());
}

// Each type here matches two pass types, and in each row the expected winner is the base listed
// second. The order of the bases thus cannot be what decides: depth wins over normal, tangent over
// albedo, and uv and alpha over shadow.
TEST_F(PassBuild, ATypeOfSeveralPassTypesBuildsTheFirstInTestOrder)
{
    ASSERT_TRUE(scene.parseDefs(String(R"({
        "normalAndDepth": {"bases": ["normalPass", "zPass"]},
        "albedoAndTangent": {"bases": ["albedoPass", "tangentPass"]},
        "shadowAndUv": {"bases": ["shadowPass", "uvPass"]},
        "alphaAndShadow": {"bases": ["shadowPass", "alphaPass"]}
    })")));
    addPass("normalAndDepth", "a");
    addPass("albedoAndTangent", "b");
    addPass("shadowAndUv", "c");
    addPass("alphaAndShadow", "d");
    cpu::PassSet set;
    cpu::buildPasses(set, scene, Vec2u(2, 2));
    ASSERT_EQ(set.passes.size(), 4u);
    EXPECT_EQ(typeOf(*set.passes[0]), typeid(P::Z));
    EXPECT_EQ(typeOf(*set.passes[1]), typeid(P::Tangent));
    EXPECT_EQ(typeOf(*set.passes[2]), typeid(P::UV));
    EXPECT_EQ(typeOf(*set.passes[3]), typeid(P::Alpha));
    // Two of the nodes also derive from shadowPass, yet the sublist follows the object that was
    // built, not the other types the node matches.
    EXPECT_TRUE(set.shadowPasses.empty());
}

// Builds the same set twice at different sizes. The second build must replace the passes, not
// append to them, and must start from cleared sums.
TEST_F(PassBuild, ASecondPreparationLeavesOnePassPerNodeAtTheNewSize)
{
    addPass("zPass", "depth");
    addPass("shadowPass", "shadow");
    addPass("albedoPass", "albedo");
    cpu::PassSet set;
    cpu::buildPasses(set, scene, Vec2u(8, 6));
    // Sums of the first build must not survive the rebuild.
    cpu::FirstHitRecord hit;
    // The record keeps its default position, pixel (0, 0), which is the element read back at the
    // end.
    hit.albedo = Rgbf(1, 1, 1);
    for (P::Pass* p : set.surfacePasses)
        p->addSample(hit);
    EXPECT_TRUE(cpu::buildPasses(set, scene, Vec2u(3, 2)));
    // Three nodes give three passes; a build that appended would leave six.
    ASSERT_EQ(set.passes.size(), 3u);
    EXPECT_EQ(set.surfacePasses.size(), 2u);
    EXPECT_EQ(set.shadowPasses.size(), 1u);
    for (const P::Pass* p : set.passes) {
        EXPECT_EQ(p->size.x, 3u);
        EXPECT_EQ(p->size.y, 2u);
        EXPECT_EQ(p->rgb.width, 3u);
        EXPECT_EQ(p->rgb.height, 2u);
    }
    const auto* albedo = dynamic_cast<const P::Albedo*>(set.findPass(String("albedo")));
    ASSERT_NE(albedo, nullptr);
    EXPECT_EQ(albedo->image.width, 3u);
    EXPECT_EQ(albedo->image.height, 2u);
    // Read as one sample, so the white added before the rebuild would show as (1, 1, 1) had it
    // survived.
    expectRgb(albedo->resolvePixel(0, 1), Rgbf(0, 0, 0), "fresh sums");
}

// Passes whose buffers cannot be had are reported, so a render does not go on
// to write black pass images.
TEST_F(PassBuild, AFailedAllocationIsReported)
{
    addPass("zPass", "depth");
    addPass("albedoPass", "albedo");
    cpu::PassSet set;
    // 65536 x 65536 is 2^32, which wraps to 0 in a 32-bit product, so the size has to be refused
    // without relying on such a product.
    EXPECT_FALSE(cpu::buildPasses(set, scene, Vec2u(0x10000, 0x10000))); // more pixels than one image holds
    // The passes stay in the set although their buffers failed. A caller has to look at the return
    // value, since the number of passes does not tell.
    EXPECT_EQ(set.passes.size(), 2u);
    // A failed build does not spoil the set: the same object can be built again at a size that
    // fits.
    EXPECT_TRUE(cpu::buildPasses(set, scene, Vec2u(4, 4)));
}

// Building from an empty scene handle clears what an earlier build left, so passes of the previous
// scene do not linger. Clearing a set that is already empty is allowed too.
TEST_F(PassBuild, AnEmptySceneHandleEmptiesTheSet)
{
    addPass("uvPass", "uv");
    cpu::PassSet set;
    cpu::buildPasses(set, scene, Vec2u(2, 2));
    ASSERT_EQ(set.passes.size(), 1u);
    cpu::buildPasses(set, sdk::Scene(), Vec2u(2, 2));
    EXPECT_TRUE(set.passes.empty());
    EXPECT_TRUE(set.surfacePasses.empty());
    set.clearPasses();
    EXPECT_TRUE(set.empty());
}

// ---- Resolving hand-fed samples ---------------------------------------------------

// One pass of every class, sized w x h.
std::vector<std::unique_ptr<P::Pass>> everyPass(u32 w, u32 h)
{
    std::vector<std::unique_ptr<P::Pass>> out;
    out.emplace_back(new P::Alpha);
    out.emplace_back(new P::UV);
    out.emplace_back(new P::Z);
    out.emplace_back(new P::Material);
    out.emplace_back(new P::Object);
    out.emplace_back(new P::Albedo);
    out.emplace_back(new P::Shadow);
    out.emplace_back(new P::Normal);
    out.emplace_back(new P::Tangent);
    // The node is an empty handle, since resolving needs just the buffers. Buffers and worker
    // ranges must both be ready before samples arrive; the depth pass keeps one range per worker.
    for (auto& p : out) {
        EXPECT_TRUE(p->init(sdk::Node(), String("x.exr"), Vec2u(w, h)));
        p->prepareWorkers(2);
    }
    return out;
}

// Feeds one hit to element 4 of a 3 x 2 image and reads element 0 with a sample count of 0. Depth
// then gives white, shadow gives blue as its mark for no samples, and the rest give black, normals
// included, although a zero vector with a sample would be mid grey.
TEST(PassResolve, PixelsWithoutSamplesAreBlackExceptDepthAndShadow)
{
    auto passes = everyPass(3, 2);
    ox::tovra::ShadingFrame frame;
    cpu::FirstHitRecord hit;
    hit.frame = &frame;
    hit.depth = 4;
    hit.uv = ox::math::Vec2f(0.5f, 0.5f);
    hit.materialColor = hit.objectColor = hit.albedo = Rgbf(0.5f, 0.5f, 0.5f);
    hit.x = 1;
    hit.y = 1; // element 4; element 0 stays untouched
    for (auto& p : passes) {
        p->addSample(hit);
        p->mergeWorkers();
        const Rgbf c = p->resolvePixel(0, 0);
        const char* name = typeOf(*p).name();
        if (dynamic_cast<P::Z*>(p.get()))
            expectRgb(c, Rgbf(1, 1, 1), name);
        else if (dynamic_cast<P::Shadow*>(p.get()))
            expectRgb(c, Rgbf(0, 0, 1), name);
        else
            expectRgb(c, Rgbf(0, 0, 0), name);
        // Elements outside the buffer are black, whatever the pass.
        expectRgb(p->resolvePixel(6, 1), Rgbf(0, 0, 0), name);
    }
}

// Sends records just outside a 2 x 2 image, in x and then in y, and checks that no element
// changed.
TEST(PassResolve, SamplesOutsideTheBufferAreIgnored)
{
    auto passes = everyPass(2, 2);
    ox::tovra::ShadingFrame frame;
    cpu::FirstHitRecord hit;
    hit.frame = &frame;
    hit.albedo = Rgbf(1, 1, 1);
    for (u32 k = 0; k < 2; ++k) {
        // The first record is (2, 0), whose linear index 0 x 2 + 2 = 2 is a valid element, the
        // pixel (0, 1). A check on the index alone would let it through, so each coordinate has to
        // be tested against the size.
        hit.x = k == 0 ? 2 : 0;
        hit.y = k == 0 ? 0 : 2;
        for (auto& p : passes)
            p->addSample(hit);
    }
    P::Shadow* shadow = nullptr;
    // The pointer is reset by each failed cast, so it ends up null if the list holds no shadow
    // pass; the assertion below catches that.
    for (auto& p : passes)
        if ((shadow = dynamic_cast<P::Shadow*>(p.get())) != nullptr)
            break;
    ASSERT_NE(shadow, nullptr);
    // The shadow pass is fed through add, not addSample, so its bounds check needs a call of its
    // own.
    shadow->add(5, 5, 1, 1, true);
    // With one sample and nothing added, every element reads as empty sums.
    for (auto& p : passes) {
        p->mergeWorkers();
        // Black is the empty result of the passes not named below. The Normal branch also takes
        // the tangent pass, which derives from it.
        Rgbf want(0.0f);
        if (dynamic_cast<P::Z*>(p.get()) || dynamic_cast<P::Shadow*>(p.get()))
            want = Rgbf(1.0f); // no hit; no light and nothing shadowed
        else if (dynamic_cast<P::Normal*>(p.get()))
            want = Rgbf(0.5f); // the zero vector
        for (u32 e = 0; e < 4; ++e)
            expectRgb(p->resolvePixel(e, 1), want, typeOf(*p).name());
    }
}

// Runs the same checks on three passes that differ just in the record field they sum. The member
// pointer picks that field, and the captureless lambdas convert to the function pointer that makes
// the pass.
TEST(PassResolve, MeanColoursOfMaterialObjectAndAlbedo)
{
    struct Kind {
        const char* name;
        P::Pass* (*make)();
        Rgbf cpu::FirstHitRecord::*field;
    };
    const Kind kinds[] = {
        {"material", [] { return static_cast<P::Pass*>(new P::Material); }, &cpu::FirstHitRecord::materialColor},
        {"object", [] { return static_cast<P::Pass*>(new P::Object); }, &cpu::FirstHitRecord::objectColor},
        {"albedo", [] { return static_cast<P::Pass*>(new P::Albedo); }, &cpu::FirstHitRecord::albedo},
    };
    // Two hits of (x=2, y=1) in a 4 x 3 image (element 6).
    const Rgbf a(0.2f, 0.8f, 3.0f);
    // Blue goes outside [0, 1] both ways to show that sums are kept unclamped: (3 - 1) / 2 = 1 and
    // (3 - 1) / 4 = 0.5. Clamping each sample first would give 0.5 and 0.25.
    const Rgbf b(0.4f, 0.6f, -1.0f);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<P::Pass> p(k.make());
        ASSERT_TRUE(p->init(sdk::Node(), String(), Vec2u(4, 3)));
        cpu::FirstHitRecord hit;
        hit.x = 2;
        hit.y = 1;
        // The other colours carry a value that would show if the wrong one were added.
        hit.materialColor = hit.objectColor = hit.albedo = Rgbf(9, 9, 9);
        hit.*k.field = a;
        p->addSample(hit);
        hit.*k.field = b;
        p->addSample(hit);
        // Two samples: the mean, channels clamped to [0, 1].
        expectRgb(p->resolvePixel(6, 2), Rgbf(0.3f, 0.7f, 1.0f), "two samples");
        // Four samples (two missed): the sum over four.
        expectRgb(p->resolvePixel(6, 4), Rgbf(0.15f, 0.35f, 0.5f), "four samples");
        // Element 5 is (1, 1), the pixel left of the one that was fed; it shows that a hit stays
        // in its own element.
        expectRgb(p->resolvePixel(5, 4), Rgbf(0, 0, 0), "neighbour");
    }
}

// The three hits sum to u = 1.5 and v = 2.1, and alpha counts 3. Dividing by the caller's sample
// count gives the rows below: with 4 samples, 0.375, 0.525 and a coverage of 0.75. A count of 0
// gives black instead of a division by zero.
TEST(PassResolve, UvMeanAndAlphaCoverage)
{
    P::UV uv;
    P::Alpha alpha;
    ASSERT_TRUE(uv.init(sdk::Node(), String(), Vec2u(3, 3)));
    ASSERT_TRUE(alpha.init(sdk::Node(), String(), Vec2u(3, 3)));
    cpu::FirstHitRecord hit;
    hit.x = 0;
    hit.y = 2; // element 6
    const float us[] = {0.2f, 0.4f, 0.9f};
    const float vs[] = {0.4f, 0.8f, 0.9f};
    for (int i = 0; i < 3; ++i) {
        hit.uv = ox::math::Vec2f(us[i], vs[i]);
        uv.addSample(hit);
        alpha.addSample(hit);
    }
    struct Case {
        u32 samples;
        Rgbf uv, alpha;
    };
    const Case cases[] = {
        {3, Rgbf(0.5f, 0.7f, 0.0f), Rgbf(1.0f)},
        {4, Rgbf(0.375f, 0.525f, 0.0f), Rgbf(0.75f)},
        {1, Rgbf(1.0f, 1.0f, 0.0f), Rgbf(1.0f)}, // clamped
        {0, Rgbf(0.0f), Rgbf(0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        expectRgb(uv.resolvePixel(6, c.samples), c.uv, "uv");
        expectRgb(alpha.resolvePixel(6, c.samples), c.alpha, "alpha");
    }
}

// A half float holds whole numbers exactly up to 2048, and 2048 + 1 rounds back to 2048. A counter
// of that type would stall there, so 3000 hits check that the stored count is wider.
TEST(PassResolve, AlphaCountKeepsGrowingPastWhereAHalfFloatStops)
{
    P::Alpha alpha;
    ASSERT_TRUE(alpha.init(sdk::Node(), String(), Vec2u(1, 1)));
    cpu::FirstHitRecord hit;
    for (int i = 0; i < 3000; ++i)
        alpha.addSample(hit);
    EXPECT_EQ(alpha.image.pixels[0], 3000.0f);
    expectRgb(alpha.resolvePixel(0, 4000), Rgbf(0.75f), "3,000 hits of 4,000");
}

// The mean direction n is shown as 0.5 + 0.5 n per channel. For example, the mean of x and y is
// (0.5, 0.5, 0), which gives (0.75, 0.75, 0.5). Channels that leave [0, 1] are clamped, and NaN
// must come out as 0.
TEST(PassResolve, NormalAndTangentAreRunningMeansMappedToColour)
{
    struct Case {
        const char* name;
        std::vector<ox::math::Vec3f> directions;
        Rgbf colour;
    };
    const Case cases[] = {
        {"up", {{0, 0, 1}}, Rgbf(0.5f, 0.5f, 1.0f)},
        {"down x", {{-1, 0, 0}}, Rgbf(0.0f, 0.5f, 0.5f)},
        {"mean of two", {{1, 0, 0}, {0, 1, 0}}, Rgbf(0.75f, 0.75f, 0.5f)},
        {"mean of four", {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}}, Rgbf(0.75f, 0.5f, 0.5f)},
        {"out of range and NaN", {{3, -3, std::numeric_limits<float>::quiet_NaN()}}, Rgbf(1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P::Normal normal;
        P::Tangent tangent;
        ASSERT_TRUE(normal.init(sdk::Node(), String(), Vec2u(2, 2)));
        ASSERT_TRUE(tangent.init(sdk::Node(), String(), Vec2u(2, 2)));
        cpu::FirstHitRecord hit;
        hit.x = 1;
        hit.y = 1; // element 3
        u32 k = 0;
        for (const auto& d : c.directions) {
            ox::tovra::ShadingFrame nf;
            nf.normal = d;
            // The vector that the pass should not read holds 0.25, which would map to 0.625, so
            // mixing up normal and tangent fails the comparison.
            nf.tangent = ox::math::Vec3f(0.25f, 0.25f, 0.25f);
            ox::tovra::ShadingFrame tf;
            tf.tangent = d;
            tf.normal = ox::math::Vec3f(0.25f, 0.25f, 0.25f);
            // A running mean needs the number of earlier samples to weigh the new one, so this
            // counts from 0. Both passes get the same value, and after the loop k is the total
            // passed to resolvePixel.
            hit.sampleCount = k++;
            // The frames live for one iteration of the loop, so the pointer is set again before
            // each addSample.
            hit.frame = &nf;
            normal.addSample(hit);
            hit.frame = &tf;
            tangent.addSample(hit);
        }
        expectRgb(normal.resolvePixel(3, k), c.colour, "normal");
        expectRgb(tangent.resolvePixel(3, k), c.colour, "tangent");
    }
    // A record without a frame adds nothing.
    P::Normal normal;
    ASSERT_TRUE(normal.init(sdk::Node(), String(), Vec2u(1, 1)));
    // The frame pointer is null by default, so the pass has to check it. The stored zero vector
    // then resolves to mid grey.
    normal.addSample(cpu::FirstHitRecord{});
    expectRgb(normal.resolvePixel(0, 1), Rgbf(0.5f), "no frame");
}

// Follows depth from the ranges kept per worker, through the merge, to the grey value, and then
// checks that preparing the workers again resets the ranges.
TEST(PassResolve, DepthIsNormalisedOverTheImageRangeOfAllWorkers)
{
    P::Z z;
    ASSERT_TRUE(z.init(sdk::Node(), String(), Vec2u(4, 1)));
    z.prepareWorkers(2);
    struct Hit {
        u32 x;
        float depth;
        u32 worker;
    };
    // Pixel 0: depth 2 (worker 0); pixel 1: 6 and 6 (worker 1); pixel 2: 4
    // once; pixel 3: nothing.
    const Hit hits[] = {{0, 2, 0}, {1, 6, 1}, {1, 6, 1}, {2, 4, 0}};
    for (const Hit& h : hits) {
        cpu::FirstHitRecord r;
        r.x = h.x;
        r.depth = h.depth;
        r.workerIndex = h.worker;
        z.addSample(r);
    }
    // Worker 0 saw depths 2 and 4 and worker 1 saw just 6, so neither range alone covers the
    // image.
    EXPECT_FLOAT_EQ(z.ranges[0].minimum, 2.0f);
    EXPECT_FLOAT_EQ(z.ranges[0].maximum, 4.0f);
    EXPECT_FLOAT_EQ(z.ranges[1].minimum, 6.0f);
    EXPECT_FLOAT_EQ(z.ranges[1].maximum, 6.0f);
    // Joins the worker ranges into 2 to 6. This has to come before resolving, which places each
    // mean depth within the joined range.
    z.mergeWorkers();
    EXPECT_FLOAT_EQ(z.minimum, 2.0f);
    EXPECT_FLOAT_EQ(z.maximum, 6.0f);
    struct Case {
        u32 pixel, samples;
        float grey;
    };
    // With t the mean depth's place in the range and c = hits / samples, capped at 1, the grey is
    // 1 - c + c t. Pixel 2 has depth 4, so t = (4 - 2) / (6 - 2) = 0.5; with 4 samples c = 0.25
    // and the grey is 0.75 + 0.125 = 0.875.
    const Case cases[] = {
        {0, 1, 0.0f},  // nearest, full coverage
        {1, 2, 1.0f},  // farthest
        {2, 2, 0.75f}, // t = 0.5 on half the samples: 0.5 + 0.5 x 0.5
        {2, 4, 0.875f},
        {3, 3, 1.0f}, // no hit: white
        {1, 1, 1.0f}, // more hits than samples count as full coverage
        {2, 0, 0.5f}, // hits without samples likewise, never NaN
    };
    for (const Case& c : cases) {
        // Packs both numbers into one label: pixel 2 with 4 samples reads 204.
        SCOPED_TRACE(c.pixel * 100 + c.samples);
        expectRgb(z.resolvePixel(c.pixel, c.samples), Rgbf(c.grey), "depth");
    }

    // A new render starts with fresh ranges for its worker count.
    z.prepareWorkers(3);
    ASSERT_EQ(z.ranges.size(), 3u);
    for (const auto& r : z.ranges) {
        // The start values are an inverted range, a huge minimum and a zero maximum, so the first
        // positive depth replaces both.
        EXPECT_EQ(r.minimum, 3.4028235e38f);
        EXPECT_EQ(r.maximum, 0.0f);
    }
    EXPECT_EQ(z.minimum, 3.4028235e38f);
    EXPECT_EQ(z.maximum, 0.0f);
    // A worker index the pass was not prepared for adds its depth but no range.
    cpu::FirstHitRecord r;
    r.x = 3;
    r.depth = 50;
    // Three workers were prepared, so index 7 has no range to write to. The depth of 50 must stay
    // out of the merged range, which then holds just the 10 from worker 2.
    r.workerIndex = 7;
    z.addSample(r);
    r.depth = 10;
    r.workerIndex = 2;
    z.addSample(r);
    z.mergeWorkers();
    EXPECT_FLOAT_EQ(z.minimum, 10.0f);
    EXPECT_FLOAT_EQ(z.maximum, 10.0f);
}

// A single hit makes minimum and maximum equal, so the range has zero width. The other three
// workers saw nothing, and their untouched start values must not disturb the merge.
TEST(PassResolve, DepthOfASingleHitInTheImage)
{
    P::Z z;
    ASSERT_TRUE(z.init(sdk::Node(), String(), Vec2u(3, 3)));
    z.prepareWorkers(4);
    cpu::FirstHitRecord r;
    r.x = 1;
    r.y = 1;
    r.depth = 5;
    r.workerIndex = 3;
    z.addSample(r);
    z.mergeWorkers();
    // t = 0 / 0 counts as 0: the pixel is 1 - 1/c.
    expectRgb(z.resolvePixel(4, 4), Rgbf(0.75f), "one hit of four");
    expectRgb(z.resolvePixel(4, 1), Rgbf(0.0f), "one hit of one");
}

// With L and V the sums of light and visible light, and c the share of samples that added light,
// capped at 1, the result is 1 - c + c V / L. One entry of (10, 5) in 2 samples gives 0.5 + 0.5 x
// 0.5 = 0.75. Cases without a usable ratio get fixed colours: white when both sums are 0, red for
// visible light without any light, blue for no samples.
TEST(PassResolve, ShadowRatio)
{
    // One call of Shadow::add. The flag says whether the visible part is to be added; the fully
    // shadowed cases pass false and add light alone.
    struct Add {
        float light, visible;
        bool addVisible;
    };
    struct Case {
        const char* name;
        std::vector<Add> adds;
        u32 samples;
        Rgbf colour;
    };
    const Case cases[] = {
        {"half visible, all samples lit", {{6, 3, true}, {4, 2, true}}, 2, Rgbf(0.5f)},
        {"half visible, half the samples lit", {{10, 5, true}}, 2, Rgbf(0.75f)},
        {"fully shadowed", {{10, 0, false}}, 1, Rgbf(0.0f)},
        {"fully visible", {{3, 3, true}, {1, 1, true}}, 2, Rgbf(1.0f)},
        {"no light, nothing shadowed", {{0, 0, true}}, 1, Rgbf(1.0f)},
        {"no light but a visible sum", {{0, 1e-6f, true}}, 1, Rgbf(1.0f, 0.0f, 0.0f)},
        {"more light samples than samples", {{1, 0, false}, {1, 0, false}, {1, 0, false}}, 1, Rgbf(0.0f)},
        {"no samples", {{1, 1, true}}, 0, Rgbf(0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P::Shadow shadow;
        ASSERT_TRUE(shadow.init(sdk::Node(), String(), Vec2u(3, 2)));
        // Pixel (2, 1) of a 3 x 2 image is element 5, the one resolved below.
        for (const Add& a : c.adds)
            shadow.add(2, 1, a.light, a.visible, a.addVisible);
        // Camera hits do not feed the shadow pass.
        cpu::FirstHitRecord hit;
        hit.x = 2;
        hit.y = 1;
        shadow.addSample(hit);
        expectRgb(shadow.resolvePixel(5, c.samples), c.colour, "shadow");
    }
}

// Resolves a whole depth image on a pool of three threads. The odd size, 17 x 9, does not divide
// evenly among them, so skipped or repeated pixels at the seams would show.
TEST(PassResolve, ResolvePassWritesEveryPixelWithItsSampleCount)
{
    ox::tovra::ThreadPool<ox::tovra::ThreadRegion> pool;
    ASSERT_TRUE(pool.start(3, false));
    const u32 w = 17, h = 9;
    P::Z z;
    ASSERT_TRUE(z.init(sdk::Node(), String(), Vec2u(w, h)));
    // The records keep the default worker index, so one range is enough; the pool's threads
    // resolve the image and add no samples.
    z.prepareWorkers(1);
    ox::tovra::ImageU32 counts;
    ASSERT_TRUE(counts.create(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // Two samples for each pixel match the two hits added below, so a hit pixel has full
            // coverage and its grey is just its place in the depth range.
            counts.at(x, y) = 2;
            if ((x + y) % 3 == 0)
                continue; // no hit: white
            cpu::FirstHitRecord r;
            r.x = x;
            r.y = y;
            r.depth = float(x);
            z.addSample(r);
            z.addSample(r);
        }
    ox::tovra::ImageRgb out;
    ASSERT_TRUE(out.create(w, h));
    // The merge happens inside: no explicit mergeWorkers here.
    ASSERT_TRUE(cpu::resolvePass(z, pool, out, counts));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // The depth equals x, and columns 0 and 16 both contain hits, so the merged range is 0
            // to 16. Pixel (4, 0), for instance, must read 4 / 16 = 0.25.
            const float want = (x + y) % 3 == 0 ? 1.0f : float(x) / float(w - 1);
            ASSERT_FLOAT_EQ(out.at(x, y).r, want) << x << "," << y;
        }
    ox::tovra::ImageRgb wrong;
    // One row too many: an output whose size differs from the pass has to be refused, not partly
    // filled.
    ASSERT_TRUE(wrong.create(w, h + 1));
    EXPECT_FALSE(cpu::resolvePass(z, pool, wrong, counts));
}

} // namespace
