// Simple smart materials as a host sees them: each node, when prepared,
// builds its graph of engine material nodes in its own scene and names the
// top node through outNode; the graph follows the node's inputs, is found
// again at the next Prep, and a Prep that finds it up to date changes nothing.

#include "nodes_test_support.h"

#include <cmath>
#include <string>
#include <vector>

#include <tovra_sdk/observers.h>

#include "framework/material_records.h"
#include "materials/smart_materials.h"

// Prepares the seven simple smart materials in fresh scenes and reads the generated nodes back by
// name: the parent's name plus a fixed suffix, so a parent called G gives G_base. Two tables, one
// of graphs and one of default values, drive the broad tests; the later tests set or connect
// inputs, prepare again and look at values, connections and node references. Inputs are set before
// nodePrep and take effect on the children only through it. Where a repeated Prep or copy must
// stay silent, an observer subscribed just around that call counts the changes. glassEval and
// copyInputs are also called directly.
TOVRA_NODE_API bool glassEval(ox::tovra_sdk::EvalCtx* ctx, void* out);

namespace nodes_test {
namespace {

using ox::tovra_sdk::AttrType;
using Rgba = ox::math::RgbaT<double>;

// Each test works in a scene of its own, so node counts and events are its own.
struct SmartScene {
    sdk::Scene scene;
    // The ASSERT macros return from the enclosing function and cannot be used in a constructor, so
    // a failed load is recorded here and the test runs on.
    SmartScene() { EXPECT_TRUE(scene.loadDefs(String())); }

