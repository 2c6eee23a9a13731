// The uber material as a host sees it: the ordered blend of metal,
// subsurface, transmission and diffuse slots under one shared specular
// sheet, built from the node's inputs, rebuilt by every Prep and left
// untouched by a Prep that finds it up to date.

#include "smart_graph_support.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace smart_graph_test;

// Prepares an uber node with chosen weights and reads back the graph it generates: a blend whose
// slots refer to four substrates, which share one specular sheet. A slot's position and opacity
// show which lobes take part, so most weight checks compare the whole slot list as text. Further
// tests follow colour, thin film, thin medium, normal and bevel to the nodes that must receive
// them, and expect helper nodes only where an input calls for them. Inputs are set before
// nodePrep, and the last tests require a settled graph to prepare again in silence.
const std::string kBlend = "Ut1gy2fk_w4";
// These names start with the parent's, so they hold only for an uber node called U; checks on a
// node called V spell its names out. C is a conductor-like slot for the metal, S the subsurface, D
// the transmission and O the diffuse one.
const std::string kS = kBlend + "S", kD = kBlend + "D", kC = kBlend + "C", kO = kBlend + "O";

struct SlotCase {
    const char* label;
    // Runs on the new node before its first Prep.
    std::function<void(sdk::Node&)> setup;
    std::vector<std::string> slots; // six, as smart_graph_test::slots writes them
};

// Lists all six slots, so a lobe that should have been dropped fails the check as surely as one
// that is missing.
TEST(Uber, SlotsFollowTheWeights)
{
    const std::string o100 = kO + "@100";
    // Order matters: a lobe at full weight leaves the slots after it empty, so metallic 1 removes
    // the diffuse slot while 0.5 keeps it at 100 beneath the metal. A metallic of 0.9999995
    // already counts as full for that purpose, though its own opacity is not rounded up. With the
    // substrate disabled, only the sheet is left, in the first slot.
    const SlotCase cases[] = {
        {"defaults", [](sdk::Node&) {}, {"-", "-", "-", "-", "-", o100}},
        {"metallic 1", [](sdk::Node& u) { in(u, "base.metallic").setReal(1); },
         {"-", kC + "@100", "-", "-", "-", "-"}},
        {"metallic just under 1", [](sdk::Node& u) { in(u, "base.metallic").setReal(0.9999995); },
         {"-", kC + "@99.9999", "-", "-", "-", "-"}},
        {"metallic half", [](sdk::Node& u) { in(u, "base.metallic").setReal(0.5); },
         {"-", kC + "@50", "-", "-", "-", o100}},
        {"subsurface whole", [](sdk::Node& u) { in(u, "subsurface.weight").setReal(1); },
         {"-", "-", kS + "@100", "-", "-", "-"}},
        {"transmission and subsurface",
         [](sdk::Node& u) {
             in(u, "subsurface.weight").setReal(0.25);
             // Above the range on purpose: the slot must show 100 and not 200. Being full, it also
             // leaves the diffuse slot empty.
             in(u, "transmission.weight").setReal(2);
         },
         {"-", "-", kS + "@25", kD + "@100", "-", "-"}},
        {"substrate disabled", [](sdk::Node& u) { in(u, "thinMedium.substrate").setString("disabled"); },
         {"U_sheet@100", "-", "-", "-", "-", "-"}},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.label);
        SmartScene s;
        sdk::Node u = s.make("uber", "U");
        c.setup(u);
        ASSERT_TRUE(u.nodePrep());
        EXPECT_EQ(outNode(u), kBlend);
        const sdk::Node blend = s.find(kBlend);
        ASSERT_TRUE(blend);
        EXPECT_EQ(std::string(blend.type().buf()), "blendMaterial");
        EXPECT_EQ(text(blend, "mixing"), "ordered");
        EXPECT_EQ(slots(blend), c.slots);
        // The substrates are made even when no slot refers to them, so an empty slot does not mean
        // a missing node.
        for (const std::string& n : {kS, kD, kC, kO})
            EXPECT_TRUE(s.find(n)) << n;
    }
    // 0.9999995 x 100 exactly, not the rounded text above.
    SmartScene s;
    sdk::Node u = s.make("uber", "U");
    in(u, "base.metallic").setReal(0.9999995);
    ASSERT_TRUE(u.nodePrep());
    // Slot 1 is the metal's. The text form keeps six significant digits, so the opacity is read
    // directly here.
    EXPECT_NEAR(in(s.find(kBlend), "materials")[1][String("opacity")].asReal(false, nullptr), 99.99995, 1e-9);
}

