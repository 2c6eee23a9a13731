// The blend material: flattening a node's list into entries (opacity chains,
// nested blends, the messages of skipped elements, the entry bound), the
// mixing weights, the record layout of prepare, and the shading operations
// forwarded to Lambert sub-materials, with sampling and evaluation checked
// against each other.

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "log_capture_support.h"
#include "material_test_support.h"
#include "scripted_random_support.h"

#include "engine/materials/blend.h"
#include "engine/materials/lambert.h"
#include "engine/runtime/assertion.h"
#include "engine/sampling/random_manager.h"
#include "engine/scene/engine_scene.h"

namespace material_test {
namespace {

using log_capture::LogCapture;
using ox::u32;
using ox::tovra::BlendEntry;
using ox::tovra::BsdfSample;
using ox::tovra::BsdfSampleD;
using ox::tovra::CollectedMaterial;
using ox::tovra::EvaluateContext;
using ox::tovra::EvaluationEntry;
using ox::tovra::EvaluationList;
using ox::tovra::EvaluationListD;
using ox::tovra::InputList;
using ox::tovra::Material;
using ox::tovra::MaterialComposition;
using ox::tovra::MaterialLambert;
using ox::tovra::NodeMap;
using ox::tovra::ShadingRecord;
using ox::tovra::StandardRandomManager;
using ox::tovra::WavelengthSet;
using random_test::fixedRandom;
using random_test::ScriptedRandom;

// Checks MaterialComposition along two routes. The parsing tests build scene nodes, let
// ParsedBlend flatten them into entries, and read the resulting materials, opacity chains and
// weights. The shading tests use Mix, which fills the entries by hand, prepares the blend and
// constructs its record at the front of a byte block, with the sub-materials' records behind it.
// The order of calls matters on both routes: sub-materials are prepared before the blend, and a
// shading record is begun with an outgoing direction before it is sampled or evaluated.
constexpr float kInvPi = 0.31830987f;

// ---- scene side ------------------------------------------------------------------------

// Appends an element (material, opacity percent; a negative opacity leaves
// the default) to a blend node's list.
sdk::Input addElement(NodeScope& blend, const sdk::Node& material, double opacity = -1.0)
{
    sdk::Input element = blend.in("materials").appendElement();
    element.input(String("material")).set(material);
    // Zero is a real opacity and is written to the input; a negative value leaves the input unset,
    // which the parser then reads as 100 percent.
    if (opacity >= 0.0)
        element.input(String("opacity")).set(opacity);
    return element;
}

// Sub-material nodes of a substrate type with a Lambert object each, mapped
// as the render scene maps them.
struct SubMaterials {
    // The objects are constructed but not prepared, so a test that goes on to prepare the blend
    // first calls prepare on each of them.
    explicit SubMaterials(int n)
    {
        for (int i = 0; i < n; ++i) {
            nodes.push_back(std::make_unique<NodeScope>("orenNayar"));
            objects.push_back(std::make_unique<MaterialLambert>(nodes.back()->node));
            map.set(nodes.back()->node, objects.back().get());
        }
    }
    const sdk::Node& node(int i) const { return nodes[size_t(i)]->node; }
    Material* object(int i) const { return objects[size_t(i)].get(); }