    sdk::Node make(const char* type, const char* name) { return scene.createNode(String(type), String(name)); }
    // A name that is not in the scene gives a node that tests false, which is how the tests tell
    // that a child was not made.
    sdk::Node find(const std::string& name) const { return scene.findNode(String(name.c_str())); }
};

// A name the node lacks gives an input that tests false; the no-change test uses this to choose
// between connecting roughness and connecting color.
sdk::Input in(const sdk::Node& node, const char* name) { return node.findInput(String(name)); }
// Reads the input's own stored value even while a connection feeds it, so a fallback can be
// checked separately from its driver.
double real(const sdk::Node& node, const char* name) { return in(node, name).asReal(false, nullptr); }
Rgba rgba(const sdk::Node& node, const char* name) { return in(node, name).asRgba(false, nullptr); }
// Goes through the node's output rather than its record, so it also covers the path by which the
// name is read from outside.
std::string outNode(const sdk::Node& node) { return node.output(String("outNode")).asString(nullptr).buf(); }

// Compares alpha like the other channels. A failure is reported at these lines and not at the
// caller's, so loops that call this set a SCOPED_TRACE first.
void expectRgba(const Rgba& got, const Rgba& want, double tol = 1e-12)
{
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    EXPECT_NEAR(got.a, want.a, tol);
}

// Counts every change a scene announces.
struct EventCounter : sdk::SceneObserver {
    // Stays equal to what.size(), since both grow only in note().
    int count = 0;
    // Kept in order of arrival, so that a failed check can print the first unexpected change.
    std::vector<std::string> what;
    // Builds entries such as "changed C_layer.ior". One test compares that exact text, so the
    // wording here and in the overrides below is part of what it checks.
    void note(const char* kind, const String& name)
    {
        ++count;
        what.push_back(std::string(kind) + " " + name.buf());
    }
    void onNodeAdded(sdk::Node n) override { note("added", n.name()); }
    void onNodeRemoved(sdk::Node n) override { note("removed", n.name()); }
    // Inputs are recorded by path, which includes the node's name, so an entry also tells which
    // node of the graph was touched.
    void onInputAdded(sdk::Input i) override { note("input added", i.path()); }
    void onInputRemoved(sdk::Input i) override { note("input removed", i.path()); }
    void onInputChanged(sdk::Input i) override { note("changed", i.path()); }
    void onInputConnected(sdk::Input i) override { note("connected", i.path()); }
};

// ---- the generated graphs ------------------------------------------------------------

struct GraphCase {
    const char* type;
    const char* top;                   // suffix of the top node
    std::vector<const char*> children; // "suffix:type", the top node first
};

// Must list all the nodes a type generates, because the first test expects the scene to hold
// exactly one node more than the list. Ceramic, for instance, has two entries and so a scene of
// three nodes. Metal differs from the others in its top node, which is _custom and not _base.
const GraphCase kGraphs[] = {
    {"glass", "_base", {"_base:dielectric"}},
    {"water", "_base", {"_base:dielectric"}},
    {"ceramic", "_base", {"_base:conductor", "_layer:layer"}},
    {"plastic", "_base", {"_base:conductor", "_layer:layer"}},
    {"metal", "_custom", {"_custom:conductor", "_ior:complexIor"}},
    {"urethane", "_base", {"_base:dielectric", "_layer:layer", "_sss:scattering"}},
    {"polypropylene", "_base", {"_base:dielectric", "_layer:layer", "_sss:scattering"}},
};

// Checks the shape of the graphs only: names, types and node count. The values inside them are
// left to the next test.
TEST(SmartMaterials, EachTypeBuildsItsGraphAndNamesTheTop)
{
    for (const GraphCase& c : kGraphs) {
        SCOPED_TRACE(c.type);
        // A new scene for each row keeps the node count exact and lets the rows share the name
        // Mat1.
        SmartScene s;
        const sdk::Node node = s.make(c.type, "Mat1");
        ASSERT_TRUE(node);
        // Before the first Prep the name is empty.
        EXPECT_EQ(outNode(node), "");
        // Starts capturing after the node is made, so the errors checked at the end are those
        // logged from Prep onwards.
        LogCapture log;
        ASSERT_TRUE(node.nodePrep());
        EXPECT_EQ(outNode(node), std::string("Mat1") + c.top);
        for (const char* child : c.children) {
            const std::string spec(child);
            // Splits the entry at its colon: "_layer:layer" gives the suffix "_layer", looked up
            // as "Mat1_layer", and the type "layer".
            const std::string suffix = spec.substr(0, spec.find(':'));
            const std::string type = spec.substr(spec.find(':') + 1);
            const sdk::Node made = s.find("Mat1" + suffix);
            ASSERT_TRUE(made) << suffix;
            EXPECT_EQ(std::string(made.type().buf()), type) << suffix;
        }
        // The parent and its children, nothing else.
        EXPECT_EQ(s.scene.nodeCount(), 1 + c.children.size());
        // The streamed part of an EXPECT is evaluated only when the check fails, so front() is
        // never called on an empty list.
        EXPECT_TRUE(log.errors().empty()) << log.errors().front();
    }
}

// Key values each graph holds with the node's default inputs.
struct ValueCase {
    const char* type;
    const char* child;
    const char* input;
    // Integer inputs are held here as doubles too, so one table serves both kinds.
    double value;
};

const ValueCase kDefaults[] = {
    {"glass", "_base", "depth", 10},        {"glass", "_base", "roughness", 5},
    {"glass", "_base", "ior", 1.51},        {"glass", "_base", "priority", 0},
    {"water", "_base", "depth", 1000},      {"water", "_base", "ior", 1.33},
    {"water", "_base", "priority", 0},      {"ceramic", "_base", "roughness", 92.5},
    {"ceramic", "_layer", "ior", 1.4},      {"ceramic", "_layer", "roughness", 12.5},
    {"plastic", "_base", "roughness", 100}, {"plastic", "_layer", "ior", 1.225},
    {"plastic", "_layer", "roughness", 12.5}, {"metal", "_custom", "roughness", 10},
    {"urethane", "_base", "roughness", 0},  {"urethane", "_base", "ior", 1.5},
    {"urethane", "_base", "priority", 0},   {"urethane", "_layer", "roughness", 12.5},
    {"urethane", "_layer", "ior", 1.5},     {"urethane", "_sss", "anisotropy", 0.25 * 1.372 - 0.49},
    {"polypropylene", "_base", "roughness", 20}, {"polypropylene", "_base", "ior", 1.49},
    {"polypropylene", "_base", "depth", 0}, {"polypropylene", "_base", "priority", 0},
    {"polypropylene", "_layer", "roughness", 20}, {"polypropylene", "_layer", "ior", 1.49},
    {"polypropylene", "_sss", "anisotropy", 0}, {"polypropylene", "_sss", "albedo", 1},
};

// No input is set before Prep, so a changed default in a node's definition fails here just as a
// changed mapping does.
TEST(SmartMaterials, DefaultInputsGiveTheGraphsValues)
{
    for (const ValueCase& c : kDefaults) {
        SCOPED_TRACE(std::string(c.type) + c.child + "." + c.input);
        SmartScene s;
        const sdk::Node node = s.make(c.type, "M");
        ASSERT_TRUE(node.nodePrep());
        const sdk::Node child = s.find(std::string("M") + c.child);
        ASSERT_TRUE(child);
        const sdk::Input input = in(child, c.input);
        // Stops at a missing input, so a misspelt name in the table cannot pass as a value of
        // zero.
        ASSERT_TRUE(input);
        // The read must match the input's type: priority is an integer and is widened to double,
        // while the others are read as reals.
        const double got = input.type() == AttrType::Int ? double(input.asInt(false, nullptr)) : input.asReal(false, nullptr);
        EXPECT_NEAR(got, c.value, 1e-12);
        // With nothing connected on the parent, these values must be plain numbers and not the
        // result of a hidden connection.
        EXPECT_FALSE(input.connected());
    }
}

// Prepares four materials in one scene, which also shows that the parents' names keep their
// children apart.
TEST(SmartMaterials, ColoursAndNodeReferencesOfTheGraphs)
{
    SmartScene s;
    const sdk::Node glass = s.make("glass", "G");
    const sdk::Node ceramic = s.make("ceramic", "C");
    const sdk::Node ure = s.make("urethane", "U");
    const sdk::Node poly = s.make("polypropylene", "P");
    // Set away from the default so that the check further down proves the colour reaches the
    // scattering node unchanged, unlike the urethane's, which is remapped.
    in(poly, "color").setRgba(Rgba(0.2, 0.4, 0.6, 1));
    for (const sdk::Node& n : {glass, ceramic, ure, poly})
        ASSERT_TRUE(n.nodePrep());

    expectRgba(rgba(s.find("G_base"), "transmittance"), Rgba(0.94, 1, 1, 1));
    expectRgba(rgba(s.find("C_base"), "reflectance"), Rgba(0.643, 0.643, 0.643, 1));
    // Compares the nodes themselves, so a second node with the same settings would not pass.
    EXPECT_EQ(in(s.find("C_base"), "layer").asNode(false, nullptr), s.find("C_layer"));

    // Both types share one chain: the dielectric refers to the coat and the coat to the scattering
    // node. With a link missing, the scattering node would still exist but no longer be reached
    // from the top.
    for (const char* p : {"U", "P"}) {
        SCOPED_TRACE(p);
        const std::string name(p);
        const sdk::Node base = s.find(name + "_base");
        const sdk::Node layer = s.find(name + "_layer");
        EXPECT_EQ(in(base, "layer").asNode(false, nullptr), layer);
        EXPECT_EQ(in(layer, "scattering").asNode(false, nullptr), s.find(name + "_sss"));
        expectRgba(rgba(base, "transmittance"), Rgba(1, 1, 1, 1));
        expectRgba(rgba(layer, "transmittance"), Rgba(1, 1, 1, 1));
    }
    expectRgba(rgba(s.find("P_sss"), "color"), Rgba(0.2, 0.4, 0.6, 1));
    // The expected colour comes from the same function the node is meant to use, so this checks
    // which colour and amount are passed on. The formula has its own test below.
    expectRgba(rgba(s.find("U_sss"), "color"),
               ox::nodes::urethaneScatteringColor(Rgba(0.223, 0.004, 0.032, 1), 0.25));
}

// ---- the mappings of the few inputs ----------------------------------------------------

struct CoatCase {
    const char* type;
    double specularity;
    double roughness;
    // Expected after the specularity has been clamped to 0..1 and spread over the type's own
    // range.
    double layerIor;
    // Expected as half the roughness after it has been clamped to 0..100.
    double layerRoughness;
};

// Only the coat is checked, since both inputs act there; the conductor under it has its own
// roughness.
TEST(SmartMaterials, CoatedMaterialsClampSpecularityAndRoughness)
{
    // Ceramic spans an ior of 1.35 to 1.55 and plastic 1.05 to 1.4. A ceramic specularity of 0.5
    // gives 1.35 + 0.5 * 0.2 = 1.45, while 2 is cut to 1 and gives 1.55. A roughness of 150 is cut
    // to 100 and halved to 50, and -5 becomes 0. NaN must land on the low end of both ranges and
    // not spread into the graph.
    const CoatCase cases[] = {
        {"ceramic", 2, 150, 1.55, 50},  {"ceramic", -1, -5, 1.35, 0},  {"ceramic", 0.5, 30, 1.45, 15},
        {"plastic", 1, 100, 1.4, 50},   {"plastic", 0, 10, 1.05, 5},   {"plastic", 0.5, 25, 1.225, 12.5},
        {"ceramic", NAN, NAN, 1.35, 0},
    };
    for (const CoatCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.specularity) + " " + std::to_string(c.roughness));
        SmartScene s;
        const sdk::Node node = s.make(c.type, "K");
        in(node, "specularity").setReal(c.specularity);
        in(node, "roughness").setReal(c.roughness);
        ASSERT_TRUE(node.nodePrep());
        EXPECT_NEAR(real(s.find("K_layer"), "ior"), c.layerIor, 1e-12);
        EXPECT_NEAR(real(s.find("K_layer"), "roughness"), c.layerRoughness, 1e-12);
    }
}

