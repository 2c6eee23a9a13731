// Host textures as engine texture nodes: checker, grid, file and placement
// values, the order of the collected nodes, the placement wiring, the walk's
// end on a loop, and the export of any reached node by kind.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "exporter/shading_support.h"
#include "support/log_capture.h"
#include "src/exporter/shading.h"
#include "src/node_type_info.h"

using namespace shading_test;
using ox::tovra_maya::ColorInput;
using ox::tovra_sdk::Node;
using Rgba = ox::math::RgbaT<double>;

namespace {

// Fixture for the texture tests. It adds a scratch folder for image files and lookups from host
// names to engine nodes. Each test builds host nodes, exports them into a ColorInput, then checks
// the list of collected nodes or the engine nodes themselves.
class HostTextures : public ShadingTest {
protected:
    // The folder goes after the base teardown, and only if image() was called: a test that needs
    // no file leaves the path empty and nothing is removed.
    void TearDown() override
    {
        ShadingTest::TearDown();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // An image file (its bytes do not matter to the export) below the test's
    // own folder; its full name.
    std::string image(const std::string& relative)
    {
        // The folder is made on the first call and kept for later ones, so a test can place
        // several images side by side. Process id and test name are both in the folder name, which
        // keeps test processes running at the same time apart.
        if (folder.empty()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            folder = std::filesystem::temp_directory_path()
                / ("tovra_host_textures_" + std::to_string(::getpid()) + "_" + info->name());
            // Clears what an earlier run with the same process id and test name may have left. It
            // happens on the first call only; on each call it would delete the images the test has
            // already written.
            std::filesystem::remove_all(folder);
        }
        const std::filesystem::path file = folder / relative;
        // The relative name may hold subfolders, as in "textures/wood.jpg", and an ofstream does
        // not create them.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "image";
        return file.string();
    }

    // Empty until image() is first called; TearDown reads that as nothing to remove.
    std::filesystem::path folder;

    // Finds what the exporter has recorded for a host node, without exporting it. The result is
    // null for a host node that has not been exported.
    Node engineNode(const char* hostName) { return exporter->exportedNode(MObjectHandle(tovra_host::findNode(hostName))); }

    // Joins the type names in list order, with commas and no spaces, so one string comparison
    // checks the count, the kinds and the order together.
    static std::string typesOf(const ColorInput& in)
    {
        std::string text;
        for (const Node& n : in.nodes)
            text += (text.empty() ? "" : ",") + std::string(n.type().buf());
        return text;
    }

    // True only if the node's uvCoord comes from the "outUV" output of the given node. The
    // connected() test stands first so that the output of an unconnected input is not read.
    static bool feeds(const Node& from, const Node& to)
    {
        const ox::tovra_sdk::Input uv = to["uvCoord"];
        return uv.connected() && uv.output().node() == from && std::string(uv.output().name().buf()) == "outUV";
    }
};

} // namespace

TEST_F(HostTextures, CheckerInvertIsNegated)
{
    extend("checker", "invert", "i", MFnNumericData::kBoolean, 0.0);
    // Both values are tried, so an export that wrote a constant would fail one pass. The name
    // differs per pass, giving each its own host node.
    for (const bool invert : {false, true}) {
        const std::string name = invert ? "inverted" : "plain";
        const MObjectHandle checker = node("checker", name);
        setBool(name + ".invert", invert);
        setColor(name + ".color1", 0.25f, 0.5f, 0.75f);
        ColorInput out;
        ASSERT_EQ(exporter->exportChecker(checker, out), MS::kSuccess);
        ASSERT_EQ(out.nodes.size(), 1u);
        const Node n = out.nodes[0];
        EXPECT_EQ(std::string(n.type().buf()), "checker");
        // Host false must arrive as engine true, and host true as engine false.
        EXPECT_EQ(n["invert"].asBool(), !invert) << name;
        const Rgba c1 = n["color1"].asRgba();
        EXPECT_NEAR(c1.r, 0.25, 1e-6);
        EXPECT_NEAR(c1.b, 0.75, 1e-6);
        // Only three components were set on the host; the alpha is filled in as 1.
        EXPECT_NEAR(c1.a, 1.0, 1e-6);
    }
    ColorInput out;
    // A null handle is an error in both calls, but with different codes: kFailure from the checker
    // export, kInvalidParameter from the collecting walk.
    EXPECT_EQ(exporter->exportChecker(MObjectHandle(), out), MS::kFailure);
    EXPECT_EQ(exporter->collectTextures(MObjectHandle(), MString("color"), out), MS::kInvalidParameter);
}

TEST_F(HostTextures, GridCountAndThickness)
{
    // No attribute is set, so the values below are what an untouched host grid exports.
    const MObjectHandle grid = node("grid", "lines");
    ColorInput out;
    ASSERT_EQ(exporter->exportGrid(grid, out), MS::kSuccess);
    ASSERT_EQ(out.nodes.size(), 1u);
    const Node n = out.nodes[0];
    EXPECT_EQ(std::string(n.type().buf()), "grid");
    const auto count = n["count"].asVec2();
    EXPECT_DOUBLE_EQ(count.x, 1.0);
    EXPECT_DOUBLE_EQ(count.y, 1.0);
    // The thickness of 0.1 is expected only where the host's grid type has no uWidth; elsewhere
    // this check is left out.
    if (!hasAttribute("grid", "uWidth")) {
        const auto thickness = n["thickness"].asVec2();
        EXPECT_DOUBLE_EQ(thickness.x, 0.1);
        EXPECT_DOUBLE_EQ(thickness.y, 0.1);
    }
}

TEST_F(HostTextures, FilePathBorderAndColourSpace)
{
    extendString("file", "colorSpace", "cs");
    const MObjectHandle file = node("file", "wood");
    // The image has to exist on disk, since a path that is not found leaves the texture without a
    // file.
    setString("wood.fileTextureName", image("textures/wood.jpg").c_str());
    setString("wood.colorSpace", "sRGB");
    ColorInput out;
    ASSERT_EQ(exporter->exportFileTexture(file, out), MS::kSuccess);
    const Node n = engineNode("wood");
    ASSERT_FALSE(n.isNull());
    // The one host path is split over three inputs: <folder>/textures/wood.jpg gives dir
    // "<folder>/textures", file "wood" and ext ".jpg", with the dot kept.
    EXPECT_EQ(std::string(n["file"].asString().buf()), "wood");
    EXPECT_EQ(std::string(n["ext"].asString().buf()), ".jpg");
    EXPECT_EQ(std::string(n["dir"].asString().buf()), (folder / "textures").string());
    EXPECT_EQ(std::string(n["colorSpace"].asString().buf()), "srgb");
    // The border colour comes from the host's defaultColor, which is not set here, hence 0.5.
    const Rgba border = n["borderColor"].asRgba();
    EXPECT_NEAR(border.r, 0.5, 1e-9);

    // A path without extension changes the folder and the name, not the extension.
    setString("wood.fileTextureName", image("other/oak").c_str());
    setString("wood.colorSpace", "Raw");
    ColorInput again;
    ASSERT_EQ(exporter->exportFileTexture(file, again), MS::kSuccess);
    // Read through the n of the first export: exporting again updates the same engine node instead
    // of making another.
    EXPECT_EQ(std::string(n["file"].asString().buf()), "oak");
    EXPECT_EQ(std::string(n["dir"].asString().buf()), (folder / "other").string());
    EXPECT_EQ(std::string(n["ext"].asString().buf()), ".jpg");
    EXPECT_EQ(std::string(n["colorSpace"].asString().buf()), "linear");

    // An empty colour space leaves the engine's value.
    setString("wood.colorSpace", "");
    // The value to be kept is the "linear" written by the Raw pass, so falling back to "srgb"
    // would be noticed.
    ColorInput third;
    ASSERT_EQ(exporter->exportFileTexture(file, third), MS::kSuccess);
    EXPECT_EQ(std::string(n["colorSpace"].asString().buf()), "linear");
}

// A scene from another machine names images that are not here: the texture
// keeps no file (the engine would refuse a render with a path it cannot
// find) and shows its default colour, until the image is there.
TEST_F(HostTextures, AMissingImageLeavesTheTextureItsDefaultColour)
{
    const MObjectHandle file = node("file", "away");
    // Built by hand and not with image(), which would create the file.
    const std::string missing = (std::filesystem::temp_directory_path() / "tovra_no_such_folder" / "away.png").string();
    setString("away.fileTextureName", missing.c_str());
    setColor("away.defaultColor", 0.2f, 0.4f, 0.6f);
    // Made before the export so that the warning falls within the capture.
    test_support::LogCapture log;
    ColorInput out;
    ASSERT_EQ(exporter->exportFileTexture(file, out), MS::kSuccess);
    const Node n = engineNode("away");
    ASSERT_FALSE(n.isNull());
    // An empty path shows that no part of the missing name was written to the node.
    EXPECT_TRUE(std::string(n.asPath().buf()).empty());
    EXPECT_TRUE(log.has("The image '" + missing + "' of away is not found; the texture shows its default colour."))
        << log.all();
    const Rgba border = n["borderColor"].asRgba();
    EXPECT_NEAR(border.r, 0.2, 1e-6);
    EXPECT_NEAR(border.b, 0.6, 1e-6);
    // Path resolution over the whole scene still succeeds, because the node names no file that
    // could be missing.
    EXPECT_TRUE(exporter->scene.resolveInputPaths(false));

    // Now the image exists: the next export must fill in the path on the same node.
    const std::string found = image("away.png");
    setString("away.fileTextureName", found.c_str());
    ColorInput again;
    ASSERT_EQ(exporter->exportFileTexture(file, again), MS::kSuccess);
    EXPECT_EQ(std::string(n.asPath().buf()), found);

    // A name relative to the project is found where the host finds it.
    const std::string inProject = image("sourceimages/near.png");
    // With the test's folder as the project, the bare "near.png" has to resolve to
    // sourceimages/near.png below it.
    tovra_host::setProjectDirectory(folder.string());
    setString("away.fileTextureName", "near.png");
    ColorInput third;
    const MStatus status = exporter->exportFileTexture(file, third);
    // The project directory is state of the host, not of the fixture. It is reset before the
    // status is asserted, because a failing ASSERT returns at once and would leave it set.
    tovra_host::setProjectDirectory(std::string());
    ASSERT_EQ(status, MS::kSuccess);
    EXPECT_EQ(std::string(n.asPath().buf()), inProject);
}

TEST_F(HostTextures, UnchangedFileWritesNothing)
{
    const MObjectHandle file = node("file", "still");
    setString("still.fileTextureName", image("textures/still.png").c_str());
    ColorInput out;
    ASSERT_EQ(exporter->exportFileTexture(file, out), MS::kSuccess);
    const Node n = engineNode("still");
    // Taken after the first export. An equal hash after the second shows that unchanged host
    // values left the node as it was.
    const ox::u64 before = n.hash();
    ColorInput again;
    ASSERT_EQ(exporter->exportFileTexture(file, again), MS::kSuccess);
    EXPECT_EQ(n.hash(), before);
}

TEST_F(HostTextures, PlacementInDegrees)
{
    extend("place2dTexture", "rotateUV", "ruv", MFnNumericData::kDouble, 0.0);
    const MObjectHandle place = node("place2dTexture", "place");
    // Half of pi: the host value is in radians, the engine's rotate in degrees, so 90 is expected.
    setDouble("place.rotateUV", 1.5707963267948966);
    ColorInput out;
    ASSERT_EQ(exporter->exportPlace2dTexture(place, out), MS::kSuccess);
    ASSERT_EQ(out.nodes.size(), 1u);
    EXPECT_EQ(std::string(out.nodes[0].type().buf()), "mayaTexform");
    EXPECT_NEAR(out.nodes[0]["rotate"].asReal(), 90.0, 1e-9);
    EXPECT_TRUE(out.nodes[0]["wrapU"].asBool());
}

TEST_F(HostTextures, PlacementsFeedTheTexturesBeforeThem)
{
    // The connections below need outUV on the placement and uvCoord on both texture types.
    extend("place2dTexture", "outUV", "ouv", MFnNumericData::k2Float, 0.0);
    extend("checker", "uvCoord", "uv", MFnNumericData::k2Float, 0.0);
    extend("file", "uvCoord", "uv", MFnNumericData::k2Float, 0.0);
    // checker <- place (uvCoord); checker <- file (color1) <- filePlace (uvCoord)
    const MObjectHandle checker = node("checker", "board");
    // Created but not yet connected, so the first export must not list it.
    node("place2dTexture", "boardPlace");
    node("file", "stain");
    node("place2dTexture", "stainPlace");
    ASSERT_TRUE(tovra_host::connect("stain.outColor", "board.color1"));
    ASSERT_TRUE(tovra_host::connect("stainPlace.outUV", "stain.uvCoord"));
    ColorInput out;
    ASSERT_EQ(exporter->exportChecker(checker, out), MS::kSuccess);
    EXPECT_EQ(typesOf(out), "checker,fileTexture,mayaTexform");
    // exportChecker only gathers the list; the UV links are made by this separate step, from the
    // order of the nodes.
    ox::tovra_maya::chainPlacements(out.nodes);
    EXPECT_TRUE(feeds(engineNode("stainPlace"), engineNode("stain")));
    // The only placement went to the stain, the closest node before it, so the board gets none.
    EXPECT_FALSE(engineNode("board")["uvCoord"].connected());

    ASSERT_TRUE(tovra_host::connect("boardPlace.outUV", "board.uvCoord"));
    ColorInput both;
    ASSERT_EQ(exporter->exportChecker(checker, both), MS::kSuccess);
    EXPECT_EQ(typesOf(both), "checker,fileTexture,mayaTexform,mayaTexform");
    // The walk follows color1 to its end before it reaches uvCoord: board, stain, stainPlace, then
    // boardPlace at index 3.
    EXPECT_EQ(both.nodes[3], engineNode("boardPlace"));
    // Each placement feeds the closest node before it that takes UVs: the
    // board's own placement comes after the stain's and feeds that one.
    ox::tovra_maya::chainPlacements(both.nodes);
    // The stain's link from the first chaining is still in place after the second. A placement
    // takes UVs too, which is why boardPlace ends up on stainPlace and not on the board.
    EXPECT_TRUE(feeds(engineNode("stainPlace"), engineNode("stain")));
    EXPECT_TRUE(feeds(engineNode("boardPlace"), engineNode("stainPlace")));
    EXPECT_FALSE(engineNode("board")["uvCoord"].connected());
}

TEST_F(HostTextures, PlacementOfACheckerFeedsIt)
{
    extend("place2dTexture", "outUV", "ouv", MFnNumericData::k2Float, 0.0);
    extend("checker", "uvCoord", "uv", MFnNumericData::k2Float, 0.0);
    const MObjectHandle checker = node("checker", "tiles");
    node("place2dTexture", "tilesPlace");
    ASSERT_TRUE(tovra_host::connect("tilesPlace.outUV", "tiles.uvCoord"));
    // Through the node export, which wires the placements itself.
    const Node n = exporter->exportNode(checker);
    // The node returned is the checker, not the placement collected after it.
    ASSERT_EQ(n, engineNode("tiles"));
    EXPECT_TRUE(feeds(engineNode("tilesPlace"), n));
}

TEST_F(HostTextures, SameTextureTwiceIsListedOnce)
{
    const MObjectHandle checker = node("checker", "twice");
    node("file", "shared");
    ASSERT_TRUE(tovra_host::connect("shared.outColor", "twice.color1"));
    // Two attributes lead to the same file node, so the walk meets it twice; the list must hold it
    // once.
    ASSERT_TRUE(tovra_host::connect("shared.outColor", "twice.color2"));
    ColorInput out;
    ASSERT_EQ(exporter->exportChecker(checker, out), MS::kSuccess);
    EXPECT_EQ(typesOf(out), "checker,fileTexture");
}

TEST_F(HostTextures, ALoopInTheHostGraphEnds)
{
    const MObjectHandle a = node("checker", "loopA");
    node("checker", "loopB");
    ASSERT_TRUE(tovra_host::connect("loopB.outColor", "loopA.color1"));
    ASSERT_TRUE(tovra_host::connect("loopA.outColor", "loopB.color1"));
    ColorInput out;
    // From loopA the walk goes to loopB and comes back to loopA, which it must recognise and not
    // enter again. Each checker is therefore listed once.
    ASSERT_EQ(exporter->exportChecker(a, out), MS::kSuccess);
    EXPECT_EQ(typesOf(out), "checker,checker");
    // Nothing may stay marked as being walked once the export returns, even when the walk was cut
    // short by a loop.
    EXPECT_TRUE(out.walking.empty());
}

TEST_F(HostTextures, UnsupportedSourceIsSkipped)
{
    const MObjectHandle shader = node("lambert", "plainShader");
    node("transform", "driver");
    // Gives the transform a colour output, so that a node which is no texture can drive the
    // shader's colour.
    extendColor("transform", "outColor", "oc");
    ASSERT_TRUE(tovra_host::connect("driver.outColor", "plainShader.color"));
    ColorInput out;
    // A source that cannot be exported as a texture is no error: the status is success and the
    // list stays empty.
    EXPECT_EQ(exporter->collectTextures(shader, MString("color"), out), MS::kSuccess);
    EXPECT_TRUE(out.nodes.empty());
}

TEST_F(HostTextures, ExportNodeByKind)
{
    const MObjectHandle checker = node("checker", "kinded");
    const Node n = exporter->exportNode(checker);
    ASSERT_FALSE(n.isNull());
    EXPECT_EQ(std::string(n.type().buf()), "checker");
    // A null handle gives a null node back; exportNode has no status to return.
    EXPECT_TRUE(exporter->exportNode(MObjectHandle()).isNull());
    // A transform driving no direction has no node of its own here.
    EXPECT_TRUE(exporter->exportNode(node("transform", "lonely")).isNull());
    // Anything else: nothing.
    EXPECT_TRUE(exporter->exportNode(MObjectHandle(tovra_host::findNode("defaultResolution"))).isNull());
}

TEST_F(HostTextures, PluginTexturesAreCollectedOnceExported)
{
    // Type id, creator and initializer come from the plug-in's own table, so the node under test
    // is the real plug-in type.
    const ox::tovra_maya::nodes::NodeTypeInfo& info =
        ox::tovra_maya::nodes::nodeTypeInfoOrEmpty(ox::tovra_maya::nodes::nodeTypeTable(), "tovraFileTexture");
    ASSERT_TRUE(ensureType("tovraFileTexture", info.typeId, info.creator, info.initializer, "uvCoord"));
    extend("place2dTexture", "outUV", "ouv", MFnNumericData::k2Float, 0.0);
    const MObjectHandle shader = node("lambert", "pluginFed");
    const MObjectHandle texture = node("tovraFileTexture", "pluginTexture");
    node("place2dTexture", "pluginPlace");
    ASSERT_TRUE(tovra_host::connect("pluginTexture.outColor", "pluginFed.color"));
    ASSERT_TRUE(tovra_host::connect("pluginPlace.outUV", "pluginTexture.uvCoord"));

    // Not exported yet: skipped, and nothing upstream of it is looked at.
    ColorInput before;
    EXPECT_EQ(exporter->collectTextures(shader, MString("color"), before), MS::kSuccess);
    EXPECT_TRUE(before.nodes.empty());
    EXPECT_TRUE(engineNode("pluginPlace").isNull());

    // The walk does not export plug-in textures itself. This call makes the engine node that the
    // second collection then finds.
    ASSERT_EQ(exporter->exportPluginNode(texture), MS::kSuccess);
    ColorInput after;
    EXPECT_EQ(exporter->collectTextures(shader, MString("color"), after), MS::kSuccess);
    // With the texture exported, the walk also goes on to its placement. An ASSERT, because the
    // next line indexes the list.
    ASSERT_EQ(typesOf(after), "fileTexture,mayaTexform");
    EXPECT_EQ(after.nodes[0], exporter->exportedNode(texture));
}

TEST_F(HostTextures, MissingAttributeCollectsNothing)
{
    const MObjectHandle shader = node("lambert", "plain");
    ColorInput out;
    // Asking for an attribute the node does not have succeeds with an empty list, unlike a null
    // handle.
    EXPECT_EQ(exporter->collectTextures(shader, MString("noSuchColour"), out), MS::kSuccess);
    EXPECT_TRUE(out.nodes.empty());
    // A colour without an alpha child keeps alpha 1.
    MFnDependencyNode fn(shader.object());
    setColor("plain.color", 0.1f, 0.2f, 0.3f);
    ASSERT_EQ(exporter->readColorInput(fn, MString("color"), out), MS::kSuccess);
    EXPECT_FLOAT_EQ(out.color.r, 0.1f);
    EXPECT_FLOAT_EQ(out.color.b, 0.3f);
    EXPECT_FLOAT_EQ(out.color.a, 1.0f);
}
