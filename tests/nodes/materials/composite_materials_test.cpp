// The principled and car-paint materials as a host sees them: each case sets
// a few inputs through the scene SDK, prepares the node and reads the
// generated graph back, input by input. Every case is then prepared a second
// time, which must find the graph up to date and announce nothing.

#include "nodes_test_support.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <tovra_sdk/observers.h>

namespace nodes_test {
namespace {

using ox::tovra_sdk::AttrType;
using Rgba = ox::math::RgbaT<double>;

// Keeps each event as a line of text, such as "changed P_layer.ior", so a failing test can show
// what was touched. The scene calls it through a raw pointer, so it has to be unsubscribed before
// it is destroyed.
struct Counter : sdk::SceneObserver {
    std::vector<std::string> what;
    void note(const char* kind, const String& name) { what.push_back(std::string(kind) + " " + name.buf()); }
    void onNodeAdded(sdk::Node n) override { note("added", n.name()); }
    void onNodeRemoved(sdk::Node n) override { note("removed", n.name()); }
    void onInputAdded(sdk::Input i) override { note("input added", i.path()); }
    void onInputRemoved(sdk::Input i) override { note("input removed", i.path()); }
    void onInputChanged(sdk::Input i) override { note("changed", i.path()); }
    void onInputConnected(sdk::Input i) override { note("connected", i.path()); }
};

// Four significant digits hide rounding noise and fix how the table spells its numbers: 100 / 255
// is written 0.3922, 1 / 255 is 0.003922 and a whole 100 stays "100".
std::string num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// An input in words: "-> node.output" when connected, else its stored value.
std::string describe(const sdk::Input& in)
{
    if (!in)
        return "missing";
    // The connection is tested before the type, because a connected input may still store a value
    // of its own. Reporting that value would hide the link.
    if (in.connected()) {
        const sdk::Output o = in.output();
        return "-> " + std::string(o.node().name().buf()) + "." + o.name().buf();
    }
    switch (in.type()) {
    case AttrType::Real: return num(in.asReal(false, nullptr));
    case AttrType::Bool: return in.asBool(false, nullptr) ? "true" : "false";
    case AttrType::String: return in.asString(false, nullptr).buf();
    // An empty node reference reads "none", which the table uses for a closed material slot or a
    // removed layer. It differs from "missing", which means that the input itself was not found.
    case AttrType::Node: {
        const sdk::Node n = in.asNode(false, nullptr);
        return n ? n.name().buf() : "none";
    }
    case AttrType::Rgba: {
        const Rgba c = in.asRgba(false, nullptr);
        return "(" + num(c.r) + ", " + num(c.g) + ", " + num(c.b) + ", " + num(c.a) + ")";
    }
    // An unconnected input of a type not listed above has no text form here, so the answer says
    // just that it has no link. The table uses the same word for such inputs, for instance the
    // normals.
    default: return "unlinked";
    }
}

// What an expectation names: "node.input.path" for an input, "node.array#"
// for an element count, "!node" for a node that must not exist, "?node" for
// one that must.
std::string look(const sdk::Scene& scene, const std::string& what)
{
    // Both marks give the same answer, and it is the expected value beside them that makes the
    // check. An entry with "!" has to be paired with "absent" and one with "?" with "exists".
    if (what[0] == '!' || what[0] == '?')
        return scene.findNode(String(what.substr(1).c_str())) ? "exists" : "absent";
    // The first dot ends the node name and the rest is the input path, which may have dots and
    // brackets of its own. "P_blend.materials[3].opacity" splits into "P_blend" and
    // "materials[3].opacity", so node names in the table must not contain a dot.
    const std::size_t dot = what.find('.');
    const sdk::Node node = scene.findNode(String(what.substr(0, dot).c_str()));
    if (!node)
        return "no node";
    std::string path = what.substr(dot + 1);
    // The mark is part of the table's notation and not of the path, so it has to be removed before
    // the input is looked up.
    const bool count = path.back() == '#';
    if (count)
        path.pop_back();
    const sdk::Input in = node.findInput(String(path.c_str()));
    if (count)
        return in ? std::to_string(in.inputCount()) : "missing";
    return describe(in);
}

// The two texts are compared as they stand, so a value has to be written exactly as describe() or
// look() spells it, with spaces after the commas of a colour and "-> " before a link.
struct Expect {
    std::string what;
    std::string value; // "unlinked": not connected, whatever the value
};

// The name also becomes the test's name, and type decides whether the node is called P or C, which
// the generated node names in expect begin with. An empty setup leaves the inputs at their
// defaults.
struct Case {
    const char* name;
    const char* type;
    std::function<void(sdk::Scene&, sdk::Node&)> setup;
    std::vector<Expect> expect;
};

// ASSERT_TRUE needs a function returning void and leaves just this helper when it fails. The
// failure is recorded, but the calling setup carries on with its next line.
void set(sdk::Node& n, const char* path, double v) { ASSERT_TRUE(n.findInput(String(path)).set(v)) << path; }
void set(sdk::Node& n, const char* path, const Rgba& v) { ASSERT_TRUE(n.findInput(String(path)).set(v)) << path; }
void link(sdk::Node& n, const char* path, const sdk::Node& from, const char* output)
{
    ASSERT_TRUE(n.findInput(String(path)).connect(from.output(String(output)))) << path;
}

// The table is a local static, so it is built on first use. That matters because the suite is
// instantiated during static initialisation, before main, and a global table could still be empty
// then. References into it stay valid for the whole run.
const std::vector<Case>& cases()
{
    // The four material slots of the principled blend are taken in order, and a constant weight of
    // 1 closes the slots behind it. Metallic 1 gives slot 0 an opacity of 100 and leaves slot 3 at
    // "none", while 0.5 gives 50 and keeps P_blendO in slot 3. Colours given in bytes are divided
    // by 255, alpha included: 200 becomes 0.7843 and an alpha of 1 becomes 0.003922.
    static const std::vector<Case> all = {
        {"principled defaults", "principled", nullptr,
         {{"P_blend.mixing", "ordered"},
          {"P_blend.materials#", "4"},
          {"P_blend.materials[0].material", "none"},
          {"P_blend.materials[1].material", "none"},
          {"P_blend.materials[2].material", "none"},
          {"P_blend.materials[3].material", "P_blendO"},
          {"P_blend.materials[3].opacity", "100"},
          {"P_blendO.layer", "P_layer"},
          {"P_blendS.layer", "P_layer"},
          {"P_blendD.layer", "P_layer"},
          {"P_blendC.layer", "P_layer"},
          {"P_layer.surfaceOpacity", "100"},
          {"P_layer.roughness", "10"},
          {"P_layer.ior", "1.5"},
          {"P_layer.mediumOpacity", "ignore"},
          {"P_layer.multiScattering", "false"},
          {"P_blendO.reflectance", "(0.5, 0.5, 0.5, 1)"},
          {"P_blendC.reflectance", "(0.5, 0.5, 0.5, 1)"},
          {"P_blendC.roughness", "75"},
          {"P_blendD.depth", "3"},
          {"P_blendS.scale", "0.1"},
          {"!P_blendColorAO", "absent"},
          {"!P_baseWeightS2V", "absent"}}},
        {"principled metallic 1 hides the rest", "principled",
         [](sdk::Scene&, sdk::Node& p) { set(p, "base.metallic", 1.0); },
         {{"P_blend.materials[0].material", "P_blendC"},
          {"P_blend.materials[0].opacity", "100"},
          {"P_blend.materials[3].material", "none"}}},
        {"principled metallic 0.5 goes on", "principled",
         [](sdk::Scene&, sdk::Node& p) { set(p, "base.metallic", 0.5); },
         {{"P_blend.materials[0].material", "P_blendC"},
          {"P_blend.materials[0].opacity", "50"},
          {"P_blend.materials[3].material", "P_blendO"}}},
        {"principled subsurface 1", "principled",
         [](sdk::Scene&, sdk::Node& p) { set(p, "subsurface.weight", 1.0); },
         {{"P_blend.materials[1].material", "P_blendS"},
          {"P_blend.materials[1].opacity", "100"},
          {"P_blend.materials[2].material", "none"},
          {"P_blend.materials[3].material", "none"}}},
        {"principled transmission 1", "principled",
         [](sdk::Scene&, sdk::Node& p) { set(p, "transmission.weight", 1.0); },
         {{"P_blend.materials[2].material", "P_blendD"},
          {"P_blend.materials[2].opacity", "100"},
          {"P_blend.materials[3].material", "none"},
          {"P_blendD.layer", "P_layer"}}},
        {"principled colour in bytes", "principled",
         [](sdk::Scene&, sdk::Node& p) { set(p, "base.color", Rgba(200, 100, 50, 1)); },
         {{"P_blendO.reflectance", "(0.7843, 0.3922, 0.1961, 0.003922)"},
          {"P_blendC.reflectance", "(0.7843, 0.3922, 0.1961, 0.003922)"}}},
        {"principled colour at weight 0.5", "principled",
         [](sdk::Scene&, sdk::Node& p) {
             set(p, "base.color", Rgba(0.8, 0.4, 0.2, 1));
             set(p, "base.weight", 0.5);
         },
         {{"P_blendO.reflectance", "(0.4, 0.2, 0.1, 1)"}}},
        {"principled weight 0 blacks out a textured colour", "principled",
         [](sdk::Scene& s, sdk::Node& p) {
             set(p, "base.weight", 0.0);
             // A constant weight of 0 makes the product black whatever the texture gives, so the
             // reflectances must hold a plain black value and no link. Alpha stays 1.
             link(p, "base.color", s.createNode(String("checker"), String("T")), "outColor");
         },
         {{"P_blendO.reflectance", "(0, 0, 0, 1)"}, {"P_blendC.reflectance", "(0, 0, 0, 1)"}}},
        {"principled colour from a complex index", "principled",
         [](sdk::Scene& s, sdk::Node& p) {
             // The colour of a complexIor node has to reach both reflectances directly. No
             // multiplying node may be put between them, unlike the checker in the next case.
             link(p, "base.color", s.createNode(String("complexIor"), String("I")), "outColor");
         },
         {{"P_blendO.reflectance", "-> I.outColor"},
          {"P_blendC.reflectance", "-> I.outColor"},
          {"!P_blendColorAO", "absent"},
          {"!P_baseWeightS2V", "absent"}}},
        {"principled textured colour", "principled",
         [](sdk::Scene& s, sdk::Node& p) {
             // The texture goes through a multiply whose first colour is the constant weight, here
             // white, and whose second is the texture. As the weight is a constant, no node is
             // needed to turn a number into a colour, so P_baseWeightS2V must be absent.
             link(p, "base.color", s.createNode(String("checker"), String("T")), "outColor");
         },
         {{"P_blendColorAO.colors[0].blendMode", "multiply"},
          {"P_blendColorAO.colors[0].color", "(1, 1, 1, 1)"},
          {"P_blendColorAO.colors[1].color", "-> T.outColor"},
          {"P_blendO.reflectance", "-> P_blendColorAO.outColor"},
          {"P_blendC.reflectance", "-> P_blendColorAO.outColor"},
          {"!P_baseWeightS2V", "absent"}}},
        {"principled driven weight", "principled",
         [](sdk::Scene& s, sdk::Node& p) {
             // A driven weight is a single number, so P_baseWeightS2V spreads it to three
             // components before it enters the multiply. The base colour stays constant and takes
             // the second place, which makes the multiply necessary even without a texture.
             link(p, "base.weight", s.createNode(String("scalarOp"), String("W")), "outValue");
         },
         {{"P_baseWeightS2V.all", "-> W.outValue"},
          {"P_blendColorAO.colors[0].color", "-> P_baseWeightS2V.outVec3"},
          {"P_blendColorAO.colors[1].color", "(0.5, 0.5, 0.5, 1)"},
          {"P_blendO.reflectance", "-> P_blendColorAO.outColor"}}},
        {"principled specular 0 after a coat", "principled",
         [](sdk::Scene&, sdk::Node& p) {
             // This first Prep links P_layer to the four materials, as in the defaults. The Prep
             // run by the test then has to take those links away again, which a newly built graph
             // would not show.
             ASSERT_TRUE(p.nodePrep());
             set(p, "specular.weight", 0.0);
         },
         {{"P_blendO.layer", "none"},
          {"P_blendS.layer", "none"},
          {"P_blendD.layer", "none"},
          {"P_blendC.layer", "none"}}},
        {"principled driven metallic keeps the cascade", "principled",
         [](sdk::Scene& s, sdk::Node& p) {
             set(p, "base.metallic", 1.0);
             // The stored value 1 would close slot 3, but once the input is driven its value is
             // not known while the graph is built. The slot has to stay open, and the opacity
             // follows the link instead of the stored number.
             link(p, "base.metallic", s.createNode(String("scalarOp"), String("M")), "outValue");
         },
         {{"P_blend.materials[0].material", "P_blendC"},
          {"P_blend.materials[0].opacity", "-> M.outValue"},
          {"P_blend.materials[3].material", "P_blendO"}}},
        {"principled driven specular weight", "principled",
         [](sdk::Scene& s, sdk::Node& p) {
             // A driven specular weight goes to the surface opacity of P_layer, which holds a
             // constant 100 in the defaults.
             link(p, "specular.weight", s.createNode(String("scalarOp"), String("S")), "outValue");
         },
         {{"P_layer.surfaceOpacity", "-> S.outValue"}}},

        {"car paint defaults", "carPaint", nullptr,
         {{"C__blend__.mixing", "unordered"},
          {"C__blend__.materials#", "1"},
          {"C__blend__.materials[0].material", "C__paintMat__"},
          {"C__blend__.materials[0].opacity", "100"},
          {"C__paintLayer__.roughness", "0"},
          {"C__paintMat__.roughness", "59"},
          {"C__paintMat__.layer", "C__paintLayer__"},
          {"C__flakesMat__.layer", "C__flakesLayer__"},
          {"C__flakesMat__.roughness", "25"},
          {"C__paintLayer__.ior", "1.35"},
          {"C__flakesLayer__.ior", "1.35"},
          {"C__paintMat__.reflectance", "(0.1683, 0.0116, 0.0033, 1)"},
          {"C__paintLayer__.transmittance", "-> C__candyRgb__.outColor"},
          {"C__flakesLayer__.transmittance", "-> C__candyRgb__.outColor"},
          {"C__candyRgb__.brightness", "-> C__candyVal__.outValue"},
          {"C__candyVal__.valueA", "0.6"},
          {"C__candyVal__.valueB", "0.35"},
          {"C__candyVal__.operation", "power"},
          {"C__paintMat__.normal", "unlinked"},
          {"!C__flakes__", "absent"},
          {"!C__orangePeelTex__", "absent"},
          {"!C__orangePeelBump__", "absent"},
          {"!C__scratches__", "absent"}}},
        {"car paint flakes", "carPaint", [](sdk::Scene&, sdk::Node& c) { set(c, "flakes.strength", 0.5); },
         {{"C__blend__.materials#", "2"},
          {"C__blend__.materials[1].material", "C__flakesMat__"},
          {"C__blend__.materials[1].opacity", "50"},
          {"C__flakes__.size", "0.125"},
          {"C__flakes__.density", "0.75"},
          {"C__flakes__.variation", "0.5"},
          {"C__flakes__.deviation", "0.1"},
          {"C__flakes__.space", "world"},
          {"C__flakesMat__.normal", "-> C__flakes__.outNormal"},
          {"C__flakesMat__.opacity", "-> C__flakes__.outAlpha"}}},
        {"car paint orange peel", "carPaint", [](sdk::Scene&, sdk::Node& c) { set(c, "orangePeel.strength", 0.4); },
         {{"C__orangePeelBump__.strength", "0.125"},
          {"C__paintMat__.normal", "-> C__orangePeelBump__.outNormal"},
          {"C__orangePeelBump__.map", "-> C__orangePeelTex__.outValue"},
          {"C__orangePeelBump__.normal", "unlinked"},
          {"C__orangePeelTex__.mode", "voronoise"},
          {"C__orangePeelTex__.scale", "0.025"},
          {"C__orangePeelTex__.dimension", "3D"},
          {"C__orangePeelTex__.space", "uniform"},
          {"C__orangePeelTex__.invert", "true"},
          {"C__orangePeelTex__.min", "-100"},
          {"C__orangePeelTex__.max", "100"},
          {"!C__scratches__", "absent"}}},
        {"car paint orange peel over scratches", "carPaint",
         [](sdk::Scene&, sdk::Node& c) {
             set(c, "orangePeel.strength", 0.4);
             set(c, "scratches.size", 0.5);
         },
         {{"C__orangePeelBump__.strength", "0.175"},
          {"C__scratches__.depth", "0.075"},
          {"C__scratches__.scale", "0.5"},
          {"C__scratches__.width", "0.05"},
          {"C__orangePeelBump__.normal", "-> C__scratches__.outNormal"},
          {"C__paintMat__.normal", "-> C__orangePeelBump__.outNormal"}}},
        {"car paint scratches alone", "carPaint", [](sdk::Scene&, sdk::Node& c) { set(c, "scratches.size", 0.5); },
         {{"C__paintMat__.normal", "-> C__scratches__.outNormal"}, {"C__scratches__.depth", "0.05"}}},
        {"car paint orange peel of size 0", "carPaint",
         [](sdk::Scene&, sdk::Node& c) {
             set(c, "orangePeel.strength", 0.4);
             set(c, "orangePeel.size", 0.0);
         },
         {{"!C__orangePeelTex__", "absent"}, {"!C__orangePeelBump__", "absent"}}},
        {"car paint without candy", "carPaint", [](sdk::Scene&, sdk::Node& c) { set(c, "candy", 0.0); },
         {{"!C__candyRgb__", "absent"},
          {"!C__candyVal__", "absent"},
          {"C__paintLayer__.transmittance", "(1, 1, 1, 1)"},
          {"C__flakesLayer__.transmittance", "(1, 1, 1, 1)"}}},
        {"car paint driven metallic", "carPaint",
         [](sdk::Scene& s, sdk::Node& c) {
             // The driving output replaces the constant roughness, 59 in the defaults, with a
             // direct link and no node in between.
             link(c, "metallic", s.createNode(String("scalarOp"), String("M")), "outValue");
         },
         {{"C__paintMat__.roughness", "-> M.outValue"}}},
        {"car paint flakes turned off", "carPaint",
         [](sdk::Scene&, sdk::Node& c) {
             set(c, "flakes.strength", 0.5);
             // Builds the flakes first, so that the next Prep has to undo them: the blend shrinks
             // from two materials to one, the normal loses its link and the opacity returns from a
             // link to 100. The C__flakes__ node itself stays, whereas it is absent if flakes were
             // never on.
             ASSERT_TRUE(c.nodePrep());
             set(c, "flakes.strength", 0.0);
         },
         {{"C__blend__.materials#", "1"},
          {"C__flakesMat__.normal", "unlinked"},
          {"C__flakesMat__.opacity", "100"},
          {"?C__flakes__", "exists"}}},
    };
    return all;
}

// The parameter is an index into cases() and not the case itself, so the test body and the name
// generator both look the entry up in the same table.
class CompositeMaterials : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CompositeMaterials, BuildTheGraphAndKeepIt)
{
    const Case& c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    // The generated nodes take this name as their prefix, giving P_blend or C__blend__. The table
    // spells those names out, so neither letter can change without it.
    const char* name = std::string(c.type) == "principled" ? "P" : "C";
    sdk::Node node = scene.createNode(String(c.type), String(name));
    ASSERT_TRUE(node);
    if (c.setup)
        c.setup(scene, node);
    ASSERT_TRUE(node.nodePrep());
    // outNode hands over the generated blend by name, as a string. The two materials build that
    // name differently: "P" with "_blend", but "C" with "__blend__" on both sides.
    EXPECT_EQ(std::string(node.output(String("outNode")).asString(nullptr).buf()),
              std::string(name) + (std::string(c.type) == "principled" ? "_blend" : "__blend__"));