// Tests the formula alone first, then through a prepared node, so a failure shows whether the
// arithmetic or the wiring is at fault.
TEST(SmartMaterials, UrethaneScatteringColour)
{
    struct Case {
        Rgba color;
        double t;
        Rgba want;
    };
    // A mid grey at full translucence rises from 0.5 by 0.7071 * 0.25, about 0.1768, to roughly
    // 0.6768.
    const double grey = 0.5 + std::sqrt(0.5) * 0.5 * 0.5;
    // Black stays black, and an amount of 0 leaves the colour as it is. The second row also passes
    // an alpha of 0.5 and wants 1, so the input's alpha is not carried over. The saturated red
    // rises to about 0.8005, more than the grey of the same value.
    const Case cases[] = {
        {Rgba(0, 0, 0, 1), 0.7, Rgba(0, 0, 0, 1)},
        {Rgba(0.3, 0.6, 0.2, 0.5), 0, Rgba(0.3, 0.6, 0.2, 1)},
        {Rgba(0.5, 0.5, 0.5, 1), 1, Rgba(grey, grey, grey, 1)},
        // Saturated red, half value: v = 0.5 + sqrt(0.5) * 0.5 * (1 - 0.15) * 1.
        {Rgba(0.5, 0, 0, 1), 1, Rgba(0.5 + std::sqrt(0.5) * 0.5 * 0.85, 0, 0, 1)},
        // Already at full value: nothing to raise.
        {Rgba(1, 0.5, 0, 1), 1, Rgba(1, 0.5, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.color.r) + " " + std::to_string(c.color.g) + " " + std::to_string(c.t));
        expectRgba(ox::nodes::urethaneScatteringColor(c.color, c.t), c.want, 1e-9);
    }
    // Pins the expected grey to a literal number, so that an error in the expression above would
    // show.
    EXPECT_NEAR(grey, 0.677, 5e-4);

    SmartScene s;
    const sdk::Node node = s.make("urethane", "U");
    in(node, "translucence").setReal(1);
    in(node, "color").setRgba(Rgba(0.5, 0.5, 0.5, 1));
    ASSERT_TRUE(node.nodePrep());
    // At full translucence the mapping reaches its upper end: 1 * 1.372 - 0.49 = 0.882.
    EXPECT_NEAR(real(s.find("U_sss"), "anisotropy"), 0.882, 1e-12);
    expectRgba(rgba(s.find("U_sss"), "color"), Rgba(grey, grey, grey, 1), 1e-12);
}