// Fixes the default values and, just as much, the absence of the optional nodes.
TEST(Uber, DefaultsGiveOneSheetOverEveryLobe)
{
    SmartScene s;
    sdk::Node u = s.make("uber", "U");
    LogCapture log;
    ASSERT_TRUE(u.nodePrep());
    const sdk::Node sheet = s.find("U_sheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(real(sheet, "surfaceOpacity"), 100);
    EXPECT_EQ(real(sheet, "roughness"), 10);
    EXPECT_EQ(real(sheet, "ior"), 1.5);
    EXPECT_EQ(text(sheet, "mediumOpacity"), "ignore");
    EXPECT_FALSE(in(sheet, "multiScattering").asBool(false, nullptr));
    expectRgba(rgba(sheet, "transmittance"), Rgba(1, 1, 1, 1));
    EXPECT_EQ(refOf(sheet, "scattering"), "");
    EXPECT_EQ(refOf(sheet, "thinFilm"), "");
    // The four substrates refer to the same sheet, so a change to the specular inputs reaches them
    // through one node.
    for (const std::string& n : {kS, kD, kC, kO})
        EXPECT_EQ(refOf(s.find(n), "layer"), "U_sheet") << n;
    expectRgba(rgba(s.find(kO), "reflectance"), Rgba(0.5, 0.5, 0.5, 1));
    expectRgba(rgba(s.find(kC), "reflectance"), Rgba(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(real(s.find(kC), "roughness"), 75);
    EXPECT_EQ(real(s.find(kD), "depth"), 3);
    EXPECT_EQ(real(s.find(kD), "abbe"), 59);
    EXPECT_EQ(real(s.find(kS), "scale"), 0.1);
    // Nodes made only for a film, a medium or a driven base colour; none is needed at the
    // defaults.
    for (const char* absent : {"U_TF", "U_tcb", "U_lss", "U_lssa", "U_blendColorAO", "U_baseWeightS2V"})
        EXPECT_FALSE(s.find(absent)) << absent;
    // The parent, the blend, four substrates and the sheet.
    EXPECT_EQ(s.scene.nodeCount(), 7u);
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

// The second Prep has to clear references left by the first. Skipping the write when there is no
// coat would leave the old sheet in use.
TEST(Uber, NoCoatLeavesEveryLayerEmptyEvenAfterOne)
{
    SmartScene s;
    sdk::Node u = s.make("uber", "U");
    ASSERT_TRUE(u.nodePrep());
    in(u, "specular.weight").setReal(0);
    ASSERT_TRUE(u.nodePrep());
    for (const std::string& n : {kS, kD, kC, kO})
        EXPECT_EQ(refOf(s.find(n), "layer"), "") << n;
    // A fresh node without a coat makes no sheet at all.
    SmartScene fresh;
    // Without an earlier Prep there is no sheet left over, so finding none proves that it was not
    // created.
    sdk::Node v = fresh.make("uber", "V");
    in(v, "specular.weight").setReal(0);
    ASSERT_TRUE(v.nodePrep());
    EXPECT_FALSE(fresh.find("V_sheet"));
}

struct ColourCase {
    const char* label;
    double weight;
    Rgba color;
    Rgba want;
};

TEST(Uber, BaseColourIsWeighted)
{
    const double k = 1.0 / 255.0;
    // Weight 0.5 scales the colour to (0.4, 0.3, 0.2) and keeps alpha at 1. Above 1 the result is
    // on another scale: 0.8 * 2 = 1.6 is divided by 255, about 0.00627, and alpha becomes 1/255.
    const ColourCase cases[] = {
        {"weight 0", 0, Rgba(0.8, 0.6, 0.4, 1), Rgba(0, 0, 0, 1)},
        {"weight half", 0.5, Rgba(0.8, 0.6, 0.4, 1), Rgba(0.4, 0.3, 0.2, 1)},
        {"weight 2: eight-bit values", 2, Rgba(0.8, 0.6, 0.4, 1), Rgba(1.6 * k, 1.2 * k, 0.8 * k, k)},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.label);
        SmartScene s;
        sdk::Node u = s.make("uber", "U");
        in(u, "base.weight").setReal(c.weight);
        in(u, "base.color").setRgba(c.color);
        ASSERT_TRUE(u.nodePrep());
        for (const std::string& n : {kO, kC}) {
            expectRgba(rgba(s.find(n), "reflectance"), c.want);
            // With nothing connected on the parent, the weighting is done in Prep and written as a
            // plain value, with no blend node in between.
            EXPECT_FALSE(in(s.find(n), "reflectance").connected());
        }
    }
}

TEST(Uber, ConnectedBaseColourAndWeight)
{
    SmartScene s;
    const sdk::Node ior = s.make("complexIor", "Gold");
    sdk::Node u = s.make("uber", "U");
    ASSERT_TRUE(in(u, "base.color").connect(ior.output(String("outColor"))));
    ASSERT_TRUE(u.nodePrep());
    // At the default weight the source is connected straight to both substrates, so no weight
    // blend is made.
    EXPECT_EQ(feeder(s.find(kO), "reflectance"), "Gold.outColor");
    EXPECT_EQ(feeder(s.find(kC), "reflectance"), "Gold.outColor");
    EXPECT_FALSE(s.find("U_blendColorAO"));

    // A texture colour and a driven weight go through the weight blend.
    const sdk::Node tint = s.make("color", "Tint");
    const sdk::Node amount = s.make("number", "Amount");
    sdk::Node v = s.make("uber", "V");
    ASSERT_TRUE(in(v, "base.color").connect(tint.output(String("outColor"))));
    ASSERT_TRUE(in(v, "base.weight").connect(amount.output(String("outValue"))));
    ASSERT_TRUE(v.nodePrep());
    const sdk::Node ao = s.find("V_blendColorAO");
    const sdk::Node s2v = s.find("V_baseWeightS2V");
    ASSERT_TRUE(ao);
    ASSERT_TRUE(s2v);
    EXPECT_EQ(feeder(s2v, "all"), "Amount.outValue");
    const sdk::Input colors = in(ao, "colors");
    // Guards the indexing of entries 0 and 1 below.
    ASSERT_GE(colors.inputCount(), 2u);
    EXPECT_EQ(std::string(colors[0][String("blendMode")].asString(false, nullptr).buf()), "multiply");
    EXPECT_EQ(feeder(s.find("Vt1gy2fk_w4O"), "reflectance"), "V_blendColorAO.outColor");
    EXPECT_EQ(feeder(s.find("Vt1gy2fk_w4C"), "reflectance"), "V_blendColorAO.outColor");
    const sdk::Output second = colors[1][String("color")].output();
    ASSERT_TRUE(second);
    EXPECT_EQ(nodeName(second.node()), "Tint");
}

// Moves from a film on the metal alone to one on both, within one scene, so the second Prep has to
// extend an existing graph.
TEST(Uber, ThinFilmAndThinMedium)
{
    SmartScene s;
    sdk::Node u = s.make("uber", "U");
    in(u, "thinFilm.thickness").setReal(300);
    in(u, "thinFilm.applyTo").setString("metallic");
    in(u, "thinMedium.weight").setReal(1);
    in(u, "thinMedium.albedo").setReal(0.5);
    ASSERT_TRUE(u.nodePrep());
    const sdk::Node tf = s.find("U_TF");
    ASSERT_TRUE(tf);
    EXPECT_EQ(real(tf, "thickness"), 300);
    EXPECT_EQ(refOf(s.find(kC), "thinFilm"), "U_TF");
    // Applied to the metal only, the film must not appear on the shared sheet, which lies over the
    // other lobes too.
    EXPECT_EQ(refOf(s.find("U_sheet"), "thinFilm"), "");
    const sdk::Node lss = s.find("U_lss");
    ASSERT_TRUE(lss);
    EXPECT_EQ(refOf(s.find("U_sheet"), "scattering"), "U_lss");
    // Plain weight and albedo reach the scattering node as a number, so U_lssa is not made.
    EXPECT_EQ(real(lss, "albedo"), 0.5);
    EXPECT_FALSE(s.find("U_lssa"));
    EXPECT_FALSE(s.find("U_tcb"));

    // Applied to both: the sheet carries the film too; a tint makes the tint blend.
    in(u, "thinFilm.applyTo").setString("both");
    in(u, "thinMedium.color").setRgba(Rgba(0.9, 0.5, 0.2, 1));
    ASSERT_TRUE(u.nodePrep());
    EXPECT_EQ(refOf(s.find("U_sheet"), "thinFilm"), "U_TF");
    ASSERT_TRUE(s.find("U_tcb"));
    // The tint arrives through a connection, where the untinted sheet holds plain white.
    EXPECT_EQ(feeder(s.find("U_sheet"), "transmittance"), "U_tcb.outColor");
}

TEST(Uber, NormalAndBevelReachEverySlotButNotTheBlend)
{
    SmartScene s;
    const sdk::Node bevel = s.make("bevel", "Bev");
    const sdk::Node vec = s.make("scalarToVector", "Nrm");
    sdk::Node u = s.make("uber", "U");
    // Half metallic puts both the metal and the diffuse substrate in use, the two that are checked
    // below.
    in(u, "base.metallic").setReal(0.5);
    ASSERT_TRUE(in(u, "normal").connect(vec.output(String("outVec3"))));
    in(u, "bevel").setNode(bevel);
    ASSERT_TRUE(u.nodePrep());
    const sdk::Node blend = s.find(kBlend);
    EXPECT_EQ(feeder(blend, "normal"), "");
    EXPECT_EQ(refOf(blend, "bevel"), "");
    for (const std::string& n : {kC, kO}) {
        EXPECT_EQ(feeder(s.find(n), "normal"), "Nrm.outVec3") << n;
        EXPECT_EQ(refOf(s.find(n), "bevel"), "Bev") << n;
    }
    expectQuietSecondPrep(s, u);
}

TEST(Uber, APrepThatFindsTheGraphUpToDateChangesNothing)
{
    const std::function<void(SmartScene&, sdk::Node&)> setups[] = {
        [](SmartScene&, sdk::Node&) {},
        [](SmartScene&, sdk::Node& u) {
            in(u, "base.metallic").setReal(0.3);
            in(u, "thinFilm.thickness").setReal(250);
            in(u, "thinMedium.weight").setReal(0.5);
            in(u, "thinMedium.albedo").setReal(0.5);
            in(u, "thinMedium.color").setRgba(Rgba(0.2, 0.4, 0.9, 1));
        },
        [](SmartScene& s, sdk::Node& u) {
            // An ASSERT inside a lambda returns from the lambda only; the loop below would still
            // go on to prepare the node.
            ASSERT_TRUE(in(u, "base.color").connect(s.make("color", "Tint").output(String("outColor"))));
            ASSERT_TRUE(in(u, "specular.roughness").connect(s.make("number", "R").output(String("outValue"))));
            ASSERT_TRUE(in(u, "opacity").connect(s.make("number", "O").output(String("outValue"))));
        },
        [](SmartScene&, sdk::Node& u) { in(u, "thinMedium.substrate").setString("disabled"); },
        // The tint blend and the albedo product are read at Prep: prepared
        // first, they read the same at the next Prep.
        [](SmartScene& s, sdk::Node& u) {
            in(u, "thinMedium.color").setRgba(Rgba(0.3, 0.6, 0.9, 1));
            ASSERT_TRUE(in(u, "thinMedium.weight").connect(s.make("number", "W").output(String("outValue"))));
            ASSERT_TRUE(in(u, "thinMedium.albedo").connect(s.make("number", "A").output(String("outValue"))));
        },
    };
    for (const auto& setup : setups) {
        // The position in the array, which labels a failure by its case. It works because setup is
        // a reference into the array and not a copy.
        SCOPED_TRACE(&setup - setups);
        SmartScene s;
        sdk::Node u = s.make("uber", "U");
        setup(s, u);
        expectQuietSecondPrep(s, u);
        EXPECT_EQ(outNode(u), kBlend);
    }
}

} // namespace