    // Run after each of the two Preps on the same scene, so the second run shows that the values
    // are still right and not merely that no event was sent.
    const auto check = [&] {
        for (const Expect& e : c.expect) {
            const std::string got = look(scene, e.what);
            // rfind with position 0 can match just at the start of the text, so this asks whether
            // the description begins with a link arrow. The stored value, if the input has one, is
            // not compared.
            if (e.value == "unlinked")
                EXPECT_EQ(got.rfind("-> ", 0), std::string::npos) << e.what << " is " << got;
            else
                EXPECT_EQ(got, e.value) << e.what;
        }
    };
    check();

    // A second Prep finds everything in place.
    Counter events;
    // Subscribing after the first Prep keeps the building of the graph out of the record. Any
    // event from here on means that Prep wrote or relinked something that was already in place,
    // even if the value came out the same.
    ASSERT_TRUE(scene.subscribe(&events));
    ASSERT_TRUE(node.nodePrep());
    scene.unsubscribe(&events);
    // The streamed part is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(events.what.empty()) << events.what.size() << " events, first: " << events.what.front();
    check();
}

// The range covers the whole table, so a case added to cases() is run without a change here.
INSTANTIATE_TEST_SUITE_P(Table, CompositeMaterials, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string n = cases()[info.param].name;
                             // GoogleTest accepts letters, digits and underscores in a parameter
                             // name, so "principled metallic 0.5 goes on" becomes
                             // "principled_metallic_0_5_goes_on". Two cases must not differ in
                             // punctuation alone, because the names have to be unique. The cast is
                             // needed because isalnum is undefined for negative char values.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// The graph is made by Prep and not by creation or by reading the output. Before Prep, outNode has
// to be empty, and asking for it must not bring a blend node into being.
TEST(CompositeMaterials, EvalBeforePrepNamesNothingAndOnlyOutNode)
{
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    for (const char* type : {"principled", "carPaint"}) {
        SCOPED_TRACE(type);
        const sdk::Node node = scene.createNode(String(type), String(std::string(type).append("X").c_str()));
        ASSERT_TRUE(node);
        EXPECT_TRUE(node.output(String("outNode")).asString(nullptr).isEmpty());
        // findNode gives an empty Node when nothing has that name, so equality with a default one
        // means absent. The lookup comes after outNode has been read, so it would also notice a
        // node made by that read.
        EXPECT_EQ(scene.findNode(String(std::string(type).append("X_blend").c_str())), sdk::Node());
    }
}

} // namespace
} // namespace nodes_test