// Transparency 0, the default, gives an anisotropy of 0 in the table above; 1 must stop at 0.995,
// short of 1.
TEST(SmartMaterials, PolypropyleneTransparencySetsTheAnisotropy)
{
    SmartScene s;
    const sdk::Node node = s.make("polypropylene", "P");
    in(node, "transparency").setReal(1);
    in(node, "roughness").setReal(60);
    ASSERT_TRUE(node.nodePrep());
    EXPECT_NEAR(real(s.find("P_sss"), "anisotropy"), 0.995, 1e-12);
    // Halving 60 is exact in floating point, so plain equality is enough for the base and the
    // coat.
    EXPECT_EQ(real(s.find("P_base"), "roughness"), 30);
    EXPECT_EQ(real(s.find("P_layer"), "roughness"), 30);
}

// ---- connections ------------------------------------------------------------------------

TEST(SmartMaterials, ConnectedRoughnessDrivesTheGraph)
{
    SmartScene s;
    const sdk::Node number = s.make("number", "Rough");
    in(number, "value").setReal(30);
    const sdk::Output driver = number.output(String("outValue"));
    // Read back from the output instead of assuming the 30 set above, so the checks below compare
    // with what the materials themselves can read from the driver.
    const double driven = driver.asReal(nullptr);

    const sdk::Node ceramic = s.make("ceramic", "C");
    const sdk::Node metal = s.make("metal", "M");
    const sdk::Node ure = s.make("urethane", "U");
    const sdk::Node poly = s.make("polypropylene", "P");
    for (const sdk::Node& n : {ceramic, metal, ure, poly}) {
        // Connected before the first Prep, so the children are created with the connection already
        // there to copy.
        ASSERT_TRUE(in(n, "roughness").connect(driver));
        ASSERT_TRUE(n.nodePrep());
    }
    // Ceramic: the copy connects the conductor; 92.5 is only its fallback.
    const sdk::Input cBase = in(s.find("C_base"), "roughness");
    // The connection is copied to the input of the same name, and the ceramic's fixed value is
    // then only stored beneath it.
    EXPECT_EQ(cBase.output(), driver);
    EXPECT_EQ(cBase.asReal(false, nullptr), 92.5);
    // The coat takes half the evaluated roughness as a plain number, 15 for a driver reading 30.
    // Being unconnected, it follows the driver only when the parent is prepared again.
    EXPECT_EQ(real(s.find("C_layer"), "roughness"), driven * 0.5);
    EXPECT_FALSE(in(s.find("C_layer"), "roughness").connected());

    // Metal, urethane, polypropylene: the driven inputs follow the output
    // unscaled, with half the evaluated value as fallback.
    for (const char* child : {"M_custom", "U_layer", "P_layer", "P_base"}) {
        SCOPED_TRACE(child);
        const sdk::Input r = in(s.find(child), "roughness");
        EXPECT_EQ(r.output(), driver);
        // The stored fallback is already halved although the connection itself passes the driver's
        // value on unscaled.
        EXPECT_EQ(r.asReal(false, nullptr), driven * 0.5);
    }
    // The urethane's dielectric is smooth, yet the copy made it follow too.
    EXPECT_EQ(real(s.find("U_base"), "roughness"), 0);

    // Disconnected on the parent, disconnected on the children at the next Prep.
    for (const sdk::Node& n : {ceramic, metal, ure, poly}) {
        // The new value of 40 differs from the driver's, so the 20 expected below can only come
        // from the parent's own input.
        in(n, "roughness").disconnect();
        in(n, "roughness").setReal(40);
        ASSERT_TRUE(n.nodePrep());
    }
    // Kept out of the loop below because the ceramic's conductor does not take half the roughness,
    // so only its connection is checked.
    EXPECT_FALSE(in(s.find("C_base"), "roughness").connected());
    for (const char* child : {"M_custom", "U_layer", "P_layer", "P_base"}) {
        SCOPED_TRACE(child);
        EXPECT_FALSE(in(s.find(child), "roughness").connected());
        EXPECT_EQ(real(s.find(child), "roughness"), 20);
    }
}

