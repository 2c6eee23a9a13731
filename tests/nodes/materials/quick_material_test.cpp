// The quick material as a host sees it: each kind builds its own graph of
// engine materials under the node's name and kind, the kind sets the
// priority, and a Prep that finds the graph up to date changes nothing.

#include "smart_graph_support.h"

#include <functional>
#include <string>
#include <vector>

#include "framework/material_records.h"

// Tables of cases drive most of these checks: a case sets inputs on a quickMaterial node named Q,
// runs nodePrep, and looks up the resulting nodes by names built from Q and the kind. Loops that
// build graphs use a new scene per case, so nodes of one kind cannot be mistaken for another's.
// The priority is the exception to this path, as it changes when the type input is set, with no
// Prep at all. quickMaterialEval is declared here so that the last test can call it directly with
// contexts it builds itself.
TOVRA_NODE_API bool quickMaterialEval(ox::tovra_sdk::EvalCtx* ctx, void* out);

namespace {

using namespace smart_graph_test;

// One kind and the whole graph it should build. The list has to be complete, because its length is
// also compared with the scene's node count.
struct KindCase {
    const char* type;
    const char* top;                   // full name of the top node for a node named Q
    std::vector<const char*> children; // "name:type", the top node first
};

// The top node is normally the node name and the kind joined by an underscore. archGlass without a
// film is different: its top is the sheet, named Q_archGlass_sheet.
const KindCase kKinds[] = {
    {"diffuse", "Q_diffuse", {"Q_diffuse:orenNayar"}},
    {"plastic", "Q_plastic",
     {"Q_plastic:blendMaterial", "Q_plastic_sss:subsurface", "Q_plastic_base:orenNayar", "Q_plastic_layer:layer"}},
    {"ceramic", "Q_ceramic",
     {"Q_ceramic:blendMaterial", "Q_ceramic_sss:subsurface", "Q_ceramic_base:conductor", "Q_ceramic_layer:layer"}},
    {"metal", "Q_metal", {"Q_metal:conductor"}},
    {"glass", "Q_glass", {"Q_glass:dielectric"}},
    {"gem", "Q_gem", {"Q_gem:dielectric", "Q_gem_ior:complexIor"}},
    {"archGlass", "Q_archGlass_sheet", {"Q_archGlass_sheet:sheet"}},
    {"liquid", "Q_liquid", {"Q_liquid:dielectric"}},
    {"emitter", "Q_emitter", {"Q_emitter:emitter"}},
    {"leaf", "Q_leaf", {"Q_leaf:sheet", "Q_leaf_scattering:scattering", "Q_leaf_cm:rgbXform"}},
    // Kinds are compared exactly: anything else is diffuse, under its own name.
    {"Glass", "Q_Glass", {"Q_Glass:orenNayar"}},
};

TEST(QuickMaterial, EachKindBuildsItsGraph)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.type);
        SmartScene s;
        sdk::Node q = s.make("quickMaterial", "Q");
        ASSERT_TRUE(q);
        // Nothing is named before the first Prep, since no graph exists yet.
        EXPECT_EQ(outNode(q), "");
        in(q, "type").setString(c.type);
        ASSERT_TRUE(q.nodePrep());
        EXPECT_EQ(outNode(q), c.top);
        for (const char* child : c.children) {
            const std::string spec(child);
            // The text is split at its colon: "Q_gem_ior:complexIor" gives the name Q_gem_ior and
            // the type complexIor. Node names must therefore contain no colon.
            const sdk::Node made = s.find(spec.substr(0, spec.find(':')));
            ASSERT_TRUE(made) << spec;
            EXPECT_EQ(std::string(made.type().buf()), spec.substr(spec.find(':') + 1)) << spec;
        }
        // The extra one is the quick material itself, so plastic gives 1 + 4 = 5. A node missing
        // from the list fails here.
        EXPECT_EQ(s.scene.nodeCount(), 1 + c.children.size());
        expectQuietSecondPrep(s, q);
    }
}

struct ValueCase {
    const char* label;
    // Runs before Prep, so its changes count for the first graph.
    std::function<void(sdk::Node&)> setup;
    const char* node;
    // Either a plain input name or "materials[N].field" for one slot of a blend.
    const char* input;
    double value;
};

