// Plug-in nodes that the renderer does not render as they say are named in a
// warning once per object per export, through the whole-scene export in the
// stand-in host: a grass plane, a terrain, a ribbon, a blob system, the scatter
// and hair modifiers wherever they are, and the modifiers the renderer applies
// to meshes only when they are attached to the plug-in's shapes (which are
// not meshes), naming the shapes. What the renderer does render warns of
// nothing. A grass plane asking for 10^9 blades exports as fast as any with
// its warning, its count kept as set: nothing is made for it.

#include "src/exporter/exporter.h"

#include <maya/MObject.h>
#include <maya/MPlug.h>

#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "exporter_support.h"
#include "src/extensions.h"
#include "support/log_capture.h"
#include "tests/maya/support/host_support.h"

namespace ox::tovra_maya {
namespace {

using exporter_test::pluginNode;

// The captured lines that hold the text.
std::size_t linesWith(const test_support::LogCapture& log, const std::string& text)
{
    return std::size_t(std::count_if(log.lines.begin(), log.lines.end(),
        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

struct UntranslatedCase {
    const char* type;     // the plug-in type of the node "subject"
    const char* shapes;   // plug-in shapes (tovraPlane) whose modifiers take it, space-separated
    const char* warning;  // the whole warning; null when none is expected
};

void PrintTo(const UntranslatedCase& c, std::ostream* os)
{
    *os << c.type << " on '" << c.shapes << "'";
}

class UntranslatedExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "this host has no attribute behaviour";
        exporter = std::make_unique<Exporter>();
    }
    void TearDown() override
    {
        exporter.reset();
        tovra_host::resetHost();
    }

    // Each name a tovraPlane whose next modifiers element takes the node.
    static void attach(const std::string& node, const std::string& shapes)
    {
        std::size_t start = 0;
        while (start < shapes.size()) {
            const std::size_t end = std::min(shapes.find(' ', start), shapes.size());
            const std::string shape = shapes.substr(start, end - start);
            start = end + 1;
            if (tovra_host::findNode(shape).isNull()) {
                ASSERT_FALSE(pluginNode("tovraPlane", shape.c_str()).isNull()) << shape;
            }
            const MPlug modifiers = exporter_test::plugOf(tovra_host::findNode(shape), "modifiers");
            const std::string element = shape + ".modifiers[" + std::to_string(modifiers.numElements()) + "]";
            ASSERT_TRUE(tovra_host::connect(node + ".message", element)) << element;
        }
    }

    std::unique_ptr<Exporter> exporter;
};

class UntranslatedKind : public UntranslatedExport, public ::testing::WithParamInterface<UntranslatedCase> {};

TEST_P(UntranslatedKind, IsNamedOncePerExportAndAgainInTheNext)
{
    const UntranslatedCase& c = GetParam();
    const MObject subject = pluginNode(c.type, "subject");
    ASSERT_FALSE(subject.isNull()) << c.type;
    attach("subject", c.shapes);

    tovra_sdk::Scene target;
    for (int round = 0; round < 2; ++round) {
        test_support::LogCapture log;
        ASSERT_EQ(exporter->exportToScene(target), MS::kSuccess) << log.all();
        // An update of the node within the same export's lifetime says nothing new.
        ASSERT_EQ(exporter->exportPluginNode(MObjectHandle(subject)), MS::kSuccess);
        EXPECT_TRUE(exporter->exportedNode(MObjectHandle(subject))) << "the node is still exported";
        if (c.warning)
            EXPECT_EQ(linesWith(log, c.warning), 1u) << c.type << " export " << round << "\n" << log.all();
        else
            EXPECT_EQ(linesWith(log, "'subject'"), 0u) << c.type << " export " << round << "\n" << log.all();
    }
}

INSTANTIATE_TEST_SUITE_P(Types, UntranslatedKind,
    ::testing::Values(
        UntranslatedCase{"tovraGrassPlane", "",
            "'subject' is a grass plane; its blades are not made and it renders as a plain plane."},
        UntranslatedCase{"tovraTerrain", "",
            "'subject' is a terrain; its height map is not applied and it renders as a plain plane."},
        UntranslatedCase{"tovraRibbon", "",
            "'subject' is a ribbon, which the renderer does not make; it is left out of the render."},
        UntranslatedCase{"tovraBlobSystem", "",
            "'subject' is a blob system, which the renderer does not make; it is left out of the render."},
        UntranslatedCase{"tovraScatter", "",
            "'subject' is a scatter modifier, which the renderer does not apply."},
        UntranslatedCase{"tovraScatter", "floor",
            "'subject' is a scatter modifier, which the renderer does not apply; 'floor' renders without it."},
        UntranslatedCase{"tovraHair", "floor wall",
            "'subject' is a hair modifier, which the renderer does not apply; 'floor', 'wall' render without it."},
        UntranslatedCase{"tovraSmoothNormals", "floor",
            "'subject' is a smooth-normals modifier, which the renderer applies to meshes only; 'floor' renders "
            "without it."},
        UntranslatedCase{"tovraGrass", "floor",
            "'subject' is a grass modifier, which the renderer grows only through a mesh's grass attribute; "
            "'floor' renders without it."},
        UntranslatedCase{"tovraSubdivision", "floor",
            "'subject' is a subdivision modifier, which the renderer applies to meshes only; 'floor' "
            "renders without it."},
        // What the renderer renders as the node says, or where nothing is attached to miss it.
        UntranslatedCase{"tovraSmoothNormals", "", nullptr},
        UntranslatedCase{"tovraGrass", "", nullptr},
        UntranslatedCase{"tovraSubdivision", "", nullptr},
        UntranslatedCase{"tovraSpheres", "", nullptr},
        UntranslatedCase{"tovraPlane", "", nullptr},
        UntranslatedCase{"tovraBox", "", nullptr}),
    [](const ::testing::TestParamInfo<UntranslatedCase>& info) { return std::to_string(info.index); });

// A modifier reached through a shape's connections and again by the walk over
// every plug-in node is one object: one warning.
TEST_F(UntranslatedExport, AModifierReachedTwiceInOneExportIsNamedOnce)
{
    ASSERT_FALSE(pluginNode("tovraScatter", "strew").isNull());
    attach("strew", "floor");
    ASSERT_FALSE(pluginNode("tovraSphere", "pebble").isNull());
    ASSERT_TRUE(tovra_host::connect("pebble.message", "strew.geometry"));

    test_support::LogCapture log;
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess) << log.all();
    ASSERT_EQ(exporter->exportPluginNode(MObjectHandle(tovra_host::findNode("floor"))), MS::kSuccess);
    EXPECT_EQ(linesWith(log, "'strew' is a scatter modifier"), 1u) << log.all();
    // The shape keeps the modifier and the modifier its geometry, as the host has them.
    const tovra_sdk::Node floor = exporter->exportedNode(MObjectHandle(tovra_host::findNode("floor")));
    const tovra_sdk::Node strew = exporter->exportedNode(MObjectHandle(tovra_host::findNode("strew")));
    ASSERT_TRUE(floor && strew);
    ASSERT_EQ(floor["modifiers"].inputCount(), 1u);
    EXPECT_EQ(floor["modifiers"][u64(0)].asNode(), strew);
    EXPECT_EQ(strew["geometry"].asNode(), exporter->exportedNode(MObjectHandle(tovra_host::findNode("pebble"))));
}

// Grass on a host mesh's grass attribute is grown: nothing to name.
TEST_F(UntranslatedExport, GrassOnAMeshIsNotNamed)
{
    ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
    const MObject lawn = tovra_host::createNode("transform", "lawn");
    tovra_host::MeshDescription quad;
    quad.points = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    quad.counts = {4};
    quad.connects = {0, 1, 2, 3};
    ASSERT_FALSE(tovra_host::createMesh(quad, "lawnShape", lawn).isNull());
    ASSERT_FALSE(pluginNode("tovraGrass", "blades").isNull());
    ASSERT_TRUE(tovra_host::connect("blades.message", "lawnShape.tovraGrass"));

    test_support::LogCapture log;
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess) << log.all();
    EXPECT_EQ(linesWith(log, "'blades'"), 0u) << log.all();
    const tovra_sdk::Node mesh = exporter->exportedNode(MObjectHandle(tovra_host::findNode("lawnShape")));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh["grass"].asNode(), exporter->exportedNode(MObjectHandle(tovra_host::findNode("blades"))));
}