// Covers both a renamed input, where the glass's color becomes transmittance, and one that keeps
// its name, the water's ior.
TEST(SmartMaterials, MirroredInputsFollowTheParent)
{
    SmartScene s;
    const sdk::Node colour = s.make("color", "Tint");
    const sdk::Output tint = colour.output(String("outColor"));
    ASSERT_TRUE(tint);
    const sdk::Node number = s.make("number", "Ior");
    const sdk::Output iorOut = number.output(String("outValue"));

    const sdk::Node glass = s.make("glass", "G");
    const sdk::Node water = s.make("water", "W");
    // Stored before the connection is made: both the connection and the value beneath it must
    // reach the child.
    in(glass, "color").setRgba(Rgba(0.1, 0.2, 0.3, 1));
    ASSERT_TRUE(in(glass, "color").connect(tint));
    ASSERT_TRUE(in(water, "ior").connect(iorOut));
    ASSERT_TRUE(glass.nodePrep());
    ASSERT_TRUE(water.nodePrep());
    EXPECT_EQ(in(s.find("G_base"), "transmittance").output(), tint);
    expectRgba(rgba(s.find("G_base"), "transmittance"), Rgba(0.1, 0.2, 0.3, 1));
    EXPECT_EQ(in(s.find("W_base"), "ior").output(), iorOut);

    in(glass, "color").disconnect();
    in(glass, "color").setRgba(Rgba(0.7, 0.8, 0.9, 1));
    ASSERT_TRUE(glass.nodePrep());
    // Prep has to remove the child's connection as well as write the new value, since a connection
    // left behind would go on driving the input.
    EXPECT_FALSE(in(s.find("G_base"), "transmittance").connected());
    expectRgba(rgba(s.find("G_base"), "transmittance"), Rgba(0.7, 0.8, 0.9, 1));
}