TEST(QuickMaterial, KindsMapTheirInputs)
{
    // These lambdas keep the bare pointers and run later from the table, so the texts passed in
    // must outlive it, as string literals do.
    const auto type = [](const char* t) { return [t](sdk::Node& q) { in(q, "type").setString(t); }; };
    const auto typeAnd = [](const char* t, const char* input, double v) {
        return [t, input, v](sdk::Node& q) {
            in(q, "type").setString(t);
            in(q, input).setReal(v);
        };
    };
    // Several values are scaled on the way: a plastic roughness of 60 arrives at the coat as 30,
    // and a film weight of 0.5 becomes a slot opacity of 37.5. A ceramic translucence of 3 is
    // clamped to 100 in the slot, but the subsurface scale still follows it, 3 x 0.5 = 1.5. Rows
    // that set only the type pin down what the defaults give.
    const ValueCase cases[] = {
        {"plastic slot 0", type("plastic"), "Q_plastic", "materials[0].opacity", 25},
        {"plastic slot 1", type("plastic"), "Q_plastic", "materials[1].opacity", 100},
        {"plastic coat ior", type("plastic"), "Q_plastic_layer", "ior", 1.325},
        {"plastic coat roughness", type("plastic"), "Q_plastic_layer", "roughness", 0},
        {"plastic base gd", type("plastic"), "Q_plastic_base", "gd", 50},
        {"plastic sss scale", type("plastic"), "Q_plastic_sss", "scale", 2.5},
        {"plastic sss anisotropy", type("plastic"), "Q_plastic_sss", "anisotropy", 0.5},
        {"plastic roughness 60", typeAnd("plastic", "roughness", 60), "Q_plastic_layer", "roughness", 30},
        {"ceramic translucence 3 clamps slot", typeAnd("ceramic", "translucence", 3), "Q_ceramic",
         "materials[0].opacity", 100},
        {"ceramic translucence 3 unclamped scale", typeAnd("ceramic", "translucence", 3), "Q_ceramic_sss", "scale",
         1.5},
        {"ceramic sss anisotropy", typeAnd("ceramic", "translucence", 3), "Q_ceramic_sss", "anisotropy", -0.5},
        {"ceramic coat ior", type("ceramic"), "Q_ceramic_layer", "ior", 1.35},
        {"ceramic base roughness", type("ceramic"), "Q_ceramic_base", "roughness", 90},
        {"liquid depth", type("liquid"), "Q_liquid", "depth", 500},
        {"liquid roughness", type("liquid"), "Q_liquid", "roughness", 0},
        {"glass depth", typeAnd("glass", "glassDepth", 7), "Q_glass", "depth", 7},
        {"glass ior", type("glass"), "Q_glass", "ior", 1.51},
        {"gem depth", type("gem"), "Q_gem", "depth", 0.2},
        {"gem abbe", type("gem"), "Q_gem", "abbe", 40},
        {"gem diamond ior", type("gem"), "Q_gem", "ior", 2.42},
        {"emitter energy", typeAnd("emitter", "emitterEnergy", 250), "Q_emitter", "energy", 250},
        {"leaf ior", type("leaf"), "Q_leaf", "ior", 1.275},
        {"leaf scattering anisotropy", type("leaf"), "Q_leaf_scattering", "anisotropy", 0.25 * 0.3 - 0.15},
        {"leaf scattering albedo", type("leaf"), "Q_leaf_scattering", "albedo", 1},
        {"arch glass film slot", typeAnd("archGlass", "archGlassFilmWeight", 0.5), "Q_archGlass_blend",
         "materials[0].opacity", 37.5},
        {"arch glass film roughness", typeAnd("archGlass", "archGlassFilmWeight", 0.5), "Q_archGlass_coating",
         "roughness", 0},
        {"metal anisotropy", typeAnd("metal", "metalAnisotropy", 40), "Q_metal", "anisotropy", 40},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.label);
        SmartScene s;
        sdk::Node q = s.make("quickMaterial", "Q");
        c.setup(q);
        ASSERT_TRUE(q.nodePrep());
        const sdk::Node n = s.find(c.node);
        ASSERT_TRUE(n);
        std::string path = c.input;
        sdk::Input i;
        // rfind with position 0 tests for the prefix. In "materials[0].opacity" the digit is
        // character 10 and the field name starts at 13, so only slots 0 to 9 can be written this
        // way.
        if (path.rfind("materials[", 0) == 0)
            i = in(n, "materials")[ox::u64(path[10] - '0')][String(path.substr(13).c_str())];
        else
            i = in(n, path);
        // A misspelt input name in the table stops here and is not read as some default value.
        ASSERT_TRUE(i);
        EXPECT_NEAR(i.asReal(false, nullptr), c.value, 1e-12);
    }
}