// 10^9 blades and clumps of 10^9: the node exports with its warning and its
// values as set, since the renderer makes no blade of a grass plane.
TEST_F(UntranslatedExport, AGrassPlaneOfABillionBladesExportsWithItsWarning)
{
    ASSERT_FALSE(pluginNode("tovraGrassPlane", "meadow").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("meadow.densityMax", 1e9));
    ASSERT_TRUE(tovra_host::setAttribute("meadow.clumpsBlades", 1e9));
    ASSERT_FALSE(pluginNode("tovraScatter", "strew").isNull());
    attach("strew", "meadow");

    test_support::LogCapture log;
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess) << log.all();
    EXPECT_EQ(linesWith(log, "'meadow' is a grass plane; its blades are not made"), 1u) << log.all();
    EXPECT_EQ(linesWith(log, "'strew' is a scatter modifier, which the renderer does not apply; 'meadow' renders "
                             "without it."),
        1u)
        << log.all();
    const tovra_sdk::Node meadow = exporter->exportedNode(MObjectHandle(tovra_host::findNode("meadow")));
    ASSERT_TRUE(meadow);
    EXPECT_EQ(meadow["densityMax"].asUInt(), 1000000000u);
    EXPECT_EQ(meadow["clumpsBlades"].asUInt(), 1000000000u);
}

} // namespace
} // namespace ox::tovra_maya