TEST(SmartMaterials, MetalSwitchesBetweenPresetAndCustomColour)
{
    SmartScene s;
    const sdk::Node metal = s.make("metal", "M");
    in(metal, "type").setString("copper");
    ASSERT_TRUE(metal.nodePrep());
    const sdk::Node ior = s.find("M_ior");
    ASSERT_TRUE(ior);
    EXPECT_EQ(std::string(in(ior, "type").asString(false, nullptr).buf()), "copper");
    // Held across the later Preps, which works only because they keep updating the same conductor
    // and do not replace it.
    const sdk::Input reflectance = in(s.find("M_custom"), "reflectance");
    EXPECT_EQ(reflectance.output(), ior.output(String("outColor")));

    in(metal, "type").setString("custom");
    in(metal, "color").setRgba(Rgba(0.9, 0.1, 0.2, 1));
    ASSERT_TRUE(metal.nodePrep());
    // Going to a custom colour must cut the link to the preset, or the preset's colour would still
    // win over the one written here.
    EXPECT_FALSE(reflectance.connected());
    expectRgba(reflectance.asRgba(false, nullptr), Rgba(0.9, 0.1, 0.2, 1));
    // The preset node stays, with nothing reading it.
    EXPECT_TRUE(s.find("M_ior"));
    // Asked from the output's side: connected() tells here whether anything still reads it.
    EXPECT_FALSE(ior.output(String("outColor")).connected());
    EXPECT_EQ(outNode(metal), "M_custom");

    // A custom colour driven by a texture drives the conductor too.
    const sdk::Node colour = s.make("color", "Tint");
    ASSERT_TRUE(in(metal, "color").connect(colour.output(String("outColor"))));
    ASSERT_TRUE(metal.nodePrep());
    EXPECT_EQ(reflectance.output(), colour.output(String("outColor")));

    // Back to a preset: the same preset node is used again.
    in(metal, "type").setString("silver");
    ASSERT_TRUE(metal.nodePrep());
    // Compares with the handle taken at the start, so a deleted and recreated M_ior would fail
    // even though its name is the same.
    EXPECT_EQ(s.find("M_ior"), ior);
    EXPECT_EQ(std::string(in(ior, "type").asString(false, nullptr).buf()), "silver");
    EXPECT_EQ(reflectance.output(), ior.output(String("outColor")));
}