TEST(QuickMaterial, GemsArchGlassAndLeaves)
{
    struct GemCase {
        const char* gemType;
        double ior;
        Rgba transmittance;
        // Empty when the ior is a plain number on the gem and nothing feeds it.
        const char* iorFeeder;
    };
    // "Ruby" is found despite its capital, unlike the material kinds, where "Glass" falls back to
    // diffuse. Only "custom" shows the ior and colour set on the node. The fed gems still keep
    // their number beside the connection.
    const GemCase gems[] = {
        {"Ruby", 1.76, Rgba(0.7454, 0.0056, 0.1144, 1.0), ""},
        {"sapphire", 1.76, Rgba(0.0048, 0.0844, 0.491, 1.0), "Q_gem_ior.outAverage"},
        {"diamond", 2.42, Rgba(1, 1, 1, 1), "Q_gem_ior.outAverage"},
        {"custom", 1.9, Rgba(0.1, 0.2, 0.3, 1), ""},
    };
    for (const GemCase& g : gems) {
        SCOPED_TRACE(g.gemType);
        SmartScene s;
        sdk::Node q = s.make("quickMaterial", "Q");
        in(q, "type").setString("gem");
        in(q, "gemType").setString(g.gemType);
        // The ior and colour are set for every gem, so the named ones also prove that they ignore
        // both.
        in(q, "gemIor").setReal(1.9);
        in(q, "color").setRgba(Rgba(0.1, 0.2, 0.3, 1));
        ASSERT_TRUE(q.nodePrep());
        const sdk::Node top = s.find("Q_gem");
        EXPECT_NEAR(real(top, "ior"), g.ior, 1e-12);
        expectRgba(rgba(top, "transmittance"), g.transmittance);
        EXPECT_EQ(feeder(top, "ior"), g.iorFeeder);
        EXPECT_TRUE(in(top, "dispersion").asBool(false, nullptr));
        EXPECT_TRUE(in(top, "autoBoolean").asBool(false, nullptr));
        // Tests the first character, so gems with an empty feeder skip the check. Of the two fed
        // gems only sapphire sets ignoreK.
        if (*g.iorFeeder) {
            EXPECT_EQ(in(s.find("Q_gem_ior"), "ignoreK").asBool(false, nullptr), std::string(g.gemType) == "sapphire");
        }
    }

    // A film weight of 1e-13 is no film; the tint keeps the colour's hue.
    SmartScene s;
    sdk::Node q = s.make("quickMaterial", "Q");
    in(q, "type").setString("archGlass");
    in(q, "archGlassFilmWeight").setReal(1e-13);
    in(q, "color").setRgba(Rgba(0.5, 0.5, 0.5, 1));
    ASSERT_TRUE(q.nodePrep());
    // With a real film weight a Q_archGlass_blend is built as well; here the sheet has to stay the
    // top node.
    EXPECT_EQ(outNode(q), "Q_archGlass_sheet");
    // Grey: saturation 0, value 0.5 x 0.1 + 0.9.
    expectRgba(rgba(s.find("Q_archGlass_sheet"), "transmittance"), Rgba(0.95, 0.95, 0.95, 1));

    // The name L keeps this graph apart from the Q nodes already in the scene.
    sdk::Node leaf = s.make("quickMaterial", "L");
    in(leaf, "type").setString("leaf");
    ASSERT_TRUE(leaf.nodePrep());
    // The leaf's colour passes through its own colour transform before it reaches the scattering
    // node, and the sheet refers to that node.
    EXPECT_EQ(feeder(s.find("L_leaf_scattering"), "color"), "L_leaf_cm.outColor");
    EXPECT_EQ(refOf(s.find("L_leaf"), "scattering"), "L_leaf_scattering");
}