    // Declared before the objects, so the nodes are destroyed after the materials built from them.
    // Holding each object through a pointer keeps the addresses given to the map valid while the
    // vectors grow.
    std::vector<std::unique_ptr<NodeScope>> nodes;
    std::vector<std::unique_ptr<MaterialLambert>> objects;
    NodeMap<Material> map;
};

// A blend node over the sub-materials, parsed and prepared.
struct ParsedBlend {
    ParsedBlend() : blend("blendMaterial") {}
    // Builds a fresh material from the node as it stands, so the elements, mixing mode and
    // connections are set up before this call. The returned reference lasts until the next parse
    // or the end of this object.
    MaterialComposition& parse(const NodeMap<Material>& map)
    {
        material = std::make_unique<MaterialComposition>(blend.node);
        EXPECT_TRUE(material->parseNode(map));
        return *material;
    }
    NodeScope blend;
    std::unique_ptr<MaterialComposition> material;
};

// The opacities are percentages as a user enters them, while w0, w1 and total are fractions of 1
// after the mixing rule has been applied. A total below 1 is what makes the blend translucent.
struct MixCase {
    const char* mixing;
    double first, second; // element opacities, percent
    float w0, w1, total;
    bool translucent;
};

class BlendMixing : public ::testing::TestWithParam<MixCase> {};

// Reads the same weights twice, once as prepare stored them in the entries and once as
// mixingWeights returns them, so the stored and the per-hit path cannot drift apart for constant
// opacities.
TEST_P(BlendMixing, ConstantWeightsFollowTheMixingRule)
{
    const MixCase c = GetParam();
    SubMaterials subs(2);
    // This has to come before the blend's own prepare, which asserts that each sub-material is
    // prepared already.
    for (int i = 0; i < 2; ++i)
        subs.objects[size_t(i)]->prepare();
    ParsedBlend b;
    b.blend.in("mixing").set(c.mixing);
    addElement(b.blend, subs.node(0), c.first);
    addElement(b.blend, subs.node(1), c.second);
    MaterialComposition& m = b.parse(subs.map);
    EXPECT_EQ(m.ordered, std::strcmp(c.mixing, "ordered") == 0 ? 1 : 0);
    ASSERT_EQ(m.entryCount, 2u);
    m.prepare();
    EXPECT_EQ(m.varying, 0);
    EXPECT_FLOAT_EQ(m.entries[0].normalizedWeight, c.w0);
    EXPECT_FLOAT_EQ(m.entries[1].normalizedWeight, c.w1);
    EXPECT_FLOAT_EQ(m.totalWeight, c.total);
    EXPECT_EQ(m.translucent(), c.translucent);
    float w[ox::tovra::kMaxBlendEntries];
    // The null context is acceptable because varying is 0: no entry has an opacity that must be
    // evaluated at the hit.
    EXPECT_FLOAT_EQ(m.mixingWeights(w, nullptr), c.total);
    EXPECT_FLOAT_EQ(w[1], c.w1);
}

// In order, each entry takes its opacity from what the earlier ones left: 50 and 50 give 0.5 and
// 0.5 * (1 - 0.5) = 0.25, in total 0.75. Unordered weights are divided by their sum when it
// exceeds 1, so 100 and 100 become 0.5 each, while 30 and 20 sum to 0.5 and stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, BlendMixing,
                         ::testing::Values(MixCase{"ordered", 100, 100, 1.0f, 0.0f, 1.0f, false},
                                           MixCase{"unordered", 100, 100, 0.5f, 0.5f, 1.0f, false},
                                           MixCase{"ordered", 50, 50, 0.5f, 0.25f, 0.75f, true},
                                           MixCase{"unordered", 50, 50, 0.5f, 0.5f, 1.0f, false},
                                           // Only the exact text "ordered" mixes in order.
                                           MixCase{"Ordered", 100, 100, 0.5f, 0.5f, 1.0f, false},
                                           MixCase{"unordered", 30, 20, 0.3f, 0.2f, 0.5f, true}));

// Covers the three forms an element's opacity can take: left at its default, set to a constant,
// and connected to another node. The first two fold into constantWeight and leave the input list
// empty; the connected one has to stay in the list for evaluation at each hit.
TEST(BlendParse, ElementOpacitiesFormTheChain)
{
    SubMaterials subs(3);
    NodeScope number("number");
    ASSERT_TRUE(number.in("value").set(0.3));
    ASSERT_TRUE(number.prep());

    ParsedBlend b;
    addElement(b.blend, subs.node(0));      // default 100: no input
    addElement(b.blend, subs.node(1), 40);  // a constant 0.4
    sdk::Input connected = addElement(b.blend, subs.node(2));
    ASSERT_TRUE(number.out("outValue").connect(connected.input(String("opacity"))));
    MaterialComposition& m = b.parse(subs.map);
    ASSERT_EQ(m.entryCount, 3u);
    EXPECT_TRUE(m.entries[0].opacityInputs.empty());
    EXPECT_FLOAT_EQ(m.entries[0].constantWeight, 1.0f);
    EXPECT_TRUE(m.entries[1].opacityInputs.empty());
    EXPECT_FLOAT_EQ(m.entries[1].constantWeight, 0.4f);
    EXPECT_EQ(m.entries[1].allConstant, 1);
    EXPECT_EQ(m.entries[2].opacityInputs.size(), 1u);
    EXPECT_EQ(m.entries[2].allConstant, 0);
    EXPECT_EQ(m.entries[0].material, subs.object(0));
    EXPECT_EQ(m.entries[2].material, subs.object(2));

    for (int i = 0; i < 3; ++i)
        subs.objects[size_t(i)]->prepare();
    m.prepare();
    // One connected opacity makes the whole blend varying, and the -1 in its entry stands where a
    // weight fixed by prepare would be. The blend also counts as translucent, even though the
    // weights at the hit below add up to 1.
    EXPECT_EQ(m.varying, 1);
    EXPECT_TRUE(m.translucent());
    EXPECT_FLOAT_EQ(m.entries[2].normalizedWeight, -1.0f);

    // Per hit the connected opacity is evaluated as it is (no percent).
    EvaluateContext context;
    float w[ox::tovra::kMaxBlendEntries];
    // The mixing input was left alone, so this also shows that ordered is the default. The first
    // entry has weight 1 and leaves 1 - 1 = 0 for the 0.4 and 0.3 that follow.
    const float total = m.mixingWeights(w, &context);
    EXPECT_FLOAT_EQ(w[0], 1.0f) << "ordered: the first takes everything";
    EXPECT_FLOAT_EQ(w[1], 0.0f);
    EXPECT_FLOAT_EQ(w[2], 0.0f);
    EXPECT_FLOAT_EQ(total, 1.0f);
    // weightAt gives the entry's own opacity before mixing, which is why it is 0.3 here while w[2]
    // is 0.
    EXPECT_NEAR(m.entries[2].weightAt(&context), 0.3f, 1e-6f);
}

TEST(BlendParse, AddOpacityKeepsOnlyInputsThatChangeSomething)
{
    NodeScope mat("orenNayar");
    NodeScope number("number");
    ASSERT_TRUE(number.prep());
    CollectedMaterial c;
    c.addOpacity(sdk::Input());
    c.addOpacity(mat.in("opacity"));
    EXPECT_TRUE(c.opacityInputs.empty()) << "empty handle and default 100 add nothing";
    // Just off the default is enough: the value is compared with 100 and kept in the chain when it
    // differs.
    mat.in("opacity").set(99.5);
    c.addOpacity(mat.in("opacity"));
    EXPECT_EQ(c.opacityInputs.size(), 1u);
    // Back at the default, so the value alone would be dropped again and the connection made next
    // is the sole reason the input is added.
    mat.in("opacity").set(100.0);
    ASSERT_TRUE(number.out("outValue").connect(mat.in("opacity")));
    c.addOpacity(mat.in("opacity"));
    EXPECT_EQ(c.opacityInputs.size(), 2u) << "a connected input always counts";

    // Chains copy by reference and grow past their first room.
    InputList chain;
    for (int i = 0; i < 5; ++i)
        chain.append(mat.in("opacity"));
    InputList copy = chain;
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_GE(copy.capacity, 5u);
    EXPECT_EQ(copy[4].impl(), chain[4].impl());
}

TEST(BlendParse, SelfListingAndUnsupportedMaterialsAreSkippedWithWarnings)
{
    SubMaterials subs(1);
    NodeScope lambert("lambert");
    MaterialLambert lambertObject(lambert.node);
    // The node is mapped to an object, so the skip comes from the node's type. A missing object
    // would be passed over without a message, and the warning expected below would not appear.
    subs.map.set(lambert.node, &lambertObject);
    ParsedBlend b;
    addElement(b.blend, lambert.node);
    addElement(b.blend, subs.node(0));
    const std::string name = b.blend.node.name().buf();
    {
        LogCapture log;
        MaterialComposition& m = b.parse(subs.map);
        EXPECT_EQ(log.count("skipping unsupported '" + std::string(lambert.node.name().buf()) + "' in blend '" +
                            name + "'."),
                  1);
        ASSERT_EQ(m.entryCount, 1u);
        EXPECT_EQ(m.entries[0].material, subs.object(0));
    }

    // The scene refuses a list that names its own blend, so the flattening
    // is handed the blend itself directly.
    LogCapture log;
    std::vector<CollectedMaterial> found;
    // The first node is the blend being filled, the second the material to add to it; passing the
    // same node for both is the self-listing case. The call takes no map, since engine objects are
    // looked up after the flattening.
    MaterialComposition::collect(b.blend.node, b.blend.node, InputList(), InputList(), found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(log.count("cannot assign '" + name + "' to itself."), 1);
}

TEST(BlendParse, NestedBlendsBecomeEntriesWithMultipliedOpacities)
{
    SubMaterials subs(3);
    NodeScope inner("blendMaterial");
    inner.in("opacity").set(80.0);
    addElement(inner, subs.node(0), 50);
    addElement(inner, subs.node(1));
    ParsedBlend b;
    b.blend.in("mixing").set("unordered");
    addElement(b.blend, inner.node, 50);
    addElement(b.blend, subs.node(2), 10);
    MaterialComposition& m = b.parse(subs.map);
    ASSERT_EQ(m.entryCount, 3u);
    EXPECT_EQ(m.entries[0].material, subs.object(0));
    // The chain multiplies the outer element's 50 percent, the inner blend's own 80 percent and
    // the inner element's 50 percent: 0.5 * 0.8 * 0.5 = 0.2. The inner entries take the nested
    // blend's place in the list, so the outer element of 10 percent comes third.
    EXPECT_FLOAT_EQ(m.entries[0].constantWeight, 0.5f * 0.8f * 0.5f);
    EXPECT_EQ(m.entries[1].material, subs.object(1));
    EXPECT_FLOAT_EQ(m.entries[1].constantWeight, 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(m.entries[2].constantWeight, 0.1f);
}

TEST(BlendParse, DeepNestingAndOverlongListsAreBounded)
{
    SubMaterials subs(9);
    // The scene refuses cycles of blends; the flattening still stops at a
    // fixed depth, whatever leads there.
    {
        ParsedBlend b;
        LogCapture log;
        std::vector<CollectedMaterial> found;
        // The last argument is the nesting depth reached so far. At 16 the call logs and adds
        // nothing, while at 15 the same material is still accepted, which fixes the limit from
        // both sides.
        MaterialComposition::collect(b.blend.node, subs.node(0), InputList(), InputList(), found, 16);
        EXPECT_TRUE(found.empty());
        EXPECT_EQ(log.count("too deeply"), 1);
        MaterialComposition::collect(b.blend.node, subs.node(0), InputList(), InputList(), found, 15);
        EXPECT_EQ(found.size(), 1u);
    }

    ParsedBlend many;
    for (int i = 0; i < 9; ++i)
        addElement(many.blend, subs.node(i));
    LogCapture log;
    MaterialComposition& m = many.parse(subs.map);
    // Entries are kept in list order, so the elements at 7 and 8 are the ones dropped, and the
    // message counts all 9. The index 6 and the 7 in the message text both follow kMaxBlendEntries
    // and need changing with it.
    EXPECT_EQ(m.entryCount, ox::tovra::kMaxBlendEntries);
    EXPECT_EQ(m.entries[6].material, subs.object(6));
    const std::string name = many.blend.node.name().buf();
    EXPECT_EQ(log.count("blend '" + name + "' mixes 9 materials, more than the 7 it can hold"), 1);
}

TEST(BlendParse, MaterialsWithoutEngineObjectsAreSkippedSilently)
{
    SubMaterials subs(1);
    // This type is accepted by the flattening, so the element is dropped for the one reason that
    // the map has no object for its node.
    NodeScope unmapped("orenNayar");
    ParsedBlend b;
    addElement(b.blend, unmapped.node);
    addElement(b.blend, subs.node(0));
    LogCapture log;
    const size_t before = log.size();
    MaterialComposition& m = b.parse(subs.map);
    EXPECT_EQ(log.size(), before);
    ASSERT_EQ(m.entryCount, 1u);
    EXPECT_EQ(m.entries[0].material, subs.object(0));
}

// ---- shading ----------------------------------------------------------------------------

// Lambert sub-materials of given colours mixed with given constant weights
// (unordered unless asked), built entry by entry, with a record begun at wo.
struct Mix {
    // The reflectance is used for all three colour channels. The weight goes straight into
    // constantWeight, so it is a fraction and not a percentage.
    struct Part {
        float reflectance;
        float weight;
    };
    // Skips parseNode: the entries get empty input lists, so nothing varies per hit and prepare
    // can fix the weights. The blend is prepared last because it needs its entry count, mixing
    // mode and prepared sub-materials in place.
    Mix(const std::vector<Part>& parts, bool isOrdered = false) : blend(sdk::Node())
    {
        for (const Part& p : parts) {
            auto l = std::make_unique<MaterialLambert>(sdk::Node());
            l->reflectanceRgb = Vec3f(p.reflectance, p.reflectance, p.reflectance);
            l->prepare();
            BlendEntry e(l.get(), InputList(), InputList());
            e.constantWeight = p.weight;
            blend.entries[blend.entryCount++] = e;
            // Moving the pointer into the vector leaves the material at its address, so the raw
            // pointer already stored in the entry stays valid.
            lamberts.push_back(std::move(l));
        }
        blend.ordered = isOrdered ? 1 : 0;
        blend.prepare();
        // The state size covers the blend's record and the sub-records behind it, and all of it
        // has to fit in the block. An EXPECT is used because GoogleTest's ASSERT macros return
        // from the function and cannot stand in a constructor.
        EXPECT_LE(blend.stateSize, sizeof(block.bytes));
        std::memset(block.bytes, 0, sizeof block.bytes);
        // Constructs the blend's own record at offset 0, because the sub-record offsets are
        // counted from its address. The bytes behind it start as zeros.
        record = new (block.bytes) MaterialComposition::Record();
    }

    // Returns whether the blend can shade from wo, and must have returned true before the record
    // is sampled or evaluated. It may be called again with another direction on the same record.
    // Both normals are the z axis, so the z of a direction is its cosine.
    bool begin(const Vec3f& wo)
    {
        prepareRecord(*record, &context, &set);
        return blend.beginShading(*record, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0);
    }

    // Sub-record offsets are multiples of 32, so the block itself must start on such a boundary
    // for the records inside it to be aligned.
    struct alignas(32) Block {
        unsigned char bytes[4096];
    };
    MaterialComposition blend;
    std::vector<std::unique_ptr<MaterialLambert>> lamberts;
    Block block;
    // Points into this object's own block, so a Mix has to stay where it was built.
    MaterialComposition::Record* record = nullptr;
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
    Lanes8 eta = Lanes8::splat(1.0f);
};

TEST(BlendShading, PrepareLaysOutTheSubRecordsAndCollectsTheSides)
{
    Mix mix({{0.5f, 0.5f}, {0.8f, 0.5f}});
    const MaterialComposition& m = mix.blend;
    EXPECT_TRUE(m.prepared());
    EXPECT_EQ(m.lobeCount, 2);
    EXPECT_EQ(m.lobeSides, ox::tovra::kReflectSide);
    // The sub-records follow the blend's record without gaps, in entry order, and the state size
    // ends after the last one. A caller that reserves stateSize bytes therefore has room for all
    // of them.
    EXPECT_EQ(m.entries[0].stateOffset, sizeof(MaterialComposition::Record));
    EXPECT_EQ(m.entries[1].stateOffset, m.entries[0].stateOffset + sizeof(MaterialLambert::Record));
    EXPECT_EQ(m.stateSize, m.entries[1].stateOffset + sizeof(MaterialLambert::Record));
    EXPECT_EQ(m.entries[1].stateOffset % 32u, 0u);

    // A sub-material that is not prepared is reported and still gets its place.
    ox::tovra::clearAssertions();
    MaterialLambert raw{sdk::Node()};
    MaterialComposition late{sdk::Node()};
    // Filled by hand so that the sub-material reaches prepare without having been prepared itself.
    // The assertion is recorded and execution goes on, which is what lets the offset be checked
    // afterwards.
    late.entries[0] = BlendEntry(&raw, InputList(), InputList());
    late.entryCount = 1;
    late.prepare();
    const ox::tovra::AssertionRecord r = ox::tovra::assertionRecord();
    ASSERT_EQ(r.failures, 1u);
    EXPECT_EQ(r.texts[0], "subMaterial.isPrepared()");
    EXPECT_EQ(late.entries[0].stateOffset, sizeof(MaterialComposition::Record));
    ox::tovra::clearAssertions();
}

TEST(BlendShading, BeginShadingWritesWeightsCoveragesAndActivity)
{
    Mix mix({{0.5f, 0.3f}, {0.8f, 0.2f}});
    ASSERT_TRUE(mix.begin(unit(0.2f, 0.1f, 1.0f)));
    MaterialComposition::Record& r = *mix.record;
    // The weights sum to 0.3 + 0.2 = 0.5, below 1, so they are kept unscaled and their sum becomes
    // the record's coverage.
    EXPECT_FLOAT_EQ(r.coverage, 0.5f);
    EXPECT_FLOAT_EQ(r.weights[0], 0.3f);
    EXPECT_FLOAT_EQ(r.weights[1], 0.2f);
    for (u32 i = 0; i < 2; ++i) {
        ShadingRecord& sub = mix.blend.subRecord(r, i);
        EXPECT_EQ(sub.wavelengths, &mix.set);
        EXPECT_FLOAT_EQ(sub.coverage, 1.0f) << "the weight is in the contributions already";
        EXPECT_NEAR(sub.woLocal.z, unit(0.2f, 0.1f, 1.0f).z, 1e-6f);
    }
    EXPECT_TRUE(r.recordFlags & ox::tovra::kRecordNoFarSideIndex);
    EXPECT_EQ(r.absorptionLanes, nullptr);

    // From below no sub-material can shade: the blend cannot either.
    EXPECT_FALSE(mix.begin(unit(0.0f, 0.3f, -1.0f)));
    // The earlier begin had set this pointer, so null shows that a refused begin resets it and
    // that a sub-record left from another hit does not pass for an active one.
    EXPECT_EQ(mix.blend.subRecord(r, 0).wavelengths, nullptr);
}

// A normal connected to the blend bends its sub-materials' frames, also
// where they have no normal of their own (a principled or car-paint
// material's normal map reaches its blend only).
TEST(BlendShading, TheBlendsNormalBendsSubMaterialsWithoutANormal)
{
    SubMaterials subs(2);
    ParsedBlend b;
    addElement(b.blend, subs.node(0), 50.0);
    addElement(b.blend, subs.node(1));
    NodeScope vec("scalarToVector");
    ASSERT_TRUE(vec.out("outVec3").connect(b.blend.in("normal")));
    // (0.6, 0, 0.8) already has length 1, since 0.36 + 0.64 = 1, so the frames can be compared
    // with these numbers directly.
    vec.in("x").set(0.6);
    vec.in("y").set(0.0);
    vec.in("z").set(0.8);
    ASSERT_TRUE(vec.prep());
    MaterialComposition& m = b.parse(subs.map);
    ASSERT_EQ(m.entryCount, 2u);
    // The entry records no normal of its own, so the bent frames below can come from nowhere but
    // the blend's input.
    EXPECT_EQ(m.entries[0].hasNormal, 0);
    for (u32 i = 0; i < 2; ++i)
        subs.object(i)->prepare();
    m.prepare();

    struct alignas(32) Block {
        unsigned char bytes[4096];
    } block{};
    ASSERT_LE(m.stateSize, sizeof block.bytes);
    auto* record = new (block.bytes) MaterialComposition::Record();
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
    const Lanes8 eta = Lanes8::splat(1.0f);
    prepareRecord(*record, &context, &set, 1.0f); // full detail: normals apply
    const Vec3f wo = unit(0.2f, 0.1f, 1.0f);
    ASSERT_TRUE(m.beginShading(*record, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
    for (u32 i = 0; i < 2; ++i) {
        const ShadingRecord& sub = m.subRecord(*record, i);
        EXPECT_NEAR(sub.frame.normal.x, 0.6f, 1e-6f) << i;
        EXPECT_NEAR(sub.frame.normal.z, 0.8f, 1e-6f) << i;
        // The outgoing direction has to be expressed in the bent frame as well. Here its z is (0.2
        // * 0.6 + 0.8) / sqrt(1.05), about 0.898, where the unbent frame would give about 0.976.
        EXPECT_NEAR(sub.woLocal.z, ox::math::dot(sub.frame.normal, wo), 1e-6f) << i;
    }
}

TEST(BlendShading, OneLambertOfWeightHalfEvaluatesToHalfItsPdfAndItsOwnWeight)
{
    Mix mix({{0.6f, 0.5f}});
    ASSERT_TRUE(mix.begin(unit(0.1f, 0.0f, 1.0f)));
    const Vec3f wi = unit(0.3f, -0.4f, 1.0f);
    EvaluationList list;
    mix.blend.evaluate(list, *mix.record, wi, Vec3f(0, 0, 1));
    ASSERT_EQ(list.count, 1u);
    // The blend weight goes into the pdf and leaves the lane weights alone, so pdf times weight
    // carries it exactly once. With wi.z about 0.894 the pdf is 0.5 * 0.894 / pi, about 0.142.
    EXPECT_NEAR(list.entries[0].pdf, 0.5f * wi.z * kInvPi, 1e-6f);
    const auto& lambertRecord = static_cast<const MaterialLambert::Record&>(mix.blend.subRecord(*mix.record, 0));
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(list.entries[0].weight[k], lambertRecord.reflectance[k]);
    // The entry names the sub-material's record and not the blend's, so whoever reads the list
    // sees which sub-material produced it.
    EXPECT_EQ(list.entries[0].record, &mix.blend.subRecord(*mix.record, 0));

    // The double family: both pdfs scaled, both weights kept.
    EvaluationListD listD;
    mix.blend.evaluateD(listD, Vec3d(wi.x, wi.y, wi.z), Vec3d(0, 0, 1), *mix.record);
    ASSERT_EQ(listD.count, 1u);
    EXPECT_NEAR(listD.entries[0].pdf, 0.5 * wi.z / std::numbers::pi, 1e-6);
    const double woZ = mix.blend.subRecord(*mix.record, 0).woLocal.z;
    // The reverse pdf is for the path walked the other way, so it takes the cosine of wo instead
    // of wi, with the same factor 0.5.
    EXPECT_NEAR(listD.entries[0].reversePdf, 0.5 * woZ / std::numbers::pi, 1e-6);
    EXPECT_FLOAT_EQ(listD.entries[0].weight[3], lambertRecord.reflectance[3]);
    EXPECT_FLOAT_EQ(listD.entries[0].reverseWeight[3], lambertRecord.reflectance[3]);
}

TEST(BlendShading, SamplingPicksEntriesByWeightWithinTheTotal)
{
    Mix mix({{0.2f, 0.3f}, {0.9f, 0.3f}});
    ASSERT_TRUE(mix.begin(unit(0.0f, 0.0f, 1.0f)));
    ASSERT_FLOAT_EQ(mix.record->coverage, 0.6f);
    struct Case {
        double u;
        int entry; // -1: no sample
    };
    // The float family is called once the solver has kept the surface with
    // probability `coverage`, so its number spans the total weight; the
    // double family leaves the rest of the unit interval without a sample.
    const Case single[] = {{0.1, 0}, {0.45, 0}, {0.55, 1}, {0.95, 1}};
    // The running sums of the weights are 0.3 and 0.6. Here u is compared with them directly, so
    // 0.31 picks entry 1 and 0.61 picks none. The float family first scales u by 0.6: 0.45 becomes
    // 0.27 and picks entry 0, 0.55 becomes 0.33 and picks entry 1.
    const Case twice[] = {{0.1, 0}, {0.29, 0}, {0.31, 1}, {0.59, 1}, {0.61, -1}, {0.95, -1}};
    for (const Case c : single) {
        SCOPED_TRACE(c.u);
        ScriptedRandom random = fixedRandom(c.u);
        BsdfSample s;
        mix.blend.sample(s, random, *mix.record);
        ShadingRecord& sub = mix.blend.subRecord(*mix.record, u32(c.entry));
        EXPECT_EQ(s.record, &sub);
        // The pdf carries the entry's weight 0.3 and not the chance 0.3 / 0.6 = 0.5 of picking it,
        // which keeps it on the scale evaluate uses. The cosine is read from the returned
        // direction, so the check does not depend on where the scripted number sends it.
        EXPECT_NEAR(s.pdf, 0.3f * s.direction.z * kInvPi, 1e-6f);
        EXPECT_FLOAT_EQ(s.weight[0], static_cast<MaterialLambert::Record&>(sub).reflectance[0]);
    }
    for (const Case c : twice) {
        SCOPED_TRACE(c.u);
        ScriptedRandom random = fixedRandom(c.u);
        BsdfSampleD d;
        // The entry is chosen with this manager's number and not with random[0], whose 0.25 would
        // pick entry 0 in each case.
        d.randomManager = &random;
        d.random[0] = 0.25;
        d.random[1] = 0.5;
        mix.blend.sampleD(d, *mix.record);
        if (c.entry < 0) {
            EXPECT_EQ(d.count, 0u);
            continue;
        }
        ShadingRecord& sub = mix.blend.subRecord(*mix.record, u32(c.entry));
        ASSERT_EQ(d.count, 1u);
        EXPECT_NEAR(d.entry.pdf, 0.3 * d.entry.direction.z / std::numbers::pi, 1e-6);
        EXPECT_NEAR(d.entry.reversePdf, 0.3 * sub.woLocal.z / std::numbers::pi, 1e-6);
    }

    // A flagged double-family call is reported and draws nothing.
    ox::tovra::clearAssertions();
    ScriptedRandom random = fixedRandom(0.1);
    BsdfSampleD d;
    d.randomManager = &random;
    // With the number 0.1 the cases above got a sample of entry 0, so the empty result comes from
    // the flag alone.
    d.flagged = 1;
    mix.blend.sampleD(d, *mix.record);
    EXPECT_EQ(d.count, 0u);
    EXPECT_EQ(ox::tovra::assertionRecord().texts[0], "unknown error");
    ox::tovra::clearAssertions();
}

// Two identical Lamberts of weight 1/2 each sample and evaluate as one.
TEST(BlendShading, IdenticalLambertsActAsOne)
{
    Mix mix({{0.7f, 1.0f}, {0.7f, 1.0f}});
    // Both weights of 1 sum to 2 and are divided by it, so the mixture covers the surface
    // completely and no sample is lost to the remainder.
    EXPECT_FLOAT_EQ(mix.blend.entries[0].normalizedWeight, 0.5f);
    ASSERT_TRUE(mix.begin(unit(0.3f, 0.2f, 1.0f)));
    MaterialLambert single{sdk::Node()};
    single.reflectanceRgb = Vec3f(0.7f, 0.7f, 0.7f);
    single.prepare();
    MaterialLambert::Record one;
    prepareRecord(one, &mix.context, &mix.set);
    ASSERT_TRUE(single.beginShading(one, nullptr, unit(0.3f, 0.2f, 1.0f), Vec3f(0, 0, 1), &mix.eta, nullptr, 0, 0));

    StandardRandomManager random(11, 3);
    for (int n = 0; n < 64; ++n) {
        BsdfSample s;
        mix.blend.sample(s, random, *mix.record);
        ASSERT_GT(s.pdf, 0.0f);
        // The pdf of the whole blend for that direction is the sum over the
        // list, and pdf x weight sums to the single Lambert's.
        const Vec3f wi = s.direction; // the frames are the identity
        EvaluationList blendList;
        EvaluationList singleList;
        mix.blend.evaluate(blendList, *mix.record, wi, Vec3f(0, 0, 1));
        single.evaluate(singleList, one, wi, Vec3f(0, 0, 1));
        ASSERT_EQ(blendList.count, 2u);
        ASSERT_EQ(singleList.count, 1u);
        const float pdfSum = blendList.entries[0].pdf + blendList.entries[1].pdf;
        EXPECT_NEAR(pdfSum, singleList.entries[0].pdf, 1e-6f);
        for (int k = 0; k < 8; ++k) {
            // Each entry has half the single pdf and the full reflectance, so the two products add
            // up to the single Lambert's value.
            const float blendValue = blendList.entries[0].pdf * blendList.entries[0].weight[k] +
                                     blendList.entries[1].pdf * blendList.entries[1].weight[k];
            EXPECT_NEAR(blendValue, singleList.entries[0].pdf * singleList.entries[0].weight[k], 1e-6f);
            EXPECT_FLOAT_EQ(s.weight[k], one.reflectance[k]);
        }
    }
    Lanes8 a;
    Lanes8 b;
    ASSERT_TRUE(mix.blend.albedo(a, *mix.record));
    ASSERT_TRUE(single.albedo(b, one));
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(a[k], b[k], 1e-6f);
}

// Sampling and evaluation estimate the same quantity: the mean sample weight
// (a missed sample counting 0) equals the hemisphere integral of the summed
// pdf x weight, which for Lamberts is sum w_i R_i.
TEST(BlendShading, SamplingAgreesWithEvaluation)
{
    struct Case {
        std::vector<Mix::Part> parts;
        bool ordered;
    };
    // The first set totals 0.8 and so leaves part of the surface uncovered. The ordered set gives
    // 0.6, then 1.0 * 0.4 = 0.4, then 0, so its last entry must contribute nothing. The third
    // exceeds 1 and is scaled to 0.5 each.
    const Case cases[] = {
        {{{0.2f, 0.3f}, {0.9f, 0.5f}}, false},
        {{{0.8f, 0.6f}, {0.1f, 1.0f}, {0.5f, 0.5f}}, true},
        {{{0.4f, 0.9f}, {0.6f, 0.9f}}, false},
    };
    for (const Case& c : cases) {
        Mix mix(c.parts, c.ordered);
        const Vec3f wo = unit(0.4f, -0.2f, 1.0f);
        ASSERT_TRUE(mix.begin(wo));
        double expected[8] = {};
        for (u32 i = 0; i < mix.blend.entryCount; ++i) {
            const auto& sub = static_cast<const MaterialLambert::Record&>(mix.blend.subRecord(*mix.record, i));
            for (int k = 0; k < 8; ++k)
                expected[k] += double(mix.record->weights[i]) * sub.reflectance[k];
        }

        constexpr int kSamples = 200000;
        StandardRandomManager random(7, 5);
        double sampled[8] = {};
        double integrated[8] = {};
        for (int n = 0; n < kSamples; ++n) {
            BsdfSample s;
            // In the first set entry 0 is picked with the chance 0.3 / 0.8 = 0.375. Multiplying
            // its reflectance by the coverage of 0.8 below restores the factor 0.3 that the
            // expected sum has.
            mix.blend.sample(s, random, *mix.record);
            // The solver samples the blend only when it keeps the surface,
            // with the probability `coverage`.
            if (s.pdf > 1e-6f)
                for (int k = 0; k < 8; ++k)
                    sampled[k] += double(mix.record->coverage) * s.weight[k];
            // Uniform hemisphere direction: density 1/(2 pi).
            const Vec2f u = random.randomFloat2();
            // Equal steps in z cover equal areas of the sphere, so a uniform number used as z,
            // with a uniform angle around it, gives a uniform direction. The max in the next line
            // guards the root against a small negative value from rounding.
            const float z = u.x;
            const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
            const float phi = 2.0f * std::numbers::pi_v<float> * u.y;
            EvaluationList list;
            mix.blend.evaluate(list, *mix.record, Vec3f(r * std::cos(phi), r * std::sin(phi), z), Vec3f(0, 0, 1));
            for (u32 e = 0; e < list.count; ++e)
                for (int k = 0; k < 8; ++k)
                    integrated[k] += double(list.entries[e].pdf) * list.entries[e].weight[k] * 2.0 * std::numbers::pi;
        }
        for (int k = 0; k < 8; ++k) {
            // The seeds are fixed, so the estimates repeat from run to run. The 1 percent term
            // allows for noise, and the small constant keeps the tolerance above zero should a
            // lane expect 0.
            EXPECT_NEAR(sampled[k] / kSamples, expected[k], 0.01 * expected[k] + 1e-4) << "lane " << k;
            EXPECT_NEAR(integrated[k] / kSamples, expected[k], 0.01 * expected[k] + 1e-4) << "lane " << k;
        }
    }
}

TEST(BlendShading, AFullEvaluationListScalesOnlyWhatItTook)
{
    Mix mix({{0.5f, 0.5f}, {0.5f, 0.5f}});
    ASSERT_TRUE(mix.begin(unit(0.0f, 0.0f, 1.0f)));
    EvaluationList list;
    // Stops one short of the capacity, so the first sub-material takes the last place and the
    // second is refused.
    for (u32 i = 0; i + 1 < EvaluationList::capacity; ++i)
        list.append(EvaluationEntry{0.25f, Lanes8::splat(2.0f), nullptr, 0.0f});
    const Vec3f wi = unit(0.1f, 0.2f, 1.0f);
    mix.blend.evaluate(list, *mix.record, wi, Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, EvaluationList::capacity);
    EXPECT_EQ(list.refused, 1u);
    for (u32 i = 0; i + 1 < EvaluationList::capacity; ++i) {
        EXPECT_EQ(list.entries[i].pdf, 0.25f);
        EXPECT_EQ(list.entries[i].weight[0], 2.0f);
    }
    // The last entry must be scaled exactly once. If the refused second sub-material scaled it
    // again, the factor would be 0.5 * 0.5 = 0.25 instead of 0.5.
    EXPECT_NEAR(list.entries[EvaluationList::capacity - 1].pdf, 0.5f * wi.z * kInvPi, 1e-6f);
}

TEST(BlendShading, PassThroughAddsWhatTheWeightsLeave)
{
    Mix mix({{0.5f, 0.4f}, {0.5f, 0.2f}});
    // These integers just provide distinct addresses: the test compares the returned pointer and
    // does not use their values.
    const int preferred = 1;
    const int fallback = 2;
    struct Case {
        const void* preferred;
        const void* expected;
    };
    for (const Case c : {Case{&preferred, &preferred}, Case{nullptr, &fallback}}) {
        // The output and the distance start at values that no correct result has, so the checks
        // fail if the call leaves either unwritten. The lanes should hold 1 - (0.4 + 0.2) = 0.4.
        Lanes8 out = Lanes8::splat(-5.0f);
        double distance = -1.0;
        const void* p = mix.blend.passThrough(out, nullptr, distance, nullptr, Vec3f(0, 0, -1), nullptr, nullptr,
                                              nullptr, &fallback, c.preferred, nullptr, -1.0f);
        EXPECT_EQ(p, c.expected);
        EXPECT_EQ(distance, 0.0);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(out[k], 0.4f, 1e-6f);
    }

    // Fully weighted: nothing passes.
    Mix full({{0.5f, 0.5f}, {0.5f, 0.5f}});
    Lanes8 out;
    double distance = -1.0;
    // Both candidate pointers are given, yet the result is null: with weights adding up to 1 there
    // is nothing to continue into.
    EXPECT_EQ(full.blend.passThrough(out, nullptr, distance, nullptr, Vec3f(0, 0, -1), nullptr, nullptr, nullptr,
                                     &fallback, &preferred, nullptr, -1.0f),
              nullptr);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
}

TEST(BlendShading, OpacityIsTheWeightedSumOfTheSubMaterials)
{
    Mix mix({{0.5f, 0.4f}, {0.5f, 0.2f}});
    // Changed after the blend was prepared, so the expected sum also requires opacity to ask the
    // sub-material at call time and not to rely on a value kept by prepare.
    mix.lamberts[1]->constantOpacity = 0.5f;
    Lanes8 tint;
    const float o = mix.blend.opacity(tint, 1.0f, nullptr, &mix.set, &mix.eta, nullptr, 255);
    EXPECT_NEAR(o, 0.4f * 1.0f + 0.2f * 0.5f, 1e-6f);
    EXPECT_EQ(tint[0], -1.0f) << "Lamberts give no tint";
    EXPECT_EQ(mix.blend.clearFraction(nullptr), 0.0f);
    Lanes8 lanes;
    EXPECT_FALSE(mix.blend.interiorAbsorption(lanes, nullptr, &mix.set));
    EXPECT_FALSE(mix.blend.interiorIor(lanes, mix.eta, nullptr, &mix.set, 255));
    // interiorMedium takes the shading record, unlike the interior queries above, so the record
    // has to be begun first.
    ASSERT_TRUE(mix.begin(unit(0.0f, 0.0f, 1.0f)));
    Lanes8 far;
    EXPECT_FALSE(mix.blend.interiorMedium(far, lanes, *mix.record));
}

} // namespace
} // namespace material_test