// ---- the material inputs reach the top node ------------------------------------------

TEST(SmartMaterials, MaterialInputsReachTheTopNodeButNotThePreview)
{
    // Covers the different ways an input is passed on: by plain value, by node reference and by
    // connection.
    SmartScene s;
    const sdk::Node bevel = s.make("bevel", "Bev");
    const sdk::Node vec = s.make("scalarToVector", "Nrm");
    const sdk::Output normalOut = vec.output(String("outVec3"));
    ASSERT_TRUE(normalOut);
    const sdk::Node glass = s.make("glass", "G");
    in(glass, "opacity").setReal(60);
    in(glass, "priority").setInt(3);
    in(glass, "id").setRgba(Rgba(0.25, 0.5, 0.75, 1));
    in(glass, "bevel").setNode(bevel);
    ASSERT_TRUE(in(glass, "normal").connect(normalOut));
    in(glass, "preview.xres").setUInt(7);
    ASSERT_TRUE(glass.nodePrep());

    const sdk::Node base = s.find("G_base");
    EXPECT_EQ(real(base, "opacity"), 60);
    EXPECT_EQ(in(base, "priority").asInt(false, nullptr), 3);
    expectRgba(rgba(base, "id"), Rgba(0.25, 0.5, 0.75, 1));
    EXPECT_EQ(in(base, "bevel").asNode(false, nullptr), bevel);
    EXPECT_EQ(in(base, "normal").output(), normalOut);
    // The glass has 7 here and the child must still read 0, so the preview group is left out of
    // the copy.
    EXPECT_EQ(in(base, "preview.xres").asUInt(false, nullptr), 0u);

    in(glass, "normal").disconnect();
    ASSERT_TRUE(glass.nodePrep());
    // The other inputs stay set, so this Prep must drop a single connection from an existing
    // child.
    EXPECT_FALSE(in(base, "normal").connected());
}

// ---- Prep after Prep --------------------------------------------------------------------

TEST(SmartMaterials, APrepThatFindsTheGraphUpToDateChangesNothing)
{
    for (const GraphCase& c : kGraphs) {
        SCOPED_TRACE(c.type);
        SmartScene s;
        const sdk::Node node = s.make(c.type, "Mat");
        const sdk::Node number = s.make("number", "Rough");
        // A connected input and plain values, so both kinds of write are seen.
        ASSERT_TRUE(in(node, "roughness") ? in(node, "roughness").connect(number.output(String("outValue")))
                                          : in(node, "color").connect(s.make("color", "Tint").output(String("outColor"))));
        ASSERT_TRUE(node.nodePrep());
        // The metal's preset colour is read before the preset node is ready
        // in the first pass: one more pass settles it.
        ASSERT_TRUE(node.nodePrep());
        // Counted after the graph has settled, so that a node made by the third Prep would show.
        const ox::u64 nodes = s.scene.nodeCount();

        // Subscribed only around the third Prep; the changes made while building the graph are not
        // counted.
        EventCounter events;
        s.scene.subscribe(&events);
        ASSERT_TRUE(node.nodePrep());
        s.scene.unsubscribe(&events);
        // Prints the first recorded change on failure, which names the input that is rewritten
        // needlessly.
        EXPECT_EQ(events.count, 0) << (events.what.empty() ? "" : events.what.front());
        EXPECT_EQ(s.scene.nodeCount(), nodes);
        EXPECT_EQ(outNode(node), std::string("Mat") + c.top);
    }
}

// The counterpart of the test above: a silent Prep must not come from skipping needed updates.
TEST(SmartMaterials, AChangedInputChangesOnlyWhatFollowsIt)
{
    SmartScene s;
    const sdk::Node ceramic = s.make("ceramic", "C");
    ASSERT_TRUE(ceramic.nodePrep());
    // Set before the observer is subscribed, so the parent's own change is not among the counted
    // ones.
    in(ceramic, "specularity").setReal(1);
    EventCounter events;
    s.scene.subscribe(&events);
    ASSERT_TRUE(ceramic.nodePrep());
    s.scene.unsubscribe(&events);
    // Must stop the test on failure, because the next line reads the first entry.
    ASSERT_EQ(events.what.size(), 1u);
    EXPECT_EQ(events.what.front(), "changed C_layer.ior");
    EXPECT_NEAR(real(s.find("C_layer"), "ior"), 1.55, 1e-12);
}