TEST(QuickMaterial, OpacityNormalAndBevelReachTheSlots)
{
    SmartScene s;
    const sdk::Node bevel = s.make("bevel", "Bev");
    const sdk::Node vec = s.make("scalarToVector", "Nrm");
    sdk::Node q = s.make("quickMaterial", "Q");
    in(q, "type").setString("plastic");
    in(q, "bevel").setNode(bevel);
    ASSERT_TRUE(in(q, "normal").connect(vec.output(String("outVec3"))));
    ASSERT_TRUE(q.nodePrep());
    const sdk::Node top = s.find("Q_plastic");
    // The blend on top stays bare; normal and bevel go to the materials inside it, as the loop
    // below checks.
    EXPECT_EQ(feeder(top, "normal"), "");
    EXPECT_EQ(refOf(top, "bevel"), "");
    for (const char* n : {"Q_plastic_sss", "Q_plastic_base"}) {
        EXPECT_EQ(feeder(s.find(n), "normal"), "Nrm.outVec3") << n;
        EXPECT_EQ(refOf(s.find(n), "bevel"), "Bev") << n;
    }
    expectQuietSecondPrep(s, q);

    // A single top node carries them itself.
    sdk::Node m = s.make("quickMaterial", "M");
    in(m, "type").setString("metal");
    in(m, "bevel").setNode(bevel);
    ASSERT_TRUE(in(m, "normal").connect(vec.output(String("outVec3"))));
    ASSERT_TRUE(m.nodePrep());
    EXPECT_EQ(feeder(s.find("M_metal"), "normal"), "Nrm.outVec3");
    EXPECT_EQ(refOf(s.find("M_metal"), "bevel"), "Bev");
}

TEST(QuickMaterial, KindSetsThePriority)
{
    struct Case {
        const char* type;
        ox::i64 priority;
    };
    const Case cases[] = {{"liquid", 2}, {"glass", 1}, {"gem", 1}, {"archGlass", 1}, {"metal", 0},
                          {"diffuse", 0}, {"Liquid", 0}};
    // One node runs through all the rows. Each row names a different type from the one before, so
    // each assignment is a real change.
    SmartScene s;
    sdk::Node q = s.make("quickMaterial", "Q");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // 7 is none of the expected values, so a kind that failed to set the priority would show
        // up, even where 0 is expected.
        in(q, "priority").setInt(7);
        in(q, "type").setString(c.type);
        // No Prep has run: setting the type is enough to change the priority.
        EXPECT_EQ(in(q, "priority").asInt(false, nullptr), c.priority);
    }
    // Another input leaves the priority alone.
    in(q, "priority").setInt(5);
    in(q, "color").setRgba(Rgba(0.1, 0.1, 0.1, 1));
    EXPECT_EQ(in(q, "priority").asInt(false, nullptr), 5);
}

TEST(QuickMaterial, EvalAnswersOutNodeOnly)
{
    SmartScene s;
    sdk::Node q = s.make("quickMaterial", "Q");
    const auto* record = static_cast<const ox::nodes::QuickMaterialRecord*>(q.data());
    ASSERT_NE(record, nullptr);
    sdk::EvalCtx ctx(record->outNode.output);
    String out;
    // Before any Prep the call still succeeds and gives an empty text.
    EXPECT_TRUE(quickMaterialEval(&ctx, &out));
    EXPECT_TRUE(out.isEmpty());
    // No type was set, so the name read below also shows that diffuse is the default kind.
    ASSERT_TRUE(q.nodePrep());
    EXPECT_TRUE(quickMaterialEval(&ctx, &out));
    EXPECT_EQ(std::string(out.buf()), "Q_diffuse");
    sdk::EvalCtx colour(q.output(String("outColor")).impl());
    // The context gets the record by hand, so the refusal below is due to the output asked for and
    // not to a missing record.
    colour.setData(record);
    EXPECT_FALSE(quickMaterialEval(&colour, &out));
}

} // namespace