TEST(SmartMaterials, ANodeOfTheChildsNameIsReusedWhateverItsType)
{
    SmartScene s;
    // Made before the glass is prepared, so Prep finds the name G_base already taken.
    const sdk::Node squatter = s.make("lambert", "G_base");
    ASSERT_TRUE(squatter);
    const sdk::Node glass = s.make("glass", "G");
    LogCapture log;
    ASSERT_TRUE(glass.nodePrep());
    EXPECT_EQ(outNode(glass), "G_base");
    // The glass and the lambert, and no second child beside them.
    EXPECT_EQ(s.scene.nodeCount(), 2u);
    EXPECT_EQ(s.find("G_base"), squatter);
    EXPECT_EQ(std::string(squatter.type().buf()), "lambert");
    // Inputs the lambert lacks were passed over, not made on it.
    EXPECT_FALSE(squatter.hasInput(String("depth")));
    // Inputs that do not exist on the reused node are not reported as errors either.
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

// ---- Eval and copyInputs ------------------------------------------------------------------

TEST(SmartMaterials, EvalAnswersOutNodeOnly)
{
    SmartScene s;
    const sdk::Node glass = s.make("glass", "G");
    ASSERT_TRUE(glass.nodePrep());
    // data() is untyped; the cast holds because the node was made as a glass, and the record is
    // there because Prep has run.
    const auto* record = static_cast<const ox::nodes::GlassRecord*>(glass.data());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->outNodeName.buf()), "G_base");

    // Built from the output handle in the record, the one glassEval compares with to know which
    // output is asked for.
    sdk::EvalCtx ctx(record->outNode.output);
    EXPECT_EQ(ctx.data(), static_cast<const void*>(record));
    String out;
    EXPECT_TRUE(glassEval(&ctx, &out));
    EXPECT_EQ(std::string(out.buf()), "G_base");
    // A null result pointer and a null context must both give false and not be followed.
    EXPECT_FALSE(glassEval(&ctx, nullptr));
    EXPECT_FALSE(glassEval(nullptr, &out));
    // Another output, with the glass's record as data.
    const sdk::Node other = s.make("number", "N");
    sdk::EvalCtx elsewhere(other.output(String("outValue")).impl());
    // The data is the valid glass record, so the refusal can only come from the output being a
    // different one.
    elsewhere.setData(record);
    EXPECT_FALSE(glassEval(&elsewhere, &out));
    // No record.
    ctx.setData(nullptr);
    EXPECT_FALSE(glassEval(&ctx, &out));
}

// Copies between two types that share only some inputs, so matching names, the skipped preview
// group and names unknown to the target are all seen.
TEST(SmartMaterials, CopyInputsPassesOverWhatDoesNotMatch)
{
    SmartScene s;
    const sdk::Node from = s.make("ceramic", "From");
    const sdk::Node to = s.make("conductor", "To");
    in(from, "roughness").setReal(33);
    in(from, "opacity").setReal(70);
    in(from, "preview.yres").setUInt(9);
    ox::nodes::copyInputs(from, to);
    EXPECT_EQ(real(to, "roughness"), 33);
    EXPECT_EQ(real(to, "opacity"), 70);
    EXPECT_EQ(in(to, "preview.yres").asUInt(false, nullptr), 0u);
    // The ceramic has a specularity and the conductor does not: the copy must not add it.
    EXPECT_FALSE(to.hasInput(String("specularity")));
    // From a node to itself: nothing.
    EventCounter events;
    s.scene.subscribe(&events);
    ox::nodes::copyInputs(from, from);
    // The target already holds these values from the first copy, so writing them again must
    // announce nothing.
    ox::nodes::copyInputs(from, to);
    s.scene.unsubscribe(&events);
    EXPECT_EQ(events.count, 0);
}

} // namespace
} // namespace nodes_test
